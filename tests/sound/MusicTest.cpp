// Music: one item at a time by priority with fades and a minimum play time, an item whose
// stream ends by itself, the minimum inactive time and its override, equal priorities in order,
// and vehicle music that never cuts a playing cue.

#include <gtest/gtest.h>

#include <limits>

#include "StreamFixture.h"
#include "sound/GameSoundEngine.h"
#include "sound/Music.h"
#include "sound/VehicleMusic.h"
#include "sound/snd/SndBus.h"

namespace {

class MusicTest : public StreamFixture {
 protected:
  void TearDown() override {
    Music::DestroyAll();
    Music::IgnoreInactiveTime(false);
    Music::sInactiveTime = Music::sMinInactiveTime = 0.0f;
    StreamFixture::TearDown();
  }
  // Two looping tunes and a short one that ends, each a set of the "Music" bus, on two slots.
  void Load(std::vector<MusicItemDesc> items) {
    WriteStream("tunes", {"calm", "tense", "short"}, 0.5f);
    ASSERT_NE(OpenSlot(), nullptr);
    ASSERT_NE(OpenSlot(), nullptr);
    LoadSets({{"calm_set", "tunes", {"calm"}, 1.0f, false, true},
              {"tense_set", "tunes", {"tense"}, 1.0f, false, true},
              {"short_set", "tunes", {"short"}}});
    ChunkWriter w;
    WriteMusic(w, items);
    WithChunk(w, [](VekFileChunk& c) { Music::Load(c); });
  }
  // Frames of the engine and the music, as the game sound engine runs them.
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      out.Frame();
      Music::UpdateAll(OfflineSound::kFrameSeconds);
    }
  }
  // Frames of the program: the game sound engine's update (the engine and the music at most
  // 50 times a second, with the time gathered since), then the mixer's pass.
  void RunProgram(int frames) {
    for (int i = 0; i < frames; ++i) {
      GameSoundEngine::Update(OfflineSound::kFrameSeconds);
      out.Pass();
    }
  }
  static Music* Item(const char* name) { return Music::FindByID(name); }
};

MusicItemDesc Desc(const char* name, const char* set, float priority, float minPlay = 0.0f,
                   float minInactive = 0.0f) {
  return {.name = VekHash(name).Get(), .stream = VekHash(set).Get(), .priority = priority,
          .fadeIn = 0.25f, .fadeOut = 0.25f, .minPlayTime = minPlay, .minInactiveTime = minInactive};
}

}  // namespace

TEST_F(MusicTest, MusicAStrongerItemFadesTheFirstOutAfterItsMinimumAndStartsOnceItStopped) {
  Load({Desc("first", "calm_set", 1.0f, 1.0f), Desc("second", "tense_set", 2.0f)});
  GameMusic first, second;
  first.SetID("first");
  second.SetID("second");
  first.Play();
  Run(20);
  ASSERT_EQ(Item("first")->GetState(), Music::kPlaying);
  second.Play();
  Run(20);  // 0.67 s into the first: its minimum play time holds it
  EXPECT_EQ(Item("first")->GetState(), Music::kPlaying);
  EXPECT_EQ(Item("second")->GetState(), Music::kStopped);
  Run(40);  // past 1 s: the first fades out over 0.25 s, then the second starts
  EXPECT_EQ(Item("first")->GetState(), Music::kStopped);
  EXPECT_NE(Item("second")->GetState(), Music::kStopped);
  EXPECT_EQ(Music::sMusicPlaying, 1);
  EXPECT_EQ(second.GetCurrentPlayState(), 2);
  EXPECT_EQ(first.GetCurrentPlayState(), 1);  // outranked and stopped: played out
}

TEST_F(MusicTest, MusicASelfEndingItemBecomesInactiveAndItsHandleReportsOne) {
  Load({Desc("once", "short_set", 1.0f)});
  GameMusic once;
  once.SetID("once");
  once.Play();
  Run(5);
  ASSERT_NE(Item("once")->GetState(), Music::kStopped);
  const Snd::Stream* slot = Item("once")->GetSlot();
  ASSERT_NE(slot, nullptr);
  int updates = 0;
  while (slot->transport.GetPlayState() != Snd::SourceTransport::kStopped && updates < 120) {
    Run(1);
    ++updates;
  }
  ASSERT_LT(updates, 120);
  Run(2);  // the item sees its stream's end within two updates
  EXPECT_EQ(Item("once")->GetState(), Music::kStopped);
  EXPECT_EQ(once.GetCurrentPlayState(), 1);
}

TEST_F(MusicTest, MusicTheMinimumInactiveTimeHoldsARestartUnlessIgnored) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "ignored" : "held");
    Load({Desc("again", "calm_set", 1.0f, 0.0f, 2.0f)});
    Music::IgnoreInactiveTime(ignore);
    GameMusic again;
    again.SetID("again");
    EXPECT_TRUE(again.ReadyToPlay());  // loaded with its timer at the minimum
    again.Play();
    Run(20);
    ASSERT_EQ(Item("again")->GetState(), Music::kPlaying);
    again.Stop();
    Run(30);
    ASSERT_EQ(Item("again")->GetState(), Music::kStopped);
    EXPECT_FALSE(again.ReadyToPlay());
    again.Play();
    Run(20);
    EXPECT_EQ(Item("again")->GetState() == Music::kStopped, !ignore);
    TearDown();
  }
}

TEST_F(MusicTest, MusicEqualPrioritiesKeepTheOrderTheyWereAskedIn) {
  Load({Desc("a", "calm_set", 1.0f), Desc("b", "tense_set", 1.0f)});
  GameMusic b, a;
  b.SetID("b");
  a.SetID("a");
  b.Play();
  a.Play();
  Run(20);
  EXPECT_NE(Item("b")->GetState(), Music::kStopped);
  EXPECT_EQ(Item("a")->GetState(), Music::kStopped);
}

TEST_F(MusicTest, MusicVehicleMusicBelowItsThresholdNeverCutsAPlayingCue) {
  Load({Desc("ride", "calm_set", 1.0f)});
  VehicleMusicClass cls;
  ASSERT_TRUE(cls.SetProperty(0x9F9C4FD4u, "ride"));
  ASSERT_TRUE(cls.SetProperty(0x4DEFB65Fu, "0.5"));
  VehicleMusic music(&cls);
  music.Update(&cls, 0.1f, true, 0.8f, 1);
  Run(20);
  ASSERT_EQ(Item("ride")->GetState(), Music::kPlaying);
  for (int i = 0; i < 30; ++i) {
    music.Update(&cls, OfflineSound::kFrameSeconds, true, 0.1f, 1);
    Run(1);
  }
  EXPECT_EQ(Item("ride")->GetState(), Music::kPlaying);
  // Leaving the vehicle stops it.
  music.Update(&cls, 0.1f, false, 0.1f, 1);
  Run(30);
  EXPECT_EQ(Item("ride")->GetState(), Music::kStopped);
}

// At 60 frames a second the program updates the sound every second frame with the time of
// both frames: a fade-out of 0.25 s holds the item's slot for its own time, as long as the
// bus's fade, not twice as long.
TEST_F(MusicTest, MusicAFadeOutAtSixtyFramesASecondLastsItsOwnTime) {
  GameSoundEngine::ResetForTest();
  Load({Desc("tune", "calm_set", 1.0f)});
  GameMusic tune;
  tune.SetID("tune");
  tune.Play();
  RunProgram(40);
  ASSERT_EQ(Item("tune")->GetState(), Music::kPlaying);
  tune.Stop();
  int frames = 0;
  while (Item("tune")->GetState() != Music::kStopped && frames < 120) {
    RunProgram(1);
    ++frames;
  }
  // 0.25 s is 15 frames; the update every second frame may add two.
  EXPECT_GE(frames, 14);
  EXPECT_LE(frames, 18);
  EXPECT_EQ(tune.GetCurrentPlayState(), 1);
  GameSoundEngine::ResetForTest();
}

// An item whose times and priority are not numbers (damaged data) still fades in, plays, gives
// way to a stop and lets the next item start: no fade or stop is held for good.
TEST_F(MusicTest, MusicTimesThatAreNotNumbersAreReadAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  MusicItemDesc broken{.name = VekHash("broken").Get(), .stream = VekHash("calm_set").Get(), .priority = nan,
                       .fadeIn = nan, .fadeOut = std::numeric_limits<float>::infinity(),
                       .minPlayTime = nan, .minInactiveTime = nan};
  Load({broken, Desc("next", "tense_set", 1.0f)});
  GameMusic first, next;
  first.SetID("broken");
  next.SetID("next");
  first.Play();
  Run(5);
  ASSERT_EQ(Item("broken")->GetState(), Music::kPlaying);
  first.Stop();
  next.Play();
  Run(20);
  EXPECT_EQ(Item("broken")->GetState(), Music::kStopped);
  EXPECT_NE(Item("next")->GetState(), Music::kStopped);
}
