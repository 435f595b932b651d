#include "app/detail/TestPlayerMoves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai/ProcessedInputs.h"
#include "core/VekError.h"
#include "entity/Controllable.h"
#include "net/game/NetGame.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

namespace app_detail {

namespace {

enum class StepKind { kSpawn, kWalk, kTurn, kJump, kFire };

struct Step {
  StepKind kind = StepKind::kSpawn;
  int turns = 0;
};

struct Script {
  bool read = false;
  Step steps[32];
  int count = 0;
  int current = 0;
  int left = 0;        // turns left of the current step
  bool started = false;
  // What the current step has done so far.
  VekVector3 start;
  VekVector3 aim;
  float highest = 0.0f;
  float rounds = 0.0f;
  float spent = 0.0f;
  int asked = 0;       // turns since the spawn was last asked for
  int moves = 0;       // moves the current step has set
  int settled = 0;     // turns since the current fire step's last pull
  bool hadSoldier = false;  // the player has had a soldier since the script began
  bool respawning = false;  // he was killed in the current step and waits to spawn again
  int deaths = 0;
  bool keepSpent = false;   // a fire step done over after a death counts on from its rounds
};
// A scripted player killed by the match's bots spawns again and does his step over, as a player
// would; a script killed this often ends.
constexpr int kMostDeaths = 3;
// The rounds of a fire step's last pulls leave the clip some turns later where they are shown
// (a client learns the host's from the next update): the step waits this long with the
// trigger released, still counting, before it says its rounds.
constexpr int kFireSettleTurns = 20;
Script gScript;

constexpr struct {
  const char* name;
  StepKind kind;
} kStepNames[] = {{"walk", StepKind::kWalk},
                  {"turn", StepKind::kTurn},
                  {"jump", StepKind::kJump},
                  {"fire", StepKind::kFire}};

void ReadScript() {
  gScript.read = true;
  const char* text = std::getenv("KORVALEN_PLAYER_MOVES");
  if (text == nullptr) return;
  const std::string all(text);
  size_t at = 0;
  while (at <= all.size() && gScript.count < 32) {
    const size_t end = std::min(all.find(',', at), all.size());
    const std::string item = all.substr(at, end - at);
    at = end + 1;
    Step step;
    if (item == "spawn") {
      gScript.steps[gScript.count++] = step;
      continue;
    }
    const size_t colon = item.find(':');
    bool known = false;
    for (const auto& row : kStepNames) {
      if (colon != std::string::npos && item.compare(0, colon, row.name) == 0) {
        step.kind = row.kind;
        known = true;
      }
    }
    char* stop = nullptr;
    const long turns = known ? std::strtol(item.c_str() + colon + 1, &stop, 10) : 0;
    if (!known || stop == nullptr || *stop != '\0' || turns <= 0 || turns > 100000) {
      VEK_WARN("KORVALEN_PLAYER_MOVES: the step \"%s\" is not one of spawn, walk:N, turn:N, "
               "jump:N, fire:N; the script ends before it",
               item.c_str());
      return;
    }
    step.turns = int(turns);
    gScript.steps[gScript.count++] = step;
  }
}

// The local player's character and soldier where they are shown: a client's in its client
// world. Called between EnterClient and LeaveClient on a client.
Character* LocalCharacter() {
  const SpawnManager* spawns = SpawnManager::Instance();
  return spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(0)) : nullptr;
}

float RoundsInClip(const Controllable& unit) {
  const Weapon* weapon = unit.GetCurWpn();
  if (weapon == nullptr || weapon->GetClass() == nullptr) return 0.0f;
  return weapon->GetClipFill() * float(weapon->GetClass()->roundsPerClip);
}

void AskForSpawn(Character& character) {
  const int team = NetGame::GetStartTeam(NetGame::GetLocalIndex(0));
  if (NetGameNetworkingEnabled()) {
    NetGame::SelectSpawn(0, team, 0, nullptr);
  } else if (const SpawnManager* spawns = SpawnManager::Instance()) {
    character.SelectSpawn(team, 0, spawns->GetRandomSpawnPoint(team));
    character.SetReady(true);
  }
}

// Asked again every 5 s: a request the host could not answer (no free post) is not lost.
void KeepAskingForSpawn(Character& character, int turns) {
  if (gScript.asked == 0 || gScript.asked > 100) {
    AskForSpawn(character);
    gScript.asked = 0;
  }
  gScript.asked += turns;
}

const char* Name(StepKind kind) {
  for (const auto& row : kStepNames) {
    if (row.kind == kind) return row.name;
  }
  return "spawn";
}

// One turn of the current step; true when the step is over.
bool RunStep(const Step& step, ProcessedInputs& move, int turns) {
  Character* character = LocalCharacter();
  Controllable* unit = character ? character->GetUnit() : nullptr;
  if (step.kind == StepKind::kSpawn) {
    if (unit != nullptr) {
      gScript.hadSoldier = true;
      const VekVector3 at = unit->GetMatrix().GetTranslation();
      VEK_WARNING(VuvWarning::kInform, "player moves: spawned at (%.1f, %.1f, %.1f)", at.x, at.y,
                  at.z);
      return true;
    }
    if (character != nullptr) KeepAskingForSpawn(*character, turns);
    return false;
  }
  if (unit == nullptr && gScript.hadSoldier && !gScript.respawning &&
      gScript.deaths < kMostDeaths && character != nullptr) {
    ++gScript.deaths;
    gScript.respawning = true;
    gScript.asked = 0;
    gScript.keepSpent = step.kind == StepKind::kFire && gScript.started;
    gScript.started = false;
    VEK_WARNING(VuvWarning::kInform, "player moves: %s: the player was killed; he spawns again",
                Name(step.kind));
  }
  if (unit == nullptr && gScript.respawning && character != nullptr) {
    KeepAskingForSpawn(*character, turns);
    return false;
  }
  if (unit == nullptr) {
    VEK_WARNING(VuvWarning::kInform, "player moves: %s: the player has no soldier",
                Name(step.kind));
    return true;
  }
  gScript.respawning = false;
  const VekVector3 at = unit->GetMatrix().GetTranslation();
  const float rounds = RoundsInClip(*unit);
  if (!gScript.started) {
    gScript.started = true;
    gScript.start = at;
    gScript.aim = unit->aimDirection;
    gScript.highest = at.y;
    gScript.rounds = rounds;
    if (!gScript.keepSpent) gScript.spent = 0.0f;
    gScript.keepSpent = false;
    gScript.left = step.turns;
    gScript.moves = 0;
    gScript.settled = 0;
  }
  gScript.highest = std::max(gScript.highest, at.y);
  if (rounds < gScript.rounds) gScript.spent += gScript.rounds - rounds;
  gScript.rounds = rounds;
  if (gScript.left <= 0 && step.kind == StepKind::kFire && gScript.settled < kFireSettleTurns) {
    gScript.settled += turns;
    move.ClearMove();
    return false;
  }
  if (gScript.left <= 0) {
    const VekVector3 moved = at - gScript.start;
    switch (step.kind) {
      case StepKind::kWalk:
        VEK_WARNING(VuvWarning::kInform, "player moves: walk: %.2f m",
                    std::sqrt(moved.x * moved.x + moved.z * moved.z));
        break;
      case StepKind::kTurn: {
        const VekVector3& a = gScript.aim;
        const VekVector3& b = unit->aimDirection;
        const float lengths = std::sqrt((a.x * a.x + a.z * a.z) * (b.x * b.x + b.z * b.z));
        const float dot = (a.x * b.x + a.z * b.z) / std::max(1e-6f, lengths);
        VEK_WARNING(VuvWarning::kInform, "player moves: turn: %.1f degrees",
                    std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot))) * 57.29578f);
        break;
      }
      case StepKind::kJump:
        VEK_WARNING(VuvWarning::kInform, "player moves: jump: %.2f m up",
                    gScript.highest - gScript.start.y);
        break;
      case StepKind::kFire:
        VEK_WARNING(VuvWarning::kInform, "player moves: fire: %.0f rounds", gScript.spent);
        break;
      case StepKind::kSpawn:
        break;
    }
    return true;
  }
  gScript.left -= turns;
  move.ClearMove();
  switch (step.kind) {
    case StepKind::kWalk:
      move.axes[1] = 1.0f;
      break;
    case StepKind::kTurn:
      move.axes[2] = 1.0f;
      break;
    case StepKind::kJump:
      move.SetPressed(ProcessedInputs::kJump, true);
      break;
    case StepKind::kFire:
      // Pressed and released by turns, as a player fires: a single-shot weapon (a grenade)
      // fires once per press, and a soldier that lands from a jump with fire held has his held
      // fire cleared in the air, so only a new press fires.
      move.SetPressed(ProcessedInputs::kPrimaryFire, gScript.moves % 2 == 0);
      break;
    case StepKind::kSpawn:
      break;
  }
  ++gScript.moves;
  return false;
}

}  // namespace

void ResetTestPlayerMoves() {
  gScript.current = 0;
  gScript.started = false;
  gScript.asked = 0;
  gScript.hadSoldier = gScript.respawning = gScript.keepSpent = false;
  gScript.deaths = 0;
}

void ReportTestPlayerStats() {
  if (!gScript.read) ReadScript();
  if (gScript.count == 0 || NetGame::IsInClient()) return;
  // A client's own statistics are a copy of a few of the host's; only the host counts.
  if (NetGameNetworkingEnabled() && !(netIsHost || netHostIndex >= 0)) return;
  const SpawnManager* spawns = SpawnManager::Instance();
  for (int i = 0; spawns != nullptr && i < spawns->GetCharacterCount(); ++i) {
    const Character* character = spawns->GetCharacter(i);
    const PlayerStats* stats = character ? PlayerStats::Find(character) : nullptr;
    if (stats == nullptr || character->IsBot()) continue;
    VEK_WARNING(VuvWarning::kInform,
                "player stats: player %d: shots %d, hits %d, kills %d, deaths %d",
                character->GetPlayerIndex(), stats->GetShots(-1), stats->GetHits(-1),
                stats->GetEnemyKills(-1), stats->GetDeaths(-1));
  }
}

void ApplyTestPlayerMoves(ProcessedInputs& move, int turns) {
  if (!gScript.read) ReadScript();
  if (gScript.current >= gScript.count) return;
  // A client shows its player in its client world.
  const bool client = NetGameNetworkingEnabled() && !(netIsHost || netHostIndex >= 0);
  if (client) NetGame::EnterClient();
  while (gScript.current < gScript.count && RunStep(gScript.steps[gScript.current], move, turns)) {
    ++gScript.current;
    gScript.started = false;
    gScript.asked = 0;
  }
  if (client) NetGame::LeaveClient();
}

}  // namespace app_detail
