#pragma once
// TriggerSoundRegion: regions that play a sound chosen by how well the viewer's side is doing
// while the followed unit is inside. A region ("soundtrigger <set>") names a property set; the
// set holds groups ordered by a reinforcement threshold (highest first, equal thresholds in the
// order the set names them), and each group one sound per side. Every frame the camera manager
// hands Update the viewed unit's side, its team's share of reinforcements left and the unit's
// position: in each region holding the position, the first group whose threshold the share
// reaches plays its side's sound at the region's centre (a streamed sound only while no slot of
// its stream is playing). Groups and sets come from the level's "tsr_" chunk (groups before the
// sets naming them); all of it lives until GameSoundEngine::Destroy. Main thread only.

#include <cstdint>
#include <vector>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "render/VuvRegion.h"
#include "sound/GameSound.h"

class VekFileChunk;

class TriggerSoundRegion : public VuvRegion {
 public:
  static constexpr int kSides = 6;  // 0 neutral, 1 to 4 the playing sides, 5 other
  static constexpr uint32_t kMaxRecords = 32;  // groups, sets and regions, each
  static constexpr uint32_t kTypeGroup = 0x5FB91E8Cu;
  static constexpr uint32_t kTypeProperties = 0x031AFE7Du;
  static constexpr uint32_t kKeyName = 0x8D39BDE6u;
  static constexpr uint32_t kKeyThreshold = 0x581A579Bu;  // "Reinforcements"
  static constexpr uint32_t kKeyGroup = kTypeGroup;       // a set's group, by name
  // The sound keys of sides 1 to 4: the hashes of the sides' long names.
  static constexpr const char* kSideNames[4] = {"TamFaction", "DruFaction", "ThirdFaction", "FourthFaction"};
  static constexpr uint32_t SideKey(int side) { return VekHash(kSideNames[side - 1]).Get(); }

  class Group {
   public:
    void Read(VekFileChunk& block);
    uint32_t GetName() const { return mName; }
    float GetThreshold() const { return mThreshold; }
    const GameSound& GetSound(int side) const { return mSounds[side]; }

   private:
    uint32_t mName = 0;
    GameSound mSounds[kSides];
    float mThreshold = 0.0f;
  };

  class Properties {
   public:
    // Reads a "tsr_" chunk of the level.
    static void Load(VekFileChunk& chunk);
    void Read(VekFileChunk& block);
    uint32_t GetName() const { return mName; }
    const std::vector<const Group*>& GetGroups() const { return mGroups; }
    static Properties* FindByID(uint32_t nameHash);

   private:
    uint32_t mName = 0;
    std::vector<const Group*> mGroups;  // highest threshold first
  };

  TriggerSoundRegion(const VuvRegionDesc& desc, const Properties* properties)
      : VuvRegion(desc), mProperties(properties) {}
  const Properties* GetProperties() const { return mProperties; }

  static void Update(int side, float ratio, const VekVector3* point);
  static void DestroyAll();
  static uint32_t GetCount() { return uint32_t(sRegions.size()); }
  static uint32_t GetGroupCount() { return uint32_t(sGroups.size()); }
  static uint32_t GetPropertiesCount() { return uint32_t(sProperties.size()); }

 private:
  friend class TriggerSoundRegionFactory;
  const Properties* mProperties;
  static std::vector<TriggerSoundRegion*> sRegions;
  static std::vector<Group*> sGroups;
  static std::vector<Properties*> sProperties;
};
