/*
 * Draws a map for each viewport: a terrain picture with icons for the player, for objects and for
 * command posts, and a list of objectives beside the full map. Objects and posts are entered once
 * in static tables that the displays share, and slot i of a table goes with icon i of each
 * display. Each Update finds the character to follow, centres the radar on what it controls, and
 * places the icons through CalculateRadarCoordinates. Mode and view count choose a layout row, so
 * a change of either needs Relayout. The command posts must exist before Init, which measures the
 * full map from them.
 */
#include "ui/MapDisplay.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "entity/Controllable.h"
#include "entity/EntityClass.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "net/game/NetGame.h"
#include "render/SKRenderer.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/Objective.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/PlayerPrefs.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "ui/HudFrame.h"
#include "ui/SpawnDisplay.h"
#include "ui/StatusDisplay.h"
#include "ui/UIHooks.h"
#include "ui/detail/HudBlink.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvHotSpot.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "view/input/RawControllerInputs.h"
#include "view/input/SKInputManager.h"
#include "weapon/Weapon.h"

VuvConsoleVar<bool> MapDisplay::gMapDisplayAll("map.displayall", false);
MapDisplay::TargetSlot MapDisplay::sTarget[kMaxTargets];
MapDisplay::PostSlot MapDisplay::sPost[kMaxPosts];

// Each row holds width, height, an offset, the anchor as a fraction of the screen, and whether the
// map is round. Sizes and offsets are for a screen 800 wide and are multiplied by LayoutScale.
// CurrentRow relies on the order: three rows for one view, three for more, then the fallback.
const MapDisplay::Layout MapDisplay::sStateData[7] = {
    {112.0f, 112.0f, 56.0f, -56.0f, 0.0f, 1.0f, true},   // one view, radar
    {360.0f, 360.0f, 0.0f, 0.0f, 0.5f, 0.5f, true},      // one view, full map
    {328.0f, 328.0f, -128.0f, 0.0f, 1.0f, 0.5f, true},   // one view, spawn screen
    {64.0f, 64.0f, 48.0f, -48.0f, 0.0f, 1.0f, true},     // two views, radar
    {164.0f, 164.0f, 0.0f, 0.0f, 0.5f, 0.5f, true},      // two views, full map
    {128.0f, 128.0f, 0.0f, -16.0f, 0.3f, 0.5f, true},    // two views, spawn screen
    {128.0f, 128.0f, 0.0f, 0.0f, 0.5f, 0.5f, false},     // any other mode
};

namespace {

// Half the width of the world the radar shows at low speed. Update adds up to the same amount
// again for a fast object, so the radar reaches at most 250 to each side.
constexpr float kRadarMinHalfExtent = 125.0f;
constexpr float kFullMapMargin = 100.0f;
// In alpha units out of 255: a target that is no longer detected takes about eight seconds (255 /
// 32) to vanish.
constexpr float kFadePerSecond = 32.0f;
constexpr int kWalkerTypeBit = 0x10;

using hud_detail::Blend;

// The heading of a matrix: 0 for an object facing world -z (up on the map).
float MapHeading(const VekMatrix& m) {
  // Only the horizontal part of the axis counts, so pitch does not disturb the heading. An object
  // facing world +x gives atan2(1, 0), a quarter turn.
  const VekVector3 z = m.GetZAxis();
  return std::atan2(z.x, -z.z);
}

bool MapInDisplayingWorld() {
  // In a network game the same things may be registered from the client's world and from the
  // host's. A dedicated host shows its own world and any other machine the client's; calls made
  // from the other world are dropped.
  if (!HudFrame::NetworkGame()) return true;
  return HudFrame::IsDedicatedHost() ? !NetGame::IsInClient() : NetGame::IsInClient();
}

const Controllable* MapTrackedControllable(const Character* character) {
  return StatusDisplay::CurrentControllable(character);
}

// A post still standing in the current world's post array (a post of the other world, or one
// deleted since, is not dereferenced).
bool MapPostStands(const CommandPost* post) {
  if (post == nullptr) return false;
  for (int i = 0; i < CommandPost::kMaxPosts; ++i) {
    if (CommandPost::GetSlot(i) == post) return true;
  }
  return false;
}

uint32_t MapTextureOf(const GameObject* object) {
  // Zero means that the object has no icon on the map, and the two Add methods then leave it out
  // of their tables.
  const EntityClass* cls = object ? object->GetEntityClass() : nullptr;
  return cls ? cls->GetMapTexture() : 0;
}

float MapScaleOfClass(const GameObject* object) {
  const EntityClass* cls = object ? object->GetEntityClass() : nullptr;
  return cls ? cls->GetMapScale() : 0.0f;
}

}  // namespace

// --- Construction and life cycle ------------------------------------------------------------

MapDisplay::MapDisplay() {
  mDimmer.SetRect(600.0f, 600.0f, 1, 1);
  mDimmer.mColor = VuvColor(0, 0, 0, 191);
  mDimmer.mVisible = false;
  mDimmer.SendToBack();
  mGroup.AddElement(&mDimmer);
  mTerrainMap.mColor.a = 128;
  mTerrainMap.SendToBack();
  mGroup.AddElement(&mTerrainMap);
  mPlayerIcon.SetTexture(VekHash("player_icon").Get());
  mPlayerIcon.mColor = VuvColor::WHITE;
  mPlayerIcon.mShadow = 1;  // the player's arrow carries a drop shadow
  mPlayerIcon.SetRect(16.0f, 16.0f, 1, 1);
  mPlayerIcon.mVisible = false;
  mPlayerIcon.BringToFront();
  mGroup.AddElement(&mPlayerIcon);
  const Layout& row = sStateData[HudFrame::Views() > 1 ? 3 : 0];
  const float k = LayoutScale();
  mGroup.SetMatrixPosScale(k * row.offsetX, k * row.offsetY, 1.0f, 1.0f);
  mObjectives.AddElement(&mObjectivesTitle);
}

MapDisplay::~MapDisplay() {
  // The icons only borrow their hot spots, which are members of this display, so the pointers are
  // cleared before the icons are destroyed.
  for (VuvBitmapElement& icon : mPostIcons) icon.mHotSpot = nullptr;  // not the icons' to delete
  if (mBoundViewport >= 0) VuvInterfaceScreen::RemoveInterfaceElement(mBoundViewport, &mObjectives);
  // The group holds pointers to the title and to the records' markers and texts, which this
  // display owns; they are detached while they still exist.
  mObjectives.RemoveAllElements();
}

void MapDisplay::Create() {
  PerViewportDisplay::Create();
  // The tables are static and outlive the displays, so they are emptied here; otherwise slots from
  // an earlier game state would still be drawn.
  for (TargetSlot& slot : sTarget) slot = TargetSlot{};
  for (PostSlot& slot : sPost) slot = PostSlot{};
  sToggleLatch = false;
}

float MapDisplay::LayoutScale() {
  const uint32_t width = VuvInterfaceScreen::GetScreenWidth();
  // Without a screen (a headless run) the layout keeps its 800-pixel sizes.
  return width > 0 ? static_cast<float>(width) / 800.0f : 1.0f;
}

// The icons' basic size, which a slot's own scale then multiplies: with one view a class scale of
// 2 gives 12. Unlike the layout, it does not grow with the screen width.
float MapDisplay::SymbolScale() { return HudFrame::Views() > 1 ? 4.0f : 6.0f; }

void MapDisplay::Init() {
  ComputeFullMapWindow();
  const float s = SymbolScale();
  for (VuvBitmapElement& icon : mTargetIcons) {
    icon.mVisible = false;
    icon.mColor = VuvColor(0, 0, 0, 0);
    icon.mShadow = 1;
    icon.SetRect(s, s, 1, 1);
    icon.SetZOrder(127);
    // Init may run again on the same display; the parent checks here and below keep an element
    // from being added to the group twice.
    if (!icon.HasParent()) mGroup.AddElement(&icon);
  }
  const uint32_t width = VuvInterfaceScreen::GetScreenWidth();
  // Widens the clickable area on large screens, where the icon itself stays small. At 640 the
  // margin is 0; at 1280 with one view it is 6 * (2 - 1) / 2 = 3 on each side, so a 6 wide icon
  // gets a 12 wide hot spot.
  const float margin = s * ((width > 0 ? static_cast<float>(width) : 640.0f) / 640.0f - 1.0f) / 2.0f;
  for (int i = 0; i < kMaxPosts; ++i) {
    VuvBitmapElement& icon = mPostIcons[i];
    icon.mVisible = false;
    icon.mShadow = 1;
    icon.SetRect(s, s, 1, 1);
    icon.SetZOrder(128);
    if (!icon.HasParent()) mGroup.AddElement(&icon);
    // The hot spot is the display's own (it lives and goes with the display, in the state's
    // heap); the icon only points at it.
    float x0, y0, x1, y1;
    icon.GetRect(x0, y0, x1, y1);
    mPostHotSpots[i].SetRect(x0 - margin, y0 - margin, x1 + margin, y1 + margin);
    icon.mHotSpot = &mPostHotSpots[i];
    VuvBitmapElement& ring = mRings[i];
    ring.mVisible = false;
    ring.SetTexture(VekHash("hud_icon_flash").Get());
    ring.SetRect(s, s, 1, 1);
    ring.mShadow = 1;
    ring.SetZOrder(126);
    if (!ring.HasParent()) mGroup.AddElement(&ring);
    mRingTimers[i] = 0.0f;
  }
  if (!HudFrame::sDedicated) InitObjectives();
}

void MapDisplay::Bind(int viewport) {
  MapDisplay* display = Instance(viewport);
  if (display == nullptr) return;
  display->mRingColor = VuvColor::GREEN;
  display->mGroup.mVisible = false;
  display->mObjectives.mVisible = false;
  display->mPlayerViewport = viewport;
  // The camera manager gives viewport i the renderer view i.
  display->mBoundViewport = viewport;
  if (!display->mGroup.HasParent()) {
    VuvInterfaceScreen::AddInterfaceElement(viewport, &display->mGroup, 1.0f, 0.0f, true);
  }
  if (!display->mObjectives.HasParent()) {
    VuvInterfaceScreen::AddInterfaceElement(viewport, &display->mObjectives, 1.0f, 0.0f, true);
  }
  display->Relayout();
  display->Activate(HudTask::kMap);
}

void MapDisplay::SetEnabled(bool on) {
  mEnabled = on;
  // Switching the display off also forgets its character. Nothing needs to be restored when it is
  // switched on again: the next Update looks up the player itself.
  if (!on) Unbind();
}

void MapDisplay::Unbind() {
  mBoundCharacter = nullptr;
  mBound = false;
  mGroup.mVisible = false;
  mObjectives.mVisible = false;
}

void MapDisplay::Show(const Character* character) {
  // The first character keeps the display: a later call is ignored until Hide or Unbind has
  // released the one that is bound.
  if (mBoundCharacter != nullptr) return;
  mBoundCharacter = const_cast<Character*>(character);
  mBound = true;
  if (character != nullptr) SetupObjectives(character->GetTeamIndex());
}

void MapDisplay::Hide(const Character* character) {
  // Only the character that is bound can hide the map, so a late call for a previous one does no
  // harm.
  if (character != mBoundCharacter) return;
  Unbind();
}

void MapDisplay::SetMapMode(int mode) {
  // The value is stored unchecked. CurrentRow falls back to its last row for a mode it does not
  // know, and the lookups of centre and scale clamp the mode to 0 to 2.
  mMapMode = mode;
  Relayout();
}

void MapDisplay::SetSpawnMode(bool on) {
  mSpawnMode = on;
  Relayout();
  SetMapMode(mMapMode);
}

void MapDisplay::SetTerrainName(const char* name) {
  // Room for a name of at most kTerrainNameSize - 1 characters, the four of "_map" and the closing
  // zero; a longer name is cut before the suffix, so the suffix is kept whole. A name "abc" is
  // looked up as the hash of "abc_map".
  char text[kTerrainNameSize + 4];
  std::snprintf(text, sizeof text, "%.*s_map", kTerrainNameSize - 1, name ? name : "");
  const uint32_t hash = VekHash(text).Get();
  for (MapDisplay* display : sInstance) {
    if (display == nullptr) continue;
    display->mTerrainTexture = hash;
    display->mTerrainMap.SetTexture(hash);
    display->mTerrainMap.mVisible = display->mMapMode != kHidden && display->mTerrainMap.GetTexture() != nullptr;
  }
}

void MapDisplay::ChangeTeams(const Character* character) {
  for (MapDisplay* display : sInstance) {
    // The objectives depend on the team, so they are laid out anew, but only in the display that
    // follows this character.
    if (display && character && display->mBoundCharacter == character) {
      display->SetupObjectives(character->GetTeamIndex());
    }
  }
}

// --- Layout ---------------------------------------------------------------------------------

int MapDisplay::CurrentRow() const {
  const int base = HudFrame::Views() > 1 ? 3 : 0;
  // The spawn screen goes before the map mode. With two views and the full map the result is 3 + 1
  // = 4; a hidden map outside the spawn screen gets row 6.
  if (mSpawnMode) return base + 2;
  if (mMapMode == kFull) return base + 1;
  if (mMapMode == kRadar) return base;
  return 6;
}

void MapDisplay::Relayout() {
  const Layout& row = sStateData[CurrentRow()];
  const float k = LayoutScale();
  mTerrainMap.SetRect(k * row.width, k * row.height, 1, 1);
  SetItemSizePosn();
  ApplyTerrainWindow();
}

void MapDisplay::SetItemSizePosn() {
  const int r = CurrentRow();
  const Layout& row = sStateData[r];
  const float k = LayoutScale();
  mGroup.mScreenX = row.screenX;
  mGroup.mScreenY = row.screenY;
  // mPlaceX and mPlaceY are added after the scaling, so they are not in the 800-wide units of the
  // table. Setting position and scale alone also drops the turn that Update gives the group for
  // the radar, so a full map opened from the radar stands upright.
  mGroup.SetMatrixPosScale(k * row.offsetX + mPlaceX, k * row.offsetY + mPlaceY, 1.0f, 1.0f);
  mTerrainMap.SetMaskTexture(row.round ? kCircleMask : 0);
  // A level without a map picture shows the icons on the world itself, not on a black square.
  mTerrainMap.mVisible = mMapMode != kHidden && mTerrainMap.GetTexture() != nullptr;
  mPlayerIcon.mVisible = mBoundCharacter && mBoundCharacter->GetUnit() && mMapMode != kHidden;
  // The radar is not shown over the spawn screen, which has only the full map. Update applies the
  // same rule when it returns early in spawn mode.
  mGroup.mVisible = !(mMapMode == kHidden || (mMapMode == kRadar && mSpawnMode));
  const bool panel = mMapMode == kFull && !mSpawnMode;
  mObjectives.mVisible = panel;
  mDimmer.mVisible = panel;
  // The status display gives way while the full map is open and comes back with any other mode.
  if (mBoundViewport >= 0) StatusDisplay::EnableViewport(mBoundViewport, mMapMode != kFull);
}

void MapDisplay::ComputeFullMapWindow() {
  float minX = FLT_MAX, minZ = FLT_MAX, maxX = -FLT_MAX, maxZ = -FLT_MAX;
  int posts = 0;
  if (CommandPostManager* manager = CommandPostManager::sInstance) {
    for (CommandPostItor it = manager->GetItor(); it; ++it) {
      const GameObject* carrier = (*it)->GetCarrier();
      const VekVector3 p = carrier ? carrier->GetMatrix().GetTranslation() : VekVector3{0.0f, 0.0f, 0.0f};
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minZ = std::min(minZ, p.z);
      maxZ = std::max(maxZ, p.z);
      ++posts;
    }
  }
  if (posts == 0) {
    // Nothing bounds the battle: the full map is the whole picture, a window of the radar's
    // least size around the origin.
    minX = minZ = maxX = maxZ = 0.0f;
  }
  mCentreX[kFull] = (minX + maxX) / 2.0f;
  mCentreZ[kFull] = (minZ + maxZ) / 2.0f;
  // The larger of the two half sizes serves both axes, so the window is square and the map is not
  // stretched. Posts from x -200 to 400 and z 0 to 100 give the centre (100, 50), half sizes 400
  // and 150, hence 400 and a scale of 0.5 / 400 = 0.00125. Without posts only the margin of 100
  // remains.
  mHalfExtent[kFull] = std::max((maxX - minX) / 2.0f + kFullMapMargin, (maxZ - minZ) / 2.0f + kFullMapMargin);
  mScale[kFull] = 0.5f / mHalfExtent[kFull];
  // The hidden mode gets the full map's window too, so that coordinates asked for while nothing is
  // drawn still have a centre and a scale.
  mCentreX[kHidden] = mCentreX[kFull];
  mCentreZ[kHidden] = mCentreZ[kFull];
  mHalfExtent[kHidden] = mHalfExtent[kFull];
  mScale[kHidden] = mScale[kFull];
}

void MapDisplay::ApplyTerrainWindow() {
  const int m = std::clamp(mMapMode, 0, 2);
  // The picture is taken to cover just the full map's window, which gives texture coordinates 0 to
  // 1. A radar of half size 125 centred 100 to the right of a full map of half size 400 shows
  // 0.00125 * (100 - 125) + 0.5 = 0.469 to 0.781 across. Near the picture's edge the values may
  // pass 0 or 1.
  const float s = mScale[kFull];
  const float left = s * (mCentreX[m] - mHalfExtent[m] - mCentreX[kFull]) + 0.5f;
  const float top = s * (mCentreZ[m] - mHalfExtent[m] - mCentreZ[kFull]) + 0.5f;
  const float right = s * (mCentreX[m] + mHalfExtent[m] - mCentreX[kFull]) + 0.5f;
  const float bottom = s * (mCentreZ[m] + mHalfExtent[m] - mCentreZ[kFull]) + 0.5f;
  mTerrainMap.SetTexCoords(left, top, right, bottom, false);
}

bool MapDisplay::CalculateRadarCoordinates(const VekVector3& p, float& x, float& y, bool clamp) const {
  const int m = std::clamp(mMapMode, 0, 2);
  const Layout& row = sStateData[CurrentRow()];
  // After this step the window reaches from -0.5 to 0.5 on both axes. On the slowest radar the
  // scale is 0.5 / 125 = 0.004, so a point 100 to the east gives 0.4, and 44.8 on a map 112 wide.
  x = mScale[m] * (p.x - mCentreX[m]);
  y = mScale[m] * (p.z - mCentreZ[m]);
  bool outside;
  float pull = 1.0f;
  if (row.round) {
    const float d2 = x * x + y * y;
    outside = d2 > 0.25f;
    // Pulls the point along its own direction onto the rim: 250 to the east gives 1.0, pull 0.5,
    // and so ends at 0.5. The division is only reached when the distance is above 0.5, so it
    // cannot be by zero.
    if (outside) pull = 0.5f / std::sqrt(d2);
  } else {
    const float d = std::max(std::fabs(x), std::fabs(y));
    outside = d > 0.5f;
    if (outside) pull = 0.5f / d;
  }
  if (outside) {
    // On this return x and y are still fractions of the map, not layout units, so a caller that
    // does not clamp must drop them when the result is false.
    if (!clamp) return false;
    x *= pull;
    y *= pull;
  }
  const float k = LayoutScale();
  x *= k * row.width;
  y *= k * row.height;
  return true;
}

// --- Registration ---------------------------------------------------------------------------

void MapDisplay::AddTargetAll(const GameObject* object, bool hideable) {
  if (object == nullptr || !MapInDisplayingWorld()) return;
  const uint32_t texture = MapTextureOf(object);
  if (texture == 0) return;
  int slot = -1;
  // The whole table is searched for the object before a free slot is taken, since a free slot may
  // come before the one it already has. Adding an object again therefore refreshes its entry
  // instead of giving it two icons.
  for (int i = 0; i < kMaxTargets && slot < 0; ++i) {
    if (sTarget[i].object.Get() == object) slot = i;
  }
  for (int i = 0; i < kMaxTargets && slot < 0; ++i) {
    // Get gives null for a slot never used and also for one whose object has gone, so both kinds
    // are free.
    if (sTarget[i].object.Get() == nullptr) slot = i;
  }
  if (slot < 0) {
    VEK_WARN("the map's %d targets are taken: an object is not shown", kMaxTargets);
    return;
  }
  sTarget[slot] = TargetSlot{const_cast<GameObject*>(object), object->GetTeam(), MapScaleOfClass(object), hideable};
  for (MapDisplay* display : sInstance) {
    if (display == nullptr) continue;
    VuvBitmapElement& icon = display->mTargetIcons[slot];
    // A new target starts fully faded: a hideable one stays unseen until it is detected or fires.
    display->mTargetAlpha[slot] = 0.0f;
    icon.SetTexture(texture);
    icon.mColor = VuvColor(0, 0, 0, 0);
    icon.mVisible = false;
  }
}

void MapDisplay::RemoveTargetAll(const GameObject* object) {
  if (object == nullptr) return;
  for (int i = 0; i < kMaxTargets; ++i) {
    // The raw pointer is compared, never followed: the object may be going already.
    if (sTarget[i].object.GetRawPointer() != object) continue;
    sTarget[i] = TargetSlot{};
    for (MapDisplay* display : sInstance) {
      if (display == nullptr) continue;
      display->mTargetIcons[i].mColor = VuvColor(0, 0, 0, 0);
      display->mTargetIcons[i].mVisible = false;
    }
  }
}

void MapDisplay::AddPostAll(CommandPost* post) {
  if (post == nullptr || !MapInDisplayingWorld()) return;
  const GameObject* carrier = post->GetCarrier();
  const uint32_t texture = MapTextureOf(carrier);
  // This also covers a post without a carrier, for which MapTextureOf gives 0; the carrier can
  // therefore be used below without another check.
  if (texture == 0) return;
  int slot = -1;
  for (int i = 0; i < kMaxPosts && slot < 0; ++i) {
    if (sPost[i].post == post) slot = i;
  }
  for (int i = 0; i < kMaxPosts && slot < 0; ++i) {
    if (sPost[i].post == nullptr) slot = i;
  }
  if (slot < 0) {
    VEK_WARN("the map's %d posts are taken: a post is not shown", kMaxPosts);
    return;
  }
  sPost[slot] = PostSlot{post, carrier->GetTeam(), MapScaleOfClass(carrier)};
  for (MapDisplay* display : sInstance) {
    if (display == nullptr) continue;
    display->mPostIcons[slot].SetTexture(texture);
    display->mPostIcons[slot].mVisible = false;
  }
}

void MapDisplay::RemovePostAll(const CommandPost* post) {
  if (post == nullptr) return;
  for (int i = 0; i < kMaxPosts; ++i) {
    if (sPost[i].post != post) continue;
    sPost[i] = PostSlot{};
    for (MapDisplay* display : sInstance) {
      if (display == nullptr) continue;
      // UpdatePostIcons passes over empty slots without touching their icons, so the icon and its
      // ring must be hidden here, in every display, or they would stay on the map.
      display->mPostIcons[i].mVisible = false;
      display->mRings[i].mVisible = false;
    }
  }
}

// --- Update ---------------------------------------------------------------------------------

bool MapDisplay::Tracked(const GameObject*& object, VekVector3& position, float& heading) const {
  const Controllable* controllable = MapTrackedControllable(mBoundCharacter);
  // When nothing is tracked, object becomes null but position and heading keep their old values,
  // so the map stays where it last was.
  object = controllable ? controllable->GetGameObject() : nullptr;
  if (object == nullptr) return false;
  // In a network game without frame lock the smoothed matrix is used for the object at the radar's
  // centre, where the whole map moves with it.
  const bool ownMatrix = !HudFrame::NetworkGame() || HudFrame::sFrameLock;
  const VekMatrix& m = ownMatrix ? object->GetMatrix() : object->GetSmoothedMatrix();
  position = m.GetTranslation();
  heading = MapHeading(m);
  return true;
}

bool MapDisplay::Update(float dt) {
  // The group is hidden first and shown again only after all the checks below, so each early
  // return leaves the map off, including a turn with no time passed.
  mGroup.mVisible = false;
  if (!mEnabled || dt == 0.0f || UIHooks::IsGameOver()) return true;
  const bool dedicated = HudFrame::IsDedicatedHost();
  if (!dedicated) {
    SpawnManager* spawns = SpawnManager::Instance();
    Character* player = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(mPlayerViewport)) : nullptr;
    if (player == nullptr) {
      // Without a player the display lets go of its character. Otherwise it binds when the player
      // has a unit or the spawn screen is open, and lets go when that same player loses the unit
      // outside the spawn screen. A dedicated host has no player and counts as bound with no
      // character.
      Unbind();
    } else if (mSpawnMode || player->GetUnit() != nullptr) {
      if (!mBound && mBoundCharacter == nullptr) {
        mBoundCharacter = player;
        mBound = true;
        SetupObjectives(player->GetTeamIndex());
      }
    } else if (mBound && mBoundCharacter == player) {
      Unbind();
    }
    if (mBoundCharacter == nullptr) return true;
  } else if (!mBound) {
    mBound = true;
  }

  if (!dedicated && !mSpawnMode) {
    const ProcessedInputs* inputs = SKInputManager::GetPlayerInputs(mBoundViewport);
    const bool pressed = inputs != nullptr && inputs->IsPressed(kActionMap);
    // With one view, the latch holds the button's state from the turn before, so the map changes
    // when the button goes down and not again while it is held. A hidden map ignores the button.
    if (pressed && !sToggleLatch && mMapMode != kHidden) {
      mMapMode = mMapMode == kFull ? kRadar : kFull;
      Relayout();
    }
    sToggleLatch = pressed;
  } else if (dedicated) {
    mMapMode = kFull;
    Relayout();
  }
  if (!mBound) return true;

  const GameObject* tracked = nullptr;
  if (Tracked(tracked, mTrackedPosition, mTrackedHeading)) {
    const VekVector3& v = tracked->GetVelocity();
    float speed = std::sqrt(v.x * v.x + v.z * v.z);
    if (HudFrame::NetworkGame() && (const_cast<GameObject*>(tracked)->GetGameObjectType() & kWalkerTypeBit)) {
      // Objects with this type bit keep the closest zoom in a network game, however fast they
      // move.
      speed = 0.0f;
    }
    mCentreX[kRadar] = mTrackedPosition.x;
    mCentreZ[kRadar] = mTrackedPosition.z;
    // Up to speed 10 the half size is 125, at 55 it is 187.5 and from 100 on it is 250. Vertical
    // speed is left out, so falling does not zoom the radar.
    mHalfExtent[kRadar] = kRadarMinHalfExtent + kRadarMinHalfExtent * std::clamp((speed - 10.0f) / 90.0f, 0.0f, 1.0f);
    mScale[kRadar] = 0.5f / mHalfExtent[kRadar];
  }
  for (int i = 0; i < kMaxPosts; ++i) {
    // A timer of 1 runs out in a tenth of a second. UpdatePostIcons sets it back to 1 each turn
    // for the selected post, so its ring goes only after the selection has moved on.
    if (sPost[i].post != nullptr && mRingTimers[i] > 0.0f) mRingTimers[i] = std::max(0.0f, mRingTimers[i] - 10.0f * dt);
  }
  if (mMapMode != kFull && mSpawnMode) return true;

  const float k = LayoutScale();
  const Layout& row = sStateData[CurrentRow()];
  if (mMapMode == kRadar) {
    // The whole group turns against the heading so that the way ahead points up. Icons inside it
    // carry their own world headings, and the player's arrow, turned by the heading itself, ends
    // up upright.
    mGroup.SetMatrixPosRotScale(k * row.offsetX + mPlaceX, k * row.offsetY + mPlaceY, -mTrackedHeading, 1.0f, 1.0f);
  }
  mGroup.mVisible = true;
  ApplyTerrainWindow();

  if (mBoundCharacter == nullptr || mBoundCharacter->GetUnit() == nullptr || mMapMode == kHidden) {
    mPlayerIcon.mVisible = false;
  } else {
    float x, y;
    // The position is clamped, so the player's arrow stays at the rim of the full map when the
    // unit leaves the window. On the radar it sits at the centre.
    CalculateRadarCoordinates(mTrackedPosition, x, y, true);
    mPlayerIcon.SetMatrixPosRotScale(x, y, mTrackedHeading, 1.0f, 1.0f);
    mPlayerIcon.mVisible = true;
  }
  UpdateTargetIcons(dt);
  UpdatePostIcons();
  return true;
}

const Team* MapDisplay::ViewingTeam() const {
  SpawnManager* spawns = SpawnManager::Instance();
  if (spawns == nullptr) return nullptr;
  if (mSpawnMode) {
    const SpawnDisplay* spawn = SpawnDisplay::Instance(mPlayerViewport);
    // While spawning, colours and sight follow the team picked on the spawn screen, which need not
    // be the character's present one. The result may be null, and icons are then light grey.
    if (spawn != nullptr) return spawns->GetTeamPtr(spawn->GetSelectedTeam());
  }
  if (HudFrame::IsDedicatedHost()) return spawns->GetTeamPtr(1);
  return mBoundCharacter ? mBoundCharacter->GetTeam() : nullptr;
}

void MapDisplay::UpdateTargetIcons(float dt) {
  if (SKRenderer::sNoRender) {
    // Headless nothing draws the icons: their colours, fades and places are not worked out
    // (a match's every object, every turn). Only the slots of objects gone are freed, which
    // is what the next added target depends on.
    for (TargetSlot& slot : sTarget) {
      if (slot.object.GetRawPointer() != nullptr && slot.object.Get() == nullptr) slot = TargetSlot{};
    }
    return;
  }
  if (mMapMode == kHidden) {
    for (VuvBitmapElement& icon : mTargetIcons) {
      icon.mColor = VuvColor(0, 0, 0, 0);
      icon.mVisible = false;
    }
    return;
  }
  const Team* viewer = ViewingTeam();
  SpawnManager* spawns = SpawnManager::Instance();

  // Which teams are seen whole (1), only while detected (0) or not at all (-1).
  int seen[Team::kTeamCount];
  seen[0] = 1;
  int jammer = 0;
  // The first of teams 1 and 2 that has this bonus decides. Its viewers see all teams; for the
  // other viewers, teams from 1 up are hidden.
  for (int team = 1; team <= 2 && jammer == 0; ++team) {
    if (PlanetaryBonusManager::IsBonusActive(team, PlanetaryBonusManager::kMapTargets)) jammer = team;
  }
  const bool offlineEasy = !HudFrame::NetworkGame() && HudFrame::Views() == 1 && [this] {
    const PlayerPrefs::OnePrefs* prefs = PlayerPrefs::GetRecord(PlayerPrefs::FindByViewport(mPlayerViewport));
    return prefs != nullptr && prefs->difficulty < 2;
  }();
  for (int t = 1; t < Team::kTeamCount; ++t) {
    int count = 0, start = 0;
    float timer = 0.0f;
    const Team* team = spawns ? spawns->GetTeamPtr(t) : nullptr;
    if (team) team->GetReinforcements(&count, &start, &timer);
    // The order of the tests is the rule: showing everything beats the bonus, and the bonus beats
    // friendship. After that a team is seen whole when its reinforcement count is no more than its
    // live units, such as 4 left with 5 alive.
    if (gMapDisplayAll || HudFrame::IsDedicatedHost()) {
      seen[t] = 1;
    } else if (jammer != 0) {
      seen[t] = viewer && viewer->GetIndex() == jammer ? 1 : -1;
    } else if (viewer && viewer->GetAffiliation(t) > 0) {
      seen[t] = 1;
    } else if (team && count <= team->GetLiveUnits()) {
      seen[t] = 1;
    } else if (offlineEasy) {
      seen[t] = 1;
    } else {
      seen[t] = 0;
    }
  }

  // Detectors: the tracked object, then the objects of its team that share their sight with it.
  struct Detector {
    VekVector3 position;
    float radius;
  };
  Detector detectors[kMaxDetectors];
  int detectorCount = 0;
  const GameObject* tracked = nullptr;
  VekVector3 trackedPosition{0.0f, 0.0f, 0.0f};
  float heading = 0.0f;
  if (mBoundCharacter && Tracked(tracked, trackedPosition, heading)) {
    const GameObjectClass* cls = tracked->GetGameObjectClass();
    if (cls && cls->GetMapRevealRadius() > 0.0f) {
      detectors[detectorCount++] = {trackedPosition, cls->GetMapRevealRadius()};
    }
    for (int i = 0; i < kMaxTargets && detectorCount < kMaxDetectors; ++i) {
      const GameObject* o = sTarget[i].object.Get();
      if (o == nullptr || o->GetTeam() != tracked->GetTeam()) continue;
      const GameObjectClass* ocls = o->GetGameObjectClass();
      const float d = ocls ? ocls->GetMapShareDistance() : 0.0f;
      if (d <= 0.0f) continue;
      const VekVector3 p = o->GetMatrix().GetTranslation();
      const float dx = p.x - trackedPosition.x, dy = p.y - trackedPosition.y, dz = p.z - trackedPosition.z;
      // Two distances are at work: the share distance says how near the helper must be to the
      // tracked object, the reveal radius how far the helper then sees around itself. With 50 and
      // 80, a helper 40 away uncovers targets within 80 of its own position.
      if (dx * dx + dy * dy + dz * dz <= d * d) detectors[detectorCount++] = {p, ocls->GetMapRevealRadius()};
    }
  }

  for (int i = 0; i < kMaxTargets; ++i) {
    TargetSlot& slot = sTarget[i];
    VuvBitmapElement& icon = mTargetIcons[i];
    if (slot.object.GetRawPointer() == nullptr) continue;
    const GameObject* o = slot.object.Get();
    if (o == nullptr) {
      // Gone without removing itself: the slot is free again.
      slot = TargetSlot{};
      icon.mColor = VuvColor(0, 0, 0, 0);
      icon.mVisible = false;
      continue;
    }
    // The perceived team is used, so an object that passes for another team's is coloured and
    // hidden like one of that team. The clamp is needed because the value is an index into seen.
    const int t = std::clamp(o->GetPerceivedTeam(), 0, Team::kTeamCount - 1);
    slot.team = t;
    if (seen[t] < 0) {
      icon.mColor = VuvColor(0, 0, 0, 0);
      icon.mVisible = false;
      continue;
    }
    const VekMatrix& m = o->GetMatrix();
    const VekVector3 p = m.GetTranslation();
    float x, y;
    // Targets outside the window are dropped, while posts are held at the rim. The stored alpha is
    // not touched, so the fade goes on from the same value when the target returns.
    if (!CalculateRadarCoordinates(p, x, y, false)) {
      icon.mColor = VuvColor(0, 0, 0, 0);
      icon.mVisible = false;
      continue;
    }
    VuvColor c = viewer ? viewer->GetColor(t) : VuvColor::LTGREY;
    if (!o->IsAlive()) {
      c.r = Blend(c.r, VuvColor::DKGREY.r, 0.5f);
      c.g = Blend(c.g, VuvColor::DKGREY.g, 0.5f);
      c.b = Blend(c.b, VuvColor::DKGREY.b, 0.5f);
    }
    float flash = 0.0f;
    if (const Controllable* controllable = o->GetControllable()) {
      for (int w = 0; w < controllable->GetWeaponCount(); ++w) {
        const Weapon* weapon = controllable->GetWeaponPtr(w);
        if (weapon == nullptr) continue;
        const int state = weapon->GetState();
        // Only a weapon in one of its firing states counts, and a duration of zero is passed over
        // before it can divide. The strongest flash of all weapons wins: timer 0.1 of duration 0.4
        // gives 0.75.
        if (state < Weapon::kFire1 || state > Weapon::kFire3 || weapon->GetStateDuration() <= 0.0f) continue;
        flash = std::max(flash, 1.0f - weapon->GetStateTimer() / weapon->GetStateDuration());
      }
    }
    if (flash > 0.0f) {
      const VuvColor w = VuvColor::WHITE;
      c.r = Blend(c.r, w.r, flash);
      c.g = Blend(c.g, w.g, flash);
      c.b = Blend(c.b, w.b, flash);
    }
    icon.mColor.r = c.r;
    icon.mColor.g = c.g;
    icon.mColor.b = c.b;
    float& alpha = mTargetAlpha[i];
    // Targets seen whole, and those not hideable, skip the fade. Their alpha is stored as 255 all
    // the same, so that a later loss of sight starts fading from full.
    if (seen[t] >= 1 || !slot.hideable) {
      alpha = 255.0f;
      icon.mColor.a = 255;
    } else {
      float f = flash;
      for (int d = 0; d < detectorCount; ++d) {
        const float dx = p.x - detectors[d].position.x, dy = p.y - detectors[d].position.y,
                    dz = p.z - detectors[d].position.z;
        if (dx * dx + dy * dy + dz * dz < detectors[d].radius * detectors[d].radius) f = 1.0f;
      }
      // Alpha falls by 32 a second but never below what the present sight gives. Detection gives
      // 255 at once; after two seconds out of sight 191 is left; and an undetected target that
      // fires with a flash of 0.75 shows at 191 or more.
      alpha = std::clamp(std::max(alpha - kFadePerSecond * dt, 255.0f * f), 0.0f, 255.0f);
      icon.mColor.a = static_cast<uint8_t>(alpha);
      if (icon.mColor.a == 0) {
        icon.mVisible = false;
        continue;
      }
    }
    icon.SetMatrixPosRotScale(x, y, MapHeading(m), slot.scale, slot.scale);
    icon.mVisible = true;
  }
}

void MapDisplay::UpdatePostIcons() {
  const Team* viewer = ViewingTeam();
  const SpawnDisplay* spawn = mSpawnMode ? SpawnDisplay::Instance(mPlayerViewport) : nullptr;
  const CommandPost* selected = spawn ? spawn->GetCommandPost() : nullptr;
  for (int i = 0; i < kMaxPosts; ++i) {
    VuvBitmapElement& icon = mPostIcons[i];
    VuvBitmapElement& ring = mRings[i];
    if (mMapMode == kHidden) {
      icon.mVisible = ring.mVisible = false;
      continue;
    }
    PostSlot& slot = sPost[i];
    if (slot.post == nullptr) continue;
    if (!MapPostStands(slot.post)) {
      slot = PostSlot{};
      icon.mVisible = ring.mVisible = false;
      continue;
    }
    const GameObject* carrier = slot.post->GetCarrier();
    // The slot is kept while the carrier is missing or dead, so the icon comes back by itself once
    // there is a living carrier again.
    if (carrier == nullptr || !carrier->IsAlive()) {
      icon.mVisible = ring.mVisible = false;
      continue;
    }
    const int t = std::clamp(carrier->GetTeam(), 0, Team::kTeamCount - 1);
    slot.team = t;
    const VuvColor owner = viewer ? viewer->GetColor(t) : VuvColor::LTGREY;
    icon.mColor = VuvColor(owner, icon.mColor.a);
    const int q = slot.post->GetLastTally().capturingTeam;
    // A post being captured by a team other than its owner blinks towards that team's colour. The
    // weight depends on the fraction of the mission second, so the blink repeats once a second and
    // all such posts blink together.
    if (q != 0 && q != t) {
      const float time = hud_detail::MissionTime();
      const float f = hud_detail::FlashWeight(time - std::floor(time));
      if (f > 0.0f) {
        const VuvColor b = viewer ? viewer->GetColor(std::max(q, 0)) : VuvColor::LTGREY;
        icon.mColor = hud_detail::BlendColor(icon.mColor, b, f);
      }
    }
    const VekMatrix& m = carrier->GetMatrix();
    float x, y;
    // With clamping on, the result is always true and needs no check: a distant post sits at the
    // rim, in its direction.
    CalculateRadarCoordinates(m.GetTranslation(), x, y, true);
    const bool building = const_cast<GameObject*>(carrier)->GetGameObjectType() == 1;
    if (building) {
      icon.SetMatrixPosScale(x, y, slot.scale, slot.scale);
    } else {
      icon.SetMatrixPosRotScale(x, y, MapHeading(m), slot.scale, slot.scale);
    }
    icon.mVisible = true;
    // The spawn screen may hold the other world's post: it is compared as this world's copy.
    if (selected != nullptr && NetGame::ConvertCP(selected) == slot.post) mRingTimers[i] = 1.0f;
    if (mRingTimers[i] <= 0.0f) {
      ring.mVisible = false;
    } else {
      ring.mColor = mRingColor;
      // On the spawn screen the ring shrinks onto the icon. For a slot scale of 2 it is 5 while
      // the post is selected, 3.5 when the timer has dropped to 0.5, and is hidden at 0.
      const float scale = mSpawnMode ? 3.0f * mRingTimers[i] + slot.scale : slot.scale;
      ring.SetMatrixPosScale(x, y, scale, scale);
      ring.mVisible = true;
    }
  }
}

CommandPost* MapDisplay::GetPost(float x, float y) const {
  for (int i = 0; i < kMaxPosts; ++i) {
    const VuvBitmapElement& icon = mPostIcons[i];
    if (sPost[i].post == nullptr || !icon.mVisible || icon.mHotSpot == nullptr) continue;
    // The first slot whose visible icon holds the point decides, even if icons overlap. Its post
    // is checked again, since it may have been deleted after the icons were last updated.
    if (icon.mHotSpot->IsPointInside(x, y)) return MapPostStands(sPost[i].post) ? sPost[i].post : nullptr;
  }
  return nullptr;
}

// --- Objectives -----------------------------------------------------------------------------

void MapDisplay::InitObjectives() {
  // The old records are taken out of the group with the old count, before reset frees them and the
  // count is replaced; the group would otherwise keep pointers to freed elements.
  for (int i = 0; i < mObjectiveCount; ++i) {
    mObjectives.RemoveElement(&mObjectiveRecords[i].marker);
    mObjectives.RemoveElement(&mObjectiveRecords[i].text);
  }
  mObjectiveRecords.reset();
  mObjectivesTitle.SetPosition(0.0f, 0.0f);
  mObjectivesTitle.SetFont("gamefont_tiny");
  mObjectivesTitle.mColor = VuvColor::WHITE;
  mObjectivesTitle.SetText(LocalizeDB::FindKey("game.mapdisplay.objectives", false));
  mObjectives.SetZOrder(1);
  mObjectiveCount = std::max(Objective::CalculateMaxTeamObjectives(), 0);
  if (mObjectiveCount == 0) return;
  mObjectiveRecords = std::make_unique<ObjectiveRecord[]>(static_cast<size_t>(mObjectiveCount));
  for (int i = 0; i < mObjectiveCount; ++i) {
    mObjectives.AddElement(&mObjectiveRecords[i].marker);
    mObjectives.AddElement(&mObjectiveRecords[i].text);
  }
}

void MapDisplay::SetupObjectives(int team) {
  if (!mObjectives.HasParent()) {
    char name[64];
    std::snprintf(name, sizeof name, "ifs_mapselect%i.SideBar.Objectives.Skin.ChunkC", mPlayerViewport + 1);
    VuvInterfaceElement* holder = VuvInterfaceElement::Find(name);
    // Only an objectives group that Bind has not attached to the screen gets here; it is hung into
    // a named interface element, numbered from 1, if that exists and is a group.
    if (holder && holder->IsGroup()) static_cast<VuvGroupElement*>(holder)->AddElement(&mObjectives);
  }
  float x0, y0, x1, y1;
  mObjectivesTitle.GetRect(x0, y0, x1, y1);
  float width = std::floor(x1 - x0);
  float y = 30.0f;
  int used = 0;
  // With more than one view there is room for one objective at most. The limit never passes the
  // number of records that InitObjectives made, so the array is not overrun.
  const int limit = HudFrame::Views() > 1 ? std::min(mObjectiveCount, 1) : mObjectiveCount;
  for (const Objective* o = Objective::FindFirst(team); o != nullptr && used < limit; o = Objective::FindNext(o)) {
    ObjectiveRecord& record = mObjectiveRecords[used++];
    const uint8_t* colour = o->GetColour();
    record.marker.mVisible = false;
    record.marker.mColor = VuvColor(colour[0], colour[1], colour[2], colour[3]);
    record.marker.SetPosition(-8.0f, y);
    record.text.SetFont("gamefont_tiny");
    record.text.SetText(reinterpret_cast<const uint16_t*>(o->GetText().c_str()));
    record.text.SetPosition(-8.0f, y);
    record.text.mVisible = true;
    record.text.GetRect(x0, y0, x1, y1);
    // Each line starts 2 below the end of the one before, so a text 12 high at 30 puts the next at
    // 44.
    y += (y1 - y0) + 2.0f;
    width = std::max(width, std::floor(x1 - x0));
  }
  // The list moves left by its widest line, the title included, so its place depends on the texts
  // and is worked out anew for each team.
  mObjectives.SetPosition(-width, 0.0f);
  // Records left over from a longer list are hidden, or their old texts would stay below the new
  // ones.
  for (int i = used; i < mObjectiveCount; ++i) {
    mObjectiveRecords[i].marker.mVisible = false;
    mObjectiveRecords[i].text.mVisible = false;
  }
}

void MapDisplay::FillObjectives(uint16_t* buffer, size_t size, int team) const {
  // The size is in bytes, the capacity in 16-bit units. New text goes after what the buffer
  // already holds, so it must hold a terminated text, if only an empty one; without a terminator
  // the last unit is set to zero and nothing is added.
  const size_t capacity = size / 2;
  if (buffer == nullptr || capacity == 0) return;
  size_t length = 0;
  while (length < capacity && buffer[length] != 0) ++length;
  if (length == capacity) {
    buffer[capacity - 1] = 0;
    return;
  }
  auto append = [&](const char16_t* text, size_t count) {
    const size_t room = capacity - length;
    // Room includes the closing zero. With 6 units left at most 5 are copied, so a long text is
    // cut and the buffer stays terminated; with 2 or fewer left, nothing more is added.
    if (room <= 2) return;
    const size_t n = std::min(count, room - 1);
    for (size_t i = 0; i < n; ++i) buffer[length + i] = static_cast<uint16_t>(text[i]);
    length += n;
    buffer[length] = 0;
  };
  static const char16_t kLineFeed[] = u"\n";
  for (const Objective* o = Objective::FindFirst(team); o != nullptr; o = Objective::FindNext(o)) {
    append(o->GetText().c_str(), o->GetText().size());
    append(kLineFeed, 1);
  }
}
