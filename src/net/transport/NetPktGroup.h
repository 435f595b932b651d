#pragma once
// NetPktGroup: a chain of pool packets (net/transport/NetPacket.h) used as one message, and
// the generic packet list of the transport (send queues, the receive queue, reassembly, the
// drag's queues).
//
// Stream format: bits are packed least significant first into 32-bit words stored
// little-endian; a value may straddle two words, a word never straddles two packets (a packet
// with fewer than 4 bytes left before its limit is closed there). A byte run first completes
// the pending word with zero bits; its bytes may straddle packets. EndWrite always stores one
// more word (a zero word when no bits are pending). Floats are quantised to n bits over a
// range, or sent as their raw 32 bits when hi-res is on (NetPacket::SetHiRes) or n >= 32.
//
// Reading: past the last packet the stream yields zero bits and sets the overrun flag, which
// stays set until the next BeginRead; a message reader checks Failed() (or IsEnd at each list
// step) before it trusts what it read. A group still being written is finished (EndWrite)
// before its first read.
//
// A raw float read (hi-res, or 32 bits) is the sender's word and may be anything: a value that
// is not finite is replaced by 0 held to the field's range and counted (Replaced), so that the
// reader of a peer's message can warn about that peer; a finite one outside the range is held
// to it, as the quantiser holds what it sends.
//
// Ownership: the group owns the packets of its chain and frees them when it is destroyed
// (unless the pool was created anew since). Reset forgets them without freeing, for a packet
// that has been handed on. Groups move but are not copied. Main thread only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class NetPacket;

// The net level of detail of the object being written or read: 1 sends the level-of-detail
// converters' fields raw.
extern int netLOD;

class NetPktGroup {
 public:
  NetPktGroup() = default;
  // A finished group whose payload is bytes, laid out in packets of whole words (996 bytes),
  // ready to read: the reader's side of Bytes().
  explicit NetPktGroup(std::span<const uint8_t> bytes);
  ~NetPktGroup();
  NetPktGroup(NetPktGroup&& other) noexcept;
  NetPktGroup& operator=(NetPktGroup&& other) noexcept;
  NetPktGroup(const NetPktGroup&) = delete;
  NetPktGroup& operator=(const NetPktGroup&) = delete;

  // ---- writing ----
  void BeginWrite();  // an empty chain (packets it held are forgotten, not freed)
  void WriteBits(uint32_t value, int n);  // the low n bits, n 1..32
  void WriteFixed(float value, float min, float max, int n);
  void WriteBytes(const void* bytes, size_t count);
  void WritePacked();
  void EndWrite();
  // EndWrite when the group was written to and not yet ended (a sender's safety).
  void FinishWrite() {
    if (mWriting) EndWrite();
  }

  // ---- reading ----
  void BeginRead();
  void ReadBits(uint32_t& value, int n);
  uint32_t ReadBits(int n) {
    uint32_t v = 0;
    ReadBits(v, n);
    return v;
  }
  void ReadFixed(float& value, float min, float max, int n);
  float ReadFixed(float min, float max, int n) {
    float v = 0.0f;
    ReadFixed(v, min, max, n);
    return v;
  }
  // Drops the rest of the bit word, then copies count bytes; a short chain leaves the rest of
  // out as it was and sets the overrun flag.
  void ReadBytes(void* out, size_t count);
  void EndRead() {}
  // No current packet, or the last packet read to its end (pending accumulator bits aside).
  bool IsEnd() const;
  // A read ran past the end of the chain since the last BeginRead.
  bool Failed() const { return mOverrun; }
  // A reader met data its own copy cannot follow (nothing after it can be read): failed as if
  // the chain had ended there.
  void MarkFailed() { mOverrun = true; }
  // BeginRead again: the first bit, the overrun flag cleared.
  void Rewind() { BeginRead(); }
  // Non-finite floats replaced since the last BeginRead (ReadFixed's raw form, NetFieldIo::Raw).
  uint32_t Replaced() const { return mReplaced; }
  void NoteReplaced() { ++mReplaced; }

  // Bytes written so far: position + (count - 1) x 998 - 14; 0 with no current packet.
  int GetBytes() const;
  // Stream bits written so far (bytes stored x 8 + the pending bits).
  int GetBitCount() const;
  size_t BitsWritten() const { return size_t(GetBitCount()); }
  // The payload of every packet in chain order (a group being written is finished first).
  std::vector<uint8_t> Bytes();

  // ---- the list ----
  void PushBack(NetPacket* packet);
  NetPacket* PopFront();
  NetPacket* GetFront() const;
  NetPacket* GetBack() const;
  void Remove(NetPacket* packet);  // not freed
  void InsertBefore(NetPacket* position, NetPacket* packet);
  // The group becomes the chain that starts at packet.
  void Set(NetPacket* packet);
  void Reset();  // empty chain, nothing freed
  void Free();   // every packet back to the pool, chain empty
  int GetCount() const { return mCount; }
  bool IsEmpty() const { return mCount == 0; }

 private:
  NetPacket* TakeNewPacket();
  bool LoadWord();

  int32_t mFirst = -1;
  int32_t mLast = -1;
  int32_t mCount = 0;
  NetPacket* mCurrent = nullptr;
  int32_t mBits = 0;
  uint32_t mAccumulator = 0;
  bool mWriting = false;  // written to since BeginWrite and not yet ended
  bool mOverrun = false;
  uint32_t mReplaced = 0;
  uint32_t mGeneration = 0;  // the pool's generation when this chain took its first packet
};

// A float from the wire made fit for the game: not finite gives 0 held to min..max (and true,
// the value was replaced); finite values are held to min..max.
bool NetSanitiseFloat(float& value, float min, float max);

// decode(encode(v)) for n < 32: the value the receiver will decode. Independent of hi-res.
float NetPktGroupClampFixed(float value, float min, float max, int n);
// The quantiser's code and its decoding (n 1..31).
uint32_t NetQuantise(float value, float min, float max, int n);
float NetDequantise(uint32_t code, float min, float max, int n);

// ---- named converters ----
// Each names a range and a bit count; the level-of-detail kinds go raw when netLOD is 1.
#define KORVALEN_NET_CONVERTER(Name, Bits, Min, Max, Lod) \
  struct Name {                                          \
    static constexpr int kBits = Bits;                   \
    static constexpr float kMin = Min;                   \
    static constexpr float kMax = Max;                   \
    static constexpr bool kLod = Lod;                    \
  };
KORVALEN_NET_CONVERTER(MouseAxisConvert, 11, -16.0f, 16.0f, false)
KORVALEN_NET_CONVERTER(StickAxisConvert, 7, -1.0f, 1.0f, false)
KORVALEN_NET_CONVERTER(JetFuelConvert, 11, 0.0f, 1.0f, false)
KORVALEN_NET_CONVERTER(AngleConvert, 9, -3.14159265f, 3.14159265f, true)
KORVALEN_NET_CONVERTER(SwitchConvert, 4, -1.0f, 1.0f, false)
KORVALEN_NET_CONVERTER(ThrustConvert, 7, -1.0f, 1.0f, true)
KORVALEN_NET_CONVERTER(VelocityConvert, 21, -5120.0f, 5120.0f, true)
KORVALEN_NET_CONVERTER(PositionYConvert, 21, -1024.0f, 1024.0f, true)
KORVALEN_NET_CONVERTER(PositionXZConvert, 21, -10240.0f, 10240.0f, true)
KORVALEN_NET_CONVERTER(UnitConvert, 11, -1.0f, 1.0f, true)
KORVALEN_NET_CONVERTER(CannonStrengthConvert, 8, 0.0f, 1.0f, false)
#undef KORVALEN_NET_CONVERTER

template <typename C>
inline int NetConverterBits() {
  return C::kLod && netLOD == 1 ? 32 : C::kBits;
}
template <typename C>
void WriteFixed(C, NetPktGroup& group, float value) {
  group.WriteFixed(value, C::kMin, C::kMax, NetConverterBits<C>());
}
template <typename C>
void ReadFixed(C, NetPktGroup& group, float& value) {
  group.ReadFixed(value, C::kMin, C::kMax, NetConverterBits<C>());
}
template <typename C>
void ClampFixed(C, float& value) {
  const int n = NetConverterBits<C>();
  if (n < 32) value = NetPktGroupClampFixed(value, C::kMin, C::kMax, n);
}
