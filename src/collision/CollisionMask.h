#pragma once
// CollisionMask: one bit per body of a collision model (bit i for body i, at most 32 bodies).
// A model keeps one mask per kind of partner; the contact test pairs only the bodies whose
// bits are set. A default-constructed mask has all 32 bits set.

#include <cstdint>

class CollisionMask {
 public:
  constexpr CollisionMask() = default;
  constexpr explicit CollisionMask(uint32_t bits) : mBits(bits) {}

  constexpr uint32_t Get() const { return mBits; }
  constexpr void Set(uint32_t bits) { mBits = bits; }

  // Bit operations for body indices 0 to 31; other indices test false and change nothing.
  constexpr bool Test(int i) const { return i >= 0 && i < 32 && ((mBits >> i) & 1u) != 0; }
  constexpr void SetBit(int i) {
    if (i >= 0 && i < 32) mBits |= 1u << i;
  }
  constexpr void ClearBit(int i) {
    if (i >= 0 && i < 32) mBits &= ~(1u << i);
  }
  constexpr bool IsEmpty() const { return mBits == 0; }

  constexpr bool operator==(const CollisionMask&) const = default;

 private:
  uint32_t mBits = 0xFFFFFFFFu;
};

static_assert(sizeof(CollisionMask) == 4);
