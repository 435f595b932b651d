#pragma once
// NetQOS: the connection-quality test. While players wait in the lobby the host measures the
// round trip to every connected player (ping probes), the bandwidth to each player (send-each
// probes and tagged packets) and its total upstream to the players on another network
// (send-all probes); clients answer the probes. Results go into the connection layer's
// destination records. The host's state machine: 1 waiting for the host link, 3 PingEach,
// 4 SendEach, 5 SendAll, 6 Done; a client goes 1, 2 (Listen). A departure or arrival sends the
// host back to PingEach, where players already measured are skipped.
//
// Probe, answer and tag sequence numbers travel as one byte: every comparison uses the low
// byte. A tagged packet travels unscrambled, so only kinds that are not scrambled (outside 7 to
// 15) are tagged; the receive path drops a scrambled kind found inside a tag. All state is
// static. Main thread only.

#include <cstdint>

class NetPacket;

class NetQOS {
 public:
  NetQOS() = delete;

  enum State : int32_t { kIdle = 0, kWaitHost = 1, kListen = 2, kPingEach = 3, kSendEach = 4, kSendAll = 5, kDone = 6 };

  static void Init();
  static void Create(bool mission = false);
  static void Reset();
  static void BeginShell();
  static void EndShell() {}
  static void CancelGame();
  // One step of the state machine; whether a bandwidth changed (report false: the change is
  // kept for the next reporting step).
  static bool Update(bool report);
  static bool IsDone();
  // The receive hook: a quality tag (kind 23) is stripped in states 2 to 5.
  static void PacketIn(NetPacket* packet, int peer);
  // The send hook: tags a packet (not a probe, not a scrambled kind) to the player being
  // measured in states 4 and 5.
  static void PacketOut(NetPacket* packet, int dest);

  static int GetState();
  // The command line's overrides of the host's measured upstream ("/throttle" kilobits per
  // second, "/netplayers" players); 0 none.
  static int32_t netThrottle;
  static int32_t netMaxPlayersSupported;
};
