/*
 * Builds, compares, transmits and parses machine addresses held as plain numbers. The constructor
 * sorts an address into the private or the public part, and GetAddr later picks the part to send
 * to. WriteAddr and ReadAddr must keep the same field order and widths, since the bit stream does
 * not name its fields.
 */
#include "net/transport/NetAddr.h"

#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"

bool NetIsPrivateIp(uint32_t ip) {
  // The 172 test compares the top 12 bits: 172.16 to 172.31 give 0xAC1, while 172.32 gives 0xAC2
  // and is public.
  return (ip >> 24) == 10 || (ip >> 20) == ((172u << 4) | 1u) || (ip >> 16) == ((192u << 8) | 168u);
}

NetAddr::NetAddr(uint32_t ip, uint32_t port, uint32_t overridePort) {
  const uint32_t p = overridePort != 0 ? overridePort : port;
  if (NetIsPrivateIp(ip)) {
    hasPrivate = true;
    privateIp = ip;
    privatePort = p;
  } else {
    publicIp = ip;
    publicPort = p;
  }
  publicPortValid = true;
}

sockaddr_in NetAddr::GetAddr(uint32_t ownPublicIp) const {
  if (hasPrivate && ownPublicIp == publicIp) {
    return NetMakeAddr(privateIp, uint16_t(privatePort));
  }
  if (hasPrivate && !publicPortValid) return NetMakeAddr(publicIp, uint16_t(negotiatedPort));
  return NetMakeAddr(publicIp, uint16_t(publicPort));
}

bool NetAddr::SameAs(const NetAddr& o) const {
  // publicPortValid and negotiatedPort take no part in this comparison, unlike in the defaulted
  // operator==.
  if (publicIp != o.publicIp || publicPort != o.publicPort || hasPrivate != o.hasPrivate) {
    return false;
  }
  return !hasPrivate || (privateIp == o.privateIp && privatePort == o.privatePort);
}

void WriteAddr(NetPktGroup& group, const NetAddr& addr) {
  group.WriteBits(addr.publicIp, 32);
  group.WriteBits(addr.publicPort & 0xFFFFu, 16);
  group.WriteBits(addr.hasPrivate ? 1 : 0, 1);
  if (!addr.hasPrivate) return;
  group.WriteBits(addr.publicPortValid ? 1 : 0, 1);
  group.WriteBits(addr.privateIp, 32);
  group.WriteBits(addr.privatePort & 0xFFFFu, 16);
}

// negotiatedPort is not on the wire, so it keeps the value addr had before.
void ReadAddr(NetPktGroup& group, NetAddr& addr) {
  addr.publicIp = group.ReadBits(32);
  addr.publicPort = group.ReadBits(16);
  addr.hasPrivate = group.ReadBits(1) != 0;
  if (addr.hasPrivate) {
    addr.publicPortValid = group.ReadBits(1) != 0;
    addr.privateIp = group.ReadBits(32);
    addr.privatePort = group.ReadBits(16);
  } else {
    // The short form names a plain public address, whose port is used as it is.
    addr.publicPortValid = true;
    addr.privateIp = addr.privatePort = 0;
  }
}

void WriteSessionId(NetPktGroup& group, NetSessionId id) { group.WriteBits(id, 32); }
void ReadSessionId(NetPktGroup& group, NetSessionId& id) { id = group.ReadBits(32); }

int64_t NetParseAddr(const char* text) {
  if (text == nullptr) return -1;
  uint32_t value = 0;
  int parts = 0;
  const char* c = text;
  for (;;) {
    if (*c < '0' || *c > '9') return -1;
    uint32_t part = 0;
    int digits = 0;
    while (*c >= '0' && *c <= '9') {
      part = part * 10 + uint32_t(*c - '0');
      if (++digits > 3 || part > 255) return -1;
      ++c;
    }
    value = (value << 8) | part;
    ++parts;
    // Leaves before a dot is accepted, so a fifth part fails the check below.
    if (parts == 4) break;
    if (*c != '.') return -1;
    ++c;
  }
  if (*c != '\0' && *c != ':') return -1;
  return int64_t(value);
}
