// Device buffers of the sound output: rate and pan limits, gains sent once, channel masks, the
// software retry of a refused hardware buffer and the effect property sets of 3D buffers.

#include <gtest/gtest.h>

#include "OfflineSound.h"
#include "sound/snd/SndDSBuffer.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndSampleBankBase.h"

namespace {

class SndDSBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(out.Open()); }
  // A mono 16-bit buffer of 4096 bytes: 2D (pan control) or 3D.
  bool Make(Snd::DSBuffer& b, bool is3D, uint32_t flags = 0, bool retry = false) {
    return b.Create(false, Snd::SampleInfo::kPCM16, 1, 44100, 4096, is3D, false, flags, false,
                    true, nullptr, 0, retry);
  }
  OfflineSound out;
};

}  // namespace

TEST_F(SndDSBufferTest, SndDSBufferFrequencyIsHeldBetween100HzAndTheDevicesMaximum) {
  Snd::DSBuffer b;
  ASSERT_TRUE(Make(b, true));
  b.SetFrequency(false, 50);
  EXPECT_EQ(b.GetSentRate(), 100u);
  EXPECT_EQ(b.First()->description.sampleRate, 100u);
  b.SetFrequency(false, 200000);
  EXPECT_EQ(b.GetSentRate(), 96000u);
  b.SetFrequency(false, 22050);
  EXPECT_EQ(b.First()->description.sampleRate, 22050u);
}

TEST_F(SndDSBufferTest, SndDSBufferPanPlaysFullLeftOnTheLeftOnlyAndTheRestCentred) {
  struct Case {
    float pan;
    int32_t level;
    int32_t map0, map1;
  };
  const Case cases[] = {{-1.0f, -10000, 0, -1}, {-0.5f, -602, 0, 0}, {0.0f, 0, 0, 0},
                        {0.5f, 602, 0, 0},      {1.0f, 10000, -1, 0}};
  Snd::DSBuffer b;
  ASSERT_TRUE(Make(b, false));
  for (const Case& c : cases) {
    EXPECT_EQ(Snd::DSBuffer::PanLevel(c.pan), c.level) << c.pan;
    b.SetPan(c.pan);
    EXPECT_EQ(b.First()->sourceFormat.channelMap[0], c.map0) << c.pan;
    EXPECT_EQ(b.First()->sourceFormat.channelMap[1], c.map1) << c.pan;
  }
}

// A stereo buffer, played as two halves on a side each, pans as a mono one does: full left
// silences its right half, full right its left half, and centred both play.
TEST_F(SndDSBufferTest, SndDSBufferAStereoBufferPannedFullySilencesTheOtherSide) {
  Snd::DSBuffer b;
  ASSERT_TRUE(b.Create(false, Snd::SampleInfo::kPCM16, 2, 44100, 8192, false, false, 0, false, true,
                       nullptr, 0, false));
  ASSERT_NE(b.First(), nullptr);
  ASSERT_NE(b.Second(), nullptr);
  // A steady level in both halves.
  for (BXCoreAudioBuffer* half : {b.First(), b.Second()}) {
    auto* samples = reinterpret_cast<int16_t*>(half->data);
    for (uint32_t i = 0; i < half->description.bufferSize / 2; ++i) samples[i] = 8000;
  }
  b.SetGain(1.0f);
  ASSERT_TRUE(b.Play(false, true, 0, false, true));
  struct Case {
    float pan;
    bool left, right;  // heard on that side
  };
  for (const Case c : {Case{-1.0f, true, false}, Case{1.0f, false, true}, Case{0.0f, true, true}}) {
    SCOPED_TRACE(c.pan);
    b.SetPan(c.pan);
    out.Pass();  // what the output still held from before
    out.Clear();
    out.Pass();
    EXPECT_EQ(OfflineSound::Rms(out.left, 0, out.left.size()) > 0.01, c.left);
    EXPECT_EQ(OfflineSound::Rms(out.right, 0, out.right.size()) > 0.01, c.right);
  }
  b.Stop();
}

TEST_F(SndDSBufferTest, SndDSBufferAnEqualGainIsSentOnce) {
  Snd::DSBuffer b;
  ASSERT_TRUE(Make(b, true));
  const uint32_t sends = b.GetGainSends();  // creation sends silence
  EXPECT_EQ(b.GetSentLevel(), -10000);
  EXPECT_FLOAT_EQ(gGraph.DryMixer().Gain(b.First()->bus), -100.0f);
  b.SetGain(0.5f);
  b.SetGain(0.5f);
  b.SetGain(0.5005f);  // within 0.001
  EXPECT_EQ(b.GetGainSends(), sends + 1);
  EXPECT_EQ(b.GetSentLevel(), -602);
  EXPECT_FLOAT_EQ(gGraph.DryMixer().Gain(b.First()->bus), -6.02f);
  b.ResetGainInterpolation();  // marked dirty: sent again
  b.SetGain(0.5f);
  EXPECT_EQ(b.GetGainSends(), sends + 2);
}

TEST_F(SndDSBufferTest, SndDSBufferChannelMasksFollowChannelsAndSpeakers) {
  const uint32_t saved = Snd::EngineBase::smSpeakerConfig;
  Snd::EngineBase::smSpeakerConfig = 6;
  EXPECT_EQ(Snd::DSBuffer::ChannelMask(1, 0), 0x4u);
  EXPECT_EQ(Snd::DSBuffer::ChannelMask(6, 0), 0x3Fu);
  EXPECT_EQ(Snd::DSBuffer::ChannelMask(8, 0), 0xFFu);
  EXPECT_EQ(Snd::DSBuffer::ChannelMask(2, 0xC), 0xCu);
  Snd::EngineBase::smSpeakerConfig = 3;
  EXPECT_EQ(Snd::DSBuffer::ChannelMask(1, 0), 0x0u);
  EXPECT_EQ(Snd::DSBuffer::ChannelMask(2, 0), 0x3u);
  Snd::EngineBase::smSpeakerConfig = saved;
}

TEST_F(SndDSBufferTest, SndDSBufferARefusedHardwareBufferIsMadeInSoftware) {
  Snd::Engine::smAnswers.hardwareBuffers = Snd::Engine::smHardwareBuffersLive;  // no more
  Snd::DSBuffer refused, retried;
  EXPECT_FALSE(Make(refused, true, Snd::DSBuffer::kLocHardware, false));
  EXPECT_FALSE(refused.Exists());
  EXPECT_FALSE(refused.IsPlaying());
  ASSERT_TRUE(Make(retried, true, Snd::DSBuffer::kLocHardware, true));
  EXPECT_TRUE(retried.GetFlags() & Snd::DSBuffer::kLocSoftware);
  EXPECT_FALSE(retried.GetFlags() & Snd::DSBuffer::kLocHardware);
}

TEST_F(SndDSBufferTest, SndDSBufferPlayAndStopFollowTheDevice) {
  Snd::DSBuffer b;
  ASSERT_TRUE(Make(b, false));
  EXPECT_FALSE(b.IsPlaying());
  ASSERT_TRUE(b.Play(false, true, 0, false, true));
  EXPECT_TRUE(b.IsPlaying());
  EXPECT_TRUE(gGraph.DryMixer().HasRenderCallback(b.First()->bus));
  b.Stop();
  EXPECT_FALSE(b.IsPlaying());
  EXPECT_FALSE(gGraph.DryMixer().HasRenderCallback(b.First()->bus));
}

// A 3D buffer asked for its property set carries one (the renderers ask while the engine has
// hardware effects); a 2D buffer never does, and a buffer destroyed lets it go. The extensible
// format's channel mask stays with the buffer.
TEST_F(SndDSBufferTest, SndDSBufferPropertySetsAndChannelMasksOfTheBuffersMade) {
  struct Case {
    const char* what;
    uint32_t channels;
    bool is3D;
    bool propertySet;  // asked for
    uint32_t mask;     // given
    bool hasSet;
    uint32_t heldMask;
  };
  const Case cases[] = {
      {"3D with a property set", 1, true, true, 0, true, 0},
      {"3D without", 1, true, false, 0, false, 0},
      {"2D stereo asks in vain", 2, false, true, 0, false, 0x3},
      {"2D with the centre and low-frequency mask", 2, false, false, 0xC, false, 0xC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Snd::DSBuffer b;
    ASSERT_TRUE(b.Create(false, Snd::SampleInfo::kPCM16, c.channels, 44100, 4096, c.is3D, c.propertySet, 0, false,
                         false, nullptr, c.mask, false));
    EXPECT_EQ(b.GetPropertySet() != nullptr, c.hasSet);
    EXPECT_EQ(b.GetChannelMask(), c.heldMask);
    b.Destroy();
    EXPECT_EQ(b.GetPropertySet(), nullptr);
  }
}
