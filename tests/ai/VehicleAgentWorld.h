#pragma once
// A world for the vehicle agents: a battle (teams, posts on test carriers, the post manager),
// the collision manager with a flat floor at height 0, the path finder and manager, and real
// vehicle types read from class chunks written by the level
// writer: a hover ("speeder", one passenger seat), a flyer ("jet", maximum speed 30), a fast
// flyer ("fast_jet", 60), a flyer that turns at 4 ("agile_jet"; the others turn at the class
// default 2) and a transport flyer ("lifter", two passenger seats). Vehicles are
// built from them and run by unit controllers the tests make; mission time is `now`.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/ControllerManager.h"
#include "ai/ReserveManager.h"
#include "ai/UnitController.h"
#include "ai/path/PathFinder.h"
#include "ai/path/PathManager.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionMesh.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "tests/rules/BattleFixture.h"
#include "collision/TreeGridStack.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "tests/entity/GeometryTestKind.h"
#include "tools/level/LevelWriter.h"
#include "support/ArenaHeap.h"
#include "support/ExactBuffer.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityFlyerClass.h"
#include "vehicle/EntityHover.h"
#include "vehicle/EntityHoverClass.h"
#include "vehicle/VehiclePools.h"
#include "tests/vehicle/VehicleTestFloor.h"
#include "collision/TerrainHooks.h"
#include "world/VuvTerrain.h"

class VehicleAgentWorld : public BattleFixture {
 public:
  static inline float now = 100.0f;

  void SetUp() override {
    BattleFixture::SetUp();
    mTerrainEnable = VuvTerrain::_bEnable;
    VuvTerrain::_bEnable = false;
    VuvTerrain::InstallCollisionHooks();
    netEnabled = false;
    CameraManager::Instance().ClearActiveCameras();
    ASSERT_TRUE(CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f),
                                         VekVector3(1024.0f, 0.0f, 1024.0f)));
    now = 100.0f;
    GameHooks::missionTime = [] { return now; };
    VekRandom::_Sim.SetState(20261213u);
    TreeGridStack::SizePool();
    PathFinder::Initialize();
    PathManager::Initialize();
    ReserveManager::Reset();
    EntityClass::UnlinkAll();
    EntityFlyerClass::ResetReadingState();
    EntityHoverClass::ResetReadingState();
    ASSERT_NO_FATAL_FAILURE(floor.Make());
    // Models: a jet 4 x 3 x 6 m whose box reaches 2 m below its origin, a speeder 3 x 2 x 4 m.
    geometry_test::FileGameModel("jet", geometry_test::Box({-2, -2, -3}, {2, 1, 3}));
    geometry_test::FileGameModel("speeder", geometry_test::Box({-1.5f, 0, -2}, {1.5f, 2, 2}));
    hoverRoot = std::make_unique<EntityHoverClass>(VekHash("hover").Get());
    flyerRoot = std::make_unique<EntityFlyerClass>(VekHash("flyer").Get());
    LevelWriter w;
    w.ClassChunk("entc", "hover", "speeder",
                 {{EntityGeometryClass::kGeometryName, "speeder"},
                  {0x4f358485, "1.5"},                            // HoverHeight
                  {EntityHoverClass::kPassengerSlots, "1"}});
    w.ClassChunk("entc", "flyer", "jet",
                 {{EntityGeometryClass::kGeometryName, "jet"},
                  {0x86df0364, "30"},                             // MaxSpeed
                  {EntityFlyerClass::kTakeOffHeight, "5"},
                  {EntityFlyerClass::kTakeOffTime, "5"}});
    w.ClassChunk("entc", "jet", "fast_jet", {{0x86df0364, "60"}});
    w.ClassChunk("entc", "jet", "agile_jet", {{0x0f77c4e8, "4"}});  // TurnRate
    w.ClassChunk("entc", "jet", "lifter",
                 {{0x5233b817, "Transport"},                      // VehicleType
                  {EntityFlyerClass::kPassengerSlots, "2"}});
    const ExactBuffer bytes(w.Finish());
    VekMemChunk file(bytes.data(), bytes.size());
    ASSERT_TRUE(file.IsValid());
    while (file.HasNextChild()) {
      VekMemChunk child = file.ReadNextChild();
      EntityClass::Read(child);
    }
    ASSERT_TRUE(VehiclePools::Flyer().SetCount(6));
    ASSERT_TRUE(VehiclePools::Hover().SetCount(4));
  }

  void TearDown() override {
    controllers.clear();
    flyers.clear();
    hovers.clear();
    ReserveManager::Reset();
    floor.Reset();
    EntityFlyerClass::ReleaseBodies();
    EntityHoverClass::ReleaseBodies();
    EntityClass::UnlinkAll();
    hoverRoot.reset();
    flyerRoot.reset();
    CollisionMesh::ClearAll();
    GameModel::ClearAll();
    VuvModel::_HashTable.Clear();
    geometry_test::ClearFixtures();
    PathManager::Reset();
    PathFinder::Reset();
    gPreVision = false;
    CollisionManager::DestroyClient();
    CollisionManager::LeaveClient();
    CollisionManager::Destroy();
    CameraManager::Instance().ClearActiveCameras();
    VuvTerrain::_bEnable = mTerrainEnable;
    TerrainHooks::Reset();
    BattleFixture::TearDown();
    carriers.clear();  // before the arena their posts were built in
  }

  static EntityFlyerClass* FlyerType(const char* name) {
    return static_cast<EntityFlyerClass*>(EntityClass::Find(VekHash(name).Get()));
  }
  // A flyer of the type landed on the floor at the point, facing +Z.
  EntityFlyer* Flyer(const char* type, const VekVector3& at) {
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.matrix.SetTranslation(at);
    auto* f = static_cast<EntityFlyer*>(FlyerType(type)->Build(desc));
    if (f != nullptr) flyers.emplace_back(f);
    return f;
  }
  // The same in full flight at the point.
  EntityFlyer* Flying(const char* type, const VekVector3& at) {
    EntityFlyer* f = Flyer(type, at);
    if (f == nullptr) return nullptr;
    f->SetPosition(at);
    f->InitAsFlying();
    return f;
  }
  // A speeder floating at the point.
  EntityHover* Hover(const VekVector3& at) {
    auto* type = static_cast<EntityHoverClass*>(EntityClass::Find(VekHash("speeder").Get()));
    EntityDesc desc;
    desc.matrix = gMatrixIdentity;
    desc.matrix.SetTranslation(at - VekVector3{0.0f, type->mHoverHeight, 0.0f});
    auto* h = static_cast<EntityHover*>(type->Build(desc));
    if (h != nullptr) hovers.emplace_back(h);
    return h;
  }
  // A controller of the kind over the unit, kept by the fixture.
  template <class Kind>
  Kind* Control(Controllable* unit) {
    auto* c = new Kind(unit);
    controllers.emplace_back(c);
    return c;
  }
  // One AI turn of the controller: the post-vision pass, then the pre-vision pass.
  static void Turn(UnitController* c, float dt = 0.25f) {
    gPreVision = false;
    c->Update(dt);
    gPreVision = true;
    c->Update(dt);
    gPreVision = false;
  }

  struct FlyerDeleter {
    void operator()(EntityFlyer* f) const { delete f; }
  };
  struct HoverDeleter {
    void operator()(EntityHover* h) const { delete h; }
  };

  bool mTerrainEnable = false;
  ArenaHeap heap{32u << 20};
  VehicleTestFloor floor;
  std::unique_ptr<EntityHoverClass> hoverRoot;
  std::unique_ptr<EntityFlyerClass> flyerRoot;
  std::vector<std::unique_ptr<EntityFlyer, FlyerDeleter>> flyers;
  std::vector<std::unique_ptr<EntityHover, HoverDeleter>> hovers;
  std::vector<std::unique_ptr<UnitController>> controllers;
};
