// The vehicle engine sound: its states and one-shots over calls, boosts crossing their
// thresholds, the local-sound rule, the parameter mask and derived classes' boost records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SoundFixture.h"
#include "core/VekHash.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "sound/GameSoundEngine.h"
#include "sound/VehicleEngine.h"
#include "sound/VehicleMusic.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndSound.h"
#include "support/LogCapture.h"
#include "tools/sound/SoundConfigWriter.h"

namespace vehicle_engine_test {

namespace K = Snd::Key;

uint32_t EngineKey(const char* name) { return VekHash(name).Get(); }

// The class keys.
constexpr uint32_t kEngineSound = 0x84BBEF6Au;
constexpr uint32_t kTurnOn = 0xEA603E52u;
constexpr uint32_t kWindUp = 0xC093B232u;
constexpr uint32_t kTurnOff = 0x7D2C2FA2u;
constexpr uint32_t kShutDown = 0x042DABAEu;
constexpr uint32_t kTurnOffTime = 0xC8A9E3C6u;
constexpr uint32_t kBoost = 0x79E2D013u;

struct Net {
  bool active = false, enabled = false, client = false, localTurn = false;
};
Net gNet;
std::vector<std::string> gPlayed;  // one-shot names, in play order

const char* NameOf(uint32_t id) {
  for (const char* n : {"on", "up", "off", "down", "shut", "rise", "fall"}) {
    if (EngineKey(n) == id) return n;
  }
  return "?";
}

class VehicleEngineTest : public SoundEngineFixture {
 protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    Snd::EngineBase::Open();
    gNet = Net{};
    gPlayed.clear();
    GameSoundHooks::networkActive = [] { return gNet.active; };
    GameSoundHooks::networkEnabled = [] { return gNet.enabled; };
    GameSoundHooks::inClientWorld = [] { return gNet.client; };
    GameSoundHooks::isLocalTurn = [] { return gNet.localTurn; };
    GameSoundControllable::sPlayObserver = [](const GameSoundControllable& c) {
      gPlayed.push_back(NameOf(c.GetPlayingID()));
    };
    // The loop "hum" in layered set "engine"; parameterized "drive" feeds value 1 (0x7B80C780)
    // through "line" to the layer's gain and the plain-on timer (0x08AAB3AA) to its pitch.
    ChunkWriter out;
    SoundConfigWriter w(out);
    w.BeginConfig();
    w.BeginObject(K::kTypeSound);
    w.Word(K::kName, EngineKey("hum"));
    w.EndObject();
    w.BeginObject(K::kTypeSoundLayered);
    w.Word(K::kName, EngineKey("engine"));
    w.Layer(EngineKey("body"), EngineKey("hum"), 0.0f);
    w.EndObject();
    w.BeginObject(K::kTypeParameterGraph);
    w.Word(K::kName, EngineKey("line"));
    w.Point(0.0f, 0.0f);
    w.Point(1.0f, 1.0f);
    w.EndObject();
    w.BeginObject(K::kTypeSoundParameterized);
    w.Word(K::kName, EngineKey("drive"));
    w.Word(K::kLayeredSet, EngineKey("engine"));
    w.BeginLayerControl(EngineKey("body"));
    w.Controller(VehicleEngine::sParamIDs[0], EngineKey("line"), K::kGain);
    w.Controller(VehicleEngine::sParamIDs[6], EngineKey("line"), K::kPitch);
    w.EndLayerControl();
    w.EndObject();
    w.EndConfig();
    WithChunk(out, [](VekFileChunk& c) { Snd::EngineBase::LoadConfiguration(c, nullptr, true, nullptr, 0); });
    Snd::Sound::Properties* hum = Snd::Sound::Properties::FindByHashID(EngineKey("hum"));
    ASSERT_NE(hum, nullptr);
    hum->samples.Add(reinterpret_cast<uintptr_t>(&sample), 1.0f, 0, 0);
    hum->samples.Finish();

    for (auto [key, value] : std::vector<std::pair<uint32_t, const char*>>{
             {kEngineSound, "drive"}, {kTurnOn, "on"}, {kWindUp, "up"}, {0xFC64A1F2u, "down"},
             {kTurnOff, "off"}, {kShutDown, "shut"}, {kTurnOffTime, "1.0"}}) {
      EXPECT_TRUE(cls.SetProperty(key, value)) << std::hex << key;
    }
    EXPECT_FALSE(cls.SetProperty(EngineKey("not an engine key"), "x"));
  }
  void TearDown() override {
    GameSoundControllable::sPlayObserver = nullptr;
    GameSoundHooks::Reset();
    VehicleEngineClass::Boost::DestroyAll();
    Snd::EngineBase::Close();
    SoundEngineFixture::TearDown();
  }
  void Frame(VehicleEngine& e, float value1, float dt = 0.25f) {
    e.Update(&cls, dt, at, still, value1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  }

  Snd::Sample sample{1, nullptr, 0, 220500, 22050.0f, 2, nullptr};
  VehicleEngineClass cls;
  VekVector3 at{1.0f, 2.0f, 3.0f};
  VekVector3 still{0.0f, 0.0f, 0.0f};
};

TEST_F(VehicleEngineTest, StatesAndOneShotsFollowTheCalls) {
  VehicleEngine e(&cls);
  ASSERT_TRUE(e.HasEngineSound());
  // Only the inputs the sound takes are in the mask: value 1 and the plain-on timer.
  EXPECT_EQ(e.GetParameterMask(), (1u << 0) | (1u << 6));

  e.TurnOn(&cls, at, still, 1.0f);
  EXPECT_TRUE(e.IsOn());
  e.TurnOn(&cls, at, still, 1.0f);  // already on: nothing
  EXPECT_EQ(gPlayed, (std::vector<std::string>{"on"}));
  e.WindUp(&cls, at, still);
  EXPECT_TRUE(e.IsWindingUp());
  e.WindDown(at, still);  // the class the engine was made with
  EXPECT_TRUE(e.IsWindingDown() && !e.IsWindingUp());
  e.TurnOff(&cls, at, still);
  EXPECT_TRUE(e.IsTurningOff() && !e.IsWindingDown());
  e.TurnOn(&cls, at, still, 1.0f);  // while turning off: restarts
  EXPECT_TRUE(e.IsOn() && !e.IsTurningOff());
  e.TurnOff(&cls, at, still);
  for (int i = 0; i < 4; ++i) Frame(e, 0.0f);  // the timer at 0, 0.25, 0.5, 0.75 s
  EXPECT_TRUE(e.IsTurningOff());
  Frame(e, 0.0f);  // 1.0 s: shut down
  EXPECT_FALSE(e.IsOn());
  EXPECT_EQ(gPlayed, (std::vector<std::string>{"on", "up", "down", "off", "on", "off", "shut"}));

  // A turn-off time of 0 plays the turn-off and the shut-down in one call.
  gPlayed.clear();
  cls.SetProperty(kTurnOffTime, "0");
  e.TurnOn(&cls, at, still, 1.0f);
  e.TurnOff(&cls, at, still);
  EXPECT_EQ(gPlayed, (std::vector<std::string>{"on", "off", "shut"}));
  EXPECT_FALSE(e.IsOn());
  EXPECT_EQ(e.GetEffect().GetPlayingID(), EngineKey("shut"));
}

TEST_F(VehicleEngineTest, TheLoopPlaysWhileOnAndFollowsValueOne) {
  VehicleEngine e(&cls);
  e.TurnOn(&cls, at, still, 1.0f);
  Snd::SoundParameterized::UpdateAll(0.02f);  // the engine's tick starts the loop
  Frame(e, 0.5f);
  Snd::SoundParameterized::UpdateAll(0.02f);
  float gain = -1.0f;
  e.GetLoop().ForEachLayer([&](Snd::SoundLayered::SoundLayer* l) {
    gain = l->voice.bus.GetGain();
    EXPECT_EQ(l->voice.transport.GetPlayState(), Snd::SourceTransport::kPlaying);
    EXPECT_EQ(*l->voice.source3D.position, at);
    // A real voice keeps reading this place after the loop let it go, maybe after the vehicle
    // holding the engine went with its state: it lies outside the engine.
    const auto* p = reinterpret_cast<const char*>(l->voice.source3D.position);
    const auto* engine = reinterpret_cast<const char*>(&e);
    EXPECT_TRUE(p < engine || p >= engine + sizeof e);
  });
  EXPECT_FLOAT_EQ(gain, 0.5f);
  Frame(e, 0.8f);
  Snd::SoundParameterized::UpdateAll(0.02f);
  e.GetLoop().ForEachLayer([&](Snd::SoundLayered::SoundLayer* l) { gain = l->voice.bus.GetGain(); });
  EXPECT_FLOAT_EQ(gain, 0.8f);
  e.Stop();
  EXPECT_FALSE(e.IsOn());
  e.GetLoop().ForEachLayer([&](Snd::SoundLayered::SoundLayer* l) {
    EXPECT_EQ(l->voice.transport.GetPlayState(), Snd::SourceTransport::kStopped);
  });
  EXPECT_TRUE(e.HasEngineSound());
  e.DeactivateEngine();
  EXPECT_FALSE(e.HasEngineSound());
  EXPECT_EQ(e.GetLoop().GetLayerCount(), 0u);
}

TEST_F(VehicleEngineTest, BoostsFireOnceAsValueOneCrossesTheirThreshold) {
  VehicleEngineClass rising(&cls), falling(&cls);
  ASSERT_TRUE(rising.SetProperty(kBoost, "rise 0.5 1"));
  ASSERT_TRUE(falling.SetProperty(kBoost, "fall 0.5 0"));
  struct Case {
    const VehicleEngineClass* cls;
    std::vector<float> values;  // value 1, frame by frame
    std::vector<int> fired;     // the frames that fire the boost
  };
  const Case cases[] = {
      {&rising, {0.4f, 0.6f, 0.7f, 0.5f, 0.6f}, {1, 4}},  // 0.7 -> 0.5 leaves it, 0.5 -> 0.6 crosses
      {&rising, {0.5f, 0.6f}, {1}},
      {&falling, {0.6f, 0.4f, 0.3f, 0.6f}, {1}},
      {&falling, {0.4f, 0.3f}, {}},
  };
  for (const Case& c : cases) {
    VehicleEngine e(c.cls);
    e.TurnOn(c.cls, at, still, 1.0f);
    std::vector<int> fired;
    for (size_t i = 0; i < c.values.size(); ++i) {
      gPlayed.clear();
      e.Update(c.cls, 0.25f, at, still, c.values[i], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
      if (!gPlayed.empty()) fired.push_back(int(i));
    }
    EXPECT_EQ(fired, c.fired) << (c.cls == &rising ? "rising" : "falling") << " from " << c.values[0];
  }
}

TEST_F(VehicleEngineTest, ReplayedClientTurnsStartNothing) {
  gNet = Net{true, true, true, false};  // a client replaying a turn
  VehicleEngine e(&cls);
  e.TurnOn(&cls, at, still, 1.0f);
  EXPECT_FALSE(e.IsOn());
  EXPECT_TRUE(gPlayed.empty());
  gNet.localTurn = true;  // the turn's first local simulation
  e.TurnOn(&cls, at, still, 1.0f);
  EXPECT_TRUE(e.IsOn());
  EXPECT_EQ(gPlayed, std::vector<std::string>{"on"});
  gNet.client = false;  // the host world drives no engine sound
  e.TurnOff(&cls, at, still);
  EXPECT_FALSE(e.IsTurningOff());
}

TEST_F(VehicleEngineTest, ADerivedClassOwnsCopiesOfItsBasesBoosts) {
  ASSERT_TRUE(cls.SetProperty(kBoost, "rise 0.25"));  // direction defaults to rising
  EXPECT_EQ(VehicleEngineClass::Boost::GetCount(), 1u);
  {
    VehicleEngineClass derived(&cls);
    ASSERT_NE(derived.GetFirstBoost(), nullptr);
    EXPECT_NE(derived.GetFirstBoost(), cls.GetFirstBoost());
    EXPECT_TRUE(derived.GetFirstBoost()->rising);
    EXPECT_FLOAT_EQ(derived.GetFirstBoost()->threshold, 0.25f);
    EXPECT_EQ(derived.GetFirstBoost()->sound.GetID(), EngineKey("rise"));
    EXPECT_EQ(VehicleEngineClass::Boost::GetCount(), 2u);
  }
  EXPECT_EQ(VehicleEngineClass::Boost::GetCount(), 1u);
  ASSERT_NE(cls.GetFirstBoost(), nullptr);  // the base keeps its own

  LogCapture log;
  const std::string tooLong(600, 'x');
  cls.SetProperty(kBoost, (tooLong + " 0.5 1").c_str());
  EXPECT_EQ(VehicleEngineClass::Boost::GetCount(), 1u);
  EXPECT_TRUE(log.Contains("too long"));
  VehicleEngineClass::Boost::DestroyAll();
  EXPECT_EQ(cls.GetFirstBoost(), nullptr);
}

// A class number that is not a finite number (the engine's turn-off time, a boost's threshold,
// the vehicle music's threshold and delay) leaves the value the class had.
TEST_F(VehicleEngineTest, ANumberThatIsNotFiniteLeavesTheClassValue) {
  for (const char* bad : {"nan", "inf", "-1e39"}) {
    SCOPED_TRACE(bad);
    VehicleEngineClass engine;
    engine.SetProperty(kTurnOffTime, "2");
    engine.SetProperty(kTurnOffTime, bad);
    EXPECT_EQ(engine.turnOffTime, 2.0f);
    ASSERT_TRUE(engine.SetProperty(kBoost, (std::string("rise ") + bad + " 0").c_str()));
    ASSERT_NE(engine.GetFirstBoost(), nullptr);
    EXPECT_EQ(engine.GetFirstBoost()->threshold, 0.0f);  // as when absent
    EXPECT_FALSE(engine.GetFirstBoost()->rising);
    VehicleMusicClass music;
    for (uint32_t key : {0x4DEFB65Fu, 0x1784E0A3u}) {  // threshold, delay
      music.SetProperty(key, "0.5");
      music.SetProperty(key, bad);
    }
    EXPECT_EQ(music.mThreshold, 0.5f);
    EXPECT_EQ(music.mDelay, 0.5f);
  }
}

}  // namespace vehicle_engine_test
