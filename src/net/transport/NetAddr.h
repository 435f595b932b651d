#pragma once
// NetAddr: a machine's address as the lobby passes it around, with a public part and a
// private part (a machine inside a private network) and a port learned by a connect attempt;
// NetSessionId, the 32-bit name of a hosted session. Both have a fixed wire form in the
// bit-packed groups (net/transport/NetPktGroup.h). Addresses and ports are plain numbers, the
// first octet most significant.

#include <netinet/in.h>

#include <cstdint>

class NetPktGroup;

// 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16.
bool NetIsPrivateIp(uint32_t ip);

struct NetAddr {
  uint32_t publicIp = 0;     // 0 when unknown
  uint32_t publicPort = 0;
  bool hasPrivate = false;
  uint32_t privateIp = 0;
  uint32_t privatePort = 0;
  bool publicPortValid = false;  // false: the negotiated port is used
  uint32_t negotiatedPort = 0;   // learned by a connect attempt; never transmitted

  NetAddr() = default;
  // A private ip fills the private part (has private set), any other the public part; the port
  // is overridePort when that is not 0. The public port counts as valid.
  NetAddr(uint32_t ip, uint32_t port, uint32_t overridePort);

  // The socket address to send to: the private part when this machine shares the target's
  // public address (ownPublicIp), else the public part with its port or the negotiated one.
  sockaddr_in GetAddr(uint32_t ownPublicIp) const;
  // Same address: public ip and port, the private flag and, with it, private ip and port.
  bool SameAs(const NetAddr& other) const;
  bool operator==(const NetAddr&) const = default;
};

using NetSessionId = uint32_t;

// The wire form: public ip (32), public port (16), has private (1); with it public port valid
// (1), private ip (32), private port (16). 49 or 98 bits.
void WriteAddr(NetPktGroup& group, const NetAddr& addr);
void ReadAddr(NetPktGroup& group, NetAddr& addr);
void WriteSessionId(NetPktGroup& group, NetSessionId id);
void ReadSessionId(NetPktGroup& group, NetSessionId& id);

// Dotted text ("%d.%d.%d.%d", digits and dots only, exactly three dots, each part 0..255; a
// ':' after the fourth part ends the address and what follows is ignored) as a number; -1 for
// anything else.
int64_t NetParseAddr(const char* text);
