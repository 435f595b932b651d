// The update message: the host writes an update per destination from its send list, the client
// reads it and builds, replaces, rebuilds and removes its copies by net slot; the object-state
// maps move on the client's answers. A small replicated kind (a position, a counter, a flag
// carried by its create record) exercises every path. Malformed and inconsistent updates are
// refused without reading past the data.

#include "net/game/NetUpdate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "entity/EntityDesc.h"
#include "entity/GameHooks.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetEvents.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetPredict.h"
#include "net/game/NetStaticObjects.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "support/LogCapture.h"
#include "support/RecordFile.h"
#include "support/TempFolder.h"
#include "support/TestGameObject.h"
#include "tests/net/game/ReplicaObject.h"
#include "tests/net/game/UpdateImage.h"
#include "entity/Controllable.h"
#include "view/Trackable.h"
#include "view/Tracker.h"
#include "tools/chunk/ChunkWriter.h"

namespace {

constexpr int kDest = 1;
constexpr uint32_t kNone = UINT32_MAX;
constexpr float kPositionStep = netupdate::kPositionStep;

using netupdate::Replica;
using netupdate::ReplicaClass;

class NetGameUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    NetGame::Reset();
    netCurMaxPlayers = kDest + 1;
    hostPlayingMask = uint64_t{1} << kDest;
    clientPlayingMask = 0;
    NetCommP::GetLocalIndex(0) = kDest;
    NetTurns().hostTurnNumber = 10;
  }
  void TearDown() override {
    for (uint32_t slot = 0; slot < 63; ++slot) NetClientObjects::Remove(NetClientObjects::Get(slot));
    NetUpdate::ResetClient();
    NetCommP::GetLocalIndex(0) = -1;
    NetGame::Reset();
  }

  Replica& AddHostObject(float x, float z) {
    EntityDesc desc;
    desc.matrix.GetTranslation() = {x, 0.0f, z};
    mHost.push_back(std::make_unique<Replica>(&mClass, desc));
    return *mHost.back();
  }

  // The host's update to kDest from the listed objects, as bytes.
  std::vector<uint8_t> Write(std::vector<Replica*> list, int budget = 800) {
    std::vector<GameObject*> objects(list.begin(), list.end());
    NetPktGroup group;
    group.BeginWrite();
    NetUpdate::WriteUpdate(group, kDest, objects.data(), int(objects.size()), budget);
    return group.Bytes();
  }
  static NetUpdate::ReadResult Read(const std::vector<uint8_t>& bytes) {
    return NetUpdate::ReadUpdateBytes(bytes);
  }
  // The client's move-packet answer, read by the host: 0, 1 saved, 2 missed.
  static int Answer() {
    NetPktGroup group;
    group.BeginWrite();
    NetUpdate::WriteSwitchAnswer(group);
    group.EndWrite();
    group.BeginRead();
    return NetUpdate::ReadSwitchResponse(group, kDest);
  }
  static Replica* ClientAt(uint32_t slot) {
    return static_cast<Replica*>(NetClientObjects::FindClientObject(slot));
  }

  ReplicaClass mClass{VekHash("net_update_replica").Get()};
  std::vector<std::unique_ptr<Replica>> mHost;
};

// The first update names baseline -1, starts the pending map at its own turn, and the client
// builds every object (its create data and state included) and saves each into its map.
TEST_F(NetGameUpdate, TheFirstUpdateStartsAMapAndTheClientBuildsTheObjects) {
  Replica& a = AddHostObject(10.0f, 20.0f);
  Replica& b = AddHostObject(-300.25f, 7.5f);
  a.flag = true;
  a.counter = 17;
  ASSERT_EQ(Read(Write({&a, &b})), NetUpdate::ReadResult::kRead);

  EXPECT_EQ(NetUpdate::GetPendingMap(kDest)->mTurn, 10u);
  EXPECT_EQ(NetUpdate::GetAckedMap(kDest)->mTurn, kNone);
  EXPECT_EQ(NetTurns().clientHostTurnNumber, 10u);
  EXPECT_EQ(clientPlayingMask, uint64_t{1} << kDest);
  ASSERT_EQ(NetClientObjects::GetCount(), 2);
  Replica* ca = ClientAt(0);
  Replica* cb = ClientAt(1);
  ASSERT_NE(ca, nullptr);
  ASSERT_NE(cb, nullptr);
  EXPECT_TRUE(ca->flag);
  EXPECT_FALSE(cb->flag);
  EXPECT_EQ(ca->counter, 17u);
  EXPECT_NEAR(cb->GetMatrix().GetTranslation().x, -300.25f, kPositionStep);
  EXPECT_NEAR(cb->GetMatrix().GetTranslation().z, 7.5f, kPositionStep);
  EXPECT_EQ(NetUpdate::GetClientSwitchObjects(), 1);
  EXPECT_EQ(NetUpdate::GetClientSwitchTurn(), 10u);
  const NetObjStateMap* saved = NetUpdate::GetClientNextMap();
  ASSERT_NE(saved->mStates[0], nullptr);
  EXPECT_EQ(saved->mStates[0]->mHandleId, ca->GetHandleId());
  EXPECT_EQ(saved->mStates[0]->mClassIndex, uint8_t(mClass.GetIndex()));
  EXPECT_EQ(saved->mStates[2], nullptr);
  // The host's pending map names the host objects.
  EXPECT_EQ(NetUpdate::GetPendingMap(kDest)->mStates[1]->mHandleId, b.GetHandleId());
}

// Until a map holding an object is confirmed, every update carries its create record again and
// the client replaces its copy; once confirmed the copy stays and only its state moves.
TEST_F(NetGameUpdate, CreatesRepeatUntilAConfirmedMapHoldsTheObject) {
  Replica& a = AddHostObject(1.0f, 1.0f);
  ASSERT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kRead);
  NetTurns().hostTurnNumber = 11;
  ASSERT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(mClass.built, 2);  // built again: the baseline does not hold it yet
  EXPECT_EQ(NetClientObjects::GetCount(), 1);

  // The client saved map 10 (with its first copy): the host moves its baseline there. The
  // first update on that baseline finds the second copy unknown to it and rebuilds the object
  // from the record once; from then on the copy stays and only its state moves.
  EXPECT_EQ(Answer(), 1);
  EXPECT_EQ(NetUpdate::GetAckedMap(kDest)->mTurn, 10u);
  EXPECT_EQ(NetUpdate::GetPendingMap(kDest)->mTurn, kNone);
  Replica* copy = nullptr;
  for (uint32_t turn = 12; turn < 16; ++turn) {
    NetTurns().hostTurnNumber = turn;
    a.matrix.GetTranslation().x = float(turn) * 3.0f;
    a.counter = turn;
    ASSERT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kRead);
    if (copy == nullptr) copy = ClientAt(0);
    ASSERT_EQ(ClientAt(0), copy) << turn;
    EXPECT_EQ(copy->counter, turn);
    EXPECT_NEAR(copy->GetMatrix().GetTranslation().x, float(turn) * 3.0f, kPositionStep);
    Answer();
  }
  EXPECT_EQ(mClass.built, 3);
}

// The client world's pools are fixed: a create record that replaces a copy (the host's
// baseline does not hold the object yet) destroys the old copy before it builds, so a pool
// with room for one takes the new copy.
TEST_F(NetGameUpdate, ARepeatedCreateTakesThePoolRoomOfTheCopyItReplaces) {
  mClass.room = 1;
  Replica& a = AddHostObject(1.0f, 1.0f);
  ASSERT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kRead);
  NetTurns().hostTurnNumber = 11;
  a.counter = 5;
  ASSERT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(mClass.built, 2);
  EXPECT_EQ(mClass.live, 1);
  ASSERT_NE(ClientAt(0), nullptr);
  EXPECT_EQ(ClientAt(0)->counter, 5u);
}

// An object that leaves the send list is removed on the client; when it comes back it gets a
// new create record and a new copy. An object the client lost is rebuilt from the baseline.
TEST_F(NetGameUpdate, RemovalOnLeavingAndRebuildFromTheBaseline) {
  Replica& a = AddHostObject(1.0f, 1.0f);
  Replica& b = AddHostObject(50.0f, 60.0f);
  ASSERT_EQ(Read(Write({&a, &b})), NetUpdate::ReadResult::kRead);
  ASSERT_EQ(Answer(), 1);

  NetTurns().hostTurnNumber = 11;
  ASSERT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(ClientAt(1), nullptr);
  EXPECT_EQ(NetClientObjects::GetCount(), 1);
  ASSERT_EQ(Answer(), 1);

  NetTurns().hostTurnNumber = 12;
  const int before = mClass.built;
  ASSERT_EQ(Read(Write({&a, &b})), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(mClass.built, before + 1);
  ASSERT_NE(ClientAt(1), nullptr);
  ASSERT_EQ(Answer(), 1);

  // The client loses its copy of b; the next update rebuilds it from the baseline record.
  NetClientObjects::Remove(NetClientObjects::Get(1));
  NetTurns().hostTurnNumber = 13;
  b.counter = 99;
  ASSERT_EQ(Read(Write({&a, &b})), NetUpdate::ReadResult::kRead);
  Replica* rebuilt = ClientAt(1);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->counter, 99u);
  EXPECT_NEAR(rebuilt->GetMatrix().GetTranslation().z, 60.0f, kPositionStep);
  EXPECT_EQ(NetUpdate::GetClientLastMap()->mStates[1]->mHandleId, rebuilt->GetHandleId());
}

// A client copy that dies some other way than its removal (a fault the client world reports)
// leaves its slot naming nothing; the next update, whose baseline still holds the object, builds
// the copy again and reads its state into it.
TEST_F(NetGameUpdate, ACopyDestroyedOutsideItsRemovalIsBuiltAgainByTheNextUpdate) {
  NetGame::InstallGameHooks();
  Replica& a = AddHostObject(4.0f, 8.0f);
  ASSERT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kRead);
  ASSERT_EQ(Answer(), 1);
  NetTurns().hostTurnNumber = 11;
  ASSERT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kRead);
  ASSERT_EQ(Answer(), 1);
  ASSERT_NE(ClientAt(0), nullptr);

  LogCapture log;
  netEnabled = true;
  netOnClient = true;
  delete ClientAt(0);
  netOnClient = false;
  netEnabled = false;
  ASSERT_TRUE(log.Contains("outside its removal"));
  ASSERT_NE(NetClientObjects::Get(0), nullptr);

  // The object stays in the send list and so in the baseline: no removal, no create.
  for (uint32_t turn = 12; turn < 14; ++turn) {
    NetTurns().hostTurnNumber = turn;
    a.counter = turn;
    ASSERT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kRead) << turn;
    Replica* copy = ClientAt(0);
    ASSERT_NE(copy, nullptr) << turn;
    EXPECT_EQ(copy->counter, turn);
    EXPECT_EQ(copy->skips, 0);
    EXPECT_EQ(NetUpdate::GetClientLastMap()->mStates[0]->mHandleId, copy->GetHandleId());
  }
  EXPECT_EQ(NetClientObjects::GetCount(), 1);
  GameHooks::Reset();
}

// A create record names the class in 8 bits: an object of a class registered past the first 256
// (a level of many kinds) would be built on the client as the class its low bits name. It is
// not sent; the objects beside it are.
TEST_F(NetGameUpdate, AnObjectOfAClassPastWhatACreateRecordNamesIsNotSent) {
  std::vector<std::unique_ptr<ReplicaClass>> others;
  while (EntityClass::GetCount() < EntityClass::kNetworkIndexLimit) {
    const std::string name = "net_update_filler_" + std::to_string(others.size());
    others.push_back(std::make_unique<ReplicaClass>(VekHash(name.c_str()).Get()));
  }
  ReplicaClass beyond(VekHash("net_update_beyond").Get());
  ASSERT_GE(beyond.GetIndex(), EntityClass::kNetworkIndexLimit);
  EntityDesc desc;
  desc.matrix.GetTranslation() = {2.0f, 0.0f, 2.0f};
  Replica far(&beyond, desc);
  Replica& near = AddHostObject(3.0f, 3.0f);

  for (uint32_t turn = 10; turn < 12; ++turn) {
    NetTurns().hostTurnNumber = turn;
    ASSERT_EQ(Read(Write({&far, &near})), NetUpdate::ReadResult::kRead) << turn;
    ASSERT_EQ(NetClientObjects::GetCount(), 1) << turn;
    ASSERT_NE(ClientAt(0), nullptr);
    EXPECT_EQ(ClientAt(0)->GetEntityClass(), &mClass);
    Answer();
  }
  int builtElsewhere = 0;
  for (const auto& other : others) builtElsewhere += other->built;
  EXPECT_EQ(builtElsewhere, 0);
  EXPECT_EQ(beyond.built, 0);
}

// The replicated kind answering as a soldier's class.
class SoldierKind : public ReplicaClass {
 public:
  using ReplicaClass::ReplicaClass;
  bool IsRtti(uint32_t hash) const override {
    return hash == EntitySoldierClass::rttiHashEntitySoldierClass || ReplicaClass::IsRtti(hash);
  }
};

// Objects that all leave at once: the removal list names the soldiers' slots first, then the
// rest, each in slot order, and the client removes every copy.
TEST_F(NetGameUpdate, ARemovalListNamesSoldiersFirst) {
  SoldierKind soldiers(VekHash("net_update_soldier").Get());
  std::vector<Replica*> list;
  for (int i = 0; i < 4; ++i) {
    EntityDesc desc;
    desc.matrix.GetTranslation() = {float(i), 0.0f, 0.0f};
    if (i % 2 == 1) {
      mHost.push_back(std::make_unique<Replica>(&soldiers, desc));
      list.push_back(mHost.back().get());
    } else {
      list.push_back(&AddHostObject(float(i), 0.0f));
    }
  }
  ASSERT_EQ(Read(Write(list)), NetUpdate::ReadResult::kRead);
  ASSERT_EQ(NetClientObjects::GetCount(), 4);
  ASSERT_EQ(Answer(), 1);
  NetTurns().hostTurnNumber = 11;
  const std::vector<uint8_t> bytes = Write({});
  // Past the per-destination fields: turn, mask, changes, comm, quit, boot, two lags, two maps.
  NetPktGroup g(bytes);
  g.BeginRead();
  uint32_t turn = 0;
  uint64_t mask = 0;
  NetGame::ReadTurnLowBits(g, turn);
  NetGame::ReadDestMask(g, mask);
  g.ReadBits(4);
  g.ReadBits(16);
  NetGame::ReadTurnLowBits(g, turn);
  NetGame::ReadTurnLowBits(g, turn);
  ASSERT_EQ(g.ReadBits(1), 1u);
  std::vector<uint32_t> removed;
  for (uint32_t slot = g.ReadBits(6); slot != 63 && !g.Failed(); slot = g.ReadBits(6)) removed.push_back(slot);
  EXPECT_EQ(removed, (std::vector<uint32_t>{1, 3, 0, 2}));
  ASSERT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(NetClientObjects::GetCount(), 0);
  EXPECT_EQ(soldiers.live, 0);
  // The soldiers go before their kind.
  std::erase_if(mHost, [&](const auto& o) { return o->GetEntityClass() == &soldiers; });
}

// A lost update that started map P: the next update makes the client answer 2 with P; the
// host drops P and its next update starts a new map.
TEST_F(NetGameUpdate, ALostFirstUpdateIsAnsweredTwoAndANewMapStarts) {
  Replica& a = AddHostObject(1.0f, 1.0f);
  Write({&a});  // lost
  NetTurns().hostTurnNumber = 11;
  ASSERT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(NetUpdate::GetClientSwitchObjects(), 2);
  EXPECT_EQ(NetUpdate::GetClientSwitchTurn(), 10u);
  EXPECT_EQ(Answer(), 2);
  EXPECT_EQ(NetUpdate::GetPendingMap(kDest)->mTurn, kNone);
  NetTurns().hostTurnNumber = 12;
  ASSERT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(NetUpdate::GetPendingMap(kDest)->mTurn, 12u);
  EXPECT_EQ(Answer(), 1);
  EXPECT_EQ(NetUpdate::GetAckedMap(kDest)->mTurn, 12u);
}

// Under comm problems (the destination silent for more than half a second) the budget is 0,
// as it is when asked for: the lists still travel but no state does, and the client's copies
// handle the miss.
TEST_F(NetGameUpdate, WithoutABudgetTheListsTravelWithoutRecords) {
  Replica& a = AddHostObject(1.0f, 1.0f);
  Replica& b = AddHostObject(2.0f, 2.0f);
  struct Case {
    const char* what;
    int budget;
    float silence;  // seconds since the destination's last packet
  };
  const Case cases[] = {{"a budget of 0", 0, 0.0f}, {"silent for 0.6 s", 800, 0.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    netTime = 10.0f;
    NetCommP::GetLastRecv(kDest) = netTime;
    ASSERT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kRead);
    ASSERT_EQ(Answer(), 1);
    NetTurns().hostTurnNumber = 11;
    NetCommP::GetLastRecv(kDest) = netTime - c.silence;
    NetCommP::GetLocalIndex(0) = -1;  // written for a remote player: a local one is never silent
    const std::vector<uint8_t> bytes = Write({&a, &b}, c.budget);
    // The flag is the update's own: the shots of a later message keep their budget.
    EXPECT_FALSE(NetUpdate::IsHostCommProblems());
    NetCommP::GetLocalIndex(0) = kDest;
    ASSERT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
    EXPECT_EQ(NetTurns().clientHostCommProblems, c.silence > 0.5f);
    // b is built (the create list travels), a keeps its copy; neither state came.
    ASSERT_NE(ClientAt(1), nullptr);
    EXPECT_EQ(ClientAt(1)->reads, 0);
    EXPECT_EQ(ClientAt(0)->reads, 1);
    EXPECT_EQ(ClientAt(0)->skips, 1);
    EXPECT_EQ(NetGame::GetPlayer(kDest)->mObjectAge[0], 1);
    EXPECT_EQ(NetGame::GetPlayer(kDest)->mObjectAge[1], 1);
  }
  NetCommP::GetLastRecv(kDest) = 0.0f;
  netTime = 0.0f;
}

// The records stop once the message holds more than the budget; objects left out more than
// three times in a row climb to positions 6 and 8, so that none starves.
TEST_F(NetGameUpdate, ObjectsStarvedByTheBudgetAreServedInTurn) {
  std::vector<Replica*> list;
  for (int i = 0; i < 16; ++i) list.push_back(&AddHostObject(float(i), 0.0f));
  ASSERT_EQ(Read(Write(list)), NetUpdate::ReadResult::kRead);
  ASSERT_EQ(Answer(), 1);
  NetTurns().hostTurnNumber = 11;
  const size_t bare = Write(list, 0).size();  // every list, no record
  Read(Write(list, 0));
  Answer();
  const int budget = int(bare) + 100;  // room for about ten of the sixteen records
  for (uint32_t turn = 12; turn < 40; ++turn) {
    NetTurns().hostTurnNumber = turn;
    ASSERT_EQ(Read(Write(list, budget)), NetUpdate::ReadResult::kRead);
    Answer();
  }
  int fitted = 0;
  for (uint32_t slot = 0; slot < 16; ++slot) {
    ASSERT_NE(ClientAt(slot), nullptr);
    EXPECT_GT(ClientAt(slot)->reads, 1) << slot;
    fitted += ClientAt(slot)->reads > 20;
  }
  EXPECT_LT(fitted, 16);  // the budget did leave objects out
}

// A slot's starvation age is its holder's: an object given the slot its starved predecessor
// freed starts from 0, and counts on while its create repeats unconfirmed.
TEST_F(NetGameUpdate, AnObjectInAReusedSlotStartsWithoutItsPredecessorsAge) {
  Replica& old = AddHostObject(1.0f, 1.0f);
  ASSERT_EQ(Read(Write({&old})), NetUpdate::ReadResult::kRead);
  ASSERT_EQ(Answer(), 1);
  for (uint32_t turn = 11; turn < 17; ++turn) {
    NetTurns().hostTurnNumber = turn;
    ASSERT_EQ(Read(Write({&old}, 0)), NetUpdate::ReadResult::kRead);
  }
  const uint8_t* age = NetGame::GetPlayer(kDest)->mObjectAge;
  ASSERT_EQ(age[0], 6);

  // The old object leaves and the newcomer takes slot 0 in the same update.
  Replica& newcomer = AddHostObject(2.0f, 2.0f);
  NetTurns().hostTurnNumber = 17;
  ASSERT_EQ(Read(Write({&newcomer}, 0)), NetUpdate::ReadResult::kRead);
  ASSERT_NE(ClientAt(0), nullptr);
  ASSERT_NEAR(ClientAt(0)->GetMatrix().GetTranslation().x, 2.0f, kPositionStep);
  EXPECT_EQ(age[0], 1);
  NetTurns().hostTurnNumber = 18;
  ASSERT_EQ(Read(Write({&newcomer}, 0)), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(age[0], 2);
  // Once written, the age is 0 again.
  NetTurns().hostTurnNumber = 19;
  ASSERT_EQ(Read(Write({&newcomer})), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(age[0], 0);
}

// Of updates 40, 42 and 41, 41 arrives after 42 and is not read. The read ones count as
// received, and the client's lead is taken from the newest (the connection-quality measure).
TEST_F(NetGameUpdate, AnUpdateNotNewerThanTheLastReadIsIgnored) {
  Replica& a = AddHostObject(1.0f, 1.0f);
  std::vector<std::vector<uint8_t>> updates;
  for (uint32_t turn : {40u, 42u, 41u}) {
    NetTurns().hostTurnNumber = turn;
    a.counter = turn;
    updates.push_back(Write({&a}));
  }
  NetTurns().clientTurnNumber = 45;
  EXPECT_EQ(Read(updates[0]), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(NetTurns().clientAhead, 5);
  EXPECT_EQ(Read(updates[1]), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(Read(updates[2]), NetUpdate::ReadResult::kIgnored);
  EXPECT_EQ(ClientAt(0)->counter, 42u);
  EXPECT_EQ(NetTurns().clientHostTurnNumber, 42u);
  EXPECT_EQ(NetTurns().clientUpdateCount, 2);
  EXPECT_EQ(NetTurns().clientAhead, 3);
}

// ---- malformed and inconsistent updates ----

using netupdate::Crafted;

// Each structural fault and each inconsistency, with its reaction: a malformed update drops
// the host, an inconsistent one stops and (when it started a map) is answered as missed.
TEST_F(NetGameUpdate, MalformedAndInconsistentUpdatesAreRefused) {
  struct Case {
    const char* name;
    void (*body)(Crafted& c, uint32_t replicaClass);
    NetUpdate::ReadResult expected;
    const char* warning;
  };
  const Case cases[] = {
      {"a removal list of 70",
       [](Crafted& c, uint32_t) {
         c.g.WriteBits(1, 1);
         for (int i = 0; i < 70; ++i) c.g.WriteBits(uint32_t(i % 63), 6);
         c.g.WriteBits(63, 6);
       },
       NetUpdate::ReadResult::kMalformed, nullptr},
      {"a create list of 64",
       [](Crafted& c, uint32_t replica) {
         c.g.WriteBits(0, 1);
         c.g.WriteBits(1, 1);
         for (int i = 0; i < 64; ++i) {
           c.g.WriteBits(uint32_t(i % 63), 6);
           c.Create(replica);
         }
       },
       NetUpdate::ReadResult::kMalformed, nullptr},
      {"an unknown class index",
       [](Crafted& c, uint32_t) {
         c.g.WriteBits(0, 1);
         c.g.WriteBits(1, 1);
         c.g.WriteBits(4, 6);
         c.Create(250);
         c.g.WriteBits(63, 6);
         c.g.WriteBits(0, 1);
         c.g.WriteBits(63, 6);
         c.Tail();
       },
       NetUpdate::ReadResult::kStopped, "class 250"},
      {"a static index beyond the registry",
       [](Crafted& c, uint32_t) {
         c.g.WriteBits(0, 1);
         c.g.WriteBits(0, 1);
         c.g.WriteBits(1, 1);
         c.g.WriteBits(5, 7);
         c.Tail();
       },
       NetUpdate::ReadResult::kStopped, "static object 5"},
      {"a record for an empty slot",
       [](Crafted& c, uint32_t) {
         c.g.WriteBits(0, 1);
         c.g.WriteBits(0, 1);
         c.g.WriteBits(0, 1);
         c.g.WriteBits(9, 6);
         c.State();
         c.Align();
         c.g.WriteBits(0, 1);
         c.g.WriteBits(63, 6);
         c.Tail();
       },
       NetUpdate::ReadResult::kStopped, "empty slot 9"},
      {"an at-least-once tag that is never written",
       [](Crafted& c, uint32_t) {
         c.g.WriteBits(0, 1);
         c.g.WriteBits(0, 1);
         c.g.WriteBits(0, 1);
         c.g.WriteBits(63, 6);
         c.Align();
         c.g.WriteBits(7, 3);
         c.g.WriteBits(0, 32);
       },
       NetUpdate::ReadResult::kMalformed, nullptr},
      {"a shifted align marker",
       [](Crafted& c, uint32_t replica) {
         c.g.WriteBits(0, 1);
         c.g.WriteBits(1, 1);
         c.g.WriteBits(0, 6);
         c.Create(replica);
         c.g.WriteBits(63, 6);
         c.g.WriteBits(0, 1);
         c.g.WriteBits(0, 6);
         c.State();
         c.align = 1;  // the writer's count is one ahead
         c.Align();
         c.g.WriteBits(0, 1);
         c.g.WriteBits(63, 6);
         c.Tail();
       },
       NetUpdate::ReadResult::kMalformed, nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Crafted crafted(kDest, 20, kNone, 20);  // the update starts map 20
    test.body(crafted, uint32_t(mClass.GetIndex()));
    LogCapture log;
    EXPECT_EQ(Read(crafted.Bytes()), test.expected);
    if (test.warning) {
      EXPECT_TRUE(log.Contains(test.warning));
    }
    if (test.expected == NetUpdate::ReadResult::kStopped) {
      // The map this update started is answered as missed, and nothing of it was saved.
      EXPECT_EQ(NetUpdate::GetClientSwitchObjects(), 2);
      EXPECT_EQ(NetUpdate::GetClientSwitchTurn(), 20u);
      for (const NetObjState* state : NetUpdate::GetClientNextMap()->mStates) EXPECT_EQ(state, nullptr);
    }
    TearDown();
    SetUp();
  }
}

// A host that goes on sending updates this client cannot follow (here a create record of a class
// the client lacks, repeated in every update as the host would) is refused each time, but only
// the first refusals of a session reach the log, then one line saying the rest do not; a new
// session tells them again.
TEST_F(NetGameUpdate, RefusedUpdatesFillTheLogOnlyAtFirst) {
  const auto unknownClass = [](uint32_t turn) {
    Crafted c(kDest, turn);
    c.g.WriteBits(0, 1);  // no removal
    c.g.WriteBits(1, 1);  // creates
    c.g.WriteBits(4, 6);
    c.Create(250);
    c.g.WriteBits(63, 6);
    c.g.WriteBits(0, 1);  // end of the records
    c.g.WriteBits(63, 6);
    c.Tail();
    return c.Bytes();
  };
  LogCapture log;
  for (uint32_t turn = 20; turn < 60; ++turn) {
    ASSERT_EQ(Read(unknownClass(turn)), NetUpdate::ReadResult::kStopped) << turn;
  }
  EXPECT_EQ(log.CountOf("class 250"), 8);
  EXPECT_EQ(log.CountOf("refused without a warning"), 1);
  EXPECT_EQ(log.Count(), 9u);

  TearDown();
  SetUp();
  log.Clear();
  ASSERT_EQ(Read(unknownClass(20)), NetUpdate::ReadResult::kStopped);
  EXPECT_EQ(log.CountOf("class 250"), 1);
}

// Static objects travel by their registry index, after no create record and in no slot: the
// registered copy reads the host object's state; an unregistered static is not sent; a record
// whose copy could not be built ends the session with the host object's kind named.
TEST_F(NetGameUpdate, StaticObjectsTravelByTheirRegistryIndex) {
  Replica& skipped = AddHostObject(0.0f, 0.0f);  // registered first: index 0
  Replica& a = AddHostObject(40.0f, -12.5f);
  Replica& b = AddHostObject(3.0f, 4.0f);
  Replica& loose = AddHostObject(8.0f, 8.0f);
  Replica& copy = AddHostObject(0.0f, 0.0f);
  Replica& skippedCopy = AddHostObject(0.0f, 0.0f);
  for (Replica* r : {&skipped, &a, &loose}) r->entityType = 14;
  ASSERT_EQ(NetStaticObjects::Register(&skipped, &skippedCopy), 0);
  ASSERT_EQ(NetStaticObjects::Register(&a, &copy), 1);
  {
    LogCapture log;
    EXPECT_EQ(NetStaticObjects::Register(&a, &copy), -1);
    EXPECT_TRUE(log.Contains("registered twice"));
  }
  a.counter = 201;
  ASSERT_EQ(Read(Write({&a, &b, &loose})), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(copy.reads, 1);
  EXPECT_EQ(copy.counter, 201u);
  EXPECT_NEAR(copy.GetMatrix().GetTranslation().x, 40.0f, kPositionStep);
  EXPECT_NEAR(copy.GetMatrix().GetTranslation().z, -12.5f, kPositionStep);
  EXPECT_EQ(skippedCopy.reads, 0);
  EXPECT_EQ(loose.reads + skipped.reads, 0);
  ASSERT_EQ(NetClientObjects::GetCount(), 1);  // only the dynamic object takes a slot
  ASSERT_NE(ClientAt(0), nullptr);
  EXPECT_NEAR(ClientAt(0)->GetMatrix().GetTranslation().x, 3.0f, kPositionStep);

  NetStaticObjects::Reset();
  EXPECT_EQ(NetStaticObjects::GetCount(), 0);
  ASSERT_EQ(NetStaticObjects::Register(&a, nullptr), 0);
  NetTurns().hostTurnNumber = 11;
  LogCapture log;
  EXPECT_EQ(Read(Write({&a})), NetUpdate::ReadResult::kMalformed);
  EXPECT_TRUE(log.Contains("no copy of the static GameObject"));
}

// A full registry refuses the next object with a warning.
TEST_F(NetGameUpdate, TheStaticRegistryHoldsOneHundredTwentyEight) {
  for (int i = 0; i < NetStaticObjects::kMax; ++i) {
    ASSERT_EQ(NetStaticObjects::Register(&AddHostObject(float(i), 0.0f), nullptr), i);
  }
  LogCapture log;
  EXPECT_EQ(NetStaticObjects::Register(&AddHostObject(0.0f, 1.0f), nullptr), -1);
  EXPECT_TRUE(log.Contains("more than 128"));
  EXPECT_EQ(NetStaticObjects::GetCount(), NetStaticObjects::kMax);
}

// A well-formed update cut anywhere is refused (or, cut right after the per-destination
// fields, read as carrying nothing more), never read past its end: the first update (creates,
// records, the camera record) and a later one with a block of each kind (a removal, a create,
// a record, the sides' reinforcements, the spawn timer, a reliable event and a chat line), each
// read by a client that holds what came before it.
TEST_F(NetGameUpdate, ATruncatedUpdateIsRefusedAtEveryLength) {
  Replica& a = AddHostObject(1.0f, 1.0f);
  Replica& b = AddHostObject(2.0f, 2.0f);
  Replica& c = AddHostObject(3.0f, -3.0f);
  a.flag = true;
  const std::vector<uint8_t> first = Write({&a, &b});
  ASSERT_GT(first.size(), 40u);
  for (size_t length = 0; length + 4 < first.size(); ++length) {
    SCOPED_TRACE(length);
    TearDown();
    SetUp();
    // Only the bytes kept: the reader sees a buffer of exactly that size.
    const std::vector<uint8_t> cut(first.begin(), first.begin() + std::ptrdiff_t(length));
    const NetUpdate::ReadResult result = Read(cut);
    if (result == NetUpdate::ReadResult::kRead) {
      EXPECT_EQ(NetClientObjects::GetCount(), 0);
    } else {
      EXPECT_EQ(result, NetUpdate::ReadResult::kMalformed);
    }
  }

  netEnabled = true;
  SpawnManager::Create();
  // The destination's character waits to spawn: the update carries his spawn timer.
  SpawnManager::Instance()->GetTeamPtr(1)->SetUnitCount(2);
  SpawnManager::InitialUpdate();
  Character* waiting = SpawnManager::Instance()->GetCharacter(kDest);
  waiting->SetPlayerIndex(kDest);
  SpawnManager::Instance()->GetTeamPtr(1)->SetReinforcements(150, 10, 7.5f, -1, false);
  // The client holds the first update's copies and has saved its map; the next update removes
  // b, creates c, moves a and carries the other blocks.
  const auto later = [&] {
    TearDown();
    SetUp();
    a.counter = 0;
    EXPECT_EQ(Read(Write({&a, &b})), NetUpdate::ReadResult::kRead);
    EXPECT_EQ(Answer(), 1);
    NetTurns().hostTurnNumber = 11;
    NetCommP::GetLocalIndex(0) = -1;  // events leave out this machine's players
    NetEvents::ReliableEvent* event = NetEvents::QueueReliable(NetEvents::kChangeCommandPostTeams, UINT64_MAX);
    NetCommP::GetLocalIndex(0) = kDest;
    EXPECT_NE(event, nullptr);
    NetGame::AddChatMessageToQue(true, 0, 0, reinterpret_cast<const uint16_t*>(u"hi"), 0);
    a.counter = 77;
    return Write({&a, &c});
  };
  const std::vector<uint8_t> second = later();
  waiting->SetRespawnTimer(0.5f);
  ASSERT_EQ(Read(second), NetUpdate::ReadResult::kRead);
  ASSERT_EQ(NetClientObjects::GetCount(), 2);
  EXPECT_EQ(ClientAt(0)->counter, 77u);
  EXPECT_EQ(std::fabs(waiting->GetRespawnTimer()), 60.0f);
  for (size_t length = 0; length + 4 < second.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(later(), second);
    const std::vector<uint8_t> cut(second.begin(), second.begin() + std::ptrdiff_t(length));
    const NetUpdate::ReadResult result = Read(cut);
    if (result == NetUpdate::ReadResult::kRead) {
      // Only the header came: the first update's copies stand as they were.
      EXPECT_EQ(NetClientObjects::GetCount(), 2);
      EXPECT_NE(ClientAt(1), nullptr);
      EXPECT_EQ(ClientAt(0)->counter, 0u);
    } else {
      EXPECT_EQ(result, NetUpdate::ReadResult::kMalformed);
    }
  }
  SpawnManager::Destroy();
  netEnabled = false;
}


// The at-least-once block: the two sides' reinforcements travel in every update from the turn
// they changed until the destination acknowledged one (a countdown of 7.5 s as the 8-bit code
// 95 over 0..20 s); the end of the game travels with the statistics and the next mission, the
// host counts it delivered once the client acknowledged it, and a client that read both
// records has its game over.
TEST_F(NetGameUpdate, AtLeastOnceRecordsTravelUntilAcknowledged) {
  netEnabled = true;
  SpawnManager::Create();
  Team& one = *SpawnManager::Instance()->GetTeamPtr(1);
  Team& two = *SpawnManager::Instance()->GetTeamPtr(2);
  one.SetReinforcements(150, 10, 7.5f, -1, false);
  two.SetReinforcements(80, 5, 20.0f, -1, true);
  // What the client holds before it reads an update: the host's sides are overwritten.
  const auto scramble = [&] {
    one.SetReinforcements(1, 1, 20.0f, 0, false);
    two.SetReinforcements(1, 1, 20.0f, 0, false);
  };
  struct Step {
    uint32_t turn;
    uint32_t acked;  // the destination's acknowledgement before the update is written
    bool carried;
  };
  for (const Step& step : {Step{10, 0, true}, Step{11, 9, true}, Step{12, 10, false}}) {
    SCOPED_TRACE(step.turn);
    NetTurns().hostTurnNumber = step.turn;
    NetGame::SetAckedUpdateTurn(kDest, step.acked);
    const auto bytes = Write({});
    scramble();
    ASSERT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
    int count = 0, live = 0, bleed = 0;
    float countdown = 0.0f;
    bool cull = false;
    one.GetReinforcements(count, live, countdown, bleed, cull);
    EXPECT_EQ(count, step.carried ? 150 : 1);
    if (step.carried) {
      EXPECT_FLOAT_EQ(countdown, 95.0f * 20.0f / 254.0f);
      EXPECT_EQ(bleed, -1);
      two.GetReinforcements(count, live, countdown, bleed, cull);
      EXPECT_EQ(count, 80);
      EXPECT_EQ(countdown, 20.0f);
      EXPECT_EQ(bleed, -1);
      EXPECT_TRUE(cull);
      // The client's values are the host's again: no change to send.
      one.SetReinforcements(150, 10, 7.5f, -1, false);
    }
  }

  // The game ends at turn 20.
  netIsHost = true;
  netHostIndex = 0;
  NetGame::GetPlayer(kDest)->mClientOf = 0;
  NetCommP::GetConnected(kDest) = true;
  NetGame::sFrameHooks.isGameOver = [] { return true; };
  NetTurns().hostTurnNumber = 20;
  const auto over = Write({});
  EXPECT_FALSE(NetGame::IsGameOver());  // the client has not acknowledged it
  netIsHost = false;
  EXPECT_FALSE(NetGame::IsGameOver());
  // The next mission's record alone (tag 6: over, no name, no sides) does not end the game.
  const std::vector<uint8_t> nextOnly = netupdate::EmptyUpdate(kDest, 15, [](NetPktGroup& g) {
    g.WriteBits(6, 3);
    g.WriteBits(1, 1);
    NetCodecs::WriteString(g, "");
    g.WriteBits(0, 32);
    g.WriteBits(0, 32);
  });
  ASSERT_EQ(Read(nextOnly), NetUpdate::ReadResult::kRead);
  EXPECT_FALSE(NetGame::IsGameOver());
  ASSERT_EQ(Read(over), NetUpdate::ReadResult::kRead);
  EXPECT_TRUE(NetGame::IsGameOver());
  netIsHost = true;
  NetGame::SetAckedUpdateTurn(kDest, 19);
  EXPECT_FALSE(NetGame::IsGameOver());
  NetGame::SetAckedUpdateTurn(kDest, 20);
  EXPECT_TRUE(NetGame::IsGameOver());

  NetGame::sFrameHooks.isGameOver = nullptr;
  NetCommP::GetConnected(kDest) = false;
  SpawnManager::Destroy();
  netEnabled = false;
}

// A seat a camera can follow, listed in its object's seat list.
class CameraSeat : public Controllable, public Trackable {
 public:
  explicit CameraSeat(GameObject* owner) : Controllable(nullptr, -1), mOwner(owner) {
    owner->GetControllables().Add(&mPositionLink, this);
  }
  ~CameraSeat() override { mOwner->GetControllables().Remove(&mPositionLink); }
  Trackable* GetTrackable() override { return this; }
  GameObject* GetGameObject() override { return mOwner; }
  const GameObject* GetGameObject() const override { return mOwner; }
  const VekMatrix& GetMatrix() const override { return mOwner->GetMatrix(); }

 private:
  GameObject* mOwner;
};

// The replicated kind with two seats, on both ends.
class SeatedReplica : public Replica {
 public:
  SeatedReplica(GameObjectClass* definition, const EntityDesc& desc)
      : Replica(definition, desc), first(this), second(this) {
    SetAlive(true);
  }
  CameraSeat first;
  CameraSeat second;
};
class SeatedClass : public ReplicaClass {
 public:
  using ReplicaClass::ReplicaClass;
  Entity* Build(const EntityDesc& desc) override { return new SeatedReplica(this, desc); }
};

// What the destination's camera follows travels from its change until acknowledged: the first
// update carries it even when it is nothing; a seat of an object in the update is named by the
// object's slot and the seat's place; a seat of an object the update does not hold reads as
// nothing.
TEST_F(NetGameUpdate, TheCameraRecordFollowsTheDestinationsView) {
  SeatedClass seated(VekHash("net_update_seated").Get());
  EntityDesc desc;
  desc.matrix.GetTranslation() = {3.0f, 0.0f, 4.0f};
  SeatedReplica host(&seated, desc);
  SeatedReplica away(&seated, desc);  // not in the update
  CameraSeat& decoy = away.first;
  const auto follows = [] { return Tracker::GetTracker(kDest)->GetFollowed(); };

  // Turn 10: what the host's camera follows starts unknown, so even nothing is told.
  auto bytes = Write({});
  Tracker::SetTrackable(&decoy, kDest);  // the client's own camera (one tracker here)
  ASSERT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(follows(), nullptr);
  // Turn 11, not yet acknowledged: told again.
  NetTurns().hostTurnNumber = 11;
  bytes = Write({});
  Tracker::SetTrackable(&decoy, kDest);
  ASSERT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(follows(), nullptr);
  // Acknowledged: no record, and the client's camera stays where it is.
  NetGame::SetAckedUpdateTurn(kDest, 10);
  NetTurns().hostTurnNumber = 12;
  bytes = Write({});
  Tracker::SetTrackable(&decoy, kDest);
  ASSERT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(follows(), &decoy);
  Tracker::SetTrackable(nullptr, kDest);

  // The host's camera takes the second seat of an object in the update: the client's camera
  // takes the second seat of that object's copy.
  NetTurns().hostTurnNumber = 13;
  Tracker::SetTrackable(&host.second, kDest);
  bytes = Write({&host});
  Tracker::SetTrackable(nullptr, kDest);
  ASSERT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
  auto* copy = static_cast<SeatedReplica*>(ClientAt(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(follows(), &copy->second);

  // A seat of an object outside the update: slot 63, nothing to follow.
  NetGame::SetAckedUpdateTurn(kDest, 13);
  NetTurns().hostTurnNumber = 14;
  Tracker::SetTrackable(&decoy, kDest);
  bytes = Write({&host});
  ASSERT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
  EXPECT_EQ(follows(), nullptr);
  Tracker::SetTrackable(nullptr, kDest);
}

// An update to a player whose character waits to spawn (a player's, without a unit) carries
// the countdown the host's spawn screen works out for him, which the client's spawn screen
// takes, and whether his respawn delay still runs, which the client's character keeps as a
// delay of 60 s (the screen stays closed) or -60 s (it may open). A spawned player's update
// and one to a slot without a player's character carry nothing of it and leave the client's
// screen and delay alone; a countdown that is no number is not shown.
TEST_F(NetGameUpdate, AWaitingPlayersUpdateCarriesHisSpawnCountdown) {
  SpawnManager::Create();
  SpawnManager& spawns = *SpawnManager::Instance();
  spawns.GetTeamPtr(1)->SetUnitCount(4);
  SpawnManager::InitialUpdate();
  Character& me = *spawns.GetCharacter(kDest);
  TestGameObject body;
  TestPosition& seat = body.AddDriver(kDest);
  struct Countdown {
    int asked = 0;
    int shown = 0;
    uint32_t turn = 0;
    float seconds = 0.0f;
  };
  static Countdown host;
  static Countdown client;
  NetGame::sFrameHooks.spawnCountdown = [](const Character*, uint32_t& turn, float& seconds) {
    ++host.asked;
    turn = host.turn;
    seconds = host.seconds;
  };
  NetGame::sFrameHooks.showSpawnCountdown = [](uint32_t turn, float seconds) {
    ++client.shown;
    client.turn = turn;
    client.seconds = seconds;
  };
  constexpr float kHeld = 5.0f;  // the client's delay before the update
  struct Case {
    const char* name;
    int player;
    bool spawned;
    float delay;    // the host's respawn delay
    float seconds;  // the host screen's countdown
    bool carried;
    bool shown;
    float clientDelay;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"the delay runs", kDest, false, 2.5f, 7.25f, true, true, 60.0f},
      {"the delay just ran out", kDest, false, 0.0f, 0.5f, true, true, 60.0f},
      {"the delay is over", kDest, false, -0.5f, 12.0f, true, true, -60.0f},
      {"spawned", kDest, true, -0.5f, 3.0f, false, false, kHeld},
      {"no player's character", -1, false, -0.5f, 3.0f, false, false, kHeld},
      {"no number", kDest, false, -0.5f, nan, true, false, -60.0f},
  };
  uint32_t turn = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetTurns().hostTurnNumber = ++turn;
    me.SetPlayerIndex(c.player);
    me.SetUnit(c.spawned ? &seat : nullptr);
    me.SetRespawnTimer(c.delay);
    host = Countdown{};
    host.turn = turn - 3;
    host.seconds = c.seconds;
    client = Countdown{};
    const std::vector<uint8_t> bytes = Write({});
    me.SetRespawnTimer(kHeld);
    LogCapture log;
    ASSERT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
    EXPECT_EQ(host.asked, c.carried ? 1 : 0);
    EXPECT_EQ(client.shown, c.shown ? 1 : 0);
    EXPECT_EQ(log.Count(), c.carried && !c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_EQ(client.turn, turn - 3);
      EXPECT_EQ(client.seconds, c.seconds);
    }
    EXPECT_EQ(me.GetRespawnTimer(), c.clientDelay);
  }
  me.SetUnit(nullptr);
  NetGame::sFrameHooks.spawnCountdown = nullptr;
  NetGame::sFrameHooks.showSpawnCountdown = nullptr;
  SpawnManager::Destroy();
}

// At the end of every update read, each local player's position is where the object his camera
// follows stands; a camera that follows nothing keeps the last one, and a new session starts
// at the origin. A point is near a local player within 100 units in x and in z (height does
// not count), near the second only while there is one.
TEST_F(NetGameUpdate, TheLocalPlayersPositionsComeWithEachUpdate) {
  constexpr int kSecond = kDest + 1;
  hostPlayingMask |= uint64_t{1} << kSecond;
  netCurMaxPlayers = kSecond + 1;
  NetCommP::GetLocalIndex(1) = kSecond;
  SeatedClass seated(VekHash("net_update_seated").Get());
  EntityDesc at;
  at.matrix.GetTranslation() = {300.0f, 5.0f, -200.0f};
  SeatedReplica first(&seated, at);
  at.matrix.GetTranslation() = {-1000.0f, 0.0f, 40.0f};
  SeatedReplica second(&seated, at);
  const VekVector3 origin{0.0f, 0.0f, 0.0f};
  // The first update tells the destination's camera (nothing); once that is acknowledged the
  // cameras are this machine's own. Until an update finds them following something, the
  // positions are the origin.
  ASSERT_EQ(Read(Write({})), NetUpdate::ReadResult::kRead);
  NetGame::SetAckedUpdateTurn(kDest, 10);
  EXPECT_TRUE(NetGame::IsNearLocalPlayer({100.0f, 0.0f, -100.0f}));
  EXPECT_FALSE(NetGame::IsNearLocalPlayer({100.5f, 0.0f, 0.0f}));
  // An update read while the local cameras follow the two seats (the host saw them follow
  // nothing, so it has no camera to tell).
  const auto readFollowing = [&](uint32_t turn, Trackable* one, Trackable* two) {
    NetTurns().hostTurnNumber = turn;
    const std::vector<uint8_t> bytes = Write({});
    Tracker::SetTrackable(one, kDest);
    Tracker::SetTrackable(two, kSecond);
    EXPECT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
    Tracker::SetTrackable(nullptr, kDest);
    Tracker::SetTrackable(nullptr, kSecond);
  };

  readFollowing(11, &first.first, &second.second);
  EXPECT_EQ(NetUpdate::GetLocalPos(0), first.GetMatrix().GetTranslation());
  EXPECT_EQ(NetUpdate::GetLocalPos(1), second.GetMatrix().GetTranslation());
  struct Case {
    VekVector3 point;
    bool near;
  };
  const Case cases[] = {
      {{400.0f, 0.0f, -100.0f}, true},    // 100 in x and in z
      {{200.0f, 900.0f, -300.0f}, true},  // far above
      {{400.5f, 5.0f, -200.0f}, false},
      {{300.0f, 5.0f, -300.5f}, false},
      {{-1100.0f, 0.0f, 140.0f}, true},  // the second player
      {{-1100.0f, 0.0f, 140.5f}, false},
      {{0.0f, 0.0f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z);
    EXPECT_EQ(NetGame::IsNearLocalPlayer(c.point), c.near);
  }
  NetCommP::GetLocalIndex(1) = -1;
  EXPECT_FALSE(NetGame::IsNearLocalPlayer({-1100.0f, 0.0f, 140.0f}));
  EXPECT_TRUE(NetGame::IsNearLocalPlayer({400.0f, 0.0f, -100.0f}));
  NetCommP::GetLocalIndex(1) = kSecond;

  // The second camera follows nothing, the first's object moved: only the first position moves.
  first.matrix.GetTranslation() = {10.0f, 0.0f, 10.0f};
  readFollowing(12, &first.first, nullptr);
  EXPECT_EQ(NetUpdate::GetLocalPos(0), (VekVector3{10.0f, 0.0f, 10.0f}));
  EXPECT_EQ(NetUpdate::GetLocalPos(1), second.GetMatrix().GetTranslation());

  NetGame::Reset();
  EXPECT_EQ(NetUpdate::GetLocalPos(0), origin);
  EXPECT_EQ(NetUpdate::GetLocalPos(1), origin);
  NetCommP::GetLocalIndex(1) = -1;
}

}  // namespace

namespace {

// Each update carries the last host turn's moves of the (at most five) other players whose
// cameras follow something nearest to the destination's, nearest first, and ends the block
// with the destination's own slot; the client takes their axes for its prediction of them.
TEST_F(NetGameUpdate, TheMovesOfTheFiveNearestOtherPlayersTravel) {
  constexpr int kOthers = 8;  // slots 2 .. 9; slot 9's camera follows nothing
  SeatedClass seated(VekHash("net_update_seated").Get());
  netCurMaxPlayers = 2 + kOthers;
  const float distances[kOthers - 1] = {70.0f, 10.0f, 50.0f, 30.0f, 60.0f, 20.0f, 40.0f};
  std::vector<std::unique_ptr<SeatedReplica>> objects;
  EntityDesc desc;
  desc.matrix.GetTranslation() = {100.0f, 0.0f, 100.0f};
  objects.push_back(std::make_unique<SeatedReplica>(&seated, desc));
  Tracker::SetTrackable(&objects.back()->first, kDest);
  NetTurn& last = NetHostTurn(NetTurns().hostTurnNumber - 1);
  for (int i = 0; i < kOthers; ++i) {
    const int slot = 2 + i;
    hostPlayingMask |= uint64_t{1} << slot;
    ProcessedInputs& move = last.moves[slot];
    move.axes[0] = 0.1f * float(i) - 0.4f;
    move.axes[1] = -0.3f;
    move.axes[2] = float(i) - 3.5f;
    move.axes[3] = 2.0f;
    ClampFixed(StickAxisConvert{}, move.axes[0]);
    ClampFixed(StickAxisConvert{}, move.axes[1]);
    ClampFixed(MouseAxisConvert{}, move.axes[2]);
    ClampFixed(MouseAxisConvert{}, move.axes[3]);
    move.SetPressed(3, true);
    *NetGame::GetRemoteMove(slot) = ProcessedInputs{};
    if (i == kOthers - 1) continue;
    desc.matrix.GetTranslation() = {100.0f, 0.0f, 100.0f + distances[i]};
    objects.push_back(std::make_unique<SeatedReplica>(&seated, desc));
    Tracker::SetTrackable(&objects.back()->first, slot);
  }
  const std::vector<uint8_t> bytes = Write({});
  for (int slot = kDest; slot < 2 + kOthers; ++slot) Tracker::SetTrackable(nullptr, slot);
  ASSERT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
  // Listed: 10, 20, 30, 40 and 50 units away (slots 3, 7, 5, 8, 4); left out: 60 and 70 (6, 2)
  // and the player who follows nothing (9).
  for (int slot = 2; slot < 2 + kOthers; ++slot) {
    SCOPED_TRACE(slot);
    const bool listed = slot == 3 || slot == 4 || slot == 5 || slot == 7 || slot == 8;
    const ProcessedInputs& got = *NetGame::GetRemoteMove(slot);
    for (int axis = 0; axis < 4; ++axis) {
      EXPECT_EQ(got.axes[axis], listed ? last.moves[slot].axes[axis] : 0.0f) << axis;
    }
    EXPECT_FALSE(got.IsPressed(3));  // the actions are not carried
  }
  for (int slot = 2; slot < 2 + kOthers; ++slot) last.moves[slot] = ProcessedInputs{};
}

// A player who joins during play is told to every other connected destination, his name,
// side, online id and address, until the destination acknowledges an update after the
// change; the client takes them as they come.
TEST_F(NetGameUpdate, APlayerWhoJoinsIsToldUntilTheDestinationAcknowledges) {
  constexpr int kJoiner = 3;
  netCurMaxPlayers = kJoiner + 1;
  NetCommP::GetConnected(kDest) = true;
  NetGameP::SetPlayerName(kJoiner, "Joiner");
  NetGame::SetPlayerGSID(kJoiner, 0x01020304);
  NetGame::SetStartTeam(kJoiner, 1);
  const NetAddr address(0x0A000005u, 3658, 0);
  NetSetupP::ClientAddr(kJoiner) = address;
  NetLobby::AddGamePlayer(kJoiner);
  const auto forget = [] {
    NetGameP::SetPlayerName(kJoiner, "");
    NetGame::SetPlayerGSID(kJoiner, 0);
    NetGame::SetStartTeam(kJoiner, 2);
    NetSetupP::ClientAddr(kJoiner) = NetAddr{};
  };
  // Turns 10 and 11 tell him (nothing acknowledged after the change); once turn 11 is
  // acknowledged, the updates say nothing more, for good. Each update is read by a client that
  // knew nothing of him (the host's own records are this process's: the reading restores them).
  for (uint32_t turn = 10; turn < 14; ++turn) {
    SCOPED_TRACE(turn);
    const bool told = turn < 12;
    if (turn == 12) NetGame::SetAckedUpdateTurn(kDest, 11);
    NetTurns().hostTurnNumber = turn;
    const std::vector<uint8_t> bytes = Write({});
    forget();
    ASSERT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
    EXPECT_STREQ(NetGame::GetPlayerName(kJoiner), told ? "Joiner" : "");
    EXPECT_EQ(NetGame::GetPlayerGSID(kJoiner), told ? 0x01020304 : 0);
    EXPECT_EQ(NetGame::GetStartTeam(kJoiner), told ? 1 : 2);
    EXPECT_EQ(NetSetupP::ClientAddr(kJoiner).SameAs(address), told);
  }
  NetLobby::ClearPlayerChanges();
  NetCommP::GetConnected(kDest) = false;
}

// The client's collision step skips the replicated objects whose state the last update read
// did not carry: an object it carried, one it left out, and objects outside the map.
TEST_F(NetGameUpdate, AnObjectIsSkippedWhenTheLastUpdateLeftItsStateOut) {
  Replica& a = AddHostObject(10.0f, 0.0f);
  Replica& b = AddHostObject(20.0f, 0.0f);
  ASSERT_EQ(Read(Write({&a, &b})), NetUpdate::ReadResult::kRead);
  Answer();
  GameObject* first = NetClientObjects::FindClientObject(0);
  GameObject* second = NetClientObjects::FindClientObject(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(NetGame::IsSkipped(first));
  EXPECT_FALSE(NetGame::IsSkipped(second));
  // Turn 11 has no budget for records: both objects stay, neither state came.
  NetTurns().hostTurnNumber = 11;
  ASSERT_EQ(Read(Write({&a, &b}, 0)), NetUpdate::ReadResult::kRead);
  Answer();
  ASSERT_EQ(NetClientObjects::FindClientObject(0), first);
  ASSERT_EQ(NetClientObjects::FindClientObject(1), second);
  EXPECT_TRUE(NetGame::IsSkipped(first));
  EXPECT_TRUE(NetGame::IsSkipped(second));
  // Turn 12 carries both again.
  NetTurns().hostTurnNumber = 12;
  ASSERT_EQ(Read(Write({&a, &b})), NetUpdate::ReadResult::kRead);
  EXPECT_FALSE(NetGame::IsSkipped(first));
  EXPECT_FALSE(NetGame::IsSkipped(second));
  EXPECT_FALSE(NetGame::IsSkipped(nullptr));
  EXPECT_FALSE(NetGame::IsSkipped(&a));  // a host object, in no slot of the client's map
}

// A seat of a replicated kind, of the pilot type its class gives, made for the descriptor's player.
class PilotSeat : public Controllable {
 public:
  PilotSeat(GameObject* owner, const ControllableClass* settings, int player)
      : Controllable(settings, player), mOwner(owner) {
    owner->GetControllables().Add(&mPositionLink, this);
  }
  ~PilotSeat() override { mOwner->GetControllables().Remove(&mPositionLink); }
  GameObject* GetGameObject() override { return mOwner; }
  const GameObject* GetGameObject() const override { return mOwner; }
  const VekMatrix& GetMatrix() const override { return mOwner->GetMatrix(); }

 private:
  GameObject* mOwner;
};

class PilotedReplica : public Replica {
 public:
  PilotedReplica(GameObjectClass* definition, const ControllableClass* settings, const EntityDesc& desc)
      : Replica(definition, desc), seat(this, settings, desc.playerIndex) {}
  Controllable* GetControllable() override { return &seat; }
  const Controllable* GetControllable() const override { return &seat; }
  PilotSeat seat;
};

// Vehicles (type 2), remote units (type 5) and units answering as soldiers' classes.
class PilotedClass : public ReplicaClass {
 public:
  PilotedClass(uint32_t typeId, int pilotType, bool soldier = false)
      : ReplicaClass(typeId), mSoldier(soldier) {
    controls.pilotType = pilotType;
  }
  bool IsRtti(uint32_t hash) const override {
    return (mSoldier && hash == EntitySoldierClass::rttiHashEntitySoldierClass) || ReplicaClass::IsRtti(hash);
  }
  Entity* Build(const EntityDesc& desc) override {
    ++built;
    ++live;
    auto* copy = new PilotedReplica(this, &controls, desc);
    copy->pooled = true;
    copy->entityType = entityType;
    return copy;
  }
  PilotedReplica* Make(const EntityDesc& desc) {
    auto* object = new PilotedReplica(this, &controls, desc);
    object->entityType = entityType;
    return object;
  }
  ControllableClass controls;
  int entityType = 2;

 private:
  bool mSoldier;
};

// A battle of two sides with room, the destination's character a player with a unit of his own.
struct PlayerBattle {
  PlayerBattle() {
    SpawnManager::Create();
    spawns = SpawnManager::Instance();
    spawns->GetTeamPtr(1)->SetUnitCount(2);
    spawns->GetTeamPtr(2)->SetUnitCount(2);
    SpawnManager::InitialUpdate();
    me = spawns->GetCharacter(kDest);
    me->SetPlayerIndex(kDest);
  }
  ~PlayerBattle() {
    me->SetUnit(nullptr);
    me->SetVehicle(nullptr);
    me->SetRemote(nullptr);
    SpawnManager::Destroy();
  }
  SpawnManager* spawns = nullptr;
  Character* me = nullptr;
};

// An object built on the client for a player is his character's, as on the host: a vehicle
// replaces the one he sat in (which he leaves) with his unit as its pilot, a remote unit the
// one he drove, a unit becomes his unit; each takes his character and player. An object whose
// player left keeps only his index as its last player, which its smoothing follows.
TEST_F(NetGameUpdate, AnObjectBuiltForAPlayerIsHisCharacters) {
  PlayerBattle battle;
  Character& me = *battle.me;
  TestGameObject body;
  TestPosition& unit = body.AddDriver(kDest);
  PilotedClass vehicles(VekHash("net_update_vehicle").Get(), ControllableClass::kPilotVehicle);
  PilotedClass remotes(VekHash("net_update_remote").Get(), ControllableClass::kPilotRemote);
  PilotedClass units(VekHash("net_update_unit").Get(), ControllableClass::kPilotSelf);
  remotes.entityType = 5;
  units.entityType = 9;
  EntityDesc away;
  std::unique_ptr<PilotedReplica> oldVehicle(vehicles.Make(away));
  std::unique_ptr<PilotedReplica> oldRemote(remotes.Make(away));
  enum Taken { kNothing, kVehicle, kRemote, kUnit };
  struct Case {
    const char* name;
    PilotedClass* kind;
    int player;
    int lastPlayer;
    Taken taken;
  };
  const Case cases[] = {
      {"a vehicle", &vehicles, kDest, kDest, kVehicle},
      {"a remote unit", &remotes, kDest, kDest, kRemote},
      {"a unit", &units, kDest, kDest, kUnit},
      {"a vehicle its player left", &vehicles, -1, kDest, kNothing},
  };
  uint32_t turn = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetTurns().hostTurnNumber = ++turn;
    me.SetUnit(&unit);
    oldVehicle->seat.SetPilot(&unit);
    me.SetVehicle(&oldVehicle->seat);
    oldRemote->seat.SetPilot(&unit);
    me.SetRemote(oldRemote.get());
    EntityDesc desc;
    desc.playerIndex = c.player;
    std::unique_ptr<PilotedReplica> host(c.kind->Make(desc));
    host->seat.SetLastPlayerIndex(c.lastPlayer);
    ASSERT_EQ(Read(Write({host.get()})), NetUpdate::ReadResult::kRead);
    auto* copy = static_cast<PilotedReplica*>(ClientAt(0));
    ASSERT_NE(copy, nullptr);
    Controllable& seat = copy->seat;
    EXPECT_EQ(seat.GetLastPlayerIndex(), c.lastPlayer);
    EXPECT_EQ(seat.GetPlayerIndex(), c.player);
    EXPECT_EQ(NetPredict::GetSmoothInfo(0).owner, c.lastPlayer);
    EXPECT_EQ(seat.GetCharacter(), c.taken == kNothing ? nullptr : &me);
    EXPECT_EQ(me.GetVehicle(), c.taken == kVehicle ? &seat : &oldVehicle->seat);
    EXPECT_EQ(oldVehicle->seat.GetPilot(), c.taken == kVehicle ? nullptr : &unit);
    EXPECT_EQ(me.GetRemote(), c.taken == kRemote ? copy : oldRemote.get());
    EXPECT_EQ(oldRemote->seat.GetPilot(), c.taken == kRemote ? nullptr : &unit);
    EXPECT_EQ(me.GetUnit(), c.taken == kUnit ? &seat : &unit);
    if (c.taken == kVehicle || c.taken == kRemote) {
      EXPECT_EQ(seat.GetPilot(), &unit);
    }
    NetClientObjects::Remove(NetClientObjects::Get(0));
    NetUpdate::ResetClient();
    NetUpdate::ReleasePlayerMaps(kDest);
    NetTurns().clientHostTurnNumber = 0;
  }
  oldVehicle->seat.SetPilot(nullptr);
  oldRemote->seat.SetPilot(nullptr);
}

// A soldier's unit built with its character: the character takes his turns again, leaves the
// seats he held and has the unit, which pilots itself; a player's unit on the other side than
// his start side moves his start side and his character there.
TEST_F(NetGameUpdate, ASoldierBuiltWithItsCharacterIsHisUnitOnHisSide) {
  PlayerBattle battle;
  Character& me = *battle.me;
  const int own = me.GetTeamIndex();
  ASSERT_TRUE(own == 1 || own == 2);
  const int other = 3 - own;
  NetGame::SetStartTeam(kDest, own);
  PilotedClass soldiers(VekHash("net_update_soldier_unit").Get(), ControllableClass::kPilotSelf, true);
  soldiers.entityType = 1;
  PilotedClass vehicles(VekHash("net_update_held_vehicle").Get(), ControllableClass::kPilotVehicle);
  EntityDesc away;
  std::unique_ptr<PilotedReplica> oldUnit(soldiers.Make(away));
  std::unique_ptr<PilotedReplica> held(vehicles.Make(away));
  held->seat.SetPilot(&oldUnit->seat);
  me.SetVehicle(&held->seat);
  if (me.IsThreadActive()) me.DeactivateThread();

  EntityDesc desc;
  desc.playerIndex = kDest;
  std::unique_ptr<PilotedReplica> host(soldiers.Make(desc));
  host->seat.SetCharacter(&me);
  host->SetTeam(other);
  ASSERT_EQ(Read(Write({host.get()})), NetUpdate::ReadResult::kRead);
  auto* copy = static_cast<PilotedReplica*>(ClientAt(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(me.IsThreadActive());
  EXPECT_EQ(held->seat.GetPilot(), nullptr);
  EXPECT_EQ(me.GetVehicle(), nullptr);
  EXPECT_EQ(me.GetUnit(), &copy->seat);
  EXPECT_EQ(copy->seat.GetPilot(), &copy->seat);
  EXPECT_EQ(copy->seat.GetCharacter(), &me);
  EXPECT_EQ(copy->GetTeam(), other);
  EXPECT_EQ(NetGame::GetStartTeam(kDest), other);
  EXPECT_EQ(me.GetTeamIndex(), other);
  NetClientObjects::Remove(NetClientObjects::Get(0));
}

// Soldiers' classes read from a level, which take their display names from its texts.
class NamedSoldierClass : public GameObjectClass {
 public:
  explicit NamedSoldierClass(uint32_t typeId) : GameObjectClass(typeId) { Seat(); }
  NamedSoldierClass(NamedSoldierClass* base, uint32_t typeId) : GameObjectClass(base, typeId) { Seat(); }
  EntityClass* Derive(uint32_t typeId) override { return new NamedSoldierClass(this, typeId); }
  bool IsRtti(uint32_t hash) const override {
    return hash == EntitySoldierClass::rttiHashEntitySoldierClass || GameObjectClass::IsRtti(hash);
  }
  Entity* Build(const EntityDesc& desc) override { return Make(desc); }
  PilotedReplica* Make(const EntityDesc& desc) {
    auto* object = new PilotedReplica(this, &controls, desc);
    object->entityType = 1;
    return object;
  }
  ControllableClass controls;

 private:
  void Seat() { controls.pilotType = ControllableClass::kPilotSelf; }
};

// A bot's unit built on the client from a class with a name of its own (a special unit with a
// display name, a hero) names the bot, as the host's bot took that name when it took the class;
// an ordinary class, or a player's unit, leaves the character's name alone.
TEST_F(NetGameUpdate, ABotsHeroUnitNamesTheBot) {
  PlayerBattle battle;
  GameHooks::localize = [](uint32_t key) -> const uint16_t* {
    return key == VekHash("entity.ossahero").Get() ? reinterpret_cast<const uint16_t*>(u"Captain \u00d3ssa") : nullptr;
  };
  NamedSoldierClass base(VekHash("net_update_named_base").Get());
  ChunkWriter w;
  w.Begin("entc");
  w.Begin("BASE");
  w.String("net_update_named_base");
  w.End();
  w.Begin("TYPE");
  w.String("ossahero");
  w.End();
  w.End();
  VekMemChunk chunk(w.Data().data(), w.Data().size());
  EntityClass::Read(chunk);
  std::unique_ptr<NamedSoldierClass> hero(static_cast<NamedSoldierClass*>(EntityClass::Find(VekHash("ossahero").Get())));
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(hero->GetDisplayName(), nullptr);
  Character& bot = *battle.spawns->GetCharacter(0);
  ASSERT_LT(bot.GetPlayerIndex(), 0);
  struct Case {
    const char* name;
    bool special;
    Character* character;
    bool renamed;
  };
  const Case cases[] = {
      {"a bot's hero", true, &bot, true},
      {"a bot's ordinary unit", false, &bot, false},
      {"a player's hero", true, battle.me, false},
  };
  uint32_t turn = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetTurns().hostTurnNumber = ++turn;
    c.character->SetName("Before");
    hero->SetSpecialUnit(c.special);
    EntityDesc desc;
    desc.playerIndex = c.character->GetPlayerIndex();
    std::unique_ptr<PilotedReplica> host(hero->Make(desc));
    host->seat.SetCharacter(c.character);
    host->seat.SetLastPlayerIndex(c.character->GetPlayerIndex());
    ASSERT_EQ(Read(Write({host.get()})), NetUpdate::ReadResult::kRead);
    ASSERT_NE(ClientAt(0), nullptr);
    EXPECT_STREQ(c.character->GetName(), c.renamed ? "Captain \xc3\x93ssa" : "Before");
    NetClientObjects::Remove(NetClientObjects::Get(0));
    c.character->SetUnit(nullptr);
    NetUpdate::ResetClient();
    NetUpdate::ReleasePlayerMaps(kDest);
    NetTurns().clientHostTurnNumber = 0;
  }
  GameHooks::localize = nullptr;
}

// A local player's new object is seen as his profile prefers; without a profile, or for another
// machine's player, the view stays as it is.
TEST_F(NetGameUpdate, ALocalPlayersNewObjectTakesHisProfilesView) {
  static int preference = -1;
  NetGame::sFrameHooks.profileFirstPerson = [] { return preference; };
  constexpr int kOther = kDest + 1;
  struct Case {
    const char* name;
    int player;
    int preference;
    bool before;
    bool after;
  };
  const Case cases[] = {
      {"first person preferred", kDest, 1, false, true},
      {"third person preferred", kDest, 0, true, false},
      {"as preferred already", kDest, 1, true, true},
      {"no profile", kDest, -1, false, false},
      {"another machine's player", kOther, 1, false, false},
  };
  PilotedClass vehicles(VekHash("net_update_viewed_vehicle").Get(), ControllableClass::kPilotVehicle);
  uint32_t turn = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetTurns().hostTurnNumber = ++turn;
    preference = c.preference;
    Tracker::SetFirstPersonView(c.player, c.before);
    EntityDesc desc;
    desc.playerIndex = c.player;
    std::unique_ptr<PilotedReplica> object(vehicles.Make(desc));
    const std::vector<uint8_t> bytes = Write({object.get()});
    ASSERT_EQ(Read(bytes), NetUpdate::ReadResult::kRead);
    ASSERT_NE(ClientAt(0), nullptr);
    EXPECT_EQ(Tracker::GetTracker(c.player)->GetFirstPersonWish(), c.after);
    NetClientObjects::Remove(NetClientObjects::Get(0));
    NetUpdate::ResetClient();
    NetUpdate::ReleasePlayerMaps(kDest);
    NetTurns().clientHostTurnNumber = 0;
    Tracker::SetFirstPersonView(c.player, false);
  }
  NetGame::sFrameHooks.profileFirstPerson = nullptr;
}

// A create record naming a player beyond the session's is refused with one warning: the client
// builds nothing and stops reading that update.
TEST_F(NetGameUpdate, ACreateRecordForAPlayerBeyondTheSessionIsRefused) {
  PilotedClass vehicles(VekHash("net_update_far_vehicle").Get(), ControllableClass::kPilotVehicle);
  std::unique_ptr<PilotedReplica> object(vehicles.Make(EntityDesc{}));
  object->seat.SetLastPlayerIndex(NetGame::kMaxPlayers + 5);
  const std::vector<uint8_t> bytes = Write({object.get()});
  LogCapture log;
  EXPECT_EQ(Read(bytes), NetUpdate::ReadResult::kStopped);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_EQ(NetClientObjects::GetCount(), 0);
  EXPECT_EQ(vehicles.built, 0);
}

// With value checks recorded, an update leaves in the full stream what the host wrote (the
// centre it looked from, every listed object, the removed and created slots, each pending
// record's slot and object) and what the client did (each removal it read and the object it
// removed, each object it built), in that order, so that two runs of one session can be compared.
TEST_F(NetGameUpdate, AnUpdateLeavesItsSlotsAndObjectsInTheValueChecks) {
  TempFolder temp;
  VekStateFolder::Set(temp.Path().c_str());
  VekValues::Reset();
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  Replica& a = AddHostObject(1.0f, 2.0f);
  Replica& b = AddHostObject(3.0f, 4.0f);
  NetUpdate::SetSendCenter({12.5f, 0.0f, -3.0f});
  ASSERT_EQ(Read(Write({&a, &b})), NetUpdate::ReadResult::kRead);
  ASSERT_NE(ClientAt(0), nullptr);
  ASSERT_NE(ClientAt(1), nullptr);
  const uint32_t copyA = ClientAt(0)->GetHandleId();
  const uint32_t copyB = ClientAt(1)->GetHandleId();
  ASSERT_EQ(Answer(), 1);
  NetTurns().hostTurnNumber = 11;
  ASSERT_EQ(Read(Write({&b})), NetUpdate::ReadResult::kRead);
  VekValues::End();

  const uint32_t x = std::bit_cast<uint32_t>(12.5f);
  const uint32_t ha = a.GetHandleId();
  const uint32_t hb = b.GetHandleId();
  const std::vector<uint32_t> expected = {
      // Turn 10: the host's centre and list, its two creates each with its pending record...
      x, ha, hb, 0, 0, ha, 1, 1, hb,
      // ...and the client's two objects.
      0, copyA, 1, copyB,
      // Turn 11: a leaves (slot 0), b keeps slot 1 in the new pending map; the client removes
      // its copy of a.
      x, hb, 0, 1, hb, 0, copyA};
  const std::string bytes = ReadRecordFile(temp.File("values_f_0.dat"));
  ASSERT_EQ(bytes.size() % 4, 0u);
  std::vector<uint32_t> recorded(bytes.size() / 4);
  for (size_t i = 0; i < recorded.size(); ++i) std::memcpy(&recorded[i], bytes.data() + 4 * i, 4);
  EXPECT_EQ(recorded, expected);
  VekValues::Reset();
  VekStateFolder::Set(nullptr);
}

}  // namespace
