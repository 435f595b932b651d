#pragma once
// Music: the named music items of a level, loaded from its "mus_" chunk. Each item plays a
// stream-sound set on a stream slot. Items compete by priority: the items asked to play wait in
// the active list, highest priority first (equal priorities in the order they were asked), and
// only the top one starts, once no other item plays; a playing item that is outranked or asked
// to stop fades its slot's bus out after its minimum play time. An item that stopped may start
// again only after its minimum inactive time. An item's states: 1 starting (fading in),
// 2 playing, 3 stopping (fading out), 4 stopped.
//
// GameMusic is the copyable handle callers hold: bound to an item by name, it asks the item to
// play once and to stop again. Items live from the level load to DestroyAll (the end of the
// game state); handles bound to them must be bound again after that. Main thread only.

#include <cstdint>

#include "sound/GameSound.h"
#include "sound/snd/SndList.h"

class VekFileChunk;
namespace Snd {
class Bus;
class Stream;
}  // namespace Snd

class Music {
 public:
  enum State : int32_t { kStarting = 1, kPlaying = 2, kStopping = 3, kStopped = 4 };
  static constexpr uint32_t kPoolSize = 32;

  // Reads a "mus_" chunk: each "DATA" record of type "Music" makes an item whose property block
  // is the next child.
  static void Load(VekFileChunk& chunk);
  void Read(VekFileChunk& properties);
  static Music* FindByHashID(Snd::ListSorted* list, uint32_t name);
  // The item of that name in the active list, then in the inactive list; null when none.
  static Music* FindByID(const char* name);
  static Music* FindByHash(uint32_t name);

  void Play();
  void Stop();
  void Update(float dt);
  void UpdatePriority(bool resort);

  static void UpdateAll(float dt);
  // Every active item stops at once (no fade).
  static void StopAll();
  // StopAll, then every item of the list is destroyed.
  static void DestroyAll(Snd::ListSorted* list);
  // Both lists (the game sound engine's destroy).
  static void DestroyAll();
  static void IgnoreInactiveTime(bool ignore) { sIgnoreInactiveTime = ignore; }

  // Played and stopped by name hash through one handle per name (the voice-over manager's
  // ambient music).
  static void PlayNamed(uint32_t name);
  static void StopNamed(uint32_t name);

  bool IsReady() const;
  // In the active list: asked to play and not yet played out.
  bool IsAsked() const;
  State GetState() const { return mState; }
  State GetRequestedState() const { return mRequested; }
  uint32_t GetName() const { return mName; }
  float GetPriority() const { return mLink.key; }
  float GetInactiveTimer() const { return mInactiveTimer; }
  float GetMinInactiveTime() const { return mMinInactiveTime; }
  Snd::Stream* GetSlot() const { return mSlot; }
  const GameSound& GetStream() const { return mStream; }
  uint32_t GetStartPosition() const { return mStartPosition; }
  float GetMinPlayTime() const { return mMinPlayTime; }
  float GetPlayTimer() const { return mPlayTimer; }
  // Calls fn with every item of the active list, in list order.
  template <typename Fn>
  static void ForEachActive(Fn fn) {
    for (Snd::ListSorted::Node* n = sMusicActive.GetFirst(); n != sMusicActive.GetTerminator(); n = n->Next()) {
      fn(*Of(n));
    }
  }

  static int32_t sMusicPlaying;
  static float sInactiveTime;
  static float sMinInactiveTime;
  static bool sIgnoreInactiveTime;
  static Snd::ListSorted sMusicActive;
  static Snd::ListSorted sMusicInactive;

 private:
  Music();
  struct Link : Snd::ListSorted::Node {
    Music* music = nullptr;
  };
  static Music* Of(Snd::ListSorted::Node* node) { return static_cast<Link*>(node)->music; }
  // Moves the item into the list, after the items of equal priority.
  void MoveTo(Snd::ListSorted& list);
  static void Resort(Snd::ListSorted& list);
  void FadeSlotBus(float seconds, float target, float start);
  bool FadeDone() const { return mFadeElapsed >= mFadeTime; }
  void ReleaseSlot();

  GameSound mStream;
  uint32_t mName = 0;
  float mFadeInTime = 1.0f;
  float mFadeOutTime = 1.0f;
  Snd::Stream* mSlot = nullptr;
  float mMinPlayTime = 0.0f;
  float mPlayTimer = 0.0f;
  float mMinInactiveTime = 0.0f;
  float mInactiveTimer = 0.0f;
  uint32_t mStartPosition = 0;
  float mBasePriority = 0.0f;
  Link mLink;  // key: the priority
  Snd::ListSorted* mList = nullptr;
  State mState = kStopped;
  State mRequested = kStopped;
  float mFadeTime = 0.0f;     // the running fade's length, seconds
  float mFadeElapsed = 0.0f;  // and how far it is
  bool mCounted = false;      // counted in sMusicPlaying
};

// The handle callers hold.
class GameMusic {
 public:
  enum : uint8_t { kUnbound = 0, kReady = 1, kAsked = 2 };
  GameMusic() = default;

  void SetID(const char* name);
  void SetID(uint32_t name);
  void Play();
  void Stop();
  // 2 while the item starts or plays, 1 while it stops or is stopped, else the handle's state.
  int GetCurrentPlayState() const;
  bool ReadyToPlay() const;
  Music* GetMusic() const { return mMusic; }
  uint8_t GetState() const { return mState; }

 private:
  Music* mMusic = nullptr;
  uint8_t mState = kUnbound;
};
