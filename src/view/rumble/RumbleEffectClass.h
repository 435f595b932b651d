#pragma once
// RumbleEffectClass: the definition of a rumble effect ("rumbleeffect"). A class gives, each as
// a range of two bounds that a firing picks between, the eight values of a rumble envelope, the
// interval between a region's firings and a camera shake's amplitude and duration; and a visual
// effect class and a sound. Rumble regions name a class; the instances of the class placed in
// the level (RumbleEffect) mark where a firing region starts its visual effects.
//
// The derived classes and the instances are kept in two fixed lists (16 classes, 32 instances):
// past that a class or an instance is refused with a warning. The lists only refer to the
// classes and instances (they live in the state's heap) and are emptied by Reset at the state's
// end. The root class is made by the state's set-up and is not in the list. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "entity/EntityClass.h"
#include "sound/GameSound.h"

class RumbleEffect;

class RumbleEffectClass : public EntityClass {
 public:
  static constexpr uint32_t rttiHashRumbleEffectClass = VekHash("RumbleEffectClass").Get();
  static constexpr int kMaxClasses = 16;
  static constexpr int kMaxInstances = 32;

  // The ranges, in the order a rumble envelope (RumbleDesc) names its first eight.
  enum Range : int {
    kLightStrength,
    kHeavyStrength,
    kHeavyDecay,
    kLightDecay,
    kLightDelay,
    kHeavyDelay,
    kHeavyDuration,
    kLightDuration,
    kRegionInterval,  // seconds between a region's firings
    kShakeAmplitude,
    kShakeDuration,
    kRangeCount
  };
  // Property keys of the visual effect class and the sound (one word each).
  static constexpr uint32_t kEffectKey = 0xB5234678;
  static constexpr uint32_t kSoundKey = 0x7A5FF18F;

  // The root definition under typeId.
  explicit RumbleEffectClass(uint32_t typeId);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashRumbleEffectClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashRumbleEffectClass; }
  const char* GetDerivedRttiName() const override { return "RumbleEffectClass"; }
  // A copy of this class, filed in the class list; null (with a warning) when the list is full
  // or the heap cannot hold it.
  EntityClass* Derive(uint32_t typeId) override;
  // A marker of this class at the placement, filed in the instance list; null (with a warning)
  // when the list is full.
  Entity* Build(const EntityDesc& desc) override;
  // A range bound takes a finite number ("%f"); any other text leaves it, with a warning.
  void SetProperty(uint32_t hash, const char* value) override;

  // A range's bound (0 the first, 1 the second).
  float GetBound(Range range, int bound) const { return mRanges[range][bound & 1]; }
  // The pick of a range with t in [0, 1]: first bound x t + (1 - t) x second bound.
  float Pick(Range range, float t) const {
    return mRanges[range][0] * t + (1.0f - t) * mRanges[range][1];
  }
  uint32_t GetEffectClass() const { return mEffectClass; }
  const GameSound& GetSound() const { return mSound; }

  // The filed classes and instances, in filing order.
  static int GetClassCount() { return sClassCount; }
  static RumbleEffectClass* GetClass(int i);
  // The first filed class whose type id is the hash; null when none is.
  static RumbleEffectClass* FindClass(uint32_t typeId);
  static int GetInstanceCount() { return sInstanceCount; }
  static RumbleEffect* GetInstance(int i);
  // Forgets every filed class and instance (the state's end).
  static void Reset();

 private:
  RumbleEffectClass(RumbleEffectClass* base, uint32_t typeId);

  float mRanges[kRangeCount][2] = {};
  uint32_t mEffectClass = 0;  // VekHash of the visual effect class name, 0: none
  GameSound mSound;

  static RumbleEffectClass* sClasses[kMaxClasses];
  static int sClassCount;
  static RumbleEffect* sInstances[kMaxInstances];
  static int sInstanceCount;
};
