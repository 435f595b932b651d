#include "entity/Damageable.h"

float Damageable::sSameTeamDamageScale = 1.0f;

void Damageable::SetTeamDamageScale(float scale) { sSameTeamDamageScale = scale; }
float Damageable::GetTeamDamageScale() { return sSameTeamDamageScale; }
