#pragma once
// PlayerProfile: the two local player profiles (one per local player) and the record that
// holds a player's name, controls, game, sound, online and display options and unlocked
// items.
//
// A record lives in memory as the plain structure below; on disk it is a 1,112-byte
// little-endian image written and read field by field (app/detail/ProfileLayout.h), never
// by copying the structure. The record's own CRC (crc) is the CRC-32 of image bytes 0..1107
// taken with the dirty byte at 0; every change made through these operations ends with
// UpdateProfCRC, so the dirty byte says whether the record must be saved.
//
// The online account texts may hold a service password: the third one is kept in memory
// only and is written as zeros.
//
// Main thread only.

#include <cstddef>
#include <cstdint>

#include "ai/ProcessedInputs.h"
#include "render/VuvRenderer.h"

// Set while the small-soldier mode is on (profile 0 bears the secret name).
extern bool gMidgetTime;

class PlayerProfile {
 public:
  static constexpr size_t kRecordSize = 1112;
  static constexpr int kNameUnits = 16;  // 15 units and a terminating 0
  static constexpr int kProfileCount = 2;
  static constexpr int kBindingSets = 3;
  static constexpr int kBindingWords = 86;  // 43 pairs of 16-bit values per set
  static constexpr uint32_t kDefaultNameKey = 0x62a0afc0;  // the default profile name's text

  // Game options: image offsets 40..619.
  struct tGameOpt {
    uint8_t flag0 = 0;
    uint8_t rumble = 0;
    uint8_t autoAim = 0;
    uint8_t flags34[2] = {};
    uint8_t heroes = 0;
    uint8_t firstPerson = 0;
    uint8_t metagameAllMaps = 0;
    uint8_t difficulty = 0;
    uint8_t yFlip[kBindingSets] = {};
    uint16_t bindings[kBindingSets][kBindingWords] = {};  // the input system's layout, opaque
    float mouseSensitivity[kBindingSets] = {};            // 0..10, 5 = unscaled
    uint8_t progress[16] = {};                            // one byte per campaign
    uint8_t joystickSensitivity[kBindingSets] = {};       // 0..10, 5 = unscaled; 0 reads as 5
    uint8_t teamDamage = 0;                               // friendly fire, percent
    uint32_t unlockables = 0;                             // bit i: unlockable i
    uint8_t cleared604[15] = {};
    uint8_t reserved619 = 0;

    // Flags, difficulty, friendly fire, unlockables; bindings, sensitivities and progress
    // are left as they are.
    void ResetToDefault();
    // Binding set k back to the input system's defaults (also in the pausing viewport's live
    // bindings). False for k outside 0..2.
    bool ResetBindings(int k);
    // Applies the options to a viewport's team damage scale, live input configuration,
    // rumble and (in a mission) first-person view. A joystick sensitivity of 0 becomes 5.
    void ApplySettings(int viewport);
  };

  // Sound options: image offsets 620..657.
  struct tSoundOpt {
    uint8_t volumeB = 0;  // 0..10 each
    uint8_t volumeA = 0;
    uint8_t volumeC = 0;
    uint8_t speakerConfig = 0;  // 0 keeps the engine's
    uint8_t mixerConfig = 0;
    uint8_t effectsOn = 0;
    uint8_t volumeD = 0;
    uint8_t bassManagement = 0;
    uint8_t cleared628[30] = {};

    void ResetToDefault();
    void ApplySettings();
  };

  // Online options: image offsets 658..879.
  struct tOnlineOpt {
    uint8_t bytes0[3] = {};
    uint8_t byte3 = 0;
    char accountText1[32] = {};
    char accountText2[64] = {};
    char accountText3[32] = {};  // may hold a password: never written to a file
    uint8_t bytes132[9] = {};    // [1]: the online terms were seen, [7]: voice chat on
    uint8_t reserved799 = 0;
    uint8_t cleared800[27] = {};
    uint8_t toolTipsSeen[16] = {};
    uint8_t toolTipsOn = 0;
    uint8_t toolTipsAutomatic = 0;
    uint8_t cleared845[32] = {};
    uint8_t reserved877[3] = {};

    static constexpr int kVoiceChat = 7;  // index into bytes132
    static constexpr int kConnectionQuality = 6;  // index into bytes132: the HUD's quality icon

    void ResetToDefault();
    void ApplySettings();
  };

  // Display options: image offsets 880..1063.
  struct tPCOpt {
    uint8_t joystickEnabled = 0;
    uint8_t reserved881 = 0;
    uint16_t screenWidth = 0;  // pixels; 0 = none
    uint16_t screenHeight = 0;
    uint8_t windowed = 0;
    uint8_t vsync = 0;
    uint32_t multisampleType = 0;
    uint32_t multisampleQuality = 0;
    RenderOptionsT renderOptions = {};
    char joinAddress[32] = {};  // address to join, as text
    uint8_t cleared976[88] = {};

    void ResetToDefault();
    // Before a level loads: render options, screen size, multisampling and display mode.
    void ApplyPreLoadSettings() const;
    // After a level loaded: render options, particle blur and distance, colour levels.
    void ApplyPostLoadSettings() const;
  };

  struct tProfile {
    uint8_t inUse = 0;  // 1 valid profile, 0 empty slot
    uint8_t reserved1 = 0;
    uint16_t name[kNameUnits] = {};  // UTF-16
    uint8_t reserved34[6] = {};
    tGameOpt game;
    tSoundOpt sound;
    tOnlineOpt online;
    tPCOpt pc;
    uint8_t reserved1064[36] = {};
    uint32_t reserved1100 = 0;
    uint8_t dirty = 0;  // changed since it was last saved
    uint8_t reserved1105[3] = {};
    uint32_t crc = 0;  // CRC-32 of image bytes 0..1107 with the dirty byte at 0

    // The values of a new profile with this name (at most 15 units), in use; CRC taken,
    // dirty.
    void InitProfile(const uint16_t* name);
    // Everything cleared, then the values of a new profile, not in use; no CRC is taken.
    void ResetProfile();
    // Repairs a record just read: a name, terminated texts, volumes, mouse sensitivities, pad
    // control scales, speakers and friendly fire in the options screen's ranges, display
    // levels from 0 to 1;
    // then UpdateProfCRC.
    void SanityCheck();
    // The CRC and dirty rule: dirty becomes 1 when the CRC changed, else stays.
    void UpdateProfCRC();
    // The CRC the record has now (dirty byte taken as 0).
    uint32_t ComputeCRC() const;
    // Copies the name (at most 15 units, terminated).
    void SetTrueProfileName(const uint16_t* name);
    // The name shown for the player.
    const uint16_t* GetName() const;
    bool GetUnlockableState(int i) const;
    void SetUnlockableState(int i, bool on);
    // Takes the pausing viewport's live Y-axis flips into the record.
    void NoteBindingChange();
    // Applies all options: game options to the viewport of this record's local player,
    // then sound, voice chat and the post-load display settings.
    void ApplySettings();
    // The sound options, only from a record in use: an unused record's zeros are no one's
    // choice (zero volumes, no 3D rendering).
    void ApplySoundSettings();
  };

  static tProfile* GetProfile(int i);
  static tProfile* GetCurProfile();
  static int GetCurProfileIndex() { return mCurProfile; }
  // False for i outside -1..1; else makes i current, applies it and returns whether its
  // stored CRC matches (an intact record). -1 (none) gives true.
  static bool SetCurProfile(int i);
  // 0 or 1 for the first local record of that name, -1 when none.
  static int FindByName(const uint16_t* name);
  static void ResetAllProfiles();
  static void SetNumMemoryProfiles(int n) { mNumMemoryProfiles = n; }
  static int GetNumMemoryProfiles() { return mNumMemoryProfiles; }

  static tProfile mProfiles[kProfileCount];
  static int32_t mCurProfile;
  static int32_t mNumMemoryProfiles;
};

// FNV-1a over 16-bit code units; 0 for null or empty text.
constexpr uint32_t Hash16(const uint16_t* text) {
  if (!text || !*text) return 0;
  uint32_t h = 0x811c9dc5u;
  for (; *text; ++text) {
    h ^= *text;
    h *= 16777619u;
  }
  return h;
}

