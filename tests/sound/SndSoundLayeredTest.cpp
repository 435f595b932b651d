// Layered sounds: sets read from configuration, fire-and-forget layers waiting in the 64 pending
// slots, owned layered sounds applying their requests, and game handles naming a layered set.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SoundFixture.h"
#include "core/VekHash.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndSound.h"
#include "sound/snd/SndSoundLayered.h"
#include "tools/sound/SoundConfigWriter.h"

namespace snd_sound_layered_test {

namespace K = Snd::Key;
using Layered = Snd::SoundLayered;
using PS = Snd::SourceTransport::PlayState;
// Layer states as numbers, so that a failure shows them.
constexpr int kOn = PS::kPlaying, kOff = PS::kStopped, kHeld = PS::kPaused;

uint32_t H(const char* name) { return VekHash(name).Get(); }

class SndSoundLayeredTest : public SoundEngineFixture {
 protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    Snd::EngineBase::Open();
    Snd::EngineBase::smListeners[0].SetInUse(true);  // at the origin: "pos" is heard 5 m away
    // Sounds "a", "b", "c" (2D), "strong" (priority 2) and "pos" (3D); layered sets:
    // "three" (0, 0.5 and 1.0 s), "spread" (0 with a 0.3 s variation), "late" (5 s), "soon"
    // (1 s), "stronger" (the strong sound at 1 s), "pos3d" (the 3D sound at once and at 0.5 s).
    Load([](SoundConfigWriter& w) {
      for (const char* name : {"a", "b", "c", "strong", "pos"}) {
        w.BeginObject(K::kTypeSound);
        w.Word(K::kName, H(name));
        if (name[0] == 's') w.Float(K::kPriority, 2.0f);
        if (name[0] == 'p') {
          w.Float(K::kMode3D, 1.0f);
          w.Float(K::kMinDistance, 1.0f);
          w.Float(K::kMuteDistance, 100.0f);
          w.Float(K::kMaxDistance, 100.0f);
        }
        w.EndObject();
      }
      w.BeginObject(K::kTypeSoundLayered);
      w.Word(K::kName, H("three"));
      w.Layer(H("first"), H("a"), 0.0f);
      w.Layer(H("second"), H("b"), 0.5f);
      w.Layer(H("missing"), H("no such sound"), 0.2f);  // ignored
      w.Layer(H("third"), H("c"), 1.0f, 0.0f);
      w.EndObject();
      const struct {
        const char* set;
        const char* sound;
        float delay;
        float variation;
      } singles[] = {{"spread", "a", 0.0f, 0.3f}, {"late", "a", 5.0f, 0.0f}, {"soon", "a", 1.0f, 0.0f},
                     {"stronger", "strong", 1.0f, 0.0f}};
      for (const auto& s : singles) {
        w.BeginObject(K::kTypeSoundLayered);
        w.Word(K::kName, H(s.set));
        w.Layer(H("only"), H(s.sound), s.delay, s.variation);
        w.EndObject();
      }
      {
        // A layer record of five values: only a record of four carries a delay variation.
        const float delay = 1.0f, variation = 0.3f;
        uint32_t d, v;
        std::memcpy(&d, &delay, sizeof d);
        std::memcpy(&v, &variation, sizeof v);
        w.BeginObject(K::kTypeSoundLayered);
        w.Word(K::kName, H("five"));
        w.Words(K::kLayer, {H("only"), H("a"), d, v, 0u});
        w.EndObject();
      }
      w.BeginObject(K::kTypeSoundLayered);
      w.Word(K::kName, H("pos3d"));
      w.Layer(H("near"), H("pos"), 0.0f);
      w.Layer(H("later"), H("pos"), 0.5f);
      w.EndObject();
    });
    for (const char* name : {"a", "b", "c", "strong", "pos"}) {
      Snd::Sound::Properties* p = Snd::Sound::Properties::FindByHashID(H(name));
      ASSERT_NE(p, nullptr) << name;
      p->samples.Add(reinterpret_cast<uintptr_t>(&sample), 1.0f, 0, 0);
      p->samples.Finish();
    }
  }
  void TearDown() override {
    Layered::FireForgetLayer::StopAll();
    GameSoundEngine::gSoundEnabled = false;
    Snd::EngineBase::Close();
    Snd::EngineBase::smListeners[0].SetInUse(false);
    SoundEngineFixture::TearDown();
  }
  static void Load(const std::function<void(SoundConfigWriter&)>& records) {
    ChunkWriter out;
    SoundConfigWriter w(out);
    w.BeginConfig();
    records(w);
    w.EndConfig();
    WithChunk(out, [](VekFileChunk& c) { Snd::EngineBase::LoadConfiguration(c, nullptr, true, nullptr, 0); });
  }
  static const Layered::Properties* Set(const char* name) { return Layered::Properties::FindByHashID(H(name)); }
  static uint32_t Active() { return Snd::EngineBase::smVoiceVirtualManager.GetActiveCount(); }
  void PlayAt(const char* set) {
    Snd::Source3D source;
    source.position = &where;
    Layered::Play(&source, Set(set));
  }

  Snd::Sample sample{1, nullptr, 0, 220500, 22050.0f, 2, nullptr};  // 10 s
  VekVector3 where{3.0f, 0.0f, 4.0f};
};

TEST_F(SndSoundLayeredTest, SetsKeepTheirLayersInOrderAndSkipUnknownSounds) {
  const Layered::Properties* three = Set("three");
  ASSERT_NE(three, nullptr);
  std::vector<float> delays;
  three->ForEachLayer([&](const Layered::Properties::Layer& l) { delays.push_back(l.delay); });
  EXPECT_EQ(delays, (std::vector<float>{0.0f, 0.5f, 1.0f}));
  ASSERT_NE(three->FindLayerByHashID(H("third")), nullptr);
  EXPECT_EQ(three->FindLayerByHashID(H("third"))->sound, Snd::Sound::Properties::FindByHashID(H("c")));
  EXPECT_EQ(three->FindLayerByHashID(H("missing")), nullptr);
  EXPECT_FLOAT_EQ(Set("spread")->FindLayerByHashID(H("only"))->delayVariation, 0.3f);
  ASSERT_NE(Set("five"), nullptr);
  ASSERT_NE(Set("five")->FindLayerByHashID(H("only")), nullptr);
  EXPECT_FLOAT_EQ(Set("five")->FindLayerByHashID(H("only"))->delay, 1.0f);
  EXPECT_FLOAT_EQ(Set("five")->FindLayerByHashID(H("only"))->delayVariation, 0.0f);
  EXPECT_EQ(Set("nothing"), nullptr);
}

TEST_F(SndSoundLayeredTest, FireAndForgetLayersStartAtTheCallAndOnTheFirstTicksPastTheirDelays) {
  PlayAt("three");
  EXPECT_EQ(Active(), 1u);  // delay 0 at once
  EXPECT_EQ(Layered::FireForgetLayer::GetPendingCount(), 2u);
  // Ticks of 0.25 s: the 0.5 s layer on the third tick, the 1.0 s layer on the fifth.
  const uint32_t expected[] = {1, 1, 2, 2, 3, 3};
  for (uint32_t tick = 0; tick < 6; ++tick) {
    Layered::UpdateAll(0.25f);
    EXPECT_EQ(Active(), expected[tick]) << "tick " << tick + 1;
  }
  EXPECT_EQ(Layered::FireForgetLayer::GetPendingCount(), 0u);
  // Delay exactly 0 bypasses the slots even with a variation.
  PlayAt("spread");
  EXPECT_EQ(Active(), 4u);
  EXPECT_EQ(Layered::FireForgetLayer::GetPendingCount(), 0u);
}

TEST_F(SndSoundLayeredTest, WithEverySlotPendingOnlyAStrictlyStrongerLayerTakesTheWeakest) {
  for (uint32_t i = 0; i < Layered::kFireForgetLayers; ++i) PlayAt("late");
  ASSERT_EQ(Layered::FireForgetLayer::GetPendingCount(), 64u);
  PlayAt("soon");  // as strong as the pending ones: dropped
  for (int i = 0; i < 4; ++i) Layered::UpdateAll(0.25f);
  Layered::UpdateAll(0.25f);
  EXPECT_EQ(Active(), 0u);
  PlayAt("stronger");  // replaces one pending layer, which never sounds
  EXPECT_EQ(Layered::FireForgetLayer::GetPendingCount(), 64u);
  for (int i = 0; i < 5; ++i) Layered::UpdateAll(0.25f);
  EXPECT_EQ(Active(), 1u);
  for (int i = 0; i < 20; ++i) Layered::UpdateAll(0.25f);
  EXPECT_EQ(Active(), 64u);  // 63 late layers and the strong one
}

TEST_F(SndSoundLayeredTest, StopAllCancelsOnlyThePendingLayers) {
  PlayAt("three");
  ASSERT_EQ(Active(), 1u);
  Layered::FireForgetLayer::StopAll();
  EXPECT_EQ(Layered::FireForgetLayer::GetPendingCount(), 0u);
  for (int i = 0; i < 8; ++i) Layered::UpdateAll(0.25f);
  EXPECT_EQ(Active(), 1u);
}

TEST_F(SndSoundLayeredTest, APendingLayerSoundsWhereTheSetWasTriggered) {
  PlayAt("pos3d");
  where = VekVector3{50.0f, 0.0f, 0.0f};  // the emitter moves on
  Layered::UpdateAll(0.5f);
  Layered::UpdateAll(0.1f);
  ASSERT_EQ(Active(), 2u);
  uint32_t atTrigger = 0;
  Snd::VoiceVirtualManager::ForEach(Snd::EngineBase::smVoiceVirtualManager.GetActiveList(), [&](Snd::VoiceVirtual* v) {
    atTrigger += *v->source3D.position == VekVector3(3.0f, 0.0f, 4.0f);
  });
  EXPECT_EQ(atTrigger, 2u);
}

TEST_F(SndSoundLayeredTest, OwnedLayersFollowTheLastRequestAndRestartFromTheirDelaysAfterAPause) {
  Layered owned;
  owned.SetProperties(Set("three"), &Layered::SoundLayerCreate, &Layered::SoundLayerDestroy);
  ASSERT_EQ(owned.GetLayerCount(), 3u);
  auto states = [&] {
    std::vector<int> s;
    owned.ForEachLayer([&](Layered::SoundLayer* l) { s.push_back(l->voice.transport.GetPlayState()); });
    return s;
  };
  // Two requests before one update: the last counts.
  owned.transport.RequestPlayState(Snd::SourceTransport::kPlaying);
  owned.transport.RequestPlayState(Snd::SourceTransport::kStopped);
  owned.Update(0.1f);
  EXPECT_EQ(owned.transport.GetCurrentPlayState(), PS::kStopped);
  EXPECT_EQ(states(), (std::vector<int>{kOff, kOff, kOff}));

  owned.transport.RequestPlayState(Snd::SourceTransport::kPlaying);
  owned.Update(0.1f);  // elapsed 0: the first layer
  owned.Update(0.1f);  // 0.1 s
  owned.Update(0.1f);  // 0.2 s
  EXPECT_EQ(states(), (std::vector<int>{kOn, kOff, kOff}));
  owned.transport.RequestPlayState(Snd::SourceTransport::kPaused);
  owned.Update(0.1f);
  EXPECT_EQ(states()[0], kHeld);
  owned.transport.RequestPlayState(Snd::SourceTransport::kPlaying);
  owned.Update(0.25f);  // the time starts over: only the first layer again (the pause held all)
  EXPECT_EQ(owned.GetStartedCount(), 1u);
  EXPECT_EQ(states(), (std::vector<int>{kOn, kHeld, kHeld}));
  owned.Update(0.25f);
  owned.Update(0.25f);  // 0.5 s
  EXPECT_EQ(states(), (std::vector<int>{kOn, kOn, kHeld}));
  owned.Update(0.25f);
  owned.Update(0.25f);  // 1.0 s
  EXPECT_EQ(states(), (std::vector<int>{kOn, kOn, kOn}));
  owned.transport.RequestPlayState(Snd::SourceTransport::kStopped);
  owned.Update(0.1f);
  EXPECT_EQ(states(), (std::vector<int>{kOff, kOff, kOff}));

  // Without properties a request is cleared and nothing happens.
  Layered empty;
  empty.transport.RequestPlayState(Snd::SourceTransport::kPlaying);
  empty.Update(0.1f);
  EXPECT_EQ(empty.transport.QueryDesiredPlayState(), PS::kNone);
  EXPECT_EQ(empty.transport.GetCurrentPlayState(), PS::kStopped);
}

TEST_F(SndSoundLayeredTest, AHandleNamesALayeredSetAndPlaysItPositionallyOrByAControllable) {
  GameSoundEngine::gSoundEnabled = true;
  GameSound handle;
  handle.SetID("pos3d");
  ASSERT_EQ(handle.GetPropertiesType(), GameSound::kLayered);
  EXPECT_EQ(handle.GetPropertiesHashID(), H("pos3d"));
  GameSound plain;
  plain.SetID("a");  // a sound set of that name wins
  EXPECT_EQ(plain.GetPropertiesType(), GameSound::kSound);

  handle.Play(&where, nullptr, false, true);
  EXPECT_EQ(Active(), 1u);
  EXPECT_EQ(Layered::FireForgetLayer::GetPendingCount(), 1u);

  GameSoundControllable controlled;
  controlled.Play(&handle, &where, nullptr, true);
  EXPECT_EQ(Active(), 2u);
  EXPECT_EQ(Layered::FireForgetLayer::GetPendingCount(), 2u);
  EXPECT_EQ(controlled.GetFlags(), GameSoundControllable::kPlaying);
  EXPECT_EQ(controlled.GetVoiceVirtual(), nullptr);  // no voice is held
}

// A controllable given no position plays the set without one: the layer due at once now, the
// delayed one when its time comes, and never where a slot's earlier layer was triggered.
TEST_F(SndSoundLayeredTest, AControllableWithoutAPositionPlaysTheLayersWithoutOne) {
  GameSoundEngine::gSoundEnabled = true;
  for (uint32_t i = 0; i < Layered::kFireForgetLayers; ++i) PlayAt("soon");
  Layered::FireForgetLayer::StopAll();  // every slot free again, each with a source at `where`
  ASSERT_EQ(Active(), 0u);
  GameSound handle;
  handle.SetID("pos3d");
  GameSoundControllable controlled;
  controlled.Play(&handle, nullptr, nullptr, true);
  EXPECT_EQ(Active(), 1u);
  EXPECT_EQ(Layered::FireForgetLayer::GetPendingCount(), 1u);
  Layered::UpdateAll(0.5f);
  Layered::UpdateAll(0.1f);
  ASSERT_EQ(Active(), 2u);
  uint32_t atOldTrigger = 0;
  Snd::VoiceVirtualManager::ForEach(Snd::EngineBase::smVoiceVirtualManager.GetActiveList(), [&](Snd::VoiceVirtual* v) {
    atOldTrigger += v->source3D.position && *v->source3D.position == where;
  });
  EXPECT_EQ(atOldTrigger, 0u);
}

}  // namespace snd_sound_layered_test
