#pragma once
// EntityWalker: a walking vehicle. Placeholder until the vehicles are built: a game object with
// a matrix and a collision object that answers what a tow cable asks of a walker. Its collision
// model's mask for collision type 1024 names the bodies a cable may latch onto or wrap around.

#include <cstdint>

#include "collision/CollisionModel.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/GameObjectPlaceholder.h"

class EntityWalker : public GameObjectPlaceholder {
 public:
  static constexpr uint32_t rttiHashEntityWalker = VekHash("EntityWalker").Get();

  using GameObjectPlaceholder::GameObjectPlaceholder;

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashEntityWalker || GameObject::IsRtti(hash); }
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
