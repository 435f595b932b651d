/*
 * Keeps a message as a doubly linked chain of pool packets and turns values into bits in that
 * chain and back. Written bits gather in a 32-bit accumulator that is stored a word at a time;
 * reading loads the words in the same order, so a reader must ask for the same fields and widths
 * as the writer. The cursor, mCurrent with that packet's pos, serves both directions, but mBits
 * counts bits filled while writing and bits used up while reading. BeginRead and Bytes first close
 * a group still being written. The float helpers at the end are the coding behind WriteFixed and
 * ReadFixed.
 */
#include "net/transport/NetPktGroup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "net/transport/NetPacket.h"

int netLOD = 0;

namespace {
// A packet built from outside bytes carries whole words, so that words never straddle packets.
constexpr int kWordPacketBytes = NetPacket::kMaxPayload / 4 * 4;  // 996
}  // namespace

NetPktGroup::NetPktGroup(std::span<const uint8_t> bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t k = std::min(bytes.size() - at, size_t(kWordPacketBytes));
    NetPacket* p = TakeNewPacket();
    std::memcpy(p->data + p->payloadStart, bytes.data() + at, k);
    // Both pos and end stop at the copied bytes, because the readers take end as their limit. An
    // input of 1000 bytes gives one packet of 996 and one of 4.
    p->pos = int16_t(p->payloadStart + int(k));
    p->end = p->pos;
    at += k;
  }
  BeginRead();
}

NetPktGroup::~NetPktGroup() {
  // The chain is held as pool indices, which after the pool is made anew would name packets of the
  // new pool; a chain from an earlier generation is therefore left alone.
  if (mCount > 0 && mGeneration == NetPacket::GetGeneration()) Free();
}

// The default member values leave mCount at 0, so the assignment finds no earlier chain to free.
NetPktGroup::NetPktGroup(NetPktGroup&& other) noexcept { *this = std::move(other); }

NetPktGroup& NetPktGroup::operator=(NetPktGroup&& other) noexcept {
  if (this == &other) return *this;
  if (mCount > 0 && mGeneration == NetPacket::GetGeneration()) Free();
  mFirst = other.mFirst;
  mLast = other.mLast;
  mCount = other.mCount;
  mCurrent = other.mCurrent;
  mBits = other.mBits;
  mAccumulator = other.mAccumulator;
  mWriting = other.mWriting;
  mOverrun = other.mOverrun;
  mReplaced = other.mReplaced;
  mGeneration = other.mGeneration;
  // Without this both groups would hold the same packets and both destructors would free them.
  other.Reset();
  return *this;
}

NetPacket* NetPktGroup::TakeNewPacket() {
  NetPacket* p = NetPacket::Alloc();
  NetPacket::BeginWrite(p);
  PushBack(p);
  mCurrent = p;
  return p;
}

// ---- writing ----

void NetPktGroup::BeginWrite() { Reset(); }

// Stores the accumulator but does not clear it or mBits; each caller does that afterwards.
void NetPktGroup::WritePacked() {
  if (mCurrent == nullptr) TakeNewPacket();
  if (mCurrent->pos + 4 > mCurrent->end) {
    // With end pulled back to pos, LoadWord finds fewer than 4 bytes here and moves on at the same
    // point as the writer did.
    mCurrent->end = mCurrent->pos;
    TakeNewPacket();
  }
  uint8_t* at = mCurrent->data + mCurrent->pos;
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(mAccumulator >> (8 * i));
  mCurrent->pos = int16_t(mCurrent->pos + 4);
}

void NetPktGroup::WriteBits(uint32_t value, int n) {
  if (n <= 0) return;
  n = std::min(n, 32);
  mWriting = true;
  while (n > 0) {
    // With mBits at 30, writing 9 (binary 1001) in 4 bits puts 01 into bits 30 and 31, stores the
    // word, and leaves 10 as the first two bits of the next one.
    const int k = std::min(32 - mBits, n);
    // Shifting a 32-bit value by 32 is undefined, so a whole word is a case of its own here and
    // where value is shifted down.
    const uint32_t part = k == 32 ? value : value & ((1u << k) - 1u);
    mAccumulator |= part << mBits;
    mBits += k;
    n -= k;
    value = k == 32 ? 0u : value >> k;
    if (mBits == 32) {
      WritePacked();
      mBits = 0;
      mAccumulator = 0;
    }
  }
}

void NetPktGroup::WriteFixed(float value, float min, float max, int n) {
  if (NetPacket::IsHiRes() || n >= 32) {
    WriteBits(std::bit_cast<uint32_t>(value), 32);
  } else {
    WriteBits(NetQuantise(value, min, max, n), n);
  }
}

void NetPktGroup::WriteBytes(const void* bytes, size_t count) {
  mWriting = true;
  if (mBits > 0) {
    WritePacked();
    mBits = 0;
    mAccumulator = 0;
  }
  if (mCurrent == nullptr) TakeNewPacket();
  const auto* in = static_cast<const uint8_t*>(bytes);
  for (;;) {
    const size_t k = std::min(count, size_t(std::max(0, mCurrent->end - mCurrent->pos)));
    if (k > 0) std::memcpy(mCurrent->data + mCurrent->pos, in, k);
    mCurrent->pos = int16_t(mCurrent->pos + int(k));
    in += k;
    count -= k;
    // Leaving before another packet is taken means that a run which exactly fills a packet adds no
    // empty one behind it; the next write opens one if it needs it.
    if (count == 0) break;
    mCurrent->end = mCurrent->pos;
    TakeNewPacket();
  }
}

void NetPktGroup::EndWrite() {
  // Runs even when no bits are pending, and so gives a group with no current packet its first one,
  // which the next line relies on.
  WritePacked();
  mCurrent->end = mCurrent->pos;
  mBits = 0;
  mAccumulator = 0;
  mWriting = false;
}

// ---- reading ----

void NetPktGroup::BeginRead() {
  if (mWriting) EndWrite();
  mCurrent = NetPacket::Get(mFirst);
  if (mCurrent != nullptr) mCurrent->pos = mCurrent->payloadStart;
  // 32 used bits means the accumulator is spent, so the first ReadBits loads a word.
  mBits = 32;
  mAccumulator = 0;
  mOverrun = false;
  mReplaced = 0;
}

bool NetPktGroup::LoadWord() {
  // Cleared before the search, so that a failed load still leaves 32 zero bits to consume and the
  // loop in ReadBits ends.
  mBits = 0;
  mAccumulator = 0;
  while (mCurrent != nullptr && mCurrent->end - mCurrent->pos < 4) {
    mCurrent = mCurrent->self == mLast ? nullptr : NetPacket::Get(mCurrent->next);
    if (mCurrent != nullptr) mCurrent->pos = mCurrent->payloadStart;
  }
  if (mCurrent == nullptr) {
    mOverrun = true;
    return false;
  }
  const uint8_t* at = mCurrent->data + mCurrent->pos;
  mAccumulator = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                 uint32_t(at[3]) << 24;
  mCurrent->pos = int16_t(mCurrent->pos + 4);
  return true;
}

void NetPktGroup::ReadBits(uint32_t& value, int n) {
  if (mWriting) BeginRead();
  value = 0;
  n = std::clamp(n, 0, 32);
  int shift = 0;
  while (n > 0) {
    if (mBits == 32) LoadWord();
    const int k = std::min(32 - mBits, n);
    const uint32_t word = mAccumulator >> mBits;
    const uint32_t part = k == 32 ? word : word & ((1u << k) - 1u);
    value |= part << shift;
    mBits += k;
    shift += k;
    n -= k;
  }
}

void NetPktGroup::ReadFixed(float& value, float min, float max, int n) {
  if (NetPacket::IsHiRes() || n >= 32) {
    value = std::bit_cast<float>(ReadBits(32));
    if (NetSanitiseFloat(value, min, max)) ++mReplaced;
  } else {
    value = NetDequantise(ReadBits(n), min, max, n);
  }
}

void NetPktGroup::ReadBytes(void* out, size_t count) {
  if (mWriting) BeginRead();
  // Marks the loaded word as spent. WriteBytes stored its pending word before the run, so the
  // bytes start at pos.
  mBits = 32;
  auto* dst = static_cast<uint8_t*>(out);
  while (count > 0) {
    if (mCurrent == nullptr) {
      mOverrun = true;
      return;
    }
    const int avail = mCurrent->end - mCurrent->pos;
    if (avail <= 0) {
      mCurrent = mCurrent->self == mLast ? nullptr : NetPacket::Get(mCurrent->next);
      if (mCurrent != nullptr) mCurrent->pos = mCurrent->payloadStart;
      continue;
    }
    const size_t k = std::min(count, size_t(avail));
    std::memcpy(dst, mCurrent->data + mCurrent->pos, k);
    mCurrent->pos = int16_t(mCurrent->pos + int(k));
    dst += k;
    count -= k;
  }
}

// EndWrite's extra word counts as unread data: after 32 written bits are read back this is still
// false, while after 33 it is true, because the 33rd bit sits in that last word.
bool NetPktGroup::IsEnd() const {
  if (mCurrent == nullptr) return true;
  return mCurrent->self == mLast && mCurrent->pos >= mCurrent->end;
}

int NetPktGroup::GetBytes() const {
  if (mCurrent == nullptr) return 0;
  return mCurrent->pos + (mCount - 1) * NetPacket::kMaxPayload - NetPacket::kPayloadStart;
}

// While reading, mBits is a position in the loaded word, so it adds to the length only during
// writing.
int NetPktGroup::GetBitCount() const { return GetBytes() * 8 + (mWriting ? mBits : 0); }

std::vector<uint8_t> NetPktGroup::Bytes() {
  if (mWriting) EndWrite();
  std::vector<uint8_t> out;
  for (NetPacket* p = NetPacket::Get(mFirst); p != nullptr;
       p = p->self == mLast ? nullptr : NetPacket::Get(p->next)) {
    if (p->end > p->payloadStart) out.insert(out.end(), p->data + p->payloadStart, p->data + p->end);
  }
  return out;
}

// ---- the list ----

void NetPktGroup::PushBack(NetPacket* packet) {
  if (packet == nullptr) return;
  if (mCount == 0) mGeneration = NetPacket::GetGeneration();
  packet->next = -1;
  packet->prev = int16_t(mLast);
  if (mLast >= 0) {
    NetPacket::Get(mLast)->next = packet->self;
  } else {
    mFirst = packet->self;
  }
  mLast = packet->self;
  ++mCount;
}

NetPacket* NetPktGroup::PopFront() {
  NetPacket* p = NetPacket::Get(mFirst);
  if (p == nullptr) return nullptr;
  Remove(p);
  return p;
}

NetPacket* NetPktGroup::GetFront() const { return NetPacket::Get(mFirst); }
NetPacket* NetPktGroup::GetBack() const { return NetPacket::Get(mLast); }

// The packet must belong to this chain, since its own links are used to join its neighbours and
// mCount drops in any case. Afterwards the caller holds it and has to free it or queue it
// elsewhere. If it was the current packet, the group is left without a cursor.
void NetPktGroup::Remove(NetPacket* packet) {
  if (packet == nullptr || mCount == 0) return;
  if (packet->prev >= 0) {
    NetPacket::Get(packet->prev)->next = packet->next;
  } else {
    mFirst = packet->next;
  }
  if (packet->next >= 0) {
    NetPacket::Get(packet->next)->prev = packet->prev;
  } else {
    mLast = packet->prev;
  }
  if (mCurrent == packet) mCurrent = nullptr;
  packet->next = -1;
  packet->prev = -1;
  if (--mCount == 0) mFirst = mLast = -1;
}

void NetPktGroup::InsertBefore(NetPacket* position, NetPacket* packet) {
  if (position == nullptr) {
    PushBack(packet);
    return;
  }
  // A position inside the chain means the chain is not empty and the new packet cannot become the
  // last, so mLast and mGeneration stay as they are.
  packet->next = position->self;
  packet->prev = position->prev;
  if (position->prev >= 0) {
    NetPacket::Get(position->prev)->next = packet->self;
  } else {
    mFirst = packet->self;
  }
  position->prev = packet->self;
  ++mCount;
}

void NetPktGroup::Set(NetPacket* packet) {
  Reset();
  if (packet == nullptr) return;
  mGeneration = NetPacket::GetGeneration();
  packet->prev = -1;
  mFirst = packet->self;
  // Follows the next links to their end to find mLast and the count, so the incoming chain must be
  // properly ended.
  for (NetPacket* p = packet; p != nullptr; p = NetPacket::Get(p->next)) {
    mLast = p->self;
    ++mCount;
  }
}

// mGeneration keeps its old value; the destructor tests mCount first, and PushBack or Set stamps
// the generation again.
void NetPktGroup::Reset() {
  mFirst = mLast = -1;
  mCount = 0;
  mCurrent = nullptr;
  mBits = 0;
  mAccumulator = 0;
  mWriting = false;
  mOverrun = false;
}

void NetPktGroup::Free() {
  NetPacket* p = NetPacket::Get(mFirst);
  for (int i = 0; p != nullptr && i < mCount; ++i) {
    // Read before the packet goes back, since its links are the pool's afterwards.
    NetPacket* next = p->self == mLast ? nullptr : NetPacket::Get(p->next);
    NetPacket::Free(p);
    p = next;
  }
  Reset();
}

// ---- quantisers ----

uint32_t NetQuantise(float value, float min, float max, int n) {
  n = std::clamp(n, 1, 31);
  const uint32_t top = (uint32_t{1} << n) - 1u;
  // The negated test also sends NaN to code 0. When min equals max, one of these two returns is
  // taken, so the division below does not meet an empty range.
  if (!(value > min)) return 0;
  if (value >= max) return top;
  const float scaled = 0.5f + ((value - min) / (max - min)) * float(top - 1u);
  const uint32_t q = static_cast<uint32_t>(scaled);
  return std::min(q, top > 0 ? top - 1u : 0u);
}

bool NetSanitiseFloat(float& value, float min, float max) {
  const float lo = std::min(min, max);
  const float hi = std::max(min, max);
  // A NaN compares false with both bounds, so clamping alone would pass it on. The replacement
  // keeps to the range: for 2..8 it is 2.
  if (!std::isfinite(value)) {
    value = std::clamp(0.0f, lo, hi);
    return true;
  }
  value = std::clamp(value, lo, hi);
  return false;
}

float NetDequantise(uint32_t code, float min, float max, int n) {
  n = std::clamp(n, 1, 31);
  const uint32_t top = (uint32_t{1} << n) - 1u;
  code &= top;
  if (code == 0) return min;
  if (code == top) return max;
  return min + (float(code) / float(top - 1u)) * (max - min);
}

float NetPktGroupClampFixed(float value, float min, float max, int n) {
  if (n >= 32 || n <= 0) return value;
  return NetDequantise(NetQuantise(value, min, max, n), min, max, n);
}
