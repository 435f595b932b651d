#pragma once
// A camera-followable stand-in for a test's game object: a view that follows it sees the
// object and the object's driver position.

#include "entity/GameObject.h"
#include "view/Trackable.h"

struct FollowedUnit : Trackable {
  explicit FollowedUnit(GameObject* object) : unit(object) {}
  GameObject* GetGameObject() override { return unit; }
  const GameObject* GetGameObject() const override { return unit; }
  Controllable* GetControllable() override { return unit->GetControllable(); }
  const Controllable* GetControllable() const override { return unit->GetControllable(); }
  GameObject* unit;
};
