#pragma once
// SeatPilots: the parts of an object record that every seat-carrying object shares. Who sits in
// which seat (per seat of pilot type vehicle or remote, in seat-list order, the character of its
// pilot), the player fields of a driven position (turn ramp, zoom flag, the first two weapons
// and the character, these three only to the player's own machine or in a full state), and the
// objects that must travel with a vehicle in the send list. The reader moves pilots and
// characters so that one unit never sits in two seats. Main thread only.

#include "entity/Controllable.h"

class GameObject;
class Weapon;
class NetFieldIo;

namespace SeatPilots {

// A button record: its edge as a signed byte, then its tap count in 4 bits.
void ButtonField(NetFieldIo& io, Controllable::Button& button);
// Whether the player-only fields of a player's unit travel: in a full state, or to (writer) or
// on (reader) the machine where that player sits.
bool PlayerBlock(const NetFieldIo& io, int player);
// A reader's controller follows the host's has-controller flag as it changes (a client builds
// none for a bot or another machine's player, so the presence of one cannot stand for the flag;
// netFlag keeps the flag last read): a 0 after a 1 clears the controls and releases the
// controller, a 1 after a 0 clears them and runs the unit's own SetupController. True when it
// set one up.
bool FollowController(Controllable& unit, bool hasController, bool& netFlag);
// A weapon slot's state behind a bit saying the slot holds a weapon: written, or read into the
// copy's weapon of that slot (null: none). A 1 for a slot that holds none on the copy cannot be
// read past: the rest of the record is refused (a warning names the slot). False once the
// reader has failed.
bool HeldWeaponField(NetFieldIo& io, Weapon* weapon, int slot);
// The seat pilots of the object: written, or read and applied.
void Fields(NetFieldIo& io, GameObject& object);
// One seat's pilot (the character of its pilot) as Fields moves it: the old pilot's character
// forgets the seat, the new one leaves any other seat of the object first.
void SeatField(NetFieldIo& io, GameObject& object, Controllable& seat);
// The player fields of a driven position (nothing without a player).
void PlayerFields(NetFieldIo& io, Controllable& seat);
// Per seat of pilot type vehicle or remote: its pilot at the position; for the seat of the
// destination's player that has a controller, its channel-0 aim target right after it.
void AddSends(void (*callback)(GameObject*, int), GameObject& object, int position);
// A vehicle's nominations: the pilot of its own seat (the driver's), then AddSends.
void AddVehicleSends(void (*callback)(GameObject*, int), GameObject& vehicle, Controllable& driver,
                     int position);
// The seat's channel-0 aim target right after the position, when the seat is the destination's
// player's and has a controller; a target that is gone is emptied and nominates nothing.
void AddAimTarget(void (*callback)(GameObject*, int), Controllable& seat, int position);

}  // namespace SeatPilots
