#pragma once
// NetPacket: one buffer of the network layer's packet pool, and the pool itself.
//
// Every datagram the game sends or receives lives, while it is in the program, in one pool
// packet of 1024 bytes. Lists of packets (the free list, message chains, queues) link them by
// 16-bit pool index, never by pointer; -1 means none. The pool starts with 256 packets; when
// it is still empty after the reclaim (received packets first, then every queue and the
// drag's held packets) it grows by 256 with a warning, up to 32,768, so a held packet is never
// handed out twice. Packets never move: a pointer to one stays valid while the program runs.
//
// Data area layout: a packet being written has its payload at 14 (at most 998 bytes, to the
// limit 1012); the 5 bytes in front take the wire header when it is sent, the scramble adds
// 4 more in front of those. A received datagram is stored from offset 3. The first seven
// bytes hold the decoded header fields while the packet is inside the program (a packet held
// by the drag keeps its due time and destination there instead).
//
// Kinds 7 to 15 are scrambled on the wire: an Adler-32 checksum of the image is appended and
// the bytes behind the header are XORed with the peer's key. Decrypt undoes the layout and
// checks the sum for every key (0 included), so an unscrambled packet of those kinds is
// refused like a forged one.
//
// Main thread only.

#include <cstdint>

class NetPacket {
 public:
  static constexpr int kPoolBlock = 256;     // packets in the first pool and in each growth
  static constexpr int kMaxPackets = 32768;  // 16-bit links
  static constexpr int kDataSize = 1012;
  static constexpr int kPayloadStart = 14;
  static constexpr int kMaxPayload = kDataSize - kPayloadStart;  // 998
  static constexpr int kRecvStart = 3;
  static constexpr int kMaxRecv = kDataSize - kRecvStart;  // 1009
  static constexpr int kHeaderSize = 5;
  static constexpr int kScrambleSize = 4;
  static constexpr uint16_t kNoGroup = 0xFFFF;

  int16_t next;          // next packet of the list that holds this one; -1 none
  int16_t prev;          // previous packet; -1 none
  int16_t pos;           // read or write position in the data area
  int16_t end;           // end of the valid bytes (exclusive)
  int8_t wireStart;      // where the wire image begins (its kind byte)
  int8_t payloadStart;   // where the payload begins, behind the 5-byte header
  int16_t self;          // this packet's pool index
  uint8_t data[kDataSize];

  // Decoded header fields (the first seven bytes of the data area).
  uint16_t GetGroupId() const { return uint16_t(data[0] | data[1] << 8); }
  void SetGroupId(uint16_t id) {
    data[0] = uint8_t(id);
    data[1] = uint8_t(id >> 8);
  }
  uint8_t GetKind() const { return data[2]; }
  void SetKind(uint8_t kind) { data[2] = kind; }
  uint8_t GetPeer() const { return data[3]; }
  void SetPeer(uint8_t peer) { data[3] = peer; }
  uint8_t GetIndex() const { return data[4]; }
  void SetIndex(uint8_t index) { data[4] = index; }
  uint8_t GetCount() const { return data[5]; }
  void SetCount(uint8_t count) { data[5] = count; }
  uint8_t GetFlag() const { return data[6]; }
  void SetFlag(uint8_t flag) { data[6] = flag; }

  // The wire image: from wire start to end.
  uint8_t* WireImage() { return data + wireStart; }
  const uint8_t* WireImage() const { return data + wireStart; }
  int WireLength() const { return end - wireStart; }

  // Byte primitives at pos, bounded by end. The block forms move min(n, end - pos) bytes and
  // return that count; the typed forms (most significant byte first) return false and move
  // nothing when the value does not fit.
  int Read(char* out, int n);
  int Write(const char* in, int n);
  bool Read(uint32_t& value);
  bool Read(uint16_t& value);
  bool Read(uint8_t& value);
  bool Write(uint32_t value);
  bool Write(uint16_t value);
  bool Write(uint8_t value);

  // ---- the pool ----
  // Every packet free again, in index order (anything referring to older packets is void).
  static void Create();
  static void Init() {}
  static void Reset();  // hi-res off
  static void SetHiRes(bool on);
  static bool IsHiRes();

  // The first free packet, with its links -1 (reclaiming, then growing, when none is free).
  static NetPacket* Alloc();
  // pos = 0; the packet goes to the front of the free list. Null is ignored.
  static void Free(NetPacket* packet);
  // The packet of a pool index; null outside the pool.
  static NetPacket* Get(int index);
  // A new packet with the header fields, wire and payload starts, pos, end and the bytes from
  // payload start to end of packet.
  static NetPacket* Copy(const NetPacket* packet);
  static void BeginWrite(NetPacket* packet);
  static void EndWrite(NetPacket* packet) { packet->end = packet->pos; }
  static void BeginRead(NetPacket* packet) { packet->pos = packet->payloadStart; }
  static void EndRead(NetPacket*) {}

  // Scrambles the wire image of a kind 7 to 15 (others unchanged) with key: the key's bytes,
  // least significant first, are the XOR pattern.
  static NetPacket* Encrypt(NetPacket* packet, uint32_t key);
  // Kinds 7 to 15: the kinds that travel scrambled.
  static bool IsScrambledKind(int kind);
  // Undoes Encrypt; null (the packet back in the pool) when the image is too short to hold
  // the scrambled layout or the checksum fails.
  static NetPacket* Decrypt(NetPacket* packet, uint32_t key);

  static int GetFreeCount();
  static int GetPoolSize();
  // Bumped by every Create: a holder from before a Create must not free its old packets.
  static uint32_t GetGeneration();
};

static_assert(sizeof(NetPacket) == 1024, "a pool packet is 1024 bytes");
