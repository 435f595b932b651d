// The soldier's record in the objects block of an update: one pass over its fields that the
// host's writer and the client's reader share, with the reader's side effects (moving the copy,
// starting and stopping it, handing units, vehicles and remote units between characters,
// reselecting weapons) placed between the fields they follow. Every presence condition is
// decided by each side from its own copy; a reader that ran past the end of the data applies
// nothing more, and the frame's align marker after the record refuses the update.

#include <algorithm>

#include "collision/CollisionObjectType.h"
#include "core/VekError.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/NetRecordHooks.h"
#include "entity/SeatPilots.h"
#include "net/transport/NetFieldIo.h"
#include "rules/Character.h"
#include "view/FirstPerson.h"
#include "view/Tracker.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponDisguise.h"

namespace {

// Where the collision manager holds the body: 0 nowhere, 1 the soft list, 2 any other list
// (3, never written, reads as 2).
int RegistrationOf(const CollisionObject& body) {
  if (!body.IsInCollisionList()) return 0;
  return body.GetCollisionType() == kCollisionSoft ? 1 : 2;
}

bool IsDisguise(const Weapon* weapon) {
  return weapon != nullptr && weapon->GetClass() != nullptr &&
         weapon->GetClass()->IsRtti(WeaponDisguiseClass::rttiHashWeaponDisguiseClass);
}

// A seat or remote unit that the character drove no longer has that character.
void ReleaseSeat(Controllable* seat) {
  if (seat == nullptr) return;
  seat->SetPilot(nullptr);
  seat->SetLastPlayerIndex(-1);
}

// A vehicle or remote unit passes to the new character (null: none) with a cleared controller.
void HandOver(Controllable* seat, Character* to) {
  if (seat == nullptr) return;
  seat->ClearControllable();
  seat->ReleaseController();
  seat->AssignCharacter(to);
}

}  // namespace

void EntitySoldier::WriteObject(NetPktGroup& group, NetObjState*) {
  if (!NetRecordHooks::FullState() && NetRecordHooks::writeLodHeader != nullptr) {
    const int level = NetRecordHooks::soldierLevel
                          ? NetRecordHooks::soldierLevel(GetPlayerIndex(), GetMatrix().GetTranslation())
                          : 0;
    NetRecordHooks::writeLodHeader(group, level);
  }
  NetFieldIo io(group, false);
  NetRecord(io);
  if (NetRecordHooks::endLod) NetRecordHooks::endLod();
}

void EntitySoldier::ReadObject(NetPktGroup& group, NetObjState*) {
  if (!NetRecordHooks::FullState() && NetRecordHooks::readLodHeader != nullptr) {
    NetRecordHooks::readLodHeader(group);
  }
  NetFieldIo io(group, true);
  NetRecord(io);
  if (NetRecordHooks::endLod) NetRecordHooks::endLod();
}

void EntitySoldier::NetRecord(NetFieldIo& io) {
  const bool reading = io.Reading();
  // Controller and activity.
  bool hasController = GetController() != nullptr;
  bool active = IsThreadActive();
  io.Flag(hasController);
  io.Flag(active);
  VekMatrix m = GetMatrix();
  VekVector3 v = mVelocity;
  if (active) {
    io.Matrix(m);
    io.Velocity(v);
  }
  int state = mState;
  bool onGround = IsOnGround();
  float stateTime = mStateTime;
  int posture = mPosture;
  io.Count(state, 4);
  io.Flag(onGround);
  io.Raw(stateTime);
  io.Count(posture, 4);
  if (reading) {
    if (io.Failed()) return;
    // A state no soldier has is refused where it stands: the copy keeps its own place and state.
    if (state >= SoldierState::kCount) {
      if (NetRecordHooks::TellRefusal()) VEK_WARN("soldier: a record names state %d, which no soldier has", state);
      io.Refuse();
      return;
    }
    if (active) {
      Move(m, v);
      SetRememberedPositions(GetMatrix().GetTranslation());
    }
    // Stored as the host has them, without the reactions of a change of state.
    mState = SoldierState::SoldierState(state);
    mStateTime = std::max(stateTime, 0.0f);  // no soldier is a negative time into his state
    mPosture = std::min(posture, EntitySoldierClass::kPostures - 1);
    mFlags = uint8_t(onGround ? (mFlags | kFlagOnGround) : (mFlags & ~kFlagOnGround));
    if (!active && IsThreadActive()) {
      DeactivatePhysics();
      GameHooks::MapRemoveTarget(this);
    } else if (active && !IsThreadActive()) {
      ActivatePhysics();
      GameHooks::MapAddTarget(this, true);
    }
    if (SeatPilots::FollowController(*this, hasController, mNetHasController)) {
      // A new controller: the character leaves the vehicle and remote unit it drove.
      if (Character* character = GetCharacter()) {
        if (Controllable* vehicle = character->GetVehicle()) {
          ReleaseSeat(vehicle);
          character->SetVehicle(nullptr);
        }
        if (GameObject* remote = character->GetRemote()) {
          ReleaseSeat(remote->GetControllable());
          character->SetRemote(nullptr);
        }
      }
    }
  }
  bool sceneActive = IsSceneActive();
  int registration = RegistrationOf(*this);
  io.Flag(sceneActive);
  io.Count(registration, 2);
  if (reading) {
    if (io.Failed()) return;
    if (!sceneActive && IsSceneActive()) {
      Deactivate();
    } else if (sceneActive && !IsSceneActive()) {
      Activate();
    }
    const int held = RegistrationOf(*this);
    if (registration == 0) {
      if (held != 0) RemoveFromCollisionManager();
    } else if (registration == 1) {
      if (held == 2) RemoveFromCollisionManager();
      if (held != 1) AddSoftToCollisionManager();
    } else {
      const bool attached = IsInCollisionList() && GetCollisionType() == kCollisionAttached;
      if (IsInCollisionList() && !attached) RemoveFromCollisionManager();
      if (!attached) AddAttachedToCollisionManager();
    }
  }
  // Teams travel in 3 bits: local sides use the teams above 3.
  int team = GetTeam();
  int perceived = GetPerceivedTeam();
  io.Flag(zoomed);
  io.Count(team, 3);
  io.Count(perceived, 3);
  if (reading) {
    if (io.Failed()) return;
    SetTeam(team);
    SetPerceivedTeam(perceived);
  }
  Character* character = GetCharacter();
  Character::NetReference(io, character);
  if (reading) {
    if (io.Failed()) return;
    NetReadCharacter(character, hasController);
  }
  for (int axis = 0; axis < kAxisCount; ++axis) {
    float value = GetAxis(axis);
    io.Fixed(ThrustConvert{}, value);
    if (reading) SetAxis(axis, value);
  }
  Character* damageOwner = GetLastDamageOwner().character;
  Character::NetReference(io, damageOwner);
  if (reading && !io.Failed()) SetLastDamageCharacter(damageOwner);
  NetHealthFields(io);
  io.Raw(mRecoverTime);
  float switchValue = GetSwitch(0);
  io.Fixed(SwitchConvert{}, switchValue);
  if (reading && !io.Failed()) SetSwitch(switchValue, 0);
  SeatPilots::ButtonField(io, GetButton(7));
  SeatPilots::ButtonField(io, GetButton(kButtonCrouch));
  if (reading && io.Failed()) return;
  // Selected slots, in 3 bits (the class fills all eight), reselected before any weapon state.
  for (int channel = 0; channel < 2; ++channel) {
    if (mWeaponIndex[channel] < 0) continue;
    int slot = mWeaponIndex[channel];
    io.Count(slot, 3);
    if (!reading || io.Failed() || slot == mWeaponIndex[channel]) continue;
    if (Weapon* previous = GetWeaponPtr(mWeaponIndex[channel])) previous->Deselect();
    mWeaponIndex[channel] = slot;
    if (channel == mWeaponChannel) mCurWeapon = slot;
    if (Weapon* next = GetWeaponPtr(slot)) next->Select();
  }
  if (reading && io.Failed()) return;
  for (int channel = 0; channel < 2; ++channel) {
    Weapon* weapon = mWeaponIndex[channel] >= 0 ? GetWeaponPtr(mWeaponIndex[channel]) : nullptr;
    if (!IsDisguise(weapon)) continue;
    if (reading) {
      weapon->Read(io.Group());
    } else {
      weapon->Write(io.Group());
    }
  }
  if (mClass->mJetFuelRechargeRate > 0.0f) io.Fixed(JetFuelConvert{}, mJetFuel);
  if (reading && io.Failed()) return;
  // What only a player's soldier carries: the player index is the one the character gave above.
  const int player = GetPlayerIndex();
  if (player >= 0) {
    if (IsThreadActive()) {
      bool collided = GetCollidedLastStep();
      VekVector3 previous = GetStepPosition();
      VekVector3 registered = GetRegistrationPosition();
      io.Flag(collided);
      io.Position(previous);
      io.Position(registered);
      VekVector3 normal = mGroundNormal;
      io.Unit3(normal);
      if (reading && !io.Failed()) {
        mGroundNormal = normal;
        SetCollidedLastStep(collided);
        SetRememberedPositions(registered);
        SetStepPosition(previous);
      }
    }
    float ramp = GetTurnRamp();
    io.Fixed(ThrustConvert{}, ramp);
    if (reading && !io.Failed()) SetTurnRamp(ramp);
    if (SeatPilots::PlayerBlock(io, player)) {
      SeatPilots::ButtonField(io, GetButton(kButtonZoom));
      SeatPilots::ButtonField(io, GetButton(kButtonJump));
      if (Character* own = GetCharacter()) {
        if (reading) {
          own->Read(io.Group());
        } else {
          own->Write(io.Group());
        }
      }
    }
    for (int channel = 0; channel < 2; ++channel) {
      if (mWeaponIndex[channel] >= 0) SeatPilots::ButtonField(io, GetButton(channel));
    }
    bool tracked = mDeathTracked;
    io.Flag(tracked);
    io.Flag(mHasFired);
    if (reading) {
      if (io.Failed()) return;
      mDeathTracked = tracked;
      if (tracked) TrackDeath(player, nullptr);
    }
  }
  if (netLOD == 1) {
    io.Fixed(AngleConvert{}, mAimPitch);
    for (int channel = 0; channel < 2; ++channel) {
      if (mWeaponIndex[channel] < 0) continue;
      const int slot = mWeaponIndex[channel];
      if (!SeatPilots::HeldWeaponField(io, GetWeaponPtr(slot), slot) && reading) return;
    }
  }
  if (reading && !io.Failed()) {
    Character* own = GetCharacter();
    if (own != nullptr && own->GetTeamIndex() != GetTeam()) own->SelectTeam(GetTeam());
  }
}

void EntitySoldier::NetReadCharacter(Character* next, bool hasController) {
  Character* const old = GetCharacter();
  if (next != nullptr && next->GetUnit() != static_cast<Controllable*>(this)) next->SetUnit(this);
  if (next == nullptr && old != nullptr) {
    const int last = GetLastPlayerIndex();
    const int joystick = GameHooks::JoystickIndex(last);
    if (joystick >= 0) {
      const Tracker* tracker = Tracker::GetTracker(last);
      if (tracker != nullptr && tracker->IsFirstPerson()) {
        FirstPerson::Activate(unsigned(joystick), false);
        FirstPerson::Update(unsigned(joystick), 0, -2, nullptr, nullptr);
      }
    }
    if (Controllable* vehicle = old->GetVehicle(); vehicle != nullptr && vehicle->GetPilot() == this) {
      vehicle->SetPilot(nullptr);
      old->SetVehicle(nullptr);
    }
    if (GameObject* remote = old->GetRemote()) {
      Controllable* unit = remote->GetControllable();
      if (unit != nullptr && unit->GetPilot() == this) {
        unit->SetPilot(nullptr);
        old->SetRemote(nullptr);
      }
    }
    old->SetUnit(nullptr);
  }
  if (next == old) {
    // The player index follows the character the record names, as on the host, where a unit
    // without a character has no player. A copy made for a player (his create record or a
    // baseline named him) keeps that index until a character comes, and the host's body of a
    // player who died has none: read as the player's, its record would be read with the player
    // fields its writer left out.
    if (GetPlayerIndex() != (next != nullptr ? next->GetPlayerIndex() : -1)) AssignCharacter(next);
    return;
  }
  if (old != nullptr) {
    if (Controllable* vehicle = old->GetVehicle()) {
      old->SetVehicle(nullptr);
      if (next != nullptr) next->SetVehicle(vehicle);
      HandOver(vehicle, next);
      TurnOffJetEffect();
    }
    if (GameObject* remote = old->GetRemote()) {
      old->SetRemote(nullptr);
      if (next != nullptr) next->SetRemote(remote);
      HandOver(remote->GetControllable(), next);
    }
  }
  if (hasController) {
    ClearControllable();
    ReleaseController();
  }
  AssignCharacter(next);
  if (hasController) SetupController();
}

void EntitySoldier::SkipReadObject(NetObjState*) { SetRememberedPositions(GetMatrix().GetTranslation()); }

void EntitySoldier::ResetObject() {
  mVelocity = {0.0f, 0.0f, 0.0f};
  mGroundNormal = {0.0f, 1.0f, 0.0f};
  mPosture = kPostureStand;
  mFlags = uint8_t(mFlags & ~kFlagOnGround);
  SetRememberedPositions(GetMatrix().GetTranslation());
}

void EntitySoldier::AddSends(void (*callback)(GameObject*, int), int position) {
  SeatPilots::AddAimTarget(callback, *this, position);
}

bool EntitySoldier::Smooth(float dt) {
  // A stopped soldier's every new matrix is taken at once.
  const bool running = IsThreadActive();
  return NetRecordHooks::Smooth(*this, dt, running ? 10.0f : 0.0f, running ? 200.0f : 0.0f);
}

const VekMatrix& EntitySoldier::GetSmoothedMatrix() const { return NetRecordHooks::SmoothedMatrix(*this); }
