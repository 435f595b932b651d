/*
 * Runs a local player's status HUD: it binds to his character, updates the health, ammunition,
 * warning, damage and order groups while he controls something, and lets go when his unit is gone
 * or the match ends. Init loads fonts and texts, Bind hands the groups to the view's screen and
 * starts the task, and Update does the frame work from then on. The static calls at the end find a
 * display by controller index. The screen is given pointers to member groups, so the destructor
 * takes them off again.
 */
#include "ui/StatusDisplay.h"

#include <algorithm>

#include "core/VekHash.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "ui/UIHooks.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvInterfaceScreen.h"

// SetDirection picks arrows by their index here, so the order must stay right, bottom, left, top.
// The rotations are in radians, a quarter turn apart.
const DamageArrowGroup::Placement DamageArrowGroup::sData[4] = {
    {1.0f, 0.5f, 0.0f, 0.0f, -1.5707964f},
    {0.5f, 1.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.5f, 0.0f, 0.0f, 1.5707964f},
    {0.5f, 0.0f, 0.0f, 0.0f, 3.1415927f},
};

// --- Out-of-bounds warning -------------------------------------------------------------------

OutOfBoundsGroup::OutOfBoundsGroup(StatusDisplay* owner) : mOwner(owner) {
  mText.SetTextScale(1.0f, 1.0f);
  mText.SetIntercharacterSpacing(0);
  mText.SetTextAlign(2, 2);
  mText.mTextStyle = 1;
  mText.SetPosition(0.0f, 0.0f);
  AddElement(&mText);
  mVisible = false;
}

void OutOfBoundsGroup::Update(float dt) {
  const Character* character = mOwner->GetBoundCharacter();
  if (character == nullptr) return;
  if (character->GetOutOfBoundsTimer() < 0.0f) {
    mVisible = false;
    return;
  }
  // The first frame outside starts the spring at rest, 126 above its centre of 128, which sets the
  // swing: from about 254 down to about 2 and back.
  if (!mVisible) {
    mVisible = true;
    mAlpha = 254.0f;
    mAlphaVelocity = 0.0f;
  }
  // The alpha moves with the old speed, then the speed follows the new alpha; this order keeps the
  // swing from growing at ordinary frame times. With dt 0.01 the first frame leaves 254 and a
  // speed of -630, and the next gives 247.7. One pulse takes about 0.28 seconds.
  mAlpha += dt * mAlphaVelocity;
  mAlphaVelocity += (128.0f - mAlpha) * (500.0f * dt);
  // Clamped as an int first, since an overshoot past 0 or 255 would wrap in the 8-bit alpha.
  mText.mColor.a = static_cast<uint8_t>(std::clamp(static_cast<int>(mAlpha), 2, 255));
}

// --- Damage arrows ---------------------------------------------------------------------------

DamageArrowGroup::Arrow::Arrow() {
  mBar.SetRect(sWidth, sHeight, 1, 2);
  AddElement(&mBar);
  mVisible = false;
}

DamageArrowGroup::DamageArrowGroup() {
  for (int i = 0; i < 4; ++i) {
    const Placement& p = sData[i];
    mArrows[i].mBar.SetMatrixPosRotScale(p.offsetX, p.offsetY, p.rotation, 1.0f, 1.0f);
  }
}

// The signs of x + z and z - x cut the horizontal plane along its diagonals into right, left,
// ahead and behind. The direction (1, 0, 0.2) gives a = 1.2 and b = -0.8, so the right arrow
// lights. A hit from ahead goes to the top or bottom edge by the sign of y; a zero vector counts
// as ahead and lights the top.
void DamageArrowGroup::SetDirection(const VekVector3& d) {
  const float a = d.x + d.z;
  const float b = d.z - d.x;
  int arrow = -1;
  if (a >= 0.0f && b < 0.0f) {
    arrow = 0;
  } else if (a < 0.0f && b >= 0.0f) {
    arrow = 2;
  } else if (a >= 0.0f && b >= 0.0f) {
    arrow = d.y >= 0.0f ? 3 : 1;
  }
  if (arrow < 0) return;
  mArrows[arrow].mVisible = true;
  // A new hit on an arrow still lit restarts its full second.
  mArrows[arrow].mFade = 1.0f;
}

void DamageArrowGroup::Update(float dt) {
  for (Arrow& arrow : mArrows) {
    if (!arrow.mVisible) continue;
    arrow.mFade -= dt * sFadeSpeed;
    if (arrow.mFade < 0.0f) {
      arrow.mVisible = false;
    } else {
      arrow.mColor.a = static_cast<uint8_t>(arrow.mFade * 255.0f);
    }
  }
}

// --- The display -----------------------------------------------------------------------------

StatusDisplay::StatusDisplay() : mHealth(this), mAmmo(this), mOutOfBounds(this) {}

StatusDisplay::~StatusDisplay() {
  if (mBoundViewport >= 0) {
    ForEachGroup([this](VuvScreenGroupElement& group) {
      VuvInterfaceScreen::RemoveInterfaceElement(mBoundViewport, &group);
    });
  }
}

void StatusDisplay::Init() {
  mHealth.Init();
  mAmmo.Init();
  mOutOfBounds.mText.SetFont("gamefont_large");
  mOutOfBounds.mText.mVisible = true;
  mOutOfBounds.mText.mColor = VuvColor::VUV;
  mOutOfBounds.mText.SetText(LocalizeDB::FindKey("game.tooltips.leaving_battlefield", false));
  for (DamageArrowGroup::Arrow& arrow : mArrows.mArrows) arrow.mBar.SetTexture(VekHash("ambush_icon").Get());
  mSquad.Init();
  SquadCommandGroup::FillCommands();
}

void StatusDisplay::Bind(int viewport) {
  StatusDisplay* display = Instance(viewport);
  if (display == nullptr) return;
  display->mBoundViewport = viewport;
  display->mHealth.mVisible = display->mAmmo.mVisible = false;
  display->mPlayerViewport = viewport;
  // The camera manager gives viewport i the renderer view i.
  const int view = viewport;
  display->mHealth.Bind(view);
  display->mAmmo.Bind(view);
  VuvInterfaceScreen::AddInterfaceElement(view, &display->mOutOfBounds, 0.5f, 0.5f, true);
  for (int i = 0; i < 4; ++i) {
    VuvInterfaceScreen::AddInterfaceElement(view, &display->mArrows.mArrows[i], DamageArrowGroup::sData[i].screenX,
                                            DamageArrowGroup::sData[i].screenY, true);
  }
  VuvInterfaceScreen::AddInterfaceElement(view, &display->mSquad, SquadCommandGroup::sRelativeX,
                                          SquadCommandGroup::sRelativeY, true);
  display->Activate(HudTask::kStatus);
}

// Switching on only sets the flag; a later Update does the binding.
void StatusDisplay::SetEnabled(bool on) {
  mEnabled = on;
  if (!on) Release();
}

void StatusDisplay::Release() {
  mBoundCharacter = nullptr;
  mBound = false;
  ForEachGroup([](VuvScreenGroupElement& group) { group.mVisible = false; });
}

// A remote unit wins even if it yields no controllable: there is no fallback to the vehicle or
// unit then.
Controllable* StatusDisplay::CurrentControllable(const Character* character) {
  if (character == nullptr) return nullptr;
  if (GameObject* remote = character->GetRemote()) return remote->GetControllable();
  return character->GetVehicle() ? character->GetVehicle() : character->GetUnit();
}

bool StatusDisplay::Update(float dt) {
  SpawnManager* spawns = SpawnManager::Instance();
  Character* player = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(mPlayerViewport)) : nullptr;
  if (player == nullptr) return true;
  if (player->GetUnit() == nullptr || UIHooks::IsGameOver()) {
    // Release clears both binding fields, which the branch below requires before it can bind a
    // character again.
    if (mBound && player == mBoundCharacter) Release();
  } else if (!mBound && mBoundCharacter == nullptr) {
    mBoundCharacter = player;
    mBound = true;
  }
  if (!mBound) return true;
  // Hidden first, so each early return below, such as the one for a dt of 0, leaves both groups
  // hidden; they show again only once a pilot with a game object is found.
  mHealth.mVisible = mAmmo.mVisible = false;
  if (mBoundCharacter == nullptr || !mEnabled || dt == 0.0f || mBoundCharacter->GetUnit() == nullptr) return true;
  Controllable* controllable = CurrentControllable(mBoundCharacter);
  Controllable* pilot = controllable ? controllable->GetPilot() : nullptr;
  if (pilot == nullptr || pilot->GetGameObject() == nullptr) return true;
  mHealth.mVisible = mAmmo.mVisible = true;
  mHealth.Update(dt);
  mAmmo.Update(dt);
  mOutOfBounds.Update(dt);
  mArrows.Update(dt);
  mSquad.Update(dt);
  return true;
}

void StatusDisplay::SetRepairTool(int joystickIndex, const Weapon* tool) {
  if (StatusDisplay* display = Instance(joystickIndex)) display->mHealth.mRepairWeapon = tool;
}

SquadCommandGroup* StatusDisplay::GetSquadGroup(int joystickIndex) {
  StatusDisplay* display = Instance(joystickIndex);
  return display ? &display->mSquad : nullptr;
}

// An index without a display is ignored.
void StatusDisplay::ShowDamageDirection(int joystickIndex, const VekVector3& direction) {
  if (StatusDisplay* display = Instance(joystickIndex)) display->mArrows.SetDirection(direction);
}
