// A client's shots and kills reach the host's statistics, through the program's own frame: this
// process hosts the demo mission in a network session (headless; its own player never spawns)
// with a remote player in slot 1, whose machine is the test's UDP socket sending the move
// packets a client sends. His first packets ask for his spawn; once he stands, an enemy soldier
// is put where he aims and his moves hold the trigger. The host simulates his shots from his
// moves, the enemy falls, and the host's statistics give the client's player the shots, the
// hits and the kill, and the victim the death.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "DemoMissionFixture.h"
#include "DemoNetSession.h"
#include "ai/AIUtil.h"
#include "app/GameState.h"
#include "app/detail/GameHooksSetup.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekMatrix.h"
#include "entity/Controllable.h"
#include "entity/EntitySoldier.h"
#include "entity/GameObject.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "props/EntityTrap.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "support/NetSession.h"
#include "ui/UIHooks.h"
#include "view/CameraHooks.h"
#include "view/FirstPersonHooks.h"
#include "world/VuvTerrain.h"

namespace {

constexpr int kClient = 1;  // the remote player's slot
constexpr uint32_t kClientKey = 0x5117u;  // the lobby's; the launch gives a new one

class AppDemoNetShots : public DemoMissionTest {
 protected:
  void TearDown() override {
    DemoMissionTest::TearDown();
    netsession::EndSession();
    netFrameLock = frameLock;
  }

  // The session as the lobby leaves a host with its own player in slot 0 and the client in
  // slot 1 (on the first side), both playing the next mission.
  void HostSession() {
    DemoNetLobby();
    netIsHost = true;
    netIsDedicated = false;
    netHostIndex = 0;
    NetGameP::GetHostMode(0) = 0;
    NetCommP::Connect(kClient, peer.Addr());
    NetGameP::SetKey(kClient, kClientKey);
    NetGameP::SetPlayerName(kClient, "client");
    NetCommP::GetLocalIndex(0) = 0;
    NetCommP::GetConnected(0) = true;
    UpdateCurMaxPlayers(0b11, false);
    NetGame::SetStartTeam(0, 2);
    NetGame::SetStartTeam(kClient, 1);
  }

  // One frame of the program (by default one turn of game time), the client's packet of his
  // moves of the last five turns arriving first.
  void Frame(uint64_t micros = 50000) {
    const uint32_t newest = NetGame::GetTurnNumber() + 1;
    netsession::MovePacket packet;
    packet.newest = newest;
    packet.spawnTeam = spawning ? 1 : 0;
    for (uint32_t t = newest; t + 5 > newest && t + 1 > 0; --t) {
      ProcessedInputs move;
      // The trigger pressed and released by turns, each press a new pull.
      move.SetPressed(ProcessedInputs::kPrimaryFire, firing && t % 2 == 0);
      packet.moves.push_back(move);
      if (t == 0) break;
    }
    NetCommP::RecvBytes(netsession::WireImage(kPktMoves, groupId++, packet.Bytes(), NetGame::GetKey(kClient)),
                        peer.Addr());
    peer.Drain(0);  // what the host sends him
    clock.Advance(micros);
    GameState::Update();
  }

  const bool frameLock = netFrameLock;
  netsession::Peer peer;
  uint16_t groupId = 0;
  bool spawning = true;
  bool firing = false;
};

// The host's records of what each player's machine holds and its client world's records of
// the objects it shows come from the pools named for them, made as the mission starts at their
// full sizes; every record the client world keeps holds a block of its pool.
TEST_F(AppDemoNetShots, TheNetworkRecordsComeFromTheirNamedPools) {
  HostSession();
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_TRUE(netEnabled);
  for (int frame = 0; frame < 40; ++frame) Frame();
  const struct Case {
    const char* name;
    uint32_t count;
  } cases[] = {{"NetObj", 128}, {"NetObjState", 6528}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MemoryPool* pool = MemoryPool::Find(c.name);
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->IsBuilt());
    EXPECT_EQ(pool->GetCount(), c.count);
    EXPECT_GT(pool->GetInUse(), 0u);
  }
  ASSERT_GT(NetClientObjects::GetCount(), 0);
  EXPECT_EQ(MemoryPool::Find("NetObj")->GetInUse(), uint32_t(NetClientObjects::GetCount()));
}

TEST_F(AppDemoNetShots, TheClientsShotsAndKillReachTheHostsStatistics) {
  HostSession();
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_TRUE(netEnabled);
  SpawnManager* manager = SpawnManager::Instance();
  ASSERT_NE(manager, nullptr);
  Character* client = manager->FindPlayer(kClient);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->GetTeamIndex(), 1);
  // He asks for his spawn; the host answers it, and the enemy's bots come out.
  Team& enemies = *manager->GetTeamPtr(2);
  for (int frame = 0; frame < 400 && (client->GetUnit() == nullptr || enemies.GetLiveUnits() == 0);
       ++frame) {
    Frame();
  }
  ASSERT_NE(client->GetUnit(), nullptr) << "the client's spawn request was answered";
  spawning = false;
  // The host's own player waits to spawn, and his updates tell him that his respawn delay has
  // run out: his character in the client world holds a delay of -60 s (counting down from the
  // 60 s it started with, it would still run).
  NetGame::EnterClient();
  const Character* own = SpawnManager::Instance()->FindPlayer(0);
  const bool waits = own != nullptr && own->GetUnit() == nullptr;
  const float delay = own != nullptr ? own->GetRespawnTimer() : 0.0f;
  NetGame::LeaveClient();
  EXPECT_TRUE(waits);
  EXPECT_LT(delay, -59.0f);
  auto* gun = dynamic_cast<EntitySoldier*>(client->GetUnit()->GetGameObject());
  ASSERT_NE(gun, nullptr);
  Character* victim = nullptr;
  for (int i = 0; i < enemies.GetCharacterCount() && victim == nullptr; ++i) {
    Character* c = enemies.GetCharacter(i);
    if (c->IsBot() && c->GetUnit() != nullptr) victim = c;
  }
  ASSERT_NE(victim, nullptr);
  auto* target = dynamic_cast<EntitySoldier*>(victim->GetUnit()->GetGameObject());
  ASSERT_NE(target, nullptr);
  const int victimIndex = manager->GetCharacterIndex(victim);
  const PlayerStats* scored = client->GetPlayerStats();
  ASSERT_NE(scored, nullptr);
  EXPECT_EQ(scored->GetShots(-1), 0);

  // The two in a clear lane beside the middle post, the enemy 8 m ahead of the client's aim
  // and kept there; the client's moves pull the trigger.
  const VekVector3 lane =
      AIUtil::GetCommandPostPos(CommandPostManager::sInstance->FindPost("middle_post"));
  const VekVector3 from{lane.x + 8.0f, VuvTerrain::GetInterpolatedHeight(lane.x + 8.0f, lane.z - 3.0f),
                        lane.z - 3.0f};
  gun->SetMatrix(DirectionMatrix(VekVector3{0.0f, 0.0f, 1.0f}, VekVector3{0.0f, 1.0f, 0.0f}, from));
  const VekVector3 ahead{from.x, VuvTerrain::GetInterpolatedHeight(from.x, from.z + 8.0f), from.z + 8.0f};
  firing = true;
  // The rounds his rifle spends in the host's world, as his own machine counts them.
  const Weapon* rifle = gun->GetCurWpn();
  ASSERT_TRUE(rifle && rifle->GetClass());
  const auto inClip = [rifle] { return rifle->GetClipFill() * float(rifle->GetClass()->roundsPerClip); };
  float spent = 0.0f;
  float held = inClip();
  int frames = 0;
  for (; frames < 600 && victim->GetUnit() != nullptr; ++frames) {
    if (target->IsAlive()) target->SetPosition(ahead);
    Frame();
    ASSERT_EQ(client->GetUnit(), static_cast<Controllable*>(gun)) << "the client's soldier stands";
    if (inClip() < held) spent += held - inClip();
    held = inClip();
  }
  EXPECT_EQ(victim->GetUnit(), nullptr) << "the enemy fell within " << frames << " frames";
  EXPECT_GE(scored->GetEnemyKills(-1), 1);
  EXPECT_EQ(scored->GetKillTableEntry(-1, victimIndex), 1);
  EXPECT_GE(scored->GetHits(-1), 1);
  EXPECT_GE(scored->GetShots(-1), scored->GetHits(-1));
  EXPECT_EQ(scored->GetShots(-1), int(std::lround(spent))) << "one shot a round";
  EXPECT_EQ(victim->GetPlayerStats()->GetDeaths(-1), 1);
}

// The demo's trap kills in the host's turns: a soldier of its hunted side put in its reach
// springs it at the next host turn, and he is gone from the host world at the same host turn
// after that however long the program's frames are (a whole turn, or 0.9, 0.8, 0.4 or 0.2 of
// one). A machine that simulates the host's turns at frames of its own (a replica host) thus
// takes his death at the primary's turn.
TEST_F(AppDemoNetShots, TheTrapsKillLandsAtTheSameHostTurnWhateverTheFrames) {
  const uint64_t frames[] = {50000, 45000, 40000, 20000, 10000};
  uint32_t gone[std::size(frames)] = {};
  float killTime = 0.0f;
  for (size_t run = 0; run < std::size(frames); ++run) {
    SCOPED_TRACE(testing::Message() << "frames of " << frames[run] << " us");
    if (run > 0) {
      TearDown();
      SetUp();
    }
    HostSession();
    spawning = false;
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    ASSERT_TRUE(netEnabled);
    EntityTrap* trap = nullptr;
    EntitySoldier* victim = nullptr;
    float nearest = 1.0f;
    for (const Thread::List* list : {&Thread::HostTurnList(), &Thread::HostFrameList()}) {
      for (const Thread::Node* n = list->GetFirstNode(); n != list->GetSentinel(); n = n->next) {
        if (auto* t = dynamic_cast<EntityTrap*>(n->object)) trap = t;
        auto* s = dynamic_cast<EntitySoldier*>(n->object);
        if (s == nullptr) continue;
        const VekVector3 at = s->GetPosition();
        const float d = std::hypot(at.x + 15.0f, at.z - 7.5f);  // the second side's grenadier
        if (d < nearest) {
          nearest = d;
          victim = s;
        }
      }
    }
    ASSERT_NE(trap, nullptr);
    ASSERT_NE(victim, nullptr);
    ASSERT_EQ(trap->GetTrapClass()->targetSide, 2);
    killTime = trap->GetTrapClass()->killTime;
    victim->ReleaseController();  // he stands where he is put
    while (NetTurns().hostTurnNumber < 20) Frame(frames[run]);
    const uint32_t placed = NetTurns().hostTurnNumber;
    VekMatrix m = victim->GetMatrix();
    m.SetTranslation(VekVector3{-1.0f, 0.0f, 8.0f});
    victim->SetMatrix(m);
    const VekHandle<GameObject> handle(victim);
    while (handle.Get() != nullptr && NetTurns().hostTurnNumber < placed + 60) Frame(frames[run]);
    ASSERT_EQ(handle.Get(), nullptr) << "the trap took him";
    // No frame runs more than one turn: the turn count after it is that of his death.
    gone[run] = NetTurns().hostTurnNumber - placed;
  }
  // Sprung in his first turn in reach, he dies in the turn that takes the spring clip past the
  // class's kill time.
  EXPECT_EQ(gone[0], uint32_t(std::ceil(killTime * 20.0f)));
  for (size_t run = 1; run < std::size(frames); ++run) EXPECT_EQ(gone[run], gone[0]) << frames[run] << " us";
}

}  // namespace
