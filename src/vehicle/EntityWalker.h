#pragma once
// EntityWalker: a legged vehicle. Placeholder until the walkers are built: it stands where it
// was placed (command walkers ride on it), with a collision object its owner sets that answers
// what a tow cable asks of a walker. Its collision model's mask for collision type 1024 names the
// bodies a cable may latch onto or wrap around.

#include <cstdint>
#include <new>

#include "collision/CollisionModel.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "vehicle/EntityWalkerClass.h"
#include "vehicle/detail/PlacedVehicle.h"

class EntityWalker : public PlacedVehicle {
 public:
  static constexpr uint32_t rttiHashEntityWalker = VekHash("EntityWalker").Get();
  using PlacedVehicle::PlacedVehicle;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityWalker || GameObject::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityWalker; }
  const char* GetDerivedRttiName() const override { return "EntityWalker"; }

  // The point of a body, in the body's frame, that a wrapped cable is pulled toward; zero for
  // bodies the walker does not list (and for bodies outside 0..31).
  virtual VekVector3 GetTowCableCollisionOffset(int body) const;
  void SetTowCableCollisionOffset(int body, const VekVector3& offset);
  // Whether a cable may wrap on from lastBody (and bodyBeforeLast, -1 for none) to body: above
  // 0 valid, 0 ignore the contact, below 0 the cable fails. The placeholder allows every wrap.
  virtual int IsTowCableCollisionValid(int body, int lastBody, int bodyBeforeLast) const;

 private:
  VekVector3 mTowCableOffsets[CollisionModel::kMaxBodies] = {};
};
