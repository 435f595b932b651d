#pragma once
// The scene of the animated building and trap tests, on top of the building scene: the roots
// "animatedbuilding", "armedanimatedbuilding" and "trap"; an animation resource "rig" on the
// door's two-joint rig ("root" and "leaf") with the clips "idle" (30 frames), "death" (15),
// "spring" (30) and "rearm" (15), each sliding the leaf; soldiers of a "trooper" type placed
// in the collision grid and deleted at the end unless something removed them first.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BuildingWorld.h"
#include "tools/anim/AnimChunkWriter.h"
#include "tools/anim/AnimFixtures.h"
#include "core/Thread.h"
#include "core/VekHandle.h"
#include "entity/AnimationClock.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "props/PropNetwork.h"
#include "props/EntityBuildingAnimated.h"
#include "props/EntityTrap.h"
#include "render/VuvAnimation.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "support/AnimationWrappers.h"

namespace prop_test {

class RigBuildingWorld : public BuildingWorld {
 protected:
  void SetUp() override {
    BuildingWorld::SetUp();
    new EntityBuildingAnimatedClass(VekHash("animatedbuilding").Get());
    new EntityBuildingAnimatedArmedClass(VekHash("armedanimatedbuilding").Get());
    new EntityTrapClass(VekHash("trap").Get());
    BankFile bank;
    AddClip(bank, MakeSlideClip("idle", 30, VekVector3{1.0f, 0.0f, 0.0f}));
    AddClip(bank, MakeSlideClip("death", 15, VekVector3{0.0f, -1.0f, 0.0f}));
    AddClip(bank, MakeSlideClip("spring", 30, VekVector3{0.0f, 2.0f, 0.0f}));
    AddClip(bank, MakeSlideClip("rearm", 15, VekVector3{0.0f, 0.0f, 1.0f}));
    ChunkWriter w;
    WriteZaf(w, "rig", WriteSkin(MakeDoorSkin()));
    WriteZaa(w, "rig", WriteBank(bank), nullptr);
    ReadAnimationWrappers(w);
    mSoldierRoot = std::make_unique<EntitySoldierClass>(VekHash("soldier").Get());
    mTrooper.reset(static_cast<EntitySoldierClass*>(mSoldierRoot->Derive(VekHash("trooper").Get())));
    mTrooper->SetProperty(GameObjectClass::kMaxHealth, "100");
    mTrooper->PostReadSetup();
    // Teams 1 and 2 are the sides "tam" (1) and "dru" (2); team 3 "kel" (4).
    TeamManager::GetTeam(1)->SetName("tam");
    TeamManager::GetTeam(2)->SetName("dru");
    TeamManager::GetTeam(3)->SetName("kel");
    PropNetwork::isNetworkClient = [] { return NetGameNetworkingEnabled() && NetGame::IsClient(); };
  }
  void TearDown() override {
    for (VekHandle<GameObject>& s : mSoldiers) delete s.Get();
    mSoldiers.clear();
    TeamManager::Init();  // the teams as they were
    netEnabled = false;
    netIsHost = true;
    GameHooks::Reset();
    AnimationClock::Reset();
    BuildingWorld::TearDown();
    VuvAnimation::ClearTable();
    mTrooper.reset();
    mSoldierRoot.reset();
  }

  // A soldier of the team standing at the point, in the grid.
  EntitySoldier* PlaceSoldier(const VekVector3& at, int team) {
    EntityDesc desc;
    desc.matrix.SetTranslation(at);
    auto* s = static_cast<EntitySoldier*>(mTrooper->Build(desc));
    if (!s) return nullptr;
    s->SetTeam(team);
    mSoldiers.emplace_back(s);
    return s;
  }
  // Builds an instance that may delete itself: not kept for the tear-down.
  static Entity* PlaceLoose(EntityClass* c, const VekVector3& at) {
    EntityDesc desc;
    desc.matrix.SetTranslation(at);
    return c->Build(desc);
  }

  std::unique_ptr<EntitySoldierClass> mSoldierRoot;
  std::unique_ptr<EntitySoldierClass> mTrooper;
  std::vector<VekHandle<GameObject>> mSoldiers;
};

}  // namespace prop_test
