#include "sound/FoleyFXCollider.h"

void FoleyFXCollider::CollisionCallback(int32_t, const FoleyFXCollidee*, const VekVector3*) {}

const FoleyFXImpact* FoleyFXCollider::GetFoleyFX(uint32_t) const { return nullptr; }
