#pragma once
// SKInputManager: the game's front door for player input. Once per frame (Update) it binds
// the pads, the mouse and the keyboard to the player slots, lets the device layer poll every
// device, and has each slot's raw inputs turned into the slot's processed inputs (the move)
// and menu inputs. Everything else reaches a player's input through it: the mission frame
// takes slot 0's ProcessedInputs as the move, the screen manager reads the GUIInputs, the
// profile reaches the RawControllerInputs.
//
// This platform has one player slot. A caller that asks for another slot (the second view of
// a split screen) gets one shared empty record (zeros, no devices), with a warning the first
// time, instead of a read past the slot table.
//
// The manager is a member of the input event chain. Main thread only.

#include <cstdint>

#include "ai/ProcessedInputs.h"
#include "ui/elements/VuvInputEventHandler.h"
#include "view/input/GUIInputs.h"
#include "view/input/RawControllerInputs.h"
#include "view/input/Rumble.h"

class SKInputManager : public VuvInputEventHandler {
 public:
  static constexpr int kSlotCount = 1;

  static SKInputManager s_instance;

  // Per state: the number of players; slot 0 wired to pad 0 and its outputs, the processed
  // inputs cleared every frame, chat closed.
  static void Create(int players);
  static void Destroy() {}
  // The frame's input pass over t seconds (the time the moves about to be submitted cover).
  static bool Update(float t);
  // The binding pass (called by Update).
  static void BindPlayerInput();
  static int CountControllers();
  static bool AnyMissing() { return s_instance.mMissing; }
  static void UnbindController(int player);
  static void SetAutoAcquire(bool on) { sAutoAcquire = on; }
  // --- Rumble front end -------------------------------------------------------------------
  // The enabled flag of a slot's rumble (the profile's option).
  static void EnableRumble(int player, bool on);
  // Slot 0's rumble stops.
  static void StopAllRumble();
  // Requests by player. In network play they count only while the client world runs (a request
  // made while the host world is simulated is dropped); a player without a local pad
  // (NetGame::GetJoystickIndex below 0) changes nothing. The float forms take the light
  // duration, the heavy duration, the heavy strength, the light strength, the light delay and
  // the heavy delay (then the light and heavy decays), and hand the strengths on light first.
  static void StopIntermittentRumble(int player);
  static void SetConstantRumble(int player, float lightDuration, float heavyDuration,
                                float heavyStrength, float lightStrength, float lightDelay,
                                float heavyDelay);
  static void SetRumbleAndDecay(int player, float lightDuration, float heavyDuration,
                                float heavyStrength, float lightStrength, float lightDelay,
                                float heavyDelay, float lightDecay, float heavyDecay);
  static void SetRumble(int player, float lightDuration, float heavyDuration, float heavyStrength,
                        float lightStrength, float lightDelay, float heavyDelay);
  static void SetRumble(int player, const RumbleDesc& desc);
  // The rumble of a slot (a slot outside the table reads a shared idle one).
  static const Rumble& GetRumble(int slot);

  static RawControllerInputs* GetPlayerJoystick(int slot);
  static ProcessedInputs* GetPlayerInputs(int slot);
  static GUIInputs* GetPlayerGuiInputs(int slot);
  // The slot's input mode back to on foot.
  static void ResetInputMode(int slot);
  // The default key bindings of mode k (43 x 2 values); null for k outside 0 .. 2.
  static const uint16_t* GetDefaultBindingSet(int k);

  static int32_t sActiveControllers[kSlotCount];  // pad port bound to each slot, -1 none
  static bool sAutoAcquire;
  static bool sIgnoreMissing;
  static bool sAllowBind2nd;
  // The screen manager reads every controller (installed by the program; tests set it).
  static bool (*sReadAllControllers)();
  // Demo builds that need no press of start bind the highest connected pad.
  static bool sDemoNoPressStart;

  // Every static back to start-up (tests).
  static void Reset();

 private:
  struct Slot {
    RawControllerInputs raw;
    ProcessedInputs processed;
    GUIInputs gui;
    Rumble rumble;
    int32_t padPort = -1;
  };
  // The slot whose rumble a player's request moves; null when the request is dropped.
  static Slot* RumbleSlot(int player);

  int32_t mPlayers = 0;
  Slot mSlots[kSlotCount];
  bool mMissing = false;
};
