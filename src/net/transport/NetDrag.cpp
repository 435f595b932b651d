/*
 * Carries outgoing packets to the sockets or to a loop-back queue, at once or through a simulated
 * slow link. With drag on, a packet is stamped with the time its last bit would leave and waits in
 * a bandwidth queue. Update then moves due packets into a latency queue sorted by time, on to a
 * loss draw, and from there to delivery or back to the pool. Send measures against the clock of
 * the latest Update, so held traffic moves only while Update keeps being called.
 */
#include "net/transport/NetDrag.h"

#include <algorithm>
#include <bit>

#include "core/VekJournal.h"
#include "core/VekRandom.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSocket.h"

namespace {

bool gDragEnabled = false;
int32_t gDragBandwidth = 3000;
int32_t gDragLatency = 0;
int32_t gDragLoss = 0;

// Index 0 holds packets for the host's first local player, 1 those for its own host slot, 2 all
// others. Each has its own free-from time below, so loop traffic uses up none of the simulated
// link's bandwidth.
NetPktGroup gBandwidthQueue[3];
float gBandwidthAvailTime[3] = {};
NetPktGroup gLatencyQueue;
NetPktGroup gLossQueue;
NetPktGroup gLocalQueue;
float gThisDrag = 0.0f;
float gLastDrag = 0.0f;

// A held packet's due time and destination, in its decoded header bytes.
float HeldDue(const NetPacket* p) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= uint32_t(p->data[i]) << (8 * i);
  return std::bit_cast<float>(bits);
}
void SetHeldDue(NetPacket* p, float due) {
  const uint32_t bits = std::bit_cast<uint32_t>(due);
  for (int i = 0; i < 4; ++i) p->data[i] = uint8_t(bits >> (8 * i));
}
int HeldDest(const NetPacket* p) { return p->data[4]; }
// One byte holds the destination, so only values 0 to 255 come back unchanged.
void SetHeldDest(NetPacket* p, int dest) { p->data[4] = uint8_t(dest); }

// The primary host's own traffic: to host slot 0 and to its first local player. A relay's
// traffic to its own host slot still loops back on delivery, but it is dragged as any other.
bool IsHostLoop(int dest) {
  return netIsHost && (dest == NetComm::kHostBase || (dest >= 0 && dest == NetComm::GetLocalIndex(0)));
}

int QueueOf(int dest) {
  if (netIsHost && dest == NetComm::kHostBase) return 1;
  if (netIsHost && dest >= 0 && dest == NetComm::GetLocalIndex(0)) return 0;
  return 2;
}

NetPacket* Next(const NetPktGroup& list, const NetPacket* p) {
  return p == list.GetBack() ? nullptr : NetPacket::Get(p->next);
}

}  // namespace

namespace {
// A rate of zero or less would hold every packet forever, a latency below zero deliver a packet
// before its bandwidth let it go.
void HoldSettings() {
  gDragBandwidth = std::max(gDragBandwidth, 1);
  gDragLatency = std::max(gDragLatency, 0);
}
}  // namespace

void NetDrag::SetSettings(bool enabled, int32_t bandwidth, int32_t latency, int32_t loss) {
  gDragEnabled = enabled;
  gDragBandwidth = bandwidth;
  gDragLatency = latency;
  gDragLoss = loss;
  HoldSettings();
}

bool NetDrag::IsEnabled() { return gDragEnabled; }

// Latency comes first here but bandwidth comes first in SetSettings; all are integers, so a swap
// would still compile.
bool NetDrag::GetSettings(int& latency, int& bandwidth, int& loss) {
  latency = gDragLatency;
  bandwidth = gDragBandwidth;
  loss = gDragLoss;
  return gDragEnabled;
}

int NetDrag::Send(NetPacket* packet, int dest) {
  if (!gDragEnabled) return Deliver(packet, dest);
  const int q = QueueOf(dest);
  // A packet starts once the one before it in its queue has left, or at the last Update's clock if
  // that is later. At 3000 kilobits, 1000 bytes take 8000 / 3072000 s, about 2.6 ms, so two sent
  // together fall due after 2.6 and 5.2 ms.
  const float start = std::max(gBandwidthAvailTime[q], gThisDrag);
  const float rate = q < 2 ? float(kHostLoopRate) : float(gDragBandwidth) * 1024.0f;
  const int length = packet->WireLength();
  const float due = start + float(length * 8) / rate;
  SetHeldDue(packet, due);
  SetHeldDest(packet, dest);
  gBandwidthQueue[q].PushBack(packet);
  gBandwidthAvailTime[q] = due;
  return length;
}

void NetDrag::Update() {
  gThisDrag = NetComm::GetTime();
  gLastDrag = gThisDrag;
  for (NetPktGroup& queue : gBandwidthQueue) {
    while (NetPacket* p = queue.GetFront()) {
      // Due times never decrease within a bandwidth queue, so the first packet not yet due ends
      // the scan.
      if (HeldDue(p) > gThisDrag) break;
      queue.PopFront();
      const float latency = IsHostLoop(HeldDest(p)) ? 2.5f : float(gDragLatency);
      // Latency counts from the packet's bandwidth due time, not from this Update, so a late
      // Update does not lengthen it.
      const float due = HeldDue(p) + latency / 1000.0f;
      SetHeldDue(p, due);
      // Packets of all three queues merge here by due time; stepping past equal times keeps the
      // earlier arrival first.
      NetPacket* later = gLatencyQueue.GetFront();
      while (later != nullptr && HeldDue(later) <= due) later = Next(gLatencyQueue, later);
      gLatencyQueue.InsertBefore(later, p);
    }
  }
  while (NetPacket* p = gLatencyQueue.GetFront()) {
    if (HeldDue(p) > gThisDrag) break;
    gLossQueue.PushBack(gLatencyQueue.PopFront());
  }
  while (NetPacket* p = gLossQueue.PopFront()) {
    float r = 100.0f * VekRandom::_Global.GetFloat();
    VekValues::Check(kValuesFull, r);
    // With a loss of 5, a draw of 4.9 drops the packet and 5.0 delivers it.
    if (r < float(gDragLoss)) {
      NetPacket::Free(p);
    } else {
      Deliver(p, HeldDest(p));
    }
  }
  uint8_t marker = '#';
  VekValues::Check(kValuesFull, marker);
}

NetPacket* NetDrag::ReceiveLocal() { return gLocalQueue.PopFront(); }

// NetPacket::Alloc calls this when the pool runs dry, so an allocation can discard held packets.
// The free-from times stay, and later packets still wait out the bandwidth the discarded ones
// took.
void NetDrag::FreePackets() {
  for (NetPktGroup& queue : gBandwidthQueue) queue.Free();
  gLatencyQueue.Free();
  gLossQueue.Free();
  gLocalQueue.Free();
}

void NetDrag::Create(bool) {
  // The settings pass through the journal: a played-back run drags as the recorded one did.
  VekJournal::PassThrough(gDragEnabled);
  if (gDragEnabled) {
    VekJournal::PassThrough(gDragBandwidth);
    VekJournal::PassThrough(gDragLatency);
    VekJournal::PassThrough(gDragLoss);
    HoldSettings();  // a replayed journal's values are held as the command line's are
  }
  gLastDrag = NetComm::GetTime();
  for (NetPktGroup& queue : gBandwidthQueue) queue.Reset();
  gLatencyQueue.Reset();
  gLossQueue.Reset();
  gLocalQueue.Reset();
  for (float& t : gBandwidthAvailTime) t = 0.0f;
}

void NetDrag::Reset() {
  FreePackets();
  gThisDrag = 0.0f;
  gLastDrag = 0.0f;
  for (float& t : gBandwidthAvailTime) t = 0.0f;
}

// Takes ownership: a looped-back packet passes to gLocalQueue unscrambled and uncounted, any other
// is freed here once sent.
int NetDrag::Deliver(NetPacket* packet, int dest) {
  const bool toHostSlot = dest >= NetComm::kHostBase && dest - NetComm::kHostBase == netHostIndex;
  const bool toLocalPlayer =
      dest >= 0 && (dest == NetComm::GetLocalIndex(0) || dest == NetComm::GetLocalIndex(1));
  if (toHostSlot || toLocalPlayer) {
    const int length = packet->WireLength();
    gLocalQueue.PushBack(packet);
    return length;
  }
  const VekJournal* journal = VekJournal::Get(kJournalFrame);
  // Playback skips the sockets, but scrambling and byte counting still run as in a live run.
  const bool replaying = journal != nullptr && journal->Mode() == kJournalPlayback;
  const uint8_t* image = packet->WireImage();
  int32_t result = 0;
  if (image[0] == kPktVoice) {
    const uint16_t value = uint16_t(image[1] << 8 | image[2]);
    if (!replaying) result = NetSocket::SendVoiceSocket(dest, image, packet->WireLength(), value);
  } else {
    NetPacket::Encrypt(packet, NetComm::GetKey(dest));
    // Encrypt can move the wire start down by 4, so the image pointer taken above may be stale;
    // image and length are fetched again.
    if (!replaying) result = NetSocket::SendSocket(dest, packet->WireImage(), packet->WireLength());
  }
  const int length = packet->WireLength();
  NetComm::AddBytesSent(uint32_t(length));
  VekJournal::PassThrough(result);
  NetPacket::Free(packet);
  return length;
}

int NetDrag::GetHeldCount() {
  int n = gLatencyQueue.GetCount() + gLossQueue.GetCount();
  for (const NetPktGroup& queue : gBandwidthQueue) n += queue.GetCount();
  return n;
}
