/*
 * Lays out and animates a panel of bars, icons, seat markers and a countdown for the unit a player
 * controls. Init places the elements from the static records and builds the element lists, Bind
 * resets the remembered levels and attaches the group to a view, and Update relies on both having
 * run. Update picks one source for the shared second bar (repair target, jet fuel, shield or
 * vehicle); UpdateBar compares its value with the level last shown. A noticeable change calls
 * mFade.Brighten, and mFade supplies the alpha of the whole group.
 */
#include "ui/HealthGroup.h"

#include <algorithm>
#include <cmath>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "entity/Controllable.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "net/transport/NetComm.h"
#include "rules/Character.h"
#include "ui/HudFrame.h"
#include "ui/StatusDisplay.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "weapon/Weapon.h"

const HealthGroup::Record HealthGroup::sPersonBarBG = {"hud1", 0, 0, 118, 33, 0.0546875f, 0.171875f, 0.984252f, 0.4296875f};
const HealthGroup::Record HealthGroup::sPersonBar = {"hud1", -30, 2, 84, 13, 0.171875f, 0.0390625f, 0.828125f, 0.140625f};
const HealthGroup::Record HealthGroup::sPersonIcon = {"hud_health", -6, 4, 24, 24, 0, 0, 1, 1};
const HealthGroup::Record HealthGroup::sVehicleBarBG = {"hud1", -27, 16, 84, 33, 0.2890625f, 0.4453125f, 0.953125f, 0.7109375f};
const HealthGroup::Record HealthGroup::sVehicleBar = {"hud1", -59, 18, 48, 12, 0.3046875f, 0.7578125f, 0.6796875f, 0.8515625f};
// Indexed by IconMode, so the order has to follow that enum. The four rows differ in texture
// alone, which lets a mode change swap the icon without moving it.
const HealthGroup::Record HealthGroup::sVehicleIcon[4] = {
    {"hud_vehiclehealth", -35, 20, 24, 24, 0, 0, 1, 1},
    {"hud_active_repair_icon", -35, 20, 24, 24, 0, 0, 1, 1},
    {"hud_jetpack_icon", -35, 20, 24, 24, 0, 0, 1, 1},
    {"hud_shield_icon", -35, 20, 24, 24, 0, 0, 1, 1},
};
const HealthGroup::Record HealthGroup::sTargetBarBG = {"hud2", 0, 32, 96, 33, 0.1328125f, 0.359375f, 0.8897638f, 0.6171875f};
const HealthGroup::Record HealthGroup::sTargetBar = {"hud2", -31, 49, 62, 13, 0.25f, 0.765625f, 0.734375f, 0.8671875f};
const HealthGroup::Record HealthGroup::sTargetIcon = {"hud_health", -6, 36, 24, 24, 0, 0, 1, 1};

const VuvColor HealthGroup::sBarColorNormal(0, 152, 255, 255);
const VuvColor HealthGroup::sBarColorLow(203, 57, 64, 255);
const VuvColor HealthGroup::sBarColorFlash(255, 255, 255, 255);
const VuvColor HealthGroup::sOwnColor(255, 255, 255, 255);
const VuvColor HealthGroup::sPlayerColor(32, 223, 32, 255);
const VuvColor HealthGroup::sAIColor(223, 223, 32, 255);

namespace {

// Seat i sits at -89 + 7 * i, so seat 4 is at -61. The icons are 11 wide on a step of 7 and
// overlap by 4.
constexpr float kSlotIconX = -89.0f, kSlotIconDX = 7.0f, kSlotIconY = 35.0f;
constexpr float kSlotIconWidth = 11.0f, kSlotIconHeight = 10.0f;
// Both rectangles are in left, top, right, bottom order, as SetTexCoords takes them.
constexpr float kSeatFrameUV[4] = {0.015625f, 0.3515625f, 0.1015625f, 0.4296875f};
constexpr float kSeatMarkerUV[4] = {0.015625f, 0.5f, 0.1015625f, 0.578125f};

// a x (1 - f) + b x f per channel, alpha included, rounded.
VuvColor Mix(const VuvColor& a, const VuvColor& b, float f) {
  const auto mix = [f](uint8_t x, uint8_t y) {
    // Adding 0.5 before the truncation rounds to nearest: 0 to 203 at f = 0.5 gives 101.5, which
    // becomes 102.
    return static_cast<uint8_t>(std::trunc(float(x) * (1.0f - f) + float(y) * f + 0.5f));
  };
  return VuvColor(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a));
}

// Value over maximum in 0..1; a maximum of 0 (or below) is an empty bar.
float Fraction(float value, float maximum) {
  // Testing the maximum first avoids a division by zero. The clamp keeps 120 of 100 at 1, so a bar
  // cannot outgrow its record.
  return maximum > 0.0f ? std::clamp(value / maximum, 0.0f, 1.0f) : 0.0f;
}

void Place(VuvBitmapElement& element, const HealthGroup::Record& record, uint32_t texture) {
  element.SetTexture(texture);
  element.SetRect(record.width, record.height, 2, 0);
  element.SetPosition(record.x, record.y);
  element.SetTexCoords(record.leftU, record.topV, record.rightU, record.bottomV, false);
}

void Place(VuvBitmapElement& element, const HealthGroup::Record& record) {
  Place(element, record, VekHash(record.texture).Get());
}

// The blinking colour of a low bar: a red pulse of 0.25 s every 4 r^2 + 0.25 s.
VuvColor Blink(float& timer, float r, float dt) {
  timer -= dt;
  // Adding the period instead of setting it keeps the overshoot, so the rhythm does not drift with
  // the frame time. The period shortens as the bar empties: 1.25 s at r = 0.5, 0.29 s at r = 0.1.
  if (timer < 0.0f) timer += 4.0f * r * r + 0.25f;
  if (timer >= 0.25f) return HealthGroup::sBarColorNormal;
  // A triangle over the last 0.25 s: f rises from 0 at 0.25 to 1 at 0.125 and falls back to 0 at
  // 0. At 0.1875 it is 0.5.
  const float f = timer >= 0.125f ? (0.25f - timer) * 8.0f : timer * 8.0f;
  return Mix(HealthGroup::sBarColorNormal, HealthGroup::sBarColorLow, f);
}

// The character of a pilot (the unit's own character).
Character* CharacterOf(const Controllable* pilot) { return pilot ? pilot->GetCharacter() : nullptr; }

}  // namespace

HealthGroup::HealthGroup(StatusDisplay* owner) : mOwner(owner) { mVisible = false; }

HealthGroup::~HealthGroup() {
  // The lists hold pointers to member elements. They are emptied here because the panel's icon and
  // bars are declared after mTargetPanel and so are destroyed before it.
  mTargetPanel.RemoveAllElements();
  RemoveAllElements();
}

void HealthGroup::Init() {
  VekMatrix matrix;
  matrix.SetRotateArbitraryAxis(s_fHealthAngle * hud_detail::kDegrees, VekVector3{0.0f, -1.0f, 0.0f});
  // The scale constant is the z component of the translation, not a factor on the matrix. Only
  // split view scales the matrix itself.
  matrix.GetTranslation() = VekVector3{sPosX, sPosY, sHealthScale};
  if (HudFrame::Views() > 1) matrix.Scale(0.7f, 0.7f, 0.7f);
  SetMatrix(matrix);
  // Set directly because SetIconMode returns early when the mode is unchanged, and the icon's
  // record below is chosen by it.
  mIconMode = kVehicle;
  Place(mPersonBarBG, sPersonBarBG);
  Place(mPersonBar, sPersonBar);
  Place(mPersonIcon, sPersonIcon);
  Place(mVehicleBarBG, sVehicleBarBG);
  Place(mVehicleBar, sVehicleBar);
  Place(mVehicleIcon, sVehicleIcon[mIconMode]);
  Place(mTargetBarBG, sTargetBarBG);
  Place(mTargetBar, sTargetBar);
  Place(mTargetIcon, sTargetIcon);
  mTargetBarBG.mColor = mTargetBar.mColor = mTargetIcon.mColor = VuvColor::VUV;
  // Emptying both lists first lets Init run again without listing an element twice.
  RemoveAllElements();
  mTargetPanel.RemoveAllElements();
  for (int i = 0; i < kSeats; ++i) {
    const float x = kSlotIconX + kSlotIconDX * float(i);
    // Frame and marker of a seat share one rectangle and differ only in texture coordinates, so
    // the marker lies exactly within its frame's area.
    for (auto [element, uv] : {std::pair{&mSeatFrames[i], kSeatFrameUV}, std::pair{&mSeatMarkers[i], kSeatMarkerUV}}) {
      element->SetTexture(VekHash("hud2").Get());
      element->SetRect(kSlotIconWidth, kSlotIconHeight, 2, 0);
      element->SetPosition(x, kSlotIconY);
      element->SetTexCoords(uv[0], uv[1], uv[2], uv[3], false);
      element->mVisible = false;
      AddElement(element);
    }
  }
  mCountdown.SetPosition(-150.0f, 0.0f);
  mCountdown.SetTextAlign(2, 0);
  mCountdown.SetFont("gamefont_medium");
  mCountdown.mColor = VuvColor::YELLOW;
  mCountdown.mVisible = false;
  for (VuvInterfaceElement* element : std::initializer_list<VuvInterfaceElement*>{
           &mPersonBarBG, &mPersonBar, &mPersonIcon, &mVehicleBarBG, &mVehicleBar, &mVehicleIcon, &mCountdown,
           &mTargetPanel}) {
    AddElement(element);
  }
  // The target's elements hang under their own panel, so fading or hiding them takes one alpha and
  // one flag on mTargetPanel.
  mTargetPanel.AddElement(&mTargetBarBG);
  mTargetPanel.AddElement(&mTargetBar);
  mTargetPanel.AddElement(&mTargetIcon);
  mTargetPanel.mVisible = false;
  mTargetPanel.mColor.a = 0;
  mTarget = nullptr;
  mTargetFade = 0.0f;
  mPersonFlash = mPersonBlink = mVehicleFlash = mVehicleBlink = 0.0f;
}

void HealthGroup::Bind(int view) {
  // Starting from 0 makes the first update of a bar that is not nearly empty count as a change,
  // which brightens the group.
  mPersonShown = mVehicleShown = 0.0f;
  // State 0 matches the frames and markers that Init hid, so Init has to come first: UpdateSlots
  // skips a seat whose state has not changed and would leave a visible one showing.
  std::fill(std::begin(mSeatStates), std::end(mSeatStates), 0);
  // No displayed second count is below 1, so -1 forces the first countdown text to be written.
  mShownCountdown = -1;
  if (!HasParent()) VuvInterfaceScreen::AddInterfaceElement(view, this, 1.0f, 0.0f, true);
}

void HealthGroup::SetIconMode(int32_t mode) {
  // Update asks for a mode on every pass. Without this return the blink timer would be cleared
  // each time and a low bar could never go through its pulse.
  if (mode == mIconMode) return;
  mIconMode = mode;
  Place(mVehicleIcon, sVehicleIcon[mode]);
  mVehicleFlash = mVehicleBlink = 0.0f;
}

void HealthGroup::Update(float dt) {
  // The alpha is taken before the bars are examined, so a Brighten later in this pass reaches the
  // screen with the next Update.
  mColor.a = mFade.Step(dt);
  const Character* character = mOwner->GetBoundCharacter();
  Controllable* controllable = StatusDisplay::CurrentControllable(character);
  // The pilot is the person and the controllable is what he operates. On foot both lead to the
  // same object, which is how the branches below tell walking from riding.
  Controllable* pilot = controllable ? controllable->GetPilot() : nullptr;
  GameObject* pilotObject = pilot ? pilot->GetGameObject() : nullptr;
  GameObject* object = controllable ? controllable->GetGameObject() : nullptr;

  UpdatePerson(pilotObject, dt);
  UpdateInvincible(pilot);

  GameObject* lockTarget = nullptr;
  // A held lock takes precedence over jet fuel, shield and vehicle. A lock without a target falls
  // through to the normal choice.
  if (mRepairWeapon && mRepairWeapon->IsLocked()) lockTarget = const_cast<Weapon*>(mRepairWeapon)->GetLockTarget();
  if (lockTarget != nullptr) {
    SetIconMode(kRepair);
    UpdateVehicle(lockTarget, dt);
    UpdateSlots(nullptr);
    // A null aimer starts no new target and only lets the panel fade out.
    UpdateTarget(nullptr, dt);
  } else if (pilotObject == object && object != nullptr) {
    auto* soldier = object->IsRtti(EntitySoldier::rttiHashEntitySoldier) ? static_cast<EntitySoldier*>(object) : nullptr;
    // Jet fuel is tested before the shield, so a soldier with both shows his fuel.
    if (soldier && soldier->GetSoldierClass() && soldier->GetSoldierClass()->mJetFuelRechargeRate > 0.0f) {
      SetIconMode(kJetpack);
      UpdateJetpack(*soldier, dt);
    } else if (object->GetMaxShield() <= 0.0f) {
      HideVehicleBar();
    } else {
      SetIconMode(kShield);
      UpdateShield(*object, dt);
    }
    UpdateSlots(nullptr);
    UpdateTarget(pilot, dt);
  } else {
    // Also reached when nothing is controlled: the null object hides the bar and clears the seats,
    // and a null controllable lets the target fade. In a vehicle the aim is read from the seat,
    // not from the pilot.
    SetIconMode(kVehicle);
    UpdateVehicle(object, dt);
    UpdateSlots(object);
    UpdateTarget(controllable, dt);
  }
}

void HealthGroup::HideVehicleBar() {
  // mVehicleShown is kept, so a bar that returns is compared with the last level it had.
  mVehicleFlash = mVehicleBlink = 0.0f;
  mVehicleBar.mVisible = mVehicleBarBG.mVisible = mVehicleIcon.mVisible = false;
}

void HealthGroup::SizeBar(const Bar& bar, float r) {
  const Record& record = bar.record;
  bar.bar.SetRect(record.width * r, record.height, 2, 0);
  // The left texture edge moves with the width, so the bar is cut off and not squeezed. For the
  // person bar at r = 0.5 the width is 42 and the left edge is 0.828125 - 0.328125 = 0.5.
  bar.bar.SetTexCoords(record.rightU + r * (record.leftU - record.rightU), record.topV, record.rightU,
                       record.bottomV, false);
  bar.bar.mVisible = bar.background.mVisible = bar.icon.mVisible = true;
}

// Shared by health and shield. Bar holds references, so writing through the const Bar changes the
// group's own level, flash and blink fields.
void HealthGroup::UpdateBar(const Bar& bar, float value, float maximum, float regeneration, float dt) {
  const float r = Fraction(value, maximum);
  // The bar expects regeneration and does not react to it.
  bar.shown = maximum > 0.0f ? std::clamp(bar.shown + dt * regeneration / maximum, 0.0f, 1.0f) : 0.0f;
  // With 5 points per second on a maximum of 100, the expected level rises by 0.001 in 0.02 s and
  // matches the real one, so healing stays quiet. A hit from 80 to 60 differs by 0.2 and flashes.
  // Smaller differences are not copied into shown, so a slow loss adds up until it passes 0.01.
  if (std::fabs(bar.shown - r) > 0.01f) {
    mFade.Brighten();
    bar.shown = r;
    bar.flash = 1.0f;
  }
  VuvColor colour = r > 0.5f ? sBarColorNormal : Blink(bar.blink, r, dt);
  // The flash lies over the steady or blinking colour and drops by 2 per second, so it is gone
  // after half a second.
  if (bar.flash > 0.0f) {
    colour = Mix(colour, sBarColorFlash, bar.flash);
    bar.flash = std::max(0.0f, bar.flash - 2.0f * dt);
  }
  bar.bar.mColor = colour;
  // The drawn length is the real fraction; the expected level serves only to detect changes.
  SizeBar(bar, r);
}

void HealthGroup::UpdatePerson(GameObject* object, float dt) {
  // Without a person the bar keeps its last look, unlike the vehicle bar, which is hidden.
  if (object == nullptr) return;
  UpdateBar(PersonBar(), object->GetCurHealth(), object->GetMaxHealth(), object->GetAddHealth(), dt);
}

void HealthGroup::UpdateVehicle(GameObject* object, float dt) {
  if (object == nullptr) {
    HideVehicleBar();
    return;
  }
  const EntityClass* definition = object->GetEntityClass();
  // A non-zero texture of the entity's class wins over the icon of the current mode. It is set on
  // each pass because the object can change while the mode stays the same.
  const uint32_t texture = definition && definition->GetHealthTexture() ? definition->GetHealthTexture()
                                                                        : VekHash(sVehicleIcon[mIconMode].texture).Get();
  mVehicleIcon.SetTexture(texture);
  UpdateBar(VehicleBar(), object->GetCurHealth(), object->GetMaxHealth(), object->GetAddHealth(), dt);
}

void HealthGroup::UpdateShield(GameObject& object, float dt) {
  UpdateBar(VehicleBar(), object.GetCurShield(), object.GetMaxShield(), object.GetAddShield(), dt);
}

// Fuel is already a fraction and bypasses UpdateBar, so its changes brighten the group but do not
// flash. The soldier must have a class, which Update checks before calling.
void HealthGroup::UpdateJetpack(EntitySoldier& soldier, float dt) {
  const float e = std::clamp(soldier.GetJetFuel(), 0.0f, 1.0f);
  if (std::fabs(mVehicleShown - e) > 0.01f) {
    mFade.Brighten();
    mVehicleShown = e;
  }
  // With a minimum of 0.2, fuel of 0.5 shows the normal colour, while 0.15 pulses during flight
  // and is steady in the low colour otherwise.
  if (e > soldier.GetSoldierClass()->mJetFuelMinimum) {
    mVehicleBar.mColor = sBarColorNormal;
  } else if (soldier.GetState() == SoldierState::Jet) {
    mVehicleBar.mColor = Blink(mVehicleBlink, e, dt);
  } else {
    mVehicleBar.mColor = sBarColorLow;
  }
  SizeBar(VehicleBar(), e);
}

void HealthGroup::UpdateSlots(GameObject* vehicle) {
  // 0 is no seat, 1 an empty seat, 2 the player himself, 3 another player and 4 a pilot with a
  // negative player index.
  int32_t states[kSeats] = {};
  if (vehicle != nullptr) {
    int seat = 0;
    for (Controllable* position : vehicle->GetControllables()) {
      // Positions beyond the fifth are not shown.
      if (seat >= kSeats) break;
      const Controllable* pilot = position->GetPilot();
      if (pilot == nullptr) {
        states[seat] = 1;
      } else if (pilot->GetPlayerIndex() < 0) {
        states[seat] = 4;
      } else {
        states[seat] = pilot->GetCharacter() == mOwner->GetBoundCharacter() ? 2 : 3;
      }
      ++seat;
    }
  }
  for (int i = 0; i < kSeats; ++i) {
    // Only a seat whose state changed is touched, so an unchanged crew does not keep the group
    // bright.
    if (states[i] == mSeatStates[i]) continue;
    mSeatStates[i] = states[i];
    mFade.Brighten();
    mSeatFrames[i].mVisible = states[i] != 0;
    mSeatMarkers[i].mVisible = states[i] >= 2;
    if (states[i] >= 2) {
      const VuvColor colours[3] = {sOwnColor, sPlayerColor, sAIColor};
      // States 2, 3 and 4 pick colours 0, 1 and 2; an empty seat shows its frame without a marker.
      mSeatMarkers[i].mColor = colours[states[i] - 2];
    }
  }
}

void HealthGroup::FadeTarget(float dt) {
  if (!mTargetPanel.mVisible) return;
  // The fade falls by 0.5 per second, so a full panel lasts 2 s after the aim is lost. After half
  // a second it is 0.75 and the alpha is 191.
  mTargetFade -= 0.5f * dt;
  if (mTargetFade <= 0.0f) {
    mTarget = nullptr;
    mTargetPanel.mVisible = false;
  } else {
    mTargetPanel.mColor.a = static_cast<uint8_t>(mTargetFade * 255.0f);
  }
}

void HealthGroup::UpdateTarget(Controllable* aimer, float dt) {
  if (aimer == nullptr) {
    FadeTarget(dt);
    return;
  }
  // Only a target with negative affiliation on channel 0 counts as aimed at; anything else is
  // treated like no target.
  GameObject* aimed = aimer->GetChannelAffiliation(0) < 0 ? aimer->GetChannelTarget(0) : nullptr;
  if (aimed != nullptr) {
    mFade.Brighten();
    mTarget = aimed;
    mTargetFade = 1.0f;
    mTargetPanel.mColor.a = 255;
    mTargetPanel.mVisible = true;
  } else {
    FadeTarget(dt);
  }
  // The last target stays in the handle while the panel fades, so its health keeps updating after
  // the aim has left it.
  GameObject* target = mTarget.Get();
  if (target == nullptr) return;
  float r = Fraction(target->GetCurHealth(), target->GetMaxHealth());
  mTargetBar.mColor = VuvColor::VUV;
  const Controllable* controllable = target->GetControllable();
  const Character* character = CharacterOf(controllable);
  // A protected target shows a full yellow bar whatever its health. Elapsed time is cut to whole
  // seconds: with 5 s of protection, 4.9 s counts as 4 and still protects, 5.0 s does not. Firing
  // ends it early.
  if (HudFrame::NetworkGame() && character != nullptr &&
      int(NetComm::GetTime() - float(character->GetSpawnTime())) < GameHooks::SpawnInvincibility() &&
      !controllable->HasFired()) {
    mTargetBar.mColor = VuvColor::YELLOW;
    r = 1.0f;
  }
  const EntityClass* definition = target->GetEntityClass();
  mTargetIcon.SetTexture(definition && definition->GetHealthTexture() ? definition->GetHealthTexture()
                                                                      : VekHash(sTargetIcon.texture).Get());
  mTargetBar.SetRect(sTargetBar.width * r, sTargetBar.height, 2, 0);
  // The same cut as in SizeBar, applied to the panel's bar: at r = 0.5 the width is 31 and the
  // left edge is 0.4921875.
  mTargetBar.SetTexCoords(sTargetBar.rightU + r * (sTargetBar.leftU - sTargetBar.rightU), sTargetBar.topV,
                          sTargetBar.rightU, sTargetBar.bottomV, false);
}

void HealthGroup::UpdateInvincible(Controllable* pilot) {
  if (!HudFrame::NetworkGame()) return;
  const Character* character = CharacterOf(pilot);
  if (character == nullptr) return;
  // Whole elapsed seconds are subtracted, so 2.7 s into 5 s of protection shows 3 and the last
  // number shown is 1.
  const int n = GameHooks::SpawnInvincibility() - int(NetComm::GetTime() - float(character->GetSpawnTime()));
  if (n >= 1 && !pilot->HasFired()) {
    mCountdown.mVisible = true;
    // The text is formatted again only when the number changes.
    if (n != mShownCountdown) {
      mCountdown.SetTextFormatted("%d", n);
      mShownCountdown = n;
    }
  } else {
    mCountdown.mVisible = false;
  }
}
