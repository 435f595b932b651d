/*
 * Packs and unpacks the voice chat messages, holds received voice packets in a fixed pool and
 * repeats configuration messages until they are acknowledged. The derived messages let
 * NetPacketHeader write or read its 32 bytes first and then continue at the packet's position with
 * their own bytes. ConfigTransport keeps a set of waiting players per message: MsgSchedule adds a
 * player, Update sends one Config to the whole set, and MsgAck or old age takes the player out.
 * The held packets and their used flags are shared by the whole program.
 */
#include "sound/ChatMessages.h"

#include <cstring>

#include "core/VekError.h"
#include "core/VekValues.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"

namespace Chat {

namespace {

// These indices follow the order of kChatFields, so an entry inserted or moved there means
// changing them here.
constexpr const Field& kTargets = kChatFields[0];
constexpr const Field& kSource = kChatFields[1];
constexpr const Field& kSequence = kChatFields[2];
constexpr const Field& kWord = kChatFields[3];
constexpr const Field& kPosition = kChatFields[4];
constexpr const Field& kFlags = kChatFields[5];

// Multi-byte numbers go most significant byte first.
void PutNumber(uint8_t* image, const Field& f, uint32_t value) {
  // For a 2-byte field, 0x0212 is shifted by 8 and then by 0, giving the bytes 02 and 12.
  for (int i = 0; i < f.size; ++i) image[f.offset + i] = uint8_t(value >> (8 * (f.size - 1 - i)));
}
uint32_t GetNumber(const uint8_t* image, const Field& f) {
  uint32_t value = 0;
  for (int i = 0; i < f.size; ++i) value = value << 8 | image[f.offset + i];
  return value;
}

bool WriteImage(NetPacket& packet, const uint8_t* image, int size) {
  // A partial write counts as failure, so callers need to test only one result.
  return packet.Write(reinterpret_cast<const char*>(image), size) == size;
}
bool ReadImage(NetPacket& packet, uint8_t* image, int size) {
  return packet.Read(reinterpret_cast<char*>(image), size) == size;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kPlayers; }

// The message types a configuration word may carry.
bool KnownType(Config::Msg type) {
  // The type comes from four raw bits, so it can hold values the enum doesn't name: 4 and 10 to 15
  // match no case and are refused like kNone.
  switch (type) {
    case Config::kTalk:
    case Config::kListen:
    case Config::kTeam:
    case Config::kTalkYes:
    case Config::kTalkNo:
    case Config::kListenAck:
    case Config::kStopListening:
    case Config::kTeamAck: return true;
    case Config::kNone: break;
  }
  return false;
}

}  // namespace

bool PlayerArray::Add(int slot) {
  if (!ValidSlot(slot) || Exists(slot)) return false;
  // Slot 10 is bit 2 of byte 1.
  mBits[slot / 8] = uint8_t(mBits[slot / 8] | 1u << (slot % 8));
  return true;
}

bool PlayerArray::Remove(int slot) {
  if (!ValidSlot(slot) || !Exists(slot)) return false;
  mBits[slot / 8] = uint8_t(mBits[slot / 8] & ~(1u << (slot % 8)));
  return true;
}

bool PlayerArray::Exists(int slot) const {
  // The range test comes first because it guards both the array index and the shift.
  return ValidSlot(slot) && (mBits[slot / 8] >> (slot % 8) & 1u) != 0;
}

void PlayerArray::RemoveAll() { std::memset(mBits, 0, sizeof mBits); }

int PlayerArray::GetNumPlayers() const {
  int n = 0;
  for (int slot = 0; slot < kPlayers; ++slot) n += Exists(slot);
  return n;
}

int PlayerArray::GetPlayerID(bool remove) {
  // Calling this repeatedly with remove set walks the set in rising slot order and ends with -1.
  for (int slot = 0; slot < kPlayers; ++slot) {
    if (!Exists(slot)) continue;
    if (remove) Remove(slot);
    return slot;
  }
  return -1;
}

NetPacketHeader::NetPacketHeader(int source, int target, int sequence) : mSource(uint8_t(source)) {
  // A target outside 0 to 49 is ignored both here and by SetSequenceNumber, which leaves a header
  // with no targets.
  mTargets.Add(target);
  SetSequenceNumber(target, sequence);
}

NetPacketHeader::NetPacketHeader(int source, const PlayerArray& targets, const uint8_t* sequences)
    : mTargets(targets), mSource(uint8_t(source)) {
  for (int slot = 0; slot < kPlayers; ++slot) {
    // Slots that aren't targets keep the number 0 their nibble started with.
    if (mTargets.Exists(slot)) SetSequenceNumber(slot, sequences[slot]);
  }
}

int NetPacketHeader::GetSequenceNumber(int slot) const {
  if (slot < 0) {
    // GetPlayerID can change the set and so isn't const; a copy lets this const method use it.
    PlayerArray targets = mTargets;
    slot = targets.GetPlayerID(false);
  }
  if (!ValidSlot(slot)) return 0;
  const uint8_t pair = mSequence[slot / 2];
  // Slot 7 lies in the high nibble of byte 3, slot 6 in the low one.
  return slot % 2 == 0 ? pair & 0xF : pair >> 4;
}

void NetPacketHeader::SetSequenceNumber(int slot, int sequence) {
  if (!ValidSlot(slot)) return;
  uint8_t& pair = mSequence[slot / 2];
  // Only four bits travel, so 17 is stored as 1.
  const uint8_t nibble = uint8_t(sequence & 0xF);
  // The other nibble belongs to the neighbouring slot and must be kept.
  pair = slot % 2 == 0 ? uint8_t((pair & 0xF0) | nibble) : uint8_t((pair & 0x0F) | nibble << 4);
}

bool NetPacketHeader::Write(NetPacket& packet) const {
  uint8_t image[kHeaderSize] = {};
  if (mTargets.Exists(48) || mTargets.Exists(49)) {
    static bool warned = false;
    if (!warned) VEK_WARN("voice chat: players 48 and 49 cannot be addressed on the wire; left out");
    warned = true;
  }
  // Only the first six of the set's seven bytes are copied; slots 48 and 49 are in the seventh.
  std::memcpy(image + kTargets.offset, mTargets.Bytes(), kTargets.size);
  image[kSource.offset] = mSource;
  std::memcpy(image + kSequence.offset, mSequence, kSequence.size);
  return WriteImage(packet, image, kHeaderSize);
}

bool NetPacketHeader::Read(NetPacket& packet) {
  uint8_t image[kHeaderSize];
  if (!ReadImage(packet, image, kHeaderSize)) return false;
  // The wire fills six of the seven bytes, so without clearing, a reused header would keep its old
  // slots 48 and 49.
  mTargets.RemoveAll();
  std::memcpy(mTargets.Bytes(), image + kTargets.offset, kTargets.size);
  mSource = image[kSource.offset];
  std::memcpy(mSequence, image + kSequence.offset, kSequence.size);
  // The fields have been overwritten by now even when the result is false.
  return ValidSlot(mSource);
}

Config::Config(int source, int target, int sequence, Msg type, bool headset, int team)
    : NetPacketHeader(source, target, sequence) {
  // kListen with a headset and team 1 gives 0x02 | 0x10 | 0x200 = 0x0212. Without a team the high
  // byte stays 0, which GetSourceTeamID reads back as -1.
  mWord = uint16_t((type & 0xF) | (headset ? 0x10 : 0) | (team >= 0 ? (team + 1) << 8 : 0));
}

bool Config::Write(NetPacket& packet) const {
  if (!NetPacketHeader::Write(packet)) return false;
  uint8_t image[kConfigSize] = {};
  PutNumber(image, kWord, mWord);
  // The image spans the whole message so that the table's offsets apply, but the header has
  // already gone out, so only the word's two bytes follow.
  return WriteImage(packet, image + kWord.offset, kWord.size);
}

bool Config::Read(NetPacket& packet) {
  if (!NetPacketHeader::Read(packet)) return false;
  uint8_t image[kConfigSize];
  if (!ReadImage(packet, image + kWord.offset, kWord.size)) return false;
  mWord = uint16_t(GetNumber(image, kWord));
  // A team byte of 0 means no team and passes as -1; 4 gives team 3 and is refused.
  return GetSourceTeamID() < kTeams && KnownType(GetMessageType());
}

void Config::SendConfig(void (*send)(NetPacket* packet, int kind)) const {
  NetPacket* packet = NetPacket::Alloc();
  if (packet == nullptr) return;
  NetPacket::BeginWrite(packet);
  if (!Write(*packet)) {
    // The packet is still owned here when writing fails; after a successful write it is handed to
    // send and not freed here.
    NetPacket::Free(packet);
    return;
  }
  NetPacket::EndWrite(packet);
  send(packet, kPktVoiceConfig);
}

NetStreamPacketHeader::NetStreamPacketHeader(int source, const PlayerArray& targets,
                                             const uint8_t* sequences, uint32_t position, bool last,
                                             bool endOfSegment)
    : NetPacketHeader(source, targets, sequences),
      mPosition(position),
      mFlags(uint8_t(kAlways | (last ? kLast : 0) | (endOfSegment ? kEndOfSegment : 0))) {}

bool NetStreamPacketHeader::Write(NetPacket& packet) const {
  if (!NetPacketHeader::Write(packet)) return false;
  uint8_t image[kStreamHeaderSize] = {};
  PutNumber(image, kPosition, mPosition);
  image[kFlags.offset] = mFlags;
  // This adds 37 - 32 = 5 bytes: the position and the flags.
  return WriteImage(packet, image + kPosition.offset, kStreamHeaderSize - kHeaderSize);
}

bool NetStreamPacketHeader::Read(NetPacket& packet) {
  if (!NetPacketHeader::Read(packet)) return false;
  uint8_t image[kStreamHeaderSize];
  if (!ReadImage(packet, image + kPosition.offset, kStreamHeaderSize - kHeaderSize)) return false;
  mPosition = GetNumber(image, kPosition);
  // Flags 4 to 7 pass; 3 lacks bit 2 and 12 has bit 3 set, so both fail.
  mFlags = image[kFlags.offset];
  // The sender always sets bit 2 and nothing above it.
  return (mFlags & ~(kLast | kEndOfSegment | kAlways)) == 0 && (mFlags & kAlways) != 0;
}

void NetStreamPacketHeader::BuildStreamPacket(Snd::StreamPacket& stream, NetPacket& packet) const {
  const int pos = packet.pos < 0 ? 0 : packet.pos;
  // The stream points into the network packet's own buffer, so that packet must stay alive and
  // unchanged while the stream is used.
  stream.data = packet.data + pos;
  stream.size = uint32_t(packet.end > pos ? packet.end - pos : 0);
  stream.position = mPosition;
  stream.flags = uint16_t(mFlags & Snd::StreamPacket::kSegmentFlags);
}

namespace {
// Entry i of gHeldUsed tells whether block i of gHeld is taken; the two arrays must change
// together.
NetStreamPacket gHeld[NetStreamPacket::kPool];
bool gHeldUsed[NetStreamPacket::kPool] = {};
}  // namespace

NetStreamPacket* NetStreamPacket::Make(const NetStreamPacketHeader& header, const uint8_t* data, uint32_t size) {
  // Null data is accepted only with size 0.
  if (size > kDataBytes || (size && !data)) return nullptr;
  for (int i = 0; i < kPool; ++i) {
    if (gHeldUsed[i]) continue;
    gHeldUsed[i] = true;
    NetStreamPacket& p = gHeld[i];
    p.mHeader = header;
    if (size) std::memcpy(p.mData, data, size);
    p.mSize = size;
    // A fresh link drops whatever the block's previous use left. The caller puts it into a list;
    // the key is the sequence number of the lowest target, 0 to 15.
    p.link = NetStreamPacket::Link{};
    p.link.owner = &p;
    p.link.key = float(header.GetSequenceNumber(-1));
    return &p;
  }
  return nullptr;
}

void NetStreamPacket::Free(NetStreamPacket* packet) {
  if (!packet || packet < gHeld || packet >= gHeld + kPool) return;
  // The block has to leave its list before the link is reset, or the list would still lead to a
  // block that Make can hand out again.
  if (packet->link.IsAttached()) Snd::ListSorted::Remove(packet->link);
  packet->link = NetStreamPacket::Link{};
  gHeldUsed[packet - gHeld] = false;
}

void NetStreamPacket::FreeAll() {
  for (int i = 0; i < kPool; ++i) {
    if (gHeldUsed[i]) Free(&gHeld[i]);
  }
}

int NetStreamPacket::GetNumAllocated() {
  int n = 0;
  for (bool used : gHeldUsed) n += used ? 1 : 0;
  return n;
}

void NetStreamPacket::BuildStreamPacket(Snd::StreamPacket& stream) {
  // The stream borrows the held block's bytes, so it must be finished with before Free lets Make
  // overwrite them.
  stream.data = mData;
  stream.size = mSize;
  stream.position = mHeader.GetPosition();
  stream.flags = uint16_t(mHeader.GetFlags() & Snd::StreamPacket::kSegmentFlags);
}

void ConfigTransport::MsgSchedule(int message, int player) {
  if (message < 0 || message >= kSlots || !ValidSlot(player)) return;
  if (canSchedule == nullptr || !canSchedule(player)) return;
  // Two steps of the network game's generator: u in [0, 1) from the upper halves of both.
  uint32_t r = 0;
  if (netRandom != nullptr) {
    r = netRandom();
  } else {
    const uint32_t a = sRandomState = 1664525u * sRandomState + 1013904223u;
    const uint32_t b = sRandomState = 1664525u * sRandomState + 1013904223u;
    r = (b >> 16) * 65536u + (a >> 16);
  }
  // Dropping 9 bits leaves 23, which a float holds exactly; dividing by 2^23 keeps u below 1.
  const float u = float(r >> 9) / 8388608.0f;
  // The first send comes 1 to 6 seconds from now. The timer and the interval are shared, so
  // scheduling one message restarts the wait for all pending ones.
  mTimeToSend = 1.0f + 5.0f * u;
  mResendInterval = 3.0f;
  mPendingTime[player][message] = 0.0f;
  mPending[message].Add(player);
}

void ConfigTransport::MsgAck(int message, int player, int sequence, bool force) {
  if (message < 0 || message >= kSlots || !ValidSlot(player)) return;
  // Only the number of the latest send counts: an answer to an earlier repeat is ignored unless
  // forced.
  if (force || sequence == mSentSequence[player][message]) mPending[message].Remove(player);
}

void ConfigTransport::Update(float dt, int ownSlot, int ownTeam, bool headset,
                             void (*send)(NetPacket*, int)) {
  mTimeToSend -= dt;
  VekValues::Check(kValuesFull, mTimeToSend);
  if (mTimeToSend > 0.0f) {
    for (int m = 0; m < kSlots; ++m) {
      for (int p = 0; p < kPlayers; ++p) {
        if (mPending[m].Exists(p)) mPendingTime[p][m] += dt;
      }
    }
    return;
  }
  // After a first send at time t the repeats follow at about t + 3, t + 9 and t + 21 seconds, if
  // nothing new is scheduled. At t + 45 whatever is still pending is past kGiveUp and is dropped.
  mTimeToSend = mResendInterval;
  mResendInterval *= 2.0f;
  // Expired players go before the sets are turned into targets, so they aren't addressed once
  // more. Age is tested only when the timer fires, so removal can come well after 30 seconds.
  for (int m = 0; m < kSlots; ++m) {
    for (int p = 0; p < kPlayers; ++p) {
      if (mPending[m].Exists(p) && mPendingTime[p][m] > kGiveUp) mPending[m].Remove(p);
    }
  }
  // The slot index doubles as the message type: 1 to 3 are kTalk, kListen and kTeam, while 0 is
  // kNone, which Config::Read refuses.
  for (int m = 1; m < kSlots; ++m) {
    const int32_t pending = mPending[m].GetNumPlayers();
    if (pending == 0) continue;
    VekValues::Check(kValuesFull, pending);
    uint8_t sequences[kPlayers];
    std::memset(sequences, mSequence, sizeof sequences);
    Config message;
    // Config has no constructor for several targets, so its header part is assigned by itself. The
    // word comes from a temporary Config whose target and sequence number are thrown away.
    static_cast<NetPacketHeader&>(message) = NetPacketHeader(ownSlot, mPending[m], sequences);
    message.SetWord(Config(ownSlot, 0, 0, Config::Msg(m), headset, ownTeam).GetWord());
    if (send != nullptr) message.SendConfig(send);
    for (int p = 0; p < kPlayers; ++p) {
      // This is the number MsgAck expects back from each target.
      if (mPending[m].Exists(p)) mSentSequence[p][m] = mSequence;
    }
  }
  // One number serves every message of a round; it wraps at 16 to fit the nibble on the wire.
  mSequence = uint8_t((mSequence + 1) % 16);
}

}  // namespace Chat
