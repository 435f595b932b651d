// The game side of the sound engine: the update's pace, the user's volumes on the named buses,
// the silent music of "/nostartupmusic", and the mix configuration change.

#include <gtest/gtest.h>

#include "OfflineSound.h"
#include "SoundFixture.h"
#include "core/PerformanceTimer.h"
#include "sound/GameChat.h"
#include "sound/GameSound.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndSpace.h"
#include "sound/snd/SndVoiceVirtual.h"
#include "tools/sound/DemoSound.h"

namespace {

class GameSoundEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { GameSoundEngine::ResetForTest(); }
  void TearDown() override {
    GameSoundEngine::Close();
    GameSoundEngine::ResetForTest();
    GameSoundHooks::Reset();
  }
  // The demo's core configuration: the five named buses at gain 1.
  static void LoadBuses() {
    ChunkWriter out;
    demo_sound::WriteCoreSound(out);
    WithChunk(out, [](VekFileChunk& chunk) {
      Snd::EngineBase::LoadConfiguration(chunk, nullptr, false, nullptr, 0);
    });
  }
  static float Gain(uint32_t id) {
    const Snd::Bus* bus = Snd::Bus::FindByHashID(id);
    return bus ? bus->GetGain() : -1.0f;
  }
  OfflineSound out;
};

}  // namespace

// Each update of the engine and the music is counted on the "Sound" timer line.
TEST_F(GameSoundEngineTest, GameSoundEngineAt60FramesASecondUpdatesEverySecondFrameWithBoth) {
  ASSERT_TRUE(out.Open(Snd::Engine::kMixNoOutput));
  const PerformanceTimer* timer = PerformanceTimer::Find("Sound");
  ASSERT_NE(timer, nullptr);
  PerformanceTimer::DrawAndReset();
  const float start = Snd::EngineBase::GetTimeElapsed();
  for (int frame = 1; frame <= 6; ++frame) {
    GameSoundEngine::Update(1.0f / 60.0f);
    const float expected = float(frame / 2) * (2.0f / 60.0f);
    EXPECT_NEAR(Snd::EngineBase::GetTimeElapsed() - start, expected, 1e-5f) << frame;
    EXPECT_EQ(timer->CallCount(), frame / 2) << frame;
  }
  PerformanceTimer::DrawAndReset();
}

TEST_F(GameSoundEngineTest, GameSoundEngineUserVolumesScaleTheNamedBuses) {
  ASSERT_TRUE(out.Open());
  LoadBuses();
  GameSoundEngine::InitializeBusGains();
  GameSoundEngine::UpdateBusGains(0.5f, 1.0f, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(Gain(0xECEB308Au), 0.5f);
  EXPECT_FLOAT_EQ(Gain(0xAEBBAD4Du), 0.5f);
  EXPECT_FLOAT_EQ(Gain(0x82C7F467u), 0.5f);
  EXPECT_FLOAT_EQ(Gain(0x3B13AA4Bu), 1.0f);
  EXPECT_FLOAT_EQ(Gain(0x9F9C4FD4u), 1.0f);
  EXPECT_FLOAT_EQ(Snd::Bus::smRootBus->GetGain(), 1.0f);
  GameSoundEngine::UpdateBusGains(1.0f, 0.25f, 0.5f, 0.8f);
  EXPECT_FLOAT_EQ(Gain(0x9F9C4FD4u), 0.25f);
  EXPECT_FLOAT_EQ(Gain(0x3B13AA4Bu), 0.5f);
  EXPECT_FLOAT_EQ(Snd::Bus::smRootBus->GetGain(), 0.8f);
  Snd::EngineBase::DestroyAll();
}

TEST_F(GameSoundEngineTest, GameSoundEngineNoStartupMusicSilencesTheFirstStatesMusicOnly) {
  ASSERT_TRUE(out.Open());
  GameSoundEngine::DisableStartupMusic();
  LoadBuses();  // the first state's configuration
  GameSoundEngine::InitializeBusGains();
  EXPECT_FLOAT_EQ(Gain(0x9F9C4FD4u), 0.0f);
  EXPECT_FLOAT_EQ(Gain(0xECEB308Au), 1.0f);
  Snd::EngineBase::DestroyAll();
  LoadBuses();  // the next state builds its configuration again
  GameSoundEngine::InitializeBusGains();
  EXPECT_FLOAT_EQ(Gain(0x9F9C4FD4u), 1.0f);
  Snd::EngineBase::DestroyAll();
}

TEST_F(GameSoundEngineTest, GameSoundEngineChangeMixConfigIsRefusedInAMissionAndReloadsInTheShell) {
  static int reloads = 0;
  static bool shell = false;
  reloads = 0;
  GameSoundHooks::isShell = [] { return shell; };
  GameSoundHooks::reloadSoundConfig = [] {
    ++reloads;
    return true;
  };
  GameSoundEngine::SetNoSound(false);
  ASSERT_TRUE(GameSoundEngine::Init(0, false));
  ASSERT_EQ(Snd::Engine::GetMixConfig(), Snd::Engine::kMixHardware);
  EXPECT_FALSE(GameSoundEngine::ChangeMixConfig(0, false));  // a mission
  EXPECT_EQ(reloads, 0);
  EXPECT_FALSE(GameSoundEngine::MixConfigChanged());
  shell = true;
  ASSERT_TRUE(GameSoundEngine::ChangeMixConfig(0, false));
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(GameSoundEngine::IsOpen());
  EXPECT_TRUE(Snd::EngineBase::smListeners[0].IsInUse());
  EXPECT_TRUE(GameSoundEngine::MixConfigChanged());
  EXPECT_FALSE(GameSoundEngine::MixConfigChanged());  // read once
  // A device with too few hardware buffers falls back, and hardware mixing is not offered again.
  Snd::Engine::smAnswers.hardwareBuffers = 10;
  ASSERT_TRUE(GameSoundEngine::ChangeMixConfig(0, false));
  EXPECT_NE(Snd::Engine::GetMixConfig(), Snd::Engine::kMixHardware);
  EXPECT_FALSE(GameSoundEngine::ChangeMixConfig(0, false));
  // ... unless the profile is set for more than four speakers (or none), which may still reopen;
  // a profile of one to four speakers may not.
  static uint8_t speakers = 0;
  GameSoundHooks::profileSpeakerConfig = [] { return &speakers; };
  for (const uint8_t config : {uint8_t(1), uint8_t(4)}) {
    speakers = config;
    EXPECT_FALSE(GameSoundEngine::ChangeMixConfig(0, false)) << int(config);
  }
  for (const uint8_t config : {uint8_t(0), uint8_t(5), uint8_t(6)}) {
    speakers = config;
    const int before = reloads;
    EXPECT_TRUE(GameSoundEngine::ChangeMixConfig(0, false)) << int(config);
    EXPECT_EQ(reloads, before + 1) << int(config);
  }
  Snd::Engine::smAnswers = {};
  Snd::EngineBase::smListeners[0].SetInUse(false);
}

TEST_F(GameSoundEngineTest, GameSoundEngineTheCommandLinesOptionsAndTheProfilesSpeakersReachTheEngine) {
  static uint8_t speakers = 0;
  GameSoundHooks::profileSpeakerConfig = [] { return &speakers; };
  GameSoundEngine::SetNoSound(false);
  struct Case {
    const char* what;
    float bufferMs;
    uint32_t voices;
    uint8_t profileSpeakers;
    uint32_t hardwareBuffers;  // what the device gives
    float expectedMs;
    uint32_t expectedVoices;
    uint32_t expectedMix;
  };
  const Case cases[] = {
      {"the defaults", 100.0f, 32, 3, 0xFFFFFFFFu, 100.0f, 32, Snd::Engine::kMixHardware},
      {"a longer buffer and fewer voices", 250.0f, 12, 3, 0xFFFFFFFFu, 250.0f, 12, Snd::Engine::kMixHardware},
      {"values out of range are clamped", 5.0f, 100, 3, 0xFFFFFFFFu, 20.0f, 32, Snd::Engine::kMixHardware},
      // Too few hardware buffers: stereo speakers fall back to software mixing, surround ones keep
      // the software-located device buffers.
      {"stereo speakers fall back to software mixing", 100.0f, 32, 3, 10, 100.0f, 32, Snd::Engine::kMixSoftware},
      {"surround speakers do not", 100.0f, 32, 6, 10, 100.0f, 32, Snd::Engine::kMixSoftwareBuffers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameSoundEngine::ResetForTest();
    GameSoundEngine::SetOutputOptions(c.bufferMs, c.voices);
    speakers = c.profileSpeakers;
    Snd::Engine::smAnswers.hardwareBuffers = c.hardwareBuffers;
    ASSERT_TRUE(GameSoundEngine::Init(0, false));
    EXPECT_EQ(Snd::Engine::GetMixConfig(), c.expectedMix);
    EXPECT_EQ(Snd::Engine::GetMinStreamBufferSizeMs(), c.expectedMs);
    uint32_t unlocked = 0;
    for (uint32_t i = 0; i < Snd::EngineBase::kVoiceCount; ++i) unlocked += !Snd::EngineBase::smVoices[i].IsLocked();
    EXPECT_EQ(unlocked, c.expectedVoices);
    // The profile holds the engine's speaker configuration after the open.
    EXPECT_EQ(speakers, Snd::Engine::GetSpeakerConfig());
    GameSoundEngine::Close();
    Snd::Engine::smAnswers = {};
  }
}

TEST_F(GameSoundEngineTest, GameSoundEngineADedicatedServerInNetworkPlayRunsNoSound) {
  static bool network = false, dedicated = false;
  GameSoundHooks::networkActive = [] { return network; };
  GameSoundHooks::isDedicated = [] { return dedicated; };
  ASSERT_TRUE(GameSoundEngine::Init(0, false));
  struct Case {
    bool network, dedicated, runs;
  };
  for (const Case& c : {Case{false, false, true}, Case{true, false, true}, Case{false, true, true}, Case{true, true, false}}) {
    network = c.network;
    dedicated = c.dedicated;
    const float before = Snd::EngineBase::smTimeElapsed;
    GameSoundEngine::Update(0.05f);
    EXPECT_EQ(Snd::EngineBase::smTimeElapsed > before, c.runs) << c.network << c.dedicated;
  }
}

// Voice chat is made with each state for a network game with a sound output, and made again
// when the shell reopens the engine; never on a dedicated server nor without an output
// ("/nosound"), and never outside network play.
TEST_F(GameSoundEngineTest, GameSoundEngineVoiceChatOnlyForANetworkGameThatIsHeard) {
  static bool network = false, dedicated = false, shell = false;
  GameSoundHooks::networkActive = [] { return network; };
  GameSoundHooks::isDedicated = [] { return dedicated; };
  GameSoundHooks::isShell = [] { return shell; };
  struct Case {
    const char* what;
    bool network, dedicated, noSound;
    uint32_t participants;
  };
  const Case cases[] = {
      {"a network game with sound", true, false, false, 1},
      {"alone", false, false, false, 0},
      {"a dedicated server", true, true, false, 0},
      {"a network game without sound", true, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    network = c.network;
    dedicated = c.dedicated;
    GameSoundEngine::SetNoSound(c.noSound);
    ASSERT_TRUE(GameSoundEngine::Init(0, false));
    GameSoundEngine::Create();
    EXPECT_EQ(GameChat::GetCount(), c.participants);
    GameSoundEngine::Create();  // once per state
    EXPECT_EQ(GameChat::GetCount(), c.participants);
    GameSoundEngine::Destroy();
    EXPECT_EQ(GameChat::GetCount(), 0u);
    GameSoundEngine::Close();
  }
  GameSoundEngine::SetNoSound(false);
  network = true;
  dedicated = false;
  shell = true;
  ASSERT_TRUE(GameSoundEngine::Init(0, false));
  GameSoundEngine::Create();
  ASSERT_TRUE(GameSoundEngine::ChangeMixConfig(0, false));
  EXPECT_EQ(GameChat::GetCount(), 1u);  // made again with the reopened engine
  GameSoundEngine::Destroy();
  Snd::EngineBase::smListeners[0].SetInUse(false);
}

// Stopping every sound (the pause menu, the end of a match) silences the reverb too: a burst's
// tail in a hall does not ring on after the stop.
TEST_F(GameSoundEngineTest, GameSoundEngineStopAllEndsTheReverbsTail) {
  static const VekVector3 origin{0.0f, 0.0f, 0.0f}, at{0.0f, 0.0f, -3.0f}, front{0.0f, 0.0f, 1.0f},
      up{0.0f, 1.0f, 0.0f};
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "left to ring");
    ASSERT_TRUE(out.Open(Snd::Engine::kMixHardware, false, true));
    const float savedRoom = Snd::Space::smDefaultSpace.params[2];
    Snd::Space::smDefaultSpace.params[2] = 1.0f;  // the listener's space sends to the reverb
    Snd::Listener& ear = Snd::EngineBase::smListeners[0];
    ear.position = ear.spacePosition = ear.velocity = &origin;
    ear.front = &front;
    ear.up = &up;
    ear.right = CrossProduct(up, front);
    ear.SetInUse(true);
    Snd::I3DL2ReverbPreset hall;
    hall.reverb.params[Snd::I3DL2Reverb::kRoom] = 1.0f;
    hall.reverb.params[Snd::I3DL2Reverb::kReflections] = 1.0f;
    hall.reverb.params[Snd::I3DL2Reverb::kReverb] = 1.0f;
    hall.reverb.params[Snd::I3DL2Reverb::kDecayTime] = 3.0f;
    Snd::Engine::SetGlobalReverb(&hall);
    std::vector<int16_t> pcm = SineSamples(440.0, 4410);  // 0.1 s
    Snd::Sample burst(1, pcm.data(), 4410 * 2, 4410, 44100.0f, Snd::SampleInfo::kPCM16, nullptr);
    Snd::VoiceVirtual voice(0, Snd::EngineBase::GetVoiceVirtualManager(true), false);
    voice.Set3DMode(true);
    voice.source3D.position = &at;
    voice.source3D.velocity = &origin;
    voice.values.properties3D.minDistance = 20.0f;
    voice.values.properties3D.muteDistance = voice.values.properties3D.maxDistance = 100.0f;
    voice.SetSample(&burst);
    voice.Play(true);
    out.Frames(30);  // the burst and its end
    ASSERT_GT(OfflineSound::Rms(out.left, 0, out.left.size()), 0.01);
    if (stop) GameSoundEngine::StopAll();
    out.Clear();
    out.Frames(30);
    // Past what the output had rendered ahead before the stop: from a quarter of a second on.
    const size_t from = 15 * OfflineSound::kFrameSamples;
    const double after =
        OfflineSound::Rms(out.left, from, out.left.size()) + OfflineSound::Rms(out.right, from, out.right.size());
    if (stop) {
      EXPECT_LT(after, 1e-5);
    } else {
      EXPECT_GT(after, 1e-3);
    }
    voice.Stop();
    out.Frame();
    ear.SetInUse(false);
    ear.position = ear.spacePosition = ear.velocity = &Snd::Globals::smNullVector;
    Snd::Space::smDefaultSpace.params[2] = savedRoom;
    Snd::Engine::SetGlobalReverb(nullptr);
    Snd::Engine::Close();
    out.Clear();
  }
}
