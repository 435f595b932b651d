#include "net/transport/NetSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/VekClock.h"
#include "core/VekError.h"
#include "core/VekJournal.h"
#include "net/transport/NetAddr.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "net/transport/detail/ReceiveBudget.h"

namespace {

NetSocket::Settings gSettings;
int gDirect = -1;
int gDirectPort = 0;
int gBroadcastSend = 0;
int gBroadcastListen = 0;

bool SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool IsLoopback(uint32_t ip) { return (ip >> 24) == 127; }

// The loopback-only switch: a send outside 127.0.0.0/8 is refused.
bool Allowed(uint32_t ip) {
  if (!gSettings.loopbackOnly || IsLoopback(ip)) return true;
  VEK_WARN("network send to %u.%u.%u.%u refused: only loopback addresses are allowed",
           ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
  return false;
}

bool ReadNumber(const char* name, unsigned long max, unsigned long& out) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (*end != '\0' || v > max) {
    VEK_WARN("%s is not a number up to %lu; ignored", name, max);
    return false;
  }
  out = v;
  return true;
}

bool ReadAddress(const char* name, uint32_t& out) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return false;
  in_addr a{};
  if (inet_pton(AF_INET, text, &a) != 1) {
    VEK_WARN("%s is not an IPv4 address; ignored", name);
    return false;
  }
  out = ntohl(a.s_addr);
  return true;
}

// While a journal is replayed no socket is opened or closed: the ports and addresses the
// recorded run was given come from the journal, and received datagrams from its records.
bool Replaying() {
  const VekJournal* frame = VekJournal::Get(kJournalFrame);
  return frame != nullptr && frame->Mode() == kJournalPlayback;
}
bool gReplayBroadcastOpen = false;

// This machine's IPv4 addresses as the host-name lookup lists them, at most max of them; the
// override stands for the whole list. 0 when the lookup fails.
int LookUpAddresses(uint32_t* out, int max) {
  if (gSettings.ownAddr != 0) {
    out[0] = gSettings.ownAddr;
    return 1;
  }
  if (NetSocket::sLookUpHook) return NetSocket::sLookUpHook(out, max);
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
  int count = 0;
  for (const addrinfo* a = found; a != nullptr && count < max; a = a->ai_next) {
    out[count++] = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
  }
  freeaddrinfo(found);
  return count;
}

constexpr int kMaxLookUp = 16;

// The first (first true) or the last address of the lookup; 0 when it fails.
uint32_t LookUpAddress(bool first) {
  uint32_t list[kMaxLookUp] = {};
  const int count = LookUpAddresses(list, kMaxLookUp);
  if (count <= 0) return 0;
  return first ? list[0] : list[count - 1];
}

uint32_t OwnAddress() { return LookUpAddress(true); }

void CloseFd(int& fd, int closed) {
  if (fd > 0) close(fd);
  fd = closed;
}

// What a frame's passes may read: every datagram waiting, a flood cut short (see the class).
ReceiveBudget gBudget;
bool gWarnedBudget = false;

// Drains one socket while the frame's budget lets the pass read: each datagram into a pool
// packet from offset 3. A datagram longer than 1009 bytes would arrive cut: it is dropped whole.
void Drain(int fd) {
  if (fd <= 0) return;
  while (gBudget.MayRead(VekClock::Now())) {
    NetPacket* p = NetPacket::Alloc();
    sockaddr_in source{};
    socklen_t size = sizeof source;
    const ssize_t n = recvfrom(fd, p->data + NetPacket::kRecvStart, NetPacket::kMaxRecv, MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&source), &size);
    if (n < 0) {
      NetPacket::Free(p);
      return;
    }
    gBudget.Counted();
    if (n == 0 || n > NetPacket::kMaxRecv) {
      NetPacket::Free(p);
      continue;
    }
    p->wireStart = NetPacket::kRecvStart;
    p->end = int16_t(NetPacket::kRecvStart + int(n));
    p->pos = p->wireStart;
    NetCommP::RecvPacket(p, source);
  }
}

// Whether a datagram waits on the socket (it stays there).
bool Waiting(int fd) {
  uint8_t byte = 0;
  return fd > 0 && recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
}

}  // namespace

NetSocket::Settings& NetSocket::GetSettings() { return gSettings; }

void NetSocket::ReadEnvironment() {
  unsigned long v = 0;
  if (ReadNumber("KORVALEN_NET_DIRECT_PORT", 65535, v) && v > 0) gSettings.directPort = uint16_t(v);
  if (ReadNumber("KORVALEN_NET_BROADCAST_PORT", 65535, v) && v > 0)
    gSettings.broadcastPort = uint16_t(v);
  uint32_t ip = 0;
  if (ReadAddress("KORVALEN_NET_BROADCAST_ADDR", ip)) gSettings.broadcastAddr = ip;
  if (ReadAddress("KORVALEN_NET_OWN_ADDR", ip)) gSettings.ownAddr = ip;
  if (ReadNumber("KORVALEN_NET_LOOPBACK_ONLY", 1, v)) gSettings.loopbackOnly = v == 1;
}

void NetSocket::StartSockets() { ReadEnvironment(); }

uint32_t NetSocket::GetFirstPrivateAddress() {
  uint32_t ip = 0;
  if (!Replaying()) {
    uint32_t list[kMaxLookUp] = {};
    const int count = LookUpAddresses(list, kMaxLookUp);
    for (int i = 0; i < count && ip == 0; ++i) {
      if (NetIsPrivateIp(list[i])) ip = list[i];
    }
  }
  VekJournal::PassThrough(ip);
  return ip;
}

uint32_t NetSocket::GetLastOwnAddress() {
  uint32_t ip = Replaying() ? 0 : LookUpAddress(false);
  VekJournal::PassThrough(ip);
  return ip;
}

namespace {
int OpenDirect(bool fixed) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    VEK_WARN("network: no UDP socket could be made (%s)", std::strerror(errno));
    return 0;
  }
  int port = gSettings.directPort;
  if (!fixed) port += int(OwnAddress() & 0xFF);
  for (;; ++port) {
    if (port > 65535) {
      VEK_WARN("network: no free UDP port from %d up; the direct socket stays closed",
               fixed ? int(gSettings.directPort) : int(gSettings.directPort + (OwnAddress() & 0xFF)));
      close(fd);
      return 0;
    }
    const sockaddr_in any = NetMakeAddr(INADDR_ANY, uint16_t(port));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0) break;
  }
  // The receive buffer is counted in the kernel's per-datagram memory, not in payload bytes: a
  // 32 KB buffer holds only about 80 move-sized datagrams, under a tenth of a second of a full
  // host's moves (49 clients at 20 a second), so one slow frame on the host would drop moves and
  // force turns. 256 KB holds about 600, some half a second of that host's traffic; a client,
  // sent far fewer datagrams, never fills it before the link times out. The system may cap it
  // lower (net.core.rmem_max).
  int receive = 262144;
  int send = 65536;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send, sizeof send);
  SetNonBlocking(fd);
  gDirect = fd;
  gWarnedBudget = false;
  return port;
}
}  // namespace

int NetSocket::OpenDirectSocket(bool fixed) {
  CloseDirectSocket();
  int32_t port = Replaying() ? 0 : OpenDirect(fixed);
  VekJournal::PassThrough(port);
  gDirectPort = port;
  return port;
}

void NetSocket::CloseDirectSocket() {
  CloseFd(gDirect, -1);
  gDirectPort = 0;
}

int NetSocket::GetDirectPortNumber() { return gDirectPort; }

bool NetSocket::OpenBroadcastSockets() {
  CloseBroadcastSockets();
  if (Replaying()) return gReplayBroadcastOpen = true;
  gBroadcastSend = socket(AF_INET, SOCK_DGRAM, 0);
  if (gBroadcastSend < 0) {
    gBroadcastSend = 0;
    return false;
  }
  int on = 1;
  setsockopt(gBroadcastSend, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const sockaddr_in to = NetMakeAddr(gSettings.broadcastAddr, gSettings.broadcastPort);
  connect(gBroadcastSend, reinterpret_cast<const sockaddr*>(&to), sizeof to);  // a failure is tolerated
  gBroadcastListen = socket(AF_INET, SOCK_DGRAM, 0);
  if (gBroadcastListen < 0) {
    gBroadcastListen = 0;
    return false;
  }
  setsockopt(gBroadcastListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in any = NetMakeAddr(INADDR_ANY, gSettings.broadcastPort);
  if (bind(gBroadcastListen, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    VEK_WARN("network: the broadcast port %d could not be bound (%s)", int(gSettings.broadcastPort),
             std::strerror(errno));
  }
  SetNonBlocking(gBroadcastListen);
  return true;
}

void NetSocket::CloseBroadcastSockets() {
  gReplayBroadcastOpen = false;
  CloseFd(gBroadcastSend, 0);
  CloseFd(gBroadcastListen, 0);
}

bool NetSocket::IsBroadcastOpen() { return gBroadcastSend > 0 || gReplayBroadcastOpen; }

void NetSocket::CloseSocket(int dest) {
  int& fd = NetCommP::GetSocket(dest);
  CloseFd(fd, 0);
}

int NetSocket::SendSocket(int dest, const uint8_t* bytes, int length) {
  if (dest == NetComm::kBroadcast) {
    if (gBroadcastSend <= 0 || !Allowed(gSettings.broadcastAddr)) return -1;
    return int(send(gBroadcastSend, bytes, size_t(length), 0));
  }
  const sockaddr_in* to = NetCommP::GetAddr(dest);
  if (to == nullptr || gDirect < 0 || !Allowed(NetAddrIp(*to))) return -1;
  return int(sendto(gDirect, bytes, size_t(length), 0, reinterpret_cast<const sockaddr*>(to),
                    sizeof *to));
}

int NetSocket::SendVoiceSocket(int dest, const uint8_t* bytes, int length, uint16_t) {
  return SendSocket(dest, bytes, length);
}

void NetSocket::UpdateSockets(bool, bool) { gBudget.StartFrame(VekClock::Now()); }

void NetSocket::RecvSockets() {
  gBudget.BeginPass(VekClock::Now());
  Drain(gDirect);
  if (gBroadcastSend > 0) Drain(gBroadcastListen);
  const uint64_t now = VekClock::Now();
  const bool cut = !gBudget.MayRead(now);
  gBudget.EndPass(now);
  if (cut && !gWarnedBudget && (Waiting(gDirect) || (gBroadcastSend > 0 && Waiting(gBroadcastListen)))) {
    gWarnedBudget = true;
    VEK_WARN("network: a flood: the frame read %d datagrams in %.1f ms and more are waiting; they wait "
             "for the next frame (warned once a socket)",
             gBudget.ReadThisFrame(), double(gBudget.SpentThisFrame()) / 1000.0);
  }
}
