#pragma once
// The demo's sound data, generated: the "snd_" configuration of "core.lvl" (the five buses of
// the game-side engine and a bank of generated samples), the mission level's sound chunk (a bank
// of its own and an external-data bank naming two samples of the common bank) and the common
// bank file "sound/common.bnk". Tests read the names below to find what the demo loaded.

#include <cstdint>
#include <vector>

#include "tools/chunk/ChunkWriter.h"

namespace demo_sound {

// The five buses, by the keys the game-side engine looks them up with.
inline constexpr uint32_t kBuses[5] = {0x9F9C4FD4u /* "Music" */, 0xECEB308Au, 0x3B13AA4Bu,
                                       0xAEBBAD4Du, 0x82C7F467u};

// Sample names of each bank. The shot ("demo_shot") is a fading 1500 Hz tone, the blast
// ("common_blast") a fading 300 Hz one.
inline constexpr const char* kCoreSamples[] = {"demo_ui_click", "demo_ui_beep", "demo_ui_alias"};
inline constexpr const char* kMissionSamples[] = {"demo_shot",       "demo_hum",          "demo_walk",
                                                  "demo_run",        "demo_hit_ground",   "demo_hit_body",
                                                  "demo_amb",        "demo_engine_loop",  "demo_engine_on_tone",
                                                  "demo_engine_off_tone", "demo_engine_boost_tone",
                                                  "demo_voice"};
inline constexpr const char* kCommonSamples[] = {"common_blast", "common_step", "common_wind"};
// The samples of the common bank that the mission's external-data bank names.
inline constexpr const char* kMissionCommonSamples[] = {"common_blast", "common_step"};

// The mission's positional sound sets (bus 0xECEB308A, gain and pitch variation), each playing
// one sample, and its reverb space with its preset.
struct DemoSoundSet {
  const char* name;
  const char* sample;
};
inline constexpr uint32_t kEffectsBus = 0xECEB308Au;
inline constexpr float kShotHz = 1500.0f;
inline constexpr float kBlastHz = 300.0f;
// The line the demo's soldiers speak at each AI reaction (a target taken, an enemy heard, a
// charge, a flight from a grenade ...): a short tone of its own.
inline constexpr const char* kVoiceSet = "demo_soldier_voice";
inline constexpr float kVoiceHz = 440.0f;
inline constexpr DemoSoundSet kSoundSets[] = {
    {"demo_rifle_shot", "demo_shot"},
    {"demo_blast_sound", "common_blast"},
    {"demo_step", "common_step"},
    {"demo_leaf_rustle", "common_step"},
    {"demo_walk_step", "demo_walk"},
    {"demo_run_step", "demo_run"},
    {"demo_hit_ground_sound", "demo_hit_ground"},
    {"demo_hit_body_sound", "demo_hit_body"},
    {"demo_walker_step", "common_step"},
    {kVoiceSet, "demo_voice"}};
// The soldiers' footsteps on the demo's ground: walking and running steps of their own tones,
// and the rifle's bullet hitting the ground and a soldier.
inline constexpr float kWalkHz = 620.0f;
inline constexpr float kRunHz = 820.0f;
inline constexpr float kHitGroundHz = 1000.0f;
inline constexpr float kHitBodyHz = 700.0f;
// The ambience near the neutral post: a looping steady tone played by a "soundstatic" region
// ("soundstatic demo_ambience 4"), inside a "soundspace" region that gives the hall its box.
inline constexpr const char* kAmbienceSet = "demo_ambience";
inline constexpr float kAmbienceHz = 180.0f;
// Foley: the classes and groups the demo's level classes name.
inline constexpr const char* kSoldierFoleyClass = "demo_soldier";
inline constexpr const char* kWalkerFoleyClass = "demo_walker";
inline constexpr const char* kBulletFoleyClass = "demo_bullet";
inline constexpr const char* kGroundFoleyGroup = "demo_ground_foley";  // the ground prop's material
inline constexpr const char* kSoldierFoleyGroup = "demo_soldier_foley";  // what a soldier is made of
inline constexpr const char* kSpace = "demo_hall";
inline constexpr const char* kReverbPreset = "demo_hall_reverb";

// The music: one stream file of two looping IMA ADPCM segments, a calm tune (kCalmHz) and a
// tense one (kTenseHz), each played by a stream-sound set on the "Music" bus and named by a
// music item; the mission script opens the file and sets the items as the ambient music.
inline constexpr const char* kMusicFile = "sound/demo_music.str";  // under data/_lvl_pc/
inline constexpr const char* kMusicStream = "demo_music";
inline constexpr float kCalmHz = 330.0f;
inline constexpr float kTenseHz = 494.0f;
struct DemoMusic {
  const char* item;     // the music item's name
  const char* set;      // its stream-sound set
  const char* segment;  // the set's one segment
  float hz;
};
inline constexpr DemoMusic kMusic[] = {{"demo_music_calm", "demo_calm_stream", "calm", kCalmHz},
                                       {"demo_music_tense", "demo_tense_stream", "tense", kTenseHz}};
// The wind over the floor and the plain west of it: a looping whistle (kWindHz, swelling) in a stream of
// its own in the music's file, played by a "soundstream" region ("soundstream demo_wind_set 4")
// through a stream sound object, which its header's manager lends the slot the mission script
// opens the stream on.
inline constexpr const char* kWindStream = "demo_wind";
inline constexpr const char* kWindSet = "demo_wind_set";
inline constexpr const char* kWindSegment = "gust";
inline constexpr float kWindHz = 740.0f;
// The shell's music: a stream-sound set of the core sound that plays the calm segment of the
// same stream, looping; the shell script opens the file and makes the set its shell music.
inline constexpr const char* kShellMusic = "demo_shell_music";
inline constexpr float kMusicFadeIn = 1.0f;
inline constexpr float kMusicFadeOut = 1.5f;

// The hover's engine: a steady hum of kEngineHz (looping, no Doppler) is the one layer of a
// layered set that the parameterized kEngineSound plays; value 1 (the hover's speed ratio)
// raises its gain from 0.4 to 1 and its pitch from 1 to kEngineTopPitch through two graphs.
// One-shots of their own tones sound as a pilot turns it on, as it turns off, and as it passes
// half speed (a rising boost). Heard to 400 m, since the hover waits on its pad far out.
inline constexpr const char* kEngineSound = "demo_hover_engine";
inline constexpr const char* kEngineLayers = "demo_hover_engine_layers";
inline constexpr const char* kEngineHum = "demo_engine_hum";
inline constexpr const char* kEngineGainGraph = "demo_engine_gain";
inline constexpr const char* kEnginePitchGraph = "demo_engine_pitch";
inline constexpr uint32_t kEngineValue1 = 0x7B80C780u;  // the engine's first input
inline constexpr float kEngineHz = 140.0f;
inline constexpr float kEngineTopPitch = 2.0f;
inline constexpr float kEngineOnHz = 880.0f;
inline constexpr float kEngineOffHz = 520.0f;
inline constexpr float kEngineBoostHz = 1300.0f;
inline constexpr DemoSoundSet kEngineOneShots[] = {{"demo_engine_on", "demo_engine_on_tone"},
                                                   {"demo_engine_off", "demo_engine_off_tone"},
                                                   {"demo_engine_boost", "demo_engine_boost_tone"}};
inline constexpr float kEngineReach = 400.0f;

// Every drivable kind of the demo names an engine built the same way: a hum of the loop's sample
// at its own pitch (so each kind is told by its tone), layered and driven by value 1 through a
// gain and a pitch graph that reach their top at valueAtTop (the walker and the Gorvak feed their
// ground speed in metres per second, the hover and the flyer a ratio of their top speed), and
// turn-on, turn-off and boost one-shots of the shared tones under names of their own. The first
// row is the hover's, named by the constants above.
struct DemoEngine {
  const char* sound;  // the parameterized set the class names
  const char* layers;
  const char* hum;
  const char* gainGraph;
  const char* pitchGraph;
  float humPitch;    // the hum's pitch: kEngineHz x humPitch at rest
  float valueAtTop;  // value 1 where gain and pitch reach their top
  const char* on;
  const char* off;
  const char* boost;
};
inline constexpr DemoEngine kEngines[] = {
    {kEngineSound, kEngineLayers, kEngineHum, kEngineGainGraph, kEnginePitchGraph, 1.0f, 1.0f,
     "demo_engine_on", "demo_engine_off", "demo_engine_boost"},
    {"demo_walker_engine", "demo_walker_engine_layers", "demo_walker_engine_hum", "demo_walker_engine_gain",
     "demo_walker_engine_pitch", 0.5f, 10.0f, "demo_walker_engine_on", "demo_walker_engine_off",
     "demo_walker_engine_boost"},
    {"demo_flyer_engine", "demo_flyer_engine_layers", "demo_flyer_engine_hum", "demo_flyer_engine_gain",
     "demo_flyer_engine_pitch", 1.5f, 1.0f, "demo_flyer_engine_on", "demo_flyer_engine_off",
     "demo_flyer_engine_boost"},
    {"demo_gorvak_engine", "demo_gorvak_engine_layers", "demo_gorvak_engine_hum", "demo_gorvak_engine_gain",
     "demo_gorvak_engine_pitch", 0.75f, 10.0f, "demo_gorvak_engine_on", "demo_gorvak_engine_off",
     "demo_gorvak_engine_boost"},
};

void WriteCoreSound(ChunkWriter& out);     // a "snd_" chunk
void WriteMissionSound(ChunkWriter& out);  // a top-level sound chunk with its banks
std::vector<uint8_t> CommonBank();         // the whole common bank file
void WriteMissionMusic(ChunkWriter& out);  // the mission's "mus_" chunk
// The mission's "ffx_" chunk: after the sound sets it names, before the classes naming its groups.
void WriteMissionFoley(ChunkWriter& out);
std::vector<uint8_t> MusicStreamFile();    // the whole music stream file

}  // namespace demo_sound
