/*
 * Exercises the pool of debris clusters, from claiming and reusing a cluster to the throw
 * velocities of an object's pieces. The DebrisFixture tests hand descriptors straight to clusters,
 * while the ChunkClusterCreation tests go through an object's CreateChunkCluster, which takes its
 * pieces from the definition's chunk slots. Manager instance, hooks, live piece count and
 * simulation random generator are all global, so the fixtures put them into a known state.
 * Expected velocities come from a second generator with the same seed, which must draw in the same
 * order as the code under test.
 */
#include "entity/ChunkClusterManager.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/VekRandom.h"
#include "entity/GameHooks.h"
#include "tests/entity/GeometryTestKind.h"

namespace {

using C = EntityGeometryClass;

// A piece descriptor around a sphere primitive of radius 0.5 at the piece's origin.
class DebrisFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    geometry_test::ClearFixtures();
    GameHooks::Reset();
    ChunkClusterManager::sNetHooks = {};
    ASSERT_TRUE(ChunkClusterManager::Create());
    CollisionPrimitive sphere;
    sphere.SetSphere(0.5f);
    mPrimitive.Init(sphere, "", gMatrixIdentity, 0);
  }
  // The manager goes first, while mPrimitive, which the descriptors point to, is still alive;
  // fixture members are destroyed only after TearDown.
  void TearDown() override {
    ChunkClusterManager::Destroy();
    ChunkClusterManager::sNetHooks = {};
    GameHooks::Reset();
    geometry_test::ClearFixtures();
    EntityClass::UnlinkAll();
  }
  // Reset fills in the defaults, so a test changes further fields, such as restLifetime, on the
  // returned copy.
  ChunkDescriptor Piece(int kind, const VekVector3& at) {
    ChunkDescriptor d;
    d.Reset();
    d.kind = kind;
    d.primitive = &mPrimitive;
    d.matrix.SetTranslation(at);
    return d;
  }
  static ChunkClusterManager& Manager() { return *ChunkClusterManager::GetInstance(); }

  CollisionBodyPrimitive mPrimitive;
};

TEST_F(DebrisFixture, ManagerLifecycle) {
  ChunkClusterManager* host = ChunkClusterManager::GetInstance();
  EXPECT_EQ(host, ChunkClusterManager::GetHostInstance());
  EXPECT_FALSE(ChunkClusterManager::Create());  // one current manager at a time
  EXPECT_TRUE(host->IsThreadActive());
  EXPECT_EQ(host->GetThreadKey(), 10);  // priority -10
  ASSERT_TRUE(ChunkClusterManager::CreateClient(true));
  EXPECT_FALSE(ChunkClusterManager::GetClientInstance()->IsThreadActive());
  // Between EnterClient and LeaveClient, GetInstance answers with the client's manager, so the
  // calls must be paired or later code would work on the wrong one.
  ChunkClusterManager::EnterClient();
  EXPECT_EQ(ChunkClusterManager::GetInstance(), ChunkClusterManager::GetClientInstance());
  ChunkClusterManager::LeaveClient();
  EXPECT_EQ(ChunkClusterManager::GetInstance(), host);
  ChunkClusterManager::DestroyClient();
  EXPECT_EQ(ChunkClusterManager::GetClientInstance(), nullptr);
  EXPECT_TRUE(ChunkClusterManager::Destroy());
  EXPECT_EQ(ChunkClusterManager::GetInstance(), nullptr);
  EXPECT_FALSE(ChunkClusterManager::Destroy());
  ASSERT_TRUE(ChunkClusterManager::Create());
}

TEST_F(DebrisFixture, BusyClustersAreReusedFromTheRotationIndex) {
  for (int i = 0; i < ChunkClusterManager::kClusterCount; ++i) {
    // With true the cluster takes its own index as id and becomes active in the scene; with false,
    // as further down, its id stays -1.
    ChunkCluster* cluster = Manager().GetFreeCluster(true);
    EXPECT_EQ(cluster, &Manager().GetCluster(i));
    EXPECT_EQ(cluster->GetID(), i);
    EXPECT_TRUE(cluster->IsSceneActive());
    cluster->AddChunk(Piece(ChunkDescriptor::kStatic, {0, 0, 0}));
  }
  // Every cluster holds a live static piece: the one at the rotation index goes.
  ChunkCluster* reused = Manager().GetFreeCluster(false);
  EXPECT_EQ(reused, &Manager().GetCluster(0));
  EXPECT_FALSE(reused->HasLiveChunk());
  EXPECT_EQ(reused->GetID(), -1);
  EXPECT_EQ(Manager().GetRotationIndex(), 1);
  reused->AddChunk(Piece(ChunkDescriptor::kSimpleRigid, {0, 0, 0}));
  // Cluster 0 holds no static piece now; from index 1 on the first such is cluster 0.
  EXPECT_EQ(Manager().GetFreeCluster(true), &Manager().GetCluster(0));
  // The index moves one step per reuse, from 1 to 2, and not to the place after the cluster that
  // was found, which would be 1.
  EXPECT_EQ(Manager().GetCluster(0).GetID(), 0);
  EXPECT_EQ(Manager().GetRotationIndex(), 2);
}

// Id 8 is refused even when claiming is allowed, and an unknown id without claiming gives null.
// Neither call may leave a cluster marked, which the loop verifies.
TEST_F(DebrisFixture, ClusterByID) {
  EXPECT_EQ(Manager().GetClusterByID(8, true), nullptr);
  EXPECT_EQ(Manager().GetClusterByID(3, false), nullptr);
  for (int i = 0; i < ChunkClusterManager::kClusterCount; ++i) {
    EXPECT_EQ(Manager().GetCluster(i).GetID(), -1);  // nothing was claimed
    EXPECT_FALSE(Manager().GetCluster(i).IsSceneActive());
  }
  ChunkCluster* claimed = Manager().GetClusterByID(5, true);
  ASSERT_NE(claimed, nullptr);
  // Id 5 lands in cluster 0: a claimed id is independent of the cluster's index, so lookups must
  // compare ids.
  EXPECT_EQ(claimed, &Manager().GetCluster(0));
  EXPECT_EQ(claimed->GetID(), 5);
  EXPECT_EQ(Manager().GetClusterByID(5, false), claimed);
}

// The piece rests from the start, so two updates of 0.25 s use up its 0.5 s. The id survives the
// first and is released in the same update that ends the last piece.
TEST_F(DebrisFixture, AClusterWithoutLivePiecesLosesItsId) {
  ChunkCluster* cluster = Manager().GetFreeCluster(true);
  ChunkDescriptor d = Piece(ChunkDescriptor::kStatic, {0, 0, 0});
  d.restLifetime = 0.5f;
  cluster->AddChunk(d);
  Manager().Update(0.25f);
  EXPECT_EQ(cluster->GetID(), 0);
  Manager().Update(0.25f);
  EXPECT_FALSE(cluster->HasLiveChunk());
  EXPECT_EQ(cluster->GetID(), -1);
}

// The manager passes clusters by while no piece lives anywhere. However pieces came and went
// before (cleared far from their cluster, a busy cluster reused, the manager gone with live
// pieces), a new piece is still moved in the next turn and its cluster keeps its id while it
// lives.
TEST_F(DebrisFixture, APieceStartedAfterOthersWentIsStillUpdated) {
  struct Case {
    const char* name;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"nothingBefore", [] {}},
      {"farPieceCleared",
       [this] {
         Manager().GetFreeCluster(true)->AddChunk(Piece(ChunkDescriptor::kStatic, {0, 0, 0}));
         Manager().GetFreeCluster(true)->AddChunk(Piece(ChunkDescriptor::kStatic, {0, 0, 0}));
         Manager().GetCluster(1).AddChunk(Piece(ChunkDescriptor::kStatic, {0, 0, 195}));
         Manager().GetCluster(0).ClearChunks();
         Manager().GetCluster(1).ClearChunks();
       }},
      {"busyClustersReused",
       [this] {
         // One round more than there are clusters, so the last call has to take a busy one and
         // drop its live piece.
         for (int i = 0; i <= ChunkClusterManager::kClusterCount; ++i) {
           Manager().GetFreeCluster(false)->AddChunk(Piece(ChunkDescriptor::kStatic, {0, 0, 0}));
         }
         for (int i = 0; i < ChunkClusterManager::kClusterCount; ++i) Manager().GetCluster(i).ClearChunks();
       }},
      {"managerGoneWithLivePieces",
       [this] {
         // Destroying the manager must also take its live piece out of the global count, or the
         // count would never return to 0.
         Manager().GetFreeCluster(true)->AddChunk(Piece(ChunkDescriptor::kStatic, {0, 0, 0}));
         ChunkClusterManager::Destroy();
         ChunkClusterManager::Create();
       }},
  };
  // The cases share one manager and run in order, so each has to end with no live piece, both
  // after its preparation and after its check.
  for (const Case& c : cases) {
    c.before();
    EXPECT_EQ(Chunk::LiveCount(), 0) << c.name;
    ChunkCluster* cluster = &Manager().GetCluster(3);
    cluster->SetID(3);
    ChunkDescriptor d = Piece(ChunkDescriptor::kStatic, {0, 0, 0});
    d.restLifetime = 0.5f;
    cluster->AddChunk(d);
    // Read back rather than assumed to be 0, so the check below measures only what the update
    // adds.
    const float rested = cluster->GetChunk(0).GetRestTimer();
    Manager().Update(0.25f);
    EXPECT_EQ(cluster->GetID(), 3) << c.name;
    EXPECT_FLOAT_EQ(cluster->GetChunk(0).GetRestTimer(), rested + 0.25f) << c.name;
    Manager().Update(0.25f);
    EXPECT_EQ(cluster->GetID(), -1) << c.name;
    EXPECT_EQ(Chunk::LiveCount(), 0) << c.name;
  }
}

TEST_F(DebrisFixture, APieceFarFromItsClusterIsCleared) {
  ChunkCluster* cluster = Manager().GetFreeCluster(true);
  cluster->AddChunk(Piece(ChunkDescriptor::kStatic, {0, 0, 0}));
  cluster->AddChunk(Piece(ChunkDescriptor::kStatic, {0, 0, 0}));
  cluster->AddChunk(Piece(ChunkDescriptor::kStatic, {0, 0, 195}));  // 130 from the centre
  EXPECT_FALSE(cluster->GetChunk(2).IsLive());
  EXPECT_TRUE(cluster->GetChunk(0).IsLive());
  EXPECT_TRUE(cluster->GetChunk(1).IsLive());
  // The centre is the mean of all three pieces, (0 + 0 + 195) / 3 = 65, and is kept after the far
  // one is cleared. The radius is the 65 to the remaining pieces plus 1.5.
  EXPECT_EQ(cluster->GetRenderPos(), (VekVector3{0, 0, 65}));
  EXPECT_FLOAT_EQ(cluster->GetRenderRadius(), 66.5f);
}

// CreateChunkCluster: an object with debris pieces left and right of its origin.
class ChunkClusterCreation : public DebrisFixture {
 protected:
  // kChunkSelect picks the slot that the following properties go to, so it must precede each
  // model. The boxes are centred at (-2, 1, 0) and (2, 1, 0), which gives mirrored throw
  // directions. The fixed seed lets a test replay the draws.
  void SetUp() override {
    DebrisFixture::SetUp();
    using geometry_test::Box;
    geometry_test::FileGameModel("left", Box({-2.5f, 0.5f, -0.5f}, {-1.5f, 1.5f, 0.5f}));
    geometry_test::FileGameModel("right", Box({1.5f, 0.5f, -0.5f}, {2.5f, 1.5f, 0.5f}));
    mDefinition.SetProperty(C::kChunkSelect, "Chunk1");
    mDefinition.SetProperty(C::kChunkModel, "left");
    mDefinition.SetProperty(C::kChunkSelect, "Chunk2");
    mDefinition.SetProperty(C::kChunkModel, "right");
    VekRandom::_Sim.SetState(1234);
  }
  // Sets a key of both slots.
  void SetBoth(uint32_t key, const char* value) {
    for (const char* slot : {"Chunk1", "Chunk2"}) {
      mDefinition.SetProperty(C::kChunkSelect, slot);
      mDefinition.SetProperty(key, value);
    }
  }
  // The throw direction of the left piece: d = (-2, 1, 0) from the centre (0, 0, 0).
  static VekVector3 LeftDirection() {
    const VekVector3 d{-2, 1, 0};
    return Normalize(d + VekVector3{0, 0.25f * Length(d), 0});
  }
  // Valid for the first creation in a test; a second one goes to cluster 1 while these pieces
  // live.
  const Chunk& Left() { return Manager().GetCluster(0).GetChunk(0); }

  TestGeometryClass mDefinition;
};

TEST_F(ChunkClusterCreation, OutwardSpeedAndImpulseScale) {
  // A configured speed of 0 still counts as configured: the piece keeps its inherited speed of 1,
  // with neither a random throw nor the minimum speed applied.
  SetBoth(C::kChunkSpeed, "0");
  TestGeometry object(&mDefinition);
  object.velocity = {1, 0, 0};
  object.CreateChunkCluster(1.0f);
  ChunkCluster& cluster = Manager().GetCluster(0);
  EXPECT_EQ(cluster.GetID(), 0);
  EXPECT_EQ(cluster.GetGeometryClass(), &mDefinition);
  ASSERT_TRUE(cluster.GetChunk(1).IsLive());
  EXPECT_FALSE(cluster.GetChunk(2).IsLive());
  EXPECT_EQ(Left().GetVelocity(), (VekVector3{1, 0, 0}));  // inherited only
  EXPECT_EQ(Left().GetPosition(), gVectorZero);
  EXPECT_EQ(VekRandom::_Sim.GetState(), 1234u);  // no draw

  SetBoth(C::kChunkSpeed, "3");
  SetBoth(C::kChunkInheritVelocity, "0.5");
  // The impulse scale multiplies the inherited half as well as the outward part: x is (0.5 - 0.789
  // * 3) * 2, about -3.73.
  object.CreateChunkCluster(2.0f);
  EXPECT_EQ(Manager().GetCluster(1).GetChunk(0).GetVelocity(),
            (VekVector3{0.5f, 0, 0} + LeftDirection() * 3.0f) * 2.0f);
}

TEST_F(ChunkClusterCreation, RandomOutwardSpeedAndTheMinimumSpeed) {
  // Radius 0: no random outward speed; the minimum-speed rule throws each piece at 4 + 2r,
  // and at least 2 + r upward. Without upward bias the direction is d's own.
  SetBoth(C::kChunkUpwardBias, "0");
  TestGeometry bare(&mDefinition);
  bare.CreateChunkCluster(1.0f);
  VekRandom expected(1234);
  for (int piece = 0; piece < 2; ++piece) {
    SCOPED_TRACE(piece);
    const VekVector3 dir = Normalize(VekVector3{piece == 0 ? -2.0f : 2.0f, 1, 0});
    VekVector3 v = dir * (4.0f + 2.0f * expected.GetFloat());
    // The second draw is conditional. The direction's y is 0.447, so speeds of 4 to 6 give 1.79 to
    // 2.68, and only a first draw below about 0.236 needs it. Drawing at another point would shift
    // the values for the next piece.
    if (v.y < 2.0f) v.y = 2.0f + expected.GetFloat();
    EXPECT_EQ(Manager().GetCluster(0).GetChunk(piece).GetVelocity(), v);
  }
  // Equal states prove that the code made exactly as many draws as the replay, not just that the
  // velocities match.
  EXPECT_EQ(VekRandom::_Sim.GetState(), expected.GetState());
}

TEST_F(ChunkClusterCreation, LeavesTakeAQuarter) {
  SetBoth(C::kChunkKind, "leaf");
  mDefinition.SetProperty(C::kSoftCollisionPrim, "core sphere none 0 0 0 2");  // radius 2
  TestGeometry object(&mDefinition);
  object.velocity = {40, 0, 0};
  object.CreateChunkCluster(1.0f);
  VekRandom expected(1234);
  const float r = expected.GetFloat();
  // The random outward speed of 15 to 30 is divided by the object's radius of 2. The quarter then
  // applies to the whole sum, so the inherited 40 contributes 10.
  const VekVector3 v = (object.velocity + LeftDirection() * (15.0f + 15.0f * r) / 2.0f) * 0.25f;
  EXPECT_EQ(Left().GetVelocity(), v);
}

// Three ways to get no debris: a client world in network play, no current manager, and a
// definition without debris pieces. In the first and last, cluster 0 must also stay unclaimed,
// with id -1.
TEST_F(ChunkClusterCreation, NothingInAClientWorldOrWithoutAManager) {
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  TestGeometry object(&mDefinition);
  object.CreateChunkCluster(1.0f);
  EXPECT_FALSE(Manager().GetCluster(0).HasLiveChunk());
  EXPECT_EQ(Manager().GetCluster(0).GetID(), -1);
  GameHooks::Reset();
  ChunkClusterManager::Destroy();
  object.CreateChunkCluster(1.0f);  // no debris, no crash
  ASSERT_TRUE(ChunkClusterManager::Create());
  TestGeometryClass plain(VekHash("plain").Get());
  mDefinition.SetProperty(C::kChunkSelect, "none");
  TestGeometry withoutDebris(&plain);
  withoutDebris.CreateChunkCluster(1.0f);
  EXPECT_EQ(Manager().GetCluster(0).GetID(), -1);
}

TEST_F(ChunkClusterCreation, NetworkEventsWhenNetworking) {
  // Lambdas without captures can reach only static counters, and those outlive a run of the test,
  // so they are zeroed before use.
  static int creates = 0;
  static int corrections = 0;
  creates = corrections = 0;
  ChunkClusterManager::sNetHooks.createCluster = [](ChunkCluster*, EntityGeometryClass*) {
    ++creates;
  };
  ChunkClusterManager::sNetHooks.correctCluster = [](ChunkCluster*, EntityGeometryClass*, int) {
    ++corrections;
  };
  TestGeometry object(&mDefinition);
  object.CreateChunkCluster(1.0f);
  EXPECT_EQ(creates, 0);  // no network play
  GameHooks::isNetworkPlay = [] { return true; };
  object.CreateChunkCluster(1.0f);
  EXPECT_EQ(creates, 1);
  EXPECT_EQ(corrections, 8);  // the eight unused slots; both pieces move
}

}  // namespace
