/*
 * Carries seat occupancy and player state in network records through functions that both write and
 * read, so the order of fields is the same on either side. The record holds no seat numbers: both
 * sides must walk the same seat list with the same pilot-type filter. On reading, SeatField hands
 * the received character to ReadSeat, which keeps three links in step: the seat's pilot, the
 * character's vehicle and its remote object. The Add functions choose which pilots and aim targets
 * join the send list.
 */
#include "entity/SeatPilots.h"

#include <algorithm>

#include "core/VekError.h"
#include "entity/ControllableClass.h"
#include "entity/Controllable.h"
#include "entity/EntitySoldier.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/NetRecordHooks.h"
#include "net/transport/NetFieldIo.h"
#include "rules/Character.h"
#include "weapon/Weapon.h"

namespace {

bool CarriesPilot(const Controllable* seat) {
  const int type = seat->GetPilotType();
  return type == ControllableClass::kPilotVehicle || type == ControllableClass::kPilotRemote;
}

bool IsSeatOf(GameObject& object, const Controllable* seat) {
  if (seat == nullptr) return false;
  for (Controllable* s : object.GetControllables()) {
    if (s == seat) return true;
  }
  return false;
}

// The seat's pilot leaves: its character forgets the links into this object.
void Release(GameObject& object, Controllable* seat) {
  Controllable* const old = seat->GetPilot();
  if (old == nullptr) return;
  if (Character* c = old->GetCharacter()) {
    // Links are cleared only when they point into this object; a character that already sits in
    // another vehicle keeps that link.
    if (IsSeatOf(object, c->GetVehicle())) c->SetVehicle(nullptr);
    if (c->GetRemote() == &object) c->SetRemote(nullptr);
  }
  seat->SetPilot(nullptr);
}

void ReadSeat(GameObject& object, Controllable* seat, Character* c) {
  Controllable* const old = seat->GetPilot();
  if (c == nullptr) {
    Release(object, seat);
    // No character, no player, as on the host: a copy made for a player (his create record
    // named him) must not read the player fields its record leaves out.
    if (seat->GetPlayerIndex() >= 0) seat->AssignCharacter(nullptr);
    return;
  }
  Controllable* const next = c->GetUnit();
  // An unchanged pilot ends here, so a repeated record does not undo and redo the links.
  if (next == old) return;
  Release(object, seat);
  if (next != nullptr) {
    // The character leaves any other seat of this object first.
    if (Controllable* v = c->GetVehicle(); IsSeatOf(object, v)) {
      c->SetVehicle(nullptr);
      v->SetPilot(nullptr);
    }
    if (c->GetRemote() == &object) {
      c->SetRemote(nullptr);
      // The remote link names the object and not a seat, so the other seats have to be searched
      // for this pilot.
      for (Controllable* s : object.GetControllables()) {
        if (s != seat && s->GetPilot() == next) s->SetPilot(nullptr);
      }
    }
  }
  seat->SetPilot(next);
  if (seat->GetPilotType() == ControllableClass::kPilotVehicle) {
    // A vehicle pilot's character remembers the seat itself, a remote pilot's the whole object.
    // Release tests the two links in the same way.
    c->SetVehicle(seat);
    GameObject* body = next ? next->GetGameObject() : nullptr;
    if (body != nullptr && body->IsRtti(EntitySoldier::rttiHashEntitySoldier)) {
      static_cast<EntitySoldier*>(body)->TurnOffJetEffect();
    }
  } else {
    c->SetRemote(&object);
  }
}

}  // namespace

void SeatPilots::ButtonField(NetFieldIo& io, Controllable::Button& button) {
  io.Signed8(button.counter);
  // A button counts its held or released turns up to 100 either way; a peer's byte beyond that
  // is held at the count's end.
  if (io.Reading()) button.counter = static_cast<int8_t>(std::clamp<int>(button.counter, -100, 100));
  io.Count(button.tap, 4);
}

// Writer and reader ask different questions that must get the same answer, because PlayerFields
// sends no bit to say whether the block follows: the writer asks whether the player is local to
// the destination, the reader whether he has a joystick here.
bool SeatPilots::PlayerBlock(const NetFieldIo& io, int player) {
  return NetRecordHooks::FullState() ||
         (io.Reading() ? GameHooks::JoystickIndex(player) >= 0
                       : NetRecordHooks::IsLocalTo(NetRecordHooks::CurDst(), player));
}

bool SeatPilots::FollowController(Controllable& unit, bool hasController, bool& netFlag) {
  // The last flag counts as well as the present controller. With netFlag true and no controller
  // built, a repeated 1 sets nothing up again, and a later 0 still clears the controls.
  const bool had = netFlag || unit.GetController() != nullptr;
  netFlag = hasController;
  if (!hasController && had) {
    unit.ClearControllable();
    unit.ReleaseController();
  } else if (hasController && !had) {
    unit.ClearControllable();
    unit.SetupController();
    return true;
  }
  return false;
}

bool SeatPilots::HeldWeaponField(NetFieldIo& io, Weapon* weapon, int slot) {
  bool held = weapon != nullptr;
  io.Flag(held);
  if (io.Reading() && io.Failed()) return false;
  if (!held) return true;
  // Only a reader gets here: a writer's flag is false whenever its weapon is null.
  if (weapon == nullptr) {
    if (NetRecordHooks::TellRefusal()) VEK_WARN("network: a record sends a weapon for slot %d, which holds none here", slot);
    io.Refuse();
    return false;
  }
  if (io.Reading()) {
    weapon->Read(io.Group());
  } else {
    weapon->Write(io.Group());
  }
  return !io.Failed();
}

void SeatPilots::Fields(NetFieldIo& io, GameObject& object) {
  for (Controllable* seat : object.GetControllables()) {
    if (!CarriesPilot(seat)) continue;
    SeatField(io, object, *seat);
    // After a failed read the remaining bits no longer match the seats, so none of them is
    // applied.
    if (io.Reading() && io.Failed()) return;
  }
}

void SeatPilots::SeatField(NetFieldIo& io, GameObject& object, Controllable& seat) {
  Controllable* const pilot = seat.GetPilot();
  Character* c = pilot != nullptr ? pilot->GetCharacter() : nullptr;
  Character::NetReference(io, c);
  if (io.Reading() && !io.Failed()) ReadSeat(object, &seat, c);
}

void SeatPilots::PlayerFields(NetFieldIo& io, Controllable& seat) {
  const int player = seat.GetPlayerIndex();
  if (player < 0) return;
  const bool reading = io.Reading();
  // The values pass through locals so that a failed read leaves the seat's ramp and zoom as they
  // were.
  float ramp = seat.GetTurnRamp();
  bool zoom = seat.zoomed;
  io.Fixed(ThrustConvert{}, ramp);
  io.Flag(zoom);
  if (reading) {
    if (io.Failed()) return;
    seat.SetTurnRamp(ramp);
    seat.zoomed = zoom;
  }
  if (!PlayerBlock(io, player)) return;
  for (int w = 0; w < 2; ++w) {
    Weapon* weapon = w < seat.GetWeaponCount() ? seat.GetWeaponPtr(w) : nullptr;
    // A missing weapon takes no bit, so both sides must hold the same weapon slots for the fields
    // after it to line up.
    if (weapon == nullptr) continue;
    bool sent = true;
    io.Flag(sent);
    if (reading && (io.Failed() || !sent)) continue;
    if (reading) {
      weapon->Read(io.Group());
    } else {
      weapon->Write(io.Group());
    }
  }
  if (Character* c = seat.GetCharacter()) {
    if (reading) {
      c->Read(io.Group());
    } else {
      c->Write(io.Group());
    }
  }
}

void SeatPilots::AddSends(void (*callback)(GameObject*, int), GameObject& object, int position) {
  for (Controllable* seat : object.GetControllables()) {
    if (!CarriesPilot(seat)) continue;
    if (Controllable* pilot = seat->GetPilot()) {
      if (GameObject* body = pilot->GetGameObject()) callback(body, position);
    }
    AddAimTarget(callback, *seat, position);
  }
}

void SeatPilots::AddVehicleSends(void (*callback)(GameObject*, int), GameObject& vehicle, Controllable& driver,
                                 int position) {
  if (Controllable* pilot = driver.GetPilot()) {
    if (GameObject* body = pilot->GetGameObject()) callback(body, position);
  }
  AddSends(callback, vehicle, position);
}

void SeatPilots::AddAimTarget(void (*callback)(GameObject*, int), Controllable& seat, int position) {
  const int player = seat.GetPlayerIndex();
  // The target matters only to the player who is aiming: for a seat of player 3 it is nominated
  // only while the destination is 3.
  if (player < 0 || player != NetRecordHooks::CurDst() || seat.GetController() == nullptr) return;
  if (GameObject* target = seat.GetChannelTarget(0)) callback(target, position + 1);
}
