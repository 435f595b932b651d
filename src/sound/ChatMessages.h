#pragma once
// The wire format of voice chat and the reliable delivery of its configuration messages.
//
// Every message starts with a header: the target players (a 6-byte bitmap of slots 0 to 47), the
// talking player's slot, and one 4-bit sequence number per slot (25 bytes, player i in byte i/2,
// the low nibble for even i). A configuration message (packet kind 25) adds a 16-bit word: bits
// 0-3 the message type, bit 4 the sender's headset, bits 8-15 the sender's team + 1. A voice
// packet (kind 24) adds the stream position (32 bits) and a flags byte (bit 0 last, bit 1 end of
// segment, bit 2 always set), then its LPC-10 bytes. The two multi-byte numbers go most
// significant byte first. One field table (kChatFields) describes the layout for the writer, the
// reader and the tests.
//
// Bad packets from peers are refused, never trusted: a packet shorter than its header, a source
// slot outside 0 to 49 or a team outside the three sets makes Read fail (the caller drops the
// packet with a warning). Every set operation stays within slots 0 to 49; slots 48 and 49 cannot
// be addressed on the wire (one warning when a message would).
//
// ConfigTransport repeats configuration messages until each target acknowledges them or 30
// seconds pass. Game thread only.

#include <cstdint>

#include "sound/snd/SndList.h"
#include "sound/snd/SndStreamPacket.h"

class NetPacket;

namespace Chat {

inline constexpr int kPlayers = 50;
inline constexpr int kWirePlayers = 48;  // the 6 wire bytes of a target set
inline constexpr int kTeams = 3;

// A set of player slots 0 to 49.
class PlayerArray {
 public:
  static constexpr int kBytes = 7;
  static constexpr int kWireBytes = 6;
  bool Add(int slot);     // false when present already or outside 0..49
  bool Remove(int slot);  // false when absent or outside 0..49
  bool Exists(int slot) const;
  void RemoveAll();
  int GetNumPlayers() const;
  // The lowest slot present (taken out with remove), or -1 when empty.
  int GetPlayerID(bool remove);
  const uint8_t* Bytes() const { return mBits; }
  uint8_t* Bytes() { return mBits; }

 private:
  uint8_t mBits[kBytes] = {};
};

// One field of the wire layout.
struct Field {
  const char* name;
  uint8_t offset;
  uint8_t size;
};
// The header, then the configuration word or the voice packet's position and flags (which
// share the bytes after the header).
inline constexpr Field kChatFields[] = {
    {"targets", 0, 6}, {"source", 6, 1}, {"sequence", 7, 25},  // the header
    {"config", 32, 2},                                          // configuration messages
    {"position", 32, 4}, {"flags", 36, 1},                      // voice packets
};
inline constexpr int kHeaderSize = 32;
inline constexpr int kConfigSize = 34;
inline constexpr int kStreamHeaderSize = 37;
static_assert(kChatFields[0].size + kChatFields[1].size + kChatFields[2].size == kHeaderSize);
static_assert(kChatFields[3].offset + kChatFields[3].size == kConfigSize);
static_assert(kChatFields[5].offset + kChatFields[5].size == kStreamHeaderSize);
static_assert(kChatFields[4].offset + kChatFields[4].size == kChatFields[5].offset);

class NetPacketHeader {
 public:
  NetPacketHeader() = default;
  // One target with its sequence number.
  NetPacketHeader(int source, int target, int sequence);
  // Several targets, each with its number from sequences (50 entries).
  NetPacketHeader(int source, const PlayerArray& targets, const uint8_t* sequences);

  // Writes the 32 bytes at the packet's position; false when they do not fit.
  bool Write(NetPacket& packet) const;
  // Reads the 32 bytes at the packet's position; false for a short packet or a source outside
  // 0..49 (the header is then unusable).
  bool Read(NetPacket& packet);

  int GetSourcePlayerID() const { return mSource; }
  int GetTargetPlayerID(bool remove) { return mTargets.GetPlayerID(remove); }
  const PlayerArray& GetTargetPlayerArray() const { return mTargets; }
  // The number of a slot, or of the lowest target for -1 (0 when there is none).
  int GetSequenceNumber(int slot) const;
  void SetSequenceNumber(int slot, int sequence);

 protected:
  PlayerArray mTargets;
  uint8_t mSource = 0;
  uint8_t mSequence[25] = {};
};

class Config : public NetPacketHeader {
 public:
  enum Msg : uint8_t { kNone = 0, kTalk = 1, kListen = 2, kTeam = 3, kTalkYes = 5, kTalkNo = 6,
                       kListenAck = 7, kStopListening = 8, kTeamAck = 9 };
  Config() = default;
  // team below 0 gives none.
  Config(int source, int target, int sequence, Msg type, bool headset, int team);
  bool Write(NetPacket& packet) const;
  // False for a short packet, a bad source, a team outside the three sets or a message type
  // outside the table.
  bool Read(NetPacket& packet);
  uint16_t GetWord() const { return mWord; }
  Msg GetMessageType() const { return Msg(mWord & 0xF); }
  bool GetHeadsetConnected() const { return (mWord & 0x10) != 0; }
  int GetSourceTeamID() const { return int(mWord >> 8) - 1; }
  // Sends through send (with kind 25) in a fresh network packet; nothing when none is free.
  void SendConfig(void (*send)(NetPacket* packet, int kind)) const;
  void SetWord(uint16_t word) { mWord = word; }

 private:
  uint16_t mWord = 0;
};

class NetStreamPacketHeader : public NetPacketHeader {
 public:
  enum : uint8_t { kLast = 1, kEndOfSegment = 2, kAlways = 4 };
  NetStreamPacketHeader() = default;
  NetStreamPacketHeader(int source, const PlayerArray& targets, const uint8_t* sequences,
                        uint32_t position, bool last, bool endOfSegment);
  bool Write(NetPacket& packet) const;
  // False for a short packet, a bad source, or flags without bit 2 or with bits above it.
  bool Read(NetPacket& packet);
  uint32_t GetPosition() const { return mPosition; }
  uint8_t GetFlags() const { return mFlags; }
  // A stream packet over the voice bytes behind the header (the network packet's read position
  // up to its end), with the header's position and segment flags; it holds no reference.
  void BuildStreamPacket(Snd::StreamPacket& stream, NetPacket& packet) const;

 private:
  uint32_t mPosition = 0;
  uint8_t mFlags = kAlways;
};

// A received voice packet held back until its turn: its header, its voice bytes (at most
// kDataBytes) and a place in its talker's list. The blocks come from a fixed pool of kPool;
// Make gives null when the pool is used up or the data is too long (the packet is then dropped).
class NetStreamPacket {
 public:
  static constexpr int kPool = 104;
  static constexpr uint32_t kDataBytes = 1000;

  static NetStreamPacket* Make(const NetStreamPacketHeader& header, const uint8_t* data, uint32_t size);
  // Leaves its list and returns to the pool.
  static void Free(NetStreamPacket* packet);
  // Every held packet back to the pool.
  static void FreeAll();
  static int GetNumAllocated();

  const NetStreamPacketHeader& GetHeader() const { return mHeader; }
  void BuildStreamPacket(Snd::StreamPacket& stream);
  struct Link : Snd::ListSorted::Node {
    NetStreamPacket* owner = nullptr;
  };
  Link link;  // in its talker's list; key = its sequence number

 private:
  NetStreamPacketHeader mHeader;
  uint8_t mData[kDataBytes] = {};
  uint32_t mSize = 0;
};

// Repeats scheduled configuration messages until acknowledged or 30 s old.
class ConfigTransport {
 public:
  static constexpr int kSlots = 4;
  static constexpr float kGiveUp = 30.0f;
  // What scheduling asks of the network game: network play on, connected to the host, the
  // player playing. Unset, nothing is scheduled.
  static inline bool (*canSchedule)(int player) = nullptr;
  // The network game's generator: two steps of its state, the second's upper half above the
  // first's. Unset, the transport steps its own state (sRandomState) the same way.
  static inline uint32_t (*netRandom)() = nullptr;
  static inline uint32_t sRandomState = 0;

  void MsgSchedule(int message, int player);
  void MsgAck(int message, int player, int sequence, bool force);
  // Once a frame: sends the pending messages of slots 1 to 3 when the send timer expires.
  void Update(float dt, int ownSlot, int ownTeam, bool headset, void (*send)(NetPacket*, int));

  float GetTimeToSend() const { return mTimeToSend; }
  float GetResendInterval() const { return mResendInterval; }
  const PlayerArray& GetPending(int message) const { return mPending[message]; }
  uint8_t GetSequence() const { return mSequence; }

 private:
  float mResendInterval = 0.0f;
  float mTimeToSend = 0.0f;
  PlayerArray mPending[kSlots];
  float mPendingTime[kPlayers][kSlots] = {};
  uint8_t mSequence = 0;
  uint8_t mSentSequence[kPlayers][kSlots] = {};
};

}  // namespace Chat
