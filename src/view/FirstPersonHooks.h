#pragma once
// FirstPersonHooks: what the first-person view models ask of the layers above the cameras (the
// level loader, the units and their weapons, the screen transitions). The spine installs them
// at start-up; a hook that is not installed answers as a game without first-person data: no
// file is read, no unit can be described, nothing is drawn for a weapon.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class Controllable;
class GameObject;
class Trackable;
class VekHandled;
class Weapon;

// One weapon channel of a unit as the view model sees it.
struct FirstPersonWeapon {
  Weapon* weapon = nullptr;  // null: the channel is empty
  int state = 0;             // the weapon's state (1 to 3 fire, 5 reload)
  bool fired = false;        // a shot was signalled and not yet taken by the view model
  int animType = 0;          // index into the soldier animation's weapon names
};

// What one simulation update of the view model reads of its unit.
struct FirstPersonUnit {
  enum Kind : int { kSoldierUnit = 0, kGorvakUnit = 1, kVehicleUnit = 2 };
  Kind kind = kSoldierUnit;
  bool walker = false;              // a walker's cockpit sways with its root joint
  int activeChannel = 0;            // 0 or 1
  FirstPersonWeapon channels[2];
  float speedSquared = 0.0f;        // squared horizontal speed, (m/s)^2
  bool moving = false;              // a movement value of the unit is not 0
  float smoothingRate = 0.0f;       // orientation smoothing, 1/s (0 or less: none)
  bool suppressDrawing = false;     // the unit hides its first-person model
  const GameObject* body = nullptr; // ignored by the shadow ray
  bool hasRootJoint = false;        // a walker's "bone_root" translation, model space
  VekVector3 rootJoint{0.0f, 0.0f, 0.0f};
  const Trackable* trackable = nullptr;  // how the unit sets its camera up (a cockpit starts so)
};

struct FirstPersonHooks {
  // First person is enabled for the mission ("/firstperson").
  static bool (*firstPersonEnabled)();
  // Reads a level file by its name below the level folder ("FPM/hands.lvl"); false when it is
  // missing or refused.
  static bool (*readDataFile)(const char* name);
  // Fills what the view model reads of a unit; false when the unit cannot be described.
  static bool (*describeUnit)(Controllable* unit, FirstPersonUnit& out);
  // The view model took a weapon's shot signal.
  static void (*clearFired)(Weapon* weapon);
  // Draws a weapon at a matrix in first person, white, with the render flags.
  static void (*renderWeapon)(Weapon* weapon, const VekMatrix& matrix, uint32_t flags);
  // The view's followed unit hides its hands (a state without first-person view, or its
  // target information says so).
  static bool (*hideHands)(int view);
  // Starts a view's screen transition of a kind.
  static void (*startTransition)(int view, int kind);
  // The client frame time, seconds.
  static float (*clientDeltaTime)();
  // A view model switched off while it showed the unit: a vehicle (neither soldier nor Gorvak)
  // forgets the player that looked out of it (its second player index becomes -1).
  static void (*viewLeftUnit)(Controllable* unit);
  // A cockpit shows a unit: a vehicle (neither soldier nor Gorvak) takes back the player that
  // looks out of it (its second player index) from the object that pilots it.
  static void (*cockpitShowsUnit)(Controllable* unit);
  // The game object a unit belongs to, as the registry of live objects knows it (null when it
  // has none). A unit the view model remembers from an earlier frame is told anything only
  // while that object lives: the unit may have gone since.
  static const VekHandled* (*unitObject)(Controllable* unit);

  static void Reset();

  static bool Enabled() { return firstPersonEnabled == nullptr || firstPersonEnabled(); }
  static bool ReadDataFile(const char* name) { return readDataFile && readDataFile(name); }
  static bool DescribeUnit(Controllable* unit, FirstPersonUnit& out) {
    return unit != nullptr && describeUnit && describeUnit(unit, out);
  }
  static bool HideHands(int view) { return hideHands && hideHands(view); }
  static float ClientDeltaTime() { return clientDeltaTime ? clientDeltaTime() : 0.0f; }
  static void ViewLeftUnit(Controllable* unit) {
    if (unit != nullptr && viewLeftUnit) viewLeftUnit(unit);
  }
  static const VekHandled* UnitObject(Controllable* unit) {
    return unit != nullptr && unitObject ? unitObject(unit) : nullptr;
  }
  static void CockpitShowsUnit(Controllable* unit) {
    if (unit != nullptr && cockpitShowsUnit) cockpitShowsUnit(unit);
  }
};
