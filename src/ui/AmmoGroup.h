#pragma once
// AmmoGroup: the top-left part of a status display, mirroring the health group. Two panels, one
// per weapon channel of what the local player controls (0 primary, 1 secondary), each showing
// the selected weapon: its icon, its name for two seconds after a change, and the bullets left
// in the clip and in reserve, or for a weapon without ammunition a heat gauge; a charging
// weapon shows its charge. The group brightens and dims like the health group.
//
// Owned by its status display, which calls Update only while it shows the group. Main thread.

#include <cstdint>

#include "ui/detail/HudGroupFade.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvTextElement.h"

class Controllable;
class StatusDisplay;
class Weapon;

class AmmoGroup : public VuvScreenGroupElement {
 public:
  // A panel's layout: position in the group, background size and texture rectangle, the count
  // position, and the bar's position, size and texture rectangle (relative to the panel).
  struct Data {
    float panelX, panelY;
    float backgroundWidth, backgroundHeight;
    float backgroundU0, backgroundV0, backgroundU1, backgroundV1;
    float countX, countY;
    float barX, barY, barWidth, barHeight;
    float barU0, barV0, barU1, barV1;
  };
  static const Data sPrimaryData, sSecondaryData;
  static constexpr float s_fAmmoAngle = 30.0f;  // degrees about (0, 1, 0)
  static constexpr float sAmmoScale = 40.0f;

  class Group : public VuvScreenGroupElement {
   public:
    Group(AmmoGroup* owner, int channel, const Data* layout);
    ~Group() override;
    void Init();
    void Update(Controllable* controllable, float dt);

    AmmoGroup* mOwner;
    int mChannel;
    const Data* mLayout;
    VuvBitmapElement mBackground;
    VuvBitmapElement mIcon;
    VuvGroupElement mNameGroup;
    VuvTextElement mName;
    VuvTextElement mNameShadow;
    VuvTextElement mClipCount;
    VuvTextElement mSeparator;
    VuvTextElement mReserveCount;
    float mNameFade = 0.0f;
    VuvBitmapElement mBar;
    int32_t mLastClipCount = 0, mLastReserveCount = 0;
    const Weapon* mLastWeapon = nullptr;

   private:
    void UpdateName(Controllable* controllable, const Weapon& weapon, float dt);
    // The bar at fraction f of its length, its texture cut alike.
    void SizeBar(float f);
  };

  explicit AmmoGroup(StatusDisplay* owner);
  ~AmmoGroup() override { RemoveAllElements(); }

  void Init();
  void Bind(int view);
  void Update(float dt);

  hud_detail::GroupFade mFade;
  StatusDisplay* mOwner;
  Group mPrimary;
  Group mSecondary;
  const Controllable* mLastControllable = nullptr;
};
