#pragma once
// OrdnanceClass: the ordnance definitions, in their own registry. The root definitions register
// in the spine's order under their kind's name and derive copies of themselves. So far a
// definition carries what the weapons ask of it (speed, gravity, range and the charge-level
// chain); it builds nothing, and "ordc" chunks are passed over.

#include <cstdint>

#include "core/VekHash.h"
#include "entity/Factory.h"
#include "weapon/OrdnanceDesc.h"

class Ordnance;
class VekFileChunk;

class OrdnanceClass : public Factory<Ordnance, OrdnanceClass, OrdnanceDesc> {
 public:
  static constexpr uint32_t rttiHashOrdnanceClass = VekHash("OrdnanceClass").Get();

  // A root definition: kindName is the definition class it stands for (static text).
  OrdnanceClass(const char* kindName, uint32_t typeId);
  OrdnanceClass(OrdnanceClass* base, uint32_t typeId);

  // Reads a "ordc" chunk.
  static void Read(VekFileChunk& chunk);

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  const char* GetDerivedRttiName() const { return mKindName; }

  // Metres per second, metres per second squared, metres.
  virtual float GetVelocity() const { return mVelocity; }
  virtual float GetGravity() const { return mGravity; }
  virtual float GetRange() const { return mRange; }
  // The charge-level chain: the next level (the last points to itself) and the fraction of a
  // full charge at which this level takes over.
  const OrdnanceClass* GetNextCharge() const { return mNextCharge; }
  float GetChargeThreshold() const { return mChargeThreshold; }
  void SetMotion(float velocity, float gravity, float range) {
    mVelocity = velocity;
    mGravity = gravity;
    mRange = range;
  }
  void SetNextCharge(OrdnanceClass* next, float threshold) {
    mNextCharge = next;
    if (next != nullptr) next->mChargeThreshold = threshold;
  }

 private:
  const char* mKindName;
  float mVelocity = 0.0f;
  float mGravity = 0.0f;
  float mRange = 0.0f;
  float mChargeThreshold = 0.0f;
  OrdnanceClass* mNextCharge = nullptr;
};
