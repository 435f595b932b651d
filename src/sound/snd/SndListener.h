#pragma once
// The listeners: up to four (one per camera view). A listener knows where it is, which way it
// faces, how fast it moves and which space it stands in. Its owner (the camera manager) marks
// it in use, points its vectors at the camera's values each frame, writes the right vector and
// keeps smActiveListeners. Snd::Listener adds the hand-over of the global reverb when the
// listener enters another space. The engine's four listeners live for the whole run.

#include <cstdint>

#include "core/VekVector3.h"

namespace Snd {

class Space;
class I3DL2ReverbPreset;
class Listener;

class ListenerBase {
 public:
  enum : uint32_t { kInUse = 1, kSpaceChanged = 2, kReverbChanged = 4 };

  ListenerBase();
  ~ListenerBase();
  ListenerBase(const ListenerBase&) = delete;
  ListenerBase& operator=(const ListenerBase&) = delete;

  // The listener in use closest to the position (the lower slot on a tie); null with none in
  // use (then the distance is the largest float and the relative position zero).
  static Listener* GetClosestListener(const VekVector3* position, VekVector3* relative,
                                      float* distance);
  void SetSpace(Space* space);
  void SetI3DL2ReverbPreset(const I3DL2ReverbPreset* preset);
  void Update();

  // Marks the listener in use or not, keeping smActiveListeners.
  void SetInUse(bool inUse);
  bool IsInUse() const { return (flags & kInUse) != 0; }

  uint32_t flags = 0;
  const VekVector3* position;
  const VekVector3* spacePosition;
  const VekVector3* front;
  const VekVector3* up;
  const VekVector3* velocity;
  float dopplerFactor = 1.0f;
  float rollOffFactor = 10.0f;
  float distanceFactor = 1.0f;  // the speed of sound is 344 x this, units per second
  VekVector3 right{1.0f, 0.0f, 0.0f};
  Space* space;
  const I3DL2ReverbPreset* reverb = nullptr;

  static uint32_t smActiveListeners;
};

class Listener : public ListenerBase {
 public:
  // The base update, then the global reverb hand-over.
  void Update();
};

}  // namespace Snd
