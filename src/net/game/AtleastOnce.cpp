#include "net/game/AtleastOnce.h"

#include <algorithm>

#include "core/VekError.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobbyMessages.h"
#include "net/game/NetStaticObjects.h"
#include "net/game/NetUpdate.h"
#include "net/game/detail/NetGameState.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "props/EntityBuildingAnimated.h"
#include "props/EntityBuildingArmed.h"
#include "rules/AloReinforcements.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "view/Trackable.h"
#include "view/Tracker.h"

namespace {

constexpr int kArmedBuildingType = 14;  // the entity type of armed buildings

constexpr uint32_t kTagTrackable = 1;
constexpr uint32_t kTagReinforcements = 2;
constexpr uint32_t kTagStats = 3;
constexpr uint32_t kTagMiniStats = 4;
constexpr uint32_t kTagBootVote = 5;
constexpr uint32_t kTagNextGame = 6;
constexpr uint32_t kTagNever = 7;

// A held record of the game's end: the game-over flag as last sent.
struct EndRecord {
  AtleastOnceSame record;
  bool over = false;
};

AtleastOnceSame gReinforcements(kTagReinforcements, false);
EndRecord gStats{AtleastOnceSame(kTagStats, true)};
EndRecord gNextGame{AtleastOnceSame(kTagNextGame, true)};

// The end of the game as the primary host's full state last carried it (record 0 statistics,
// 1 next). A relay host simulates nothing, so no match of its own ever ends: its clients' end
// records follow the primary's.
bool gFeedOver[2] = {false, false};

// Takes the game's end into a held record once every current client has seen the last change;
// a game that ends stamps the turn NetGame::IsGameOver waits for (record 0 statistics, 1 next).
void TakeGameOver(EndRecord& end, int finalRecord) {
  if (!end.record.CanChange()) return;
  const auto gameOver = NetGame::sFrameHooks.isGameOver;
  const bool over = netgame::RunsRelay() ? gFeedOver[finalRecord] : gameOver != nullptr && gameOver();
  if (over == end.over) return;
  const uint32_t turn = NetTurns().hostTurnNumber;
  end.over = over;
  end.record.Changed(turn);
  if (over) NetGame::SetFinalRecordSent(finalRecord, turn);
}

// Whether this game's next mission has been taken from the host (the record repeats until
// acknowledged).
bool gNextGameTaken = false;

// The host's next mission becomes the whole rotation of this client. An empty name is the
// end of the host's rotation: this one ends too, and the client follows the host to the shell.
// A mission this machine does not have cannot be set up (its missing level is fatal there):
// the rotation ends as well, with a warning and the missing-mission error for the shell.
void TakeNextMission(const char* name, uint32_t team1, uint32_t team2) {
  if (gNextGameTaken) return;
  gNextGameTaken = true;
  if (netlobby::MissionPlayable(name)) {
    MissionPlayList::SetClientEntry(name, team1, team2);
    return;
  }
  MissionPlayList::ClearEntries();
  if (name[0] == 0) return;
  VEK_WARN("network: the host's next mission \"%s\" is not on this machine; back to the shell",
           name);
  NetSetup::JRR_to_Errorbox(kJoinMissingDC);
}

void TakeReinforcements() {
  SpawnManager* spawns = SpawnManager::Instance();
  if (spawns == nullptr) return;
  bool changed = false;
  for (int slot = 0; slot < 2; ++slot) {
    const Team* team = spawns->GetTeamPtr(slot + 1);
    if (team == nullptr) continue;
    int count = 0, live = 0, bleed = -1;
    float countdown = 20.0f;
    bool cull = false;
    team->GetReinforcements(count, live, countdown, bleed, cull);
    changed |= AloReinforcements::sInstance.Set(slot, count, live, countdown, bleed, cull);
  }
  if (changed) gReinforcements.Changed(NetTurns().hostTurnNumber);
}

// What a camera follows, as last sent: the trackable and its object's handle id, so that a
// new object in the place of a gone one still reads as a change.
struct Followed {
  const Trackable* trackable = nullptr;
  uint32_t handleId = 0;
  bool operator==(const Followed&) const = default;
};

Followed FollowedBy(int slot) {
  const Tracker* tracker = slot >= 0 ? Tracker::GetTracker(slot) : nullptr;
  Trackable* trackable = tracker != nullptr ? tracker->GetFollowed() : nullptr;
  const GameObject* object = trackable != nullptr ? trackable->GetGameObject() : nullptr;
  return {trackable, object != nullptr ? object->GetHandleId() : 0};
}

// A player's score as his own display shows it.
struct MiniStats {
  int kills = 0, teamKills = 0, deaths = 0, postPoints = 0;
  bool operator==(const MiniStats&) const = default;
};

// The records kept per destination (neither holds): the values last sent and their change
// turns. The stored camera pair starts unknown, so the first update to a player carries it;
// the score starts at 0, which a new player's score equals.
struct PerDestination {
  uint32_t followedTurn = AtleastOnceSame::kNever;
  bool followedKnown = false;
  Followed followed[2];
  uint32_t statsTurn = AtleastOnceSame::kNever;
  MiniStats stats;
};
PerDestination gDestinations[NetGame::kMaxPlayers];

bool Due(int d, uint32_t changeTurn) {
  return changeTurn != AtleastOnceSame::kNever && !AtleastOnceSame::Seen(d, changeTurn);
}

MiniStats MiniStatsOf(int d) {
  MiniStats stats;
  SpawnManager* spawns = SpawnManager::Instance();
  const Character* character = spawns != nullptr ? spawns->FindPlayer(d) : nullptr;
  if (const PlayerStats* record = character != nullptr ? PlayerStats::Find(character) : nullptr) {
    stats.kills = record->GetEnemyKills(-1);
    stats.teamKills = record->GetTeamKills(-1);
    stats.deaths = record->GetDeaths(-1);
    stats.postPoints = record->GetCommandPostPoints(-1);
  }
  return stats;
}

// The destination's camera and score records (step 1 of the block).
void WritePerDestination(NetPktGroup& group, int d) {
  PerDestination& dest = gDestinations[d];
  const int guest = NetGame::GetMyGuest(d);
  const Followed now[2] = {FollowedBy(d), guest >= 0 ? FollowedBy(guest) : Followed{}};
  if (!dest.followedKnown || !(now[0] == dest.followed[0]) || !(now[1] == dest.followed[1])) {
    dest.followed[0] = now[0];
    dest.followed[1] = now[1];
    dest.followedKnown = true;
    dest.followedTurn = NetTurns().hostTurnNumber;
  }
  if (Due(d, dest.followedTurn)) {
    group.WriteBits(kTagTrackable, 3);
    WriteTrackable(group, const_cast<Trackable*>(dest.followed[0].trackable));
    if (guest >= 0) WriteTrackable(group, const_cast<Trackable*>(dest.followed[1].trackable));
  }
  const MiniStats stats = MiniStatsOf(d);
  if (!(stats == dest.stats)) {
    dest.stats = stats;
    dest.statsTurn = NetTurns().hostTurnNumber;
  }
  if (Due(d, dest.statsTurn)) {
    group.WriteBits(kTagMiniStats, 3);
    group.WriteBits(uint32_t(std::clamp(dest.stats.kills, 0, 255)), 8);
    group.WriteBits(uint32_t(std::clamp(dest.stats.teamKills, 0, 255)), 8);
    group.WriteBits(uint32_t(std::clamp(dest.stats.deaths, 0, 255)), 8);
    group.WriteBits(uint32_t(std::clamp(dest.stats.postPoints, 0, 65535)), 16);
  }
}

// A camera record read for a player of this machine: his camera follows what it names.
void FollowRead(Trackable* trackable, int slot) {
  const Tracker* tracker = slot >= 0 ? Tracker::GetTracker(slot) : nullptr;
  if (tracker == nullptr || tracker->GetFollowed() == trackable) return;
  Tracker::SetTrackable(trackable, slot);
}

int PlayingAgreeing(uint64_t agreeMask) {
  int votes = 0;
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    if ((hostPlayingMask >> slot) & (agreeMask >> slot) & 1u) ++votes;
  }
  return votes;
}

}  // namespace

void AtleastOnce::WriteAll(NetPktGroup& group, int d) {
  const bool relayFeed = NetUpdate::IsFullState();
  if (relayFeed && d >= 0) {
    // A relay host keeps its own clients' cameras and scores: a player section of the feed
    // carries none of them (a camera record names objects by client slot, which the feed has
    // not).
    group.WriteBits(0, 3);
    return;
  }
  if (d >= 0 && d < NetGame::kMaxPlayers) WritePerDestination(group, d);
  if (gReinforcements.CanChange()) TakeReinforcements();
  if (gReinforcements.Send(group, d, relayFeed)) AloReinforcements::sInstance.Write(group);
  TakeGameOver(gStats, 0);
  if (gStats.record.Send(group, d, relayFeed)) {
    group.WriteBits(gStats.over ? 1 : 0, 1);
    if (gStats.over) PlayerStats::WriteAll(group);
  }
  const NetGame::HostBootVote& vote = NetGame::GetHostBootVote();
  if (vote.player >= 0) {
    group.WriteBits(kTagBootVote, 3);
    group.WriteBits(uint32_t(vote.player) & 63u, 6);
    group.WriteBits(vote.turn, 32);
    group.WriteBits(uint32_t(PlayingAgreeing(vote.agreeMask)) & 63u, 6);
  }
  TakeGameOver(gNextGame, 1);
  if (gNextGame.record.Send(group, d, relayFeed)) {
    group.WriteBits(gNextGame.over ? 1 : 0, 1);
    if (gNextGame.over) {
      const char* name = nullptr;
      uint32_t team1 = 0, team2 = 0;
      if (!MissionPlayList::PeekNextEntry(&name, &team1, &team2)) name = nullptr;
      NetCodecs::WriteString(group, name != nullptr ? name : "");
      group.WriteBits(team1, 32);
      group.WriteBits(team2, 32);
    }
  }
  group.WriteBits(0, 3);
}

bool AtleastOnce::ReadAll(NetPktGroup& group) {
  // Each tag at most once per block, in the writer's order: more than that is no block.
  for (int records = 0; records < 8; ++records) {
    const uint32_t tag = group.ReadBits(3);
    if (group.Failed()) return false;
    switch (tag) {
      case 0:
        return true;
      case kTagTrackable: {
        // The writer sends the guest's camera when its table gives the destination a guest;
        // this machine's copy of that table answers the same.
        const int slot = NetUpdate::GetCurDst();
        bool ok = true;
        Trackable* own = ReadTrackable(group, ok);
        const int guest = NetGame::GetMyGuest(slot);
        Trackable* second = guest >= 0 ? ReadTrackable(group, ok) : nullptr;
        if (!ok || group.Failed()) return false;
        FollowRead(own, slot);
        if (guest >= 0) FollowRead(second, guest);
        break;
      }
      case kTagMiniStats: {
        const int kills = int(group.ReadBits(8));
        const int teamKills = int(group.ReadBits(8));
        const int deaths = int(group.ReadBits(8));
        const int postPoints = int(group.ReadBits(16));
        if (group.Failed()) return false;
        SpawnManager* spawns = SpawnManager::Instance();
        Character* own = spawns != nullptr ? spawns->FindPlayer(NetGame::GetLocalIndex(0)) : nullptr;
        PlayerStats* record = own != nullptr ? PlayerStats::Find(own) : nullptr;
        if (record != nullptr && !netIsHost && netHostIndex < 0) {
          record->SetClientMiniStats(kills, teamKills, deaths, postPoints);
        }
        break;
      }
      case kTagReinforcements: {
        AloReinforcements::Side sides[2];
        if (!AloReinforcements::Read(group, sides)) return false;
        if (SpawnManager* spawns = SpawnManager::Instance()) {
          for (int slot = 0; slot < 2; ++slot) {
            if (Team* team = spawns->GetTeamPtr(slot + 1)) {
              const AloReinforcements::Side& s = sides[slot];
              team->SetReinforcements(s.count, s.live, s.countdown, s.bleedIndex, s.cull);
            }
          }
        }
        break;
      }
      case kTagStats: {
        const bool over = group.ReadBits(1) == 1;
        if (over) {
          // A host that shows its own updates has the statistics already: read and dropped.
          if (!PlayerStats::ReadAll(group, netIsHost)) return false;
          NetGame::SetFinalRecordReceived(0);
        }
        if (NetUpdate::IsFullState() && !group.Failed()) gFeedOver[0] = over;
        break;
      }
      case kTagBootVote: {
        const int player = int(group.ReadBits(6));
        const uint32_t turn = group.ReadBits(32);
        const int votes = int(group.ReadBits(6));
        if (group.Failed()) return false;
        NetGame::SetClientBootVote(player, turn, votes);
        break;
      }
      case kTagNextGame: {
        const bool over = group.ReadBits(1) == 1;
        if (over) {
          char name[16];
          NetCodecs::ReadString(group, name, sizeof name);
          const uint32_t team1 = group.ReadBits(32);
          const uint32_t team2 = group.ReadBits(32);
          if (group.Failed()) return false;
          if (!netIsHost) TakeNextMission(name, team1, team2);
          NetGame::SetFinalRecordReceived(1);
        }
        if (NetUpdate::IsFullState() && !group.Failed()) gFeedOver[1] = over;
        break;
      }
      case kTagNever:
      default:
        return false;
    }
    if (group.Failed()) return false;
  }
  return false;
}

void AtleastOnce::ResetPlayer(int slot) {
  if (slot >= 0 && slot < NetGame::kMaxPlayers) gDestinations[slot] = PerDestination{};
}

void WriteTrackable(NetPktGroup& group, Trackable* trackable) {
  GameObject* object = trackable != nullptr ? trackable->GetGameObject() : nullptr;
  // An armed building that the static registry does not name cannot be told either.
  const int staticIndex = object != nullptr && object->GetEntityType() == kArmedBuildingType
                              ? NetStaticObjects::IndexOf(object->GetHandleId())
                              : 0;
  if (object == nullptr || !object->IsAlive() || staticIndex < 0) {
    group.WriteBits(0, 1);
    return;
  }
  group.WriteBits(1, 1);
  if (object->GetEntityType() == kArmedBuildingType) {
    group.WriteBits(1, 1);
    group.WriteBits(uint32_t(staticIndex), 7);
    return;
  }
  group.WriteBits(0, 1);
  group.WriteBits(NetUpdate::GetUniqObjectId(object) & 63u, 6);
  Controllable* own = object->GetControllable();
  if (own != nullptr && own->GetTrackable() == trackable) {
    group.WriteBits(1, 1);
    return;
  }
  group.WriteBits(0, 1);
  uint32_t position = 0;
  for (Controllable* seat : object->GetControllables()) {
    if (seat->GetTrackable() == trackable) break;
    ++position;
  }
  group.WriteBits(std::min(position, 15u), 4);
}

Trackable* ReadTrackable(NetPktGroup& group, bool& ok) {
  if (group.ReadBits(1) == 0) return nullptr;
  if (group.ReadBits(1) == 1) {
    const uint32_t index = group.ReadBits(7);
    GameObject* copy = NetStaticObjects::Copy(index);
    if (copy == nullptr || copy->GetEntityType() != kArmedBuildingType) return nullptr;
    if (auto* building = dynamic_cast<EntityBuildingArmed*>(copy)) return building->GetTrackable();
    if (auto* building = dynamic_cast<EntityBuildingAnimatedArmed*>(copy)) {
      return building->GetTrackable();
    }
    return nullptr;
  }
  const uint32_t slot = group.ReadBits(6);
  const bool self = group.ReadBits(1) == 1;
  const uint32_t position = self ? 0 : group.ReadBits(4);
  if (group.Failed()) {
    ok = false;
    return nullptr;
  }
  GameObject* object = NetClientObjects::FindClientObject(slot);
  if (object == nullptr) return nullptr;
  if (self) {
    Controllable* own = object->GetControllable();
    return own != nullptr ? own->GetTrackable() : nullptr;
  }
  uint32_t at = 0;
  for (Controllable* seat : object->GetControllables()) {
    if (at++ == position) return seat->GetTrackable();
  }
  return nullptr;
}

void AtleastOnce::ResetAll() {
  for (PerDestination& dest : gDestinations) dest = PerDestination{};
  gReinforcements.Reset();
  AloReinforcements::sInstance = AloReinforcements{};
  gStats.record.Reset();
  gStats.over = false;
  gNextGame.record.Reset();
  gNextGame.over = false;
  gNextGameTaken = false;
  gFeedOver[0] = gFeedOver[1] = false;
}

bool AtleastOnceSame::Seen(int dest, uint32_t turn) {
  return turn == kNever || NetGame::GetAckedUpdateTurn(dest) >= turn;
}

bool AtleastOnceSame::AllSeen(uint32_t turn) {
  if (turn == kNever) return true;
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    const NetPlayer* player = NetGame::GetPlayer(slot);
    if (player == nullptr || player->mClientOf != netHostIndex) continue;
    if (!NetGame::IsPlaying(slot)) continue;
    if (!Seen(slot, turn)) return false;
  }
  return true;
}

bool AtleastOnceSame::CanChange() const { return !mHold || AllSeen(mChangeTurn); }

bool AtleastOnceSame::Send(NetPktGroup& group, int dest, bool relayFeed) const {
  if (!relayFeed && (mChangeTurn == kNever || Seen(dest, mChangeTurn))) return false;
  group.WriteBits(mTag, 3);
  return true;
}

CaptureDisplayRecord CaptureRecordOf(const CommandPost& post, const CommandPost::Tally& tally,
                                     int playerTeam) {
  CaptureDisplayRecord record;
  const bool carried = post.GetCarrier() != nullptr;
  const int owner = carried ? post.GetTeam() : 0;
  if (owner == 0) {
    record.kind = 1;
    record.team = uint32_t(std::max(post.GetProgressTeam(), 0));
    if (tally.capturingTeam < 0) {
      for (int t = 1; t < 8 && record.contesting == 0; ++t) {
        if (uint32_t(t) != record.team && tally.counts[t] > 0) record.contesting = uint32_t(t);
      }
    }
    record.ratio = carried ? post.GetCaptureRatio() : 0.0f;
  } else if (owner != playerTeam) {
    record.kind = 2;
    record.team = uint32_t(owner);
    record.ratio = post.GetNeutralizeRatio();
  }
  return record;
}

CaptureDisplayRecord CaptureDisplayFor(int d) {
  const SpawnManager* spawns = SpawnManager::Instance();
  const Character* character = spawns != nullptr ? spawns->FindPlayer(d) : nullptr;
  const CommandPostManager* posts = CommandPostManager::sInstance;
  if (character == nullptr || posts == nullptr) return {};
  const int player = character->GetPlayerIndex();
  if (player < 0 || player >= 64) return {};
  for (CommandPostItor it = posts->GetItor(); it; ++it) {
    const CommandPost::Tally& tally = (*it)->GetLastTally();
    if (((tally.playerMask >> player) & 1u) != 0) {
      return CaptureRecordOf(**it, tally, character->GetTeamIndex());
    }
  }
  return {};
}

uint32_t CaptureRatioCode(float ratio) {
  const float r = std::clamp(ratio, 0.0f, 1.0f);
  return uint32_t(63.0f * r + 0.5f);
}

void WriteCaptureDisplay(NetPktGroup& group, const CaptureDisplayRecord& record) {
  switch (record.kind) {
    case 1:
      group.WriteBits(1, 2);
      group.WriteBits(record.team & 7u, 3);
      group.WriteBits(record.contesting & 7u, 3);
      group.WriteBits(CaptureRatioCode(record.ratio), 6);
      break;
    case 2:
      group.WriteBits(2, 2);
      group.WriteBits(record.team & 7u, 3);
      group.WriteBits(CaptureRatioCode(record.ratio), 6);
      break;
    default:
      group.WriteBits(0, 2);
      break;
  }
}

CaptureDisplayRecord ReadCaptureDisplay(NetPktGroup& group) {
  CaptureDisplayRecord record;
  record.kind = group.ReadBits(2);
  if (record.kind == 1) {
    record.team = group.ReadBits(3);
    record.contesting = group.ReadBits(3);
    record.ratio = float(group.ReadBits(6)) / 63.0f;
  } else if (record.kind == 2) {
    record.team = group.ReadBits(3);
    record.ratio = float(group.ReadBits(6)) / 63.0f;
  } else {
    record.kind = 0;  // 3 shows nothing
  }
  return record;
}
