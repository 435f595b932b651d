#pragma once
// PlayerController: the controller of a unit a human drives. Once per turn, before any AI
// controller, it reads that player's move of the turn (GameHooks::PlayerInputs), turns it into the
// controllable's four axes, its 14 button trackers and its two weapon-switch values, keeps the
// targets of both weapon channels up to date (auto-targeting and lock-on) and helps a game-pad
// player keep his aim on the tracked target. It runs on the host for every player and, during
// a client's prediction, for that client's own players.
//
// The move record is not owned. Instances come from the "PlayerController" pool. Main thread
// only.

#include <cstddef>

#include "ai/Controller.h"

class Controllable;
class GameObject;
class Weapon;
struct ProcessedInputs;

class PlayerController : public Controller {
 public:
  static constexpr uint32_t rttiHashPlayerController = VekHash("PlayerController").Get();
  // The controllable's trackers: buttons 0..11, then the two switch buttons.
  static constexpr int kTrackerCount = 14;
  static constexpr int kTransportVehicleType = 5;  // the cargo transport

  // Cleared while the game is paused (and during a matchmaking login): a local player's unit
  // then gets cleared controls; remote players' units are still driven.
  static inline bool sEnabled = true;

  // What the controller asks of the layers above the game; tests install their own. A hook that
  // is not installed does nothing and answers false.
  struct Hooks {
    // Hands a local player's input scheme (0 soldier or rolling droid, 1 other vehicle, 2 flyer
    // without strafing) to the input layer.
    void (*setInputScheme)(int joystick, int scheme) = nullptr;
    // Whether that local player's pause menu is open.
    bool (*isPauseMenuOpen)(int joystick) = nullptr;
    // The current profile's auto-aim option (single-player games).
    bool (*profileAutoAim)() = nullptr;
  };
  static void SetHooks(const Hooks& hooks);
  static const Hooks& GetHooks();

  // Reads the move record of the unit's player; a vehicle position notes the turn its human
  // entered (the host refuses his exit button for 10 turns).
  explicit PlayerController(Controllable* unit);
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashPlayerController || Controller::IsRtti(hash);
  }
  // Pool blocks ("PlayerController"; 50 by default).
  static void* operator new(size_t size);
  static void operator delete(void* block);

  // One turn; dt: turn time in seconds.
  void Update(float dt) override;
  Controllable* GetUnit() const { return GetControllable(); }
  // The accumulated first look axis (-1..1), which the rolling droid reads.
  float GetMouseBuildup() const { return mMouseBuildup; }
  // The rolling droid winds the build-up down while the mouse rests.
  void SetMouseBuildup(float buildup) { mMouseBuildup = buildup; }
  float GetAutoAimStrength() const { return mAutoAimStrength; }
  bool IsCargoArmed() const { return mCargoArmed; }
  // A transport pilot's cargo: armed while landing, deployed once landed near a post that is
  // not his side's.
  // A human transport pilot's passengers get out when he lands near a post that is not his
  // side's (armed by the landing, acted on at touch-down).
  void DeployCargo();
  // The game-pad aim help (nothing in mouse mode): halves the look axes while a lock target is
  // tracked, compensates strafing, and pulls toward the target while auto-aim holds.
  void UpdateTrackTarget(float dt, bool mouseMode, float& a0, float& a1, float& a2, float& a3);
  // The targeting of one weapon channel (0 or 1).
  void UpdateChannelTarget(int channel);

 private:
  // Whether the enter/exit button passes this turn (network games only refuse it).
  bool EnterExitAllowed(bool pressed) const;

  ProcessedInputs* mInputs;
  float mMouseBuildup = 0.0f;    // -1..1
  bool mCargoArmed = false;
  float mAutoAimStrength = 0.0f; // 1 while firing with auto-aim, then falls by dt
};
