#include "tools/sound/DemoSound.h"

#include <cmath>

#include "core/VekHash.h"
#include "sound/snd/SndKeys.h"
#include "sound/FoleyFX.h"
#include "tools/sound/FoleyWriter.h"
#include "tools/sound/SampleBankWriter.h"
#include "tools/sound/SoundConfigWriter.h"
#include "tools/sound/StreamWriter.h"
#include "tools/sound/Waveform.h"

namespace demo_sound {

namespace {

constexpr uint32_t kRate = 22050;

SampleDesc Tone(const char* name, float hz, float seconds) {
  std::vector<int16_t> s = Waveform::Sine(kRate, hz, uint32_t(kRate * seconds), 0.5f);
  Waveform::Decay(s, kRate, seconds / 3);
  return SampleDesc{.id = VekHash(name).Get(), .rate = kRate, .data = Waveform::Bytes(s)};
}

// A tone at a steady level, whole periods long, so that it loops without a click.
SampleDesc Steady(const char* name, float hz, float seconds) {
  std::vector<int16_t> s = Waveform::Sine(kRate, hz, uint32_t(kRate * seconds), 0.3f);
  return SampleDesc{.id = VekHash(name).Get(), .rate = kRate, .data = Waveform::Bytes(s)};
}

SampleDesc Hiss(const char* name, uint32_t seed, float seconds) {
  std::vector<int16_t> s = Waveform::Noise(seed, uint32_t(kRate * seconds), 0.4f);
  Waveform::Decay(s, kRate, seconds / 4);
  return SampleDesc{.id = VekHash(name).Get(), .rate = kRate, .data = Waveform::Bytes(s)};
}

SampleDesc Alias(const char* name, const char* of) {
  return SampleDesc{.id = VekHash(name).Get(), .rate = kRate, .alias = VekHash(of).Get()};
}

}  // namespace

namespace {

// A stream-sound set on the music bus that plays one segment of the music stream, looping.
void WriteStreamSet(ChunkWriter& out, SoundConfigWriter& w, const char* set, const char* segment) {
  w.BeginObject(Snd::Key::kTypeSoundStream);
  w.Word(Snd::Key::kName, VekHash(set).Get());
  w.Word(Snd::Key::kBus, kBuses[0]);
  w.Word(0x5F6F6D65u /* "Stream" */, VekHash(kMusicStream).Get());
  w.Float(Snd::Key::kGain, 0.8f);
  w.Float(Snd::Key::kLoop, 1.0f);
  w.Word(0x0A8325F2u /* the segment list */, 0);
  WriteSampleList(out, {{VekHash(segment).Get(), 1.0f}});
  w.EndObject();
}

}  // namespace

void WriteCoreSound(ChunkWriter& out) {
  SoundConfigWriter w(out);
  w.BeginConfig();
  for (uint32_t bus : kBuses) {
    w.BeginObject(Snd::Key::kTypeBus);
    w.Word(Snd::Key::kName, bus);
    w.Float(Snd::Key::kBusGain, 1.0f);
    w.EndObject();
  }
  BankDesc bank{.id = VekHash("demo_core").Get()};
  bank.samples = {Tone(kCoreSamples[0], 1200.0f, 0.05f), Tone(kCoreSamples[1], 660.0f, 0.2f),
                  Alias(kCoreSamples[2], kCoreSamples[0])};
  WriteSampleBank(out, bank, Snd::Key::kBankChunk);
  WriteStreamSet(out, w, kShellMusic, kMusic[0].segment);
  w.EndConfig();
}

void WriteMissionSound(ChunkWriter& out) {
  out.Begin(Snd::Key::kBankChunk);
  BankDesc own{.id = VekHash("demo_mission").Get()};
  // The shot is a fading 1500 Hz tone: a listener (and a test) tells it from the blast's.
  own.samples = {Tone(kMissionSamples[0], kShotHz, 0.3f), Tone(kMissionSamples[1], 110.0f, 0.5f),
                 Tone(kMissionSamples[2], kWalkHz, 0.12f), Tone(kMissionSamples[3], kRunHz, 0.12f),
                 Tone(kMissionSamples[4], kHitGroundHz, 0.15f), Tone(kMissionSamples[5], kHitBodyHz, 0.15f),
                 Steady(kMissionSamples[6], kAmbienceHz, 1.0f), Steady(kMissionSamples[7], kEngineHz, 1.0f),
                 Tone(kMissionSamples[8], kEngineOnHz, 0.4f), Tone(kMissionSamples[9], kEngineOffHz, 0.4f),
                 Tone(kMissionSamples[10], kEngineBoostHz, 0.3f), Tone(kMissionSamples[11], kVoiceHz, 0.25f)};
  WriteSampleBank(out, own);
  BankDesc external{.id = VekHash("demo_mission_common").Get(), .externalData = true};
  for (const char* name : kMissionCommonSamples) {
    external.samples.push_back(SampleDesc{.id = VekHash(name).Get(), .rate = kRate});
  }
  external.writeData = false;
  WriteSampleBank(out, external);

  // The sound sets, after the banks whose samples they name, and a reverb space.
  SoundConfigWriter w(out);
  w.BeginConfig();
  w.BeginObject(Snd::Key::kTypeReverbPreset);
  w.Word(Snd::Key::kName, VekHash(kReverbPreset).Get());
  w.Float(Snd::Key::kReverbKeys[0], 0.5f);  // room
  w.Float(Snd::Key::kReverbKeys[3], 1.5f);  // decay time
  w.EndObject();
  w.BeginObject(Snd::Key::kTypeSpace);
  w.Word(Snd::Key::kName, VekHash(kSpace).Get());
  w.Word(Snd::Key::kTypeReverbPreset, VekHash(kReverbPreset).Get());
  w.Float(Snd::Key::kObstruction, 0.5f);
  w.Float(Snd::Key::kOcclusion, 0.5f);
  w.EndObject();
  for (const DemoSoundSet& set : kSoundSets) {
    // The set's property chunk, then its sample list as the chunk after the list record.
    w.BeginObject(Snd::Key::kTypeSound);
    w.Word(Snd::Key::kName, VekHash(set.name).Get());
    w.Word(Snd::Key::kBus, kEffectsBus);
    w.Float(Snd::Key::kMode3D, 1.0f);
    w.Float(Snd::Key::kGain, 0.9f);
    w.Float(Snd::Key::kGainVariation, 0.1f);
    w.Float(Snd::Key::kPitchVariation, 0.05f);
    w.Float(Snd::Key::kMinDistance, 5.0f);
    w.Float(Snd::Key::kMuteDistance, 100.0f);
    w.Float(Snd::Key::kMaxDistance, 100.0f);
    w.Word(Snd::Key::kSampleList, 0);
    WriteSampleList(out, {{VekHash(set.sample).Get(), 1.0f}});
    w.EndObject();
  }
  // The ambience: looping, its distances those of the region that places it.
  w.BeginObject(Snd::Key::kTypeSound);
  w.Word(Snd::Key::kName, VekHash(kAmbienceSet).Get());
  w.Word(Snd::Key::kBus, kEffectsBus);
  w.Float(Snd::Key::kMode3D, 1.0f);
  w.Float(Snd::Key::kGain, 0.8f);
  w.Float(Snd::Key::kLoop, 1.0f);
  w.Float(Snd::Key::kMinDistance, 5.0f);
  w.Float(Snd::Key::kMuteDistance, 60.0f);
  w.Float(Snd::Key::kMaxDistance, 60.0f);
  w.Word(Snd::Key::kSampleList, 0);
  WriteSampleList(out, {{VekHash(kMissionSamples[6]).Get(), 1.0f}});
  w.EndObject();
  // The engines: their one-shots, the hums, their layered sets, the graphs and the
  // parameterized sets that tie value 1 to the hum's gain and pitch.
  auto engineSet = [&](const char* name, const char* sample, bool loop, float pitch) {
    w.BeginObject(Snd::Key::kTypeSound);
    w.Word(Snd::Key::kName, VekHash(name).Get());
    w.Word(Snd::Key::kBus, kEffectsBus);
    w.Float(Snd::Key::kMode3D, 1.0f);
    w.Float(Snd::Key::kGain, 0.9f);
    if (pitch != 1.0f) w.Float(Snd::Key::kPitch, pitch);
    if (loop) {
      w.Float(Snd::Key::kLoop, 1.0f);
      w.Float(Snd::Key::kDoppler, 0.0f);  // the test hears its pitch follow the speed alone
    }
    w.Float(Snd::Key::kMinDistance, 20.0f);
    w.Float(Snd::Key::kMuteDistance, kEngineReach);
    w.Float(Snd::Key::kMaxDistance, kEngineReach);
    w.Word(Snd::Key::kSampleList, 0);
    WriteSampleList(out, {{VekHash(sample).Get(), 1.0f}});
    w.EndObject();
  };
  for (const DemoEngine& e : kEngines) {
    engineSet(e.on, kEngineOneShots[0].sample, false, 1.0f);
    engineSet(e.off, kEngineOneShots[1].sample, false, 1.0f);
    engineSet(e.boost, kEngineOneShots[2].sample, false, 1.0f);
    engineSet(e.hum, kMissionSamples[7], true, e.humPitch);
    w.BeginObject(Snd::Key::kTypeSoundLayered);
    w.Word(Snd::Key::kName, VekHash(e.layers).Get());
    w.Layer(VekHash("hum").Get(), VekHash(e.hum).Get(), 0.0f);
    w.EndObject();
    const struct {
      const char* name;
      float atRest, atTop;
    } graphs[] = {{e.gainGraph, 0.4f, 1.0f}, {e.pitchGraph, 1.0f, kEngineTopPitch}};
    for (const auto& g : graphs) {
      w.BeginObject(Snd::Key::kTypeParameterGraph);
      w.Word(Snd::Key::kName, VekHash(g.name).Get());
      w.Point(0.0f, g.atRest);
      w.Point(e.valueAtTop, g.atTop);
      w.EndObject();
    }
    w.BeginObject(Snd::Key::kTypeSoundParameterized);
    w.Word(Snd::Key::kName, VekHash(e.sound).Get());
    w.Word(Snd::Key::kLayeredSet, VekHash(e.layers).Get());
    w.BeginLayerControl(VekHash("hum").Get());
    w.Controller(kEngineValue1, VekHash(e.gainGraph).Get(), Snd::Key::kGain);
    w.Controller(kEngineValue1, VekHash(e.pitchGraph).Get(), Snd::Key::kPitch);
    w.EndLayerControl();
    w.EndObject();
  }
  // The music's stream-sound sets: each plays its one segment of the music stream, looping.
  for (const DemoMusic& m : kMusic) WriteStreamSet(out, w, m.set, m.segment);
  // The wind: positional, on the effects bus, heard to 200 m.
  w.BeginObject(Snd::Key::kTypeSoundStream);
  w.Word(Snd::Key::kName, VekHash(kWindSet).Get());
  w.Word(Snd::Key::kBus, kEffectsBus);
  w.Word(0x5F6F6D65u /* "Stream" */, VekHash(kWindStream).Get());
  w.Float(Snd::Key::kGain, 0.12f);
  w.Float(Snd::Key::kLoop, 1.0f);
  w.Float(Snd::Key::kMode3D, 1.0f);
  w.Float(Snd::Key::kMinDistance, 5.0f);
  w.Float(Snd::Key::kMuteDistance, 200.0f);
  w.Float(Snd::Key::kMaxDistance, 200.0f);
  w.Word(0x0A8325F2u /* the segment list */, 0);
  WriteSampleList(out, {{VekHash(kWindSegment).Get(), 1.0f}});
  w.EndObject();
  w.EndConfig();
  out.End();
}

void WriteMissionMusic(ChunkWriter& out) {
  std::vector<MusicItemDesc> items;
  for (const DemoMusic& m : kMusic) {
    items.push_back({.name = VekHash(m.item).Get(), .stream = VekHash(m.set).Get(), .priority = 1.0f,
                     .fadeIn = kMusicFadeIn, .fadeOut = kMusicFadeOut});
  }
  WriteMusic(out, items);
}

void WriteMissionFoley(ChunkWriter& out) {
  using namespace foley_writer;
  const std::vector<std::pair<int, std::string>> steps = {
      {FoleyFXSoldier::kWalkLeft, "demo_walk_step"}, {FoleyFXSoldier::kWalkRight, "demo_walk_step"},
      {FoleyFXSoldier::kRunLeft, "demo_run_step"},   {FoleyFXSoldier::kRunRight, "demo_run_step"},
      {FoleyFXSoldier::kJump, "demo_step"},          {FoleyFXSoldier::kLand, "demo_walk_step"},
      {FoleyFXSoldier::kRoll, "demo_step"}};
  std::vector<std::pair<int, std::string>> feet;
  for (int i = 0; i < FoleyFXWalker::kCount; ++i) feet.push_back({i, "demo_walker_step"});
  const std::vector<std::string> ground = {"demo_soldier_steps", "demo_walker_steps", "demo_bullet_on_ground"};
  // The ground prop's group, and the same records for the terrain of the map's ground.
  WriteFoley(out, {Soldier("demo_soldier_steps", kSoldierFoleyClass, steps),
                   Walker("demo_walker_steps", kWalkerFoleyClass, feet),
                   Impact("demo_bullet_on_ground", kBulletFoleyClass, "demo_hit_ground_sound"),
                   Impact("demo_bullet_on_soldier", kBulletFoleyClass, "demo_hit_body_sound"),
                   Group(kGroundFoleyGroup, ground), Group(FoleyFXGroup::kTerrainGroup, ground),
                   Group(kSoldierFoleyGroup, {"demo_bullet_on_soldier"})});
}

std::vector<uint8_t> MusicStreamFile() {
  StreamDesc stream{.name = VekHash(kMusicStream).Get(), .format = 5};
  for (const DemoMusic& m : kMusic) {
    // Two seconds of the tune's tone, swelling gently (calm) or pulsing four times a second
    // (tense); whole periods of the swell or pulse, so the loop joins without a click.
    const uint32_t frames = 2 * kRate;
    std::vector<int16_t> s = Waveform::Sine(kRate, m.hz, frames, 0.4f);
    const float rate = m.hz == kCalmHz ? 0.5f : 4.0f;
    for (uint32_t i = 0; i < frames; ++i) {
      const float t = float(i) / float(kRate);
      s[i] = int16_t(float(s[i]) * (0.75f + 0.25f * std::cos(6.2831853f * rate * t)));
    }
    stream.segments.push_back(AdpcmSegment(VekHash(m.segment).Get(), kRate, s));
  }
  // The wind's whistle: two seconds swelling once, so that the loop joins without a click.
  StreamDesc wind{.name = VekHash(kWindStream).Get(), .format = 5};
  const uint32_t frames = 2 * kRate;
  std::vector<int16_t> whistle = Waveform::Sine(kRate, kWindHz, frames, 0.3f);
  for (uint32_t i = 0; i < frames; ++i) {
    const float t = float(i) / float(kRate);
    whistle[i] = int16_t(float(whistle[i]) * (0.6f + 0.4f * std::cos(6.2831853f * 0.5f * t)));
  }
  wind.segments.push_back(AdpcmSegment(VekHash(kWindSegment).Get(), kRate, whistle));
  return StreamFile({stream, wind});
}

std::vector<uint8_t> CommonBank() {
  BankDesc common{.id = VekHash("common").Get()};
  // The blast is a fading 300 Hz tone, below the shot's.
  common.samples = {Tone(kCommonSamples[0], kBlastHz, 0.4f), Tone(kCommonSamples[1], 220.0f, 0.1f),
                    Hiss(kCommonSamples[2], 23, 0.6f)};
  return CommonBankFile({common});
}

}  // namespace demo_sound
