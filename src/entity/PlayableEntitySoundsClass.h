#pragma once
// PlayableEntitySoundsClass: the voice of a unit a player can play (the soldier and the
// Gorvak): the lines spoken when squad orders are given and acknowledged, embedded in the
// unit's definition and filled from its class chunk. 13 slots spoken by others, 13 used
// instead when the speaker is a player on this machine, an acknowledgement and one more sound
// that nothing plays. A derived definition copies all 28.
//
// PlayableEntitySounds is the instance's mix-in that reaches the set; it never owns it.

#include <cstdint>

#include "sound/GameSound.h"

class PlayableEntitySoundsClass {
 public:
  static constexpr int kSlots = 13;

  PlayableEntitySoundsClass() = default;
  explicit PlayableEntitySoundsClass(const PlayableEntitySoundsClass* base)
      : PlayableEntitySoundsClass(*base) {}

  // One of the 28 keys: sets that sound by name and returns true; any other key: false, and
  // nothing changes.
  bool SetProperty(uint32_t hash, const char* value);

  // The slot a squad order speaks (context 0..3, order 0..5), -1 for none.
  static int SlotOf(int context, int order);

  const GameSound& GetSound(int slot, bool localPlayer) const {
    return localPlayer ? mLocal[slot] : mThirdPerson[slot];
  }
  const GameSound& GetAcknowledgeSound() const { return mAcknowledge; }
  const GameSound& GetSecondSound() const { return mSecond; }

 private:
  GameSound mThirdPerson[kSlots];
  GameSound mLocal[kSlots];
  GameSound mAcknowledge;
  GameSound mSecond;
};

class PlayableEntitySounds {
 public:
  explicit PlayableEntitySounds(PlayableEntitySoundsClass* soundClass) : mClass(soundClass) {}
  virtual ~PlayableEntitySounds() = default;
  virtual const PlayableEntitySoundsClass* GetPlayableEntitySoundsClass() const { return mClass; }
  virtual PlayableEntitySoundsClass* GetPlayableEntitySoundsClass() { return mClass; }

 private:
  PlayableEntitySoundsClass* mClass;
};
