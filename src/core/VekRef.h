#pragma once
// VekRef: an intrusively reference-counted base. A 16-bit state word holds the count in bits
// 0-13, the alive flag in bit 14 and a second flag in bit 15; users set both flags and a
// count of 1 (kNewState) when they build the object. Release deletes the object through its
// virtual destructor when the count reaches 0.
//
// Saturation: the count cannot represent more than 0x3FFF references. Once it reaches 0x3FFF
// it sticks there: AddRef and Release leave it unchanged, and the object is never deleted by
// Release, since the number of holders is no longer known. The AddRef that reaches 0x3FFF
// warns, once per object. Leaking it is the safe choice; wrapping to 0 would let a later Release delete
// an object that is still held. A Release at count 0 (an object never counted, or released
// once too often) warns and does nothing.
//
// Main thread only.

#include <cstdint>

class VekRef {
 public:
  static constexpr uint16_t kCountMask = 0x3FFF;
  static constexpr uint16_t kAliveFlag = 0x4000;
  static constexpr uint16_t kSecondFlag = 0x8000;
  static constexpr uint16_t kNewState = kAliveFlag | kSecondFlag | 1;

  VekRef() = default;
  // A copy is a new object: its state starts at 0 for its own constructor to set.
  VekRef(const VekRef&) {}
  VekRef& operator=(const VekRef&) { return *this; }
  virtual ~VekRef();  // clears both flags

  // Count + 1; returns the new count (0x3FFF once saturated).
  int AddRef();
  // Count - 1; at 0 deletes the object and returns 0; otherwise returns the new count.
  int Release();
  // Clears the alive flag.
  virtual void Kill();

  int GetRefCount() const { return mRefState & kCountMask; }
  uint16_t GetRefState() const { return mRefState; }
  bool IsRefAlive() const { return (mRefState & kAliveFlag) != 0; }

 protected:
  uint16_t mRefState = 0;
};
