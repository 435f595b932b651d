/*
 * Shows the ammunition, heat or charge of the weapons selected in two channels. Update steps the
 * fade both panels share, looks up what the bound character controls and hands it to each panel. A
 * panel picks its channel's weapon, refreshes the name, then sets bar and counts, brightening the
 * group while a bar shows or when a count changes. What counts as new is judged against the weapon
 * and counts remembered from earlier updates, so the weapon is stored last. Bind clears that
 * memory.
 */
#include "ui/AmmoGroup.h"

#include <climits>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "rules/Character.h"
#include "ui/HudFrame.h"
#include "ui/StatusDisplay.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

// In both rectangles U runs from the larger to the smaller value, which mirrors the texture
// horizontally. Code that cuts the bar has to keep the sign of barU1 - barU0.
const AmmoGroup::Data AmmoGroup::sPrimaryData = {
    0,  0,  118, 33, 0.9765625f, 0.171875f, 0.05511811f, 0.4296875f, 66, -3,
    30, 2,  84,  13, 0.828125f,  0.0390625f, 0.171875f,  0.140625f};
const AmmoGroup::Data AmmoGroup::sSecondaryData = {
    27, 16, 84, 33, 0.9453125f, 0.4453125f, 0.2890625f, 0.703125f, 48, -3,
    32, 2,  48, 12, 0.6796875f, 0.7578125f, 0.3046875f, 0.8515625f};

namespace {

constexpr VuvColor kHeatColour(0, 152, 255, 255);

// a + b without overflow.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  // Added in 64 bits because the int32_t sum could overflow, which is undefined: INT_MAX + 5 comes
  // out as INT_MAX.
  const int64_t sum = int64_t(a) + int64_t(b);
  return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : int32_t(sum);
}

}  // namespace

AmmoGroup::AmmoGroup(StatusDisplay* owner)
    : mOwner(owner), mPrimary(this, 0, &sPrimaryData), mSecondary(this, 1, &sSecondaryData) {
  mVisible = false;
  mColor.a = 204;
  VekMatrix matrix;
  matrix.SetRotateArbitraryAxis(s_fAmmoAngle * hud_detail::kDegrees, VekVector3{0.0f, 1.0f, 0.0f});
  matrix.GetTranslation() = VekVector3{0.0f, 21.0f, sAmmoScale};
  if (HudFrame::Views() > 1) matrix.Scale(0.7f, 0.7f, 0.7f);
  SetMatrix(matrix);
  AddElement(&mPrimary);
  AddElement(&mSecondary);
}

void AmmoGroup::Init() {
  mPrimary.Init();
  mSecondary.Init();
}

// Forgetting the weapon makes the next update treat the selected one as new, so its name shows
// again. The parent check keeps a repeated Bind from adding the group twice.
void AmmoGroup::Bind(int view) {
  for (Group* group : {&mPrimary, &mSecondary}) {
    group->mLastClipCount = group->mLastReserveCount = 0;
    group->mLastWeapon = nullptr;
  }
  if (!HasParent()) VuvInterfaceScreen::AddInterfaceElement(view, this, 0.0f, 0.0f, true);
}

void AmmoGroup::Update(float dt) {
  // Stepped before the panels run, so a Brighten they call reaches the alpha at the next update.
  mColor.a = mFade.Step(dt);
  Controllable* controllable = StatusDisplay::CurrentControllable(mOwner->GetBoundCharacter());
  // A change of controllable counts as a change of weapon in both channels, which restarts the
  // name display even if the weapon pointer happens to be equal.
  if (controllable != mLastControllable) {
    mPrimary.mLastWeapon = mSecondary.mLastWeapon = nullptr;
    mLastControllable = controllable;
  }
  mPrimary.Update(controllable, dt);
  mSecondary.Update(controllable, dt);
}

AmmoGroup::Group::Group(AmmoGroup* owner, int channel, const Data* layout)
    : mOwner(owner), mChannel(channel), mLayout(layout) {
  const Data& d = *layout;
  SetPosition(d.panelX, d.panelY);
  mBackground.SetRect(d.backgroundWidth, d.backgroundHeight, 0, 0);
  AddElement(&mBackground);
  AddElement(&mNameGroup);
  mNameGroup.SetPosition(123.0f, 1.0f);
  mNameShadow.SetTextAlign(0, 0);
  mNameShadow.mColor = VuvColor(0, 0, 0, 207);
  mNameShadow.SetPosition(0.0f, 0.0f, 3.0f);
  mName.SetTextAlign(0, 0);
  mNameGroup.AddElement(&mNameShadow);
  mNameGroup.AddElement(&mName);
  mIcon.SetRect(24.0f, 24.0f, 2.0f, 2.0f);
  mIcon.SetPosition(6.0f, 3.0f);
  AddElement(&mIcon);
  mBar.SetRect(d.barWidth, d.barHeight, 0, 0);
  mBar.SetPosition(d.barX, d.barY);
  AddElement(&mBar);
  const TextHAlignT alignments[3] = {1, 2, 0};
  VuvTextElement* counts[3] = {&mClipCount, &mSeparator, &mReserveCount};
  for (int i = 0; i < 3; ++i) {
    counts[i]->SetTextAlign(alignments[i], 0);
    counts[i]->mTextStyle = 1;
    // The three texts start 3 units apart: for the primary panel the clip count is at 66, the
    // separator at 69 and the reserve at 72. Update later moves the two counts but leaves the
    // separator here.
    counts[i]->SetPosition(d.countX + 3.0f * float(i), d.countY);
    AddElement(counts[i]);
  }
}

// The children are members of this object, so they are taken out of their groups here, while they
// still exist.
AmmoGroup::Group::~Group() {
  mNameGroup.RemoveAllElements();
  RemoveAllElements();
}

void AmmoGroup::Group::Init() {
  const Data& d = *mLayout;
  mBackground.SetTexture(VekHash("hud1").Get());
  mBackground.SetTexCoords(d.backgroundU0, d.backgroundV0, d.backgroundU1, d.backgroundV1, false);
  for (VuvTextElement* text : {&mName, &mNameShadow, &mClipCount, &mSeparator, &mReserveCount}) {
    text->SetFont("gamefont_tiny");
  }
  mSeparator.SetText("/");
  mBar.SetTexture(VekHash("hud1").Get());
  mBar.SetTexCoords(d.barU0, d.barV0, d.barU1, d.barV1, false);
}

// Width and texture are cut by the same fraction, so the bar is cropped rather than squeezed. For
// the primary panel f = 0.5 gives a width of 42 and a right-hand U of 0.828125 + 0.5 * (0.171875 -
// 0.828125) = 0.5.
void AmmoGroup::Group::SizeBar(float f) {
  const Data& d = *mLayout;
  mBar.SetRect(d.barWidth * f, d.barHeight, 0, 0);
  mBar.SetTexCoords(d.barU0, d.barV0, d.barU0 + f * (d.barU1 - d.barU0), d.barV1, false);
}

void AmmoGroup::Group::Update(Controllable* controllable, float dt) {
  Weapon* weapon = nullptr;
  if (controllable != nullptr) {
    const int index = controllable->GetWeaponIndex(mChannel);
    // An index outside the weapon list is treated like having no weapon, which hides the whole
    // panel.
    if (index >= 0 && index < controllable->GetWeaponCount()) weapon = controllable->GetWeaponPtr(index);
  }
  if (weapon == nullptr) {
    for (VuvInterfaceElement* e : std::initializer_list<VuvInterfaceElement*>{
             &mBackground, &mIcon, &mNameGroup, &mClipCount, &mSeparator, &mReserveCount, &mBar}) {
      e->mVisible = false;
    }
    // Forgotten so that the next weapon, even the same one, counts as a change and shows its name.
    mLastWeapon = nullptr;
    return;
  }
  const WeaponClass& definition = *weapon->GetClass();
  mBackground.mVisible = mIcon.mVisible = true;
  if (weapon != mLastWeapon) {
    mIcon.mVisible = definition.iconTexture != 0;
    if (mIcon.mVisible) {
      mIcon.SetTexture(definition.iconTexture);
      mIcon.SetTexCoords(1.0f, 1.0f, 0.0f, 0.0f, false);
    }
  } else {
    mIcon.mVisible = definition.iconTexture != 0;
  }
  // Has to run before mLastWeapon is updated below, since it compares against it to restart the
  // fade.
  UpdateName(controllable, *weapon, dt);

  int32_t n = weapon->GetNumBullets();
  int32_t m = weapon->GetNumReserveBullets();
  const bool charging = weapon->GetState() == Weapon::kCharge;
  // Charge takes the bar ahead of heat: the heat gauge below is skipped while the weapon charges.
  if (charging) {
    mBar.mVisible = true;
    SizeBar(hud_detail::Progress(weapon->GetStateTimer(), weapon->GetStateDuration()));
    mBar.mColor = VuvColor::GREEN;
    mOwner->mFade.Brighten();
  } else {
    mBar.mVisible = false;
  }

  // A weapon that uses no ammunition shows what is left before overheating: heat 0.25 leaves 0.75
  // of the bar, and heat above 1 is held at an empty bar. Without an icon there is nothing to
  // label the gauge, so background and bar are hidden, unless the weapon is charging.
  if (definition.clipPerShot == 0.0f) {
    mClipCount.mVisible = mReserveCount.mVisible = mSeparator.mVisible = false;
    if (!charging) {
      if (mIcon.mVisible) {
        mBar.mVisible = true;
        SizeBar(std::max(0.0f, 1.0f - weapon->GetHeat()));
        mBar.mColor = weapon->IsOverheated() ? VuvColor::VUV : kHeatColour;
        mOwner->mFade.Brighten();
      } else {
        mBackground.mVisible = mBar.mVisible = false;
      }
    }
  } else {
    // An unlimited clip or reserve counts as the largest number: the sum saturates there, and a
    // count at it is hidden as unlimited ammunition.
    const bool oneClip = definition.roundsPerClip <= 1 || weapon->GetClipCapacity() <= 1.0f ||
                         n == Weapon::kUnlimitedRounds;
    // With single-round clips the split means little, so one total is shown in the reserve's
    // place: 1 loaded and 5 in reserve reads 6.
    if (oneClip) {
      m = SaturatingAdd(m, n);
      mClipCount.mVisible = false;
    } else {
      mClipCount.mVisible = true;
      if (n != mLastClipCount) {
        mOwner->mFade.Brighten();
        mLastClipCount = n;
        mClipCount.SetTextFormatted("%d", n);
      }
    }
    if (weapon->GetClipCapacity() == Weapon::kUnlimitedReserve || m == Weapon::kUnlimitedRounds) {
      mReserveCount.mVisible = false;
    } else {
      mReserveCount.mVisible = true;
      // Compares the number as displayed, which for a single-round clip is the total and not the
      // bare reserve.
      if (m != mLastReserveCount) {
        mOwner->mFade.Brighten();
        mLastReserveCount = m;
        mReserveCount.SetTextFormatted("%d", m);
      }
    }
    const float x = mLayout->countX, y = mLayout->countY;
    // With both counts visible they sit around the separator, for the primary panel at 66 and 72.
    // A lone reserve count takes 66, a lone clip count 84.
    mSeparator.mVisible = mClipCount.mVisible && mReserveCount.mVisible;
    if (mSeparator.mVisible) {
      mClipCount.SetPosition(x, y);
      mReserveCount.SetPosition(x + 6.0f, y);
    } else if (mReserveCount.mVisible) {
      mReserveCount.SetPosition(x, y);
    } else if (mClipCount.mVisible) {
      mClipCount.SetPosition(x + 18.0f, y);
    }
  }
  mLastWeapon = weapon;
}

// Names the weapon while the character controls his own unit, falling back to the type id in hex.
// When he controls anything else, that object's localized class name is used instead; without one
// the fade is set to 0, overriding the restart above.
void AmmoGroup::Group::UpdateName(Controllable* controllable, const Weapon& weapon, float dt) {
  if (&weapon != mLastWeapon) mNameFade = 1.0f;
  const Character* character = mOwner->mOwner->GetBoundCharacter();
  const WeaponClass& definition = *weapon.GetClass();
  if (character != nullptr && controllable == character->GetUnit()) {
    if (definition.displayName != nullptr) {
      mName.SetText(definition.displayName);
      mNameShadow.SetText(definition.displayName);
    } else {
      mName.SetTextFormatted("0x%08X", definition.GetTypeId());
      mNameShadow.SetTextFormatted("0x%08X", definition.GetTypeId());
    }
  } else {
    const ControllableClass* settings = controllable ? controllable->GetControllableClass() : nullptr;
    const uint16_t* text =
        settings && settings->nameHash != 0 ? LocalizeDB::Find(settings->nameHash, true) : nullptr;
    if (text == nullptr) {
      mName.SetText(hud_detail::kEmptyText);
      mNameShadow.SetText(hud_detail::kEmptyText);
      mNameGroup.mVisible = false;
      mNameFade = 0.0f;
    } else {
      mName.SetText(text);
      mNameShadow.SetText(text);
    }
  }
  // Falls from 1 at 0.5 per second, so the name lasts two seconds; after half a second it is 0.75
  // and the alpha 191. The visibility test also keeps a negative value out of the conversion to
  // uint8_t, which would be undefined.
  mNameFade -= 0.5f * dt;
  mNameGroup.mVisible = mNameFade >= 0.0f;
  if (mNameGroup.mVisible) mNameGroup.mColor.a = static_cast<uint8_t>(mNameFade * 255.0f);
}
