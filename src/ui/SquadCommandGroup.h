#pragma once
// SquadCommandGroup: the squad-order panel of a status display, at the bottom right of the view:
// the four orders of the set the player just used (field, driver, passenger or gunner), the one
// he gave opaque and the other three at half alpha, fading out over two seconds.
//
// The order texts are looked up once per mission (FillCommands) and shared by every panel; a
// missing text shows an empty slot. Main thread only.

#include <cstdint>

#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvTextElement.h"

class SquadCommandGroup : public VuvScreenGroupElement {
 public:
  static constexpr int kContexts = 4;
  static constexpr int kOrders = 4;
  static constexpr float sPosX = -120.0f, sPosY = -50.0f;  // pixels from the screen point
  static constexpr float sRelativeX = 1.0f, sRelativeY = 1.0f;
  static constexpr float sFadeSpeed = 0.5f;  // fade units per second
  static const char* const sContexts[kContexts];
  static const char* const sOrders[kOrders];
  // [context][order]: the localized texts, null when the level has none.
  static inline const uint16_t* sCommands[kContexts][kOrders] = {};

  SquadCommandGroup();
  ~SquadCommandGroup() override { RemoveAllElements(); }

  // Looks up "game.squadcommand.<context>.<order>" for every pair.
  static void FillCommands();
  // The fonts of the four slots.
  void Init();
  // Shows the set of context c (0 field, 1 driver, 2 passenger, 3 gunner) with slot s (0 up,
  // 1 down, 2 right, 3 left) opaque; a context outside 0..3 is refused with a warning.
  void SetCommand(int context, int slot);
  // One frame of the fade (only while shown).
  void Update(float dt);

  VuvTextElement mCommands[kOrders];
  float mFade = 1.0f;
};
