/*
 * Draws a command post for an AI character and turns it into a defend command plus a stored
 * assignment. The assigning paths end in GiveDefend, which sets both together, while sGenerateCP
 * only chooses. A driver chooses for his whole vehicle, and a passenger of an AI driver copies
 * that driver's post. The entry points that hand out orders test for a client world first, because
 * GiveDefend and sAssignCommon do not test it themselves.
 */
#include "ai/StrategicController.h"

#include "ai/AIUtil.h"
#include "ai/CmdInfo.h"
#include "ai/UnitController.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"

namespace {

int SideOf(int team) {
  const Team* t = TeamManager::GetTeam(team);
  return t != nullptr ? t->GetSideCode() : 0;
}

// The RTTI test must come before the cast: a unit may have no controller, or one of another kind,
// and both give null.
UnitController* UnitControllerOf(Controllable* unit) {
  Controller* c = unit != nullptr ? unit->GetController() : nullptr;
  return c != nullptr && c->IsRtti(UnitController::rttiHashUnitController)
             ? static_cast<UnitController*>(c)
             : nullptr;
}

// The vehicle seat the character drives (the seat is its object's own controllable), else null.
Controllable* DrivenSeat(const Character* character) {
  Controllable* seat = character->GetVehicle();
  if (seat == nullptr) return nullptr;
  GameObject* vehicle = seat->GetGameObject();
  return vehicle != nullptr && vehicle->GetControllable() == seat ? seat : nullptr;
}

// The post may be null, since sGenerateCP can return that; the command and the assignment then
// both carry null.
void GiveDefend(Character* character, const CommandPost* post) {
  if (character == nullptr) return;
  if (UnitController* c = UnitControllerOf(StrategicController::CurrentControllable(character))) {
    c->ForceCommand(UnitDefendInfo(post));
  }
  // Stored even when no unit controller took the command, so ReIssueCmd can give it later, once
  // the character has one.
  character->SetAssignedCP(const_cast<CommandPost*>(post));
}

// Every character slot of the battle, in slot order.
template <class F>
void ForEachCharacter(F&& f) {
  SpawnManager* manager = SpawnManager::Instance();
  if (manager == nullptr) return;
  for (int i = 0; i < manager->GetCharacterCount(); ++i) {
    if (Character* character = manager->GetCharacter(i)) f(character);
  }
}

}  // namespace

Controllable* StrategicController::CurrentControllable(const Character* character) {
  if (GameObject* remote = character->GetRemote()) {
    // A remote object without a controllable does not end the search: the vehicle seat and then
    // the unit are tried.
    if (Controllable* c = remote->GetControllable()) return c;
  }
  if (character->GetVehicle() != nullptr) return character->GetVehicle();
  return character->GetUnit();
}

// Team 1 weighs posts by their attack value, teams 2 and 3 by their defend value. Other numbers
// weigh every post 0, which sends sGenerateCP to its unweighted draw.
float StrategicController::sGetImportance(const CommandPost* post, int team) {
  switch (team) {
    case 1:
      return post->GetStrategicAttackValue(SideOf(1));
    case 2:
      return post->GetStrategicDefendValue(SideOf(2));
    case 3: {
      const int side = SideOf(3);
      return side > 0 ? post->GetStrategicDefendValue(side) : 0.0f;
    }
    default:
      return 0.0f;
  }
}

const CommandPost* StrategicController::sGenerateCP(Character* character, bool exclude,
                                                    const CommandPost* excluded) {
  const int team = character->GetTeamIndex();
  Controllable* driven = DrivenSeat(character);
  const uint32_t classBit =
      driven != nullptr ? uint32_t(AIUtil::GetAIType(driven->GetGameObject())) : 0u;
  auto candidate = [&](const CommandPost* post) {
    if (post->CanTeamSpawnHere(team)) return false;
    if (driven != nullptr && (post->GetStrategicBan() & classBit) != 0) return false;
    return !(exclude && post == excluded);
  };
  float sum = 0.0f;
  for (int i = 0; i < CommandPost::kMaxPosts; ++i) {
    const CommandPost* post = CommandPost::GetActive(i);
    if (post != nullptr && candidate(post)) sum += sGetImportance(post, team);
  }
  if (sum > 0.0f) {
    // Each candidate owns a stretch of 0 to sum as long as its weight. With weights 10, 30 and 60
    // and r = 35, running goes 10, 40 and the second post is returned. Both loops must use the
    // same test and weights, or r no longer fits the stretches.
    const float r = AIUtil::GetRandomFloat(0.0f, sum);
    float running = 0.0f;
    const CommandPost* last = nullptr;
    for (int i = 0; i < CommandPost::kMaxPosts; ++i) {
      const CommandPost* post = CommandPost::GetActive(i);
      if (post == nullptr || !candidate(post)) continue;
      running += sGetImportance(post, team);
      last = post;
      if (r <= running) return post;
    }
    return last;  // rounding left r above the sum
  }
  // The weights add up to nothing, for example because the team can spawn at every active post:
  // draw from all active posts, ignoring the candidate test.
  const CommandPost* active[CommandPost::kMaxPosts];
  int count = 0;
  for (int i = 0; i < CommandPost::kMaxPosts; ++i) {
    if (const CommandPost* post = CommandPost::GetActive(i)) active[count++] = post;
  }
  // With a single post the redraw below could spin forever on the excluded one, so even a lone
  // post that is not excluded gives null.
  if (count < 2) return nullptr;
  const CommandPost* pick = active[AIUtil::GetRandomInt(0, count - 1)];
  while (exclude && pick == excluded) pick = active[AIUtil::GetRandomInt(0, count - 1)];
  return pick;
}

void StrategicController::sAssignCommon(Character* character, bool exclude,
                                        const CommandPost* excluded) {
  if (character == nullptr) return;
  Controllable* seat = character->GetVehicle();
  if (seat != nullptr && DrivenSeat(character) == seat) {
    const CommandPost* post = sGenerateCP(character, exclude, excluded);
    GiveDefend(character, post);
    // The crew follows its driver: the AI characters of the vehicle's other seats.
    ForEachCharacter([&](Character* other) {
      if (other == character || !other->IsBot()) return;
      Controllable* otherSeat = other->GetVehicle();
      if (otherSeat != nullptr && otherSeat != seat &&
          otherSeat->GetGameObject() == seat->GetGameObject()) {
        GiveDefend(other, post);
      }
    });
    return;
  }
  if (seat != nullptr) {
    GameObject* vehicle = seat->GetGameObject();
    Controllable* driver = vehicle != nullptr ? vehicle->GetControllable() : nullptr;
    Character* driverCharacter = driver != nullptr ? driver->GetCharacter() : nullptr;
    // Without a driver, or with one holding a player index of 0 or more, there is no AI assignment
    // to follow, so the passenger draws his own post. Otherwise he copies the driver's, and
    // exclude plays no part.
    if (driverCharacter == nullptr || driverCharacter->GetPlayerIndex() >= 0) {
      GiveDefend(character, sGenerateCP(character, exclude, excluded));
    } else {
      GiveDefend(character, driverCharacter->GetAssignedCP());
    }
    return;
  }
  GiveDefend(character, sGenerateCP(character, exclude, excluded));
}

void StrategicController::Assign(Character* character, bool exclude, const CommandPost* excluded) {
  if (GameHooks::ClientWorld()) return;
  sAssignCommon(character, exclude, excluded);
}

void StrategicController::AssignToCP(Character* character, const CommandPost* post) {
  if (GameHooks::ClientWorld()) return;
  GiveDefend(character, post);
}

void StrategicController::ReIssueCmd(Character* character) {
  if (GameHooks::ClientWorld() || character == nullptr) return;
  GiveDefend(character, character->GetAssignedCP());
}

void StrategicController::Reassign(const CommandPost* post, const Team* team) {
  if (GameHooks::ClientWorld() || team == nullptr) return;
  ForEachCharacter([&](Character* character) {
    // A crew member visited before his driver may copy the driver's old post, but if the driver is
    // reassigned later in the loop, that turn hands the new one to the crew.
    if (character->IsBot() && character->GetTeam() == team && character->GetAssignedCP() == post) {
      sAssignCommon(character, false, nullptr);
    }
  });
}

void StrategicController::RemoveCP(const CommandPost* post) {
  if (GameHooks::ClientWorld()) return;
  // Numbers without a team give null, and Reassign returns at once for those.
  for (int team = 1; team < 8; ++team) Reassign(post, TeamManager::GetTeam(team));
}

void StrategicController::AssignNearbyToCP(const CommandPost* post, const Team* team) {
  if (GameHooks::ClientWorld() || post == nullptr || team == nullptr) return;
  constexpr float kRadius = 60.0f;
  constexpr int kMaxFound = 10;
  constexpr int kMaxSent = 5;
  const GameObject* carrier = post->GetCarrier();
  const VekVector3 centre = carrier != nullptr ? VekVector3(carrier->GetMatrix().GetTranslation())
                                               : VekVector3{0.0f, 0.0f, 0.0f};
  GameObject* found[kMaxFound];
  const int count = TeamManager::GetObjectsInRange(centre, kRadius, found, kMaxFound,
                                                   team->GetIndex(), TeamManager::kMaskFriend);
  int sent = 0;
  // Skipped objects do not count as sent, but they use up places in found: with 10 found, 3 of
  // them flyers, at most 5 of the other 7 go.
  for (int i = 0; i < count && sent < kMaxSent; ++i) {
    Controllable* unit = found[i]->GetControllable();
    if (UnitControllerOf(unit) == nullptr || unit->GetCharacter() == nullptr) continue;
    if (AIUtil::GetEntityType(found[i]) == AIUtil::kFlyer) continue;
    const uint32_t classBit = uint32_t(AIUtil::GetAIType(found[i]));
    if ((post->GetStrategicBan() & classBit) != 0) continue;
    GiveDefend(unit->GetCharacter(), post);
    ++sent;
  }
}

CommandPost* StrategicController::GetSpawnLocation(const Character* character) {
  if (GameHooks::ClientWorld() || character == nullptr) return nullptr;
  CommandPost* usable[CommandPost::kMaxPosts];
  int count = 0;
  for (int i = 0; i < CommandPost::kMaxPosts; ++i) {
    CommandPost* post = CommandPost::GetActive(i);
    if (post != nullptr && post->CanTeamSpawnHere(character->GetTeamIndex()))
      usable[count++] = post;
  }
  // The count test keeps the draw from getting the empty range 0 to -1.
  return count > 0 ? usable[AIUtil::GetRandomInt(0, count - 1)] : nullptr;
}
