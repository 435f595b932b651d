#pragma once
// StatusDisplay: the HUD display that shows a local player the state of what he controls, one
// per viewport. It owns five top-level groups on its view's screen: the health group (top
// right), the ammunition group (top left), the out-of-bounds warning (a pulsing red text in the
// middle while his unit is outside the battlefield), the damage arrows (a bar along one edge of
// the view lit by a hit from that side, fading out over a second) and the squad-order panel
// (bottom right).
//
// It binds to the character of its viewport's player while he has a unit and the match runs,
// and shows the health and ammunition groups exactly in the frames it updates them; the
// warning, arrows and panel keep their state between frames. Damage code and squad orders reach
// a display by the player's controller (the viewport) through the hooks the program installs.
// Main thread only.

#include "core/VekVector3.h"
#include "ui/AmmoGroup.h"
#include "ui/HealthGroup.h"
#include "ui/HudDisplay.h"
#include "ui/SquadCommandGroup.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvTextElement.h"

class Character;
class Controllable;
class StatusDisplay;
class Weapon;

// The pulsing warning shown while the player's unit is outside the battlefield: an undamped
// spring of the text's alpha around 128.
class OutOfBoundsGroup : public VuvScreenGroupElement {
 public:
  explicit OutOfBoundsGroup(StatusDisplay* owner);
  ~OutOfBoundsGroup() override { RemoveAllElements(); }
  void Update(float dt);

  StatusDisplay* mOwner;
  VuvTextElement mText;
  float mAlpha = 0.0f;
  float mAlphaVelocity = 0.0f;
};

// The four damage arrows: right, bottom, left and top edge of the view.
class DamageArrowGroup {
 public:
  struct Placement {
    float screenX, screenY, offsetX, offsetY, rotation;
  };
  class Arrow : public VuvScreenGroupElement {
   public:
    Arrow();
    ~Arrow() override { RemoveAllElements(); }
    VuvBitmapElement mBar;
    float mFade = 1.0f;
  };
  static constexpr float sWidth = 128.0f, sHeight = 16.0f, sFadeSpeed = 1.0f;
  static const Placement sData[4];

  DamageArrowGroup();
  // Lights the arrow of a damage direction given in the unit's own frame (x right, y up, z
  // ahead); a direction from behind lights none.
  void SetDirection(const VekVector3& direction);
  void Update(float dt);

  Arrow mArrows[4];
};

class StatusDisplay : public PerViewportDisplay<StatusDisplay, HudTask::kStatus> {
 public:
  StatusDisplay();
  ~StatusDisplay() override;

  // Fonts, textures and texts of the level; the squad orders' texts for every display.
  void Init();
  // Hands the five groups to the viewport's view and activates the task.
  static void Bind(int viewport);
  void SetEnabled(bool on) override;
  bool Update(float dt) override;

  // The repair tool a local controller's display shows (null: none).
  static void SetRepairTool(int joystickIndex, const Weapon* tool);
  // The squad-order panel of a local controller's display; null outside the local views.
  static SquadCommandGroup* GetSquadGroup(int joystickIndex);
  // A hit on a local controller's unit, the direction in the unit's own frame.
  static void ShowDamageDirection(int joystickIndex, const VekVector3& direction);

  // What a character controls now: his remote unit, else his vehicle, else his unit.
  static Controllable* CurrentControllable(const Character* character);
  Character* GetBoundCharacter() const { return mBoundCharacter; }
  bool IsCharacterBound() const { return mBound; }

  HealthGroup mHealth;
  AmmoGroup mAmmo;
  OutOfBoundsGroup mOutOfBounds;
  DamageArrowGroup mArrows;
  SquadCommandGroup mSquad;

 private:
  void Release();
  // The five groups, for attaching and detaching.
  template <class F>
  void ForEachGroup(F f) {
    f(static_cast<VuvScreenGroupElement&>(mHealth));
    f(static_cast<VuvScreenGroupElement&>(mAmmo));
    f(static_cast<VuvScreenGroupElement&>(mOutOfBounds));
    for (DamageArrowGroup::Arrow& arrow : mArrows.mArrows) f(static_cast<VuvScreenGroupElement&>(arrow));
    f(static_cast<VuvScreenGroupElement&>(mSquad));
  }

  Character* mBoundCharacter = nullptr;
  bool mBound = false;
};
