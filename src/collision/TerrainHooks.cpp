/*
 * Answers ground queries through installable hooks, with fixed fallbacks when none is set. While a
 * probe is open, answers are kept per point in a small static table shared by both queries, and a
 * repeated point skips the hook.
 */
#include "collision/TerrainHooks.h"

bool (*TerrainHooks::isEnabled)() = nullptr;
float (*TerrainHooks::holeHeight)(float, float) = nullptr;
VekVector3 (*TerrainHooks::normal)(float, float) = nullptr;

void TerrainHooks::Reset() {
  isEnabled = nullptr;
  holeHeight = nullptr;
  normal = nullptr;
}

namespace {

// The points asked within the open probe; a test asks for a handful at most, and a full memory
// simply asks the hooks again.
struct Remembered {
  float x, z;
  float height;
  VekVector3 normal;
  bool hasHeight, hasNormal;
};
constexpr int kRemembered = 8;
Remembered sRemembered[kRemembered];
int sCount = 0;
bool sOpen = false;

// Points match only on exactly equal coordinates. A new point takes the next slot, with its flags
// cleared because the slot may hold answers from an earlier probe; a full table gives null.
Remembered* Find(float x, float z) {
  for (int i = 0; i < sCount; ++i) {
    if (sRemembered[i].x == x && sRemembered[i].z == z) return &sRemembered[i];
  }
  if (sCount == kRemembered) return nullptr;
  Remembered& added = sRemembered[sCount++];
  added.x = x;
  added.z = z;
  added.hasHeight = false;
  added.hasNormal = false;
  return &added;
}

}  // namespace

TerrainHooks::Probe::Probe() {
  sOpen = true;
  sCount = 0;
}

// There is one shared memory, so a probe ending inside another closes the outer one too.
TerrainHooks::Probe::~Probe() {
  sOpen = false;
  sCount = 0;
}

float TerrainHooks::HoleHeight(float x, float z) {
  Remembered* slot = sOpen ? Find(x, z) : nullptr;
  if (slot != nullptr && slot->hasHeight) return slot->height;
  const float h = holeHeight ? holeHeight(x, z) : kNoGround;
  if (slot != nullptr) {
    slot->height = h;
    slot->hasHeight = true;
  }
  return h;
}

VekVector3 TerrainHooks::Normal(float x, float z) {
  Remembered* slot = sOpen ? Find(x, z) : nullptr;
  if (slot != nullptr && slot->hasNormal) return slot->normal;
  const VekVector3 n = normal ? normal(x, z) : gVectorUnitY;
  if (slot != nullptr) {
    slot->normal = n;
    slot->hasNormal = true;
  }
  return n;
}
