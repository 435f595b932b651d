#pragma once
// EntityFlyer: a flying vehicle. Placeholder until the vehicles are built: a game object with a
// matrix and a collision object that remembers the walker its tow cable has latched onto.

#include <cstdint>

#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "entity/GameObjectPlaceholder.h"

class EntityFlyer : public GameObjectPlaceholder {
 public:
  static constexpr uint32_t rttiHashEntityFlyer = VekHash("EntityFlyer").Get();

  using GameObjectPlaceholder::GameObjectPlaceholder;

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashEntityFlyer || GameObject::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityFlyer; }
  const char* GetDerivedRttiName() const override { return "EntityFlyer"; }

  // The walker the flyer's cable holds, or null.
  void SetTowCableWalker(GameObject* walker) { mTowCableWalker = walker; }
  GameObject* GetTowCableWalker() const { return mTowCableWalker.Get(); }

 private:
  VekHandle<GameObject> mTowCableWalker;
};
