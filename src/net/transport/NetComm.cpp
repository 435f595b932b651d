#include "net/transport/NetComm.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/VekClock.h"
#include "core/VekError.h"
#include "core/VekJournal.h"
#include "core/VekTimeBase.h"
#include "core/VekValues.h"
#include "net/transport/NetDrag.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "net/transport/NetSocket.h"

bool netEnabled = false;
bool netEnabledNext = false;
bool netInShell = false;
bool netIsHost = true;
int netHostIndex = 0;
int netCurMaxPlayers = 1;
int netCurMaxHosts = 1;
float netTime = 0.0f;

NetComm::SessionHooks NetComm::sSessionHooks;

namespace {

struct NetDest {
  NetPktGroup sendQueue;
  int socket = 0;
  sockaddr_in address{};
  int arch = 1;
  float lastHeard = 0.0f;
  // netTime of the last datagram that only the peer could have sent: one of a scrambled kind
  // whose checksum held under the peer's key (not 0). Any datagram from its address refreshes
  // lastHeard; a stranger who knows the address refreshes only that.
  float lastKeyed = 0.0f;
  int pipe = 1;
  int ping = 250;
  int kills = 0;
  int deaths = 0;
  int commandPostPoints = 0;
  int bandwidthUp = 65536;
  int bandwidthDown = 65536;
  uint32_t nextGroupId = 0;
};

struct JoinSlot {
  bool used = false;
  float lastUsed = 0.0f;
  sockaddr_in address{};
  uint32_t heard = 0;  // datagrams from its sender since it took the slot
};

struct PendingGroup {
  NetPktGroup packets;
  uint32_t age = 0;  // when the group's first packet arrived, in arrival order
};

constexpr int kTicketsPerPipe = 3;
constexpr int kReclaimReceived = 50;
constexpr int kDefaultBps[2] = {10485760, 307200};

NetDest gDests[NetComm::kDestCount];
// Whether each destination is connected, apart from its record and packed, so that asking
// whether anyone is (every single-player turn) reads a few words.
bool gConnected[NetComm::kDestCount] = {};
JoinSlot gJoinSlots[NetComm::kJoinSlots];
NetPktGroup gInQueue;
PendingGroup gPending[NetComm::kPendingSlots];
uint32_t gPendingAge = 0;
int gLocalIndex[2] = {-1, -1};
bool gIsLAN = false;
bool gIsLink = false;
int gBps[2] = {kDefaultBps[0], kDefaultBps[1]};
float gSendBits[2] = {};
int gTicketQueue[2][kTicketsPerPipe] = {};
int gTicketTail[2] = {};
uint64_t gLastTicks = 0;
VekTimeBase gNetTimeBase;
uint64_t gNetTimeStamp = 0;
uint32_t gInBytes = 0;
// The senders of the datagrams taken in since the last receive pass's check, in arrival order
// (IPv4 address, port): each pass checks them before its closing checkpoint, where a replay
// takes in its recorded datagrams, so that both runs check them at the same place. A pass
// reads far fewer datagrams than this holds; any beyond it go unchecked, alike in both runs.
constexpr int kHeardMax = 512;
std::pair<uint32_t, uint16_t> gHeard[kHeardMax];
int gHeardCount = 0;
uint32_t gOutBytes = 0;
int gDummyInt = 0;
bool gDummyBool = false;
float gDummyFloat = 0.0f;

bool ValidDest(int dest) { return dest >= 0 && dest < NetComm::kDestCount; }

// Kinds that only a host sends: accepted only from the addresses of host records.
bool IsHostKind(int kind) {
  switch (kind) {
    case 1: case 3: case 5: case 6: case 8: case 9: case 10: case 12: case 13: case 14:
    case 15: case 20: case 21: case 23: case 27:
      return true;
    default:
      return false;
  }
}

// Kinds sent as groups: their count is 1 or more and their index below it.
bool IsGroupKind(int kind) {
  switch (kind) {
    case 5: case 6: case 10: case 11: case 12: case 14: case 15: case 19: case 20:
      return true;
    default:
      return false;
  }
}

bool IsServiceByte(uint8_t b) { return b == 0xFE || b == 0x5C || b == 0xFD || b == 0x3B; }

// ---- the journal of received datagrams ----
// Each datagram: the marker 915 (i32), then end (i16), wire start (i8), the wire image, and
// the source as family (u16), port (u16), IPv4 address (u32) and 8 zero bytes, every field
// little-endian. The marker 914 (i32) closes a receive pass.
constexpr int32_t kJournalDatagram = 915;
constexpr int32_t kJournalPassEnd = 914;

VekJournal* FrameJournal(VekJournalMode mode) {
  VekJournal* j = VekJournal::Get(kJournalFrame);
  return j != nullptr && j->Mode() == mode ? j : nullptr;
}

void JournalInt(VekJournal* j, int32_t& value) {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  j->RecordLow(b, 4);
  value = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// Writes (recording) or reads (playback) one datagram record. False when a played-back record
// cannot be a datagram: every datagram is received from offset 3, and the receive pass's offsets
// behind it (scramble, tag, header) must stay within the packet's one-byte fields.
bool JournalDatagram(VekJournal* j, NetPacket* p, sockaddr_in& source) {
  uint8_t head[3] = {uint8_t(p->end), uint8_t(uint16_t(p->end) >> 8), uint8_t(p->wireStart)};
  j->RecordLow(head, 3);
  const int end = int16_t(head[0] | head[1] << 8);
  const int wireStart = int8_t(head[2]);
  if (wireStart != NetPacket::kRecvStart || end <= wireStart || end > NetPacket::kDataSize) return false;
  p->end = int16_t(end);
  p->wireStart = int8_t(wireStart);
  j->RecordLow(p->data + wireStart, end - wireStart);
  const uint32_t ip = NetAddrIp(source);
  const uint16_t port = NetAddrPort(source);
  uint8_t a[16] = {uint8_t(AF_INET), 0, uint8_t(port), uint8_t(port >> 8),
                   uint8_t(ip), uint8_t(ip >> 8), uint8_t(ip >> 16), uint8_t(ip >> 24)};
  j->RecordLow(a, 16);
  source = NetMakeAddr(uint32_t(a[4] | a[5] << 8 | a[6] << 16) | uint32_t(a[7]) << 24,
                       uint16_t(a[2] | a[3] << 8));
  return true;
}

void ProcessDatagram(NetPacket* p, const sockaddr_in& source);

bool SameIpPort(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

void ResetRecordCounters(int dest) {
  gConnected[dest] = false;
  NetDest& d = gDests[dest];
  d.lastHeard = 0.0f;
  d.lastKeyed = 0.0f;
  d.ping = 250;
  d.kills = 0;
  d.deaths = 0;
  d.bandwidthUp = 65536;
  d.bandwidthDown = 65536;
  d.pipe = 1;
  d.nextGroupId = 0;
}

int FindPeer(int kind, const sockaddr_in& source) {
  const int first = IsHostKind(kind) ? NetComm::kHostBase : 0;
  for (int d = first; d < NetComm::kDestCount; ++d) {
    if (gConnected[d] && SameIpPort(gDests[d].address, source)) return d;
  }
  return -1;
}

void Heard(int dest, bool keyed) {
  if (!ValidDest(dest)) return;
  gDests[dest].lastHeard = netTime;
  if (keyed) gDests[dest].lastKeyed = netTime;
}

// Header parse, last-heard times and queueing (the packet's wire image starts at its kind).
// keyed: the packet passed its scramble check under the peer's own key.
void ParseAndQueue(NetPacket* p, int peer, bool keyed = false) {
  const int received = p->wireStart;
  NetQOS::PacketIn(p, peer);
  const int w = p->wireStart;
  if (p->end - w < NetPacket::kHeaderSize) {
    NetPacket::Free(p);
    return;
  }
  const uint8_t kind = p->data[w];
  // A quality tag carries its packet as it stands, past the scramble's check and the kind checks
  // of the receive pass; no machine tags a kind that travels scrambled (NetQOS::PacketOut), a LAN
  // broadcast or a tag, so any of those found inside a tag, or a kind no packet has, is a forgery.
  if (w != received && (NetPacket::IsScrambledKind(kind) || kind >= kPktKindCount || kind == kPktQosTag ||
                        kind == kPktFind || kind == kPktFindAnswer)) {
    NetPacket::Free(p);
    return;
  }
  const uint16_t groupId = uint16_t(p->data[w + 1] << 8 | p->data[w + 2]);
  const uint8_t index = p->data[w + 3];
  const uint8_t countByte = p->data[w + 4];
  const uint8_t count = countByte & 0x7F;
  if (IsGroupKind(kind) && (count == 0 || index >= count)) {
    NetPacket::Free(p);
    return;
  }
  p->payloadStart = int8_t(w + NetPacket::kHeaderSize);
  p->pos = p->payloadStart;
  p->SetGroupId(groupId);
  p->SetKind(kind);
  p->SetPeer(uint8_t(peer));
  p->SetIndex(index);
  p->SetCount(count);
  p->SetFlag(countByte >> 7);
  if (ValidDest(peer)) {
    Heard(peer, keyed);
    if (peer < NetComm::kMaxPlayers && NetComm::sSessionHooks.getMyGuest) {
      Heard(NetComm::sSessionHooks.getMyGuest(peer), keyed);
    }
  }
  gInQueue.PushBack(p);
}

// Puts one packet on the wire: header, quality tag, drag; then books it on its pipe.
void PutOut(NetPacket* p) {
  const int w = p->payloadStart - NetPacket::kHeaderSize;
  p->wireStart = int8_t(w);
  const uint16_t groupId = p->GetGroupId();
  p->data[w] = p->GetKind();
  p->data[w + 1] = uint8_t(groupId >> 8);
  p->data[w + 2] = uint8_t(groupId);
  p->data[w + 3] = p->GetIndex();
  p->data[w + 4] = uint8_t((p->GetCount() & 0x7F) | (p->GetFlag() != 0 ? 0x80 : 0));
  const int peer = p->GetPeer();
  NetQOS::PacketOut(p, peer);
  const int length = NetDrag::Send(p, peer);
  if (ValidDest(peer) && peer != NetComm::kHostBase) {
    float& bits = gSendBits[gDests[peer].pipe == 0 ? 0 : 1];
    bits += float((length + 28) * 8);
  }
}

void Flush() {
  auto flushRange = [](int from, int to) {
    for (int d = std::max(from, 0); d < std::min(to, NetComm::kDestCount); ++d) {
      if (!gConnected[d]) continue;
      while (NetPacket* p = gDests[d].sendQueue.PopFront()) PutOut(p);
    }
  };
  flushRange(0, std::min(netCurMaxPlayers, NetComm::kMaxPlayers));
  flushRange(NetComm::kHostBase, NetComm::kHostBase + std::min(netCurMaxHosts, NetComm::kMaxHosts));
}

void DoRecvs() {
  VekValues::Check(kValuesFull, int32_t{912});
  if (VekJournal* replay = FrameJournal(kJournalPlayback)) {
    // The datagrams come from the recording, up to the marker that closed the pass.
    for (;;) {
      int32_t marker = kJournalPassEnd;
      JournalInt(replay, marker);
      if (marker != kJournalDatagram || !replay->IsActive()) break;
      NetPacket* p = NetPacket::Alloc();
      sockaddr_in source{};
      if (!JournalDatagram(replay, p, source)) {
        VEK_WARN("network journal: a datagram record is malformed; the replay of packets ends");
        NetPacket::Free(p);
        break;
      }
      ProcessDatagram(p, source);
    }
  } else {
    NetSocket::RecvSockets();
    if (VekJournal* record = FrameJournal(kJournalRecord)) {
      int32_t marker = kJournalPassEnd;
      JournalInt(record, marker);
    }
  }
  for (int i = 0; i < gHeardCount; ++i) {
    VekValues::Check(kValuesFull, gHeard[i].first);
    VekValues::Check(kValuesFull, gHeard[i].second);
  }
  gHeardCount = 0;
  VekValues::Check(kValuesFull, int32_t{913});
  while (NetPacket* p = NetDrag::ReceiveLocal()) {
    const int kind = p->data[p->wireStart];
    ParseAndQueue(p, IsHostKind(kind) ? NetComm::kHostBase : gLocalIndex[0]);
  }
}

void CleanGroups(int peer, uint16_t groupId) {
  for (PendingGroup& slot : gPending) {
    const NetPacket* first = slot.packets.GetFront();
    if (first == nullptr || first->GetPeer() != peer) continue;
    const uint16_t behind = uint16_t(groupId - first->GetGroupId());
    if (behind >= 255 && behind <= 510) slot.packets.Free();
  }
}

// One peer's unfinished groups hold at most kPendingPacketsPerPeer packets: beyond that his
// oldest groups go, never keep (the one just filled, which alone stays within the cap).
void LimitPeerHold(int peer, const PendingGroup* keep) {
  for (;;) {
    int held = 0;
    PendingGroup* oldest = nullptr;
    for (PendingGroup& slot : gPending) {
      const NetPacket* first = slot.packets.GetFront();
      if (first == nullptr || first->GetPeer() != peer) continue;
      held += slot.packets.GetCount();
      if (&slot != keep && (oldest == nullptr || slot.age < oldest->age)) oldest = &slot;
    }
    if (held <= NetComm::kPendingPacketsPerPeer || oldest == nullptr) return;
    oldest->packets.Free();
  }
}

// Files a packet into a new pending slot; one peer keeps at most 16, its oldest group goes.
void StartPending(NetPacket* p) {
  int held = 0;
  PendingGroup* oldest = nullptr;
  for (PendingGroup& slot : gPending) {
    const NetPacket* first = slot.packets.GetFront();
    if (first == nullptr || first->GetPeer() != p->GetPeer()) continue;
    ++held;
    if (oldest == nullptr || slot.age < oldest->age) oldest = &slot;
  }
  if (held >= NetComm::kPendingPerPeer && oldest != nullptr) oldest->packets.Free();
  for (PendingGroup& slot : gPending) {
    if (!slot.packets.IsEmpty()) continue;
    slot.packets.PushBack(p);
    slot.age = ++gPendingAge;
    LimitPeerHold(p->GetPeer(), &slot);
    return;
  }
  NetPacket::Free(p);
}

bool RecvGroup(NetPktGroup& out, NetPacket* p) {
  const uint8_t count = p->GetCount();
  // A kind that travels as one packet is never part of a larger group: such a claim (anybody may
  // send a join or a query from any address) would only hold a pending slot nobody completes.
  if (count == 0 || p->GetIndex() >= count || (count > 1 && !IsGroupKind(p->GetKind()))) {
    NetPacket::Free(p);
    return false;
  }
  CleanGroups(p->GetPeer(), p->GetGroupId());
  if (count == 1) {
    out.Free();
    out.PushBack(p);
    return true;
  }
  for (PendingGroup& slot : gPending) {
    const NetPacket* first = slot.packets.GetFront();
    if (first == nullptr || first->GetGroupId() != p->GetGroupId() ||
        first->GetKind() != p->GetKind() || first->GetPeer() != p->GetPeer())
      continue;
    if (first->GetCount() != count) {  // not the same group after all
      NetPacket::Free(p);
      return false;
    }
    for (NetPacket* q = slot.packets.GetFront(); q != nullptr;) {
      NetPacket* next = q == slot.packets.GetBack() ? nullptr : NetPacket::Get(q->next);
      if (q->GetIndex() == p->GetIndex()) {
        slot.packets.Remove(q);
        NetPacket::Free(q);
      }
      q = next;
    }
    slot.packets.PushBack(p);
    if (slot.packets.GetCount() < count) {
      LimitPeerHold(p->GetPeer(), &slot);
      return false;
    }
    out.Free();
    for (int i = 0; i < count; ++i) {
      for (NetPacket* q = slot.packets.GetFront(); q != nullptr;
           q = q == slot.packets.GetBack() ? nullptr : NetPacket::Get(q->next)) {
        if (q->GetIndex() != i) continue;
        slot.packets.Remove(q);
        out.PushBack(q);
        break;
      }
    }
    slot.packets.Reset();
    return true;
  }
  StartPending(p);
  return false;
}

NetPacket* TakeQueued(bool (*match)(int kind, int a, int b), int a, int b) {
  for (NetPacket* p = gInQueue.GetFront(); p != nullptr;
       p = p == gInQueue.GetBack() ? nullptr : NetPacket::Get(p->next)) {
    if (!match(p->GetKind(), a, b)) continue;
    gInQueue.Remove(p);
    return p;
  }
  return nullptr;
}

bool KindIsEither(int kind, int a, int b) { return kind == a || kind == b; }
bool KindInRange(int kind, int low, int high) { return kind >= low && kind <= high; }

void RemovePeerPackets(NetPktGroup& list, int peer) {
  for (NetPacket* p = list.GetFront(); p != nullptr;) {
    NetPacket* next = p == list.GetBack() ? nullptr : NetPacket::Get(p->next);
    if (p->GetPeer() == peer) {
      list.Remove(p);
      NetPacket::Free(p);
    }
    p = next;
  }
}

void ForgetQueues() {
  for (NetDest& d : gDests) d.sendQueue.Reset();
  gInQueue.Reset();
  for (PendingGroup& slot : gPending) slot.packets.Reset();
}

}  // namespace

uint32_t NetComm::GetKey(int dest) {
  if (!ValidDest(dest) || sSessionHooks.getKey == nullptr) return 0;
  return sSessionHooks.getKey(dest);
}

// ---- life cycle ----

void NetComm::Init() {
  gLocalIndex[0] = gLocalIndex[1] = -1;
  // The pipes' rates as at start-up, before any measured link set the host's.
  for (int pipe = 0; pipe < 2; ++pipe) {
    gBps[pipe] = kDefaultBps[pipe];
    gSendBits[pipe] = 0.0f;
  }
  for (NetDest& d : gDests) {
    d.ping = 250;
    d.kills = 0;
    d.deaths = 0;
    d.bandwidthUp = d.bandwidthDown = 65536;
    d.pipe = 1;
    d.nextGroupId = 0;
  }
  NetPacket::Init();
  if (FrameJournal(kJournalPlayback) == nullptr) NetSocket::StartSockets();
}

void NetComm::Create(bool mission) {
  // The pool is new: whatever the queues held is void, not freed.
  ForgetQueues();
  NetPacket::Create();
  gLastTicks = VekClock::Now();
  VekJournal::PassThrough(gLastTicks);
  gNetTimeStamp = gNetTimeBase.Counter();
  netTime = 0.0f;
  if (!mission) {
    gLocalIndex[0] = gLocalIndex[1] = -1;
    for (int d = 0; d < kDestCount; ++d) {
      ResetRecordCounters(d);
      gDests[d].arch = 1;
    }
  } else {
    for (NetDest& d : gDests) d.nextGroupId = 0;
  }
  for (NetDest& d : gDests) d.lastHeard = d.lastKeyed = netTime;
  for (PendingGroup& slot : gPending) slot.age = 0;
  gPendingAge = 0;
  gTicketTail[0] = gTicketTail[1] = 0;
  for (JoinSlot& slot : gJoinSlots) slot = JoinSlot{};
  gInBytes = gOutBytes = 0;
  gHeardCount = 0;
  const bool networked = netInShell ? netEnabledNext : netEnabled;
  if (!networked) {
    const int views = sSessionHooks.viewCount ? sSessionHooks.viewCount() : 1;
    gLocalIndex[0] = views >= 1 ? 0 : -1;
    gLocalIndex[1] = views >= 2 ? 1 : -1;
    if (!(sSessionHooks.launchedToJoin && sSessionHooks.launchedToJoin())) netIsHost = true;
  }
}

void NetComm::CreateClient() {
  const bool networked = netInShell ? netEnabledNext : netEnabled;
  if (networked && ValidDest(gLocalIndex[0])) gDests[gLocalIndex[0]].pipe = 0;
}

void NetComm::BeginShell() {
  for (NetDest& d : gDests) d.lastHeard = d.lastKeyed = netTime;
}

void NetComm::Reset() { NetPacket::Reset(); }

// ---- sending and receiving ----

void NetComm::Send(int dest, int kind, NetPktGroup* group) {
  if (group == nullptr) return;
  group->FinishWrite();
  const int n = group->GetCount();
  if (n > 127) {
    VEK_WARN("network message of %d packets is over the 127 a group can carry; not sent", n);
    group->Free();
    return;
  }
  uint16_t groupId = 0;
  if (ValidDest(dest)) groupId = uint16_t(gDests[dest].nextGroupId++);
  for (int i = 0; i < n; ++i) {
    NetPacket* p = group->PopFront();
    p->SetGroupId(groupId);
    p->SetCount(uint8_t(n));
    p->SetIndex(uint8_t(i));
    Send(dest, kind, p);
  }
  group->Reset();
}

void NetComm::Send(int dest, int kind, NetPacket* packet) {
  if (packet == nullptr) return;
  packet->SetPeer(uint8_t(dest));
  packet->SetKind(uint8_t(kind));
  if (ValidDest(dest)) {
    gDests[dest].sendQueue.PushBack(packet);
  } else {
    PutOut(packet);
  }
  Flush();
  DoRecvs();
}

void NetComm::SendVoice(int dest, int kind, NetPacket* packet, uint16_t value) {
  if (packet == nullptr) return;
  packet->SetGroupId(value);
  packet->SetIndex(0);
  packet->SetCount(1);
  Send(dest, kind, packet);
}

void NetComm::Update() {
  Flush();
  DoRecvs();
}

NetPacket* NetComm::Recv(int kindA, int kindB) { return TakeQueued(KindIsEither, kindA, kindB); }
NetPacket* NetComm::RecvRange(int low, int high) { return TakeQueued(KindInRange, low, high); }

bool NetComm::Recv(NetPktGroup& group, int kind) {
  while (NetPacket* p = Recv(kind, kind)) {
    if (RecvGroup(group, p)) {
      group.BeginRead();
      return true;
    }
  }
  return false;
}

// ---- destinations ----

void NetComm::Disconnect(int dest) {
  VekValues::Check(kValuesFull, int32_t(dest));
  if (!ValidDest(dest)) return;
  RemovePeerPackets(gInQueue, dest);
  for (PendingGroup& slot : gPending) RemovePeerPackets(slot.packets, dest);
  ResetRecordCounters(dest);
  NetDest& d = gDests[dest];
  // The next occupant of the slot must not inherit what was queued for this one.
  d.sendQueue.Free();
  if (d.socket != 0) close(d.socket);
  d.socket = 0;
  d.address = NetMakeAddr(0, 0);
}

bool NetComm::IsConnected(int dest) { return ValidDest(dest) && gConnected[dest]; }
bool NetComm::AnyConnected(int count) {
  const size_t n = size_t(std::clamp(count, 0, int(kDestCount)));
  const auto* bytes = reinterpret_cast<const unsigned char*>(gConnected);
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    any |= word;
  }
  for (; i < n; ++i) any |= bytes[i];
  return any != 0;
}
float NetComm::GetLastRecv(int dest) { return ValidDest(dest) ? gDests[dest].lastHeard : 0.0f; }
float NetComm::GetLastKeyed(int dest) { return ValidDest(dest) ? gDests[dest].lastKeyed : 0.0f; }
void NetComm::RestartKeyed(int dest) {
  if (ValidDest(dest)) gDests[dest].lastKeyed = netTime;
}
int NetComm::GetLocalIndex(int i) { return i == 0 || i == 1 ? gLocalIndex[i] : -1; }
int NetComm::GetJoystickIndex(int slot) {
  if (slot < 0) return -1;
  if (slot == gLocalIndex[0]) return 0;
  if (slot == gLocalIndex[1]) return 1;
  return -1;
}
int NetComm::GetArch(int dest) { return ValidDest(dest) ? gDests[dest].arch : 1; }
int NetComm::GetPipe(int dest) { return ValidDest(dest) ? gDests[dest].pipe : 1; }
void NetComm::SetPing(int dest, int ping) {
  if (ValidDest(dest)) gDests[dest].ping = ping;
}
int NetComm::GetPing(int dest) { return ValidDest(dest) ? gDests[dest].ping : 250; }
void NetComm::SetPLKills(int dest, int kills) {
  if (ValidDest(dest)) gDests[dest].kills = kills;
}
int NetComm::GetPLKills(int dest) { return ValidDest(dest) ? gDests[dest].kills : 0; }
void NetComm::SetPLDeaths(int dest, int deaths) {
  if (ValidDest(dest)) gDests[dest].deaths = deaths;
}
int NetComm::GetPLDeaths(int dest) { return ValidDest(dest) ? gDests[dest].deaths : 0; }
void NetComm::SetPLCommandPostPoints(int dest, int points) {
  if (ValidDest(dest)) gDests[dest].commandPostPoints = points;
}
int NetComm::GetPLCommandPostPoints(int dest) {
  return ValidDest(dest) ? gDests[dest].commandPostPoints : 0;
}
void NetComm::SetBandwidth(int dest, int up, int down) {
  if (!ValidDest(dest)) return;
  gDests[dest].bandwidthUp = up;
  gDests[dest].bandwidthDown = down;
  if (netIsHost && dest == kHostBase) gBps[1] = up;
}
void NetComm::GetBandwidth(int dest, int& up, int& down) {
  up = ValidDest(dest) ? gDests[dest].bandwidthUp : 65536;
  down = ValidDest(dest) ? gDests[dest].bandwidthDown : 65536;
}

// ---- pipes and tickets ----

bool NetComm::IsPipeFull(int pipe, int bytes) {
  if (pipe != 0 && pipe != 1) return false;
  if (gSendBits[pipe] < 1024.0f) return false;
  return 0.75f * float(bytes) * 8.0f > float(gBps[pipe]) / 20.0f - gSendBits[pipe];
}

void NetComm::GetTicket(int holder, int pipe) {
  if (pipe != 0 && pipe != 1) return;
  if (gTicketTail[pipe] >= kTicketsPerPipe) return;
  gTicketQueue[pipe][gTicketTail[pipe]++] = holder;
}

bool NetComm::IsTicketReady(int holder, int pipe) {
  if (pipe != 0 && pipe != 1) return false;
  return gTicketTail[pipe] > 0 && gTicketQueue[pipe][0] == holder;
}

void NetComm::UseTicket(int, int pipe) {
  if ((pipe != 0 && pipe != 1) || gTicketTail[pipe] == 0) return;
  for (int i = 1; i < gTicketTail[pipe]; ++i) gTicketQueue[pipe][i - 1] = gTicketQueue[pipe][i];
  --gTicketTail[pipe];
}

float NetComm::GetSendBits(int pipe) { return pipe == 0 || pipe == 1 ? gSendBits[pipe] : 0.0f; }
void NetComm::SetSendBits(int pipe, float bits) {
  if (pipe == 0 || pipe == 1) gSendBits[pipe] = bits;
}
int NetComm::GetPipeRate(int pipe) { return pipe == 0 || pipe == 1 ? gBps[pipe] : 0; }

int NetComm::GetDirectPort() { return NetSocket::GetDirectPort(); }
bool NetComm::IsLAN() { return gIsLAN; }
int NetComm::GetConnectType() { return gIsLAN ? (gIsLink ? 0 : 1) : 2; }
void NetComm::SetConnectType(int type) {
  if (type < 0 || type > 2) return;
  gIsLAN = type <= 1;
  gIsLink = type == 0;
}
void NetComm::SetHost(bool host) { netIsHost = host; }

// ---- the clock ----

double NetComm::GetClockSeconds() {
  return double(gNetTimeBase.Counter() >> VekTimeBase::TickShift()) * double(VekTimeBase::SecondsPerTick());
}

void NetComm::AdvanceTime(bool clamp) {
  uint8_t marker = 'x';
  VekValues::Check(kValuesFull, marker);
  uint64_t ticks = VekClock::Now();
  VekJournal::PassThrough(ticks);
  gNetTimeBase.AdvanceTicks(ticks - gLastTicks);
  gLastTicks = ticks;
  const uint64_t now = gNetTimeBase.Counter();
  const float delta =
      float((now - gNetTimeStamp) >> VekTimeBase::TickShift()) * VekTimeBase::SecondsPerTick();
  if (delta < 0.01f) return;
  const float step = clamp && delta > 1.0f ? 0.05f : delta;
  netTime += step;
  gNetTimeStamp = now;
  for (int pipe = 0; pipe < 2; ++pipe)
    gSendBits[pipe] = std::max(0.0f, gSendBits[pipe] - step * float(gBps[pipe]));
  NetDrag::Update();
}

void NetComm::GetBytes(uint32_t& in, uint32_t& out) {
  in = gInBytes;
  out = gOutBytes;
}
void NetComm::AddBytesSent(uint32_t bytes) { gOutBytes += bytes; }

// ---- NetCommP ----

void NetCommP::Connect(int dest, const sockaddr_in& address) {
  VekValues::Check(kValuesFull, int32_t(dest));
  if (!ValidDest(dest)) return;
  gDests[dest].address = address;
  gConnected[dest] = true;
  gDests[dest].lastHeard = gDests[dest].lastKeyed = netTime;
}

int NetCommP::FindJoinSource(const sockaddr_in& address) {
  for (int i = 0; i < NetComm::kJoinSlots; ++i) {
    JoinSlot& slot = gJoinSlots[i];
    if (slot.used && SameIpPort(slot.address, address)) {
      slot.lastUsed = netTime;
      ++slot.heard;
      return NetComm::kJoinBase + i;
    }
  }
  // A slot is free when nobody took it yet or its sender has been silent for over a second
  // (a slot taken at time 0.0 still counts as taken). With none free (senders from more
  // addresses than there are slots: a flood), the busiest sender's is taken over (of equals,
  // the one heard from least recently) and what it queued dropped: no flood keeps a new sender
  // from being heard, and a joiner that asks now and then keeps its slot.
  int taken = -1;
  for (int i = 0; i < NetComm::kJoinSlots && taken < 0; ++i) {
    const JoinSlot& slot = gJoinSlots[i];
    if (!slot.used || netTime - slot.lastUsed > 1.0f) taken = i;
  }
  if (taken < 0) {
    taken = 0;
    for (int i = 1; i < NetComm::kJoinSlots; ++i) {
      const JoinSlot& a = gJoinSlots[i];
      const JoinSlot& b = gJoinSlots[taken];
      if (a.heard > b.heard || (a.heard == b.heard && a.lastUsed < b.lastUsed)) taken = i;
    }
  }
  // Whatever the slot's last sender left queued goes with him: read after the slot changed hands
  // it would be answered at the new sender's address.
  if (gJoinSlots[taken].used) RemovePeerPackets(gInQueue, NetComm::kJoinBase + taken);
  JoinSlot& slot = gJoinSlots[taken];
  slot = JoinSlot{true, netTime, address, 1};
  return NetComm::kJoinBase + taken;
}

void NetCommP::FreeJoinSlot(int dest) {
  const int slot = dest - NetComm::kJoinBase;
  if (slot < 0 || slot >= NetComm::kJoinSlots) return;
  RemovePeerPackets(gInQueue, dest);
  gJoinSlots[slot] = JoinSlot{};
}

bool& NetCommP::GetConnected(int dest) { return ValidDest(dest) ? gConnected[dest] : gDummyBool; }

sockaddr_in* NetCommP::GetAddr(int dest) {
  if (ValidDest(dest)) return &gDests[dest].address;
  const int slot = dest - NetComm::kJoinBase;
  if (slot >= 0 && slot < NetComm::kJoinSlots) return &gJoinSlots[slot].address;
  return nullptr;
}

bool NetCommP::SameAddr(int a, int b) {
  if (a == b) return true;
  if (a == gLocalIndex[0] || b == gLocalIndex[0]) return false;
  const sockaddr_in* x = GetAddr(a);
  const sockaddr_in* y = GetAddr(b);
  return x != nullptr && y != nullptr && SameIpPort(*x, *y);
}

int& NetCommP::GetSocket(int dest) { return ValidDest(dest) ? gDests[dest].socket : gDummyInt; }
float& NetCommP::GetLastRecv(int dest) {
  return ValidDest(dest) ? gDests[dest].lastHeard : gDummyFloat;
}
int& NetCommP::GetLocalIndex(int i) { return i == 0 || i == 1 ? gLocalIndex[i] : gDummyInt; }
void NetCommP::SetArch(int dest, int arch) {
  if (ValidDest(dest)) gDests[dest].arch = arch;
}
int& NetCommP::GetPipe(int dest) { return ValidDest(dest) ? gDests[dest].pipe : gDummyInt; }

void NetCommP::RecvPacket(NetPacket* p, const sockaddr_in& source) {
  if (VekJournal* record = FrameJournal(kJournalRecord)) {
    int32_t marker = kJournalDatagram;
    JournalInt(record, marker);
    sockaddr_in kept = source;
    JournalDatagram(record, p, kept);
  }
  ProcessDatagram(p, source);
}

namespace {
void ProcessDatagram(NetPacket* p, const sockaddr_in& source) {
  // The sender of every datagram is a checkpoint of the next receive pass: a replay whose
  // journal gives another sender than the recorded run heard parts there.
  if (gHeardCount < kHeardMax) gHeard[gHeardCount++] = {NetAddrIp(source), NetAddrPort(source)};
  const int length = p->WireLength();
  gInBytes += uint32_t(std::max(length, 0));
  if (length <= 0) {
    NetPacket::Free(p);
    return;
  }
  const uint8_t kind = p->data[p->wireStart];
  if (IsServiceByte(kind)) {
    NetSetupP::Recv(p, source);
    NetPacket::Free(p);
    return;
  }
  if (kind >= kPktKindCount || length < NetPacket::kHeaderSize) {
    NetPacket::Free(p);
    return;
  }
  if (kind == kPktFind || kind == kPktFindAnswer) {
    NetQOS::PacketIn(p, NetComm::kBroadcast);
    const int w = p->wireStart;
    p->payloadStart = int8_t(w + NetPacket::kHeaderSize);
    p->pos = p->payloadStart;
    p->SetKind(kind);
    NetSetupP::RecvLan(p, source);
    return;
  }
  int peer = FindPeer(kind, source);
  if (peer < 0 && kind >= kPktQuery && kind <= kPktJoin) peer = NetCommP::FindJoinSource(source);
  if (peer < 0) {
    NetPacket::Free(p);
    return;
  }
  bool keyed = false;
  if (ValidDest(peer)) {
    const uint32_t key = NetComm::GetKey(peer);
    p = NetPacket::Decrypt(p, key);
    if (p == nullptr) return;
    keyed = key != 0 && NetPacket::IsScrambledKind(kind);
  }
  ParseAndQueue(p, peer, keyed);
}
}  // namespace

void NetCommP::RecvBytes(std::span<const uint8_t> bytes, const sockaddr_in& source) {
  if (bytes.empty() || bytes.size() > size_t(NetPacket::kMaxRecv)) return;
  NetPacket* p = NetPacket::Alloc();
  p->wireStart = NetPacket::kRecvStart;
  std::memcpy(p->data + NetPacket::kRecvStart, bytes.data(), bytes.size());
  p->end = int16_t(NetPacket::kRecvStart + int(bytes.size()));
  p->pos = p->wireStart;
  RecvPacket(p, source);
}

void NetCommP::FreePackets(bool all) {
  if (!all && !gInQueue.IsEmpty()) {
    for (int i = 0; i < kReclaimReceived; ++i) {
      NetPacket* p = gInQueue.PopFront();
      if (p == nullptr) break;
      NetPacket::Free(p);
    }
    return;
  }
  gInQueue.Free();
  for (NetDest& d : gDests) d.sendQueue.Free();
  for (PendingGroup& slot : gPending) slot.packets.Free();
}

int NetCommP::GetQueuedCount() { return gInQueue.GetCount(); }
int NetCommP::GetPendingCount() {
  int n = 0;
  for (const PendingGroup& slot : gPending) n += slot.packets.IsEmpty() ? 0 : 1;
  return n;
}

sockaddr_in NetMakeAddr(uint32_t ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(ip);
  a.sin_port = htons(port);
  return a;
}
uint32_t NetAddrIp(const sockaddr_in& address) { return ntohl(address.sin_addr.s_addr); }
uint16_t NetAddrPort(const sockaddr_in& address) { return ntohs(address.sin_port); }
