#include "world/VuvWater.h"

#include "core/FixedLog.h"
#include "core/VekNotBuilt.h"

namespace {

constinit bool sHasPlane = false;
constinit float sPlaneHeight = 0.0f;
constinit float sTime = 0.0f;
constinit FixedLog<VuvWater::WaterEvent, VuvWater::kMaxWaterEvents> sEvents;

}  // namespace

bool VuvWater::GetWaterHeight(const VekVector3&, float& height) {
  if (!sHasPlane) {
    VEK_NOT_BUILT("VuvWater::GetWaterHeight");
    return false;
  }
  height = sPlaneHeight;
  return true;
}

void VuvWater::SetWaterPlane(float height) {
  sHasPlane = true;
  sPlaneHeight = height;
}

void VuvWater::ClearWaterPlane() {
  sHasPlane = false;
  sTime = 0.0f;
  sEvents.Clear();
}

void VuvWater::AddWaterRing(const VekVector3& position, float lifetime, float size) {
  float height = 0.0f;
  if (!GetWaterHeight(position, height)) return;
  sEvents.Add(WaterEvent{VekVector3(position.x, height, position.z), sTime, sTime + lifetime, size});
}

std::span<const VuvWater::WaterEvent> VuvWater::GetWaterEvents() {
  return sEvents.Items();
}

float VuvWater::RayHit(const VekVector3& origin, const VekVector3& direction, float length,
                       VekVector3* normal) {
  constexpr float kMiss = 2.0f;
  if (!sHasPlane || !(length > 0.0f)) return kMiss;
  const float above = origin.y - sPlaneHeight;
  if (above < 0.0f) return kMiss;
  float fraction = 0.0f;
  if (above > 0.0f) {
    if (!(direction.y < 0.0f)) return kMiss;
    fraction = above / (-direction.y * length);
    if (fraction > 1.0f) return kMiss;
  }
  if (normal) *normal = gVectorUnitY;
  return fraction;
}

bool VuvWater::Update(float dt) {
  sTime += dt;
  return true;
}

float VuvWater::GetTime() { return sTime; }

void VuvWater::Render(uint32_t) {}
