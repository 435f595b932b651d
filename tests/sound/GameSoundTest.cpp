// The game's sound handles: where sounds may start, deferred and modified names, and a
// controllable loop that comes back after a steal but not after its end.

#include <gtest/gtest.h>

#include <string>

#include "SoundFixture.h"
#include "core/VekHash.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndSound.h"
#include "support/LogCapture.h"
#include "tools/sound/SoundConfigWriter.h"

namespace {

// The answers the hooks give.
struct World {
  bool shell = false, over = false, active = false, dedicated = false, enabled = false, client = false,
       localTurn = false;
};
World gWorld;

class GameSoundTest : public SoundEngineFixture {
 protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    Snd::EngineBase::Open();
    gWorld = World{};
    GameSoundHooks::isShell = [] { return gWorld.shell; };
    GameSoundHooks::isGameOver = [] { return gWorld.over; };
    GameSoundHooks::networkActive = [] { return gWorld.active; };
    GameSoundHooks::isDedicated = [] { return gWorld.dedicated; };
    GameSoundHooks::networkEnabled = [] { return gWorld.enabled; };
    GameSoundHooks::inClientWorld = [] { return gWorld.client; };
    GameSoundHooks::isLocalTurn = [] { return gWorld.localTurn; };
    GameSoundEngine::gSoundEnabled = true;
    // "boom" (2D) and "loop" (2D, looping, priority 0), each playing one sample.
    ChunkWriter out;
    SoundConfigWriter w(out);
    w.BeginConfig();
    w.BeginObject(Snd::Key::kTypeSound);
    w.Word(Snd::Key::kName, VekHash("boom").Get());
    w.EndObject();
    w.BeginObject(Snd::Key::kTypeSound);
    w.Word(Snd::Key::kName, VekHash("loop").Get());
    w.Float(Snd::Key::kLoop, 1.0f);
    w.Float(Snd::Key::kPriority, 0.0f);
    w.EndObject();
    w.EndConfig();
    WithChunk(out, [](VekFileChunk& c) { Snd::EngineBase::LoadConfiguration(c, nullptr, true, nullptr, 0); });
    for (const char* name : {"boom", "loop"}) {
      Snd::Sound::Properties* p = Snd::Sound::Properties::FindByHashID(VekHash(name).Get());
      ASSERT_NE(p, nullptr);
      p->samples.Add(reinterpret_cast<uintptr_t>(&sample), 1.0f, 0, 0);
      p->samples.Finish();
    }
    voices = 0;
    GameSound::sPlayObserver = [](const GameSound&, const VekVector3*, const VekVector3*,
                                  const Snd::VoiceVirtual* voice) { voices += voice != nullptr; };
  }
  void TearDown() override {
    GameSound::sPlayObserver = nullptr;
    GameSoundEngine::gSoundEnabled = false;
    GameSoundHooks::Reset();
    Snd::EngineBase::Close();
    SoundEngineFixture::TearDown();
  }
  Snd::Sample sample{1, nullptr, 0, 220500, 22050.0f, 2, nullptr};
  static inline int voices = 0;
};

TEST_F(GameSoundTest, CanPlayOverStatesMatchesAndNetworkRoles) {
  enum Role { kOffline, kHostWorld, kClientLocal, kClientReplay, kDedicated };
  GameSound boom;
  boom.SetID("boom");
  for (const bool shell : {true, false}) {
    for (const bool over : {false, true}) {
      for (const Role role : {kOffline, kHostWorld, kClientLocal, kClientReplay, kDedicated}) {
        gWorld = World{.shell = shell,
                       .over = over,
                       .active = role != kOffline,
                       .dedicated = role == kDedicated,
                       .enabled = role != kOffline,
                       .client = role == kClientLocal || role == kClientReplay,
                       .localTurn = role == kClientLocal};
        const bool expected = shell || role == kOffline || role == kClientLocal;
        EXPECT_EQ(boom.CanPlay(), expected) << "shell " << shell << " over " << over << " role " << role;
      }
    }
  }
  gWorld = World{};
  GameSoundEngine::gSoundEnabled = false;
  EXPECT_FALSE(boom.CanPlay());
}

TEST_F(GameSoundTest, ADeferredNameLeftOutOfTheTablePlaysWhenFirstPlayed) {
  GameSound::InitDeferred();  // no load heap here: the table is absent, as when full
  GameSound deferred;
  deferred.SetID("boom defer");
  EXPECT_EQ(deferred.GetPropertiesType(), GameSound::kDeferred);
  EXPECT_EQ(deferred.GetPropertiesHashID(), VekHash("boom").Get());
  deferred.Play(nullptr, nullptr, false, true);
  EXPECT_EQ(deferred.GetPropertiesType(), GameSound::kSound);
  EXPECT_EQ(voices, 1);

  GameSound loud;
  loud.SetID("boom loud");  // any other word is ignored
  EXPECT_EQ(loud.GetPropertiesType(), GameSound::kSound);
  GameSound byHash;
  byHash.SetID(VekHash("boom").Get(), false);
  EXPECT_EQ(byHash.GetPropertiesValue(), loud.GetPropertiesValue());
  GameSound unknown;
  unknown.SetID("nothing");
  EXPECT_EQ(unknown.GetPropertiesType(), GameSound::kEmpty);
  unknown.Play(nullptr, nullptr, false, true);
  EXPECT_EQ(voices, 1);
}

TEST_F(GameSoundTest, ANameOf512BytesOrMoreLeavesTheHandleEmpty) {
  LogCapture log;
  GameSound s;
  s.SetID(std::string(511, 'a').c_str());
  EXPECT_NE(s.GetID(), 0u);
  EXPECT_EQ(log.Count(), 0u);
  s.SetID(std::string(512, 'a').c_str());
  EXPECT_EQ(s.GetID(), 0u);
  EXPECT_EQ(s.GetPropertiesType(), GameSound::kEmpty);
  EXPECT_EQ(log.Count(), 1u);
}

TEST_F(GameSoundTest, AControllableLoopRestartsAfterAStealButNotAfterItsEnd) {
  GameSound loop, boom;
  loop.SetID("loop");
  boom.SetID("boom");
  GameSoundControllable c;
  c.Play(&loop, nullptr, nullptr, true);
  ASSERT_NE(c.GetHandle(), 0);
  EXPECT_EQ(c.GetFlags(), GameSoundControllable::kPlaying | GameSoundControllable::kRestart);
  // 63 free voices, then a 64th stronger sound takes the loop's voice.
  for (uint32_t i = 0; i < Snd::Sound::kPoolSize; ++i) boom.Play(nullptr, nullptr, false, true);
  EXPECT_EQ(c.GetHandle(), 0);
  EXPECT_EQ(c.GetFlags(), GameSoundControllable::kPlaying | GameSoundControllable::kRestart);
  Snd::Sound::StopAll();
  c.Update(&loop, nullptr, nullptr);
  ASSERT_NE(c.GetHandle(), 0);  // started again

  c.GetVoiceVirtual()->Stop();  // the voice ends
  EXPECT_EQ(c.GetHandle(), 0);
  EXPECT_EQ(c.GetFlags(), 0);
  c.Update(&loop, nullptr, nullptr);
  EXPECT_EQ(c.GetHandle(), 0);
  EXPECT_FALSE(c.IsPlaying());
}

}  // namespace
