// The output engine: opening with the port layer's answers (mix configuration, voices, speaker
// configuration), closing, the device error texts, the hardware reverb record and the global
// reverb heard in the hardware mix; a soak of its threads, and a tone through SDL's disk driver.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OfflineSound.h"
#include "core/VekError.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndSpace.h"
#include "sound/snd/SndVoiceVirtual.h"
#include "tests/platform/ScopedEnvironment.h"

namespace {

std::vector<std::string> gMessages;
void Capture(const char* text) { gMessages.emplace_back(text); }

uint32_t UnlockedVoices() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < Snd::EngineBase::kVoiceCount; ++i) n += !Snd::EngineBase::smVoices[i].IsLocked();
  return n;
}

}  // namespace

TEST(SndEngine, SndEngineWithoutSoundOpensNoDeviceButTheEngineBaseAndTheFileThread) {
  OfflineSound out;
  ASSERT_TRUE(out.Open(Snd::Engine::kMixNoOutput));
  EXPECT_EQ(Snd::Engine::GetMixConfig(), Snd::Engine::kMixNoOutput);
  EXPECT_FALSE(Snd::Engine::HasOutput());
  EXPECT_EQ(Snd::Engine::smSampleRAM, nullptr);
  EXPECT_EQ(Snd::Engine::GetThreadUpdate().GetObjectCount(), 0u);  // no updater, no renderer
  EXPECT_TRUE(Snd::EngineBase::smOpened);
  EXPECT_TRUE(Snd::File::IsSystemOpen());
  EXPECT_FALSE(gGraph.IsBuilt());
}

TEST(SndEngine, SndEngineMixConfigurationAndVoicesFollowTheDevicesAnswers) {
  struct Case {
    uint32_t hardwareBuffers;
    uint32_t clearFlags;
    bool fallback;
    uint32_t mix;
    uint32_t voices;
    uint32_t updated;  // objects passed on the update thread
  };
  // The updater and one renderer per unlocked voice pass on the update thread; in
  // configuration 1 only the software output's renderer; in configuration 2 both, the
  // software output carrying the voices' bass.
  const Case cases[] = {
      {0xFFFFFFFFu, 0, false, 2, 32, 34},  // the probe makes 40: 32 voices
      {20, 0, false, 2, 12, 14},           // N buffers: N - 8 voices
      {14, 0, false, 2, 6, 8},
      {13, 0, false, 3, 32, 33},           // under 14 hardware buffers
      {13, 0, true, 1, 32, 1},             // ... with the software fall-back
      {0xFFFFFFFFu, 0x100, false, 3, 32, 33},  // no secondary mono buffers
  };
  for (const Case& c : cases) {
    OfflineSound out;
    Snd::Engine::smAnswers.hardwareBuffers = c.hardwareBuffers;
    Snd::Engine::smAnswers.clearCapsFlags = c.clearFlags;
    ASSERT_TRUE(out.Open(Snd::Engine::kMixHardware, c.fallback)) << c.hardwareBuffers;
    EXPECT_EQ(Snd::Engine::GetMixConfig(), c.mix) << c.hardwareBuffers;
    EXPECT_EQ(UnlockedVoices(), c.voices) << c.hardwareBuffers;
    EXPECT_NE(Snd::Engine::smSampleRAM, nullptr);
    EXPECT_EQ(Snd::Engine::GetThreadUpdate().GetObjectCount(), c.updated) << c.hardwareBuffers;
    EXPECT_EQ(Snd::Engine::GetSoftOutput() != nullptr, c.mix == 1 || c.mix == 2) << c.hardwareBuffers;
  }
}

TEST(SndEngine, SndEngineSpeakerConfigurationFollowsTheDevicesChannels) {
  struct Case {
    uint32_t channels;
    unsigned long code;
    uint32_t speakers;
  };
  const Case cases[] = {{1, 2, 1}, {2, 4, 3}, {4, 3, 5}, {6, 6, 6}, {3, 4, 3}, {5, 4, 3}};
  const uint32_t desired = guiDesiredChannelCount;
  guiDesiredChannelCount = 6;
  for (const Case& c : cases) {
    OfflineSound out;
    Snd::Engine::smAnswers.deviceChannels = c.channels;
    ASSERT_TRUE(out.Open());
    EXPECT_EQ(out.speakerCode, c.code) << c.channels;
    EXPECT_EQ(Snd::Engine::GetSpeakerConfig(), c.speakers) << c.channels;
  }
  guiDesiredChannelCount = desired;
}

TEST(SndEngine, SndEngineCloseJoinsTheUpdateAndFileThreads) {
  PlatformAudio::SetDeviceless(true);
  ASSERT_TRUE(Snd::Engine::Open(nullptr, Snd::Engine::kMixHardware, false, 100.0f, false, 44100,
                                32, nullptr));
  EXPECT_TRUE(Snd::Engine::GetThreadUpdate().IsStarted());
  EXPECT_TRUE(Snd::File::IsThreadRunningForTest());
  for (int i = 0; i < 5; ++i) Snd::Engine::Update(1.0f / 60.0f);
  Snd::Engine::Close();
  EXPECT_FALSE(Snd::Engine::GetThreadUpdate().IsStarted());
  EXPECT_FALSE(Snd::File::IsThreadRunningForTest());
  EXPECT_FALSE(Snd::Engine::HasOutput());
  EXPECT_FALSE(Snd::EngineBase::smOpened);
  PlatformAudio::SetDeviceless(false);
}

// The soft output's renderer starts the update thread before the engine base makes its voices
// and streams: they are made while the thread stands still, and it runs again afterwards.
TEST(SndEngine, SndEngineOpensItsVoicesWhileTheUpdateThreadStandsStill) {
  static int asserts = 0;
  asserts = 0;
  VekSetAssertHook([](const char*, int, const char*) { ++asserts; });
  PlatformAudio::SetDeviceless(true);
  for (const uint32_t mix : {Snd::Engine::kMixSoftware, Snd::Engine::kMixHardware}) {
    ASSERT_TRUE(Snd::Engine::Open(nullptr, mix, false, 100.0f, false, 44100, 32, nullptr)) << mix;
    EXPECT_TRUE(Snd::EngineBase::smOpened);
    EXPECT_TRUE(Snd::Engine::GetThreadUpdate().IsStarted()) << mix;
    EXPECT_FALSE(Snd::Engine::GetThreadUpdate().IsStill()) << mix;  // resumed
    Snd::Engine::Close();
  }
  PlatformAudio::SetDeviceless(false);
  VekSetAssertHook(nullptr);
  EXPECT_EQ(asserts, 0);
}

// Made before the engine opens, it is destroyed at exit after what the engine registers
// then: the engine's threads must be joined by that time, or they could still run a pass over
// objects the exit is destroying. Another status says which thread was left running.
struct ThreadsJoinedAtExit {
  ~ThreadsJoinedAtExit() {
    if (Snd::Engine::GetThreadUpdate().IsStarted()) std::_Exit(4);
    if (Snd::File::IsThreadRunningForTest()) std::_Exit(5);
  }
};

TEST(SndEngineExitTest, SndEngineExitWithoutCloseJoinsTheThreadsBeforeTheStaticsGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static ThreadsJoinedAtExit check;
        PlatformAudio::SetDeviceless(true);
        if (!Snd::Engine::Open(nullptr, Snd::Engine::kMixHardware, false, 100.0f, false, 44100,
                               32, nullptr)) {
          std::_Exit(6);
        }
        for (int i = 0; i < 3; ++i) Snd::Engine::Update(1.0f / 60.0f);
        std::exit(3);  // a fatal error's exit: no close
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(SndEngine, SndEnginePrintDSErrorPrintsEachCodesOwnText) {
  struct Case {
    uint32_t code;
    const char* text;  // null: nothing printed
  };
  const Case cases[] = {
      {0x80000009, "DirectSound Error: The request failed because access was denied.\n"},
      {0x8878000A, "DirectSound Error: The request failed because resources, such as a priority level, were already in use by another caller. \n"},
      {0x88780082, "DirectSound Error: The object is already initialized. \n"},
      {0x88780064, "DirectSound Error: The specified wave format is not supported.\n"},
      {0x887800D2, "DirectSound Error: The GUID specified in an audiopath file does not match a valid mix-in buffer.\n"},
      {0x88780096, "DirectSound Error: The buffer memory has been lost and must be restored.\n"},
      {0x887800B4, "DirectSound Error: The buffer size is not great enough to enable effects processing. \n"},
      {0x8878001E, "DirectSound Error: The buffer control (volume, pan, and so on) requested by the caller is not available. \n"},
      {0x887800BE, "DirectSound Error: A DirectSound object of class CLSID_DirectSound8 or later is required for the requested functionality. For more information, see IDirectSound8. \n"},
      {0x887800DC, "DirectSound Error: The effects requested could not be found on the system, or they are in the wrong order or in the wrong location; for example, an effect expected in hardware was found in software. \n"},
      {0x80000008, "DirectSound Error: An undetermined error occurred inside the DirectSound subsystem. \n"},
      {0x88780032, "DirectSound Error: This function is not valid for the current state of this object. \n"},
      {0x80000003, "DirectSound Error: An invalid parameter was passed to the returning function. \n"},
      {0x80040110, "DirectSound Error: The object does not support aggregation. \n"},
      {0x88780078, "DirectSound Error: No sound driver is available for use, or the given GUID is not a valid DirectSound device ID. \n"},
      {0x80000004, "DirectSound Error: The requested COM interface is not available. \n"},
      {0x88781161, "DirectSound Error: The requested object was not found. \n"},
      {0x887800A0, "DirectSound Error: Another application has a higher priority level, preventing this call from succeeding. \n"},
      {0x80000002, "DirectSound Error: The DirectSound subsystem could not allocate sufficient memory to complete the caller's request. \n"},
      {0x88780046, "DirectSound Error: The caller does not have the priority level required for the function to succeed. \n"},
      {0x887800C8, "DirectSound Error: A circular loop of send effects was detected. \n"},
      {0x887800AA, "DirectSound Error: The IDirectSound8::Initialize method has not been called or has not been called successfully before other methods were called. \n"},
      {0x80000001, nullptr},
      {0x88780001, "DirectSound Error: Undocumented DirectSound error has occurred. \n"},
      {0xFFFFFFFF, "DirectSound Error: Undocumented DirectSound error has occurred. \n"},
  };
  Snd::WarningFunction saved = Snd::Globals::smWarningFunction;
  Snd::Globals::smWarningFunction = &Capture;
  for (const Case& c : cases) {
    gMessages.clear();
    EXPECT_TRUE(Snd::Engine::Failed(long(int32_t(c.code)), "sndengine", 1)) << std::hex << c.code;
    if (c.text) {
      ASSERT_EQ(gMessages.size(), 1u) << std::hex << c.code;
      EXPECT_EQ(gMessages[0], c.text);
    } else {
      EXPECT_TRUE(gMessages.empty()) << std::hex << c.code;
    }
  }
  gMessages.clear();
  EXPECT_TRUE(Snd::Engine::Succeeded(0, "sndengine", 1));
  EXPECT_TRUE(Snd::Engine::Succeeded(1, "sndengine", 1));
  EXPECT_TRUE(gMessages.empty());
  Snd::Globals::smWarningFunction = saved;
}

TEST(SndEngine, SndEngineGlobalReverbClampsToTheDevicesRanges) {
  OfflineSound out;
  ASSERT_TRUE(out.Open());
  Snd::I3DL2ReverbPreset preset;
  preset.reverb.params[Snd::I3DL2Reverb::kDecayTime] = 50.0f;
  preset.reverb.params[Snd::I3DL2Reverb::kHFReference] = 100.0f;
  preset.reverb.params[Snd::I3DL2Reverb::kDiffusion] = 100.0f;  // a percentage
  Snd::Engine::SetGlobalReverb(&preset);
  EXPECT_EQ(Snd::Engine::GetGlobalReverb(), &preset);
  EXPECT_FLOAT_EQ(Snd::Engine::GetReverbRecord().decayTime, 20.0f);
  EXPECT_FLOAT_EQ(Snd::Engine::GetReverbRecord().hfReference, 1000.0f);
  EXPECT_FLOAT_EQ(Snd::Engine::GetReverbRecord().diffusion, 1.0f);
  preset.reverb.params[Snd::I3DL2Reverb::kDiffusion] = 50.0f;
  Snd::Engine::SetGlobalReverb(&preset);
  EXPECT_FLOAT_EQ(Snd::Engine::GetReverbRecord().diffusion, 0.5f);
  Snd::Engine::SetGlobalReverb(nullptr);
}

namespace {

// A 16-bit mono tone in memory and the sample over it.
struct ToneSample {
  explicit ToneSample(double hz, uint32_t frames, uint32_t id = 1, double amplitude = 0.5)
      : pcm(SineSamples(hz, frames, amplitude)),
        sample(id, pcm.data(), frames * 2, frames, 44100.0f, Snd::SampleInfo::kPCM16, nullptr) {}
  std::vector<int16_t> pcm;
  Snd::Sample sample;
};

}  // namespace

TEST(SndEngine, SndEngineTheLoudestMomentNeverLeavesFullScale) {
  // Every voice at once playing a full-scale blast in phase with the others, as a salvo of
  // explosions at the listener: the voices sum to many times full scale, the output holds it
  // below full scale with the blasts' waveform whole, never flattened at its tops.
  OfflineSound out;
  ASSERT_TRUE(out.Open());
  std::vector<std::unique_ptr<ToneSample>> blasts;
  std::vector<std::unique_ptr<Snd::VoiceVirtual>> voices;
  for (uint32_t i = 0; i < Snd::EngineBase::kVoiceCount; ++i) {
    blasts.push_back(std::make_unique<ToneSample>(110.0, 22050, i + 1, 1.0));
    auto v = std::make_unique<Snd::VoiceVirtual>(0, Snd::EngineBase::GetVoiceVirtualManager(false), false);
    v->Set3DMode(false);
    v->SetSample(&blasts.back()->sample);
    v->Play(true);
    voices.push_back(std::move(v));
  }
  out.Frames(30);  // 0.5 s
  float peak = 0.0f;
  for (const std::vector<float>* side : {&out.left, &out.right}) {
    for (float s : *side) peak = std::fmax(peak, std::fabs(s));
  }
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(peak, 0.9f);  // heard at full scale, not silenced
  EXPECT_GT(OfflineSound::Rms(out.left, 0, out.left.size()), 0.3);
  for (const std::vector<float>* side : {&out.left, &out.right}) {
    EXPECT_EQ(OfflineSound::AtFullScale(*side), 0u);
    EXPECT_LT(OfflineSound::LongestFlatTop(*side, 0.5f), 3u);
  }
  for (auto& v : voices) v->Stop();
  out.Frame();
}

// In the mix the program runs (a hardware buffer per voice) the global reverb reaches the
// output: with effects, a short burst in a room that sends to the effect slot leaves the
// reverb's tail once it has ended; without effects, or in a room that sends nothing, the output
// falls silent with the burst. The effects version follows the effects buffer.
TEST(SndEngine, SndEngineTheGlobalReverbReachesTheOutputOfTheHardwareMix) {
  struct Case {
    const char* what;
    bool effects;
    float room;  // the room's send of the listener's space, linear
    uint32_t version;
    bool tail;
  };
  const Case cases[] = {
      {"effects, a room that sends", true, 1.0f, 4, true},
      {"no effects", false, 1.0f, 0, false},
      {"effects, a room that sends nothing", true, 0.0f, 4, false},
  };
  static const VekVector3 origin{0.0f, 0.0f, 0.0f}, at{0.0f, 0.0f, -3.0f}, front{0.0f, 0.0f, 1.0f},
      up{0.0f, 1.0f, 0.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OfflineSound out;
    ASSERT_TRUE(out.Open(Snd::Engine::kMixHardware, false, c.effects));
    EXPECT_EQ(Snd::Engine::GetEAXVersion(), c.version);
    EXPECT_EQ(Snd::Engine::smHardwareEffectsAvailable, c.effects);
    const float savedRoom = Snd::Space::smDefaultSpace.params[2];
    Snd::Space::smDefaultSpace.params[2] = c.room;
    Snd::Listener& ear = Snd::EngineBase::smListeners[0];
    ear.position = &origin;
    ear.spacePosition = &origin;
    ear.front = &front;
    ear.up = &up;
    ear.velocity = &origin;
    ear.right = CrossProduct(up, front);
    ear.SetInUse(true);
    Snd::I3DL2ReverbPreset hall;
    hall.reverb.params[Snd::I3DL2Reverb::kRoom] = 1.0f;
    hall.reverb.params[Snd::I3DL2Reverb::kReflections] = 1.0f;
    hall.reverb.params[Snd::I3DL2Reverb::kReverb] = 1.0f;
    hall.reverb.params[Snd::I3DL2Reverb::kDecayTime] = 3.0f;
    hall.reverb.params[Snd::I3DL2Reverb::kReverbDelay] = 0.05f;
    Snd::Engine::SetGlobalReverb(&hall);
    if (c.effects) {
      _ReverbParamters p{};
      ASSERT_TRUE(gGraph.GetReverbAllParameters(&p));
      EXPECT_FLOAT_EQ(p.largeDelay, 0.05f);
    }
    ToneSample burst(440.0, 4410);  // 0.1 s
    Snd::VoiceVirtual voice(0, Snd::EngineBase::GetVoiceVirtualManager(true), false);
    voice.Set3DMode(true);
    voice.source3D.position = &at;
    voice.source3D.velocity = &origin;
    voice.values.properties3D.minDistance = 20.0f;
    voice.values.properties3D.muteDistance = voice.values.properties3D.maxDistance = 100.0f;
    voice.SetSample(&burst.sample);
    voice.Play(true);
    out.Frames(30);  // the burst, started within the renderer's latency, and its end
    ASSERT_GT(OfflineSound::Rms(out.left, 0, out.left.size()), 0.01);
    ASSERT_FALSE(voice.IsActive());
    out.Clear();
    out.Frames(15);  // a quarter of a second after
    const double after = OfflineSound::Rms(out.left, 0, out.left.size()) + OfflineSound::Rms(out.right, 0, out.right.size());
    if (c.tail) {
      EXPECT_GT(after, 1e-3);
    } else {
      EXPECT_LT(after, 1e-5);
    }
    voice.Stop();
    out.Frame();
    ear.SetInUse(false);
    ear.position = &Snd::Globals::smNullVector;
    ear.velocity = &Snd::Globals::smNullVector;
    Snd::Space::smDefaultSpace.params[2] = savedRoom;
    Snd::Engine::SetGlobalReverb(nullptr);
  }
}

TEST(SndEngine, SndEngineSoakOfThreadsAndAMainThreadPlayingStoppingAndFading) {
  // The update and file threads run; the mixer renders on a thread of its own, as the audio
  // callback would; the main thread starts, stops and fades 500 sounds. Voices on device
  // buffers, then through the software output with its reverb path.
  for (const uint32_t mix : {Snd::Engine::kMixHardware, Snd::Engine::kMixSoftware}) {
    SCOPED_TRACE(mix);
    PlatformAudio::SetDeviceless(true);
    const bool effects = mix == Snd::Engine::kMixSoftware;
    ASSERT_TRUE(Snd::Engine::Open(nullptr, mix, effects, 100.0f, false, 44100, 32, nullptr));
    ASSERT_EQ(Snd::Engine::GetMixConfig(), mix);
    std::atomic<bool> rendering{true};
    std::thread mixer([&] {
      std::vector<float> block(2 * 512);
      while (rendering) gGraph.Render(block.data(), 512);
    });
    ToneSample a(440.0, 4410, 1), b(880.0, 2205, 2);
    std::vector<std::unique_ptr<Snd::VoiceVirtual>> sounds;
    for (int i = 0; i < 500; ++i) {
      auto v = std::make_unique<Snd::VoiceVirtual>(0, Snd::EngineBase::GetVoiceVirtualManager(false), false);
      v->Set3DMode(false);
      v->SetSample(i % 2 ? &a.sample : &b.sample);
      sounds.push_back(std::move(v));
    }
    uint32_t seed = 12345;
    for (int frame = 0; frame < 240; ++frame) {
      for (int k = 0; k < 40; ++k) {
        seed = seed * 1664525u + 1013904223u;
        Snd::VoiceVirtual& v = *sounds[(seed >> 8) % sounds.size()];
        switch ((seed >> 24) % 4) {
          case 0: v.Play(true); break;
          case 1: v.Stop(); break;
          default:  // a fade step
            v.values.source.gain = float((seed >> 4) % 100) / 100.0f;
            v.values.source.flags |= Snd::Source::kGainChanged;
            break;
        }
      }
      Snd::Engine::Update(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto& v : sounds) v->Stop();
    Snd::Engine::Update(1.0f / 60.0f);
    sounds.clear();
    rendering = false;
    mixer.join();
    Snd::Engine::Close();
    EXPECT_FALSE(Snd::Engine::GetThreadUpdate().IsStarted());
    PlatformAudio::SetDeviceless(false);
  }
}

TEST(SndEngine, SndEngineOnSdlsDiskDriverATonePlaysIntoTheDriversFile) {
  TempFolder folder;
  ASSERT_FALSE(folder.Folder().empty());
  const std::string file = folder.Folder() + "/played.raw";
  ScopedEnvironment env;
  env.Set("SDL_AUDIODRIVER", "disk");
  env.Set("SDL_DISKAUDIOFILE", file);
  ASSERT_TRUE(Snd::Engine::Open(nullptr, Snd::Engine::kMixHardware, false, 100.0f, false, 44100,
                                32, nullptr));
  if (!Snd::Engine::HasOutput()) {
    Snd::Engine::Close();
    GTEST_SKIP() << "SDL's disk audio driver is not available";
  }
  ToneSample tone(1000.0, 22050);  // 0.5 s
  Snd::VoiceVirtual v(0, Snd::EngineBase::GetVoiceVirtualManager(false), false);
  v.Set3DMode(false);
  v.SetSample(&tone.sample);
  v.Play(true);
  for (int frame = 0; frame < 75; ++frame) {  // 1.25 s
    Snd::Engine::Update(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
  }
  v.Stop();
  Snd::Engine::Update(1.0f / 60.0f);
  Snd::Engine::Close();

  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> left(bytes.size() / 8), right(bytes.size() / 8);
  for (size_t i = 0; i < left.size(); ++i) {
    std::memcpy(&left[i], bytes.data() + 8 * i, 4);
    std::memcpy(&right[i], bytes.data() + 8 * i + 4, 4);
  }
  const size_t onset = OfflineSound::Onset(left, 0, 0.05f);
  ASSERT_NE(onset, SIZE_MAX) << "the file holds " << left.size() << " silent frames";
  // The middle 0.3 s of the tone: 1 kHz at the sample's level (0.5 peak) below the mix's
  // headroom, on both sides.
  const size_t from = onset + 4410, to = onset + 4410 + 13230;
  ASSERT_LE(to, left.size());
  EXPECT_NEAR(OfflineSound::Frequency(left, from, to), 1000.0, 5.0);
  const double level = BXCoreAudioGraph::kMixHeadroom * 0.5 / std::sqrt(2.0);
  EXPECT_NEAR(OfflineSound::Rms(left, from, to), level, 0.01);
  EXPECT_NEAR(OfflineSound::Rms(right, from, to), level, 0.01);
  // It ends: the tone lasts 0.5 s.
  EXPECT_LT(OfflineSound::Rms(left, onset + 22050 + 4410, left.size()), 0.01);
}
