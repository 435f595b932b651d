// Packet groups: a message of bit fields, quantised floats and a byte run encoded into pool
// packets and scrambled, then unscrambled and read back, beside memcpy of the same payload
// bytes in the same run. Counters give packets and bytes (payload) per second.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchRatios.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"

namespace {

bench::Ratio sEncode("BM_NetEncode", "BM_Memcpy");
bench::Ratio sDecode("BM_NetDecode", "BM_Memcpy");

constexpr int kRecords = 100;
constexpr uint32_t kKey = 0x5A17C3E9u;

// 100 records of 88 bits (a 5-bit tag, three positions, an angle, a unit value), then a
// 300-byte run: about 1,400 payload bytes in two packets.
void WriteMessage(NetPktGroup& g, const uint8_t* run) {
  g.BeginWrite();
  for (int i = 0; i < kRecords; ++i) {
    const float f = float(i) * 0.37f;
    g.WriteBits(uint32_t(i), 5);
    WriteFixed(PositionXZConvert{}, g, f * 40.0f);
    WriteFixed(PositionYConvert{}, g, f);
    WriteFixed(PositionXZConvert{}, g, -f * 30.0f);
    WriteFixed(AngleConvert{}, g, f * 0.05f);
    WriteFixed(UnitConvert{}, g, 0.5f);
  }
  g.WriteBytes(run, 300);
  g.EndWrite();
}

float ReadMessage(NetPktGroup& g, uint8_t* run) {
  float sum = 0.0f;
  g.BeginRead();
  for (int i = 0; i < kRecords; ++i) {
    float v = 0.0f;
    sum += float(g.ReadBits(5));
    ReadFixed(PositionXZConvert{}, g, v);
    sum += v;
    ReadFixed(PositionYConvert{}, g, v);
    sum += v;
    ReadFixed(PositionXZConvert{}, g, v);
    sum += v;
    ReadFixed(AngleConvert{}, g, v);
    sum += v;
    ReadFixed(UnitConvert{}, g, v);
    sum += v;
  }
  g.ReadBytes(run, 300);
  return sum;
}

// The header a sender puts in front of each payload, then the scramble.
void Seal(NetPacket* p, uint8_t index, uint8_t count) {
  const int w = p->payloadStart - NetPacket::kHeaderSize;
  p->wireStart = int8_t(w);
  p->data[w] = kPktMoves;
  p->data[w + 1] = 0;
  p->data[w + 2] = 1;
  p->data[w + 3] = index;
  p->data[w + 4] = count;
  NetPacket::Encrypt(p, kKey);
}

int PayloadBytes(const NetPktGroup& g) {
  int n = 0;
  for (NetPacket* p = g.GetFront(); p; p = p == g.GetBack() ? nullptr : NetPacket::Get(p->next))
    n += p->end - p->payloadStart;
  return n;
}

void Count(benchmark::State& state, int packets, int bytes) {
  state.counters["packets/s"] =
      benchmark::Counter(double(packets) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}

void BM_NetEncode(benchmark::State& state) {
  NetPacket::Create();
  std::vector<uint8_t> run(300, 0x5C);
  int packets = 0, bytes = 0;
  for (auto _ : state) {
    NetPktGroup g;
    WriteMessage(g, run.data());
    packets = g.GetCount();
    bytes = PayloadBytes(g);
    uint8_t index = 0;
    for (NetPacket* p = g.GetFront(); p; p = p == g.GetBack() ? nullptr : NetPacket::Get(p->next))
      Seal(p, index++, uint8_t(packets));
    benchmark::DoNotOptimize(g.GetFront()->data);
  }
  Count(state, packets, bytes);
}
BENCHMARK(BM_NetEncode);

// The reference: the same payload bytes copied once.
void BM_Memcpy(benchmark::State& state) {
  NetPacket::Create();
  std::vector<uint8_t> run(300, 0x5C);
  NetPktGroup g;
  WriteMessage(g, run.data());
  const int packets = g.GetCount();
  const int bytes = PayloadBytes(g);
  const std::vector<uint8_t> source(size_t(bytes), 0x21);
  std::vector<uint8_t> target(static_cast<size_t>(bytes), 0);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), size_t(bytes));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  Count(state, packets, bytes);
}
BENCHMARK(BM_Memcpy);

void BM_NetDecode(benchmark::State& state) {
  NetPacket::Create();
  std::vector<uint8_t> run(300, 0x5C);
  NetPktGroup g;
  WriteMessage(g, run.data());
  const int packets = g.GetCount();
  const int bytes = PayloadBytes(g);
  std::vector<std::vector<uint8_t>> images;  // the scrambled wire images as received
  uint8_t index = 0;
  for (NetPacket* p = g.GetFront(); p; p = p == g.GetBack() ? nullptr : NetPacket::Get(p->next)) {
    Seal(p, index++, uint8_t(packets));
    images.emplace_back(p->WireImage(), p->WireImage() + p->WireLength());
  }
  for (auto _ : state) {
    NetPktGroup in;
    for (const std::vector<uint8_t>& image : images) {
      NetPacket* p = NetPacket::Alloc();
      p->wireStart = NetPacket::kRecvStart;
      std::memcpy(p->data + p->wireStart, image.data(), image.size());
      p->end = int16_t(p->wireStart + int(image.size()));
      p = NetPacket::Decrypt(p, kKey);
      p->payloadStart = int8_t(p->wireStart + NetPacket::kHeaderSize);
      in.PushBack(p);
    }
    benchmark::DoNotOptimize(ReadMessage(in, run.data()));
  }
  Count(state, packets, bytes);
}
BENCHMARK(BM_NetDecode);
}  // namespace
