// Real voices: resampler steps, start positions, the play-state rules, and what they render
// offline in mix configurations 2 (a device buffer per voice) and 1 (the software output):
// frequency, direction, pan, stop, virtual voices beyond 32; in configuration 2 with bass
// management, the voices' bass on the software output's low-frequency channel.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "OfflineSound.h"
#include "SoundFixture.h"
#include "core/VekHash.h"
#include "port/BXDirectSound.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndSoftOutput.h"
#include "sound/snd/SndVoice.h"
#include "tools/sound/SampleBankWriter.h"
#include "tools/sound/SoundConfigWriter.h"
#include "support/LogCapture.h"

namespace {

using PS = Snd::SourceTransport::PlayState;

// Loads a level bank of one 16-bit tone and returns its sample.
const Snd::Sample* LoadToneBank(const char* name, double hz, uint32_t frames) {
  const std::vector<int16_t> tone = SineSamples(hz, frames);
  BankDesc bank{.id = VekHash(name).Get()};
  bank.samples = {SampleDesc{.id = VekHash(name).Get(), .rate = 44100,
                             .data = std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(tone.data()),
                                                          reinterpret_cast<const uint8_t*>(tone.data() + tone.size()))}};
  ChunkWriter chunk;
  WriteSampleBank(chunk, bank);
  WithChunk(chunk, [](VekFileChunk& c) { Snd::SampleBankBase::LoadBank(c, "test.lvl", false, 0); });
  return Snd::SampleBankBase::AllBanksFindSampleByHashID(VekHash(name).Get(), false);
}

// The samples of one channel of a split stereo device buffer, as floats.
std::vector<float> ChannelData(const BXCoreAudioBuffer* half) {
  std::vector<float> out;
  if (!half) return out;
  for (uint32_t at = 0; at + 2 <= half->description.bufferSize; at += 2) {
    int16_t s;
    std::memcpy(&s, half->data + at, 2);
    out.push_back(float(s) / 32768.0f);
  }
  return out;
}

class SndVoiceRenderTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(out.Open(GetParam()));
    ASSERT_EQ(Snd::Engine::GetMixConfig(), GetParam());
    Snd::Listener& l = Snd::EngineBase::smListeners[0];
    l.position = &origin;
    l.spacePosition = &origin;
    l.front = &front;  // as the camera manager sets it: the camera's Z axis
    l.up = &up;
    l.velocity = &origin;
    l.right = CrossProduct(up, front);
    l.SetInUse(true);
  }
  void TearDown() override {
    voices.clear();
    Snd::EngineBase::smListeners[0].SetInUse(false);
  }
  // A virtual voice of the engine playing `sample` (or about to, without `start`): 2D, or 3D
  // at `position`.
  Snd::VoiceVirtual& Play(const Snd::Sample& sample, float gain = 1.0f, const VekVector3* position = nullptr,
                          bool loop = false, bool start = true) {
    auto v = std::make_unique<Snd::VoiceVirtual>(0, Snd::EngineBase::GetVoiceVirtualManager(false), false);
    v->Set3DMode(position != nullptr);
    if (position) {
      v->source3D.position = position;
      v->values.properties3D.minDistance = 20.0f;
      v->values.properties3D.muteDistance = v->values.properties3D.maxDistance = 100.0f;
    }
    v->values.source.gain = gain;
    if (loop) v->values.source.flags |= Snd::Source::kLooping;
    v->SetSample(&sample);
    if (start) v->Play(true);
    voices.push_back(std::move(v));
    return *voices.back();
  }
  Snd::Sample Tone(double hz, uint32_t frames, uint32_t id = 1) {
    pcm.push_back(SineSamples(hz, frames));
    std::vector<int16_t>& s = pcm.back();
    return Snd::Sample(id, s.data(), uint32_t(s.size() * 2), frames, 44100.0f, Snd::SampleInfo::kPCM16, nullptr);
  }

  OfflineSound out;
  VekVector3 origin{0.0f, 0.0f, 0.0f};
  VekVector3 front{0.0f, 0.0f, 1.0f};
  VekVector3 up{0.0f, 1.0f, 0.0f};
  std::vector<std::vector<int16_t>> pcm;
  std::vector<std::unique_ptr<Snd::VoiceVirtual>> voices;
};

}  // namespace

TEST(SndVoice, SndVoiceStepFollowsRateAndPitchWithinItsLimits) {
  struct Case {
    uint32_t rate;
    float pitch;
    bool converted;
    uint32_t step;
  };
  const Case cases[] = {{44100, 1.0f, false, 0x10000}, {44100, 10.0f, false, 0x40000},
                        {44100, 0.001f, false, 0x28F}, {22050, 1.0f, false, 0x8000},
                        {22050, 10.0f, true, 0x10000}, {44100, 0.5f, true, 0x10000}};
  for (const Case& c : cases) {
    EXPECT_EQ(Snd::Voice::Step(c.rate, 44100, c.pitch, c.converted), c.step) << c.rate << " " << c.pitch;
  }
}

TEST(SndVoice, SndVoiceStartsInsideTheSampleInItsFrames) {
  struct Case {
    uint32_t frames, size, frameBytes, start;
  };
  const Case cases[] = {
      {2, 10, 4, 1},  // 4-byte frames: frame 2 lies in the last, partial frame
      {1, 10, 4, 1},  {3, 10, 4, 0},  // at or past the end
      {4, 10, 2, 4},  {5, 10, 2, 0},  {0, 10, 2, 0},
      {2, 12, 4, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Snd::Voice::ClampStart(c.frames, c.size, c.frameBytes), c.start)
        << c.frames << " " << c.size << " " << c.frameBytes;
  }
}

TEST(SndVoice, SndVoiceWithoutSoundAPlayingVoiceRequestsStop) {
  OfflineSound out;
  ASSERT_TRUE(out.Open(Snd::Engine::kMixNoOutput));
  Snd::Voice& v = Snd::EngineBase::smVoices[0];
  ASSERT_TRUE(v.IsInitialized());
  v.transport.SetPlayState(PS::kPlaying);
  v.Update(0.01f);  // the stop it asks for is applied in the same update
  EXPECT_EQ(v.transport.GetCurrentPlayState(), PS::kStopped);
}

// The engine's walk passes a voice at rest by. Connected without an output, a voice rests when
// nothing is asked of it, it is not playing, and nothing of its position or 3D mode changed; a
// voice never connected rests on the first two alone; with an output none rests.
TEST(SndVoice, SndVoiceRestsOnlyWhenAnUpdateWouldChangeNothing) {
  using T = Snd::SourceTransport;
  struct Case {
    uint16_t flags;
    uint32_t position;
    uint8_t mode3D;
    bool connected, unconnected;
  };
  const Case cases[] = {
      {T::kCurrentStopped, 0, 0, true, true},
      {0, 0, 0, true, true},
      {T::kCurrentPaused, 0, 0, true, true},
      {T::kCurrentPausing, 0, 0, true, true},
      {T::kCurrentStopped | T::kReportCurrent, 0, 0, true, true},
      {T::kCurrentPlaying, 0, 0, false, false},
      {T::kCurrentStopped | T::kRequestPlay, 0, 0, false, false},
      {T::kCurrentStopped | T::kRequestStop, 0, 0, false, false},
      {T::kCurrentPaused | T::kRequestPause, 0, 0, false, false},
      {T::kCurrentStopped | T::kPositionSet, 0, 0, false, true},
      {T::kCurrentStopped, 5, 0, false, true},
      {T::kCurrentStopped, 0, Snd::Source2D3D::k3DChanged, false, true},
      {T::kCurrentStopped, 0, Snd::Source2D3D::k3D | Snd::Source2D3D::kPrevious3D, true, true},
  };
  OfflineSound out;
  ASSERT_TRUE(out.Open(Snd::Engine::kMixNoOutput));
  Snd::Voice& connected = Snd::EngineBase::smVoices[0];
  ASSERT_TRUE(connected.IsInitialized());
  Snd::Voice unconnected;
  ASSERT_FALSE(unconnected.IsInitialized());
  const T savedTransport = connected.transport;
  const uint8_t savedMode = connected.values.mode3D;
  for (const Case& c : cases) {
    for (Snd::Voice* v : {&connected, &unconnected}) {
      v->transport.flags = c.flags;
      v->transport.position = c.position;
      v->values.mode3D = c.mode3D;
    }
    EXPECT_EQ(connected.IsAtRest(true), c.connected) << c.flags << " " << c.position << " " << int(c.mode3D);
    EXPECT_FALSE(connected.IsAtRest(false)) << c.flags;
    EXPECT_EQ(unconnected.IsAtRest(true), c.unconnected) << c.flags << " " << c.position << " " << int(c.mode3D);
    EXPECT_EQ(unconnected.IsAtRest(false), c.unconnected) << c.flags;
  }
  connected.transport = savedTransport;
  connected.values.mode3D = savedMode;
}

TEST_P(SndVoiceRenderTest, SndVoiceASampleChangeStopsThePlayingVoice) {
  Snd::Sample a = Tone(1000.0, 44100, 1), b = Tone(500.0, 44100, 2);
  Play(a);
  out.Frames(4);
  Snd::Voice& v = Snd::EngineBase::smVoices[0];
  ASSERT_EQ(v.transport.GetCurrentPlayState(), PS::kPlaying);
  v.SetSample(&b);
  v.Update(0.0f);
  EXPECT_EQ(v.transport.GetCurrentPlayState(), PS::kStopped);
}

TEST_P(SndVoiceRenderTest, SndVoiceRendersTheSampleAtItsPitch) {
  for (float pitch : {1.0f, 2.0f}) {
    Snd::Sample s = Tone(1000.0, 44100);
    Snd::VoiceVirtual& v = Play(s, 1.0f);
    v.values.source.pitch = pitch;
    v.values.source.flags |= Snd::Source::kPitchChanged;
    out.Clear();
    out.Frames(20);
    const size_t n = out.left.size();
    EXPECT_NEAR(OfflineSound::Frequency(out.left, n / 2, n), 1000.0 * pitch, 10.0) << pitch;
    EXPECT_NEAR(OfflineSound::Rms(out.left, n / 2, n), OfflineSound::Rms(out.right, n / 2, n), 1e-4);
    EXPECT_GT(OfflineSound::Rms(out.left, n / 2, n), 0.1) << pitch;
    v.Stop();
    out.Frames(10);
  }
}

TEST_P(SndVoiceRenderTest, SndVoiceA3DSourceIsHeardFromItsSide) {
  struct Case {
    VekVector3 position;
    int side;    // -1 louder left, 1 louder right, 0 balanced
    bool leans;  // off to a side by a little: heard on the other side too
  };
  // The listener hears along -Z (the camera's Z axis points behind it); +X is right. A source a
  // little off the line of sight, before or behind and whatever its height, leans to its side:
  // its direction is taken in the horizontal plane around the listener.
  const Case cases[] = {{{0, 0, -10}, 0, false}, {{-10, 0, 0}, -1, false}, {{10, 0, 0}, 1, false},
                        {{0, 0, 10}, 0, false},  {{3, 0, -10}, 1, true},   {{-3, 0, -10}, -1, true},
                        {{3, 0, 10}, 1, true},   {{-3, 1, 10}, -1, true}};
  for (const Case& c : cases) {
    Snd::Sample s = Tone(800.0, 44100);
    Snd::VoiceVirtual& v = Play(s, 1.0f, &c.position);
    out.Clear();
    out.Frames(20);
    const size_t n = out.left.size();
    const double l = OfflineSound::Rms(out.left, n / 2, n), r = OfflineSound::Rms(out.right, n / 2, n);
    const double near = c.side > 0 ? r : l, far = c.side > 0 ? l : r;
    EXPECT_GT(l + r, 0.1) << c.position.x << "," << c.position.z;
    if (c.side == 0) {
      EXPECT_NEAR(l, r, 0.05 * (l + r)) << c.position.z;
    } else if (c.leans) {
      EXPECT_GT(near, 1.2 * far) << c.position.x << "," << c.position.z;
      EXPECT_GT(far, 0.4 * near) << c.position.x << "," << c.position.z;
    } else {
      EXPECT_GT(near, 2.0 * far) << c.position.x;
    }
    v.Stop();
    out.Frames(10);
  }
}

TEST_P(SndVoiceRenderTest, SndVoiceA2DPanPlaysOnItsSide) {
  struct Case {
    float pan;
    bool left, right;
  };
  const Case cases[] = {{-1.0f, true, false}, {0.0f, true, true}, {1.0f, false, true}};
  for (const Case& c : cases) {
    Snd::Sample s = Tone(600.0, 44100);
    Snd::VoiceVirtual& v = Play(s);
    v.values.source2D.pan = c.pan;
    v.values.source2D.flags |= Snd::Source2D::kPanChanged;
    out.Clear();
    out.Frames(20);
    const size_t n = out.left.size();
    EXPECT_EQ(OfflineSound::Rms(out.left, n / 2, n) > 0.05, c.left) << c.pan;
    EXPECT_EQ(OfflineSound::Rms(out.right, n / 2, n) > 0.05, c.right) << c.pan;
    v.Stop();
    out.Frames(10);
  }
}

TEST_P(SndVoiceRenderTest, SndVoiceAStopIsSilentWithinAPassAndTheBuffer) {
  Snd::Sample s = Tone(1000.0, 44100 * 4);
  Snd::VoiceVirtual& v = Play(s);
  out.Frames(20);
  ASSERT_GT(OfflineSound::Rms(out.left, out.left.size() - 735, out.left.size()), 0.1);
  v.Stop();
  const size_t stopped = out.left.size();
  out.Frames(20);
  // A pass period (25 ms) plus the renderer's 100 ms buffer, with a frame of slack.
  const size_t limit = stopped + size_t(0.125 * 44100) + 735;
  EXPECT_LT(OfflineSound::Rms(out.left, limit, out.left.size()), 1e-6);
}

TEST_P(SndVoiceRenderTest, SndVoiceTheWeakestOf33LoopingSoundsIsSilentUntilAVoiceIsFree) {
  // 32 loud looping sounds take the 32 voices; a quiet 33rd plays on virtually.
  Snd::Sample loud = Tone(200.0, 4410, 1);
  std::vector<Snd::VoiceVirtual*> strong;
  for (int i = 0; i < 32; ++i) strong.push_back(&Play(loud, 0.02f + 0.001f * float(i), nullptr, true));
  Snd::Sample quiet = Tone(3000.0, 44100 * 4, 2);
  Snd::VoiceVirtual& weak = Play(quiet, 0.01f, nullptr, true);
  out.Frames(20);
  EXPECT_EQ(weak.GetVoice(), nullptr);
  size_t n = out.left.size();
  EXPECT_NEAR(OfflineSound::Frequency(out.left, n / 2, n), 200.0, 5.0);
  // The strongest stops: the weak sound is bound and heard, at its advanced position.
  strong.back()->Stop();
  out.Clear();
  out.Frames(30);
  ASSERT_NE(weak.GetVoice(), nullptr);
  EXPECT_GT(weak.GetVoice()->transport.position, 44100u / 3);
  for (int i = 0; i < 31; ++i) strong[i]->Stop();
  out.Clear();
  out.Frames(20);
  n = out.left.size();
  EXPECT_NEAR(OfflineSound::Frequency(out.left, n / 2, n), 3000.0, 30.0);
  EXPECT_GT(OfflineSound::Rms(out.left, n / 2, n), 0.002 * BXCoreAudioGraph::kMixHeadroom);
}

// Two looping tones on buses, their gains set from the buses every frame as the sound layer
// does: a fade of "music" to a quarter over a second, then "effects" playing ducks "music" to
// half over a second and lets it back over two. The rendered level of the music tone follows.
TEST_P(SndVoiceRenderTest, SndVoiceABusFadeAndADuckFollowTheirEnvelopes) {
  LoadMusicAndDuckingEffectsBuses();
  Snd::Bus* music = Snd::Bus::FindByHashID(VekHash("music").Get());
  Snd::Bus* effects = Snd::Bus::FindByHashID(VekHash("effects").Get());
  ASSERT_TRUE(music && effects);

  Snd::Sample musicTone = Tone(300.0, 44100, 1), effectsTone = Tone(2000.0, 44100, 2);
  Snd::SourceBus musicLink, effectsLink;
  musicLink.SetBus(music);
  effectsLink.SetBus(effects);
  Snd::VoiceVirtual& m = Play(musicTone, 0.5f, nullptr, true);
  musicLink.SetGain(m.values.source, 0.5f);
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      musicLink.Update(m.values.source, m.transport);
      out.Frame();
    }
  };
  // The music tone's level over the last tenth of a second.
  const auto level = [&] { return ToneLevel(out.left, out.left.size() - 4410, out.left.size(), 300.0); };
  frames(30);
  const double full = level();
  ASSERT_GT(full, 0.05);

  music->Fade(1.0f, 0.25f, -1.0f);
  std::vector<double> envelope;
  for (int i = 0; i < 12; ++i) {
    frames(6);
    envelope.push_back(level() / full);
  }
  for (size_t i = 1; i < envelope.size(); ++i) EXPECT_LE(envelope[i], envelope[i - 1] + 0.02) << i;
  EXPECT_GT(envelope[4], 0.4);  // under half a second in: on its way down
  EXPECT_LT(envelope[4], 0.9);
  frames(30);
  EXPECT_NEAR(level() / full, 0.25, 0.03);

  music->Fade(0.0f, 1.0f, -1.0f);
  frames(30);
  EXPECT_NEAR(level() / full, 1.0, 0.05);
  Snd::VoiceVirtual& e = Play(effectsTone, 0.2f, nullptr, true, false);
  effectsLink.Play(e.transport);  // the first source on "effects": the duck's attack
  e.Play(true);
  frames(30);
  const double halfway = level() / full;
  frames(60);
  EXPECT_GT(halfway, 0.55);
  EXPECT_LT(halfway, 0.95);
  EXPECT_NEAR(level() / full, 0.5, 0.04);
  effectsLink.Stop(e.transport);  // the last one stops: the release
  e.Stop();
  frames(60);
  const double releasing = level() / full;
  EXPECT_GT(releasing, 0.55);
  EXPECT_LT(releasing, 0.95);
  frames(90);
  EXPECT_NEAR(level() / full, 1.0, 0.05);
}

// The engine's configuration goes (a mission's end) while a sound of one of its banks still
// plays, its owner never having stopped it: the voices let the sample go before the bank is
// freed, fall silent and play on with the next sample they are given.
TEST_P(SndVoiceRenderTest, SndVoiceABankDestroyedUnderAPlayingVoiceIsLetGoFirst) {
  const Snd::Sample* sample = LoadToneBank("tone", 1000.0, 44100);
  ASSERT_NE(sample, nullptr);
  Snd::VoiceVirtual& v = Play(*sample, 0.5f, nullptr, true);
  out.Frames(10);
  ASSERT_NE(v.GetVoice(), nullptr);
  const Snd::VoiceBase* real = v.GetVoice();
  ASSERT_EQ(real->GetSample(), sample);

  Snd::EngineBase::DestroyAll();
  EXPECT_EQ(v.GetSample(), nullptr);
  EXPECT_EQ(real->GetSample(), nullptr);
  out.Clear();
  out.Frames(20);
  EXPECT_LT(OfflineSound::Rms(out.left, out.left.size() / 2, out.left.size()), 1e-6);

  Snd::Sample next = Tone(500.0, 44100, 2);
  Play(next, 0.5f);
  out.Clear();
  out.Frames(20);
  const size_t n = out.left.size();
  EXPECT_NEAR(OfflineSound::Frequency(out.left, n / 2, n), 500.0, 10.0);
}

using SndVoiceBassTest = SndVoiceRenderTest;

// With a 5.1 speaker set-up and bass management on, a 3D voice's bass reaches the software
// output's low-frequency channel (its second, the centre staying silent) through the 60 Hz
// low-pass: a 40 Hz tone is there, a 1 kHz tone is not; without bass management nothing is.
// Each chain has one reader: the voice's source advances with the time played, not twice as
// fast, and the bass source keeps step with it.
TEST_P(SndVoiceBassTest, SndVoiceWithBassManagementTheBassOfA3DVoiceReachesTheLowFrequencyChannel) {
  struct Case {
    const char* name;
    double hz;
    uint32_t speakers;
    bool bass;  // heard on the low-frequency channel
  };
  const Case cases[] = {{"low", 40.0, 6, true}, {"high", 1000.0, 6, false}, {"stereo", 40.0, 3, false}};
  Snd::SoftOutput* soft = Snd::Engine::GetSoftOutput();
  ASSERT_NE(soft, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Snd::Engine::SetSpeakerConfig(c.speakers);
    Snd::Engine::SetBassManagement(true);
    ASSERT_EQ(Snd::Engine::GetBassManagement(), c.speakers == 6);
    Snd::DSBuffer& device = soft->GetRenderer().GetDSBuffer();
    if (c.bass) {
      EXPECT_EQ(device.GetChannelMask(), 0xCu);
    }

    const Snd::Sample* sample = LoadToneBank(c.name, c.hz, 44100 * 4);
    ASSERT_NE(sample, nullptr);
    const VekVector3 right{10.0f, 0.0f, 0.0f};  // fully to one side: the bass speaker has none
    Snd::VoiceVirtual& v = Play(*sample, 1.0f, &right);
    out.Clear();
    out.Frames(40);
    ASSERT_NE(v.GetVoice(), nullptr);
    const auto* real = static_cast<const Snd::Voice*>(v.GetVoice());
    // The voice itself is heard as before, on its side, below the mix's headroom.
    EXPECT_NEAR(ToneLevel(out.right, out.right.size() / 2, out.right.size(), c.hz),
                0.5 * BXCoreAudioGraph::kMixHeadroom, 0.05);

    const std::vector<float> centre = ChannelData(device.First());
    const std::vector<float> lfe = ChannelData(device.Second());
    ASSERT_FALSE(lfe.empty());
    EXPECT_LT(OfflineSound::Rms(centre, 0, centre.size()), 1e-4);
    const double level = ToneLevel(lfe, 0, lfe.size(), c.hz);
    if (c.bass) {
      EXPECT_GT(level, 0.3);  // the 0.5 tone, a little under the cut-off's edge
    } else {
      EXPECT_LT(OfflineSound::Rms(lfe, 0, lfe.size()), 0.01);
    }
    // 40 frames of 735 played; the renderer writes at most its 100 ms ahead.
    const uint32_t played = 40 * OfflineSound::kFrameSamples;
    EXPECT_GE(real->GetSourcePosition(), played - 2 * OfflineSound::kFrameSamples);
    EXPECT_LE(real->GetSourcePosition(), played + 4410 + 2 * OfflineSound::kFrameSamples);
    EXPECT_EQ(real->IsBassPlaying(), c.speakers == 6);
    if (c.speakers == 6) {
      EXPECT_NEAR(double(real->GetBassPosition()), double(real->GetSourcePosition()), 4410.0 + 1470.0);
    }
    v.Stop();
    out.Frames(10);
    EXPECT_FALSE(real->IsBassPlaying());
    const std::vector<float> after = ChannelData(device.Second());
    EXPECT_LT(OfflineSound::Rms(after, 0, after.size()), 1e-3);
    Snd::Engine::SetBassManagement(false);
    Snd::EngineBase::DestroyAll();
  }
  Snd::Engine::SetSpeakerConfig(3);
}

// Bass management whose output cannot be made (the device refuses the buffer) says so and
// reports itself off: the 3D voices would otherwise look for a bass channel that is not there.
TEST_P(SndVoiceBassTest, SndVoiceBassManagementWithoutItsOutputStaysOff) {
  Snd::Engine::SetSpeakerConfig(6);
  LogCapture log;
  IDirectSound8* device = std::exchange(Snd::Engine::smDirectSound, nullptr);
  Snd::Engine::SetBassManagement(true);
  Snd::Engine::smDirectSound = device;
  EXPECT_FALSE(Snd::Engine::GetBassManagement());
  EXPECT_TRUE(log.Contains("bass management stays off")) << log.Count();
  Snd::Engine::SetSpeakerConfig(3);
}

INSTANTIATE_TEST_SUITE_P(SndVoiceBass, SndVoiceBassTest, ::testing::Values(Snd::Engine::kMixHardware));

INSTANTIATE_TEST_SUITE_P(SndVoiceMix, SndVoiceRenderTest,
                         ::testing::Values(Snd::Engine::kMixHardware, Snd::Engine::kMixSoftware),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return info.param == Snd::Engine::kMixSoftware ? std::string("SoftwareOutput")
                                                                          : std::string("DeviceBuffers");
                         });
