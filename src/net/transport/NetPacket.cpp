/*
 * Manages a pool of fixed-size packet buffers, the bounded reads and writes on them, and the
 * scrambling of their wire images. Free packets form a doubly linked list of pool indices: Alloc
 * takes from its front and Free returns to its front, while Create relinks every block in index
 * order. When the list is empty, Alloc first makes the queues give up their packets, then adds a
 * block, and stops the program only at the maximum. Encrypt and Decrypt rewrite a packet in place
 * and mirror each other step by step, so a layout change must be made in both.
 */
#include "net/transport/NetPacket.h"

#include <zlib.h>

#include <cstring>

#include "core/VekError.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetDrag.h"

namespace {

// 32768 / 256 gives 128 blocks; the highest index, 32767, is also the largest an int16_t link can
// hold.
constexpr int kMaxBlocks = NetPacket::kMaxPackets / NetPacket::kPoolBlock;

NetPacket gFirstBlock[NetPacket::kPoolBlock];
// Growth blocks: taken only when every packet is held after the reclaim, and kept to the very
// end of the run (never deleted), since queues that are statics elsewhere free their packets
// while the program exits.
NetPacket* gBlocks[kMaxBlocks] = {gFirstBlock};
int gBlockCount = 1;

// Both ends are -1 exactly when the list is empty; the push and take helpers below keep it so.
struct FreeList {
  int32_t first = -1;
  int32_t last = -1;
  int32_t count = 0;
} gFree;

bool gCreated = false;
bool gHiRes = false;
uint32_t gGeneration = 0;

// Overwrites both links, so the packet must already be out of any other list.
void PushFront(NetPacket* p) {
  p->pos = 0;
  p->prev = -1;
  p->next = int16_t(gFree.first);
  if (gFree.first >= 0) NetPacket::Get(gFree.first)->prev = p->self;
  gFree.first = p->self;
  if (gFree.last < 0) gFree.last = p->self;
  ++gFree.count;
}

void PushBack(NetPacket* p) {
  p->pos = 0;
  p->next = -1;
  p->prev = int16_t(gFree.last);
  if (gFree.last >= 0) NetPacket::Get(gFree.last)->next = p->self;
  gFree.last = p->self;
  if (gFree.first < 0) gFree.first = p->self;
  ++gFree.count;
}

NetPacket* TakeFirst() {
  if (gFree.first < 0) return nullptr;
  NetPacket* p = NetPacket::Get(gFree.first);
  gFree.first = p->next;
  if (gFree.first >= 0) {
    NetPacket::Get(gFree.first)->prev = -1;
  } else {
    gFree.last = -1;
  }
  --gFree.count;
  p->next = -1;
  p->prev = -1;
  return p;
}

void InitBlock(int block) {
  NetPacket* packets = gBlocks[block];
  for (int i = 0; i < NetPacket::kPoolBlock; ++i) {
    NetPacket& p = packets[i];
    std::memset(&p, 0, sizeof p);
    p.self = int16_t(block * NetPacket::kPoolBlock + i);
    PushBack(&p);
  }
}

bool Grow() {
  if (gBlockCount >= kMaxBlocks) return false;
  gBlocks[gBlockCount] = new NetPacket[NetPacket::kPoolBlock];
  // The increment takes effect before InitBlock runs. PushBack looks up the new packets through
  // Get, which would return null for them if gBlockCount did not yet include this block.
  InitBlock(gBlockCount++);
  VEK_WARN("network packet pool exhausted: grown to %d packets", gBlockCount * NetPacket::kPoolBlock);
  return true;
}

void EnsureCreated() {
  if (!gCreated) NetPacket::Create();
}

uint32_t Checksum(const uint8_t* bytes, int n) {
  return uint32_t(adler32(adler32(0L, Z_NULL, 0), bytes, uInt(n)));
}

// XOR with the key's bytes, least significant first, pattern index from 0 at the first byte.
void Scramble(uint8_t* bytes, int n, uint32_t key) {
  // XOR with a zero key changes nothing, so the loop can be skipped.
  if (key == 0) return;
  for (int i = 0; i < n; ++i) bytes[i] ^= uint8_t(key >> (8 * (i & 3)));
}

}  // namespace

void NetPacket::Create() {
  gCreated = true;
  ++gGeneration;
  gFree = FreeList{};
  // Blocks added by earlier growth stay in the pool and are relinked too, whoever still holds
  // their packets.
  for (int b = 0; b < gBlockCount; ++b) InitBlock(b);
}

void NetPacket::Reset() { gHiRes = false; }
void NetPacket::SetHiRes(bool on) { gHiRes = on; }
bool NetPacket::IsHiRes() { return gHiRes; }
int NetPacket::GetFreeCount() {
  EnsureCreated();
  return gFree.count;
}
int NetPacket::GetPoolSize() { return gBlockCount * kPoolBlock; }
uint32_t NetPacket::GetGeneration() { return gGeneration; }

NetPacket* NetPacket::Alloc() {
  EnsureCreated();
  if (NetPacket* p = TakeFirst()) return p;
  // The reclaim empties whole queues, including drag's unsent and looped-back packets, so a
  // pointer into one of them must not be kept across an allocation.
  NetCommP::FreePackets(false);
  NetDrag::FreePackets();
  if (NetPacket* p = TakeFirst()) return p;
  // Every packet is held by some list or caller, and no caller can take a missing packet.
  if (Grow()) return TakeFirst();
  VekFatal("network packet pool exhausted at %d packets", GetPoolSize());
}

void NetPacket::Free(NetPacket* packet) {
  if (packet == nullptr) return;
  PushFront(packet);
}

NetPacket* NetPacket::Get(int index) {
  if (index < 0 || index >= gBlockCount * kPoolBlock) return nullptr;
  // Index 517 is packet 5 of block 2. The end-of-list mark -1 has already returned null above.
  return &gBlocks[index / kPoolBlock][index % kPoolBlock];
}

NetPacket* NetPacket::Copy(const NetPacket* packet) {
  NetPacket* p = Alloc();
  // Seven bytes cover the decoded header fields. The wire header between wire start and payload
  // start is not copied, so it has to be written anew before the copy is sent.
  std::memcpy(p->data, packet->data, 7);
  p->payloadStart = packet->payloadStart;
  p->wireStart = packet->wireStart;
  p->pos = packet->pos;
  p->end = packet->end;
  if (packet->end > packet->payloadStart)
    std::memcpy(p->data + p->payloadStart, packet->data + packet->payloadStart,
                size_t(packet->end - packet->payloadStart));
  return p;
}

void NetPacket::BeginWrite(NetPacket* packet) {
  std::memset(packet->data, 0, 7);
  packet->SetGroupId(kNoGroup);
  packet->payloadStart = kPayloadStart;
  packet->pos = kPayloadStart;
  // While writing, end is the buffer limit that bounds each Write; EndWrite then pulls it back to
  // the last byte written.
  packet->end = kDataSize;
}

int NetPacket::Read(char* out, int n) {
  // With 10 bytes left, a request for 16 moves 10; a negative count yields 0.
  const int k = n < end - pos ? n : end - pos;
  if (k <= 0) return 0;
  std::memcpy(out, data + pos, size_t(k));
  pos = int16_t(pos + k);
  return k;
}

int NetPacket::Write(const char* in, int n) {
  const int k = n < end - pos ? n : end - pos;
  if (k <= 0) return 0;
  std::memcpy(data + pos, in, size_t(k));
  pos = int16_t(pos + k);
  return k;
}

namespace {
template <typename T>
bool ReadBigEndian(NetPacket& p, T& value) {
  // Checked before anything moves, so a failed read leaves both value and pos as they were.
  if (p.end - p.pos < int(sizeof(T))) return false;
  T v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v = T((v << 8) | p.data[p.pos + int(i)]);
  value = v;
  p.pos = int16_t(p.pos + int(sizeof(T)));
  return true;
}
template <typename T>
bool WriteBigEndian(NetPacket& p, T value) {
  if (p.end - p.pos < int(sizeof(T))) return false;
  for (size_t i = 0; i < sizeof(T); ++i)
    p.data[p.pos + int(i)] = uint8_t(value >> (8 * (sizeof(T) - 1 - i)));
  p.pos = int16_t(p.pos + int(sizeof(T)));
  return true;
}
}  // namespace

bool NetPacket::Read(uint32_t& value) { return ReadBigEndian(*this, value); }
bool NetPacket::Read(uint16_t& value) { return ReadBigEndian(*this, value); }
bool NetPacket::Read(uint8_t& value) { return ReadBigEndian(*this, value); }
bool NetPacket::Write(uint32_t value) { return WriteBigEndian(*this, value); }
bool NetPacket::Write(uint16_t value) { return WriteBigEndian(*this, value); }
bool NetPacket::Write(uint8_t value) { return WriteBigEndian(*this, value); }

bool NetPacket::IsScrambledKind(int kind) { return kind >= 7 && kind <= 15; }

NetPacket* NetPacket::Encrypt(NetPacket* packet, uint32_t key) {
  const int w = packet->wireStart;
  const uint8_t kind = packet->data[w];
  const int n = packet->end - w;
  // The layout needs four bytes behind the kind to move and four free bytes in front of the image;
  // otherwise the packet goes back unscrambled.
  if (!IsScrambledKind(kind) || n < kHeaderSize || w < kScrambleSize) return packet;
  uint8_t* d = packet->data;
  const int end = packet->end;
  const uint32_t sum = Checksum(d + w + 1, n - 1);
  // The last four bytes move to the front and the checksum takes their place, so the image grows
  // only downwards and a payload filled to the limit still fits. With the kind at 9 and end at 40,
  // bytes 36 to 39 go to 6 to 9, the sum to 36 to 39 and the kind to 5: 31 bytes become 35. The
  // move overwrites the old kind byte, hence the saved copy.
  std::memmove(d + w - 3, d + end - 4, 4);
  for (int i = 0; i < 4; ++i) d[end - 4 + i] = uint8_t(sum >> (8 * i));
  const int ws = w - kScrambleSize;
  packet->wireStart = int8_t(ws);
  d[ws] = kind;
  // The XOR starts behind the kind and the four moved bytes; Decrypt relies on the same starting
  // point.
  Scramble(d + ws + 5, n - 1, key);
  return packet;
}

NetPacket* NetPacket::Decrypt(NetPacket* packet, uint32_t key) {
  const int w = packet->wireStart;
  const uint8_t kind = packet->data[w];
  if (!IsScrambledKind(kind)) return packet;
  const int end = packet->end;
  // Kind, the four moved bytes, at least the checksum: 9 bytes; anything shorter was never
  // scrambled by a peer.
  if (end - w < kHeaderSize + kScrambleSize) {
    Free(packet);
    return nullptr;
  }
  uint8_t* d = packet->data;
  const int ws = w + kScrambleSize;
  Scramble(d + ws + 1, end - ws - 1, key);
  // The sum must be read after the XOR is undone and before the move below puts the original last
  // four bytes over it.
  uint32_t received = 0;
  for (int i = 0; i < 4; ++i) received |= uint32_t(d[end - 4 + i]) << (8 * i);
  std::memmove(d + end - 4, d + w + 1, 4);
  // The sum covers the restored bytes behind the kind, the same range Encrypt summed before moving
  // anything. On a mismatch the packet is already freed, so the caller must drop its pointer.
  if (Checksum(d + ws + 1, end - ws - 1) != received) {
    Free(packet);
    return nullptr;
  }
  packet->wireStart = int8_t(ws);
  // This position held the last of the four moved bytes, so the kind may be written only after
  // they are back at the end.
  d[ws] = kind;
  return packet;
}
