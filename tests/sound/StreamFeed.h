#pragma once
// A producer ring of packets the test fills by hand: the input of a node under test.

#include <cstring>
#include <vector>

#include "sound/snd/SndStreamNode.h"

struct StreamFeed {
  StreamFeed(uint32_t count, uint32_t bytes) : packets(count), data(count, std::vector<uint8_t>(bytes)) {
    for (uint32_t i = 0; i < count; ++i) packets[i].data = data[i].data();
    ring.SetPackets(bytes, packets.data(), count);
  }
  ~StreamFeed() { ring.Flush(); }
  // Completes the next packet with `bytes`; false when the ring is full.
  bool Push(const void* bytes, uint32_t size, uint16_t flags = 0, uint32_t position = 0) {
    Snd::StreamPacket* p = ring.GetReadPacket();
    if (!p || size > data[0].size()) return false;
    std::memcpy(p->data, bytes, size);
    ring.PacketComplete(p, size, 0, flags & Snd::StreamPacket::kLast, flags & Snd::StreamPacket::kEndOfSegment,
                        position);
    return true;
  }
  bool Push(const std::vector<int16_t>& samples, uint16_t flags = 0, uint32_t position = 0) {
    return Push(samples.data(), uint32_t(samples.size() * 2), flags, position);
  }
  // Bytes i.. of value v + i.
  bool PushRamp(uint32_t size, uint8_t v, uint16_t flags = 0, uint32_t position = 0) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t(v + i);
    return Push(bytes.data(), size, flags, position);
  }

  std::vector<Snd::StreamPacket> packets;
  std::vector<std::vector<uint8_t>> data;
  Snd::StreamSourceProducer ring;
};

// The 16-bit samples of a packet.
inline std::vector<int16_t> Samples(const Snd::StreamPacket& p) {
  std::vector<int16_t> s(p.size / 2);
  std::memcpy(s.data(), p.data, s.size() * 2);
  return s;
}
