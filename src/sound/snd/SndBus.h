#pragma once
// Snd::Bus: the tree of buses every sound plays on. Each bus has its own gain, a fader for
// timed fades and a final gain = gain x fader gain x parent's final gain. Buses come from
// "snd_" configuration records (type 0x5FD56DF9) and are found by the hash of their name,
// first match in pre-order from the root. A muted bus keeps its gain locked at 0; once a bus
// is read as solo, every bus neither solo nor above a solo bus is muted.
//
// The root lives for the whole run; configured buses come from the bus free list and are
// destroyed together by the root's DestroySubBuses. Main thread only.

#include <cstdint>

#include "sound/snd/SndFreeList.h"
#include "sound/snd/SndList.h"

class VekFileChunk;

namespace Snd {

struct PropertyRecord;

// A linear ramp from the start level to the end level over the duration (seconds; 0 = the end
// level at once).
struct Envelope {
  float startLevel = 1.0f;
  float endLevel = 1.0f;
  float duration = 1.0f;
  float GetLevel(float t) const;
};

// An envelope with its own clock. The level is taken before the clock moves, so a new ramp
// shows its start level on the first update.
struct Fader {
  Envelope envelope;
  float time = 0.0f;
  float gain = 1.0f;
  void Update(float dt);
  float GetGain() const { return gain; }
};

class Bus {
 public:
  enum : uint8_t { kSolo = 1, kMuted = 2 };
  // The deepest a bus may lie below the root. Data nests a handful of levels; a chain of parent
  // records thousands long would run the tree's recursive walks off the stack.
  static constexpr uint32_t kMaxDepth = 32;

  Bus(Bus* parent, uint32_t id);
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Buses come from the bus free list; null when it has no room.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* memory);

  // Class loader: each "DATA" record becomes a new bus under the root, read by Read.
  static void Load(VekFileChunk& chunk, bool single);
  // Reads the property records, then applies solo.
  void Read(VekFileChunk& properties);

  static Bus* FindByHashID(uint32_t id);
  Bus* FindSubBusByHashID(uint32_t id);

  // Nothing while muted; else stores the gain, with resetFader replaces the fader's ramp by an
  // immediate 1.0, and updates this bus's sub-tree at once.
  void SetGain(float gain, bool resetFader);
  // A fader ramp to target over duration seconds from start (-1: the current fader gain).
  void Fade(float duration, float target, float start);
  // Advances the faders of this sub-tree by dt and recomputes the final gains that changed.
  void Update(float dt, bool force);
  void UpdateFinalGain();
  // Mutes every sub-bus below `bus` (null: the root) that is not solo, at any depth.
  static void MuteAll(Bus* bus);
  // Destroys the sub-tree below this bus, children first.
  void DestroySubBuses();

  float GetFinalGain() const { return mFinalGain; }
  float GetGain() const { return mGain; }
  float GetFaderGain() const { return mFader.gain; }
  uint32_t GetId() const { return mId; }
  Bus* GetParent() const { return mParent; }
  uint8_t GetFlags() const { return mFlags; }
  Bus* GetDuckTarget() const { return mDuckTarget; }
  float GetDuckLevel() const { return mDuckLevel; }
  float GetDuckAttackTime() const { return mDuckAttack; }
  float GetDuckReleaseTime() const { return mDuckRelease; }
  uint32_t GetSubBusCount() const { return mSubBuses.GetCount(); }

  static Bus* smRootBus;  // the root ("Root", 0x20FD0E45), for the whole run
  static bool smBusSolo;  // some bus is solo
  static FreeList smFreeList;

 private:
  friend class SourceBus;  // keeps the playing-source count of ducking
  struct Link : ListSingle::Node {
    Bus* bus = nullptr;
  };
  static Bus* BusOf(ListSingle::Node* node) { return static_cast<Link*>(node)->bus; }
  void ReadProperty(const PropertyRecord& record);
  void SetParent(Bus* parent);
  bool IsInSubTree(const Bus* bus) const;
  uint32_t GetDepth() const;  // buses above this one, the root included

  Fader mFader;
  Link mLink;  // in the parent's sub-bus list
  Bus* mParent = nullptr;
  ListSingle mSubBuses;
  float mGain = 1.0f;
  float mFinalGain = 1.0f;
  uint32_t mId = 0;
  Bus* mDuckTarget = nullptr;
  float mDuckLevel = 0.0f;
  float mDuckAttack = 1.0f;
  float mDuckRelease = 1.0f;
  uint32_t mPlayingCount = 0;
  uint8_t mFlags = 0;
};

}  // namespace Snd
