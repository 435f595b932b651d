#pragma once
// VekHandled: the base of every object that VekHandle may refer to. Each object receives a
// 32-bit handle id from a global counter when it is built (never 0: the counter starts at 1
// and skips 0 when it wraps) and loses it (id 0) when it is destroyed, which empties every
// handle to it. Copies receive a new id; assignment keeps the object's own id.
//
// Besides the id, each live object is entered in a registry of live addresses (see
// VekHandle.h): a handle consults it before reading the target's id, so resolving a handle
// to an object whose memory is already freed reads nothing from that memory.
//
// VekHandled must be a non-virtual base. Main thread only.

#include <cstdint>

class VekHandled {
 public:
  VekHandled();
  VekHandled(const VekHandled&);
  VekHandled& operator=(const VekHandled&) { return *this; }
  virtual ~VekHandled();

  uint32_t GetHandleId() const { return mHandleId; }

  // Sets the id the next object receives and returns the previous counter. The network game
  // builds replicated objects with the host's ids this way, then restores the counter.
  static uint32_t SetNextHandleId(uint32_t next);
  // The id the first object of each state receives (core/StateReset.h).
  static constexpr uint32_t kFirstStateId = 1000;

  // True while an object whose VekHandled part is at this address exists.
  static bool IsLive(const VekHandled* object);

  // Forgets every object in [begin, end) without touching it: for memory that is released
  // wholesale without running destructors (a heap torn down at the end of a state).
  static void ForgetRange(const void* begin, const void* end);

 private:
  void TakeNextId();

  uint32_t mHandleId = 0;
};
