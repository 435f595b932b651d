// AI queries on command posts: where a post is, where to stand at it, whether a unit is there
// and whether its carrier moved away; snipe positions and minefields near a unit; the end game
// of a side.
#include "ai/AIUtil.h"

#include "ai/BaseHint.h"
#include "ai/PlayerController.h"
#include "ai/StrategicController.h"
#include "ai/helpers/GotoHelper.h"
#include "ai/helpers/MineHelper.h"
#include "ai/helpers/SnipeHelper.h"
#include "collision/CollisionObject.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "render/VuvRegion.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "vehicle/EntityFlyer.h"

// The capture region's centre is used whenever the post has one, even if a carrier exists too. The
// carrier's place is only the fallback, and a null post or one with neither gives the zero vector,
// which a caller cannot tell from a post at the origin.
VekVector3 AIUtil::GetCommandPostPos(const CommandPost* post) {
  if (post == nullptr) return VekVector3{};
  if (const VuvRegion* region = post->GetCaptureRegion())
    return region->GetTransform().GetTranslation();
  const GameObject* carrier = post->GetCarrier();
  return carrier != nullptr ? carrier->GetMatrix().GetTranslation() : VekVector3{};
}

namespace {

// The radius of the object's collision bounding sphere; 0 without a body.
float CollisionSphereRadius(const GameObject* object) {
  const CollisionObject* body = object != nullptr ? object->GetCollisionObject() : nullptr;
  return body != nullptr ? body->GetGridEntry().GetCollisionRadius() : 0.0f;
}

}  // namespace

// Picks a random point to stand at, relative to GetCommandPostPos and level with it. The region's
// size counts as a half extent: with size.x = 8 and a draw of 0.75, x = -8 + 16 * 0.75 = 4, within
// -8..8. Without a region the point lies in a square reaching 3 to each side.
VekVector3 AIUtil::GetCommandPostOffset(const CommandPost* post) {
  const VuvRegion* region = post != nullptr ? post->GetCaptureRegion() : nullptr;
  if (region == nullptr) {
    const float x = -3.0f + 6.0f * GetRandomFloat(0.0f, 1.0f);
    const float z = -3.0f + 6.0f * GetRandomFloat(0.0f, 1.0f);
    return VekVector3{x, 0.0f, z};
  }
  const float sx = region->GetSize().x;
  const float sz = region->GetSize().z;
  // A zero size gives 0 without a draw.
  const float x = sx != 0.0f ? -sx + 2.0f * sx * GetRandomFloat(0.0f, 1.0f) : 0.0f;
  const float z = sz != 0.0f ? -sz + 2.0f * sz * GetRandomFloat(0.0f, 1.0f) : 0.0f;
  return VekVector3{x, 0.0f, z};
}

// Distances are taken on the ground plane to the post plus the unit's own offset, so height plays
// no part in them.
bool AIUtil::IsNearPost(const Controllable* unit, const CommandPost* post,
                        const VekVector3& offset) {
  if (unit == nullptr || post == nullptr) return false;
  const VekVector3 position = unit->GetMatrix().GetTranslation();
  const float d2 = SquaredLengthXZ(position - (GetCommandPostPos(post) + offset));
  const GameObject* self = unit->GetGameObject();
  if (const VuvRegion* region = post->GetCaptureRegion()) {
    // Anywhere inside the region counts, however far from the offset. Outside it the reach is half
    // the unit's top speed: at speed 12, r = 6. Without a game object r is 0 and the strict
    // comparison fails.
    if (region->IsPointInside(position)) return true;
    const float r = 0.5f * (self != nullptr ? self->GetMaxSpeed() : 0.0f);
    return d2 < r * r;
  }
  const GameObject* carrier = post->GetCarrier();
  // Both bodies and a margin of 5 have to fit between the centres, with 10 as the least reach:
  // radii 1 and 2 give 8, raised to 10. A carrier that can move adds 20 after that floor, making
  // 30.
  float r = CollisionSphereRadius(self) + CollisionSphereRadius(carrier) + 5.0f;
  if (r < 10.0f) r = 10.0f;
  if (carrier != nullptr && carrier->GetMaxSpeed() > 0.0f) r += 20.0f;
  return d2 < r * r;
}

// Tells whether an order to go to the post has gone stale. The post must be more than 20 units
// from where it was (400 is the square), and more than 15 seconds must have passed since the
// order, before the unit's own progress is looked at.
bool AIUtil::HasCPMoved(const CommandPost* post, Controllable* unit, const GotoHelper* helper,
                        const VekVector3& oldPostPos, float orderTime, const VekVector3& startPos) {
  if (post == nullptr || unit == nullptr) return false;
  const VekVector3 now = GetCommandPostPos(post);
  if (SquaredLength(now - oldPostPos) <= 400.0f) return false;
  if (!(GameHooks::MissionTime() - orderTime > 15.0f)) return false;
  const VekVector3 position = unit->GetMatrix().GetTranslation();
  const VekVector3 a = now - position;
  const VekVector3 b = position - startPos;
  // b is the way covered since the start and a the way still to go, so a negative product means
  // the post now lies behind the unit. From x = 0 to 10 with the post now at -15, it is 10 * -25 =
  // -250.
  if (DotProduct(b, a) < 0.0f) return true;
  // If the post is still ahead, the order is stale only once the unit has reached its old
  // destination and is not merely stuck. Without a helper this cannot be known, so the answer is
  // false.
  return helper != nullptr && helper->HELPERIsAtDest() && !unit->IsStuck();
}

// Searches at most once per 8 to 12 seconds and reserves what it finds, for the hint's whole ring.
// The next time is set before the search, so a failed search waits as long as a successful one;
// the random part spreads the searches of many units.
bool AIUtil::IsSnipeHintNearby(const GameObject* self, const SnipeHelper& helper,
                               const BaseHint** hint, float* next) {
  const float now = GameHooks::MissionTime();
  // Too early, *hint keeps whatever the caller had in it; only the return value says whether it is
  // fresh.
  if (!(now > *next)) return false;
  *next = now + 8.0f + 4.0f * GetRandomFloat(0.0f, 1.0f);
  *hint = helper.HELPERFindSnipeHint();
  if (*hint == nullptr) return false;
  (*hint)->Reserve(self);
  return true;
}

// Finds the nearest post whose living carrier is not a friend of the object. Posts without a
// carrier are passed over, and *post is set to null when none qualifies.
bool AIUtil::IsNearNonAllyCommandPost(const GameObject* object, const CommandPost** post) {
  constexpr float kReachSquared = 75.0f * 75.0f;
  const CommandPost* nearest = nullptr;
  // Starting from the reach limit lets one comparison do both jobs, range and nearest. It is
  // strict, so a carrier exactly 75 away does not count.
  float best = kReachSquared;
  if (object != nullptr && CommandPostManager::sInstance != nullptr) {
    const VekVector3 at = object->GetMatrix().GetTranslation();
    for (CommandPostItor it = CommandPostManager::sInstance->GetItor(); it; ++it) {
      const GameObject* carrier = (*it)->GetCarrier();
      if (carrier == nullptr || !carrier->IsAlive() || object->IsMyFriend(carrier)) continue;
      const VekVector3 c = carrier->GetMatrix().GetTranslation();
      const float d2 = (c.x - at.x) * (c.x - at.x) + (c.z - at.z) * (c.z - at.z);
      if (d2 < best) {
        best = d2;
        nearest = *it;
      }
    }
  }
  if (post != nullptr) *post = nearest;
  return nearest != nullptr;
}

// Works like IsSnipeHintNearby, but with a fixed wait of 10 seconds, also begun before the search.
// Success needs both a true result and a hint, since the hint is reserved through that pointer.
bool AIUtil::IsMinefieldNearby(Controllable* unit, const MineHelper& helper, float* next,
                               const BaseHint** hint, VekVector3* position) {
  const float now = GameHooks::MissionTime();
  if (!(now > *next)) return false;
  *next = now + 10.0f;
  *hint = nullptr;
  if (!helper.HELPERIsMinePosNearby(hint, position) || *hint == nullptr) return false;
  (*hint)->Reserve(unit != nullptr ? unit->GetGameObject() : nullptr);
  return true;
}

// Availability depends on the asking object's team; a null object asks as team 0.
bool AIUtil::IsHintAvailable(const GameObject* object, const BaseHint* hint) {
  return hint != nullptr && !hint->IsReserved(object != nullptr ? object->GetTeam() : 0);
}

// Only teams 1 and 2 can be in their end game, which begins at 25 reinforcements or fewer. The
// start count and timer are fetched because the call hands them out together; they are not used.
bool AIUtil::IsEndGame(int team) {
  if (team != 1 && team != 2) return false;
  const Team* t = TeamManager::GetTeam(team);
  if (t == nullptr) return false;
  int count = 0, start = 0;
  float timer = 0.0f;
  t->GetReinforcements(&count, &start, &timer);
  return count <= 25;
}

// Staying is the default: without a game object, or before the side's end game, the answer is
// true. In the end game only units of pilot type kPilotVehicle are told to leave.
bool AIUtil::ShouldStayInVehicle(const Controllable* unit) {
  const GameObject* object = unit != nullptr ? unit->GetGameObject() : nullptr;
  if (object == nullptr || !IsEndGame(object->GetTeam())) return true;
  // Nobody steps out of a flyer in flight: the fall would hurt him and the flyer, left without
  // its pilot, would crash. He gets out once it is down, or as it lifts off again.
  if (object->IsRtti(EntityFlyer::rttiHashEntityFlyer)) {
    const int state = static_cast<const EntityFlyer*>(object)->GetFlightState();
    if (state == EntityFlyer::kFlying || state == EntityFlyer::kLanding) return true;
  }
  return unit->GetPilotType() != ControllableClass::kPilotVehicle;
}

// Counts the seats that have a controller, whether AI or player.
int AIUtil::CountUnitsInVehicle(Controllable* unit) {
  GameObject* object = unit != nullptr ? unit->GetGameObject() : nullptr;
  if (object == nullptr) return 0;
  int count = 0;
  for (Controllable* seat : object->GetControllables()) {
    if (seat->GetController() != nullptr) ++count;
  }
  return count;
}

// Empties the seats behind the first one, leaving players where they are. With a post, each
// character put out is assigned to it; with a null post they only get out.
void AIUtil::DeployCargo(GameObject* carrier, const CommandPost* post) {
  if (carrier == nullptr) return;
  bool first = true;
  for (Controllable* seat : carrier->GetControllables()) {
    if (first) {
      first = false;
      continue;
    }
    const Controller* c = seat->GetController();
    if (c != nullptr && c->IsRtti(PlayerController::rttiHashPlayerController)) continue;
    Controllable* pilot = seat->GetPilot();
    if (pilot == nullptr) continue;
    // Read before ExitVehicle, so the assignment does not depend on what leaving changes. The
    // seat's character stands in when the pilot has none of his own.
    Character* character = pilot->GetCharacter() != nullptr ? pilot->GetCharacter()
                                                             : seat->GetCharacter();
    pilot->ExitVehicle(true, true);
    if (post != nullptr && character != nullptr) StrategicController::AssignToCP(character, post);
  }
}

// The same walk as CountUnitsInVehicle, narrowed to seats whose controller is a PlayerController.
int AIUtil::CountHumansInVehicle(Controllable* unit) {
  GameObject* object = unit != nullptr ? unit->GetGameObject() : nullptr;
  if (object == nullptr) return 0;
  int count = 0;
  for (Controllable* seat : object->GetControllables()) {
    const Controller* c = seat->GetController();
    if (c != nullptr && c->IsRtti(PlayerController::rttiHashPlayerController)) ++count;
  }
  return count;
}
