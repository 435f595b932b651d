// The game side of the sound engine: the update's pace, the user's volumes on the named buses,
// the silent music of "/nostartupmusic", and the mix configuration change.

#include <gtest/gtest.h>

#include "OfflineSound.h"
#include "SoundFixture.h"
#include "sound/GameSound.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndEngineBase.h"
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

TEST_F(GameSoundEngineTest, GameSoundEngineAt60FramesASecondUpdatesEverySecondFrameWithBoth) {
  ASSERT_TRUE(out.Open(Snd::Engine::kMixNoOutput));
  const float start = Snd::EngineBase::GetTimeElapsed();
  for (int frame = 1; frame <= 6; ++frame) {
    GameSoundEngine::Update(1.0f / 60.0f);
    const float expected = float(frame / 2) * (2.0f / 60.0f);
    EXPECT_NEAR(Snd::EngineBase::GetTimeElapsed() - start, expected, 1e-5f) << frame;
  }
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
  Snd::EngineBase::smListeners[0].SetInUse(false);
}
