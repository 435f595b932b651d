// Buffer renderers: buffer sizes, the start rule (half a buffer or the stream's end), the queue
// that stops filling when full, silence on an underrun only with nothing queued, and the end.

#include <gtest/gtest.h>

#include <memory>

#include "OfflineSound.h"
#include "StreamFeed.h"
#include "port/BXDirectSound.h"
#include "sound/snd/SndDSBufferRenderer.h"
#include "sound/snd/SndSampleBankBase.h"

namespace {

using PS = Snd::SourceTransport::PlayState;

class SndDSBufferRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(out.Open());
    renderer = std::make_unique<Snd::DSBufferRenderer>();
    renderer->input = {&feed.ring, 0};
  }
  void TearDown() override { renderer.reset(); }
  // A 100 ms 44.1 kHz 16-bit mono 2D renderer: 8820 bytes.
  void Format() {
    ASSERT_TRUE(renderer->SetFormat(Snd::SampleInfo::kPCM16, 1, 44100, false, 100.0f, false,
                                    nullptr, 0, false));
  }
  bool PushBytes(uint32_t bytes, uint16_t flags = 0) {
    std::vector<int16_t> s(bytes / 2, 1000);
    return feed.Push(s, flags);
  }

  OfflineSound out;
  StreamFeed feed{8, 1024};
  std::unique_ptr<Snd::DSBufferRenderer> renderer;
};

}  // namespace

TEST_F(SndDSBufferRendererTest, SndDSBufferRendererSizesItsBufferFromLengthAndFormat) {
  Format();
  EXPECT_EQ(renderer->GetBufferSize(), 8820u);
  EXPECT_EQ(renderer->GetMinimumAdvance(), 441u);
  EXPECT_NEAR(renderer->GetBufferSizeMs(), 100.0f, 0.01f);
  // A device without hardware mixing buffers gets at least 500 ms.
  const uint32_t saved = Snd::Engine::smDirectSoundCaps.dwMaxHwMixingAllBuffers;
  Snd::Engine::smDirectSoundCaps.dwMaxHwMixingAllBuffers = 0;
  Format();
  EXPECT_EQ(renderer->GetBufferSize(), 44100u);
  Snd::Engine::smDirectSoundCaps.dwMaxHwMixingAllBuffers = saved;
  // No channels: unformatted.
  EXPECT_FALSE(renderer->SetFormat(Snd::SampleInfo::kPCM16, 0, 44100, false, 100.0f, false,
                                   nullptr, 0, false));
  EXPECT_FALSE(renderer->IsFormatted());
}

TEST_F(SndDSBufferRendererTest, SndDSBufferRendererPlayWaitsForHalfABufferUnlessTheLastPacketIsIn) {
  Format();
  renderer->node.Request(PS::kPlaying);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(PushBytes(1024));
  renderer->UpdateObject();
  renderer->UpdateObject();
  EXPECT_EQ(renderer->node.GetState(), PS::kStopped);  // 4096 of 8820 queued, short of half: waiting
  EXPECT_FALSE(renderer->GetDSBuffer().IsPlaying());
  ASSERT_TRUE(PushBytes(1024));
  renderer->UpdateObject();  // 5120 bytes written now
  renderer->UpdateObject();
  EXPECT_EQ(renderer->node.GetState(), PS::kPlaying);
  EXPECT_TRUE(renderer->GetDSBuffer().IsPlaying());

  // A short stream whose last packet is in starts at once.
  renderer->node.Request(PS::kStopped);
  renderer->UpdateObject();
  ASSERT_EQ(renderer->node.GetState(), PS::kStopped);
  ASSERT_TRUE(PushBytes(512, Snd::StreamPacket::kLast));
  renderer->node.Request(PS::kPlaying);
  renderer->UpdateObject();
  renderer->UpdateObject();
  EXPECT_EQ(renderer->node.GetState(), PS::kPlaying);
}

TEST_F(SndDSBufferRendererTest, SndDSBufferRendererAFullQueueStopsTheFilling) {
  Format();
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(PushBytes(1024));
  renderer->node.Request(PS::kPaused);  // pausing fills the device buffer first
  renderer->UpdateObject();
  EXPECT_EQ(renderer->GetQueuedAhead(), 8192u);
  EXPECT_EQ(renderer->node.GetState(), PS::kPausing);
  // Eight more packets, of which 628 bytes fit: four wait in the queue, four in their ring.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(PushBytes(1024));
  renderer->UpdateObject();
  EXPECT_EQ(renderer->GetQueuedAhead(), 8820u);
  EXPECT_EQ(renderer->GetQueuedPackets(), Snd::DSBufferRenderer::kQueueSlots);
  EXPECT_EQ(feed.ring.GetNumQueuedPackets(), 4u);
  renderer->UpdateObject();
  EXPECT_EQ(renderer->node.GetState(), PS::kPaused);  // full now
}

TEST_F(SndDSBufferRendererTest, SndDSBufferRendererAnUnderrunWritesSilenceOnlyWithNothingQueued) {
  Format();
  uint8_t area[64];
  std::memset(area, 0xAB, sizeof area);
  // Data still ahead of the cursor: nothing is written.
  ASSERT_TRUE(PushBytes(32));
  EXPECT_EQ(renderer->WriteData(area, 64, PS::kPlaying), 32u);
  EXPECT_EQ(area[40], 0xAB);
  // Nothing ahead: the rest is silence, counted as written.
  Snd::DSBufferRenderer idle;
  idle.input = {&feed.ring, 0};
  ASSERT_TRUE(idle.SetFormat(Snd::SampleInfo::kPCM16, 1, 44100, false, 100.0f, false, nullptr, 0, false));
  std::memset(area, 0xAB, sizeof area);
  EXPECT_EQ(idle.WriteData(area, 64, PS::kPlaying), 64u);
  EXPECT_EQ(area[0], 0);
  EXPECT_EQ(area[63], 0);
}

TEST_F(SndDSBufferRendererTest, SndDSBufferRendererPlaysItsPacketsOutAndStopsAtTheLast) {
  Format();
  std::vector<int16_t> tone = SineSamples(1000.0, 512);
  ASSERT_TRUE(feed.Push(tone));
  ASSERT_TRUE(feed.Push(tone, Snd::StreamPacket::kLast));
  renderer->node.Request(PS::kPlaying);
  for (int i = 0; i < 20; ++i) out.Pass();
  EXPECT_EQ(renderer->node.GetState(), PS::kStopped);
  // The tone reached the output, and the output is silent once it ended.
  EXPECT_GT(OfflineSound::Rms(out.left, 0, 1024), 0.1 * BXCoreAudioGraph::kMixHeadroom);
  EXPECT_LT(OfflineSound::Rms(out.left, out.left.size() - 735, out.left.size()), 1e-6);
}
