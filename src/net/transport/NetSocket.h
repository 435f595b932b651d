#pragma once
// NetSocket: the game's UDP sockets on BSD sockets. One direct socket carries all unicast
// traffic; while a machine searches for or advertises LAN sessions, a broadcast send socket
// and a broadcast listen socket on a fixed port are open too. Every socket but the broadcast
// send socket is non-blocking; socket errors end a drain or give a -1 send result, nothing
// more.
//
// For tests, the environment read by StartSockets (or ReadEnvironment) overrides the ports
// and addresses:
//   KORVALEN_NET_DIRECT_PORT     the direct port base (3658)
//   KORVALEN_NET_BROADCAST_PORT  the broadcast port (3657)
//   KORVALEN_NET_BROADCAST_ADDR  the broadcast address (255.255.255.255)
//   KORVALEN_NET_OWN_ADDR        this machine's own address (else the host-name lookup)
//   KORVALEN_NET_LOOPBACK_ONLY   1: every send outside 127.0.0.0/8 is refused with a warning
// Main thread only.

#include <cstdint>

class NetSocket {
 public:
  static constexpr uint16_t kBroadcastPort = 3657;
  static constexpr uint16_t kDirectPort = 3658;
  static constexpr uint32_t kBroadcastAddr = 0xFFFFFFFFu;

  struct Settings {
    uint16_t directPort = kDirectPort;
    uint16_t broadcastPort = kBroadcastPort;
    uint32_t broadcastAddr = kBroadcastAddr;
    uint32_t ownAddr = 0;  // 0: the host-name lookup
    bool loopbackOnly = false;
  };
  static Settings& GetSettings();
  // Reads the overrides above into the settings (a malformed value is ignored with a warning).
  static void ReadEnvironment();

  static void StartSockets();
  // Once a frame (the mission frame's network step): a new frame's receive budget (RecvSockets).
  // Reads VekClock.
  static void UpdateSockets(bool, bool);
  // Opens the direct socket; returns its port, 0 when no port up to 65535 could be bound.
  // fixed: the base port; otherwise the base plus the last octet of this machine's address.
  // The port passes through the frame journal; while a journal is replayed no socket is
  // opened (nor a broadcast socket, nor closed): the port is the recorded one.
  static int OpenDirectSocket(bool fixed);
  static void CloseDirectSocket();
  static int GetDirectPort() { return GetDirectPortNumber(); }
  static int GetDirectPortNumber();  // the port the direct socket is bound to, 0 when closed
  static bool OpenBroadcastSockets();
  static void CloseBroadcastSockets();
  static bool IsBroadcastOpen();
  static void CloseSocket(int dest);
  // Sends a wire image; destination 60 on the broadcast socket, any other to its address.
  // Bytes sent, or -1.
  static int SendSocket(int dest, const uint8_t* bytes, int length);
  static int SendVoiceSocket(int dest, const uint8_t* bytes, int length, uint16_t value);
  // Drains both sockets into pool packets and hands each to the connection layer: every
  // datagram waiting, unless a flood has used the frame's budget (detail/ReceiveBudget.h: 128
  // datagrams and 10 ms of VekClock a frame); UpdateSockets starts a frame, so does 1/30 s of
  // VekClock without one.
  static void RecvSockets();
  // The first private address (10/8, 172.16/12, 192.168/16) the host-name lookup lists (the
  // override when it is one); 0 when there is none. Journalled: a replay takes the recorded
  // address.
  static uint32_t GetFirstPrivateAddress();
  // Stands for the host-name lookup when set (tests): fills at most max addresses, returns
  // how many. The override above still wins.
  static inline int (*sLookUpHook)(uint32_t* out, int max) = nullptr;
  // The last IPv4 address the host-name lookup lists (the override when set); 0 when the
  // lookup fails. Journalled like GetFirstPrivateAddress.
  static uint32_t GetLastOwnAddress();
};
