/*
 * Measures ping and bandwidth between the host and its players, as a state machine that Update
 * moves on by one step per call. A host goes from pinging each player, to loading each one in
 * turn, to loading all pipe 1 players together, and stores the results in NetComm; other machines
 * stay in kListen and answer probes. Ordinary packets help the measurement: PacketOut puts a
 * numbered tag in front, PacketIn strips it and notes the number, and Listen echoes the last four
 * numbers in its answers. All state is shared at file scope, and a player joining or leaving leads
 * back to kPingEach.
 */
#include "net/transport/NetQOS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/VekJournal.h"
#include "core/VekRandom.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"

int32_t NetQOS::netThrottle = 0;
int32_t NetQOS::netMaxPlayersSupported = 0;

namespace {

constexpr int kSlots = NetComm::kMaxPlayers;
constexpr int kHost = NetComm::kHostBase;
constexpr int kProbeWire = 1003;  // header and a full payload
constexpr int kMaxRate = 10485760;
constexpr int kPings = 8;
constexpr int kEachProbes = 16;
constexpr int kAllOutstanding = 16;
constexpr float kPingTimeout = 0.5f;
constexpr float kProbeTimeout = 0.75f;
constexpr float kSendAllSeconds = 8.0f;

// A bit in done marks a player who has answered, and it outlives the step, so that a restart skips
// that player. One ping is in flight at a time; outstanding is -1 when there is none.
struct Ping {
  uint64_t done = 0;
  int target = -1;
  int sent = 0, answers = 0;
  float sum = 0.0f, minimum = 0.0f, maximum = 0.0f;
  int sequence = 0;
  int outstanding = -1;
  float sendTime = 0.0f;
};

// One sent packet awaiting confirmation. A sequence of -1 marks the slot free, and length is the
// number of bytes credited once its number comes back.
struct Slot {
  int sequence = -1;
  int length = 0;
  float sendTime = 0.0f;
};

// Probes and tags draw their numbers from the one sequence counter, so that an echoed byte can be
// matched against either array. confirmed is in bytes.
struct SendEach {
  uint64_t done = 0;
  int target = -1;
  int connected = 0;
  int confirmed = 0;
  float start = 0.0f;
  int sent = 0, answers = 0;
  int sequence = 0;
  Slot probes[8];
  Slot tags[4];
  int tagIndex = 0;
};

// Each player has a separate number series here, because probes to all of them are in flight
// together.
struct PerPlayer {
  int sequence = 0;
  int sent = 0;
  Slot probes[16];
  Slot tags[4];
  int tagIndex = 0;
};

struct SendAll {
  int connected = 0;
  float start = 0.0f;
  float confirmed = 0.0f;
  PerPlayer players[kSlots];
};

int gState = NetQOS::kIdle;
bool gFirstTime = false;
bool gIsShell = false;
bool gChanged = false;
// Holds a change made during an Update whose caller did not ask for a report, until one does.
bool gSaveChanged = false;
// The last four tag numbers received, used as a ring; 0xFF marks an entry not yet filled.
uint8_t gListen[4] = {0xFF, 0xFF, 0xFF, 0xFF};
int gListenIndex = 0;
Ping gPing;
SendEach gEach;
SendAll gAll;
uint8_t gSendData[1024] = {};
int gSendDataIndex = 0;
int gDoneConnected = 0;

bool IsHostLike() { return netIsHost || netHostIndex >= 0; }
// A player's slot is a bit in the 64-bit done masks, so slot numbers must stay below 64.
uint64_t Bit(int slot) { return uint64_t{1} << slot; }
// A free slot's -1 would become 0xFF as a byte and match an unfilled listener entry, hence the
// test of the sign first.
bool LowByteIs(int sequence, uint8_t echoed) { return sequence >= 0 && uint8_t(sequence) == echoed; }

void EmptyListener() {
  std::memset(gListen, 0xFF, sizeof gListen);
  gListenIndex = 0;
}

// The new state does its setup when its step next runs and finds gFirstTime set, not here.
void Enter(int state) {
  gState = state;
  gFirstTime = true;
}

int ConnectedCount() {
  int n = 0;
  for (int p = 0; p < kSlots; ++p) n += NetComm::IsConnected(p) ? 1 : 0;
  return n;
}

// A lone packet with raw bytes (8-bit fields in stream order are the bytes themselves).
void SendRaw(int dest, int kind, const uint8_t* bytes, int n) {
  NetPacket* p = NetPacket::Alloc();
  // With no packet to be had nothing goes out; the sender has already noted the probe as pending,
  // so it runs into its timeout like a lost one.
  if (p == nullptr) return;
  NetPacket::BeginWrite(p);
  p->Write(reinterpret_cast<const char*>(bytes), n);
  NetPacket::EndWrite(p);
  p->SetCount(1);
  p->SetIndex(0);
  NetComm::Send(dest, kind, p);
}

void SendProbe(int dest, int type, int sequence) {
  uint8_t bytes[NetPacket::kMaxPayload] = {};
  bytes[0] = uint8_t(type);
  bytes[1] = uint8_t(sequence);
  int n = 2;
  // A ping is just type and number, to keep it short; the bandwidth probes fill the whole payload,
  // with filler from byte 6 on.
  if (type != NetQOS::kPingEach) {
    n = NetPacket::kMaxPayload;
    for (int i = 6; i < n; ++i) bytes[i] = gSendData[(gSendDataIndex + i) & 1023];
  }
  SendRaw(dest, kPktQosProbe, bytes, n);
}

// Replaces one filler byte per call, so the 1024 bytes change gradually. It also moves the global
// random state on, which changes what later users of VekRandom::_Global draw.
void RenewFiller() {
  const uint32_t a = VekRandom::_Global.GetState() * 1664525u + 1013904223u;
  const uint32_t b = a * 1664525u + 1013904223u;
  VekRandom::_Global.SetState(b);
  const uint32_t value = (b & 0xFFFF0000u) | (a >> 16);
  gSendData[gSendDataIndex] = uint8_t(value >> 10);
  gSendDataIndex = (gSendDataIndex + 1) & 1023;
}

// The payload bytes of a received lone packet (0 when it is shorter than n).
const uint8_t* PayloadOf(const NetPacket* p, int n) {
  if (p->end - p->payloadStart < n) return nullptr;
  return p->data + p->payloadStart;
}

// Answers every probe; the host states call it too.
void Listen() {
  if (gState == NetQOS::kListen && gFirstTime) {
    EmptyListener();
    gFirstTime = false;
  }
  while (NetPacket* p = NetComm::Recv(kPktQosProbe)) {
    const uint8_t* b = PayloadOf(p, 2);
    if (b != nullptr) {
      // Copied out before the packet is freed, since b points into it. The first two bytes let the
      // host match the answer to its probe.
      uint8_t answer[6] = {b[0], b[1], gListen[0], gListen[1], gListen[2], gListen[3]};
      const bool bandwidth = b[0] == NetQOS::kSendEach || b[0] == NetQOS::kSendAll;
      NetPacket::Free(p);
      SendRaw(kHost, kPktQosAnswer, answer, bandwidth ? 6 : 2);
    } else {
      NetPacket::Free(p);
    }
  }
}

// Looks at players already marked done in either step. One who has gone loses both marks, so that
// a newcomer in the same slot is measured afresh.
bool CheckDisconnect() {
  bool gone = false;
  for (int p = 0; p < kSlots; ++p) {
    if (((gPing.done | gEach.done) & Bit(p)) && !NetComm::IsConnected(p)) {
      gPing.done &= ~Bit(p);
      gEach.done &= ~Bit(p);
      gone = true;
    }
  }
  if (gone) Enter(NetQOS::kPingEach);
  return gone;
}

int NextTarget(uint64_t done, int after, int limit) {
  for (int p = after + 1; p < limit; ++p) {
    if (NetComm::IsConnected(p) && !(done & Bit(p))) return p;
  }
  return -1;
}

// The overrides come from the command line, the matchmaking launch or a replayed journal: one
// that is not a positive count overrides nothing (a rate of zero or less would stop pipe 1 for
// good: its booked bits would never drain), and a product past the 32-bit rate is held there.
void ApplyOverrides() {
  int up = 0, down = 0;
  NetComm::GetBandwidth(kHost, up, down);
  auto rate = [](int32_t count, int64_t unit) {
    return int(std::min(int64_t(count) * unit, int64_t(std::numeric_limits<int32_t>::max())));
  };
  // The throttle takes precedence over the player count: a throttle of 256 gives 262144, and
  // without one 8 players give 327680. When neither is positive, the stored upstream is written
  // back unchanged.
  if (NetQOS::netThrottle > 0) {
    up = rate(NetQOS::netThrottle, 1024);
  } else if (NetQOS::netMaxPlayersSupported > 0) {
    up = rate(NetQOS::netMaxPlayersSupported, 40960);
  }
  NetComm::SetBandwidth(kHost, up, down);
}

// Sends eight pings to one target, one after the other, each waiting for its answer or timeout,
// then stores the mean and takes the next target.
void PingEach() {
  Ping& s = gPing;
  if (gFirstTime) {
    gFirstTime = false;
    for (int p = 0; p < kSlots; ++p) {
      if (!NetComm::IsConnected(p)) s.done &= ~Bit(p);
    }
    s.target = NextTarget(s.done, -1, kSlots);
    if (s.target < 0) return Enter(NetQOS::kSendEach);
    s.sent = s.answers = 0;
    s.sum = 0.0f;
    s.outstanding = -1;
    EmptyListener();
  }
  Listen();
  while (NetPacket* p = NetComm::Recv(kPktQosAnswer)) {
    const uint8_t* b = PayloadOf(p, 2);
    // The type, the sender and the number must all match, so a late answer to a ping already given
    // up does not spoil the next time.
    if (b != nullptr && b[0] == NetQOS::kPingEach && p->GetPeer() == s.target &&
        LowByteIs(s.outstanding, b[1])) {
      const float rtt = netTime - s.sendTime;
      s.minimum = s.answers == 0 ? rtt : std::min(s.minimum, rtt);
      s.maximum = s.answers == 0 ? rtt : std::max(s.maximum, rtt);
      s.sum += rtt;
      ++s.answers;
      s.outstanding = -1;
    }
    NetPacket::Free(p);
  }
  if (s.outstanding >= 0 && netTime - s.sendTime > kPingTimeout) s.outstanding = -1;
  if (CheckDisconnect() || s.outstanding >= 0) return;
  if (s.sent >= kPings) {
    // A player who answered none of the eight is entered at 250 ms and stays unmarked, so a later
    // pass can try again.
    const float mean = s.answers > 0 ? s.sum / float(s.answers) : 0.25f;
    // The network clock runs on the time base's ticks, a little off whole microseconds: the
    // mean is rounded to the nearest millisecond (an eighth of a second must not read 124).
    NetComm::SetPing(s.target, int(std::floor(double(mean) * 1000.0 + 0.5)));
    if (s.answers > 0) s.done |= Bit(s.target);
    // The search starts from slot 0 and leaves out the present target as well as those done, so an
    // earlier player who stayed silent can come up again.
    const int next = NextTarget(s.done | Bit(s.target), -1, kSlots);
    if (next < 0) return Enter(NetQOS::kSendEach);
    s.target = next;
    s.sent = s.answers = 0;
    s.sum = 0.0f;
  }
  s.outstanding = ++s.sequence;
  ++s.sent;
  s.sendTime = netTime;
  SendProbe(s.target, NetQOS::kPingEach, s.outstanding);
}

// Clearing both arrays keeps echoes meant for the previous target from being credited to this one.
// The sequence counter runs on.
void ResetEach(int target) {
  SendEach& s = gEach;
  s.target = target;
  s.start = netTime;
  s.confirmed = s.sent = s.answers = 0;
  for (Slot& slot : s.probes) slot = Slot{};
  for (Slot& slot : s.tags) slot = Slot{};
  s.tagIndex = 0;
}

// Keeps up to eight full-size probes in flight to one player until sixteen have gone out, then
// turns the confirmed bytes into that player's downstream rate.
void SendEachStep() {
  SendEach& s = gEach;
  const int connected = ConnectedCount();
  if (gFirstTime) {
    gFirstTime = false;
    if (connected == 0) return Enter(NetQOS::kSendAll);
    s.connected = connected;
    ResetEach(NextTarget(s.done, -1, kSlots));
    if (s.target < 0) return Enter(NetQOS::kSendAll);
    EmptyListener();
  }
  // Catches a change in the number of players, including the loss of one not yet marked done,
  // which CheckDisconnect does not look at.
  if (connected != s.connected) return Enter(NetQOS::kPingEach);
  RenewFiller();
  Listen();
  while (NetPacket* p = NetComm::Recv(kPktQosAnswer)) {
    const uint8_t* b = PayloadOf(p, 6);
    if (b != nullptr && b[0] == NetQOS::kSendEach && p->GetPeer() == s.target) {
      for (Slot& slot : s.probes) {
        if (LowByteIs(slot.sequence, b[1])) {
          ++s.answers;
          s.confirmed += slot.length;
          slot = Slot{};
          break;
        }
      }
      // The peer repeats its last four tags in every answer, so a tag is freed as soon as it is
      // credited; otherwise the same packet would count several times.
      for (int i = 0; i < 4; ++i) {
        for (Slot& tag : s.tags) {
          if (LowByteIs(tag.sequence, b[2 + i])) {
            s.confirmed += tag.length;
            tag = Slot{};
          }
        }
      }
    }
    NetPacket::Free(p);
  }
  for (Slot& slot : s.probes) {
    if (slot.sequence >= 0 && netTime - slot.sendTime > kProbeTimeout) slot = Slot{};
  }
  if (CheckDisconnect()) return;
  for (Slot& slot : s.probes) {
    if (s.sent >= kEachProbes) break;
    if (slot.sequence >= 0) continue;
    slot.sequence = ++s.sequence & 0xFF;
    slot.length = kProbeWire;
    slot.sendTime = netTime;
    ++s.sent;
    SendProbe(s.target, NetQOS::kSendEach, slot.sequence);
  }
  const bool outstanding = std::any_of(std::begin(s.probes), std::end(s.probes),
                                       [](const Slot& slot) { return slot.sequence >= 0; });
  // The rate is worked out when all sixteen are sent and each has been answered or has timed out.
  if (s.sent < kEachProbes || outstanding) return;
  const float elapsed = std::max(netTime - s.start, 0.001f);
  // Bytes to bits per second: 16 probes of 1003 bytes confirmed in 0.5 s give 16048 x 8 / 0.5 =
  // 256768. The cap is applied as a float, before the conversion to int.
  const int rate = int(std::min(float(s.confirmed) * 8.0f / elapsed, float(kMaxRate)));
  int up = 0, down = 0;
  NetComm::GetBandwidth(s.target, up, down);
  NetComm::SetBandwidth(s.target, up, rate);
  gChanged = true;
  if (s.answers > 0) s.done |= Bit(s.target);
  const int next = NextTarget(s.done, s.target, std::min(netCurMaxPlayers, kSlots));
  if (next < 0) return Enter(NetQOS::kSendAll);
  ResetEach(next);
}

void SendAllStep() {
  SendAll& s = gAll;
  int connected = 0, remote = 0;
  for (int p = 0; p < kSlots; ++p) {
    if (!NetComm::IsConnected(p)) continue;
    ++connected;
    if (NetComm::GetPipe(p) == 1) ++remote;
  }
  int up = 0, down = 0;
  NetComm::GetBandwidth(kHost, up, down);
  // Outside the shell nothing is measured: the upstream is a fixed 49152 for each pipe 1 player,
  // so 147456 for three, and the state goes straight to kDone.
  if (!gIsShell) {
    if (remote > 0) up = 49152 * remote;
    NetComm::SetBandwidth(kHost, up, down);
    return Enter(NetQOS::kDone);
  }
  if (gFirstTime) {
    gFirstTime = false;
    s.connected = connected;
    s.start = netTime;
    s.confirmed = 0.0f;
    for (PerPlayer& p : s.players) p = PerPlayer{};
    EmptyListener();
    // With no pipe 1 player there is nothing to load. The upstream becomes the best downstream of
    // the other players if that is above 65536, else the local player's own unless it equals
    // kMaxRate, else it stays as it was.
    if (remote == 0) {
      int best = 0;
      for (int p = 0; p < kSlots; ++p) {
        if (!NetComm::IsConnected(p) || NetComm::GetLocalIndex(0) == p) continue;
        int pu = 0, pd = 0;
        NetComm::GetBandwidth(p, pu, pd);
        best = std::max(best, pd);
      }
      int own = kMaxRate;
      if (NetComm::GetLocalIndex(0) >= 0) {
        int ou = 0;
        NetComm::GetBandwidth(NetComm::GetLocalIndex(0), ou, own);
      }
      if (best > 65536) {
        up = best;
      } else if (own != kMaxRate) {
        up = own;
      }
      NetComm::SetBandwidth(kHost, up, down);
      ApplyOverrides();
      gChanged = true;
      return Enter(NetQOS::kDone);
    }
    // A provisional upstream for the length of the test; the measured rate replaces it at the end.
    NetComm::SetBandwidth(kHost, 3145728, down);
    gChanged = true;
  }
  if (CheckDisconnect()) return;
  if (connected != s.connected) return Enter(NetQOS::kPingEach);
  RenewFiller();
  Listen();
  while (NetPacket* p = NetComm::Recv(kPktQosAnswer)) {
    const uint8_t* b = PayloadOf(p, 6);
    const int from = p->GetPeer();
    if (b != nullptr && b[0] == NetQOS::kSendAll && from < kSlots) {
      PerPlayer& pp = s.players[from];
      for (Slot& slot : pp.probes) {
        if (LowByteIs(slot.sequence, b[1])) {
          slot = Slot{};
          s.confirmed += float(kProbeWire);
          break;
        }
      }
      for (int i = 0; i < 4; ++i) {
        for (Slot& tag : pp.tags) {
          if (LowByteIs(tag.sequence, b[2 + i])) {
            s.confirmed += float(tag.length);
            tag = Slot{};
          }
        }
      }
    }
    NetPacket::Free(p);
  }
  int outstanding = 0;
  for (PerPlayer& pp : s.players) {
    for (Slot& slot : pp.probes) {
      // Expired probes are freed before the count, so that their places can be filled again in
      // this same step.
      if (slot.sequence >= 0 && netTime - slot.sendTime > kProbeTimeout) slot = Slot{};
      outstanding += slot.sequence >= 0 ? 1 : 0;
    }
  }
  if (netTime - s.start <= kSendAllSeconds) {
    // Fills up to sixteen places shared by all players. Each goes to the player whose newest
    // pending probe is oldest: with newest sends at 12.0 and 11.5 the second is chosen, and then
    // the first. A player with nothing pending counts as 0 and so comes early.
    while (outstanding < kAllOutstanding) {
      int chosen = -1;
      float oldest = 0.0f;
      Slot* free = nullptr;
      for (int p = 0; p < kSlots; ++p) {
        if (!NetComm::IsConnected(p) || NetComm::GetPipe(p) != 1) continue;
        PerPlayer& pp = s.players[p];
        Slot* candidate = nullptr;
        float latest = 0.0f;
        for (Slot& slot : pp.probes) {
          if (slot.sequence < 0 && candidate == nullptr) candidate = &slot;
          if (slot.sequence >= 0) latest = std::max(latest, slot.sendTime);
        }
        if (candidate != nullptr && (chosen < 0 || latest < oldest)) {
          chosen = p;
          oldest = latest;
          free = candidate;
        }
      }
      if (chosen < 0) break;
      PerPlayer& pp = s.players[chosen];
      // 0xFF would match an unfilled listener entry. From 254 the counter steps to 255 here and to
      // 256 below, which sends 0.
      if (((pp.sequence + 1) & 0xFF) == 0xFF) ++pp.sequence;  // a low byte of 0xFF is skipped
      free->sequence = ++pp.sequence & 0xFF;
      free->length = kProbeWire;
      free->sendTime = netTime;
      ++pp.sent;
      ++outstanding;
      SendProbe(chosen, NetQOS::kSendAll, free->sequence);
    }
    return;
  }
  const float elapsed = std::max(netTime - s.start, 0.001f);
  // For example, 800 confirmed probes are 802400 bytes, which over 8 s is 100300 bytes and so
  // 802400 bits per second.
  up = std::min(int(s.confirmed / elapsed) * 8, kMaxRate);
  NetComm::SetBandwidth(kHost, up, down);
  // Must follow SetBandwidth, because it reads the stored upstream back and may replace it.
  ApplyOverrides();
  gChanged = true;
  Enter(NetQOS::kDone);
}

void DoneStep() {
  if (gFirstTime) {
    gFirstTime = false;
    gDoneConnected = ConnectedCount();
  }
  if (CheckDisconnect()) return;
  if (ConnectedCount() != gDoneConnected) return Enter(NetQOS::kPingEach);
  while (NetPacket* p = NetComm::Recv(kPktQosAnswer)) NetPacket::Free(p);
}

}  // namespace

void NetQOS::Init() {
  gState = kIdle;
  gSaveChanged = false;
}

void NetQOS::Create(bool mission) {
  gIsShell = !mission;
  // The upstream override a lobby measured with passes through the journal, so that a
  // replayed lobby settles on the recorded upstream.
  if (gIsShell) VekJournal::PassThrough(NetQOS::netThrottle);
}

// A shell's measurement carries on through a reset.
void NetQOS::Reset() {
  if (!gIsShell) gState = kIdle;
}

void NetQOS::BeginShell() {
  Enter(kWaitHost);
  // Forgets who was measured, so everyone is done again; a plain return to kPingEach keeps these
  // marks.
  gPing.done = 0;
  gEach.done = 0;
}

void NetQOS::CancelGame() { BeginShell(); }

// Returns whether a bandwidth setting changed. With report false the change is also kept and given
// again by the next call with report true.
bool NetQOS::Update(bool report) {
  gChanged = false;
  if (report && gSaveChanged) {
    gChanged = true;
    gSaveChanged = false;
  }
  switch (gState) {
    case kWaitHost:
      if (NetComm::IsConnected(kHost)) Enter(IsHostLike() ? kPingEach : kListen);
      break;
    case kListen:
      Listen();
      break;
    case kPingEach:
      PingEach();
      break;
    case kSendEach:
      SendEachStep();
      break;
    case kSendAll:
      SendAllStep();
      break;
    case kDone:
      if (gIsShell) DoneStep();
      break;
    default:
      break;
  }
  if (!report) gSaveChanged = gSaveChanged || gChanged;
  return gChanged;
}

// A listener counts as done, since the host does the measuring. In the shell this is more than a
// query: DoneStep runs first and may restart the measurement when players came or went, and the
// answer is then false.
bool NetQOS::IsDone() {
  if (gState == kListen) return true;
  if (gState == kDone) {
    if (gIsShell) DoneStep();
    return gState == kDone;
  }
  return false;
}

int NetQOS::GetState() { return gState; }

void NetQOS::PacketIn(NetPacket* packet, int) {
  if (gState < kListen || gState > kSendAll) return;
  const int w = packet->wireStart;
  // Needs room for the two tag bytes and a packet header behind them; anything shorter or untagged
  // passes through unchanged.
  if (packet->end - w < 2 + NetPacket::kHeaderSize || packet->data[w] != kPktQosTag) return;
  gListen[gListenIndex] = packet->data[w + 1];
  gListenIndex = (gListenIndex + 1) & 3;
  // Steps over the tag, so that whoever handles the packet next finds its own kind byte at
  // wireStart.
  packet->wireStart = int8_t(w + 2);
}

// Tags packets bound for a player under measurement. The tag takes the two bytes before wireStart,
// so a packet without that room goes out untagged, and so do probes, which are already counted in
// their own slots.
void NetQOS::PacketOut(NetPacket* packet, int dest) {
  const int kind = packet->data[packet->wireStart];
  // A tagged packet goes out unscrambled: the kinds that must travel scrambled are never tagged
  // (a receiver drops them inside a tag, where nothing checks them).
  if (kind == kPktQosProbe || NetPacket::IsScrambledKind(kind) || packet->wireStart < 2) return;
  Slot* tag = nullptr;
  int sequence = 0;
  if (gState == kSendEach && dest == gEach.target) {
    sequence = ++gEach.sequence & 0xFF;
    // The ring holds four tags, as many as the peer echoes; a fifth overwrites the oldest, which
    // then earns no credit.
    tag = &gEach.tags[gEach.tagIndex];
    gEach.tagIndex = (gEach.tagIndex + 1) & 3;
  } else if (gState == kSendAll && dest >= 0 && dest < kSlots && NetComm::GetPipe(dest) == 1) {
    PerPlayer& pp = gAll.players[dest];
    if (((pp.sequence + 1) & 0xFF) == 0xFF) ++pp.sequence;
    sequence = ++pp.sequence & 0xFF;
    tag = &pp.tags[pp.tagIndex];
    pp.tagIndex = (pp.tagIndex + 1) & 3;
  }
  if (tag == nullptr) return;
  tag->sequence = sequence;
  // Taken before the tag is added, so its two bytes are not counted.
  tag->length = packet->WireLength();
  const int w = packet->wireStart - 2;
  packet->data[w] = kPktQosTag;
  packet->data[w + 1] = uint8_t(sequence);
  packet->wireStart = int8_t(w);
}
