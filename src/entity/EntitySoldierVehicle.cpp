// The soldier in vehicles: boarding, changing and leaving positions, remote units, the seated
// pose, its controller and the AI's turn of a bot soldier.
#include <algorithm>
#include <utility>
#include <vector>

#include "ai/AIUtil.h"
#include "ai/PlayerController.h"
#include "ai/TargetInfo.h"
#include "ai/UnitMobileController.h"
#include "collision/CollisionManager.h"
#include "core/PerformanceTimer.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/ControllableClass.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/SoldierAnimator.h"
#include "render/VuvModel.h"
#include "rules/Character.h"
#include "view/Tracker.h"
#include "weapon/Weapon.h"

namespace {

// Compared through IsRtti in IsPassengerSeat, which lets CyclePosition tell a plain passenger seat
// from a position with a job.
constexpr uint32_t kRttiPassengerSlot = VekHash("PassengerSlot").Get();
// TryBoard reports a winner of this type or the next as not being a vehicle, though the soldier
// boards it the same way.
constexpr int kAITypeMountedTurret = 7;
constexpr int kAITypeArmedBuilding = 8;
constexpr int32_t kExitRayMask = 0x4C;
constexpr int32_t kBoardMask = 0xE;
// Works out to 0.684 m. FindExitPoint adds it to the vehicle's collision radius, so a body set
// down at that distance stands clear of the bounding sphere.
constexpr float kExitClearance = 1.2f * 0.57f;  // the standing body's radius, with room
// Applied to both x and z, so the four outer ground probes lie about 1.02 m from the middle one
// (0.72 times the square root of 2).
constexpr float kProbeSpread = 0.72f;
// Cosine of 45 degrees: it keeps the diagonal exit candidates as far from the vehicle as the
// straight ones.
constexpr float kDiagonal = 0.7071f;
// Compared with squared lengths, so a cross product shorter than 0.001 counts as vanished.
constexpr float kTiny = 1e-6f;

// The AI's turn of the bots, beyond the half-rate skip.
PerformanceTimer gSoldierAITimer("EntitySoldierAI", 0, -1.0f, VuvColor::BLACK);

// An empty position yields null here and is not a bot, so callers may pass GetPilot() straight in.
bool IsBot(const Controllable* c) { return c != nullptr && c->GetPlayerIndex() < 0; }

bool IsPassengerSeat(const Controllable* position) {
  const Entity* entity = position->GetEntity();
  return entity != nullptr && entity->IsRtti(kRttiPassengerSlot);
}

// Copied into a vector because changing and leaving positions need an index, wrap-around and a
// search from the middle of the list. The order is that of the vehicle's own list, and it decides
// who moves where.
std::vector<Controllable*> PositionsOf(GameObject* vehicle) {
  std::vector<Controllable*> positions;
  for (Controllable* position : vehicle->GetControllables()) positions.push_back(position);
  return positions;
}

// A position of kind 2 that the soldier may take: free, or a bot's when the soldier is a
// player's (a bot never displaces anyone).
bool MayTake(const Controllable* position, bool player) {
  if (position->GetPilotType() != ControllableClass::kPilotVehicle) return false;
  const Controllable* pilot = position->GetPilot();
  return pilot == nullptr || (player && IsBot(pilot));
}

// Here the rider fires his own weapon, so he keeps his controller on boarding. ExposedSeat is
// wider: it also accepts occupantAim[1], where the seat has the soldier ride in the open but does
// not give him his hand weapon.
bool HandWeaponSeat(const Controllable* position) {
  const ControllableClass* settings = position->GetControllableClass();
  return settings != nullptr && settings->occupantAim[0];
}

// Decides between Riding and Piloting in SetPilotInfo. A null position counts as not exposed,
// which gives Piloting.
bool ExposedSeat(const Controllable* position) {
  const ControllableClass* settings = position ? position->GetControllableClass() : nullptr;
  return settings != nullptr && (settings->occupantAim[0] || settings->occupantAim[1]);
}

// The exit frame: the vehicle's up and the position's facing; the vehicle's own axes when
// the two are parallel (their cross product vanishes).
void ExitFrame(const GameObject* vehicle, const Controllable* position, VekVector3& x,
               VekVector3& y, VekVector3& z) {
  const VekMatrix& vm = vehicle->GetMatrix();
  y = Normalize(vm.GetYAxis());
  x = CrossProduct(y, position->GetMatrix().GetZAxis());
  x = SquaredLength(x) < kTiny ? Normalize(vm.GetXAxis()) : Normalize(x);
  z = CrossProduct(x, y);
}

// Moves a bot into position and records it with its character.
void Seat(Controllable* bot, Controllable* position) {
  position->SetPilot(bot);
  if (Character* character = bot->GetCharacter()) character->SetVehicle(position);
}

}  // namespace

// Changes nothing, so TryBoard can use it as a filter. A vehicle whose team is 0 or less is open
// to both sides; otherwise a bot needs exactly its own team, while a player is judged by
// IsMyFriend. One position that MayTake accepts is enough.
bool EntitySoldier::CanEnterVehicle(GameObject* vehicle) const {
  if (vehicle == nullptr || !vehicle->IsAlive() || vehicle->GetDisableTime() > 0.0f) return false;
  const bool player = GetPlayerIndex() >= 0;
  if (vehicle->GetTeam() > 0) {
    if (!player && vehicle->GetTeam() != GetTeam()) return false;
    if (player && !IsMyFriend(vehicle)) return false;
  }
  for (const Controllable* position : vehicle->GetControllables()) {
    if (MayTake(position, player)) return true;
  }
  return false;
}

// Takes the first acceptable position in list order, even when a bot holds it and a later one is
// free: with a bot in the first and nobody in the second, a player gets the first and the bot
// moves on. The loop repeats the test CanEnterVehicle just passed, with the same player flag,
// which is why seat is used afterwards without a null check.
bool EntitySoldier::EnterVehicle(GameObject* vehicle) {
  if (!CanEnterVehicle(vehicle)) return false;
  const bool player = GetPlayerIndex() >= 0;
  Controllable* seat = nullptr;
  for (Controllable* position : vehicle->GetControllables()) {
    if (MayTake(position, player)) {
      seat = position;
      break;
    }
  }
  // The bot has to be out before SetPilot(this) below. It looks for a free position first; as a
  // bot displaces nobody, a full vehicle makes it get out instead. Hand-over stays off for that
  // exit, or another bot could be moved into the very position being cleared.
  if (Controllable* bot = seat->GetPilot()) {
    if (!bot->CyclePosition(true)) bot->ExitVehicle(false, true);
  }
  ClearControllable();
  // Leaving the world as a body puts every weapon down; a hand-weapon seat then gives the
  // primary weapon back, so that the rider can fire it.
  LeaveWorld();
  zoomed = false;
  // This must come after LeaveWorld, which would put the chosen weapon down again. Seats without
  // hand weapons release the soldier's own controller instead.
  if (HandWeaponSeat(seat)) {
    SelectHandWeapon();
  } else {
    ReleaseController();
  }
  vehicle->ReserveForPlayer(false);
  if (Character* character = GetCharacter()) character->SetVehicle(seat);
  seat->SetPilot(this);
  // The seat's own view takes over from the soldier's first person; the jet pack falls quiet.
  if (GetTracker() != nullptr) Tracker::SetFirstPersonView(GetPlayerIndex(), false);
  TurnOffJetEffect();
  // Inside, the vehicle's icon shows him.
  GameHooks::MapRemoveTarget(this);
  // The host holds the player's exit back until his machine has seen him inside.
  if (player && GameHooks::NetworkPlay() && !GameHooks::ClientWorld()) {
    // Only the host of a network game gets here, and only for players; bots and client machines
    // need no such hold.
    GameHooks::EnterVehicleTurn(GetPlayerIndex());
  }
  return true;
}

bool EntitySoldier::RidesPassengerSeat() const {
  const Character* character = GetCharacter();
  const Controllable* seat = character != nullptr ? character->GetVehicle() : nullptr;
  return seat != nullptr && IsPassengerSeat(seat);
}

// Moves to the next acceptable position in the given direction and returns false, with nothing
// changed, when there is none. A bot passes over occupied positions; a player may push a bot out,
// and that bot is reseated at the end.
bool EntitySoldier::CyclePosition(bool forward) {
  Character* character = GetCharacter();
  Controllable* current = character ? character->GetVehicle() : nullptr;
  GameObject* vehicle = current ? current->GetGameObject() : nullptr;
  if (vehicle == nullptr) return false;
  const std::vector<Controllable*> positions = PositionsOf(vehicle);
  const int count = static_cast<int>(positions.size());
  const auto at = std::find(positions.begin(), positions.end(), current);
  if (at == positions.end()) return false;
  const int start = static_cast<int>(at - positions.begin());
  const bool player = GetPlayerIndex() >= 0;
  const bool fromPassengerSeat = IsPassengerSeat(current);
  Controllable* candidate = nullptr;
  for (int step = 1; step < count && candidate == nullptr; ++step) {
    // Adding count - step rather than subtracting step keeps the index from going negative. With
    // four positions and start 1, forward visits 2, 3, 0 and backward visits 0, 3, 2; the start
    // itself is never tried.
    Controllable* position = positions[(start + (forward ? step : count - step)) % count];
    // Going from one passenger seat to another would gain nothing, so the search goes on to a
    // position of a different sort.
    if (fromPassengerSeat && IsPassengerSeat(position)) continue;
    if (MayTake(position, player)) candidate = position;
  }
  if (candidate == nullptr) return false;
  // The bot must be remembered before the pilots are cleared below. Both positions are emptied
  // first, so that the one being left is already free when the bot looks for a place.
  Controllable* bot = candidate->GetPilot();
  current->SetPilot(nullptr);
  candidate->SetPilot(nullptr);
  character->SetVehicle(candidate);
  candidate->SetPilot(this);
  if (HandWeaponSeat(candidate)) {
    // Coming from a seat without hand weapons he has no controller, as it was released there;
    // coming from another hand-weapon seat he still has one, and a second must not be added.
    if (GetController() == nullptr) SetupController();
    SelectHandWeapon();
  } else {
    ReleaseController();
    SelectChannelWeapons(false);  // none of his own weapons in hand, as when boarding here
  }
  zoomed = false;
  if (bot != nullptr) {
    // The first free position in list order is taken, which need not be the one the soldier has
    // just left.
    for (Controllable* position : positions) {
      if (position->GetPilotType() == ControllableClass::kPilotVehicle &&
          position->GetPilot() == nullptr) {
        Seat(bot, position);
        break;
      }
    }
  }
  return true;
}

// With findSpot the soldier is placed beside the vehicle; without it he keeps his present matrix.
// With handOver a bot from further down the list takes the position he leaves. A soldier with no
// vehicle still goes through the rest, ending on foot, with a controller and back in the world.
bool EntitySoldier::ExitVehicle(bool handOver, bool findSpot) {
  Character* character = GetCharacter();
  Controllable* position = character ? character->GetVehicle() : nullptr;
  GameObject* vehicle = position ? position->GetGameObject() : nullptr;
  if (findSpot && vehicle != nullptr) {
    // Worked out while the position is still linked to the vehicle, since both the spot and the
    // facing derive from the pair.
    const VekVector3 spot = FindExitPoint(vehicle, position);
    // Upright, facing along the exit frame.
    VekMatrix matrix;
    const VekVector3 up{0.0f, 1.0f, 0.0f};
    VekVector3 x, y, frameZ;
    ExitFrame(vehicle, position, x, y, frameZ);
    // The exit frame leans with the vehicle, but a soldier must stand upright. Crossing world up
    // with the frame's forward drops the tilt and keeps the heading; if forward points straight up
    // or down there is no heading left, and world X is used.
    VekVector3 ux = CrossProduct(up, frameZ);
    ux = SquaredLength(ux) < kTiny ? VekVector3{1.0f, 0.0f, 0.0f} : Normalize(ux);
    matrix.GetXAxis() = ux;
    matrix.GetYAxis() = up;
    matrix.GetZAxis() = CrossProduct(ux, up);
    matrix.GetTranslation() = spot;
    SetMatrix(matrix);
  }
  SetVelocity(VekVector3{0.0f, 0.0f, 0.0f});
  // The links on both sides, position to pilot and character to vehicle, are cut before the
  // hand-over, so the position is empty when the bot is put in.
  if (position != nullptr) position->SetPilot(nullptr);
  if (character != nullptr) character->SetVehicle(nullptr);
  if (handOver && vehicle != nullptr) {
    const std::vector<Controllable*> positions = PositionsOf(vehicle);
    Controllable* giver = nullptr;
    // The search starts at the position being left and keeps the last bot it meets. Leaving
    // position 0 with bots in 1 and 3 brings the bot from 3 to 0 and leaves 1 manned; bots earlier
    // in the list are not considered.
    for (auto it = std::find(positions.begin(), positions.end(), position); it != positions.end();
         ++it) {
      Controllable* p = *it;
      if (p->GetPilotType() == ControllableClass::kPilotVehicle && IsBot(p->GetPilot())) giver = p;
    }
    if (giver != nullptr && giver != position) {
      Controllable* bot = giver->GetPilot();
      giver->SetPilot(nullptr);
      Seat(bot, position);
    }
  }
  ClearControllable();
  // Sets the posture before ReturnToWorld, which picks the collision shape from mPosture.
  Stand(false);
  mAnimator = nullptr;  // on foot again he takes a fresh animator
  if (GetController() == nullptr) SetupController();
  ReturnToWorld();
  GameHooks::MapAddTarget(this, true);
  return true;
}

// Tries eight spots around the vehicle, starting on the side opposite to the position's facing,
// then one above its origin. A spot needs a clear line from the vehicle's centre and ground
// beneath it; the first that has both wins. If none does, the vehicle's own origin is returned, so
// the caller always gets a point.
VekVector3 EntitySoldier::FindExitPoint(const GameObject* vehicle,
                                        const Controllable* position) const {
  const VekMatrix& vm = vehicle->GetMatrix();
  const CollisionObject* collision = vehicle->GetCollisionObject();
  // The rays leave from the middle of the vehicle's bounding sphere: from its origin, which
  // for a building or a landed flyer lies on the ground, every ray would start in the ground
  // and every side would read as blocked.
  const VekVector3 centre =
      collision ? collision->GetGridEntry().GetCollisionCenter() : vm.GetTranslation();
  const float w = collision ? collision->GetGridEntry().GetCollisionRadius() : 0.0f;
  // For a collision radius of 3 m, r is 3.684 m and each diagonal component about 2.605 m, so all
  // eight spots lie on one circle.
  const float r = w + kExitClearance;
  VekVector3 x, y, z;
  ExitFrame(vehicle, position, x, y, z);
  const float d = kDiagonal * r;
  const VekVector3 candidates[9] = {{0.0f, 1.0f, -r}, {-r, 1.0f, 0.0f}, {r, 1.0f, 0.0f},
                                    {-d, 1.0f, -d},   {d, 1.0f, -d},    {d, 1.0f, d},
                                    {-d, 1.0f, d},    {0.0f, 1.0f, r},  {0.0f, 1.0f, 0.0f}};
  // The rays start inside the vehicle and the soldier may be within it too, so both are ignored;
  // otherwise they would block every side.
  const GameObject* ignore[2] = {vehicle, this};
  const VekVector3 up{0.0f, 1.0f, 0.0f};
  const VekVector3 down{0.0f, -1.0f, 0.0f};
  for (int i = 0; i < 9; ++i) {
    const VekVector3& c = candidates[i];
    const VekVector3 p = vm.GetTranslation() + x * c.x + y * c.y + z * c.z;
    CollisionObject* hit = nullptr;
    // RayHit gives the fraction of the ray travelled, and 1 means nothing was hit. The ninth spot
    // lies over the vehicle itself and skips this test.
    if (i < 8 &&
        CollisionManager::RayHit(centre, p, hit, nullptr, ignore, 2, kExitRayMask, false) != 1.0f) {
      continue;
    }
    const VekVector3 offsets[5] = {{0.0f, 0.0f, 0.0f},
                                   {kProbeSpread, 0.0f, kProbeSpread},
                                   {kProbeSpread, 0.0f, -kProbeSpread},
                                   {-kProbeSpread, 0.0f, kProbeSpread},
                                   {-kProbeSpread, 0.0f, -kProbeSpread}};
    bool found = false;
    float best = 0.0f;
    for (const VekVector3& offset : offsets) {
      VekVector3 probe = p + offset;
      // Rising first, to 0.1 m below any ceiling, lets the downward ray find ground higher than
      // the spot without starting above a roof. From 1 m over flat ground under open sky the probe
      // climbs to 5.9 m, the downward ray stops at 0.59 of its 10 m, and the result is height 0.
      float t = CollisionManager::RayHit(probe, up, 5.0f, hit, nullptr, ignore, 2, kExitRayMask,
                                         false);
      probe.y += 5.0f * t - 0.1f;
      t = CollisionManager::RayHit(probe, down, 10.0f, hit, nullptr, ignore, 2, kExitRayMask,
                                   false);
      if (t >= 1.0f) continue;
      probe.y -= 10.0f * t;
      // The highest ground of the five probes is kept, so that on a slope or step the soldier is
      // not set down with part of his footprint buried. Only the height comes from the probes; x
      // and z stay those of the spot.
      if (!found || probe.y > best) best = probe.y;
      found = true;
    }
    if (found) return VekVector3{p.x, best, p.z};
  }
  return vm.GetTranslation();
}

// Control passes to the remote unit: whatever he steers now, his vehicle position or his own body,
// loses its controller until ExitRemote sets one up on it again. With no character or no
// controllable unit nothing happens, yet the result is still true.
bool EntitySoldier::EnterRemote(GameObject* remote) {
  Character* character = GetCharacter();
  Controllable* unit = remote ? remote->GetControllable() : nullptr;
  if (character == nullptr || unit == nullptr) return true;
  Controllable* current = character->GetVehicle() ? character->GetVehicle()
                                                  : static_cast<Controllable*>(this);
  current->ClearControllable();
  current->ReleaseController();
  character->SetRemote(remote);
  unit->SetPilot(this);
  // A bot takes the unit's operator pose where he stands; a player's soldier just stands.
  const ControllableClass* settings = std::as_const(*unit).GetControllableClass();
  if (IsBot(this) && settings != nullptr && settings->pilotAnimation != 0) {
    SetRemotePoseRequest(settings->pilotAnimation);
    TakeRemotePose();
  }
  return true;
}

bool EntitySoldier::ExitRemote() {
  // Out of the operator pose, unless a vehicle seats him.
  const bool posed = aiRequests.soldierRequest;
  SetRemotePoseRequest(0);
  Character* character = GetCharacter();
  if (posed && mState == SoldierState::Piloting &&
      (character == nullptr || character->GetVehicle() == nullptr)) {
    Stand(false);
  }
  if (character == nullptr) return true;
  if (GameObject* remote = character->GetRemote()) {
    if (Controllable* unit = remote->GetControllable()) unit->SetPilot(nullptr);
  }
  character->SetRemote(nullptr);
  Controllable* current = character->GetVehicle() ? character->GetVehicle()
                                                  : static_cast<Controllable*>(this);
  current->ClearControllable();
  current->SetupController();
  return true;
}

// Picks the best boardable object near the soldier by where he is looking, and boards it unless
// probeOnly is set. Null means nothing suitable was found or boarding failed; isVehicle is already
// filled in by then if there was a winner.
GameObject* EntitySoldier::TryBoard(bool probeOnly, bool* isVehicle) {
  if (isVehicle != nullptr) *isVehicle = false;
  // The soldier's bounding sphere, about his middle: from his feet he would have to stand
  // under a hull to reach it.
  const VekVector3 c = GetGridEntry().GetCollisionCenter();
  const float reach = GetGridEntry().GetCollisionRadius() + 0.5f;
  GameObject* found[16];
  const int n = CollisionManager::GetObjectsInRange(c, reach, found, 16, this, kBoardMask);
  GameObject* winner = nullptr;
  float best = 0.0f;
  for (int i = 0; i < n; ++i) {
    GameObject* object = found[i];
    // The collision sphere of a large vehicle reaches far beyond its hull: with a model, the
    // soldier must stand within reach of the model's box.
    const GameModel* model = object->GetModel();
    if (const VuvModel* shape = model ? model->GetVuvModel() : nullptr) {
      // Taking the soldier's centre into the object's own space lets the box be compared axis by
      // axis, however the object is turned.
      const VekVector3 local = object->GetMatrix().GetInverse().ApplyTransform(c);
      const VekVector3& lo = shape->GetBoxMin();
      const VekVector3& hi = shape->GetBoxMax();
      if (local.x < lo.x - reach || local.x > hi.x + reach || local.y < lo.y - reach ||
          local.y > hi.y + reach || local.z < lo.z - reach || local.z > hi.z + reach) {
        continue;
      }
    }
    if (!CanEnterVehicle(object)) continue;
    const CollisionObject* collision = object->GetCollisionObject();
    const VekVector3 centre = collision ? collision->GetGridEntry().GetCollisionCenter()
                                        : object->GetMatrix().GetTranslation();
    const float radius = collision ? collision->GetGridEntry().GetCollisionRadius() : 0.0f;
    const float priority =
        TargetInfo::GetTargetPrio(GetEyePoint(), mEyeDirection, centre, radius, 1.0f, 5.0f, false);
    // A negative priority rules the object out, and among the rest the lowest wins. On a tie the
    // one found first stays.
    if (priority >= 0.0f && (winner == nullptr || priority < best)) {
      winner = object;
      best = priority;
    }
  }
  if (winner == nullptr) return nullptr;
  const int type = AIUtil::GetEntityType(winner);
  if (isVehicle != nullptr) {
    *isVehicle = type != kAITypeMountedTurret && type != kAITypeArmedBuilding;
  }
  if (probeOnly) return winner;
  return EnterVehicle(winner) ? winner : nullptr;
}

// Takes over the state of a seated or remote-controlling soldier for this turn. The turn number is
// stamped even for a hidden pose, because PlaceOnVehicle relies on it to tell whether the pilot
// information is still current.
void EntitySoldier::SetPilotInfo(const VekMatrix& matrix, const VekVector3& velocity,
                                 uint32_t poseKey, bool collide, float a, float b, float c,
                                 float dt) {
  // Fuel is a fraction capped at 1: at 0.9, a rate of 0.4 over half a second would give 1.1 and is
  // cut to 1.
  if (!IsThreadActive()) mJetFuel = std::min(mJetFuel + dt * mClass->mJetFuelRechargeRate, 1.0f);
  SetMatrix(matrix);
  SetVelocity(velocity);
  mLastPilotTurn = GameHooks::TurnNumber();
  // Key 0 means the occupant is not shown: he leaves collision and the scene, and his pose and
  // state stay as they were.
  if (poseKey == 0) {
    RemoveFromCollisionManager();
    Deactivate();
    return;
  }
  Character* character = GetCharacter();
  Controllable* position = character ? character->GetVehicle() : nullptr;
  if (position != nullptr && position->GetGameObject() != nullptr) {
    // Remembers where the vehicle was when this matrix was set. Drawing undoes it and applies the
    // vehicle's smoothed matrix, so the soldier moves with the vehicle between updates.
    mPilotMatrix = position->GetGameObject()->GetMatrix();
  }
  if (!IsSceneActive()) Activate();
  if (collide && !IsInCollisionList()) AddAttachedToCollisionManager();
  mPilotParams[0] = a;
  mPilotParams[1] = b;
  mPilotParams[2] = c;
  mPilotAnimation = poseKey;
  const Controllable* unit = position;
  // A remote unit takes precedence over the seat in choosing the state, while mPilotMatrix above
  // still follows the seat.
  if (character != nullptr && character->GetRemote() != nullptr) {
    unit = character->GetRemote()->GetControllable();
  }
  mState = ExposedSeat(unit) ? SoldierState::Riding : SoldierState::Piloting;
  // The seated collision shape: the record of this pose for this class, else the last one of
  // this pose for every class.
  CollisionModel* model = nullptr;
  for (int i = 0; i < EntitySoldierClass::kPoseRecords && model == nullptr; ++i) {
    EntitySoldierClass::PoseCollisionData& record = EntitySoldierClass::GetPoseCollisionData(i);
    if (record.animKey == poseKey && record.word == static_cast<uint32_t>(mClass->GetPoseCollisionKey())) {
      model = &record.model;
    }
  }
  // Runs only if the class has no record of its own. Going backwards makes the last shared record
  // win; with no match at all the present collision shape stays.
  for (int i = EntitySoldierClass::kPoseRecords - 1; i >= 0 && model == nullptr; --i) {
    EntitySoldierClass::PoseCollisionData& record = EntitySoldierClass::GetPoseCollisionData(i);
    if (record.animKey == poseKey && record.word == 0) model = &record.model;
  }
  if (model != nullptr) SetCollisionModel(model);
  if (mState == SoldierState::Riding) {
    CheckForZoom(dt);
    UpdateWeaponAndAimer(dt);
  }
}

// A player's soldier is tracked even when he gets no controller, as happens on a client for a
// player without a local joystick. Bots get theirs only where the world is not a client's.
void EntitySoldier::SetupController() {
  const bool client = GameHooks::ClientWorld();
  Controller* controller = nullptr;
  if (GetPlayerIndex() >= 0) {
    // The player's camera follows the soldier it takes.
    Track(GetPlayerIndex());
    if (!(client && GameHooks::JoystickIndex(GetPlayerIndex()) < 0)) {
      controller = new PlayerController(this);
    }
  } else if (!client) {
    controller = new UnitMobileController(this);
  }
  if (controller != nullptr) AddController(controller, GetPlayerIndex() < 0);
}

// One AI turn of a bot: skip or catch up, settle jet, roll or posture, then path, fire and
// movement axes. The posture branches exclude one another, in the order seat, remote pose, jet,
// roll, height class.
bool EntitySoldier::UpdateIndirect(float dt) {
  // Bots that are not important think every other turn, on the parity of their serial.
  if (!mSkippedTurn && gThreadIsEven == ((GetHandleId() & 1u) == 0u) &&
      !AIUtil::IsImportant(this)) {
    mSkippedTurn = true;
    mIndirectCarryTime = dt;
    for (int i = 0; i < GetWeaponCount(); ++i) {
      if (Weapon* weapon = GetWeaponPtr(i)) weapon->SetSkip(true);
    }
    if (mAimer != nullptr) mAimer->SetSkip(true);
    return true;
  }
  // The time of the skipped turn is made up here: two turns of 0.03 s reach the AI as one of 0.06
  // s.
  dt += mIndirectCarryTime;
  mIndirectCarryTime = 0.0f;
  mSkippedTurn = false;
  for (int i = 0; i < GetWeaponCount(); ++i) {
    if (Weapon* weapon = GetWeaponPtr(i)) weapon->SetSkip(false);
  }
  if (mAimer != nullptr) mAimer->SetSkip(false);
  const PerformanceTimer::Scope timed(gSoldierAITimer);
  if (mState == SoldierState::Thrown || mState == SoldierState::Tumble ||
      mState == SoldierState::ThrownLand) {
    return true;
  }
  if (!Controllable::UpdateIndirect(dt)) return true;

  AIRequests& r = aiRequests;
  bool& jetPending = r.soldierFlags[0];
  bool& rolling = r.soldierFlags[1];
  // While he recovers, roll requests are dropped rather than kept, so none goes off late.
  if (mRecoverTime > 0.0f && mRecoverTime < 10.0f) r.rollLeft = r.rollRight = false;
  if (mState == SoldierState::Riding) {
    // Seated on an exposed position: no posture of its own.
  } else if (r.soldierRequest) {
    TakeRemotePose();
  } else if (r.jetJump || jetPending) {
    r.jetJump = false;
    if (mRecoverTime <= 0.0f) {
      if (mState == SoldierState::Jump) {
        // The jet stays pending while it burns, so no posture lands him meanwhile.
        JetJump();  // along the requested jet direction when there is one
      } else if (jetPending) {
        if (mState != SoldierState::Jet) jetPending = false;
      } else {
        Jump();
        jetPending = true;
      }
    }
  } else if (r.rollLeft || r.rollRight) {
    if (r.rollLeft) {
      // The rolling flag lets a repeated request pass without restarting the roll. If both sides
      // are asked for at once, the left one starts and the right one is discarded.
      if (!rolling) RollLeft();
      r.rollLeft = false;
      rolling = true;
    }
    if (r.rollRight) {
      if (!rolling) RollRight();
      r.rollRight = false;
      rolling = true;
    }
  } else {
    // Reached only on a turn without a roll request, so requests on consecutive turns give a
    // single roll.
    if (mState != SoldierState::RollLeft && mState != SoldierState::RollRight) rolling = false;
    if (!rolling && mRecoverTime <= 0.0f) {
      switch (heightClass) {
        case 0: Stand(true); break;
        case 1: Crouch(); break;
        case 2: Prone(); break;
        default: break;
      }
    }
  }
  if (IsAlert() && mAnimator != nullptr && mAnimator->IsOwnedBy(&mAnimView, 0)) mAnimator->SetAlert();
  UpdatePathFollower(dt);
  ProcessFire(dt, &heading);
  // Zeroed so that an axis UpdatePhysics leaves alone is passed on as neutral.
  float axes[kAxisCount] = {};
  AIUtil::UpdatePhysics(this, dt, mClass->mMaxSpeed, mClass->mMaxStrafe, mClass->mMaxTurnSpeed,
                        mClass->mAimTurnSpeed, axes);
  for (int i = 0; i < kAxisCount; ++i) SetAxis(i, axes[i]);
  return true;
}

// Sets the flag and the key together; key 0 withdraws the request. The pose itself is taken by
// TakeRemotePose.
void EntitySoldier::SetRemotePoseRequest(uint32_t poseKey) {
  aiRequests.soldierRequest = poseKey != 0;
  mRemotePoseKey = poseKey;
}

// UpdateIndirect calls this on its turns while the request stands, so a refused state change is
// tried again. The key is copied only once the state was accepted, and a soldier already Piloting
// keeps his present animation.
void EntitySoldier::TakeRemotePose() {
  if (mState == SoldierState::Piloting) return;
  if (SetState(SoldierState::Piloting)) mPilotAnimation = mRemotePoseKey;
}

// Drops the carried time as well as the skip marks, or the first turn after a pause would be
// lengthened by time from before it.
void EntitySoldier::DeactivateIndirect() {
  mSkippedTurn = false;
  mSkipCarryTime = 0.0f;
  mIndirectCarryTime = 0.0f;
  for (int i = 0; i < GetWeaponCount(); ++i) {
    if (Weapon* weapon = GetWeaponPtr(i)) weapon->ResetSkip();
  }
  if (mAimer != nullptr) mAimer->ResetSkip();
}

void EntitySoldier::LeaveWorld() {
  RemoveFromCollisionManager();
  DeactivatePhysics();
  Deactivate();
}

// He may still be in the collision list with a seated shape from SetPilotInfo, so he is taken out
// before the shape is exchanged and added again after. The posture must be set beforehand.
void EntitySoldier::ReturnToWorld() {
  RemoveFromCollisionManager();
  SetCollisionModel(&mClass->GetPoseCollision(mPosture));
  AddSoftToCollisionManager();
  ActivatePhysics();
  if (!IsSceneActive()) Activate();
}
