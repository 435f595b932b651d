#pragma once
// Voice virtualisation. Every playing sound owns a virtual voice that keeps its full state and
// its own play clock; a manager ranks the playing virtual voices by an audibility priority every
// tick and binds its real voices to the strongest. A virtual voice without a real voice plays
// on silently (its position advances with pitch and sample rate, it ends with a non-looping
// sample) and takes a real voice again, at its own position when it resumes, once it ranks high
// enough. Owners learn through a one-shot inactive callback when their voice stops, pauses or
// is removed.
//
// VoiceBase is the state virtual voices, real voices and stream slots share; VoiceHardware is a
// real voice, whose per-tick update turns its state into gain, pitch and play-state calls of the
// output (UpdateGain, UpdatePitch, UpdatePlayState, virtual for the output kinds). Main thread.

#include <cstdint>

#include "sound/snd/SndList.h"
#include "sound/snd/SndSource.h"

namespace Snd {

class VoiceVirtualManager;
class Sample;

class VoiceBase {
 public:
  enum : uint8_t { kLocked = 1, kSampleChanged = 2 };

  VoiceBase();
  virtual ~VoiceBase();
  VoiceBase(const VoiceBase&) = delete;
  VoiceBase& operator=(const VoiceBase&) = delete;

  void CopyParameters(const VoiceBase& other, bool copySample);
  void RemoveFromManager();
  void Lock(bool on) { mFlags = uint8_t(on ? mFlags | kLocked : mFlags & ~kLocked); }
  bool IsLocked() const { return (mFlags & kLocked) != 0; }
  void SetSample(const Sample* sample);
  const Sample* GetSample() const { return mSample; }
  VoiceVirtualManager* GetManager() const { return mManager; }

  Source3D source3D;
  Source2D3D values;
  SourceTransport transport;

 protected:
  friend class VoiceVirtualManager;
  ObjectLink<VoiceBase> mManagerLink;  // in the real-voice list of mManager
  VoiceVirtualManager* mManager = nullptr;
  const Sample* mSample = nullptr;
  uint8_t mFlags = 0;
};

class VoiceVirtual : public VoiceBase {
 public:
  enum : uint32_t {
    kNewlyBound = 1,
    kActive = 2,
    kResume = 4,
    kRecalculate = 8,
  };
  using InactiveCallback = void (*)(const VoiceVirtual* voice, void* user);

  VoiceVirtual(uintptr_t owner, VoiceVirtualManager* manager, bool resume);
  ~VoiceVirtual() override;

  void Play(bool fromStart);
  void Pause();
  void Stop();
  void RemoveAll();
  void SetVoiceVirtualManager(VoiceVirtualManager* manager);
  void SetVoice(VoiceBase* voice);
  VoiceBase* GetVoice() const { return mVoice; }
  VoiceVirtualManager* GetVirtualManager() const { return mVirtualManager; }
  void SetInactiveCallback(InactiveCallback callback, void* user) {
    mCallback = callback;
    mCallbackUser = user;
  }
  void Set3DMode(bool on);
  void Update3DMode();
  void ResetPriority();
  float CalculatePriority(bool assumePlaying);
  void Update(float dt);

  float GetPriority() const { return mPriority; }
  bool IsActive() const { return (mVirtualFlags & kActive) != 0; }
  uintptr_t GetOwner() const { return mOwner; }
  // The flags as the manager's updates have left them (an idle voice that has sat out ticks
  // reads as marked for a fresh priority, as if each tick had marked it).
  uint32_t GetVirtualFlags() const;

  SourceVirtual virtualValues;

  // The node of a manager's list, and the voice holding it.
  struct Link : ListSorted::Node {
    VoiceVirtual* voice = nullptr;
  };
  static VoiceVirtual* FromNode(ListSorted::Node* node);

 protected:
  friend class VoiceVirtualManager;
  void LeaveActiveSet();
  void CallInactiveCallback();
  // In the inactive list with nothing for an update to do but mark the priority and the
  // listener for a fresh look; such a voice waits outside the manager's work list.
  bool IsResting() const;
  // Whether the update would change nothing but those two marks.
  bool IsIdle() const;
  // Brings a resting voice's marks up to the ticks it sat out.
  void CatchUpMarks();

  float mPriority = 0.0f;
  Link mListLink;  // key = priority
  uint32_t mVirtualFlags = kRecalculate;
  VoiceBase* mVoice = nullptr;
  uintptr_t mOwner;
  VoiceVirtualManager* mVirtualManager;
  InactiveCallback mCallback = nullptr;
  void* mCallbackUser = nullptr;
  // The manager's work list, ordered by the voice's place in the inactive list.
  struct WorkLink : List::Node {
    VoiceVirtual* voice = nullptr;
  } mWorkLink;
  uint64_t mInactiveSerial = 0;  // grows with each entry into the inactive list
  uint32_t mMarkedTick = 0;      // the manager tick whose marks the voice holds
};

class VoiceVirtualManager {
 public:
  VoiceVirtualManager();
  ~VoiceVirtualManager();
  VoiceVirtualManager(const VoiceVirtualManager&) = delete;
  VoiceVirtualManager& operator=(const VoiceVirtualManager&) = delete;

  void InsertVoice(VoiceVirtual* voice);
  void RemoveVoice(VoiceVirtual* voice);
  void Update(float dt);
  // Registers a real voice (appended) or takes it out again.
  void AddRealVoice(VoiceBase* voice);
  void RemoveRealVoice(VoiceBase* voice);
  uint32_t GetRealVoiceCount() const { return mRealCount; }

  // Walks the virtual voices of a list, the next one taken before each call.
  template <typename Fn>
  static void ForEach(const ListSorted& list, Fn fn) {
    for (ListSorted::Node* n = list.GetFirst(); n != list.GetTerminator();) {
      ListSorted::Node* next = n->Next();
      fn(VoiceVirtual::FromNode(n));
      n = next;
    }
  }
  const ListSorted& GetActiveList() const { return mActive; }
  const ListSorted& GetInactiveList() const { return mInactive; }
  uint32_t GetActiveCount() const;

 private:
  friend class VoiceVirtual;
  friend class VoiceBase;
  void AddInactive(VoiceVirtual* voice);
  static void Unlink(VoiceVirtual* voice);
  // Puts an inactive voice into the work list at its inactive-list place (no-op if there).
  void AddWork(VoiceVirtual* voice);
  void UpdateInactive(float dt);
  ListSorted mActive;
  ListSorted mInactive;
  // The inactive voices an update has work for, in inactive-list order; the rest rest until a
  // call of their own (Stop, Pause, Set3DMode) or a move into the inactive list wakes them.
  List mWork;
  uint64_t mNextSerial = 0;
  uint32_t mTicks = 0;  // updates so far
  ListSingle mRealVoices;
  uint32_t mRealCount = 0;
};

// A real voice: its room parameters and the per-tick update that drives the output.
class VoiceHardware : public VoiceBase {
 public:
  void UpdateHardware();
  SourceI3DL2Interpolated room;

 protected:
  // The output's calls. The play state becomes the voice's current state.
  virtual void UpdatePlayState(SourceTransport::PlayState state);
  virtual void UpdateGain(const GainMatrix& gains, bool immediate) = 0;
  virtual void UpdatePitch(float pitch) = 0;
};

}  // namespace Snd
