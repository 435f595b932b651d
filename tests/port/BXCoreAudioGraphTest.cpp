#include "port/BXCoreAudioGraph.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "port/BXDirectSound.h"
#include "support/TempFolder.h"

namespace {

// SDL's "disk" driver writes what the device plays, in the device's format (interleaved
// stereo 32-bit floats at 44100 Hz), to a file, at the pace of a real device.
class DiskOutput {
 public:
  explicit DiskOutput(const std::string& file) : mFile(file) {
    Save("SDL_AUDIODRIVER", "disk");
    Save("SDL_DISKAUDIOFILE", file.c_str());
  }
  ~DiskOutput() {
    for (auto& [name, value] : mSaved) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
  }
  std::vector<float> Samples() const {
    std::ifstream in(mFile, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
  }

 private:
  void Save(const char* name, const char* value) {
    const char* old = getenv(name);
    mSaved.emplace_back(name, old ? old : "");
    setenv(name, value, 1);
  }
  std::string mFile;
  std::vector<std::pair<std::string, std::string>> mSaved;
};

IDirectSoundBuffer* MakeBuffer(IDirectSound8* device, uint32_t bytes) {
  WAVEFORMATEX format{1, 1, 44100, 88200, 2, 16, 0};
  _DSBUFFERDESC description{36, kDSBCAPS_CTRLPAN, bytes, 0, &format, {}};
  IDirectSoundBuffer* buffer = nullptr;
  device->CreateSoundBuffer(&description, &buffer, nullptr, false);
  return buffer;
}

TEST(SoundOutput, SoundAToneComesBackThroughTheDiskDriver) {
  TempFolder folder;
  DiskOutput disk(folder.File("out.raw"));
  IDirectSound8* device = BXCreateDirectSound8(false);
  ASSERT_NE(device, nullptr) << "the disk driver did not open";
  EXPECT_TRUE(gGraph.HasOutput());
  EXPECT_EQ(gGraph.OutputChannels(), 2u);

  // One second of a 1 kHz tone at half scale, played in a loop.
  IDirectSoundBuffer* buffer = MakeBuffer(device, 44100 * 2);
  ASSERT_NE(buffer, nullptr);
  BXCoreAudioBuffer* bus = buffer->mFirst;
  void* first = nullptr;
  uint32_t firstBytes = 0;
  ASSERT_EQ(bus->Lock(0, 44100 * 2, &first, &firstBytes, nullptr, nullptr), 0);
  std::vector<int16_t> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = int16_t(std::lround(16384.0 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 44100.0)));
  }
  std::memcpy(first, tone.data(), firstBytes);
  bus->Unlock(first, firstBytes, nullptr, 0);
  bus->Play(false, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  gGraph.DryMixer().SetRenderCallback(bus->bus, nullptr, nullptr);
  buffer->Release();
  device->Release();  // closes the output; the file is complete
  EXPECT_FALSE(gGraph.IsBuilt());

  std::vector<float> samples = disk.Samples();
  // The played stretch: from the first sound to the last.
  size_t begin = 0, end = samples.size() / 2;
  while (begin < end && samples[2 * begin] == 0.0f) ++begin;
  while (end > begin && samples[2 * (end - 1)] == 0.0f) --end;
  ASSERT_GT(end - begin, 44100u / 5) << "less than 0.2 s was played";
  size_t crossings = 0;
  double energy = 0.0;
  for (size_t i = begin; i < end; ++i) {
    const float left = samples[2 * i], right = samples[2 * i + 1];
    ASSERT_EQ(left, right);  // a 2D buffer is heard on both sides
    energy += double(left) * left;
    if (i > begin && (samples[2 * (i - 1)] < 0.0f) != (left < 0.0f)) ++crossings;
  }
  const double seconds = double(end - begin) / 44100.0;
  EXPECT_NEAR(crossings / 2.0 / seconds, 1000.0, 10.0);
  // The output sits 6 dB below the mix (half its level): a sine of amplitude 0.5 has the RMS
  // 0.5 / sqrt(2), so the output's is 0.25 / sqrt(2).
  constexpr double kHeadroom = 0.5;
  EXPECT_NEAR(std::sqrt(energy / double(end - begin)), kHeadroom * 0.5 / std::sqrt(2.0), 0.01);
}

TEST(SoundOutput, SoundAWriterRefillsAPlayingBufferWhileTheOutputRendersIt) {
  TempFolder folder;
  DiskOutput disk(folder.File("out.raw"));
  IDirectSound8* device = BXCreateDirectSound8(false);
  ASSERT_NE(device, nullptr) << "the disk driver did not open";
  const uint32_t bytes = 4096;
  IDirectSoundBuffer* buffer = MakeBuffer(device, bytes);
  ASSERT_NE(buffer, nullptr);
  BXCoreAudioBuffer* bus = buffer->mFirst;
  bus->Play(false, true);

  // The writer fills the whole ring with one value per pass, through a lock that wraps.
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread writer([&] {
    for (int16_t value = 1; !stop.load(); value = int16_t(value % 1000 + 1)) {
      void* first = nullptr;
      void* second = nullptr;
      uint32_t firstBytes = 0, secondBytes = 0;
      if (bus->Lock(1000, bytes, &first, &firstBytes, &second, &secondBytes) != 0) continue;
      std::vector<int16_t> fill((firstBytes + secondBytes) / 2, value);
      std::memcpy(first, fill.data(), firstBytes);
      std::memcpy(second, fill.data(), secondBytes);
      bus->Unlock(first, firstBytes, second, secondBytes);
      bus->SetSampleRate(value % 2 ? 44100.0 : 22050.0, false);  // the resampler too
      ++passes;
    }
  });
  // The output renders meanwhile; the writer goes on until it has refilled the ring often,
  // however slowly a busy machine lets it run.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  while (passes.load() <= 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  writer.join();
  gGraph.DryMixer().SetRenderCallback(bus->bus, nullptr, nullptr);
  buffer->Release();
  device->Release();
  EXPECT_GT(passes.load(), 10);

  // Every sample heard is one the writer wrote (or a mean of two, where resampled).
  std::vector<float> samples = disk.Samples();
  ASSERT_FALSE(samples.empty());
  for (float s : samples) {
    ASSERT_TRUE(std::isfinite(s));
    ASSERT_GE(s, 0.0f);
    ASSERT_LE(s, 1000.0f / 32768.0f);
  }
}

}  // namespace

namespace {

// Sound added after the mixers joins the output once, frame for frame, on top of the mix and
// below its headroom, later by the limiter's look-ahead; a queue past half a second drops its
// oldest frames, and an unbuilt graph keeps nothing.
TEST(SoundOutputAdded, AddedFramesJoinTheMixOnceAndTheOldestDropWhenFull) {
  BXCoreAudioGraph graph;
  std::vector<float> ramp(2 * 100);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 1000.0f;
  graph.AddAfterMix(ramp.data(), 100);
  EXPECT_EQ(graph.AddedFramesWaiting(), 0u);  // not built: dropped

  graph.Build(2);
  const size_t late = 2 * size_t(graph.LatencyFrames());
  ASSERT_GT(late, 0u);
  graph.AddAfterMix(ramp.data(), 100);
  std::vector<float> out(2 * 150 + late, -1.0f);
  graph.Render(out.data(), uint32_t(out.size() / 2));  // the mixers are silent
  for (size_t i = 0; i < late; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  for (size_t i = 0; i < ramp.size(); ++i) ASSERT_EQ(out[late + i], ramp[i] * BXCoreAudioGraph::kMixHeadroom) << i;
  for (size_t i = late + ramp.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_EQ(graph.AddedFramesWaiting(), 0u);

  // Overfull: a second more than fits, then a marked frame; the newest half second stays.
  // Each frame carries its number, small enough to stay below the output's threshold.
  const uint32_t limit = BXCoreAudioGraph::kAddedFrames;
  const auto mark = [](uint32_t f) { return float(f) * 1e-5f; };
  std::vector<float> many(2 * size_t(limit + 10));
  for (uint32_t f = 0; f < limit + 10; ++f) many[2 * f] = many[2 * f + 1] = mark(f);
  graph.AddAfterMix(many.data(), limit);
  graph.AddAfterMix(many.data() + 2 * size_t(limit), 10);
  EXPECT_EQ(graph.AddedFramesWaiting(), limit);
  std::vector<float> first(2 + late);
  graph.Render(first.data(), uint32_t(first.size() / 2));
  EXPECT_EQ(first[late], mark(10) * BXCoreAudioGraph::kMixHeadroom);  // frames 0 to 9 went
  graph.Close();
  EXPECT_EQ(graph.AddedFramesWaiting(), 0u);
}

}  // namespace
