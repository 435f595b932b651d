#pragma once
// NetQOS: the connection-quality test. Placeholder until the lobby is built: it tags nothing
// and measures nothing; the transport calls it at the points where the test hooks in.

class NetPacket;

class NetQOS {
 public:
  NetQOS() = delete;
  static void Create() {}
  static void Reset() {}
  // A received packet's quality tag (kind 23) would be read and stripped here.
  static void PacketIn(NetPacket*, int) {}
  // An outgoing packet would get its quality tag here.
  static void PacketOut(NetPacket*, int) {}
};
