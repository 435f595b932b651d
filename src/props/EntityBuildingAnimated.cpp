#include "props/EntityBuildingAnimated.h"

Entity* EntityBuildingAnimatedClass::Build(const EntityDesc& desc) {
  return new (std::nothrow) EntityBuildingAnimated(this, desc);
}

void EntityBuildingAnimated::Respawn() {
  mBuildingState = 0;
  mKilled = false;
  SetAlive(true);
  SetCurHealth(GetMaxHealth(), false, nullptr);
}

void EntityBuildingAnimated::HealthChangeCallback(bool instantDeath, float healthLost) {
  GameObject::HealthChangeCallback(instantDeath, healthLost);
  if (!IsAlive() && !mKilled) {
    mKilled = true;
    Kill();
  }
}
