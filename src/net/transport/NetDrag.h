#pragma once
// NetDrag: the last step of the send path, between the connection layer and the sockets.
// With drag off every packet is delivered at once; with drag on it imposes a simulated
// bandwidth, latency and loss on outgoing traffic (for testing play under a poor network).
// Delivery loops packets for this machine itself back to the receive pass, scrambles kinds 7
// to 15 and counts the bytes sent.
//
// A held packet keeps its due time (seconds of netTime) and its destination in its decoded
// header bytes. Loss draws come from the global generator (VekRandom::_Global), one per
// packet that reaches the loss step. Main thread only.

#include <cstdint>

class NetPacket;

class NetDrag {
 public:
  static constexpr int kHostLoopRate = 1572864;  // bits per second of the host's own traffic

  // The command line's settings: bandwidth in kilobits (1024 bits) per second, latency in
  // milliseconds, loss in percent of packets.
  static void SetSettings(bool enabled, int32_t bandwidth, int32_t latency, int32_t loss);
  static bool IsEnabled();
  // The settings in force (bandwidth, latency, loss as given); returns whether drag is on.
  static bool GetSettings(int& latency, int& bandwidth, int& loss);

  // Takes the packet: delivered at once (drag off) or held. Returns the wire length as it
  // stands once taken (with the scramble bytes when delivered at once).
  static int Send(NetPacket* packet, int dest);
  // Moves held packets along at the network clock; delivers or drops the due ones.
  static void Update();
  // The first looped-back packet, or null.
  static NetPacket* ReceiveLocal();
  static void FreePackets();
  static void Create(bool mission);
  static void Reset();
  static void BeginShell() {}
  static void EndShell() {}
  // Final delivery; returns the wire length sent or looped back.
  static int Deliver(NetPacket* packet, int dest);

  static int GetHeldCount();  // packets in the bandwidth, latency and loss queues
};
