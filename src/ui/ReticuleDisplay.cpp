/*
 * Runs a per-frame cycle of deciding, hiding and showing. Update finds the viewport's character
 * and what it controls, switches the display on or off through mActive and mOwner, hides the
 * elements and then has UpdateChannel show again what each selected weapon needs. An element is
 * therefore visible only if the current frame asked for it, while tick and diamond drawings are
 * kept between frames and redrawn only when needed. Bind must run before the display can appear,
 * since it puts the groups on a screen and starts the task.
 */
#include "ui/ReticuleDisplay.h"

#include <algorithm>
#include <cmath>

#include "core/VekHash.h"
#include "core/VekMath.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "props/EntityBuilding.h"
#include "render/VuvTexture.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "ui/MapDisplay.h"
#include "ui/StatusDisplay.h"
#include "ui/ToolTipsDisplay.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "view/CameraManager.h"
#include "view/ChaseCamera.h"
#include "view/Trackable.h"
#include "weapon/PowerupStation.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponRepair.h"

namespace {

// Far enough from a real radius that the first DrawTicks call on a channel exceeds the redraw
// threshold and draws.
constexpr float kUndrawn = -3.4028235e38f;
constexpr float kAimDistance = 1024.0f;  // the aim point that places the reticule vertically
constexpr float kTickLength = 5.0f;
constexpr float kTwoPi = 6.2831855f;
constexpr VuvColor kNeutralColour(67, 167, 242, 255);
// Tool tips the repair tool's target feeds: an unbuilt building, and a station that would give
// ammunition or health once built.
constexpr int kTipUnbuilt = 7, kTipUnbuiltAmmo = 8, kTipUnbuiltHealth = 9;
constexpr int kPowerupStationType = 17;

// Entity types that aim with one channel: the soldier, the Gorvak and the droid.
bool OneChannel(const GameObject* object) {
  // A null object gives type 0, which matches none of the three, so the caller falls back to
  // kChannels.
  const int type = object ? object->GetEntityType() : 0;
  return type == 1 || type == 4 || type == 6;
}

// Timer over duration; a duration of 0 counts as finished.
float Ratio(float timer, float duration) { return duration == 0.0f ? 1.0f : timer / duration; }

// A bitmap takes its texture's size, centred, when the texture is there.
void SizeToTexture(VuvBitmapElement& bitmap) {
  if (const VuvTexture* texture = bitmap.GetTexture()) {
    bitmap.SetRect(float(texture->GetWidth()), float(texture->GetHeight()), 1, 1);
  }
}

// The repair tool locked on an unbuilt or destroyed building feeds the tips about building it.
void RepairHints(const Weapon& weapon, GameObject* target) {
  // Leaves early when none of the three tips is alive, so the type checks below cost nothing in
  // the usual frame.
  if (!ToolTipsDisplay::IsToolTipAlive(kTipUnbuiltAmmo) && !ToolTipsDisplay::IsToolTipAlive(kTipUnbuiltHealth) &&
      !ToolTipsDisplay::IsToolTipAlive(kTipUnbuilt)) {
    return;
  }
  if (target == nullptr || !weapon.IsLocked() || !weapon.IsRtti(WeaponRepair::rttiHashWeaponRepair)) return;
  if (!target->IsRtti(EntityBuilding::rttiHashEntityBuilding)) return;
  const int state = static_cast<const EntityBuilding*>(target)->GetBuildingState();
  if (state != EntityBuilding::kDestroyed && state != EntityBuilding::kUnbuilt) return;
  const EntityClass* entityClass = target->GetEntityClass();
  if (target->GetEntityType() == kPowerupStationType && entityClass != nullptr &&
      entityClass->IsRtti(PowerupStationClass::rttiHashPowerupStationClass)) {
    // A station feeds the tips for what it would give: one with both health and ammunition amounts
    // feeds both, and one whose amounts are all 0 feeds neither. The general tip in the else
    // branch is for the other buildings.
    const auto& amounts = static_cast<const PowerupStationClass*>(entityClass)->amounts;
    for (float health : amounts.health) {
      if (health != 0.0f) ToolTipsDisplay::UpdateToolTipStatus(kTipUnbuiltHealth, true);
    }
    for (float ammo : amounts.ammo) {
      if (ammo != 0.0f) ToolTipsDisplay::UpdateToolTipStatus(kTipUnbuiltAmmo, true);
    }
  } else {
    ToolTipsDisplay::UpdateToolTipStatus(kTipUnbuilt, true);
  }
}

}  // namespace

// The lock markers are not added to mGroup: they need a screen position of their own, so Bind puts
// each into its lock group.
ReticuleDisplay::ReticuleDisplay() {
  mGroup.mVisible = false;
  for (int c = 0; c < kChannels; ++c) {
    mReticules[c].mVisible = true;
    mGroup.AddElement(&mReticules[c]);
    mSpreads[c].mColor = VuvColor::WHITE;
    mSpreads[c].mVisible = true;
    mGroup.AddElement(&mSpreads[c]);
    mLockMarkers[c].mColor = VuvColor(255, 255, 255, 0);
    mLockMarkers[c].mVisible = false;
    mDrawnRadiusX[c] = mDrawnRadiusY[c] = kUndrawn;
  }
  mHitIndicator.mColor = VuvColor::WHITE;
  mHitIndicator.mVisible = false;
  mGroup.AddElement(&mHitIndicator);
}

// The screen was given the addresses of these member groups, so they are taken off it before the
// members go. A display that was never bound has a negative mBoundViewport and skips that step.
ReticuleDisplay::~ReticuleDisplay() {
  for (int c = 0; c < kChannels; ++c) {
    mSpreads[c].Cleanup();
    mLockMarkers[c].Cleanup();
    if (mBoundViewport >= 0) VuvInterfaceScreen::RemoveInterfaceElement(mBoundViewport, &mLockGroups[c]);
    mLockGroups[c].RemoveAllElements();
  }
  if (mBoundViewport >= 0) VuvInterfaceScreen::RemoveInterfaceElement(mBoundViewport, &mGroup);
  mGroup.RemoveAllElements();
}

void ReticuleDisplay::Init() {
  mHitIndicator.SetTexture(VekHash("hit_indicator").Get());
  SizeToTexture(mHitIndicator);
  for (int c = 0; c < kChannels; ++c) {
    mSpreads[c].Init();
    mLockMarkers[c].Init();
  }
}

void ReticuleDisplay::DrawLockDiamond(int channel) {
  VuvVectorElement& marker = mLockMarkers[channel];
  // A marker that already has points keeps them; size, place and colour are set outside the
  // drawing, so one unit diamond serves every lock.
  if (!marker.GetPoints().empty()) return;
  marker.Begin();
  marker.MovePen(0.0f, -1.0f);
  marker.DrawLine(1.0f, 0.0f);
  marker.DrawLine(0.0f, 1.0f);
  marker.DrawLine(-1.0f, 0.0f);
  marker.DrawLine(0.0f, -1.0f);
  marker.End();
}

void ReticuleDisplay::Bind(int viewport) {
  ReticuleDisplay* display = Instance(viewport);
  if (display == nullptr) return;
  display->mPlayerViewport = display->mBoundViewport = viewport;
  display->mGroup.mVisible = false;
  // The camera manager gives viewport i the renderer view i.
  VuvInterfaceScreen::AddInterfaceElement(viewport, &display->mGroup, 0.5f, 0.5f, false);
  for (int c = 0; c < kChannels; ++c) {
    // The parent check keeps a second Bind from adding the marker to its group twice.
    if (!display->mLockMarkers[c].HasParent()) display->mLockGroups[c].AddElement(&display->mLockMarkers[c]);
    VuvInterfaceScreen::AddInterfaceElement(viewport, &display->mLockGroups[c], 0.5f, 0.5f, false);
  }
  display->Activate(HudTask::kReticule);
}

// Switching on shows nothing by itself: the next Update has to find the show condition met and
// take an owner. Switching off releases at once, because Update returns before its own release
// check while disabled.
void ReticuleDisplay::SetEnabled(bool on) {
  mEnabled = on;
  if (!on) Release();
}

void ReticuleDisplay::Release() {
  mOwner = nullptr;
  mActive = false;
  mGroup.mVisible = false;
  // The markers hang under the lock groups, so hiding mGroup does not hide them.
  for (VuvVectorElement& marker : mLockMarkers) marker.mVisible = false;
}

// The hit indicator is left out because Update sets its visibility anew in each frame that shows
// the group.
void ReticuleDisplay::HideAll() {
  mGroup.mVisible = false;
  for (int c = 0; c < kChannels; ++c) {
    mReticules[c].mVisible = false;
    mSpreads[c].mVisible = false;
    mLockMarkers[c].mVisible = false;
  }
}

VuvColor ReticuleDisplay::ChannelColour(int affiliation, int state, float timer, float duration) {
  VuvColor colour = affiliation < 0 ? VuvColor::VUV : affiliation == 0 ? kNeutralColour : VuvColor::GREEN;
  switch (state) {
    case Weapon::kReload:
    case Weapon::kOverheated:
    case Weapon::kEmpty:
      colour.a = 63;
      break;
    case Weapon::kFire1:
    case Weapon::kFire2:
    case Weapon::kFire3:
      // Firing brings the alpha up from 63 to 127 as the state's timer runs: halfway through it is
      // 63 + 64 * 0.5 = 95. States not listed here keep the base colour's own alpha.
      colour.a = static_cast<uint8_t>(std::clamp(63.0f + 64.0f * Ratio(timer, duration), 0.0f, 255.0f));
      break;
    default:
      break;
  }
  return colour;
}

// The largest value sets the alpha and the others are scaled against it, so the hue shows the mix
// and the alpha the strength. Enemies drive red, friends green and neutrals blue. With e = 1, n =
// 0 and f = 0.5 the result is red 224, green 128, blue 32, alpha 128. For values in 0..1 the early
// return also keeps m from being 0 in the division. On false, out is left untouched.
bool ReticuleDisplay::HitColour(float e, float n, float f, VuvColor& out) {
  if (e == 0.0f && n == 0.0f && f == 0.0f) return false;
  const float m = std::max({e, n, f});
  const auto channel = [m](float v) { return static_cast<uint8_t>(std::clamp(32.0f + 192.0f * v / m, 0.0f, 255.0f)); };
  out = VuvColor(channel(e), channel(f), channel(n), static_cast<uint8_t>(std::clamp(128.0f * m, 0.0f, 255.0f)));
  return true;
}

// The diamond closes in as the lock builds up: 32 at ratio 0, 20 at 0.5 and 8 at 1.
float ReticuleDisplay::LockScale(float ratio) { return 32.0f - 24.0f * ratio; }

// The square keeps the marker faint for most of the lock: 15 at ratio 0, 75 at 0.5 and 255 at 1.
uint8_t ReticuleDisplay::LockAlpha(float ratio) {
  return static_cast<uint8_t>(std::clamp(240.0f * ratio * ratio + 15.0f, 0.0f, 255.0f));
}

bool ReticuleDisplay::DrawTicks(int channel, float rx, float ry, int ticks) {
  // The comparison is with the radii last drawn, not those of the last frame, so a slow drift
  // still adds up to a redraw. From a drawn 20, a radius of 20.6 changes nothing and 21.2 draws
  // anew.
  if (std::fabs(rx - mDrawnRadiusX[channel]) <= kRedrawThreshold &&
      std::fabs(ry - mDrawnRadiusY[channel]) <= kRedrawThreshold) {
    return false;
  }
  mDrawnRadiusX[channel] = rx;
  mDrawnRadiusY[channel] = ry;
  VuvVectorElement& spread = mSpreads[channel];
  spread.Begin();
  for (int k = 0; k < ticks; ++k) {
    float s, c;
    VekMath::SinCos(&s, &c, float(k) * kTwoPi / float(ticks));
    spread.MovePen(rx * c, ry * s);
    // Each tick runs outward from the spread ellipse by kTickLength. With 4 ticks they stand at 0,
    // 90, 180 and 270 degrees.
    spread.DrawLine((rx + kTickLength) * c, (ry + kTickLength) * s);
  }
  spread.End();
  return true;
}

bool ReticuleDisplay::Project(const VekVector3& point, float& x, float& y) const {
  const VuvCamera& camera = CameraManager::Instance().GetViewCamera(mPlayerViewport);
  const VekVector3 q = camera.GetViewMatrix().ApplyTransform(point);
  const VekVector3 p = camera.TransformCameraPointToProjectionSpace(q);
  // A point that cannot be projected gives a non-finite coordinate; x and y are then left as they
  // were.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  x = p.x;
  y = p.y;
  return true;
}

// Shows one channel in one of two forms: four ticks at a cannon's spread when the weapon class
// names no reticule texture, otherwise the texture, with eight ticks and the lock diamond added
// for a class with a positive extraAngle. Update has hidden the channel beforehand, so every early
// return leaves the remaining parts hidden.
void ReticuleDisplay::UpdateChannel(int channel, Controllable* aiming) {
  const int index = aiming->GetWeaponIndex(channel);
  if (index < 0) return;
  Weapon* weapon = aiming->GetWeaponPtr(index);
  if (weapon == nullptr || !weapon->IsSelected()) return;
  GameObject* target = weapon->GetLockTarget();  // clears a handle whose object went
  RepairHints(*weapon, target);

  const VuvColor colour = ChannelColour(aiming->GetChannelAffiliation(channel), weapon->GetState(),
                                        weapon->GetStateTimer(), weapon->GetStateDuration());
  const WeaponClass* weaponClass = weapon->GetClass();
  const VuvCamera& camera = CameraManager::Instance().GetViewCamera(mPlayerViewport);
  const float fov = camera.GetFOV();
  const float width = float(VuvInterfaceScreen::s_screenFull.GetWidth());
  const float height = float(VuvInterfaceScreen::s_screenFull.GetHeight());
  // Turns an angle into pixels by its share of the field of view, enlarged by the zoom; the
  // vertical field is taken as three quarters of fov. With fov 1, zoom 2 and a 1280 by 720 screen,
  // 0.01 each way gives rx = 25.6 and ry = 19.2. A fov of 0 gives radii of 0 instead of a division
  // by zero.
  const auto radii = [&](float yaw, float pitch, float& rx, float& ry) {
    rx = fov > 0.0f ? yaw * width * camera.GetZoom() / fov : 0.0f;
    ry = fov > 0.0f ? pitch * height * camera.GetZoom() / (0.75f * fov) : 0.0f;
  };
  VuvVectorElement& spread = mSpreads[channel];
  if (weaponClass == nullptr || weaponClass->reticuleTexture == 0) {
    // A weapon that is not a cannon keeps a spread of 0, so its ticks start at the centre and form
    // a small cross.
    float yaw = 0.0f, pitch = 0.0f;
    if (weapon->IsRtti(WeaponCannon::rttiHashWeaponCannon)) {
      auto* cannon = static_cast<WeaponCannon*>(weapon);
      yaw = cannon->GetYawSpread();
      pitch = cannon->GetPitchSpread();
    }
    float rx, ry;
    radii(yaw, pitch, rx, ry);
    spread.mVisible = true;
    DrawTicks(channel, rx, ry, 4);
    spread.mColor = colour;
    return;
  }
  VuvBitmapElement& reticule = mReticules[channel];
  reticule.SetTexture(weaponClass->reticuleTexture);
  reticule.mVisible = true;
  // Repeated each frame, so the size follows a change of weapon and is set once the texture is
  // there.
  SizeToTexture(reticule);
  reticule.mColor = colour;
  if (weaponClass->extraAngle <= 0.0f) return;
  float rx, ry;
  radii(weaponClass->extraAngle, weaponClass->extraAngle, rx, ry);
  spread.mVisible = true;
  DrawTicks(channel, rx, ry, 8);
  spread.mColor = colour;
  // The diamond shows only while the weapon is charging on a target; the state timer then serves
  // as the lock ratio.
  if (target == nullptr || weapon->GetState() != Weapon::kCharge) return;
  const VekVector3 point = target->GetTargetPoint(aiming->aimOrigin, aiming->aimDirection, weapon->GetLockBody());
  float px, py;
  if (!Project(point, px, py)) return;
  const float ratio = Ratio(weapon->GetStateTimer(), weapon->GetStateDuration());
  DrawLockDiamond(channel);
  VuvVectorElement& marker = mLockMarkers[channel];
  marker.mVisible = true;
  marker.SetMatrixPosScale(0.0f, 0.0f, LockScale(ratio), LockScale(ratio));
  // Projection runs from -1 to 1 and the screen from 0 to 1: px = 0.5 gives 0.75. The group
  // carries the position, the marker only its scale.
  mLockGroups[channel].mScreenX = 0.5f + 0.5f * px;
  mLockGroups[channel].mScreenY = 0.5f + 0.5f * py;
  marker.mColor = VuvColor(colour.r, colour.g, colour.b, LockAlpha(ratio));
}

bool ReticuleDisplay::Update(float) {
  if (!mEnabled) return true;
  SpawnManager* spawns = SpawnManager::Instance();
  Character* character = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(mPlayerViewport)) : nullptr;
  if (character == nullptr) return true;
  Controllable* current = StatusDisplay::CurrentControllable(character);

  CameraManager& cameras = CameraManager::Instance();
  const GameObject* object = current ? current->GetGameObject() : nullptr;
  // Outside chase mode followed stays null, which makes show false.
  const Trackable* followed = cameras.IsChaseMode(mPlayerViewport)
                                  ? cameras.GetChaseCamera(mPlayerViewport).GetFollowed()
                                  : nullptr;
  const MapDisplay* map = MapDisplay::Instance(mPlayerViewport);
  const bool show = object != nullptr && object->IsAlive() && followed != nullptr &&
                    followed->GetControllable() == current && (map == nullptr || map->GetMapMode() != 1);
  // An owner is taken only when there is none, and only that same character failing the condition
  // releases it. mOwner is compared here, never dereferenced.
  if (!mActive && show && mOwner == nullptr) {
    mOwner = character;
    mActive = true;
  } else if (mActive && !show && character == mOwner) {
    Release();
  }
  if (!mActive) return true;

  HideAll();
  if (current == nullptr) return true;
  Controllable* aiming = current;
  const ControllableClass* controllableClass = current->GetControllableClass();
  // With occupantAim[0] set, aim, weapons and channel count come from the character's own unit,
  // although the show condition above was judged on what it controls.
  if (controllableClass != nullptr && controllableClass->occupantAim[0] && character->GetUnit() != nullptr) {
    aiming = character->GetUnit();
  }

  float px = 0.0f, py = 0.0f;
  // Only the vertical place follows the aim: py = 0.2 puts the group at 0.6. If the projection
  // fails, the group keeps its last place.
  if (Project(aiming->aimOrigin + aiming->aimDirection * kAimDistance, px, py)) {
    mGroup.mScreenX = 0.5f;
    mGroup.mScreenY = 0.5f + 0.5f * py;
  }
  const int channels = OneChannel(aiming->GetGameObject()) ? 1 : kChannels;
  for (int c = 0; c < channels; ++c) UpdateChannel(c, aiming);

  VuvColor hit;
  // The indices -1, 0 and 1 follow the sign convention of ChannelColour and match HitColour's
  // order: enemies, neutrals, friends.
  mHitIndicator.mVisible = HitColour(character->GetObjectHitValue(-1), character->GetObjectHitValue(0),
                                     character->GetObjectHitValue(1), hit);
  if (mHitIndicator.mVisible) mHitIndicator.mColor = hit;
  mGroup.mVisible = true;
  return true;
}
