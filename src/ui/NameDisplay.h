#pragma once
// NameDisplay: the names over other human players, one task per viewport, in network games
// whose show-names setting is on. Team mates are always tagged; enemies only while the viewer's
// current weapon channel aims at them, or when one is the viewer's killer while the death camera
// runs; bots never. A tag fades with distance as every world marker does and takes the colour
// the viewer's side holds for the tagged player's side. Occupants of a vehicle are tagged at
// the vehicle's head point; all but the first seated pilot's tags move by a fixed offset.
// Every frame decides afresh; names from the network are drawn at most 32 characters long.
//
// Main thread only.

#include "ui/HudDisplay.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvTextElement.h"

class Character;
class Controllable;

class NameDisplay : public PerViewportDisplay<NameDisplay, HudTask::kName> {
 public:
  static constexpr int kTags = 50;         // one per player slot
  static constexpr int kMaxNameUnits = 32;
  static constexpr float kXOffset = 0.51f;  // the shifted tag's screen position
  static constexpr float kYOffset = 0.54f;
  static constexpr int kPassengerPilotType = 2;

  NameDisplay();
  ~NameDisplay() override;

  // In a network game with names shown: starts the tasks of the views in use and puts the tags
  // on their screens; otherwise nothing runs.
  static void Init(int views);
  // End of a mission: the texts release their glyphs and the tasks go.
  static void Reset();

  bool Update(float dt) override;

  // How many occupied passenger-pilot seats come before the character's own seat in the
  // vehicle (all of them when his seat is not one); above 0 moves his tag by the offset.
  static int SeatsBefore(const Character& character);

  VuvScreenGroupElement mTagGroups[kTags];
  VuvTextElement mTagTexts[kTags];
};
