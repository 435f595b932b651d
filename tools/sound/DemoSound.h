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
inline constexpr const char* kMissionSamples[] = {"demo_shot", "demo_hum"};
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
inline constexpr DemoSoundSet kSoundSets[] = {
    {"demo_rifle_shot", "demo_shot"},
    {"demo_blast_sound", "common_blast"},
    {"demo_step", "common_step"},
    {"demo_leaf_rustle", "common_step"}};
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
inline constexpr float kMusicFadeIn = 1.0f;
inline constexpr float kMusicFadeOut = 1.5f;

void WriteCoreSound(ChunkWriter& out);     // a "snd_" chunk
void WriteMissionSound(ChunkWriter& out);  // a top-level sound chunk with its banks
std::vector<uint8_t> CommonBank();         // the whole common bank file
void WriteMissionMusic(ChunkWriter& out);  // the mission's "mus_" chunk
std::vector<uint8_t> MusicStreamFile();    // the whole music stream file

}  // namespace demo_sound
