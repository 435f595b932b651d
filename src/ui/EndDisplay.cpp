/*
 * Turns the mask of beaten teams into a result for each view's banner and for the end music.
 * Create has to come before Init and the music and movie setters, since they work on the instance.
 * Show then picks the outcome, sets the banners, starts the music and opens the chat. While
 * mShowing is set, Update counts the delay down and calls TakeDown as soon as Finished agrees.
 */
#include "ui/EndDisplay.h"

#include <cstring>

#include "core/VekHash.h"
#include "core/VekError.h"
#include "rules/VoiceOverManager.h"
#include "sound/GameChat.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndBus.h"
#include "ui/HudFrame.h"
#include "ui/UIHooks.h"
#include "ui/elements/VuvInterfaceScreen.h"

const VuvColor EndDisplay::sColor[2] = {VuvColor(192, 64, 64, 255), VuvColor(64, 192, 64, 255)};
// Both results share one texture: victory is its upper half (v 0 to 0.5), defeat its lower half.
const float EndDisplay::sTexcoords[2][4] = {{0.0f, 0.5f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.5f}};

namespace {

void SetBusGain(uint32_t id, float gain) {
  if (Snd::Bus* bus = Snd::Bus::FindByHashID(id)) bus->SetGain(gain, true);
}

// The team number of the local player of a view; -1 when the view has none.
int LocalTeam(int view) {
  return VoiceOverManager::sLocalPlayerTeam ? VoiceOverManager::sLocalPlayerTeam(view) : -1;
}

// Fills a field of kNameSize bytes and always terminates it. A name of 70 characters keeps its
// first 63, with the terminator at index 63; a null name is stored as an empty one.
void CopyName(char* field, const char* name) {
  if (name == nullptr) name = "";
  const size_t length = std::strlen(name);
  if (length >= EndDisplay::kNameSize) {
    VEK_WARN("EndDisplay: the movie name \"%.20s...\" is cut to %d characters", name,
             EndDisplay::kNameSize - 1);
  }
  const size_t kept = length < EndDisplay::kNameSize ? length : EndDisplay::kNameSize - 1;
  std::memcpy(field, name, kept);
  field[kept] = '\0';
}

}  // namespace

// The count is capped at kViews because it bounds the loops over the banner and group arrays here,
// in the destructor and in ShowBanners.
EndDisplay::EndDisplay(int views) : mViews(views < kViews ? views : kViews) {
  for (int v = 0; v < mViews; ++v) {
    VuvInterfaceScreen::AddInterfaceElement(v, &mViewGroup[v], 0.5f, 0.5f, true);
    mBanner[v].mVisible = false;
    mViewGroup[v].AddElement(&mBanner[v]);
  }
  Activate(HudTask::kEnd);
}

EndDisplay::~EndDisplay() {
  for (int v = 0; v < mViews; ++v) {
    // Each group leaves its screen before the member elements are destroyed.
    VuvInterfaceScreen::RemoveInterfaceElement(v, &mViewGroup[v]);
    mViewGroup[v].RemoveAllElements();
  }
  DeactivateThread();
}

void EndDisplay::Create(int views) {
  // An instance a state left without its teardown went with its heap: forgotten.
  sInstance = new EndDisplay(views);
}

void EndDisplay::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}

void EndDisplay::Init() {
  if (sInstance == nullptr) return;
  // All banners are prepared, also those of views not in use, which belong to no group.
  for (VuvBitmapElement& banner : sInstance->mBanner) {
    banner.mVisible = false;
    banner.SetTexture(VekHash("ig_victory_defeat").Get());
    banner.SetRect(kSizeX, kSizeY, 1, 1);
  }
}

void EndDisplay::SetVictoryMusic(int slot, const char* name) {
  if (slot < 0 || slot > 1) return;
  // Victories sit at even indices and defeats at odd ones, so slot 1 uses 2 and 3. A null or empty
  // name stores 0, which ShowBanners and Finished take as no music.
  mMusic[2 * slot] = name && *name ? VekHash(name).Get() : 0;
}

void EndDisplay::SetDefeatMusic(int slot, const char* name) {
  if (slot < 0 || slot > 1) return;
  mMusic[2 * slot + 1] = name && *name ? VekHash(name).Get() : 0;
}

void EndDisplay::SetVictoryMovie(int slot, const char* name) {
  if (slot >= 0 && slot <= 1) CopyName(mMovies[slot][0], name);
}

void EndDisplay::SetDefeatMovie(int slot, const char* name) {
  if (slot >= 0 && slot <= 1) CopyName(mMovies[slot][1], name);
}

const char* EndDisplay::GetVictoryMovie(int slot) const {
  return slot >= 0 && slot <= 1 ? mMovies[slot][0] : "";
}

const char* EndDisplay::GetDefeatMovie(int slot) const {
  return slot >= 0 && slot <= 1 ? mMovies[slot][1] : "";
}

void EndDisplay::Show(int teamsAtZero, float delay) {
  if (teamsAtZero == 0) return;
  // The result is reported before the instance and host checks, so it is recorded even where no
  // banner can show. It is true while team 1 has not run out: mask 4 gives true, masks 2 and 6
  // give false.
  if (UIHooks::recordResult) UIHooks::recordResult((teamsAtZero & 2) == 0);
  if (sInstance == nullptr) return;
  EndDisplay& display = *sInstance;
  if (HudFrame::IsDedicatedHost()) {
    display.mDelay = delay;
    return;
  }
  const VoiceOverManager* voice = VoiceOverManager::Get();
  int slot = voice ? voice->GetPlayerTeamNumber() : 0;
  // A slot outside 0 and 1 falls back to 0, as it indexes mMusic below.
  if (slot < 0 || slot > 1) slot = 0;
  // Slot n is team n + 1. With mask 4, slot 0 tests bit 2 and has won, while slot 1 tests bit 4
  // and has lost; mask 6 is a defeat for both.
  const bool won = (teamsAtZero & (1 << (slot + 1))) == 0;
  display.ShowBanners(teamsAtZero, slot, won);
  display.mDelay = delay;
}

void EndDisplay::ShowBanners(int teamsAtZero, int slot, bool won) {
  HideBanners();
  for (int v = 0; v < mViews; ++v) {
    const int team = LocalTeam(v);
    if (team <= 0) continue;
    // Each view is judged by its own player's team, so two views on opposing teams can show
    // different banners. The music follows the single slot passed in.
    const int result = (teamsAtZero & (1 << team)) == 0 ? 1 : 0;
    const float* uv = sTexcoords[result];
    mBanner[v].mVisible = true;
    mBanner[v].mColor = sColor[result];
    mBanner[v].SetTexCoords(uv[0], uv[1], uv[2], uv[3], false);
  }
  // Sound and chat change only on the step from not showing to showing; a repeated call does not
  // start the music again.
  if (!mShowing) {
    SetBusGain(kSilencedBus, 0.0f);
    // The running sounds are stopped first, so that the stop cannot take the end music with it.
    GameSoundEngine::StopAll();
    const uint32_t music = mMusic[2 * slot + (won ? 0 : 1)];
    if (music != 0 && VoiceOverManager::sMusicPlay) VoiceOverManager::sMusicPlay(music);
    // The match is over: every participant talks to and hears both sides.
    for (uint32_t i = 0; i < GameChat::GetCount(); ++i) {
      PlayerChat* chat = GameChat::GetByIndex(i);
      if (chat == nullptr) continue;
      chat->SetReceivePreset(PlayerChat::kEveryone);
      chat->SetSendPreset(PlayerChat::kEveryone);
      chat->SetTeam(chat->GetTeam(), -1, true);
    }
  }
  mShowing = !mShowing;
}

void EndDisplay::HideBanners() {
  for (VuvBitmapElement& banner : mBanner) banner.mVisible = false;
}

// The delay is a minimum that even silent music cannot shorten. After it, a music bus at zero gain
// ends the wait at once, since a player who hears nothing has nothing to wait for; otherwise each
// of the four stored tracks must have stopped.
bool EndDisplay::Finished() const {
  if (mDelay > 0.0f) return false;
  if (const Snd::Bus* music = Snd::Bus::FindByHashID(kMusicBus); music && music->GetFinalGain() == 0.0f) {
    return true;
  }
  for (uint32_t id : mMusic) {
    if (id != 0 && sMusicPlaying && sMusicPlaying(id)) return false;
  }
  return true;
}

// Shared by Hide and the normal end. With the delay zeroed, Finished depends on the music alone
// from here on.
void EndDisplay::TakeDown() {
  HideBanners();
  mShowing = false;
  mDelay = 0.0f;
  SetBusGain(kGameBus, 0.0f);
}

bool EndDisplay::Update(float dt) {
  if (!mShowing) return true;
  // Time is taken off before the test, so a delay of 0.02 with a step of 0.03 can finish in this
  // same update.
  mDelay -= dt;
  if (Finished()) TakeDown();
  return true;
}

void EndDisplay::Hide() {
  if (sInstance) sInstance->TakeDown();
}

bool EndDisplay::IsShown() { return sInstance != nullptr && sInstance->mShowing; }

bool EndDisplay::IsFinished() { return sInstance == nullptr || sInstance->Finished(); }
