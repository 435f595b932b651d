#include "net/game/AtleastOnce.h"

#include <algorithm>

#include "core/VekError.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetPktGroup.h"
#include "rules/AloReinforcements.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"

namespace {

constexpr uint32_t kTagReinforcements = 2;
constexpr uint32_t kTagStats = 3;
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

// Takes the game's end into a held record once every current client has seen the last change;
// a game that ends stamps the turn NetGame::IsGameOver waits for (record 0 statistics, 1 next).
void TakeGameOver(EndRecord& end, int finalRecord) {
  if (!end.record.CanChange()) return;
  const auto gameOver = NetGame::sFrameHooks.isGameOver;
  const bool over = gameOver != nullptr && gameOver();
  if (over == end.over) return;
  const uint32_t turn = NetTurns().hostTurnNumber;
  end.over = over;
  end.record.Changed(turn);
  if (over) NetGame::SetFinalRecordSent(finalRecord, turn);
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

int PlayingAgreeing(uint64_t agreeMask) {
  int votes = 0;
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    if ((hostPlayingMask >> slot) & (agreeMask >> slot) & 1u) ++votes;
  }
  return votes;
}

}  // namespace

void AtleastOnce::WriteAll(NetPktGroup& group, int d) {
  if (gReinforcements.CanChange()) TakeReinforcements();
  if (gReinforcements.Send(group, d, false)) AloReinforcements::sInstance.Write(group);
  TakeGameOver(gStats, 0);
  if (gStats.record.Send(group, d, false)) {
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
  if (gNextGame.record.Send(group, d, false)) {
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
      case kTagStats:
        if (group.ReadBits(1) == 1) {
          // A host that shows its own updates has the statistics already: read and dropped.
          if (!PlayerStats::ReadAll(group, netIsHost)) return false;
          NetGame::SetFinalRecordReceived(0);
        }
        break;
      case kTagBootVote: {
        const int player = int(group.ReadBits(6));
        const uint32_t turn = group.ReadBits(32);
        const int votes = int(group.ReadBits(6));
        if (group.Failed()) return false;
        NetGame::SetClientBootVote(player, turn, votes);
        break;
      }
      case kTagNextGame:
        if (group.ReadBits(1) == 1) {
          char name[16];
          NetCodecs::ReadString(group, name, sizeof name);
          const uint32_t team1 = group.ReadBits(32);
          const uint32_t team2 = group.ReadBits(32);
          if (group.Failed()) return false;
          if (!netIsHost) MissionPlayList::SetClientEntry(name, team1, team2);
          NetGame::SetFinalRecordReceived(1);
        }
        break;
      case kTagNever:
      default:
        return false;  // tag 1 (cameras) and 4 (scores) are not written by this host
    }
    if (group.Failed()) return false;
  }
  return false;
}

void AtleastOnce::ResetAll() {
  gReinforcements.Reset();
  AloReinforcements::sInstance = AloReinforcements{};
  gStats.record.Reset();
  gStats.over = false;
  gNextGame.record.Reset();
  gNextGame.over = false;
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
