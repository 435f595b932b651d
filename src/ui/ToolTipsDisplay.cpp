#include "ui/ToolTipsDisplay.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/VekHash.h"
#include "ui/HudFrame.h"
#include "ui/UIHooks.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

constexpr const char* kTipKeys[ToolTipsDisplay::kTypes] = {
    nullptr,
    "game.tooltips.controls.changeprimary",
    "game.tooltips.controls.changesecondary",
    "game.tooltips.after_enter_vehicle",
    "game.tooltips.approach_vehicle",
    "game.tooltips.after_enter_turret",
    "game.tooltips.approach_turret",
    "game.tooltips.approach_unbuilt",
    "game.tooltips.approach_unbuilt_ammo",
    "game.tooltips.approach_unbuilt_health",
    "game.tooltips.approach_health_ammo",
    "game.tooltips.reinforcements",
    "game.tooltips.approach_cp",
    "game.tooltips.select_soldier",
    "game.tooltips.select_spawn_location",
    "game.tooltips.flyertakeoff",
};

// Tips the spawn screen reports that this window never shows.
bool NeverShown(int type) { return type == 11 || type == 13 || type == 14; }

// The tips that offer the use key's boarding (a vehicle, a turret): one of them goes the moment
// boarding from where the player stands stops working, as a fading tip would still offer it
// where the key does nothing; and it shows whenever the key boards, however often it was
// read and whatever other tip was up, held for as long as the offer stands, so that the tip
// and the key always agree.
bool OffersBoarding(int type) { return type == 4 || type == 6; }

ToolTipsDisplay* Enabled() {
  ToolTipsDisplay* display = ToolTipsDisplay::Instance();
  return display != nullptr && !display->IsDisabled() ? display : nullptr;
}

}  // namespace

ToolTipsDisplay::ToolTipsDisplay() {
  sCanRender = true;
  float s = 1.0f, sh = 1.0f, sx = 0.0f, sy = 0.0f;
  VuvInterfaceScreen::s_screenFull.GetSafeZone(s, sh, sx, sy);
  const float wv = float(VuvInterfaceScreen::GetScreenWidth()) * s;
  const float hv = float(VuvInterfaceScreen::GetScreenHeight()) * s;
  mGroup.mVisible = false;
  mGroup.SetPosition(0.0f, 0.8f * hv);
  mBackground.SetPosition(0.0f, 0.0f);
  mBackground.mColor = VuvColor(255, 255, 255, 255);
  mBackground.SetRect(wv, 0.15f * hv, 0, 0);
  mBackground.SetBlendMode(kBlendAlpha);
  mText.mColor = VuvColor::WHITE;
  mText.SetPosition(0.25f * wv, 0.01f * hv);
  mText.SetIntercharacterSpacing(0);
  mText.mTextStyle = 1;
  mText.SetTextBox(static_cast<uint16_t>(std::clamp(0.5f * wv, 0.0f, 65535.0f)),
                   static_cast<uint16_t>(std::clamp(0.13f * hv, 0.0f, 65535.0f)));
  mText.SetTextAlign(0, 2);  // left, vertically centred
  mGroup.AddElement(&mBackground);
  mGroup.AddElement(&mText);
  // On view 0's screen, which the next mission forgets wholesale should this state end without
  // its teardown; the full screen outlives states and would keep a group of a dead heap.
  VuvInterfaceScreen::AddInterfaceElement(0, &mGroup, 0.0f, 0.0f, true);
}

ToolTipsDisplay::~ToolTipsDisplay() {
  VuvInterfaceScreen::RemoveInterfaceElement(0, &mGroup);
  mGroup.RemoveAllElements();
}

void ToolTipsDisplay::Init() {
  ToolTipsDisplay* display = sInstance;
  if (display == nullptr) return;
  // Split screen has no room for the window; single view shows it.
  display->mDisabled = HudFrame::Views() > 1;
  if (display->mDisabled) return;
  display->mText.SetFont("gamefont_small");
  display->mBackground.SetTexture(VekHash("tooltip_bg").Get());
  display->mAlways = display->mNever = false;
  display->mHasProfile = sProfileHook != nullptr && sProfileHook(display->mProfile) &&
                         display->mProfile.seen != nullptr && display->mProfile.always != nullptr &&
                         display->mProfile.never != nullptr;
  if (!display->mHasProfile) return;
  const ProfileBytes& profile = display->mProfile;
  if (*profile.always) {
    std::fill(std::begin(display->mSeen), std::end(display->mSeen), uint8_t(0));
    display->mAlways = true;
  } else if (*profile.never) {
    std::fill(std::begin(display->mSeen), std::end(display->mSeen), uint8_t(1));
    display->mNever = true;
  } else {
    std::memcpy(display->mSeen, profile.seen, kTypes);
  }
}

void ToolTipsDisplay::SetModes(bool always, bool never) {
  if (ToolTipsDisplay* display = sInstance) {
    display->mAlways = always;
    display->mNever = !always && never;
  }
}

void ToolTipsDisplay::Show() {
  if (ToolTipsDisplay* display = Enabled()) display->Activate(HudTask::kToolTips);
}

void ToolTipsDisplay::Hide() {
  if (ToolTipsDisplay* display = Enabled()) {
    display->mGroup.mVisible = false;
    display->DeactivateThread();
  }
}

bool ToolTipsDisplay::IsToolTipAlive(int type) {
  const ToolTipsDisplay* display = Enabled();
  if (display == nullptr || type < 0 || type >= kTypes) return false;
  if (display->mAlways) return true;
  if (display->mNever) return false;
  return display->mSeen[type] == 0 || OffersBoarding(type);
}

void ToolTipsDisplay::MarkSeen(int type) {
  if (type <= 0 || type >= kTypes) return;
  mSeen[type] = 1;
  if (!mHasProfile) return;
  mProfile.seen[type] = 1;
  if (mProfile.changed) mProfile.changed(mProfile.record);
}

void ToolTipsDisplay::Close() {
  if (mState == kShown && mOpenTime > kSeenTime && !mAlways) MarkSeen(mCurrent);
  mState = kShown;
  mCurrent = 0;
}

void ToolTipsDisplay::CloseCurrentTipNow() {
  if (ToolTipsDisplay* display = Enabled()) display->Close();
}

void ToolTipsDisplay::SetShownStateAll(bool seen) {
  ToolTipsDisplay* display = Enabled();
  if (display == nullptr || display->mAlways) return;
  std::fill(std::begin(display->mSeen), std::end(display->mSeen), uint8_t(seen ? 1 : 0));
  if (!display->mHasProfile) return;
  std::fill(display->mProfile.seen, display->mProfile.seen + kTypes, uint8_t(seen ? 1 : 0));
  if (display->mProfile.changed) display->mProfile.changed(display->mProfile.record);
}

void ToolTipsDisplay::UpdateToolTipStatus(int type, bool active) {
  if (ToolTipsDisplay* display = Enabled()) display->Report(type, active);
}

void ToolTipsDisplay::WeaponToolTip(int channel) {
  if (channel == 0 || channel == 1) UpdateToolTipStatus(1 + channel, true);
}

void ToolTipsDisplay::Report(int type, bool active) {
  if (UIHooks::IsGameOver()) {
    Close();
    return;
  }
  if (type <= 0 || type >= kTypes || NeverShown(type) || mNever ||
      (mSeen[type] && !mAlways && !OffersBoarding(type))) {
    return;
  }
  if (type == mCurrent) {
    if (active) {
      if (mState == kFadingOut) {
        mHoldTime = 0.0f;
        if (mOpenTime < kSeenTime) {
          mState = kFadingIn;
          mFadeTime = kFadeInTime - 0.25f * mFadeTime;
        }
      }
    } else if (OffersBoarding(type)) {
      Close();
    } else if (mState == kFadingIn) {
      mState = kFadingOut;
      mFadeTime = kFadeOutTime * (1.0f - mFadeTime / kFadeInTime);
    } else if (mState == kShown) {
      mState = kFadingOut;
      mFadeTime = 0.0f;
    }
    return;
  }
  // A boarding offer takes the place of any other tip, and keeps it while it stands.
  if (!active || OffersBoarding(mCurrent) || (type <= mCurrent && !OffersBoarding(type))) return;
  Close();
  mCurrent = type;
  mState = kFadingIn;
  // The new tip's own display time: the last tip's would mark it seen unread.
  mFadeTime = mHoldTime = mOpenTime = 0.0f;
  SetMessage(type);
}

void ToolTipsDisplay::SetMessage(int type) {
  mText.SetTextAlign(2, 2);  // centred both ways
  const uint16_t* text = LocalizeDB::FindKey(kTipKeys[type], true);
  uint16_t cut[kMaxTextUnits + 1];
  if (text != nullptr) {
    int n = 0;
    while (n < kMaxTextUnits && text[n] != 0) {
      cut[n] = text[n];
      ++n;
    }
    cut[n] = 0;
    mText.SetText(cut);
  } else {
    mText.SetText(kTipKeys[type]);
  }
  mGroup.SendToBack();
}

bool ToolTipsDisplay::Update(float dt) {
  if (mDisabled || HudFrame::NetworkGame() || (UIHooks::attractMode && UIHooks::attractMode())) return true;
  mGroup.mVisible = false;
  if (mNever) {
    if (mCurrent != 0) Close();
    return true;
  }
  if (!sCanRender || dt == 0.0f) return true;
  if (mState == kShown) {
    mOpenTime += dt;
  } else {
    mFadeTime += dt;
    if (mState == kFadingIn && mFadeTime > kFadeInTime) {
      mHoldTime = 0.0f;
      mState = kShown;
      mOpenTime = 0.0f;
    } else if (mState == kFadingOut && mFadeTime > kFadeOutTime) {
      if (mOpenTime > kSeenTime && !mAlways) MarkSeen(mCurrent);
      mState = kShown;
      mCurrent = 0;
    }
  }
  if (mState == kShown && mCurrent != 0) {
    mHoldTime += dt;
    if (mHoldTime > kHoldTime && !OffersBoarding(mCurrent)) {
      mState = kFadingOut;
      mFadeTime = 0.0f;
    }
  }
  if (mCurrent == 0) return true;
  mGroup.mVisible = true;
  const float b = mState == kFadingIn ? mFadeTime / kFadeInTime
                  : mState == kFadingOut ? 1.0f - mFadeTime / kFadeOutTime
                                         : 1.0f;
  mText.mColor.a = static_cast<uint8_t>(std::clamp(b * 0.8f * 255.0f, 0.0f, 255.0f));
  mBackground.mColor.a = static_cast<uint8_t>(std::clamp(b * 0.7f * 255.0f, 0.0f, 255.0f));
  return true;
}
