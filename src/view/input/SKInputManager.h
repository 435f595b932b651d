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
  static void EnableRumble(int player, bool on);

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
    bool rumble = true;
    int32_t padPort = -1;
  };
  int32_t mPlayers = 0;
  Slot mSlots[kSlotCount];
  bool mMissing = false;
};
