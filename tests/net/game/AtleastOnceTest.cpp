// At-least-once records: sent from the change until the destination acknowledged an update that
// new, the hold rule, and the capture display's coding.

#include "net/game/AtleastOnce.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/VekHash.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobbyMessages.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "rules/CommandPost.h"
#include "rules/TeamManager.h"
#include "support/LogCapture.h"
#include "tests/net/game/ReplicaObject.h"

namespace {

class NetGameAtleastOnce : public ::testing::Test {
 protected:
  void SetUp() override {
    NetPacket::Init();
    NetPacket::Create();
    NetPacket::SetHiRes(false);
    NetGame::Reset();
  }
  void TearDown() override {
    hostPlayingMask = 1;  // the start value
    netHostIndex = 0;
    NetGame::Reset();
  }
  // Whether the record goes into an update to dest (and the tag it wrote).
  static bool Sends(const AtleastOnceSame& record, int dest, uint32_t* tag = nullptr) {
    NetPktGroup group;
    group.BeginWrite();
    const bool sent = record.Send(group, dest, false);
    const int bits = group.GetBitCount();
    group.EndWrite();
    group.BeginRead();
    if (tag) *tag = bits == 3 ? group.ReadBits(3) : 0;
    group.Free();
    EXPECT_EQ(bits, sent ? 3 : 0);
    return sent;
  }
};

TEST_F(NetGameAtleastOnce, ARecordIsRepeatedUntilAcknowledged) {
  AtleastOnceSame record(3, false);
  EXPECT_FALSE(Sends(record, 4));  // never changed
  record.Changed(100);
  uint32_t tag = 0;
  EXPECT_TRUE(Sends(record, 4, &tag));
  EXPECT_EQ(tag, 3u);
  NetGame::SetAckedUpdateTurn(4, 99);  // an older update: still due
  EXPECT_TRUE(Sends(record, 4));
  NetGame::SetAckedUpdateTurn(4, 100);
  EXPECT_FALSE(Sends(record, 4));
  EXPECT_TRUE(Sends(record, 5));  // another destination has not seen it
}

// With the hold flag a record changes only once every current client has seen the last change.
TEST_F(NetGameAtleastOnce, AHeldRecordWaitsForEveryClient) {
  netHostIndex = 0;
  hostPlayingMask = (1ull << 2) | (1ull << 3);  // two clients of this host
  AtleastOnceSame held(3, true);
  AtleastOnceSame free(2, false);
  EXPECT_TRUE(held.CanChange());
  held.Changed(50);
  free.Changed(50);
  EXPECT_FALSE(held.CanChange());
  EXPECT_TRUE(free.CanChange());
  NetGame::SetAckedUpdateTurn(2, 60);
  EXPECT_FALSE(held.CanChange());
  NetGame::SetAckedUpdateTurn(3, 50);
  EXPECT_TRUE(held.CanChange());
}

// The end-of-game record with the host's next mission, as a client reads it: a mission this
// machine has becomes its whole rotation; no name (the host's rotation ended) ends this one too,
// so that the client follows the host to the shell; a mission it lacks ends it with a warning
// and the missing-mission error. Either way the client's mission set-up never gets a name it
// cannot load.
TEST_F(NetGameAtleastOnce, AClientTakesOnlyANextMissionItHas) {
  netIsHost = false;
  gNetLobbyHooks.hasMission = [](const char* name) { return std::strcmp(name, "demo") == 0; };
  struct Case {
    const char* next;
    const char* rotation;  // null: none
    const char* error;     // null: none
  };
  const Case cases[] = {
      {"demo", "demo", nullptr},
      {"", nullptr, nullptr},
      {"nowhere", nullptr, "ifs.mp.joinerrors.missingdc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    AtleastOnce::ResetAll();
    MissionPlayList::SetClientEntry("before", 0, 0);
    NetSetup::ClearGameError();
    LogCapture log;
    NetPktGroup group;
    group.BeginWrite();
    group.WriteBits(6, 3);  // the next game: over, with the mission and its two sides
    group.WriteBits(1, 1);
    NetCodecs::WriteString(group, c.next);
    group.WriteBits(0x11, 32);
    group.WriteBits(0x22, 32);
    group.WriteBits(0, 3);
    group.EndWrite();
    group.BeginRead();
    EXPECT_TRUE(AtleastOnce::ReadAll(group));
    group.Free();
    const MissionPlayList::Entry* entry = MissionPlayList::GetEntry(0);
    EXPECT_EQ(MissionPlayList::GetCount(), c.rotation ? 1 : 0);
    if (c.rotation && entry) {
      EXPECT_STREQ(entry->name, c.rotation);
    }
    const char* key = nullptr;
    int level = 0;
    EXPECT_EQ(NetSetup::GetGameError(key, level), c.error != nullptr);
    if (c.error && key) {
      EXPECT_STREQ(key, c.error);
    }
    EXPECT_EQ(log.Contains("is not on this machine"), c.error != nullptr);
  }
  NetSetup::ClearGameError();
  MissionPlayList::ClearEntries();
  gNetLobbyHooks = {};
  netIsHost = true;
}

TEST_F(NetGameAtleastOnce, TheCaptureDisplayCodesItsRatioInSixBits) {
  struct Case {
    CaptureDisplayRecord sent;
    int bits;
    uint32_t code;  // the ratio's code
  };
  const Case cases[] = {
      {{1, 3, 2, 0.5f}, 14, 32},
      {{2, 1, 0, 1.0f}, 11, 63},
      {{0, 0, 0, 0.0f}, 2, 0},
  };
  for (const Case& c : cases) {
    NetPktGroup group;
    group.BeginWrite();
    WriteCaptureDisplay(group, c.sent);
    EXPECT_EQ(group.GetBitCount(), c.bits);
    group.EndWrite();
    group.BeginRead();
    const CaptureDisplayRecord got = ReadCaptureDisplay(group);
    EXPECT_EQ(got.kind, c.sent.kind);
    EXPECT_EQ(got.team, c.sent.team);
    EXPECT_EQ(got.contesting, c.sent.contesting);
    EXPECT_FLOAT_EQ(got.ratio, float(c.code) / 63.0f);
    group.Free();
  }
  EXPECT_EQ(CaptureRatioCode(0.5f), 32u);
  // Kind 3 shows nothing.
  NetPktGroup group;
  group.BeginWrite();
  group.WriteBits(3, 2);
  group.EndWrite();
  group.BeginRead();
  EXPECT_EQ(ReadCaptureDisplay(group).kind, 0u);
  group.Free();
}


// The capture record a post shows a player its region counted: a neutral post's capture with
// the lowest other team inside contesting, an enemy post's neutralizing, nothing for the own
// side's post; a post whose carrier is gone shows as neutral without progress.
TEST_F(NetGameAtleastOnce, TheCaptureRecordOfAPost) {
  struct Case {
    const char* what;
    int carrierTeam;
    bool carrierGone;
    uint32_t kind, team, contesting;
    bool progress;
  };
  const Case cases[] = {
      {"a contested neutral post", 0, false, 1, 1, 2, true},  // team 1 has begun
      {"the own side's post", 1, false, 0, 0, 0, false},
      {"an enemy post", 2, false, 2, 2, 0, true},
      {"a post whose carrier is gone", 2, true, 1, 0, 1, false},
  };
  netupdate::ReplicaClass kind(VekHash("net_capture_carrier").Get());
  CommandPostClass definition;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TeamManager::Init();
    CommandPost::Create();
    auto carrier = std::make_unique<netupdate::Replica>(&kind, EntityDesc{});
    carrier->SetTeam(c.carrierTeam);
    carrier->SetPerceivedTeam(c.carrierTeam);
    CommandPost* post = CommandPost::BuildPost(carrier.get(), &definition);
    ASSERT_NE(post, nullptr);
    post->Respawn();
    // The player of team 1 alone in the region: an enemy post loses some of its hold.
    CommandPost::Tally alone;
    alone.capturingTeam = 1;
    alone.counts[1] = 1;
    alone.playerMask = 1;
    post->Advance(1.0f, alone);
    // Teams 2 and 3 inside as well.
    CommandPost::Tally contested = alone;
    contested.capturingTeam = -1;
    contested.counts[2] = contested.counts[3] = 1;
    if (c.carrierGone) carrier.reset();
    const CaptureDisplayRecord record =
        CaptureRecordOf(*post, c.carrierTeam == 0 || c.carrierGone ? contested : alone, 1);
    EXPECT_EQ(record.kind, c.kind);
    EXPECT_EQ(record.team, c.team);
    EXPECT_EQ(record.contesting, c.contesting);
    EXPECT_EQ(record.ratio > 0.0f, c.progress);
    carrier.reset();
    CommandPost::Destroy();
  }
  TeamManager::Init();
}

}  // namespace
