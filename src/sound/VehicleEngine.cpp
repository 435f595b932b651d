/*
 * Reads a vehicle class's engine sounds from keyed text and runs each engine as a small state
 * machine over one loop, one state one-shot and one boost sound. TurnOn, WindUp, WindDown and
 * TurnOff go through PlayEffect, which swaps the one-shot, sets the state flag and restarts the
 * state timer. Update, called each frame, feeds the vehicle's values and that timer to the loop,
 * fires boosts and ends a turn-off with ShutDown. Boost records sit in two lists at once, their
 * class's and a global one, and both must be kept in step.
 */
#include "sound/VehicleEngine.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <new>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekNumberText.h"
#include "sound/detail/RegionWords.h"
#include "sound/snd/SndFreeList.h"

namespace {

// The class keys.
constexpr uint32_t kEngineSoundKey = 0x84BBEF6Au;
constexpr uint32_t kTurnOnKey = 0xEA603E52u;
// Winding up and winding down each answer to two keys, which set the same sound.
constexpr uint32_t kWindUpKeys[] = {0xC093B232u, 0x205B8D59u};
constexpr uint32_t kWindDownKeys[] = {0xAD3E89E3u, 0xFC64A1F2u};
constexpr uint32_t kTurnOffKey = 0x7D2C2FA2u;
constexpr uint32_t kShutDownKey = 0x042DABAEu;
constexpr uint32_t kTurnOffTimeKey = 0xC8A9E3C6u;
constexpr uint32_t kBoostKey = 0x79E2D013u;
constexpr uint32_t kCollisionKey = 0x84824518u;

// The input indices of the state timers.
constexpr int kOnTimer = 6;
constexpr int kTurnOffTimer = 7;
constexpr int kWindUpTimer = 9;
constexpr int kWindDownTimer = 10;

Snd::FreeList gBoostFreeList(sizeof(VehicleEngineClass::Boost), alignof(VehicleEngineClass::Boost), 16,
                             Snd::FreeList::kReleaseEmpty);
Snd::ListSingle gBoosts;

// Leaves the class's own list alone: the caller must have taken the record out of it first, or
// that list would point to freed memory.
void FreeBoost(VehicleEngineClass::Boost* b) {
  b->global.Remove();
  b->~Boost();
  gBoostFreeList.Free(b);
}

// A hook that is not set gives the answer passed as otherwise.
bool AskOr(bool (*hook)(), bool otherwise) { return hook ? hook() : otherwise; }

}  // namespace

// The position in this table is the input index used throughout: bit i of mMask, entry i of the
// values in Update, and the timer constants. Entry 7, the turn-off timer, has the same hash as the
// class key of the turn-off time.
const uint32_t VehicleEngine::sParamIDs[11] = {0x7B80C780u, 0x2FA0BA9Du, 0x6B98ED8Fu, 0xF8E9242Cu,
                                               0xD7C3DB73u, 0xD5BDBB42u, 0x08AAB3AAu, 0xC8A9E3C6u,
                                               0xC7AB9270u, 0x43F6A333u, 0xEECF1CCAu};
Snd::ListSingle VehicleEngine::sEngineList;
VehicleEngine::Anchor VehicleEngine::sAnchors[VehicleEngine::kAnchors];
int VehicleEngine::sNextAnchor = 0;

// --- GameSoundParameterized --------------------------------------------------------------------

void GameSoundParameterized::SetID(const char* name) {
  if (!name) return;
  mProperties = Snd::SoundParameterized::Properties::FindByHashID(VekHash(name).Get());
}

// --- VehicleEngineClass ------------------------------------------------------------------------

VehicleEngineClass::VehicleEngineClass(const VehicleEngineClass* base) {
  if (base) CopyFrom(*base);
}

VehicleEngineClass& VehicleEngineClass::operator=(const VehicleEngineClass& other) {
  // Assigning a class to itself would otherwise free the very boosts it is about to copy.
  if (this != &other) {
    FreeBoosts();
    CopyFrom(other);
  }
  return *this;
}

VehicleEngineClass::~VehicleEngineClass() { FreeBoosts(); }

void VehicleEngineClass::CopyFrom(const VehicleEngineClass& base) {
  engineSound = base.engineSound;
  turnOnSound = base.turnOnSound;
  windUpSound = base.windUpSound;
  windDownSound = base.windDownSound;
  turnOffSound = base.turnOffSound;
  shutDownSound = base.shutDownSound;
  collisionSound = base.collisionSound;
  turnOffTime = base.turnOffTime;
  // Records of this class's own, in the base's order.
  Boost** tail = &mBoosts;
  while (*tail) tail = &(*tail)->next;
  for (const Boost* b = base.mBoosts; b; b = b->next) {
    void* memory = gBoostFreeList.Alloc();
    // The boosts copied so far stay; this one and the rest of the base's list are left out.
    if (!memory) return;  // a full free list drops the boost
    auto* copy = new (memory) Boost;
    // The hash of the sound's properties is preferred, with the plain ID used when that hash is 0.
    copy->sound.SetID(b->sound.GetPropertiesHashID() ? b->sound.GetPropertiesHashID() : b->sound.GetID(), false);
    copy->rising = b->rising;
    copy->threshold = b->threshold;
    copy->owner = this;
    copy->global.object = copy;
    gBoosts.AddTail(copy->global);
    *tail = copy;
    tail = &copy->next;
  }
}

void VehicleEngineClass::FreeBoosts() {
  while (Boost* b = mBoosts) {
    mBoosts = b->next;
    FreeBoost(b);
  }
}

// For example "name 0.5 0" fires when value 1 falls below 0.5, and "name 0.5" when it rises above
// it. A direction other than 1 means falling. False means that no record was added.
bool VehicleEngineClass::AddBoost(const char* text) {
  // "<sound> <threshold> <direction>": threshold 0.0 and direction 1 (rising) when absent.
  char name[GameSound::kNameBuffer];
  const char* p = text;
  const sound_detail::Word w = sound_detail::NextRegionWord(p, name, sizeof name);
  if (w == sound_detail::Word::kTooLong) {
    VEK_WARN("engine boost \"%.40s...\": the sound name is too long; the boost is refused", text);
    return false;
  }
  if (w == sound_detail::Word::kNone) return false;
  char word[sound_detail::kRegionWord];
  float threshold = 0.0f;
  int direction = 1;
  if (sound_detail::NextRegionWord(p, word, sizeof word) == sound_detail::Word::kRead) {
    vek_text::SetFloat(word, threshold);
    if (sound_detail::NextRegionWord(p, word, sizeof word) == sound_detail::Word::kRead) {
      direction = int(std::strtol(word, nullptr, 10));
    }
  }
  void* memory = gBoostFreeList.Alloc();
  if (!memory) return false;
  auto* b = new (memory) Boost;
  b->sound.SetID(name);
  b->threshold = threshold;
  b->rising = direction == 1;
  b->owner = this;
  b->global.object = b;
  gBoosts.AddTail(b->global);
  Boost** tail = &mBoosts;
  while (*tail) tail = &(*tail)->next;
  *tail = b;
  return true;
}

bool VehicleEngineClass::SetProperty(uint32_t key, const char* value) {
  if (!value) return false;
  GameSound* sound = nullptr;
  if (key == kTurnOnKey) sound = &turnOnSound;
  if (key == kWindUpKeys[0] || key == kWindUpKeys[1]) sound = &windUpSound;
  if (key == kWindDownKeys[0] || key == kWindDownKeys[1]) sound = &windDownSound;
  if (key == kTurnOffKey) sound = &turnOffSound;
  if (key == kShutDownKey) sound = &shutDownSound;
  if (key == kCollisionKey) sound = &collisionSound;
  if (sound) {
    sound->SetID(value);
    return true;
  }
  switch (key) {
    case kEngineSoundKey: engineSound.SetID(value); return true;
    case kTurnOffTimeKey: vek_text::SetFloat(value, turnOffTime); return true;
    // The result says that the key is known, so it is true even when AddBoost refuses the text.
    case kBoostKey: AddBoost(value); return true;
    default: return false;
  }
}

void VehicleEngineClass::Boost::DestroyAll() {
  while (Boost* b = Snd::FirstObject<Boost>(gBoosts)) {
    if (b->owner) {
      // The class forgets every record it lists.
      VehicleEngineClass* owner = b->owner;
      // The siblings are still in the global list and are freed by later passes. Emptying the
      // class's list now keeps its destructor from freeing them a second time.
      for (Boost* o = owner->mBoosts; o; o = o->next) o->owner = nullptr;
      owner->mBoosts = nullptr;
    }
    FreeBoost(b);
  }
}

uint32_t VehicleEngineClass::Boost::GetCount() { return gBoosts.GetCount(); }

// --- VehicleEngine -----------------------------------------------------------------------------

bool VehicleEngine::LocalSoundRule() {
  // Without network play the other hooks are not asked. With it, a hook that is not set counts as
  // false, so the engine sounds stay as they are.
  if (!AskOr(GameSoundHooks::networkActive, false)) return true;
  if (AskOr(GameSoundHooks::isDedicated, false)) return false;
  return AskOr(GameSoundHooks::networkEnabled, false) &&
         AskOr(GameSoundHooks::inClientWorld, false) &&
         AskOr(GameSoundHooks::isLocalTurn, false);
}

VehicleEngine::VehicleEngine(const VehicleEngineClass* cls) : mClass(cls), mTimer(FLT_MAX) {
  mLink.object = this;
  if (cls && cls->engineSound.GetProperties()) {
    const Snd::SoundParameterized::Properties* props = cls->engineSound.GetProperties();
    for (int i = 0; i < 11; ++i) {
      // One bit for each input the sound knows: if it has only inputs 0 and 6, the mask is 0x41.
      // SetState skips the rest.
      if (props->QueryParameter(sParamIDs[i])) mMask = uint16_t(mMask | (1u << i));
    }
    mLoop.SetProperties(props);
    mFlags |= kHasProperties;
    ClaimAnchor();
  }
  sEngineList.AddTail(mLink);
}

void VehicleEngine::ClaimAnchor() {
  // From where the last claim ended: a record let go lately is taken again as late as can be.
  for (int n = 0; n < kAnchors; ++n) {
    // With the search starting at 254, and 254 and 255 in use, record 0 is taken and the next
    // search starts at 1.
    Anchor& a = sAnchors[(sNextAnchor + n) % kAnchors];
    if (a.used) continue;
    a.used = true;
    mAnchor = &a;
    sNextAnchor = (sNextAnchor + n + 1) % kAnchors;
    return;
  }
  static bool warned = false;
  if (!warned) VEK_WARN("more than %d engine loops at once: a loop follows its engine's own fields", kAnchors);
  warned = true;
}

void VehicleEngine::ReleaseAnchor() {
  // A second release does nothing, which matters because DeactivateSteps and the destructor both
  // call this. The position stays in the record for voices that still read it.
  if (mAnchor != &mOwn) mAnchor->used = false;
  mAnchor = &mOwn;
}

VehicleEngine::~VehicleEngine() {
  // The rule guards only the deactivation; the anchor and the list link are given back either way,
  // so neither outlives the engine.
  if (LocalSoundRule()) DeactivateSteps();
  mEffect.Stop(false);
  mBoost.Stop(false);
  ReleaseAnchor();
  mLink.Remove();
}

void VehicleEngine::PlayEffect(const GameSound& sound, const VekVector3& position, const VekVector3& velocity,
                               uint8_t state) {
  mEffect.Stop(true);
  mEffectSound = sound;
  mEffect.Play(mEffectSound, position, velocity);
  // The three passing states exclude each other, while kOn and kHasProperties survive: flags 7
  // (properties, on, winding up) become 11 when winding down starts.
  mFlags = uint8_t((mFlags & ~(kWindingUp | kWindingDown | kTurningOff)) | state);
  mTimer = 0.0f;
}

void VehicleEngine::TurnOn(const VehicleEngineClass* cls, const VekVector3& position, const VekVector3& velocity,
                           float value3) {
  if (!cls || !LocalSoundRule()) return;
  // An engine that is turning off may be turned on again; PlayEffect then clears the turning-off
  // flag, which cancels the pending shut-down.
  if (IsOn() && !IsTurningOff()) return;
  PlayEffect(cls->turnOnSound, position, velocity, kOn);
  if (HasEngineSound()) {
    mLoop.transport.RequestPlayState(Snd::SourceTransport::kPlaying);
    if (!(mLoop.transport.flags & Snd::SourceTransport::kPositionSet)) mLoop.transport.SetPosition(0);
  }
  // Zero frame seconds keep the new state's timer at 0. With a loop, this also sets the remembered
  // value 1 to 0, so boosts are measured from rest.
  Update(cls, 0.0f, position, velocity, 0.0f, 0.0f, value3, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Also cancels a turn-off in progress, as WindDown does, because PlayEffect clears that flag.
void VehicleEngine::WindUp(const VehicleEngineClass* cls, const VekVector3& position, const VekVector3& velocity) {
  if (!cls || !LocalSoundRule() || !IsOn()) return;
  PlayEffect(cls->windUpSound, position, velocity, kWindingUp);
}

void VehicleEngine::WindDown(const VehicleEngineClass* cls, const VekVector3& position, const VekVector3& velocity) {
  if (!cls || !LocalSoundRule() || !IsOn()) return;
  PlayEffect(cls->windDownSound, position, velocity, kWindingDown);
}

// Does not ask the local-sound rule itself; TurnOff and Update have done so before they call it.
void VehicleEngine::ShutDown(const VehicleEngineClass* cls, const VekVector3& position, const VekVector3& velocity) {
  PlayEffect(cls->shutDownSound, position, velocity, 0);
  if (HasEngineSound()) mLoop.transport.RequestPlayState(Snd::SourceTransport::kStopped);
  mFlags &= uint8_t(~(kOn | kTurningOff));
}

void VehicleEngine::TurnOff(const VehicleEngineClass* cls, const VekVector3& position, const VekVector3& velocity) {
  if (!cls || !LocalSoundRule() || !IsOn()) return;
  if (!IsTurningOff()) PlayEffect(cls->turnOffSound, position, velocity, kTurningOff);
  // Repeated calls start the one-shot once and then only check the time. With a turn-off time of
  // 0, the shut-down follows in the same call.
  if (mTimer >= cls->turnOffTime) ShutDown(cls, position, velocity);
}

void VehicleEngine::Collision(const VehicleEngineClass* cls, const VekVector3& position, const VekVector3& velocity) {
  if (!cls || !LocalSoundRule()) return;
  // Played apart from mEffect, so a hit neither cuts off the state's one-shot nor changes the
  // state, and it sounds with the engine off too.
  cls->collisionSound.Play(&position, &velocity, false, true);
}

void VehicleEngine::SetState(int index, float value, bool raw) {
  if (mMask & (1u << index)) mLoop.SetParameter(sParamIDs[index], value, raw);
}

void VehicleEngine::Update(const VehicleEngineClass* cls, float frameSeconds, const VekVector3& position,
                           const VekVector3& velocity, float v1, float v2, float v3, float v4, float v5, float v6,
                           float v7) {
  if (!cls || !LocalSoundRule()) return;
  // Comes before the test for being on, so that the shut-down sound still follows the vehicle
  // after the engine is off.
  mEffect.Update(position, velocity);
  if (!IsOn()) return;
  if (!HasEngineSound()) {
    // No loop to drive, but the engine still finishes turning off after its time.
    if (IsTurningOff() && mTimer >= cls->turnOffTime) ShutDown(cls, position, velocity);
    mTimer += frameSeconds;
    return;
  }
  mLoop.ResetParameters();
  // Value 7 goes to input 8. The zeros at 6, 7, 9 and 10 only fill the places of the timers, which
  // are set further down.
  const float values[11] = {v1, v2, v3, v4, v5, v6, 0.0f, 0.0f, v7, 0.0f, 0.0f};
  for (int i : {0, 1, 2, 3, 4, 5, 8}) SetState(i, values[i], false);
  mAnchor->position = position;
  mAnchor->velocity = velocity;
  // The loop is given pointers, so they must lead to the anchor and not to the caller's arguments,
  // which may be temporaries.
  mLoop.SetPosition(&mAnchor->position);
  mLoop.SetVelocity(&mAnchor->velocity);

  // Boosts fire as value 1 crosses their threshold in their direction.
  const float p = mPrevious;
  for (const VehicleEngineClass::Boost* b = cls->GetFirstBoost(); b; b = b->next) {
    // The threshold itself counts as not yet crossed in either direction, so each crossing fires
    // once. With a rising boost at 0.5, going from 0.4 to 0.5 is silent, and going on from 0.5 to
    // 0.6 fires.
    const bool fires = b->rising ? (p <= b->threshold && b->threshold < v1) : (v1 < b->threshold && b->threshold <= p);
    if (!fires) continue;
    // All boosts share mBoost: a rising one replaces what is playing, a falling one gives way to
    // it.
    if (!b->rising && mBoost.IsPlaying()) continue;
    mBoostSound = b->sound;
    mBoost.Play(mBoostSound, position, velocity);
  }
  mBoost.Update(position, velocity);
  mPrevious = v1;
  mHeightValue = v6;
  mChangeValue = v2;

  // The state timers: the current state's timer through the graphs, the others raw 1.0.
  const int timer = IsWindingUp() ? kWindUpTimer : IsTurningOff() ? kTurnOffTimer : IsWindingDown() ? kWindDownTimer
                                                                                                      : kOnTimer;
  // After 1.5 seconds of turning off, input 7 gets 1.5, and inputs 6, 9 and 10 get 1.0.
  for (int i : {kOnTimer, kTurnOffTimer, kWindUpTimer, kWindDownTimer}) {
    if (i == timer) {
      SetState(i, mTimer, false);
    } else {
      SetState(i, 1.0f, true);
    }
  }
  // Tested before this frame's time is added, so the loop has been fed the same timer value that
  // ends the state.
  if (IsTurningOff() && mTimer >= cls->turnOffTime) ShutDown(cls, position, velocity);
  mTimer += frameSeconds;
}

void VehicleEngine::Stop() {
  if (!LocalSoundRule()) return;
  mEffect.Stop(true);
  mLoop.transport.RequestPlayState(Snd::SourceTransport::kStopped);
  mLoop.Update(0.1f);
  // The properties, input mask and anchor are kept, so a later TurnOn can start the loop again.
  mFlags &= kHasProperties;
}

// The loop is stopped and loses its properties before the anchor is released, so no other engine
// can claim the record while this loop is still set up on it. With the flags at 0, a later TurnOn
// plays only its one-shot.
void VehicleEngine::DeactivateSteps() {
  mEffect.Stop(true);
  mLoop.transport.RequestPlayState(Snd::SourceTransport::kStopped);
  mLoop.Update(0.1f);
  mLoop.Update(0.0f);
  mLoop.SetProperties(nullptr);
  ReleaseAnchor();
  mFlags = 0;
  mMask = 0;
}

void VehicleEngine::DeactivateEngine() {
  if (LocalSoundRule()) DeactivateSteps();
}

void VehicleEngine::DeactivateAll() {
  while (VehicleEngine* e = Snd::FirstObject<VehicleEngine>(sEngineList)) {
    if (LocalSoundRule()) e->DeactivateSteps();
    e->ReleaseAnchor();
    // Each pass takes the head of the list, so unlinking it is what ends the loop, even when the
    // rule forbids touching the sounds. The engine objects are not deleted.
    e->mLink.Remove();
  }
}

float VehicleEngine::GetMuteDistance() const {
  float d = mEffect.IsPlaying() ? mEffectSound.GetMuteDistance() : 0.0f;
  if (IsOn() && HasEngineSound()) {
    mLoop.ForEachLayer([&d](Snd::SoundLayered::SoundLayer* l) {
      // Layers faded to zero gain do not count: an effect at 80, a silent layer at 120 and an
      // audible one at 100 give 100.
      if (l->voice.bus.GetGain() > 0.0f) d = std::max(d, l->voice.values.properties3D.muteDistance);
    });
  }
  return d;
}
