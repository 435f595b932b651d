// Sounds: property sets from configuration, the fire-and-forget pool with its stealing and
// handles, the trigger parameter, a released voice outliving its owner's vectors, and the
// Doppler shift of a moving source or listener as a set and the sets inheriting it pass it on.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSound.h"
#include "SoundFixture.h"
#include "support/LogCapture.h"
#include "tools/sound/SampleBankWriter.h"
#include "tools/sound/SoundConfigWriter.h"

namespace {

namespace K = Snd::Key;
using PlayState = Snd::SourceTransport::PlayState;

class SndSoundTest : public SoundEngineFixture {
 protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    Snd::EngineBase::Open();
    props.samples.Add(reinterpret_cast<uintptr_t>(&sample), 1.0f, 0, 0);
    props.samples.Finish();
  }
  void TearDown() override {
    Snd::EngineBase::Close();
    Snd::EngineBase::smListeners[0].SetInUse(false);
    Snd::EngineBase::smListeners[0].position = &Snd::Globals::smNullVector;
    SoundEngineFixture::TearDown();
  }
  static void Load(const std::function<void(SoundConfigWriter&)>& records) {
    ChunkWriter out;
    SoundConfigWriter w(out);
    w.BeginConfig();
    records(w);
    w.EndConfig();
    WithChunk(out, [](VekFileChunk& chunk) { Snd::EngineBase::LoadConfiguration(chunk, nullptr, true, nullptr, 0); });
  }
  static Snd::Sound::Properties* Find(const char* name) {
    return Snd::Sound::Properties::FindByHashID(VekHash(name).Get());
  }
  static void Note(Snd::VoiceVirtual*, void* user) { sEvents.push_back("stolen " + std::to_string(uintptr_t(user))); }

  Snd::Sample sample{1, nullptr, 0, 220500, 22050.0f, 2, nullptr};
  Snd::Sound::Properties props;  // 2D, gain 1, priority 1, weight 0.5
  static inline std::vector<std::string> sEvents;
};

TEST_F(SndSoundTest, WithThePoolFullAnEqualSoundIsDroppedAndAStrongerOneSteals) {
  sEvents.clear();
  std::vector<Snd::VoiceVirtual*> voices;
  for (uintptr_t i = 0; i < Snd::Sound::kPoolSize; ++i) {
    voices.push_back(Snd::Sound::Play(nullptr, &props, &Note, reinterpret_cast<void*>(i), false));
    ASSERT_NE(voices.back(), nullptr) << i;
  }
  EXPECT_EQ(Snd::EngineBase::smVoiceVirtualManager.GetActiveCount(), Snd::Sound::kPoolSize);
  // Equal priority (0.5 x 1 + 0.5 x the bus's gain 1): dropped, nobody stolen.
  EXPECT_EQ(Snd::Sound::Play(nullptr, &props, &Note, nullptr, false), nullptr);
  EXPECT_TRUE(sEvents.empty());

  Snd::Sound::Properties strong;
  strong.virtualValues.priority = 2.0f;
  strong.samples.Add(reinterpret_cast<uintptr_t>(&sample), 1.0f, 0, 0);
  strong.samples.Finish();
  Snd::VoiceVirtual* taken = Snd::Sound::Play(nullptr, &strong, &Note, reinterpret_cast<void*>(99), false);
  ASSERT_NE(taken, nullptr);
  // The weakest is the last of equals: the one started last; its owner heard first.
  ASSERT_EQ(sEvents.size(), 1u);
  EXPECT_EQ(sEvents[0], "stolen 63");
  EXPECT_EQ(taken, voices[63]);
  EXPECT_EQ(taken->transport.GetPlayState(), PlayState::kPlaying);
  EXPECT_EQ(Snd::Sound::Play(nullptr, &props, nullptr, nullptr, false), nullptr);  // no callback, no voice
}

TEST_F(SndSoundTest, HandlesArePoolIndexPlusOne) {
  Snd::VoiceVirtual* first = Snd::Sound::VoiceVirtualHandleToVoiceVirtual(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Snd::Sound::VoiceVirtualToVoiceVirtualHandle(first), 1);
  EXPECT_EQ(Snd::Sound::VoiceVirtualToVoiceVirtualHandle(Snd::Sound::VoiceVirtualHandleToVoiceVirtual(64)), 64);
  EXPECT_EQ(Snd::Sound::VoiceVirtualHandleToVoiceVirtual(0), nullptr);
  Snd::VoiceVirtual* v = Snd::Sound::Play(nullptr, &props, &Note, nullptr, false);
  EXPECT_EQ(v, first);  // the first free pool voice
}

TEST_F(SndSoundTest, ASilentSoundIsSkippedOnlyWhenAsked) {
  Snd::Listener& l = Snd::EngineBase::smListeners[0];
  l.SetInUse(true);
  props.values.Set3D(true);
  props.values.properties3D.minDistance = 1.0f;
  props.values.properties3D.muteDistance = props.values.properties3D.maxDistance = 10.0f;
  VekVector3 far{50.0f, 0.0f, 0.0f};
  Snd::Source3D source;
  source.position = &far;
  EXPECT_EQ(Snd::Sound::Play(&source, &props, &Note, nullptr, true), nullptr);
  Snd::VoiceVirtual* v = Snd::Sound::Play(&source, &props, &Note, nullptr, false);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(*v->source3D.position, far);  // a copy in the pool, not the caller's vector
  EXPECT_NE(v->source3D.position, &far);
}

TEST_F(SndSoundTest, InheritCopiesWhatCameBeforeAndRecordsAfterItOverride) {
  const uint32_t base = VekHash("base").Get();
  Load([&](SoundConfigWriter& w) {
    w.BeginObject(K::kTypeSound);
    w.Word(K::kName, base);
    w.Float(K::kGain, 0.3f);
    w.Float(K::kPitch, 2.0f);
    w.EndObject();
    w.BeginObject(K::kTypeSound);  // "Inherit" then "Gain"
    w.Word(K::kName, VekHash("after").Get());
    w.Word(K::kInherit, base);
    w.Float(K::kGain, 0.8f);
    w.EndObject();
    w.BeginObject(K::kTypeSound);  // "Gain" then "Inherit"
    w.Word(K::kName, VekHash("before").Get());
    w.Float(K::kGain, 0.8f);
    w.Word(K::kInherit, base);
    w.EndObject();
    for (float gain : {0.1f, 0.2f}) {  // two sets of one name
      w.BeginObject(K::kTypeSoundAlt);
      w.Word(K::kName, VekHash("twice").Get());
      w.Float(K::kGain, gain);
      w.EndObject();
    }
  });
  ASSERT_TRUE(Find("after") && Find("before") && Find("twice"));
  EXPECT_FLOAT_EQ(Find("after")->values.source.gain, 0.8f);
  EXPECT_FLOAT_EQ(Find("after")->values.source.pitch, 2.0f);
  EXPECT_FLOAT_EQ(Find("before")->values.source.gain, 0.3f);
  EXPECT_FLOAT_EQ(Find("twice")->values.source.gain, 0.1f);
  EXPECT_EQ(Snd::Sound::Properties::GetCount(), 5u);
}

TEST_F(SndSoundTest, ASampleListNamesSamplesOfTheLoadedBanksByWeight) {
  Load([&](SoundConfigWriter& w) {
    w.BeginObject(K::kTypeSound);
    w.Word(K::kName, VekHash("listed").Get());
    w.Word(K::kSampleList, 0);
    WriteSampleList(w.Raw(), {{0x1234u, 1.0f}, {0x5678u, 3.0f, 0.5f, 0.0f}});
    w.Float(K::kGain, 0.5f);  // records after the list are still read
    w.EndObject();
  });
  Snd::Sound::Properties* p = Find("listed");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->samplesInUse, &p->samples);
  EXPECT_EQ(p->samples.GetCount(), 2u);
  EXPECT_FLOAT_EQ(p->samples.GetThreshold(0), 0.75f);
  EXPECT_FLOAT_EQ(p->values.source.gain, 0.5f);
}

// Weights and intervals that are not numbers are read as 0, with a warning: the other entries
// keep their share of the draw and the entry with a broken interval may play again.
TEST_F(SndSoundTest, ASampleListTakesValuesThatAreNoNumbersAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const uint32_t ids[] = {VekHash("s1").Get(), VekHash("s2").Get(), VekHash("s3").Get(), VekHash("s4").Get()};
  BankDesc bank{.id = VekHash("bank").Get()};
  for (uint32_t id : ids) bank.samples.push_back(SampleDesc{.id = id, .data = std::vector<uint8_t>(64, 1)});
  LogCapture log;
  Load([&](SoundConfigWriter& w) {
    WriteSampleBank(w.Raw(), bank, K::kBankChunk);
    w.BeginObject(K::kTypeSound);
    w.Word(K::kName, VekHash("damaged").Get());
    w.Word(K::kSampleList, 0);
    WriteSampleList(w.Raw(), {{ids[0], nan}, {ids[1], inf, 0.0f, nan}, {ids[2], 1.0f, inf, 0.0f}, {ids[3], 1.0f}});
    w.EndObject();
  });
  Snd::Sound::Properties* p = Find("damaged");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->samples.GetCount(), 4u);
  // Weights 0, 0, 1, 1: the last two share the draw.
  const float thresholds[] = {1.0f, 1.0f, 0.5f, 0.0f};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p->samples.GetThreshold(i), thresholds[i]) << i;
  EXPECT_TRUE(log.Contains("not a finite number"));
  // The third entry's interval was read as 0: it plays each time it is chosen.
  p->samples.SetSequential(true);
  for (int i = 0; i < 8; ++i) EXPECT_NE(p->samples.GetObject(), 0u) << i;
}

TEST_F(SndSoundTest, TriggerStartsAStoppedSoundAndStopsAPlayingOne) {
  Snd::Sound sound(&props);
  struct Step {
    float v;
    PlayState after;
  };
  for (const Step s : {Step{0.2f, PlayState::kStopped}, Step{0.7f, PlayState::kPlaying},
                       Step{0.7f, PlayState::kStopped}, Step{0.2f, PlayState::kStopped}}) {
    Snd::Sound::ParamSetTrigger(&sound, s.v);
    EXPECT_EQ(sound.voice.transport.GetPlayState(), s.after) << s.v;
  }
  EXPECT_EQ(Snd::Sound::FindParameterIndexByHashID(K::kTrigger), 8);
  EXPECT_EQ(Snd::Sound::FindParameterIndexByHashID(0x12345678u), -1);
}

TEST_F(SndSoundTest, AReleasedVoiceKeepsSoundingWhereItsOwnerLastWas) {
  Snd::EngineBase::smListeners[0].SetInUse(true);
  props.values.Set3D(true);
  props.values.properties3D.muteDistance = props.values.properties3D.maxDistance = 1000.0f;
  auto owner = std::make_unique<VekVector3>(3.0f, 0.0f, 4.0f);
  Snd::Source3D source;
  source.position = owner.get();
  Snd::VoiceVirtual* v = Snd::Sound::Play(&source, &props, &Note, nullptr, true);
  ASSERT_NE(v, nullptr);
  v->source3D.position = owner.get();  // the owner follows its object with the voice
  *owner = {6.0f, 0.0f, 8.0f};
  Snd::Sound::VoiceVirtualRelease(v);
  owner.reset();  // the sanitizers see any later read of it
  for (int tick = 0; tick < 3; ++tick) Snd::EngineBase::Update(0.02f, true);
  EXPECT_EQ(*v->source3D.position, VekVector3(6.0f, 0.0f, 8.0f));
  EXPECT_EQ(v->transport.GetPlayState(), PlayState::kPlaying);
  EXPECT_NEAR(v->source3D.distance, 10.0f, 1e-4f);
}

// A set's Doppler flag reaches the voice it plays (directly or through a set inheriting it):
// with it, a source or listener closing in at a tenth of the speed of sound plays a tenth
// higher, one moving apart a tenth lower, two moving together unshifted; without it, nothing
// shifts. The pitch is the one the voice plays its sample at.
TEST_F(SndSoundTest, ADopplerSetShiftsAMovingSourcesPitchThroughEveryCopyOfItsValues) {
  Load([&](SoundConfigWriter& w) {
    for (const char* name : {"doppler", "still"}) {
      w.BeginObject(K::kTypeSound);
      w.Word(K::kName, VekHash(name).Get());
      w.Float(K::kMode3D, 1.0f);
      w.Float(K::kMuteDistance, 1000.0f);
      w.Float(K::kMaxDistance, 1000.0f);
      w.Float(K::kDoppler, name[0] == 'd' ? 1.0f : 0.0f);
      w.EndObject();
    }
    for (const char* name : {"doppler", "still"}) {
      w.BeginObject(K::kTypeSound);
      w.Word(K::kName, VekHash((std::string("inherits ") + name).c_str()).Get());
      w.Word(K::kInherit, VekHash(name).Get());
      w.EndObject();
    }
  });
  const VekVector3 origin{0.0f, 0.0f, 0.0f};
  const VekVector3 at{100.0f, 0.0f, 0.0f};  // the source, 100 m to the listener's right
  struct Case {
    const char* set;
    float sourceSpeed;    // along x, m/s
    float listenerSpeed;  // along x, m/s
    float pitch;
  };
  const Case cases[] = {
      {"doppler", -34.4f, 0.0f, 1.1f},           // the source closes in
      {"doppler", 34.4f, 0.0f, 0.9f},            // the source moves away
      {"doppler", 0.0f, 34.4f, 1.1f},            // the listener closes in
      {"doppler", 34.4f, 34.4f, 1.0f},           // together
      {"still", -34.4f, 0.0f, 1.0f},
      {"inherits doppler", 34.4f, 0.0f, 0.9f},
      {"inherits doppler", 0.0f, -34.4f, 0.9f},  // the listener moves away
      {"inherits still", 0.0f, 34.4f, 1.0f},
  };
  for (const char* name : {"doppler", "still"}) {  // the inheriting sets play their samples
    ASSERT_NE(Find(name), nullptr);
    Find(name)->samples.Add(reinterpret_cast<uintptr_t>(&sample), 1.0f, 0, 0);
    Find(name)->samples.Finish();
  }
  Snd::Listener& listener = Snd::EngineBase::smListeners[0];
  listener.SetInUse(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " " + std::to_string(c.sourceSpeed) + " " + std::to_string(c.listenerSpeed));
    Snd::Sound::Properties* set = Find(c.set);
    ASSERT_NE(set, nullptr);
    const VekVector3 sourceVelocity{c.sourceSpeed, 0.0f, 0.0f};
    const VekVector3 listenerVelocity{c.listenerSpeed, 0.0f, 0.0f};
    listener.position = &origin;
    listener.velocity = &listenerVelocity;
    Snd::Source3D source;
    source.position = &at;
    source.velocity = &sourceVelocity;
    Snd::VoiceVirtual* v = Snd::Sound::Play(&source, set, &Note, nullptr, false);
    ASSERT_NE(v, nullptr);
    v->source3D.DetermineClosestListener();
    EXPECT_NEAR(v->values.CalculatePitch(&v->source3D), c.pitch, 1e-4f);
    v->Stop();
  }
  listener.velocity = &Snd::Globals::smNullVector;
}

}  // namespace
