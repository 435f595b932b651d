// Parameterized sounds: sets read with their layer controls and controllers, and the factors the
// inputs give the layer voices while the sound plays.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SoundFixture.h"
#include "core/VekHash.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndSound.h"
#include "sound/snd/SndSoundParameterized.h"
#include "tools/sound/SoundConfigWriter.h"

namespace snd_sound_parameterized_test {

namespace K = Snd::Key;
using Param = Snd::SoundParameterized;

uint32_t H(const char* name) { return VekHash(name).Get(); }

class SndSoundParameterizedTest : public SoundEngineFixture {
 protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    Snd::EngineBase::Open();
    // Sound "hum": gain 0.8, pitch 1.5, min 5 m, mute 20 m, max 30 m. Layered set "engine"
    // with one layer "body". Graphs "line" (0, 0) (1, 1) and "flat" (0, 0.8) (1, 0.8).
    // Parameterized set "drive" controlling "body":
    //   speed -> line -> gain, load -> line -> gain, rev -> (no graph) -> pitch,
    //   far -> line -> mute distance, odd -> line -> an unknown target;
    // and a control of a layer the set lacks ("ghost", driven by speed).
    ChunkWriter out;
    SoundConfigWriter w(out);
    w.BeginConfig();
    w.BeginObject(K::kTypeSound);
    w.Word(K::kName, H("hum"));
    w.Float(K::kGain, 0.8f);
    w.Float(K::kPitch, 1.5f);
    w.Float(K::kMode3D, 1.0f);
    w.Float(K::kMinDistance, 5.0f);
    w.Float(K::kMuteDistance, 20.0f);
    w.Float(K::kMaxDistance, 30.0f);
    w.EndObject();
    w.BeginObject(K::kTypeSoundLayered);
    w.Word(K::kName, H("engine"));
    w.Layer(H("body"), H("hum"), 0.0f);
    w.EndObject();
    w.BeginObject(K::kTypeParameterGraph);
    w.Word(K::kName, H("line"));
    w.Point(0.0f, 0.0f);
    w.Point(1.0f, 1.0f);
    w.EndObject();
    w.BeginObject(K::kTypeSoundParameterized);
    w.Word(K::kName, H("drive"));
    w.Word(K::kLayeredSet, H("engine"));
    w.BeginLayerControl(H("body"));
    w.Controller(H("speed"), H("line"), K::kGain);
    w.Controller(H("load"), H("line"), K::kGain);
    w.Controller(H("rev"), H("no graph"), K::kPitch);
    w.Controller(H("far"), H("line"), K::kMuteDistance);
    w.Controller(H("odd"), H("line"), H("not a parameter"));
    w.EndLayerControl();
    w.BeginLayerControl(H("ghost"));
    w.Controller(H("speed"), H("line"), K::kGain);
    w.EndLayerControl();
    w.EndObject();
    w.BeginObject(K::kTypeSoundParameterized);  // names a layered set that is not loaded
    w.Word(K::kName, H("orphan"));
    w.Word(K::kLayeredSet, H("nowhere"));
    w.EndObject();
    w.EndConfig();
    WithChunk(out, [](VekFileChunk& c) { Snd::EngineBase::LoadConfiguration(c, nullptr, true, nullptr, 0); });
    Snd::Sound::Properties* hum = Snd::Sound::Properties::FindByHashID(H("hum"));
    ASSERT_NE(hum, nullptr);
    hum->samples.Add(reinterpret_cast<uintptr_t>(&sample), 1.0f, 0, 0);
    hum->samples.Finish();
  }
  void TearDown() override {
    Snd::EngineBase::Close();
    SoundEngineFixture::TearDown();
  }

  Snd::Sample sample{1, nullptr, 0, 220500, 22050.0f, 2, nullptr};
};

TEST_F(SndSoundParameterizedTest, SetsReadTheirLayeredSetControlsAndInputs) {
  const Param::Properties* drive = Param::Properties::FindByHashID(H("drive"));
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(drive->layered, Snd::SoundLayered::Properties::FindByHashID(H("engine")));
  EXPECT_EQ(drive->layerControls.GetCount(), 2u);
  for (const char* input : {"speed", "load", "rev", "far", "odd"}) EXPECT_TRUE(drive->QueryParameter(H(input))) << input;
  EXPECT_FALSE(drive->QueryParameter(H("height")));
  // A set whose layered set is not loaded gives a sound without layers.
  Param orphan;
  orphan.SetProperties(Param::Properties::FindByHashID(H("orphan")));
  EXPECT_EQ(orphan.GetLayerCount(), 0u);
  EXPECT_EQ(orphan.GetParameterizedProperties(), nullptr);
  orphan.SetParameter(H("speed"), 0.5f, false);  // nothing to do, nothing broken
}

TEST_F(SndSoundParameterizedTest, InputsScaleTheLayersValuesWhilePlaying) {
  struct Input {
    const char* name;
    float value;
    bool raw;
  };
  struct Case {
    const char* what;
    std::vector<Input> inputs;
    bool reset;  // ResetParameters before the inputs
    float gainFactor, pitch, muteDistance;
  };
  const Case cases[] = {
      {"graph 0.5 on gain", {{"speed", 0.5f, false}}, true, 0.4f, 1.5f, 20.0f},
      {"two controllers multiply", {{"speed", 0.5f, false}, {"load", 0.4f, false}}, true, 0.16f, 1.5f, 20.0f},
      {"raw 0 silences", {{"speed", 0.0f, true}}, true, 0.0f, 1.5f, 20.0f},
      {"reset brings it back", {}, true, 0.8f, 1.5f, 20.0f},
      {"pitch factor 0 gives 0.1", {{"rev", 0.0f, true}}, true, 0.8f, 0.1f, 20.0f},
      {"graphless controller ignores plain values", {{"rev", 3.0f, false}}, true, 0.8f, 1.5f, 20.0f},
      {"mute distance never below min", {{"far", 0.1f, false}}, true, 0.8f, 1.5f, 5.0f},
      {"unknown target skipped", {{"odd", 0.5f, false}}, true, 0.8f, 1.5f, 20.0f},
      {"first of two frames", {{"speed", 0.5f, false}}, true, 0.4f, 1.5f, 20.0f},
      {"no reset keeps multiplying", {{"speed", 0.5f, false}}, false, 0.2f, 1.5f, 20.0f},
  };
  Param sound;
  sound.SetProperties(Param::Properties::FindByHashID(H("drive")));
  ASSERT_EQ(sound.GetLayerCount(), 1u);
  Param::Layer* body = sound.FindLayer(H("body"));
  ASSERT_NE(body, nullptr);
  sound.transport.RequestPlayState(Snd::SourceTransport::kPlaying);
  for (const Case& c : cases) {
    if (c.reset) sound.ResetParameters();
    for (const Input& in : c.inputs) sound.SetParameter(H(in.name), in.value, in.raw);
    sound.Update(0.02f);
    EXPECT_NEAR(body->voice.bus.GetGain(), c.gainFactor, 1e-6f) << c.what;
    EXPECT_FLOAT_EQ(body->voice.values.source.pitch, c.pitch) << c.what;
    EXPECT_FLOAT_EQ(body->voice.values.properties3D.muteDistance, c.muteDistance) << c.what;
    EXPECT_FLOAT_EQ(body->voice.values.properties3D.minDistance, 5.0f) << c.what;
  }
}

TEST_F(SndSoundParameterizedTest, WhileStoppedUpdateChangesNoVoiceValue) {
  Param sound;
  sound.SetProperties(Param::Properties::FindByHashID(H("drive")));
  Param::Layer* body = sound.FindLayer(H("body"));
  ASSERT_NE(body, nullptr);
  const float gain = body->voice.bus.GetGain();
  sound.ResetParameters();
  sound.SetParameter(H("speed"), 0.25f, false);
  sound.Update(0.02f);
  EXPECT_FLOAT_EQ(body->voice.bus.GetGain(), gain);
  EXPECT_FLOAT_EQ(body->factors[0], 0.25f);  // kept for when it plays
  sound.transport.RequestPlayState(Snd::SourceTransport::kPlaying);
  sound.Update(0.02f);
  EXPECT_FLOAT_EQ(body->voice.bus.GetGain(), 0.2f);
}

}  // namespace snd_sound_parameterized_test
