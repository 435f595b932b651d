/*
 * Binds pads, the mouse and ready keyboards to the player slots once a frame, has the device layer
 * poll them, lets slot 0's raw record read the fresh values, and then advances the rumble
 * envelopes. Create wires that raw record to the processed and menu outputs which the getters hand
 * out. Binding follows sActiveControllers: while slot 0 has no recorded port and sIgnoreMissing is
 * off, slot s simply takes pad s. Rumble requests pass through RumbleSlot, which finds the slot
 * for a player or drops the request. The slots and the static switches are shared by these calls,
 * and Reset puts them back together.
 */
#include "view/input/SKInputManager.h"

#include "core/VekError.h"
#include "net/game/NetGame.h"
#include "view/input/InputHooks.h"
#include "view/input/VuvInputManager.h"
#include "view/input/VuvJoystick.h"
#include "view/input/VuvKeyboard.h"
#include "view/input/VuvMouse.h"

namespace {

// What a caller gets for a slot beyond the table: zeros and no devices, renewed at every
// request so that nothing written into it lasts.
struct EmptySlot {
  RawControllerInputs raw;
  ProcessedInputs processed;
  GUIInputs gui;
};
// One record serves every bad slot number, so a pointer handed out earlier sees its contents wiped
// by the next bad request.
EmptySlot sEmpty;
bool sWarnedSlot = false;

// On failure this also renews sEmpty, so the getters have to call it before they hand out a
// pointer into that record. The warning is given once and not again until Reset clears the flag.
bool ValidSlot(int slot) {
  if (slot >= 0 && slot < SKInputManager::kSlotCount) return true;
  if (!sWarnedSlot) {
    VEK_WARN("input: no player slot %d on this platform", slot);
    sWarnedSlot = true;
  }
  sEmpty = EmptySlot{};
  return false;
}

// The range test comes before the cast to uint8_t: port 256 would otherwise wrap to 0 and pass for
// the first pad. GetJoystick returns null while no devices are open, which counts as not
// connected.
bool PadConnected(int port) {
  if (port < 0 || port >= VuvInputManager::kMaxJoysticks) return false;
  const VuvJoystick* pad = VuvInputManager::GetJoystick(static_cast<uint8_t>(port));
  return pad && pad->IsConnected();
}

}  // namespace

SKInputManager SKInputManager::s_instance;
// The initialiser names element 0 alone, which is the whole table at one slot; further elements
// would start at 0, a valid port, instead of -1.
int32_t SKInputManager::sActiveControllers[kSlotCount] = {-1};
bool SKInputManager::sAutoAcquire = false;
bool SKInputManager::sIgnoreMissing = false;
bool SKInputManager::sAllowBind2nd = true;
bool (*SKInputManager::sReadAllControllers)() = nullptr;
bool SKInputManager::sDemoNoPressStart = false;

void SKInputManager::Reset() {
  for (int32_t& port : sActiveControllers) port = -1;
  sAutoAcquire = false;
  sIgnoreMissing = false;
  sAllowBind2nd = true;
  sReadAllControllers = nullptr;
  sDemoNoPressStart = false;
  // A fresh Slot also loses the wiring that Create made between the raw record and its outputs, so
  // Create has to run again afterwards.
  for (Slot& slot : s_instance.mSlots) slot = Slot{};
  s_instance.mPlayers = 0;
  s_instance.mMissing = false;
  sWarnedSlot = false;
}

void SKInputManager::Create(int players) {
  s_instance.mPlayers = players;
  // Keyboards and mice of an earlier set-up are gone with their devices: the next binding pass
  // hands out the current ones.
  for (Slot& each : s_instance.mSlots) {
    each.raw.mKeyboard = nullptr;
    each.raw.mMouse = nullptr;
  }
  Slot& slot = s_instance.mSlots[0];
  // Pad 0 is set without asking whether it is connected; BindPlayerInput decides anew at the next
  // Update.
  slot.raw.mPad = VuvInputManager::GetJoystick(0);
  // The raw record points into its own slot, so the slots must stay where they are while these
  // pointers are in use; as part of the static s_instance they do.
  slot.raw.mProcessed = &slot.processed;
  slot.raw.mGuiInputs = &slot.gui;
  slot.raw.mClearProcessed = true;
  s_instance.mMissing = false;
  slot.raw.CloseChatMode();
}

// With no recorded port, each slot gets the pad of its own number if that is connected. Otherwise
// slot 0 follows its recorded port, free slots may take unrecorded pads, and slots still unfilled
// lose theirs. Because this runs every frame, a pad that goes away leaves its slot on the
// following pass.
void SKInputManager::BindPlayerInput() {
  Slot* slots = s_instance.mSlots;
  const bool bound = sActiveControllers[0] >= 0 || sIgnoreMissing;
  if (!bound) {
    for (int s = 0; s < kSlotCount; ++s) {
      slots[s].raw.mPad = PadConnected(s) ? VuvInputManager::GetJoystick(static_cast<uint8_t>(s))
                                          : nullptr;
    }
  } else {
    bool filled[kSlotCount] = {};
    const int32_t port = sActiveControllers[0];
    if (port < kSlotCount) {
      // With sIgnoreMissing set and port -1, PadConnected answers false, so slot 0 gets no pad yet
      // counts as filled, and the loop below can't give it another one.
      slots[0].raw.mPad =
          PadConnected(port) ? VuvInputManager::GetJoystick(static_cast<uint8_t>(port)) : nullptr;
      slots[0].padPort = port;
      filled[0] = true;
    }
    if (sReadAllControllers && sReadAllControllers()) {
      int next = 0;
      for (int p = 0; p < VuvInputManager::kMaxJoysticks; ++p) {
        while (next < kSlotCount && filled[next]) ++next;
        if (next >= kSlotCount) break;
        bool recorded = false;
        // A pad recorded for any slot is passed over here, so that one pad can't drive two slots.
        for (int32_t active : sActiveControllers) recorded = recorded || active == p;
        if (!PadConnected(p) || recorded) continue;
        slots[next].raw.mPad = VuvInputManager::GetJoystick(static_cast<uint8_t>(p));
        slots[next].padPort = p;
        filled[next] = true;
      }
    }
    for (int s = 0; s < kSlotCount; ++s) {
      if (!filled[s]) slots[s].raw.mPad = nullptr;
    }
  }
  for (int s = 0; s < kSlotCount; ++s) {
    slots[s].raw.mMouse =
        s < VuvInputManager::GetNumMousePorts() ? VuvInputManager::GetMouse(static_cast<uint8_t>(s))
                                                : nullptr;
    if (slots[s].raw.mMouse && !slots[s].raw.mMouse->Exists()) slots[s].raw.mMouse = nullptr;
  }
  int next = 0;
  // Ready keyboards are packed from slot 0 up: one that isn't ready uses up no slot. With none
  // ready, next stays 0 and the loop after this clears slot 0.
  for (int k = 0; k < VuvInputManager::GetNumKeyboardPorts() && next < kSlotCount; ++k) {
    VuvKeyboard* keyboard = VuvInputManager::GetKeyboard(static_cast<uint8_t>(k));
    if (keyboard && keyboard->IsReady()) slots[next++].raw.mKeyboard = keyboard;
  }
  for (; next < kSlotCount; ++next) slots[next].raw.mKeyboard = nullptr;
}

// The order matters: ReadLatest needs the pointers from BindPlayerInput and the values just polled
// by the device layer. Port changes made after the binding pass first count in the next frame's
// pass. The result is always true.
bool SKInputManager::Update(float t) {
  BindPlayerInput();
  VuvInputManager::Update(t);
  if (sAutoAcquire) {
    int next = 0;
    for (int p = 0; p < VuvInputManager::kMaxJoysticks && next < kSlotCount; ++p) {
      // Connected ports are packed into the table from the lowest up; entries for which no pad is
      // left keep their old value.
      if (PadConnected(p)) sActiveControllers[next++] = p;
    }
  }
  if (sDemoNoPressStart) {
    // Counting down makes the first hit the highest connected port. Only padPort changes here; the
    // raw record keeps the pad that the binding pass gave it.
    for (int p = VuvInputManager::kMaxJoysticks - 1; p >= 0; --p) {
      if (PadConnected(p)) {
        s_instance.mSlots[0].padPort = p;
        break;
      }
    }
  }
  s_instance.mSlots[0].raw.ReadLatest(t);
  // A hook that isn't installed reads as false. Both are asked once, so every slot's envelope
  // works from the same answers.
  const bool gameOver = InputHooks::isGameOver && InputHooks::isGameOver();
  const bool attract = InputHooks::isAttractMode && InputHooks::isAttractMode();
  for (Slot& slot : s_instance.mSlots) slot.rumble.Update(t, gameOver, attract);
  return true;
}

int SKInputManager::CountControllers() {
  int count = 0;
  for (int p = 0; p < VuvInputManager::kMaxJoysticks; ++p) count += PadConnected(p) ? 1 : 0;
  return count;
}

// Players count from 1 here, so player 1 is slot 0, while EnableRumble counts from 0. Unbinding
// player 1 leaves -1 in the table, which also clears sIgnoreMissing below and returns the next
// binding pass to one pad per slot.
void SKInputManager::UnbindController(int player) {
  if (player == 1) {
    sActiveControllers[0] = -1;
    s_instance.mSlots[0].raw.ClearStartButtonPressed();
  }
  if (sActiveControllers[0] != 0) sIgnoreMissing = false;
}

void SKInputManager::EnableRumble(int player, bool on) {
  if (player >= 0 && player < kSlotCount) s_instance.mSlots[player].rumble.SetEnabled(on);
}

void SKInputManager::StopAllRumble() { s_instance.mSlots[0].rumble.StopAllRumble(); }

SKInputManager::Slot* SKInputManager::RumbleSlot(int player) {
  // Only the displaying world rumbles: the host world's turns would rumble a second time.
  if (NetGameNetworkingEnabled() && !NetGame::IsInClient()) return nullptr;
  // The joystick index, not the player number, selects the slot; with one slot only index 0 gets
  // through. The callers treat null as a dropped request.
  const int pad = NetGame::GetJoystickIndex(player);
  if (pad < 0 || pad >= kSlotCount) return nullptr;
  return &s_instance.mSlots[pad];
}

void SKInputManager::StopIntermittentRumble(int player) {
  if (Slot* slot = RumbleSlot(player)) slot->rumble.StopIntermittent();
}

// Heavy strength comes before light strength in this signature, but Rumble takes light first, so
// the two are swapped on the way. Strengths given as 0.2, 0.8 arrive as light 0.8, heavy 0.2. All
// are floats, so the compiler won't notice a wrong order. The pad handed on is the slot's current
// one and may be null.
void SKInputManager::SetConstantRumble(int player, float lightDuration, float heavyDuration,
                                       float heavyStrength, float lightStrength, float lightDelay,
                                       float heavyDelay) {
  if (Slot* slot = RumbleSlot(player)) {
    slot->rumble.SetConstantRumble(slot->raw.mPad, lightDuration, heavyDuration, lightStrength,
                                   heavyStrength, lightDelay, heavyDelay);
  }
}

void SKInputManager::SetRumbleAndDecay(int player, float lightDuration, float heavyDuration,
                                       float heavyStrength, float lightStrength, float lightDelay,
                                       float heavyDelay, float lightDecay, float heavyDecay) {
  if (Slot* slot = RumbleSlot(player)) {
    slot->rumble.SetRumbleAndDecay(slot->raw.mPad, lightDuration, heavyDuration, lightStrength,
                                   heavyStrength, lightDelay, heavyDelay, lightDecay, heavyDecay);
  }
}

void SKInputManager::SetRumble(int player, float lightDuration, float heavyDuration,
                               float heavyStrength, float lightStrength, float lightDelay,
                               float heavyDelay) {
  if (Slot* slot = RumbleSlot(player)) {
    slot->rumble.SetRumble(slot->raw.mPad, lightDuration, heavyDuration, lightStrength,
                           heavyStrength, lightDelay, heavyDelay);
  }
}

void SKInputManager::SetRumble(int player, const RumbleDesc& desc) {
  if (Slot* slot = RumbleSlot(player)) slot->rumble.SetRumbleAndDecay(slot->raw.mPad, desc);
}

const Rumble& SKInputManager::GetRumble(int slot) {
  // Static, because the function returns a reference that has to outlive the call.
  static const Rumble sIdle;
  return slot >= 0 && slot < kSlotCount ? s_instance.mSlots[slot].rumble : sIdle;
}

RawControllerInputs* SKInputManager::GetPlayerJoystick(int slot) {
  return ValidSlot(slot) ? &s_instance.mSlots[slot].raw : &sEmpty.raw;
}
ProcessedInputs* SKInputManager::GetPlayerInputs(int slot) {
  return ValidSlot(slot) ? &s_instance.mSlots[slot].processed : &sEmpty.processed;
}
GUIInputs* SKInputManager::GetPlayerGuiInputs(int slot) {
  return ValidSlot(slot) ? &s_instance.mSlots[slot].gui : &sEmpty.gui;
}

void SKInputManager::ResetInputMode(int slot) {
  if (slot >= 0 && slot < kSlotCount) s_instance.mSlots[slot].raw.mInputMode = kInputModeFoot;
}

const uint16_t* SKInputManager::GetDefaultBindingSet(int k) {
  if (k < 0 || k >= RawControllerInputs::kModeCount) return nullptr;
  // The result points at the first value of mode k's table, which the caller walks as one flat
  // run.
  return &RawControllerInputs::sDefaultKeyboardBindings[k][0][0];
}
