#include "app/detail/TestPlayerMoves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai/ProcessedInputs.h"
#include "collision/CollisionManager.h"
#include "core/VekError.h"
#include "entity/Controllable.h"
#include "entity/EntitySoldier.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "net/transport/NetSetup.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "script/callbacks/LuaCallbacks.h"
#include "vehicle/EntityFlyer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponCannon.h"

namespace app_detail {

namespace {

enum class StepKind {
  kSpawn, kWalk, kTurn, kJump, kFire, kTo, kEnter, kExit, kTakeOff, kLand, kQuit, kBoot, kSuicide
};

struct Step {
  StepKind kind = StepKind::kSpawn;
  int turns = 0;
  int value = 0;  // spawn: the team asked for (0: his own); to: the row of kBoardable; boot: the slot
  bool point = false;  // to: where to head while none is seen (x, z)
  float x = 0.0f;
  float z = 0.0f;
};

// What the player may walk to and board, by the name a step gives it.
constexpr struct {
  const char* name;
  const char* rtti;
} kBoardable[] = {{"hover", "EntityHover"},
                  {"walker", "EntityWalker"},
                  {"flyer", "EntityFlyer"},
                  {"turret", "EntityBuildingArmed"}};

// The longest a to step walks (60 s) and the longest enter and exit wait for the seat to follow
// a press (the host decides boarding; its answer comes back with the updates).
constexpr int kToTurns = 1200;
constexpr int kSeatTurns = 200;
constexpr int kSeatRetryTurns = 40;
// The longest takeoff and land wait for the flyer to fly or stand landed: it climbs to its
// take-off height and gains its lift in about 10 s, and descends as long.
constexpr int kFlightTurns = 600;
// Enter presses for this many turns of each try; jumping, he leans on toward the vehicle.
constexpr int kJumpTurns = 16;
constexpr float kJumpForward = 0.3f;
// A to step steering a vehicle is done this near its target (a seated player cannot board).
constexpr float kDriveNear = 8.0f;
// A to step with a point goes to what stands this near the point: another of its kind that
// his machine happens to see first (a bot's, passing by) is not the one the step means.
constexpr float kPointNear = 20.0f;
// On foot he stands beside it once he comes no nearer this near its middle (the vehicles and
// the bunker are about a metre across).
constexpr float kBesideNear = 3.0f;
constexpr float kSlowNear = 5.0f;

struct Script {
  bool read = false;
  Step steps[32];
  int count = 0;
  int current = 0;
  int left = 0;        // turns left of the current step
  int elapsed = 0;     // turns since the script began
  bool started = false;
  // What the current step has done so far.
  VekVector3 start;
  VekVector3 aim;
  float highest = 0.0f;
  float rounds = 0.0f;
  float spent = 0.0f;
  int flashes = 0;     // the unit's weapons' muzzle flashes when last seen
  int shown = 0;       // shots his own machine showed with their muzzle flash in this step
  int asked = 0;       // turns since the spawn was last asked for
  int moves = 0;       // moves the current step has set
  int settled = 0;     // turns since the current fire step's last pull
  bool hadSoldier = false;  // the player has had a soldier since the script began
  bool respawning = false;  // he was killed in the current step and waits to spawn again
  int deaths = 0;
  bool keepSpent = false;   // a fire step done over after a death counts on from its rounds
  int spawnTeam = 0;    // the team the spawn step asked for (0: his own)
  float walked = 0.0f; // to: the way gone, turn by turn
  int pressedAt = -1;  // enter: this try boards from where he stands (1) or jumps (0)
  int stalled = 0;     // to: turns he came no further
  VekVector3 last;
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
    if (item == "enter" || item == "exit") {
      step.kind = item == "enter" ? StepKind::kEnter : StepKind::kExit;
      step.turns = kSeatTurns;
      gScript.steps[gScript.count++] = step;
      continue;
    }
    if (item == "suicide") {
      step.kind = StepKind::kSuicide;
      step.turns = kSeatTurns;
      gScript.steps[gScript.count++] = step;
      continue;
    }
    if (item == "takeoff" || item == "land") {
      step.kind = item == "takeoff" ? StepKind::kTakeOff : StepKind::kLand;
      step.turns = kFlightTurns;
      gScript.steps[gScript.count++] = step;
      continue;
    }
    if (item == "spawn:1" || item == "spawn:2") {
      step.value = item.back() - '0';
      gScript.steps[gScript.count++] = step;
      continue;
    }
    // quit:N: once N turns have passed since the script began, he leaves the mission as a
    // player does from the pause menu.
    if (item.compare(0, 5, "quit:") == 0) {
      char* stop = nullptr;
      const long turn = std::strtol(item.c_str() + 5, &stop, 10);
      if (stop != nullptr && *stop == '\0' && stop != item.c_str() + 5 && turn >= 0 &&
          turn <= 1000000) {
        step.kind = StepKind::kQuit;
        step.turns = int(turn);
        gScript.steps[gScript.count++] = step;
        continue;
      }
    }
    // boot:P@N: once N turns have passed since the script began and player P plays, he votes
    // P out as the boot display does.
    if (item.compare(0, 5, "boot:") == 0) {
      int slot = -1;
      int turn = 0;
      char end = 0;
      const int read = std::sscanf(item.c_str() + 5, "%d@%d%c", &slot, &turn, &end);
      if ((read == 1 || read == 2) && slot >= 0 && slot < NetGame::kMaxPlayers && turn >= 0 &&
          turn <= 1000000) {
        step.kind = StepKind::kBoot;
        step.value = slot;
        step.turns = turn;
        gScript.steps[gScript.count++] = step;
        continue;
      }
    }
    if (item.compare(0, 3, "to:") == 0) {
      const size_t at = item.find('@');
      const std::string kind = item.substr(3, at == std::string::npos ? std::string::npos : at - 3);
      for (size_t row = 0; row < std::size(kBoardable); ++row) {
        if (kind == kBoardable[row].name) {
          step.kind = StepKind::kTo;
          step.turns = kToTurns;
          step.value = int(row);
        }
      }
      if (at != std::string::npos) {
        char end = 0;
        step.point = std::sscanf(item.c_str() + at + 1, "%f/%f%c", &step.x, &step.z, &end) == 2 &&
                     std::isfinite(step.x) && std::isfinite(step.z);
        if (!step.point) step.kind = StepKind::kSpawn;  // not read: the script ends here
      }
      if (step.kind == StepKind::kTo) {
        gScript.steps[gScript.count++] = step;
        continue;
      }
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
      VEK_WARN("KORVALEN_PLAYER_MOVES: the step \"%s\" is not one of spawn, spawn:TEAM, walk:N, "
               "turn:N, jump:N, fire:N, to:hover|walker|flyer|turret[@X/Z], enter, exit, "
               "takeoff, land, suicide, quit:N, boot:P[@N]; the script ends before it",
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

float ClipSize(const Controllable& unit) {
  const Weapon* weapon = unit.GetCurWpn();
  return weapon != nullptr && weapon->GetClass() != nullptr ? float(weapon->GetClass()->roundsPerClip) : 0.0f;
}

// The shots the unit's weapons showed with their muzzle flash in this world: a network
// client's own predicted shots (the host's world shows none).
int MuzzleFlashes(const Controllable& unit) {
  int flashes = 0;
  for (int i = 0; i < unit.GetWeaponCount(); ++i) {
    const Weapon* weapon = unit.GetWeaponPtr(i);
    if (weapon != nullptr && weapon->IsRtti(WeaponCannon::rttiHashWeaponCannon)) {
      flashes += static_cast<const WeaponCannon*>(weapon)->GetMuzzleFlashes();
    }
  }
  return flashes;
}

void AskForSpawn(Character& character, int asked) {
  const int team = asked != 0 ? asked : NetGame::GetStartTeam(NetGame::GetLocalIndex(0));
  if (NetGameNetworkingEnabled()) {
    NetGame::SelectSpawn(0, team, 0, nullptr);
  } else if (const SpawnManager* spawns = SpawnManager::Instance()) {
    character.SelectSpawn(team, 0, spawns->GetRandomSpawnPoint(team));
    character.SetReady(true);
  }
}

// Asked again every 5 s: a request the host could not answer (no free post) is not lost.
void KeepAskingForSpawn(Character& character, int turns, int team) {
  if (gScript.asked == 0 || gScript.asked > 100) {
    AskForSpawn(character, team);
    gScript.asked = 0;
  }
  gScript.asked += turns;
}

const char* Name(StepKind kind) {
  for (const auto& row : kStepNames) {
    if (row.kind == kind) return row.name;
  }
  switch (kind) {
    case StepKind::kTo: return "to";
    case StepKind::kEnter: return "enter";
    case StepKind::kExit: return "exit";
    case StepKind::kTakeOff: return "takeoff";
    case StepKind::kLand: return "land";
    case StepKind::kQuit: return "quit";
    case StepKind::kBoot: return "boot";
    case StepKind::kSuicide: return "suicide";
    default: return "spawn";
  }
}

// What the player's inputs move: the vehicle of his seat, or his soldier on foot.
const GameObject* Body(const Character& character, const Controllable& unit) {
  const Controllable* seat = character.GetVehicle();
  const GameObject* vehicle = seat != nullptr ? seat->GetGameObject() : nullptr;
  return vehicle != nullptr ? vehicle : unit.GetGameObject();
}

// The nearest object of the row's kind that the soldier may board (within 300 m), or null;
// with a point, only one within kPointNear of it.
GameObject* NearestBoardable(Controllable& unit, const VekVector3& at, const Step& step) {
  const int row = step.value;
  GameObject* found[256];
  const int count = CollisionManager::GetObjectsInRange(at, 300.0f, found, 256,
                                                        unit.GetGameObject(), 0xC);
  GameObject* nearest = nullptr;
  float best = 0.0f;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(found[i]->GetDerivedRttiName(), kBoardable[row].rtti) != 0) continue;
    if (!unit.CanEnterVehicle(found[i])) continue;
    const VekVector3 d = found[i]->GetMatrix().GetTranslation() - at;
    if (step.point) {
      const VekVector3& p = found[i]->GetMatrix().GetTranslation();
      const float dx = p.x - step.x, dz = p.z - step.z;
      if (dx * dx + dz * dz > kPointNear * kPointNear) continue;
    }
    const float distance = d.x * d.x + d.z * d.z;
    if (nearest == nullptr || distance < best) {
      nearest = found[i];
      best = distance;
    }
  }
  return nearest;
}

// One turn of a to step: the player turns toward his target and goes forward while he faces
// it, on foot or in his vehicle; true when he stands where he can board it (in a vehicle: near
// it), or when there is nothing of its kind to go to. While his machine sees none (a client's
// world holds only what the host's updates bring near him), he heads for the step's point.
bool WalkTo(const Step& step, Character& character, Controllable& unit, ProcessedInputs& move) {
  const Controllable* seat = character.GetVehicle();
  const VekVector3 at = Body(character, unit)->GetMatrix().GetTranslation();
  const char* what = kBoardable[step.value].name;
  const VekVector3 moved = at - gScript.last;
  const float step_length = std::sqrt(moved.x * moved.x + moved.z * moved.z);
  gScript.walked += step_length;
  gScript.last = at;
  gScript.stalled = step_length < 0.01f ? gScript.stalled + 1 : 0;
  GameObject* target = NearestBoardable(unit, at, step);
  if (target == nullptr && !step.point) {
    VEK_WARNING(VuvWarning::kInform, "player moves: to: there is no %s to board", what);
    return true;
  }
  const VekVector3 there = target != nullptr ? target->GetMatrix().GetTranslation()
                                             : VekVector3{step.x, at.y, step.z};
  const VekVector3 d = there - at;
  const float distance = std::sqrt(d.x * d.x + d.z * d.z);
  // On foot he is there once he could board it, or once he comes no nearer at its side
  // (what stands above his reach, enter jumps to).
  auto* soldier = dynamic_cast<EntitySoldier*>(unit.GetGameObject());
  const bool reached =
      target != nullptr &&
      (seat != nullptr ? distance < kDriveNear
                       : (distance < kBesideNear && gScript.stalled >= 5) ||
                             (soldier != nullptr && soldier->TryBoard(true, nullptr) == target));
  const bool lost = target == nullptr && distance < kBesideNear;
  if (reached || lost || gScript.left <= 0) {
    VEK_WARNING(VuvWarning::kInform,
                "player moves: to: %s %s at (%.1f, %.1f, %.1f), %.1f m away, after %.1f m",
                reached ? "reached the" : "did not reach a", what, there.x, there.y, there.z,
                distance, gScript.walked);
    return true;
  }
  // The heading error toward the target, positive where look right turns the aim (toward
  // -x from +z about the y axis).
  const VekVector3& aim = seat != nullptr ? seat->aimDirection : unit.aimDirection;
  const float ahead = aim.x * d.x + aim.z * d.z;
  const float side = aim.x * d.z - aim.z * d.x;
  const float error = std::atan2(side, ahead);
  move.axes[2] = std::fmax(-1.0f, std::fmin(1.0f, error * 2.0f));
  // Near it he slows down, so as to stop where he could board it, not beneath it.
  move.axes[1] = std::fabs(error) >= 0.5f ? 0.0f : distance > kSlowNear ? 1.0f : 0.3f;
  return false;
}

// One turn of an enter or exit step: the enter/exit control is pressed for one turn, then the
// step waits for the seat to follow (the host decides boarding and leaving; the client hears of
// it with the updates), and presses again when nothing came of it. To enter, he presses it where
// he could board: at once when he can, else he jumps first and presses it on the way up (for
// what stands above a standing soldier's reach). True when the player is in a seat (enter) or
// on foot (exit), or when the step's time is over.
bool EnterOrExit(const Step& step, const Character& character, Controllable& unit,
                 ProcessedInputs& move) {
  const Controllable* seat = character.GetVehicle();
  const bool enter = step.kind == StepKind::kEnter;
  if ((seat != nullptr) == enter) {
    const GameObject* vehicle = seat != nullptr ? seat->GetGameObject() : nullptr;
    const VekVector3 at = Body(character, unit)->GetMatrix().GetTranslation();
    if (enter) {
      VEK_WARNING(VuvWarning::kInform, "player moves: enter: seated in %s (%s) at (%.1f, %.1f, %.1f)",
                  vehicle != nullptr ? vehicle->GetDerivedRttiName() : "nothing",
                  seat->GetEntity() != nullptr ? seat->GetEntity()->GetDerivedRttiName() : "seat",
                  at.x, at.y, at.z);
    } else {
      VEK_WARNING(VuvWarning::kInform, "player moves: exit: on foot at (%.1f, %.1f, %.1f)", at.x,
                  at.y, at.z);
    }
    return true;
  }
  if (gScript.left <= 0) {
    VEK_WARNING(VuvWarning::kInform, "player moves: %s: the seat did not follow the control",
                Name(step.kind));
    return true;
  }
  // Each press is one turn down: a soldier put out of a turret inside its building, with the
  // control still down on his next turn, would board it again.
  const int cycle = gScript.moves % kSeatRetryTurns;
  if (cycle == 0) gScript.pressedAt = -1;
  auto* soldier = dynamic_cast<EntitySoldier*>(unit.GetGameObject());
  if (!enter) {
    move.SetPressed(ProcessedInputs::kEnterExit, cycle == 0);
  } else if (cycle == 0) {
    // Where he could board, he presses at once; else he jumps toward it.
    gScript.pressedAt = soldier != nullptr && soldier->TryBoard(true, nullptr) != nullptr ? 1 : 0;
  }
  // Pressed every other turn while he could board (or while he jumps): the host's soldier,
  // moved by the same inputs, may come within reach a turn apart from this machine's, and the
  // host holds his exit back until this machine has seen him inside, so a press after he is in
  // changes nothing.
  if (enter && cycle < kJumpTurns) {
    const bool jump = gScript.pressedAt == 0;
    move.SetPressed(ProcessedInputs::kJump, jump && cycle < 2);
    if (jump) move.axes[1] = kJumpForward;
    move.SetPressed(ProcessedInputs::kEnterExit, cycle % 2 == (jump ? 1 : 0));
  }
  return false;
}

// One turn of a takeoff or land step: the take-off/land control (his jump) is pressed for one
// turn while his flyer stands landed (takeoff) or flies (land), then the step waits for the
// flight state to follow; a press in between would turn a climb or a descent back. True once
// the flyer flies (takeoff) or stands landed (land), when he sits in no flyer, or when the
// step's time is over.
bool TakeOffOrLand(const Step& step, const Character& character, ProcessedInputs& move) {
  const Controllable* seat = character.GetVehicle();
  const auto* flyer =
      seat != nullptr ? dynamic_cast<const EntityFlyer*>(seat->GetGameObject()) : nullptr;
  const bool takeOff = step.kind == StepKind::kTakeOff;
  if (flyer == nullptr) {
    VEK_WARNING(VuvWarning::kInform, "player moves: %s: he sits in no flyer", Name(step.kind));
    return true;
  }
  const int state = flyer->GetFlightState();
  const VekVector3 at = flyer->GetMatrix().GetTranslation();
  if (state == (takeOff ? EntityFlyer::kFlying : EntityFlyer::kLanded)) {
    VEK_WARNING(VuvWarning::kInform, "player moves: %s: %s at (%.1f, %.1f, %.1f)",
                Name(step.kind), takeOff ? "flying" : "landed", at.x, at.y, at.z);
    return true;
  }
  if (gScript.left <= 0) {
    VEK_WARNING(VuvWarning::kInform,
                "player moves: %s: the flyer did not follow the control (flight state %d)",
                Name(step.kind), state);
    return true;
  }
  const int from = takeOff ? EntityFlyer::kLanded : EntityFlyer::kFlying;
  move.SetPressed(ProcessedInputs::kJump,
                  state == from && gScript.moves % kSeatRetryTurns == 0);
  return false;
}

// One turn of the current step; true when the step is over.
bool RunStep(const Step& step, ProcessedInputs& move, int turns) {
  if (step.kind == StepKind::kQuit) {
    // He stands still, alive or not, until the turn comes; the request goes the way of the
    // menu's quit (the network layer then lets the mission end when it may).
    move.ClearMove();
    if (gScript.elapsed < step.turns) return false;
    VEK_WARNING(VuvWarning::kInform, "player moves: quit: he leaves the mission at turn %d",
                gScript.elapsed);
    NetSetup::RequestQuit();
    return true;
  }
  if (step.kind == StepKind::kBoot) {
    // The vote goes the way of the boot display's: a nomination while no vote runs, else his
    // yes. Whether he may vote, and whom the vote reaches, the host decides.
    move.ClearMove();
    if (gScript.elapsed < step.turns || !NetGame::IsPlaying(step.value)) return false;
    const bool nominate = NetGame::GetBootPlayer() < 0;
    if (nominate) {
      NetGame::NominateBootPlayer(step.value);
    } else {
      NetGame::ConfirmBootPlayer();
    }
    VEK_WARNING(VuvWarning::kInform, "player moves: boot: he %s player %d (%s) at turn %d",
                nominate ? "nominates" : "votes yes to boot", step.value,
                NetGame::GetPlayerName(step.value), gScript.elapsed);
    return true;
  }
  Character* character = LocalCharacter();
  Controllable* unit = character ? character->GetUnit() : nullptr;
  if (step.kind == StepKind::kSuicide) {
    // He asks for his own death as the pause menu's suicide does (in network play the host
    // carries it out) and waits until his soldier is gone, asking again every 40 turns.
    move.ClearMove();
    if (!gScript.started) {
      gScript.started = true;
      gScript.left = step.turns;
      gScript.moves = 0;
    }
    if (unit == nullptr) {
      VEK_WARNING(VuvWarning::kInform, "player moves: suicide: %s at turn %d",
                  gScript.moves > 0 ? "he took his own life" : "he has no soldier", gScript.elapsed);
      return true;
    }
    if (gScript.left <= 0) {
      VEK_WARNING(VuvWarning::kInform, "player moves: suicide: his soldier did not die");
      return true;
    }
    const auto suicide = Lua_Callbacks::GetServices().playerSuicide;
    if (suicide != nullptr && gScript.moves % kSeatRetryTurns == 0) suicide(0);
    gScript.left -= turns;
    ++gScript.moves;
    return false;
  }
  if (step.kind == StepKind::kSpawn) {
    gScript.spawnTeam = step.value;
    if (unit != nullptr) {
      gScript.hadSoldier = true;
      const VekVector3 at = unit->GetMatrix().GetTranslation();
      VEK_WARNING(VuvWarning::kInform, "player moves: spawned at (%.1f, %.1f, %.1f)", at.x, at.y,
                  at.z);
      return true;
    }
    if (character != nullptr) KeepAskingForSpawn(*character, turns, gScript.spawnTeam);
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
    KeepAskingForSpawn(*character, turns, gScript.spawnTeam);
    return false;
  }
  if (unit == nullptr) {
    VEK_WARNING(VuvWarning::kInform, "player moves: %s: the player has no soldier",
                Name(step.kind));
    return true;
  }
  gScript.respawning = false;
  // Seated, his inputs move the vehicle and fire the seat's weapons: the steps say what they
  // did to those.
  Controllable* seat = character->GetVehicle();
  const VekVector3 at = Body(*character, *unit)->GetMatrix().GetTranslation();
  const float rounds = RoundsInClip(seat != nullptr ? *seat : *unit);
  const int flashes = MuzzleFlashes(seat != nullptr ? *seat : *unit);
  if (!gScript.started) {
    gScript.started = true;
    gScript.start = at;
    gScript.aim = seat != nullptr ? seat->aimDirection : unit->aimDirection;
    gScript.highest = at.y;
    gScript.rounds = rounds;
    gScript.flashes = flashes;
    if (!gScript.keepSpent) {
      gScript.spent = 0.0f;
      gScript.shown = 0;
    }
    gScript.keepSpent = false;
    gScript.left = step.turns;
    gScript.moves = 0;
    gScript.settled = 0;
    gScript.walked = 0.0f;
    gScript.last = at;
    gScript.pressedAt = -1;
    gScript.stalled = 0;
  }
  if (step.kind == StepKind::kTo || step.kind == StepKind::kEnter || step.kind == StepKind::kExit ||
      step.kind == StepKind::kTakeOff || step.kind == StepKind::kLand) {
    move.ClearMove();
    const bool done = step.kind == StepKind::kTo ? WalkTo(step, *character, *unit, move)
                      : step.kind == StepKind::kTakeOff || step.kind == StepKind::kLand
                          ? TakeOffOrLand(step, *character, move)
                          : EnterOrExit(step, *character, *unit, move);
    gScript.left -= turns;
    ++gScript.moves;
    return done;
  }
  gScript.highest = std::max(gScript.highest, at.y);
  // A client's weapon runs in its local turns only, from the state the last update gave it, so
  // it fires on a phase of its own and each update puts its clip back to the host's: a clip
  // that comes back up by less than half its size gives back rounds the host's weapon did not
  // fire (a reload fills it from nearly empty). The step counts the rounds the host's clip lost.
  if (rounds < gScript.rounds) {
    gScript.spent += gScript.rounds - rounds;
  } else if (rounds - gScript.rounds < 0.5f * ClipSize(seat != nullptr ? *seat : *unit)) {
    gScript.spent = std::max(0.0f, gScript.spent - (rounds - gScript.rounds));
  }
  gScript.rounds = rounds;
  // A new soldier's weapons count from 0.
  if (flashes > gScript.flashes) gScript.shown += flashes - gScript.flashes;
  gScript.flashes = flashes;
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
        const VekVector3& b = seat != nullptr ? seat->aimDirection : unit->aimDirection;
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
        VEK_WARNING(VuvWarning::kInform, "player moves: fire: %.0f rounds, %d shown", gScript.spent,
                    gScript.shown);
        break;
      default:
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
    default:
      break;
  }
  ++gScript.moves;
  return false;
}

// The host's figures of every human player seen in the mission, by player index: a player who
// leaves takes his character and its statistics with him, and his figures are said with the
// others' at the end.
struct Figures {
  bool seen = false;
  int shots = 0, hits = 0, kills = 0, deaths = 0;
};
Figures gFigures[64];

bool DecidesHits() {
  return !NetGameNetworkingEnabled() || netIsHost || netHostIndex >= 0;
}

// The figures of the players who are in the mission now.
void TakeFigures() {
  const SpawnManager* spawns = SpawnManager::Instance();
  for (int i = 0; spawns != nullptr && i < spawns->GetCharacterCount(); ++i) {
    const Character* character = spawns->GetCharacter(i);
    const PlayerStats* stats = character ? PlayerStats::Find(character) : nullptr;
    const int player = character ? character->GetPlayerIndex() : -1;
    if (stats == nullptr || character->IsBot() || player < 0 || player >= 64) continue;
    gFigures[player] = {true, stats->GetShots(-1), stats->GetHits(-1), stats->GetEnemyKills(-1),
                        stats->GetDeaths(-1)};
  }
}

}  // namespace

void ResetTestPlayerMoves() {
  for (Figures& figures : gFigures) figures = Figures{};
  gScript.current = 0;
  gScript.elapsed = 0;
  gScript.started = false;
  gScript.asked = 0;
  gScript.hadSoldier = gScript.respawning = gScript.keepSpent = false;
  gScript.deaths = gScript.spawnTeam = 0;
}

void ReportTestPlayerStats() {
  if (!gScript.read) ReadScript();
  if (gScript.count == 0 || NetGame::IsInClient()) return;
  // A client's own statistics are a copy of a few of the host's; only the host counts.
  if (!DecidesHits()) return;
  TakeFigures();
  for (int player = 0; player < 64; ++player) {
    const Figures& f = gFigures[player];
    if (!f.seen) continue;
    VEK_WARNING(VuvWarning::kInform,
                "player stats: player %d: shots %d, hits %d, kills %d, deaths %d", player,
                f.shots, f.hits, f.kills, f.deaths);
  }
  // Said once: a quit in the shell after the mission has nothing more to say.
  for (Figures& figures : gFigures) figures = Figures{};
}

void ApplyTestPlayerMoves(ProcessedInputs& move, int turns) {
  if (!gScript.read) ReadScript();
  if (gScript.count > 0 && DecidesHits() && !NetGame::IsInClient()) TakeFigures();
  if (gScript.current >= gScript.count) return;
  // A client shows its player in its client world.
  const bool client = NetGameNetworkingEnabled() && !(netIsHost || netHostIndex >= 0);
  if (client) NetGame::EnterClient();
  gScript.elapsed += turns;
  while (gScript.current < gScript.count && RunStep(gScript.steps[gScript.current], move, turns)) {
    ++gScript.current;
    gScript.started = false;
    gScript.asked = 0;
    if (gScript.current == gScript.count) VEK_WARNING(VuvWarning::kInform, "player moves: done");
  }
  if (client) NetGame::LeaveClient();
}

}  // namespace app_detail
