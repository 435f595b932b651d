#pragma once
// The rules that passenger seats and mounted turrets share as positions of a vehicle or an
// armed building: which controls they read, the controller a new pilot gets, the pilot's exit
// and move to another position, squad orders, and the first-person view of the seat's player.

#include <cstddef>
#include <cstdint>

#include "entity/Controllable.h"

class MemoryPool;
class Trackable;

namespace entity_detail {

// Controls of a seat or turret (buttons of its Controllable); the switches 0 and 1 are its
// two analogue values, axes 2 and 3 its yaw and pitch.
constexpr int kReloadButton = 2;
constexpr int kExitButton = 5;
constexpr int kZoomButton = 6;
constexpr int kViewButton = 7;
constexpr int kFirstOrderButton = 8;  // four squad-order controls, 8..11
constexpr int kYawAxis = 2;
constexpr int kPitchAxis = 3;
// What a position tells the first-person view: its kind (a controllable) and "no model".
constexpr int kViewObjectControllable = 1;
constexpr int kNoFirstPersonModel = -2;

// A block of a position's pool (sized for blockSize bytes when the pool has no size yet); a full
// pool lends one of the current heap, and an exhausted heap ends the program.
void* PositionBlock(MemoryPool& pool, uint32_t blockSize, size_t size);

// A control in state 1: it went down this turn.
inline bool Pressed(const Controllable& c, int button) { return c.GetButton(button).counter == 1; }

// A pilot arrived: a player's pilot gets a player controller and his camera follows the
// position; a bot gets a stationary AI controller except in a client world; then the controls
// are cleared. Nothing without a pilot.
void SetupPositionController(Controllable& position, Trackable& trackable);

// The view control toggles the pilot's first person (when a camera follows the position).
void ToggleFirstPerson(const Controllable& position, const Trackable& trackable);

// The pilot leaves when leave is set (by the position's pilot kind: 2 exits the vehicle, 3 the
// remote unit); otherwise analogue value 0 moves him to the next or previous position of an
// owner with more than one.
void PilotExitOrCycle(Controllable& position, bool leave);

// The first pressed order control, if any, is shouted: types 0, 2, 4 (naming the owner) and 5.
void ShoutSquadOrder(Controllable& position);

// The position's player's local view index when the player is seen in first person through
// it and this is not the host world of network play; else -1.
int LocalFirstPersonView(const Controllable& position, const Trackable& trackable);

// A position that dies returns its local player's first-person view to third person (not
// from the host world of network play, which shows no views).
void LeaveFirstPerson(const Controllable& position, const Trackable& trackable);

}  // namespace entity_detail
