/*
 * Covers the view with a scope picture, with sounds and a blur, while the player looks through a
 * zoomed first-person view. Update gathers the state of character, weapon and camera,
 * ScopeCondition reduces it to one answer, and Step acts on changes of that answer through PutUp
 * and TakeDown, then follows the zoom and the texture. mScoped records which of the two ran last;
 * the blur alpha is changed along with it.
 */
#include "ui/ScopeDisplay.h"

#include "effects/ScopeBlurEffect.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "ui/StatusDisplay.h"
#include "ui/UIHooks.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "view/CameraManager.h"
#include "view/Trackable.h"
#include "view/Tracker.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

namespace {

// The four quarters around the group's origin: alignment and texture coordinates (the other
// three mirror the first).
struct Quarter {
  BitmapHAlignT h;
  BitmapVAlignT v;
  float u0, v0, u1, v1;
};
constexpr Quarter kQuarters[4] = {
    {2, 2, 0.0f, 0.0f, 1.0f, 1.0f},
    {0, 2, 1.0f, 0.0f, 0.0f, 1.0f},
    {2, 0, 0.0f, 1.0f, 1.0f, 0.0f},
    {0, 0, 1.0f, 1.0f, 0.0f, 0.0f},
};

// Null when channel 0 has no weapon, shown by a negative index; callers check for it.
Weapon* ChannelZeroWeapon(Controllable* controllable) {
  const int index = controllable->GetWeaponIndex(0);
  return index >= 0 ? controllable->GetWeaponPtr(index) : nullptr;
}

// A viewport outside the effect's views is ignored, which keeps the index in range.
void SetBlur(int viewport, uint32_t alpha) {
  if (viewport >= 0 && viewport < ScopeBlurEffect::kViews) ScopeBlurEffect::m_alpha[viewport] = alpha;
}

}  // namespace

ScopeDisplay::ScopeDisplay() {
  mGroup.mVisible = false;
  mGroup.SendToBack();
  // Each quarter takes half the full screen's width and height, for example 640 by 360 on 1280 by
  // 720, so the four together cover it. The size is read once, here.
  const float w = 0.5f * float(VuvInterfaceScreen::s_screenFull.GetWidth());
  const float h = 0.5f * float(VuvInterfaceScreen::s_screenFull.GetHeight());
  for (int i = 0; i < 4; ++i) {
    const Quarter& q = kQuarters[i];
    mQuarters[i].SetRect(w, h, q.h, q.v);
    mQuarters[i].SetTexCoords(q.u0, q.v0, q.u1, q.v1, false);
    mGroup.AddElement(&mQuarters[i]);
  }
}

ScopeDisplay::~ScopeDisplay() {
  // The voices are released, not stopped: a sound under way plays out.
  for (GameSoundControllable& voice : mSounds.voices) voice.Stop(false);
  if (mBoundViewport >= 0) VuvInterfaceScreen::RemoveInterfaceElement(mBoundViewport, &mGroup);
  mGroup.RemoveAllElements();
}

void ScopeDisplay::Init() {
  mScoped = false;
  mZooming = false;
}

void ScopeDisplay::Bind(int viewport) {
  if (ScopeDisplay* display = Instance(viewport)) display->BindView(viewport, HudTask::kScope, 0.5f, 0.5f);
}

bool ScopeDisplay::IsScoped(int viewport) {
  const ScopeDisplay* display = Instance(viewport);
  return display != nullptr && display->mScoped;
}

// The decision on plain values alone. A zoom of exactly 1 does not count as scoped, even with the
// zoomed flag set.
bool ScopeDisplay::ScopeCondition(bool chaseMode, bool alive, bool zoomed, bool firstPerson, float zoom) {
  return chaseMode && alive && zoomed && firstPerson && zoom > 1.0f;
}

bool ScopeDisplay::ScopeCondition(int viewport, Controllable* controllable) {
  const CameraManager& cameras = CameraManager::Instance();
  const GameObject* object = controllable ? controllable->GetGameObject() : nullptr;
  if (object == nullptr) return false;
  const Weapon* weapon = ChannelZeroWeapon(controllable);
  // The weapon is asked first; only if it does not call for first person does the controllable's
  // tracker decide.
  bool firstPerson = weapon != nullptr && weapon->ZoomFirstPerson();
  if (!firstPerson) {
    const Trackable* trackable = controllable->GetTrackable();
    const Tracker* tracker = trackable ? trackable->GetTracker() : nullptr;
    firstPerson = tracker != nullptr && tracker->IsFirstPerson();
  }
  return ScopeCondition(cameras.IsChaseMode(viewport), object->IsAlive(), controllable->zoomed, firstPerson,
                        cameras.GetViewCamera(viewport).GetZoom());
}

void ScopeDisplay::PlaySlot(int slot) {
  mSounds.voices[slot].Play(&mSounds.sounds[slot], nullptr, nullptr, true);
}

void ScopeDisplay::PutUp() {
  PlaySlot(BinocularSound::kAmbient);
  if (!mSounds.voices[BinocularSound::kZoomIn].IsPlaying()) PlaySlot(BinocularSound::kZoomIn);
  mSounds.voices[BinocularSound::kZoomOut].Stop(false);
  // The condition needs a zoom above 1, so 0 makes Step see a zoom-in in this same call. The
  // zoom-in sound started above is not doubled if it is already playing, because Step checks that
  // first.
  mLastZoom = 0.0f;
  mScoped = true;
  SetBlur(mPlayerViewport, 255);
  mZooming = false;
}

// The zoom-out sound is released to finish by itself, while the ambient one is stopped outright.
// mScopeTexture stays set, so raising the scope again with the same texture loads nothing into the
// quarters.
void ScopeDisplay::TakeDown() {
  GameSoundControllable& zoomOut = mSounds.voices[BinocularSound::kZoomOut];
  if (!zoomOut.IsPlaying()) {
    zoomOut.Stop(false);
    PlaySlot(BinocularSound::kZoomOut);
  }
  zoomOut.Stop(false);  // the sound plays out
  mSounds.voices[BinocularSound::kAmbient].Stop(true);
  mGroup.mVisible = false;
  mScoped = false;
  SetBlur(mPlayerViewport, 0);
  mZooming = false;
}

bool ScopeDisplay::Update(float) {
  // The match is over: the scope and its vignette go with the HUD, so that the banner and the
  // statistics screen stand on the plain view even for a player zoomed in at the end.
  if (UIHooks::IsGameOver()) {
    if (mScoped) TakeDown();
    return true;
  }
  SpawnManager* spawns = SpawnManager::Instance();
  Character* character = spawns ? spawns->FindPlayer(NetGame::GetLocalIndex(mPlayerViewport)) : nullptr;
  if (character == nullptr) return true;
  Controllable* controllable = StatusDisplay::CurrentControllable(character);
  // With nothing controlled there is no condition to judge and Step is not reached, so the scope
  // is taken down here.
  if (controllable == nullptr || controllable->GetGameObject() == nullptr) {
    if (mScoped) TakeDown();
    mZooming = false;
    return true;
  }
  const Weapon* weapon = ChannelZeroWeapon(controllable);
  const WeaponClass* weaponClass = weapon ? weapon->GetClass() : nullptr;
  Step(ScopeCondition(mPlayerViewport, controllable), CameraManager::Instance().GetViewCamera(mPlayerViewport).GetZoom(),
       weapon != nullptr, weaponClass ? weaponClass->scopeTexture : 0);
  return true;
}

// Works on plain values, without looking up game objects. The order matters: PutUp or TakeDown
// settles mScoped first, and the rest runs only while the scope is up.
void ScopeDisplay::Step(bool condition, float zoom, bool hasWeapon, uint32_t scopeTexture) {
  if (condition && !mScoped) {
    PutUp();
  } else if (!condition && mScoped) {
    TakeDown();
  }
  if (!mScoped) return;

  mGroup.mVisible = false;
  for (int slot = 0; slot < BinocularSound::kSlots; ++slot) {
    mSounds.voices[slot].Update(&mSounds.sounds[slot], nullptr, nullptr);
  }
  // mZooming makes a sound start on the first frame of a zoom movement, not on each one. For zooms
  // 2, 3, 4, 4 the sound starts at 3, nothing happens at the first 4, and the second 4 ends the
  // movement. A new sound needs a still frame in between.
  if (mZooming && zoom == mLastZoom) {
    mZooming = false;
  } else if (!mZooming && zoom != mLastZoom) {
    mZooming = true;
    if (zoom > mLastZoom) {
      if (!mSounds.voices[BinocularSound::kZoomIn].IsPlaying()) PlaySlot(BinocularSound::kZoomIn);
    } else if (!mSounds.voices[BinocularSound::kZoomOut].IsPlaying()) {
      mSounds.voices[BinocularSound::kZoomOut].Stop(false);
      PlaySlot(BinocularSound::kZoomOut);
    }
  }
  mLastZoom = zoom;
  // Without a weapon the last picture is kept. A weapon whose class has no scope texture sets 0,
  // and the group then stays hidden although mScoped and the blur remain on.
  if (hasWeapon && scopeTexture != mScopeTexture) {
    mScopeTexture = scopeTexture;
    for (VuvBitmapElement& quarter : mQuarters) quarter.SetTexture(scopeTexture);
  }
  if (mScopeTexture != 0) mGroup.mVisible = true;
}
