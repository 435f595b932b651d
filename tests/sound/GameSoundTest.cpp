// The game's sound handles: where sounds may start, deferred and modified names, and a
// controllable loop that comes back after a steal but not after its end.

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "SoundFixture.h"
#include "core/GameMemory.h"
#include "core/MemoryPool.h"
#include "core/VuvMemory.h"
#include "core/VekHash.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndSound.h"
#include "sound/snd/SndSoundLayered.h"
#include "sound/snd/SndSoundStream.h"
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

// The deferred table lives from the state's start-up to its entry. A handle that goes in
// between (a script's one-call handle such as the one playing "name defer" from the mission's
// set-up, an object of the loading that is thrown away) leaves the table, so resolving the table
// writes only into the handles still there.
TEST_F(GameSoundTest, AHandleGoneBeforeTheDeferredTableResolvesLeavesIt) {
  constexpr size_t kArenaBytes = 0x10000;
  constexpr GameMemory::Layout kSmall = {0x2000, 0x1000, 0x2000, 0x2000, 0x1F00};
  char* arena = static_cast<char*>(::operator new(kArenaBytes, std::align_val_t{64}));
  GameMemory::InitApplicationMemory(arena, arena + kArenaBytes, kSmall);
  GameMemory::BuildHeaps(false);
  GameSound::InitDeferred();
  GameSound kept;
  kept.SetID("boom defer");
  {
    GameSound gone;
    gone.SetID("loop defer");
    EXPECT_EQ(GameSound::GetDeferredCount(), 2u);
  }
  auto* onHeap = new GameSound;
  onHeap->SetID("loop defer");
  GameSound copy(*onHeap);  // a copy is resolved as it is made: it never waits in the table
  delete onHeap;
  EXPECT_EQ(GameSound::GetDeferredCount(), 1u);
  GameSound::SetupDeferred();
  EXPECT_EQ(kept.GetPropertiesType(), GameSound::kSound);
  EXPECT_EQ(kept.GetPropertiesHashID(), VekHash("boom").Get());
  EXPECT_EQ(copy.GetPropertiesHashID(), VekHash("loop").Get());
  EXPECT_EQ(GameSound::GetDeferredCount(), 0u);

  // A loading that never reaches its entry: the load heap goes with the table still open, and
  // a handle that goes afterwards still leaves a table that exists.
  GameSound::InitDeferred();
  {
    GameSound late;
    late.SetID("boom defer");
    GameMemory::ReleaseTempHeap();
    GameSound later;
    later.SetID("loop defer");
    EXPECT_EQ(GameSound::GetDeferredCount(), 2u);
  }
  EXPECT_EQ(GameSound::GetDeferredCount(), 0u);
  MemoryPool::DestroyAll();
  VuvForgetHeapTable();
  ::operator delete(arena, std::align_val_t{64});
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

// Callers scale their voices by a handle's gain and pitch and judge how far it carries by its
// mute distance: a plain sound gives its own, a layered set its first layer's, a stream set its
// own; an empty handle the neutral 1.0 and no distance.
TEST_F(GameSoundTest, GainPitchAndMuteDistanceComeFromEveryKindOfRecord) {
  ChunkWriter out;
  SoundConfigWriter w(out);
  w.BeginConfig();
  const struct {
    const char* name;
    float gain, pitch, mute;
  } sounds[] = {{"first", 0.5f, 1.5f, 40.0f}, {"second", 0.25f, 0.75f, 80.0f}};
  for (const auto& s : sounds) {
    w.BeginObject(Snd::Key::kTypeSound);
    w.Word(Snd::Key::kName, VekHash(s.name).Get());
    w.Float(Snd::Key::kGain, s.gain);
    w.Float(Snd::Key::kPitch, s.pitch);
    w.Float(Snd::Key::kMuteDistance, s.mute);
    w.EndObject();
  }
  w.BeginObject(Snd::Key::kTypeSoundLayered);
  w.Word(Snd::Key::kName, VekHash("volley").Get());
  w.Layer(VekHash("a").Get(), VekHash("first").Get(), 0.0f);
  w.Layer(VekHash("b").Get(), VekHash("second").Get(), 0.5f);
  w.EndObject();
  w.BeginObject(Snd::Key::kTypeSoundStream);
  w.Word(Snd::Key::kName, VekHash("anthem").Get());
  w.Float(Snd::Key::kGain, 0.125f);
  w.Float(Snd::Key::kPitch, 1.25f);
  w.Float(Snd::Key::kMuteDistance, 60.0f);
  w.EndObject();
  w.EndConfig();
  WithChunk(out, [](VekFileChunk& c) { Snd::EngineBase::LoadConfiguration(c, nullptr, true, nullptr, 0); });

  const Snd::Sound::Properties* first = Snd::Sound::Properties::FindByHashID(VekHash("first").Get());
  const Snd::SoundStream::Properties* anthem = Snd::SoundStream::Properties::FindByHashID(VekHash("anthem").Get());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(anthem, nullptr);
  struct Case {
    const char* name;
    GameSound::Type type;
    float gain, pitch, mute;
  };
  const Case cases[] = {
      {"first", GameSound::kSound, first->values.source.gain, first->values.source.pitch,
       first->values.properties3D.muteDistance},
      {"volley", GameSound::kLayered, first->values.source.gain, first->values.source.pitch,
       first->values.properties3D.muteDistance},
      {"anthem", GameSound::kStream, anthem->values.source.gain, anthem->values.source.pitch,
       anthem->values.properties3D.muteDistance},
      {"nothing", GameSound::kEmpty, 1.0f, 1.0f, 0.0f},
  };
  // The records hold what was written, none of it the neutral values.
  EXPECT_NE(cases[0].gain, 1.0f);
  EXPECT_NE(cases[0].pitch, 1.0f);
  EXPECT_GT(cases[0].mute, 0.0f);
  EXPECT_NE(cases[2].gain, cases[0].gain);
  EXPECT_NE(cases[2].mute, cases[0].mute);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameSound s;
    s.SetID(c.name);
    ASSERT_EQ(s.GetPropertiesType(), c.type);
    EXPECT_EQ(s.GetGain(), c.gain);
    EXPECT_EQ(s.GetPitch(), c.pitch);
    EXPECT_EQ(s.GetMuteDistance(), c.mute);
  }
}
