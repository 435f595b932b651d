#pragma once
// SquadCommands: squad orders from a unit to the friendly bots around it. A human presses a
// squad button (soldiers, drivers, seat and turret gunners) or a bot agent shouts an order of
// its own; the order plays its voice-over, lights the issuing local player's status display and
// is left as a squad command event in the mailbox of each AI controller in reach, whose
// interrupt helper turns it into a command. It also keeps the squad formation radii that
// following bots use.
//
// Entry points for agents: ShoutOrder delivers at once (a bot's orders reach others only for
// types 4 and 5, board and leave); AIShoutOrder turns a bot's follow order from a vehicle into
// a board order and shouts it with a chance. Main thread only.

#include <cstdint>

#include "core/VekHandle.h"

class Character;
class Controllable;
class GameObject;

class SquadCommands {
 public:
  // The orders, with what a receiving bot makes of them.
  enum SquadCommandType : int32_t {
    kDismissed = 0,    // a bot following or holding for this issuer ends that command
    kStandDown = 1,    // the same, from a soldier on foot
    kHold = 2,
    kFollow = 3,       // follow the issuer
    kBoard = 4,        // board the target vehicle
    kLeaveVehicle = 5, // leave the vehicle (then kept out of vehicles for 20 s)
  };
  static constexpr int kOrderTypeCount = 6;
  enum OrderContext : int32_t { kOnFoot = 0, kInVehicle = 1, kInTurret = 3 };

  // One order: who gives it, its type, the mission time (seconds) when it was made and the
  // object it names (the issuer's vehicle for type 4, the leader for type 3), else empty.
  struct SquadCommandOrder {
    SquadCommandOrder() = default;
    // Stamps the mission time.
    SquadCommandOrder(SquadCommandType orderType, Character* issuer, VekHandle<GameObject> target);
    Character* character = nullptr;
    int type = 0;
    float time = 0.0f;
    VekHandle<const GameObject> object;
  };

  // The status display's arrow for each order type.
  static constexpr int sOrderToDirection[kOrderTypeCount] = {0, 3, 1, 2, 2, 3};

  // Moving radius 0 m, stopped radius 3 m; at every state entry.
  static void Init();
  // From the mission script: the moving and the stopped formation radius (metres).
  static void SetFormationRadius(float moving, float stopped);
  static float GetMovingFormationSize() { return mFormationMovingRad; }
  static float GetStaticFormationSize() { return mFormationStoppedRad; }
  // The follow and hold commands are squad commands.
  static bool IsSquadCommand(int command);
  // 1 + the characters whose current unit follows the leader.
  static int GetGroupSize(const GameObject* leader);

  // Delivers the order: nothing once the game is over or without the issuer's unit.
  static void ShoutOrder(SquadCommandOrder& order);
  // A bot's order: a follow order from a bot in a vehicle becomes a board order for that
  // vehicle; shouted when a draw of the general generator in [0, 1) is at most chance.
  static void AIShoutOrder(SquadCommandOrder& order, float chance);
  // The voice-over, and the order on a local human issuer's status display.
  static void DoVO(SquadCommandOrder& order, OrderContext context);

  // The controllable a character acts through: its remote unit, else its vehicle position,
  // else its own unit.
  static Controllable* GetCurrentControllable(const Character* character);

  // What the orders ask of the layers above the game; tests install their own.
  struct Hooks {
    // A local player's status display shows the order: its context and the arrow.
    void (*showOrder)(int joystick, int context, int arrow) = nullptr;
  };
  static void SetHooks(const Hooks& hooks);
  static const Hooks& GetHooks();

  // Sees every order shouted, before any rule is applied; tests install one.
  using ShoutObserver = void (*)(const SquadCommandOrder& order);
  static inline ShoutObserver sShoutObserver = nullptr;

 private:
  static inline float mFormationMovingRad = 0.0f;
  static inline float mFormationStoppedRad = 3.0f;
};
