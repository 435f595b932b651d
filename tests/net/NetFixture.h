#pragma once
// A fresh transport for each test: the pool created anew, the network clock on a manual
// microsecond clock, drag off, loopback-only sends, and sockets closed at the end. Helpers
// own raw UDP sockets on 127.0.0.1 to play the peer.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "core/VekClock.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetDrag.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetSocket.h"
#include "support/TestPorts.h"

constexpr uint32_t kLocalHost = 0x7F000001u;  // 127.0.0.1

// A UDP socket of the test, bound to 127.0.0.1 on a free port (or the port given).
class PeerSocket {
 public:
  explicit PeerSocket(uint16_t port = 0, uint32_t ip = kLocalHost, bool reuse = false) {
    mFd = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    if (reuse) setsockopt(mFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = NetMakeAddr(ip, port);
    mBound = bind(mFd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    sockaddr_in got{};
    socklen_t size = sizeof got;
    getsockname(mFd, reinterpret_cast<sockaddr*>(&got), &size);
    mAddr = NetMakeAddr(kLocalHost, NetAddrPort(got));
  }
  ~PeerSocket() { close(mFd); }
  PeerSocket(const PeerSocket&) = delete;
  PeerSocket& operator=(const PeerSocket&) = delete;

  bool Bound() const { return mBound; }
  const sockaddr_in& Addr() const { return mAddr; }
  uint16_t Port() const { return NetAddrPort(mAddr); }

  void SendTo(uint16_t port, const std::vector<uint8_t>& bytes) const {
    const sockaddr_in to = NetMakeAddr(kLocalHost, port);
    sendto(mFd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // Every datagram waiting now (after a short wait for the first).
  std::vector<std::vector<uint8_t>> Drain(int waitMs = 50) const {
    std::vector<std::vector<uint8_t>> out;
    pollfd p{mFd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return out;
    for (;;) {
      uint8_t buffer[2048];
      const ssize_t n = recv(mFd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0) break;
      out.emplace_back(buffer, buffer + n);
    }
    return out;
  }

 private:
  int mFd = -1;
  bool mBound = false;
  sockaddr_in mAddr{};
};

// A free port with the next one free as well (for the port-search tests), outside the
// system's ephemeral range.
inline uint16_t FreePortPair() { return TestPortBlock(2); }

class NetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    VekClock::Install(&mClock);
    NetSocket::Settings& s = NetSocket::GetSettings();
    s = NetSocket::Settings{};
    s.loopbackOnly = true;
    s.ownAddr = kLocalHost;
    netEnabled = true;
    netInShell = false;
    netIsHost = false;
    netHostIndex = -1;
    netCurMaxPlayers = NetComm::kMaxPlayers;
    netCurMaxHosts = NetComm::kMaxHosts;
    NetComm::sSessionHooks = {};
    NetDrag::SetSettings(false, 3000, 0, 0);
    NetComm::Init();
    NetComm::Create(false);
    NetDrag::Create(false);
    NetComm::SetConnectType(2);
  }
  void TearDown() override {
    NetDrag::Reset();
    NetComm::Reset();
    NetSocket::CloseDirectSocket();
    NetSocket::CloseBroadcastSockets();
    for (int d = 0; d < NetComm::kDestCount; ++d) NetComm::Disconnect(d);
    NetComm::sSessionHooks = {};
    netEnabled = false;
    netIsHost = true;
    netHostIndex = 0;
    netCurMaxPlayers = 1;
    netCurMaxHosts = 1;
    VekClock::Install(nullptr);
  }

  // Moves the manual clock on and lets the network clock follow.
  void Advance(double seconds, bool clamp = false) {
    mClock.Advance(uint64_t(seconds * 1e6));
    NetComm::AdvanceTime(clamp);
  }

  // A datagram from an address, through the socket-free receive path.
  static void Receive(const std::vector<uint8_t>& bytes, const sockaddr_in& from) {
    NetCommP::RecvBytes(bytes, from);
  }

  // A lone packet with payload bytes, ready for NetComm::Send.
  static NetPacket* Lone(const std::vector<uint8_t>& payload) {
    NetPacket* p = NetPacket::Alloc();
    NetPacket::BeginWrite(p);
    p->Write(reinterpret_cast<const char*>(payload.data()), int(payload.size()));
    NetPacket::EndWrite(p);
    return p;
  }

  static std::vector<uint8_t> Payload(const NetPacket* p) {
    return {p->data + p->payloadStart, p->data + p->end};
  }

  VekManualClock mClock{1000000};
};
