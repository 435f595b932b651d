/*
 * Fills a four-slot order panel and runs its fade. FillCommands has to run before SetCommand can
 * show any words, as it fills the static text table that every panel reads; Init gives the slots
 * their font. SetCommand writes one context's four texts, marks the given order and restarts the
 * fade, and Update then lowers the alpha until the panel hides itself.
 */
#include "ui/SquadCommandGroup.h"

#include <cmath>
#include <cstdio>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "ui/detail/HudGroupFade.h"
#include "ui/elements/LocalizeDB.h"

const char* const SquadCommandGroup::sContexts[kContexts] = {"field", "driver", "passenger", "gunner"};
const char* const SquadCommandGroup::sOrders[kOrders] = {"up", "down", "right", "left"};

namespace {

struct SlotLayout {
  float x, y;
  TextHAlignT h;
  TextVAlignT v;
};
// Slot i shows order i: above, below, right and left of the panel's point.
constexpr SlotLayout kSlots[SquadCommandGroup::kOrders] = {
    {0.0f, -25.0f, 2, 1}, {0.0f, 25.0f, 2, 0}, {25.0f, 0.0f, 0, 2}, {-25.0f, 0.0f, 1, 2}};


}  // namespace

SquadCommandGroup::SquadCommandGroup() {
  for (int i = 0; i < kOrders; ++i) {
    VuvTextElement& text = mCommands[i];
    const SlotLayout& slot = kSlots[i];
    text.SetPosition(slot.x, slot.y);
    text.mTextStyle = 1;
    text.SetTextAlign(slot.h, slot.v);
    if (slot.h == 0) {
      // A left-aligned slot gets a box reaching the panel's edge, centred on its row.
      text.SetTextBox(static_cast<uint16_t>(std::fabs(sPosX) - std::fabs(slot.x)),
                      static_cast<uint16_t>(std::fabs(sPosY)));
      // Half of the 50-unit box height is taken off y: the right slot's box is 120 - 25 = 95 wide
      // and starts at (25, -25).
      text.SetPosition(slot.x, slot.y - 0.5f * std::fabs(sPosY));
    }
    AddElement(&text);
  }
  mVisible = false;
  mFade = 1.0f;
  SetPosition(sPosX, sPosY);
}

void SquadCommandGroup::FillCommands() {
  for (int c = 0; c < kContexts; ++c) {
    for (int o = 0; o < kOrders; ++o) {
      char key[64];
      std::snprintf(key, sizeof key, "game.squadcommand.%s.%s", sContexts[c], sOrders[o]);
      sCommands[c][o] = LocalizeDB::Find(VekHash(key).Get(), true);
    }
  }
}

void SquadCommandGroup::Init() {
  for (VuvTextElement& text : mCommands) text.SetFont("gamefont_tiny");
}

void SquadCommandGroup::SetCommand(int context, int slot) {
  if (context < 0 || context >= kContexts) {
    VEK_WARN("SquadCommandGroup: order context %d is not 0 to 3", context);
    return;
  }
  for (int i = 0; i < kOrders; ++i) {
    const uint16_t* text = sCommands[context][i];
    // A missing text is replaced by the empty one, so the slot cannot keep a word from the set
    // shown before.
    mCommands[i].SetText(text ? text : hud_detail::kEmptyText);
    // A slot outside 0 to 3 matches no i and leaves all four texts at 127.
    mCommands[i].mColor.a = i == slot ? 255 : 127;
  }
  mVisible = true;
  mFade = 1.0f;
  BringToFront();
}

void SquadCommandGroup::Update(float dt) {
  if (!mVisible) return;
  mFade -= dt * sFadeSpeed;
  // Tested before the cast, so a negative fade never reaches the 8-bit alpha; one second after
  // SetCommand the alpha is about 127.
  if (mFade < 0.0f) {
    mFade = 0.0f;
    mVisible = false;
  } else {
    mColor.a = static_cast<uint8_t>(mFade * 255.0f);
  }
}
