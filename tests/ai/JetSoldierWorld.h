#pragma once
// An empty collision world with the path finder, the hint manager and a real soldier definition
// with a jet pack (the AI's jet jumps look for open sky and spots 20 to 40 m away), and a
// mission clock the test sets.

#include <gtest/gtest.h>

#include <memory>

#include "ai/HintManager.h"
#include "ai/path/PathFinder.h"
#include "ai/path/PathManager.h"
#include "collision/TreeGridStack.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/EntityClass.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObjectClass.h"
#include "rules/TeamManager.h"
#include "support/ArenaHeap.h"
#include "tests/collision/CollisionWorldFixture.h"

class JetSoldierWorld : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    Thread::Reset();
    CollisionWorld::SetUp();
    arena = std::make_unique<ArenaHeap>(8u << 20);
    TreeGridStack::SizePool();
    PathFinder::Initialize();
    PathManager::Initialize();
    HintManager::Initialize();
    TeamManager::Init();
    EntityClass::UnlinkAll();
    EntitySoldierClass::ResetReadingState();
    root = std::make_unique<EntitySoldierClass>(VekHash("jet_soldier").Get());
    type.reset(static_cast<EntitySoldierClass*>(root->Derive(VekHash("jet_trooper").Get())));
    type->SetProperty(GameObjectClass::kMaxHealth, "100");
    type->PostReadSetup();
    type->mJetFuelRechargeRate = 0.1f;  // a jet pack: the soldier starts half full
    now = 10.0f;
    GameHooks::missionTime = [] { return now; };
  }
  void TearDown() override {
    GameHooks::Reset();
    TeamManager::Init();
    HintManager::Reset();
    PathManager::Reset();
    PathFinder::Reset();
    type.reset();
    root.reset();
    EntityClass::UnlinkAll();
    arena.reset();
    CollisionWorld::TearDown();
    Thread::Reset();
  }
  static inline float now = 0.0f;
  std::unique_ptr<ArenaHeap> arena;
  std::unique_ptr<EntitySoldierClass> root, type;
};
