#include "ai/AIUtil.h"

#include "ai/path/PathFinder.h"
#include "ai/path/PathManager.h"
#include "core/VekNotBuilt.h"
#include "core/VekRandom.h"
#include "entity/GameObject.h"

namespace {

template <class T>
T* AliveOrCategory(T* object, bool categoryToo) {
  if (object == nullptr) return nullptr;
  if (object->IsAlive()) return object;
  const int category = object->GetTargetCategory();
  return categoryToo && (category == 5 || category == 6) ? object : nullptr;
}

}  // namespace


const GameObject* AIUtil::GetAlivePtr(VekHandle<const GameObject>& handle, bool categoryToo) {
  return AliveOrCategory(handle.Get(), categoryToo);
}

GameObject* AIUtil::GetAlivePtr(VekHandle<GameObject>& handle, bool categoryToo) {
  return AliveOrCategory(handle.Get(), categoryToo);
}

int AIUtil::GetRandomInt(int lo, int hi) {
  if (hi <= lo) return lo;
  const float r = VekRandom::_Sim.GetFloat();
  return lo + static_cast<int>(static_cast<float>(hi + 1 - lo) * r);
}

float AIUtil::GetRandomFloat(float lo, float hi) {
  if (lo == hi) return lo;
  return lo + (hi - lo) * VekRandom::_Sim.GetFloat();
}

bool AIUtil::IsDebugOutputVisible(unsigned int) { return false; }

void AIUtil::CalculateFlyerCircleSteerPoint(const VekVector3& centre, const VekVector3&,
                                            const VekVector3&, float, VekVector3& steer, int,
                                            float, VekVector3) {
  VEK_NOT_BUILT("AIUtil::CalculateFlyerCircleSteerPoint");
  steer = centre;
}

bool AIUtil::IsImportant(const GameObject*) { return false; }

void AIUtil::UpdatePhysics(Controllable*, float, float, float, float, float, float axes[4]) {
  VEK_NOT_BUILT("AIUtil::UpdatePhysics");
  for (int i = 0; i < 4; ++i) axes[i] = 0.0f;
}

int AIUtil::GetEntityType(const GameObject* object) {
  constexpr int kArmedBuildingKind = 14;
  return object != nullptr && object->GetEntityType() == kArmedBuildingKind ? 8 : 0;
}

namespace {

constexpr AIUtil::Step kInitSteps[] = {
    {"PathManager::Initialize", &PathManager::Initialize},
    {"PathFinder::Initialize", &PathFinder::Initialize},
};

constexpr AIUtil::Step kResetSteps[] = {
    {"PathManager::Reset", &PathManager::Reset},
    {"PathFinder::Reset", &PathFinder::Reset},
};

}  // namespace

std::span<const AIUtil::Step> AIUtil::InitSteps() { return kInitSteps; }
std::span<const AIUtil::Step> AIUtil::ResetSteps() { return kResetSteps; }

void AIUtil::Init() {
  for (const Step& s : kInitSteps) s.run();
}

void AIUtil::Reset() {
  for (const Step& s : kResetSteps) s.run();
}
