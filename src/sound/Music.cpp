/*
 * Runs a level's music as a state machine per item, with two sorted lists deciding which item may
 * sound. Load fills the inactive list; a play request only moves an item to the active list, and
 * UpdateAll then asks the head of that list to play and a running item behind it to stop. Update
 * carries the requests out: it locks a stream slot, fades the slot's bus and hands the slot back.
 * The items share sMusicPlaying, which must be back at 0 before another one is asked to start, so
 * music starts and fades only while UpdateAll keeps being called.
 */
#include "sound/Music.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndSoundStream.h"
#include "sound/snd/SndStream.h"

namespace {

constexpr uint32_t kTypeMusic = 0x9F9C4FD4u;
constexpr uint32_t kKeyName = 0x8D39BDE6u;
constexpr uint32_t kKeyStream = 0x2E93EF4Cu;
constexpr uint32_t kKeyPriority = 0x94E4E309u;
constexpr uint32_t kKeyFadeIn = 0x5083ECD9u;
constexpr uint32_t kKeyFadeOut = 0x798DC484u;
constexpr uint32_t kKeyMinPlay = 0x6813BE83u;
constexpr uint32_t kKeyMinInactive = 0x35724887u;

uint32_t gItems = 0;  // items alive, at most Music::kPoolSize

// A time or priority that is not a finite number would hold a fade or a stop for good and put
// no number on the music bus's gain: it is read as 0, with the sound configuration's warning.
float AsFloat(uint32_t w, uint32_t key) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return Snd::FiniteValue(f, key);
}

// Null for a sound that is not a stream set, which makes Play ignore the item. The type is tested
// first because the cast itself checks nothing.
const Snd::SoundStream::Properties* StreamProperties(const GameSound& sound) {
  return sound.GetPropertiesType() == GameSound::kStream
             ? reinterpret_cast<const Snd::SoundStream::Properties*>(sound.GetPropertiesValue())
             : nullptr;
}

// The handles of PlayNamed and StopNamed, one per name.
struct NamedHandle {
  uint32_t name;
  GameMusic handle;
};
std::vector<NamedHandle>& NamedHandles() {
  static std::vector<NamedHandle> handles;
  return handles;
}
// Keeps the handle from a name's first use, so that StopNamed reaches the handle that asked. An
// unknown name is not stored and is looked up again next time. The pointer holds only until
// another push_back, which may move the elements.
GameMusic* NamedHandle(uint32_t name) {
  for (auto& h : NamedHandles()) {
    if (h.name == name) return &h.handle;
  }
  GameMusic handle;
  handle.SetID(name);
  if (handle.GetState() == GameMusic::kUnbound) return nullptr;
  NamedHandles().push_back({name, handle});
  return &NamedHandles().back().handle;
}

}  // namespace

int32_t Music::sMusicPlaying = 0;
float Music::sInactiveTime = 0.0f;
float Music::sMinInactiveTime = 0.0f;
bool Music::sIgnoreInactiveTime = false;
Snd::ListSorted Music::sMusicActive;
Snd::ListSorted Music::sMusicInactive;

Music::Music() {
  mLink.music = this;
  MoveTo(sMusicInactive);
}

// The link is in one list at a time; mList is null only for the constructor's call, when there is
// no list to leave. The key decides the place, so Play refreshes it before calling.
void Music::MoveTo(Snd::ListSorted& list) {
  if (mList) Snd::ListSorted::Remove(mLink);
  list.SetFlags(1);
  list.Insert(mLink);
  mList = &list;
}

// Needed when keys change while items are linked, since a changed key does not move its node. The
// items are gathered first because unlinking them during the walk would lose the way to the next
// one.
void Music::Resort(Snd::ListSorted& list) {
  std::vector<Music*> items;
  for (Snd::ListSorted::Node* n = list.GetFirst(); n != list.GetTerminator(); n = n->Next()) items.push_back(Of(n));
  for (Music* m : items) Snd::ListSorted::Remove(m->mLink);
  // Stable: items of equal priority keep their order.
  std::stable_sort(items.begin(), items.end(), [](Music* a, Music* b) { return a->mLink.key > b->mLink.key; });
  for (Music* m : items) list.Insert(m->mLink);
}

void Music::Load(VekFileChunk& chunk) {
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    if (Snd::IsStrayPropertyChunk(child, "music")) continue;
    if (child.GetId() != vek::chunk::MakeTag("DATA")) continue;
    const uint32_t type = child.Read32();
    child.Read8();
    if (child.Failed()) {
      VEK_WARN("music: a record's type is cut short; the record is skipped");
      continue;
    }
    if (type != kTypeMusic) continue;
    if (!chunk.HasNextChild()) {
      VEK_WARN("music: a record has no property block");
      break;
    }
    // Read before the pool check, so that a skipped item's block is used up and the loop goes on
    // with the next record.
    VekFileChunk properties = chunk.ReadNextChild();
    if (!properties.IsValid()) break;
    // A nameless item can never be played: it is kept, as it always was, and said so.
    if (!Snd::HasPropertyRecord(properties, kKeyName)) VEK_WARN("music: an item without a name");
    if (gItems >= kPoolSize) {
      VEK_WARN("music: the pool holds %u items; the item is skipped", kPoolSize);
      continue;
    }
    ++gItems;
    (new Music)->Read(properties);
  }
  Resort(sMusicInactive);
}

void Music::Read(VekFileChunk& properties) {
  while (properties.HasNextChild()) {
    VekFileChunk record = properties.ReadNextChild();
    if (!record.IsValid()) break;
    const uint32_t key = record.Read32();
    record.Read8();
    const uint32_t value = record.Read32();
    if (record.Failed()) {
      VEK_WARN("music: a %u-byte property record is too short; skipped", record.GetSize());
      continue;
    }
    switch (key) {
      case kKeyName: mName = value; break;
      case kKeyStream: mStream.SetID(value, true); break;
      case kKeyPriority:
        mBasePriority = AsFloat(value, key);
        mLink.key = 0.0f;
        break;
      case kKeyFadeIn: mFadeInTime = AsFloat(value, key); break;
      case kKeyFadeOut: mFadeOutTime = AsFloat(value, key); break;
      case kKeyMinPlay: mMinPlayTime = mPlayTimer = AsFloat(value, key); break;
      // The timer starts at the minimum: with 30 s both fields read 30, so a freshly loaded item
      // is ready without waiting.
      case kKeyMinInactive: mMinInactiveTime = mInactiveTimer = AsFloat(value, key); break;
      default: break;
    }
  }
}

Music* Music::FindByHashID(Snd::ListSorted* list, uint32_t name) {
  for (Snd::ListSorted::Node* n = list->GetFirst(); n != list->GetTerminator(); n = n->Next()) {
    if (Of(n)->mName == name) return Of(n);
  }
  return nullptr;
}

Music* Music::FindByHash(uint32_t name) {
  if (Music* m = FindByHashID(&sMusicActive, name)) return m;
  return FindByHashID(&sMusicInactive, name);
}

Music* Music::FindByID(const char* name) { return name ? FindByHash(VekHash(name).Get()) : nullptr; }

bool Music::IsAsked() const { return mList == &sMusicActive; }

bool Music::IsReady() const { return mInactiveTimer >= mMinInactiveTime || sIgnoreInactiveTime; }

// An item still in its inactive wait sinks to key 0; the added 0.0001 keeps a ready item of base
// priority 0 ahead of it. Play passes false because it moves the item, and so places it, right
// after.
void Music::UpdatePriority(bool resort) {
  const float priority = IsReady() ? mBasePriority + 0.0001f : 0.0f;
  if (priority == mLink.key) return;
  mLink.key = priority;
  if (resort && mList) Resort(*mList);
}

// Only queues the item; UpdateAll has it started. Asking again while it waits inserts it anew,
// behind waiting items of equal priority. An item in kStopping is left as it is.
void Music::Play() {
  if (!StreamProperties(mStream)) return;
  if (mState == kStopped) {
    UpdatePriority(false);
    MoveTo(sMusicActive);
  } else if (mState == kStarting || mState == kPlaying) {
    mStartPosition = 0;
  }
}

// A waiting item leaves the queue at once; a sounding one stays active until Update has faded it
// out.
void Music::Stop() {
  mRequested = kStopped;
  if (mState == kStopped) MoveTo(sMusicInactive);
}

// The fade is timed here as well as on the bus, so a set without its own bus still goes through
// the same wait.
void Music::FadeSlotBus(float seconds, float target, float start) {
  mFadeTime = seconds;
  mFadeElapsed = 0.0f;
  // The slot's bus fades as a whole; a set without a bus of its own plays on the root bus,
  // which is never faded (it would silence every sound).
  if (Snd::Bus* bus = mSlot ? mSlot->bus.GetBus() : nullptr) bus->Fade(seconds, target, start);
}

void Music::ReleaseSlot() {
  if (!mSlot) return;
  mSlot->Lock(false);
  mSlot = nullptr;
}

void Music::Update(float dt) {
  switch (mState) {
    case kStopped:
      mInactiveTimer += dt;
      UpdatePriority(true);
      break;
    case kStarting:
    case kPlaying:
      // A start that found no stream arrives here without a slot and passes through kStopping to
      // kStopped within this call.
      if (!mSlot) {
        mState = kStopping;
        mRequested = kStopped;
      } else {
        mStartPosition = mSlot->transport.position;
        // After a completed fade-in mFadeElapsed is still at least mFadeTime, so a stream that
        // ends while playing passes FadeDone and is put away in this same call.
        if (mSlot->transport.GetPlayState() == Snd::SourceTransport::kStopped) {
          mState = kStopping;  // the stream ended by itself
          mRequested = kStopped;
        }
      }
      mPlayTimer += dt;
      break;
    case kStopping: mPlayTimer += dt; break;
  }
  if (mState == kStarting || mState == kStopping) mFadeElapsed += dt;

  if (mRequested == kPlaying) {
    if (mState == kStopped && IsReady()) {
      // A slot kept through StopAll is used again if the item restarts before an update has
      // released it.
      if (!mSlot) {
        const Snd::SoundStream::Properties* props = StreamProperties(mStream);
        Snd::Stream* slot = props ? Snd::EngineBase::GetOpenStream(props->stream) : nullptr;
        if (!slot) {
          mState = kStarting;  // the next update makes it a stop
          return;
        }
        if (slot->IsLocked()) return;  // another item holds it: wait
        mSlot = slot;
      }
      const Snd::SoundStream::Properties* props = StreamProperties(mStream);
      mSlot->Lock(true);
      props->SetupStream(mSlot, 0);
      // Set after SetupStream, so that the varied pitch and gain are the ones that stand.
      mSlot->values.source.pitch = props->variation.CalculatePitch(props->values.source.pitch);
      mSlot->values.source.flags |= Snd::Source::kPitchChanged;
      mSlot->bus.SetGain(mSlot->values.source, props->variation.CalculateGain(props->values.source.gain));
      // The fade from 0 is set up before playback is requested, so that the stream does not begin
      // at full gain.
      FadeSlotBus(mFadeInTime, 1.0f, 0.0f);
      mSlot->bus.Play(mSlot->transport);
      mSlot->transport.RequestPlayState(Snd::SourceTransport::kPlaying);
      mSlot->transport.SetPosition(mStartPosition);
      mState = kStarting;
      mPlayTimer = 0.0f;
      // mCounted remembers this increment, so that the stop takes back exactly one and a start
      // without a slot takes back none.
      ++sMusicPlaying;
      mCounted = true;
    } else if (mState == kStarting && (!mSlot || FadeDone())) {
      mState = kPlaying;
    }
    return;
  }
  if (mState == kStarting || mState == kPlaying) {
    if (!mSlot) {
      mState = kStopping;
    } else if (mPlayTimer >= mMinPlayTime) {
      FadeSlotBus(mFadeOutTime, 0.0f, -1.0f);
      mState = kStopping;
    }
  } else if (mState == kStopping) {
    if (mSlot && !FadeDone()) return;
    mState = kStopped;
    if (mSlot) {
      mSlot->bus.Stop(mSlot->transport);
      mSlot->transport.RequestPlayState(Snd::SourceTransport::kStopped);
      ReleaseSlot();
    }
    if (mCounted) --sMusicPlaying;
    mCounted = false;
    mInactiveTimer = 0.0f;
    mStartPosition = 0;
    MoveTo(sMusicInactive);
  } else if (mState == kStopped) {
    // StopAll leaves the slot locked; the next update gives it back here.
    ReleaseSlot();
  }
}

// If A plays with priority 5 and B is queued with 8, B becomes the head but must wait while
// sMusicPlaying is 1. A, now second, is asked to stop, and a later call starts B once A has faded.
// A ends in the inactive list and does not resume unless it is played again.
void Music::UpdateAll(float dt) {
  bool first = true;
  for (Snd::ListSorted::Node* n = sMusicActive.GetFirst(); n != sMusicActive.GetTerminator();) {
    // Taken beforehand, since Update may move the item to the other list.
    Snd::ListSorted::Node* next = n->Next();
    Music* m = Of(n);
    const bool running = m->mState == kStarting || m->mState == kPlaying;
    if (first) {
      if (sMusicPlaying == 0 && (sInactiveTime >= sMinInactiveTime || sIgnoreInactiveTime) && !running) {
        sInactiveTime = 0.0f;
        m->mRequested = kPlaying;
      }
    } else if (running) {
      m->mRequested = kStopped;
    }
    first = false;
    m->Update(dt);
    n = next;
  }
  // Inactive items are updated too, so that their waits run down and their priorities rise again.
  for (Snd::ListSorted::Node* n = sMusicInactive.GetFirst(); n != sMusicInactive.GetTerminator();) {
    Snd::ListSorted::Node* next = n->Next();
    Of(n)->Update(dt);
    n = next;
  }
  if (sMusicPlaying == 0) sInactiveTime += dt;
}

// Unlike a faded stop, this resets neither mInactiveTimer nor mStartPosition, so an item cut off
// here keeps the wait it had already served and starts next time from its last noted position.
void Music::StopAll() {
  for (Snd::ListSorted::Node* n = sMusicActive.GetFirst(); n != sMusicActive.GetTerminator();) {
    Snd::ListSorted::Node* next = n->Next();
    Music* m = Of(n);
    if (m->mSlot) {
      m->mSlot->bus.Stop(m->mSlot->transport);
      m->mSlot->transport.RequestPlayState(Snd::SourceTransport::kStopped);
    }
    m->mState = kStopped;
    m->mCounted = false;
    m->MoveTo(sMusicInactive);
    m->mRequested = kStopped;
    n = next;
  }
  sInactiveTime = 0.0f;
  sMinInactiveTime = 0.0f;
  sMusicPlaying = 0;
}

// StopAll first moves the active items to the inactive list, so destroying that list covers them
// too. Each link is removed before its item is deleted because the node lives inside the item.
void Music::DestroyAll(Snd::ListSorted* list) {
  StopAll();
  while (!list->IsEmpty()) {
    Music* m = Of(list->GetFirst());
    m->ReleaseSlot();
    Snd::ListSorted::Remove(m->mLink);
    delete m;
    --gItems;
  }
}

void Music::DestroyAll() {
  // The named handles hold plain pointers to the items, so they go first.
  NamedHandles().clear();
  DestroyAll(&sMusicInactive);
  DestroyAll(&sMusicActive);
}

void Music::PlayNamed(uint32_t name) {
  if (GameMusic* h = NamedHandle(name)) h->Play();
}

void Music::StopNamed(uint32_t name) {
  if (GameMusic* h = NamedHandle(name)) h->Stop();
}

// --- GameMusic ----------------------------------------------------------------------------------

void GameMusic::SetID(const char* name) {
  mMusic = Music::FindByID(name);
  mState = mMusic ? kReady : kUnbound;
}

void GameMusic::SetID(uint32_t name) {
  mMusic = Music::FindByHash(name);
  mState = mMusic ? kReady : kUnbound;
}

// Refused when the game is over and the shell is up; an unset hook counts as no. Repeated calls on
// a sounding item change nothing.
void GameMusic::Play() {
  if (GameSoundHooks::isGameOver && GameSoundHooks::isGameOver() && GameSoundHooks::isShell &&
      GameSoundHooks::isShell()) {
    return;
  }
  if (!mMusic) return;
  if (mState == kReady || mMusic->GetState() == Music::kStopped) {
    mMusic->Play();
    mState = kAsked;
  }
}

// Only a handle that asked can stop the item; another handle bound to it has no effect.
void GameMusic::Stop() {
  if (!mMusic || mState != kAsked) return;
  mMusic->Stop();
  mState = kReady;
}

int GameMusic::GetCurrentPlayState() const {
  if (!mMusic) return mState;
  const Music::State s = mMusic->GetState();
  if (s == Music::kStarting || s == Music::kPlaying) return 2;
  // kStopped is 4 and falls in this range, so an item still waiting its turn also reads 1.
  if (s >= Music::kStopping && s <= 6) return 1;
  // An item this handle asked for that is back among the inactive ones has played out (its
  // stream ended, or it was stopped): no longer playing.
  if (mState == kAsked && !mMusic->IsAsked()) return 1;
  return mState;
}

// With a minimum of 30 s and a timer at 12 s, 18 s remain and the answer is false;
// sIgnoreInactiveTime is not considered here.
bool GameMusic::ReadyToPlay() const {
  return mMusic && std::max(mMusic->GetMinInactiveTime() - mMusic->GetInactiveTimer(), 0.0f) == 0.0f;
}
