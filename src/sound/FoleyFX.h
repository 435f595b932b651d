#pragma once
// Foley records and groups: which contact sounds a moving thing makes on what it touches.
//
// Level data (an "ffx_" chunk) defines records of three kinds, each answering one foley class
// id (the kind of thing that moves: a bullet, a soldier, a walker): an impact (one sound), a
// walker record (six footsteps) and a soldier record (thirteen movement sounds). A group
// collects the records of one material; a record of class id 0 is the group's default. Two
// groups are special: the one named by kTerrainGroup (the terrain's) and the one named by
// kWaterGroup (below the water surface).
//
// Records and groups are kept in load order (a lookup by name takes the first) and live until
// GameSoundEngine::Destroy, which deletes groups first, then records, then the foley regions.
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/VekHash.h"
#include "sound/GameSound.h"

class VekFileChunk;

class FoleyFX {
 public:
  static constexpr uint32_t kTypeHash = VekHash("FoleyFX").Get();
  // Property keys common to every record.
  static constexpr uint32_t kKeyName = 0x8D39BDE6u;     // "Name"
  static constexpr uint32_t kKeyClassId = 0xAB3E0BFFu;  // the foley class id
  // The record types of the chunk's "DATA" children.
  static constexpr uint32_t kTypeOrdnance = 0xFD545F86u;  // "FoleyFXOrdnance": an impact
  static constexpr uint32_t kTypeSoldier = 0xD098618Cu;   // "FoleyFXSoldier"
  static constexpr uint32_t kTypeWalker = 0x5E9B9948u;    // "FoleyFXWalker"
  static constexpr uint32_t kTypeGroup = 0xA1C9CBC5u;     // "FoleyFXGroup"

  virtual ~FoleyFX();
  FoleyFX(const FoleyFX&) = delete;
  FoleyFX& operator=(const FoleyFX&) = delete;

  virtual bool IsRtti(uint32_t type) const { return type == kTypeHash; }
  virtual uint32_t GetDerivedRtti() const { return kTypeHash; }
  virtual const char* GetDerivedRttiName() const { return "FoleyFX"; }
  // Takes one property record (its key already read, the value byte and word next); false
  // when the key is not the record's.
  virtual bool Read(VekFileChunk& chunk, uint32_t key);

  uint32_t GetName() const { return mName; }
  uint32_t GetClassID() const { return mClassId; }

  // Reads an "ffx_" chunk of the level.
  static void Load(VekFileChunk& chunk);
  // The first record of that name, or null.
  static FoleyFX* FindByID(uint32_t nameHash);
  static void DestroyAll();
  static uint32_t GetCount() { return uint32_t(smList.size()); }

 protected:
  FoleyFX();

 private:
  uint32_t mName = 0;
  uint32_t mClassId = 0;
  static std::vector<FoleyFX*> smList;  // load order
};

// One sound, played where a thing hits (ordnance, a vehicle's contact).
class FoleyFXImpact : public FoleyFX {
 public:
  static constexpr uint32_t kTypeHash = VekHash("FoleyFXImpact").Get();
  static constexpr uint32_t kKeySound = 0x1E71B297u;

  FoleyFXImpact() = default;
  bool IsRtti(uint32_t type) const override { return type == kTypeHash || FoleyFX::IsRtti(type); }
  uint32_t GetDerivedRtti() const override { return kTypeHash; }
  const char* GetDerivedRttiName() const override { return "FoleyFXImpact"; }
  bool Read(VekFileChunk& chunk, uint32_t key) override;

  const GameSound* GetSound() const { return &mSound; }

 private:
  GameSound mSound;
};

// Six footstep sounds of a walker, keyed "Walker0" to "Walker5".
class FoleyFXWalker : public FoleyFXImpact {
 public:
  static constexpr uint32_t kTypeHash = VekHash("FoleyFXWalker").Get();
  static constexpr int kCount = 6;

  FoleyFXWalker() = default;
  bool IsRtti(uint32_t type) const override {
    return type == kTypeHash || FoleyFX::IsRtti(type);
  }
  uint32_t GetDerivedRtti() const override { return kTypeHash; }
  const char* GetDerivedRttiName() const override { return "FoleyFXWalker"; }
  bool Read(VekFileChunk& chunk, uint32_t key) override;

  // Footstep i (0..5); null outside.
  const GameSound* GetSound(int i) const;
  // The key of footstep i (0..9), the hash of "Walker%d".
  static constexpr uint32_t Key(int i) {
    const char name[] = {'W', 'a', 'l', 'k', 'e', 'r', char('0' + i), '\0'};
    return VekHash(name).Get();
  }

 private:
  GameSound mSounds[kCount];
};

// Thirteen movement sounds of a soldier: the four footsteps (walk left, walk right, run left,
// run right), two more steps, then jump, land, roll, prone, crouch, stand and the body fall
// (a thrown soldier hitting the ground).
class FoleyFXSoldier : public FoleyFXImpact {
 public:
  static constexpr uint32_t kTypeHash = VekHash("FoleyFXSoldier").Get();
  static constexpr int kCount = 13;
  enum Sound : int {
    kWalkLeft = 0, kWalkRight = 1, kRunLeft = 2, kRunRight = 3,
    kJump = 6, kLand = 7, kRoll = 8, kProne = 9, kCrouch = 10, kStand = 11, kBodyFall = 12,
  };
  static constexpr uint32_t kKeys[kCount] = {
      0x2A9F6673u, 0xE79EB7C2u, 0x640F6EFBu, 0xA4DF1B00u, 0xB59A8702u, 0x54E8AF1Fu, 0xA73F5C0Du,
      0x6DEA369Cu, 0x16FF3D1Eu, 0x6DD99A25u, 0x65BFA4E1u, 0x75493323u, 0x70DC49D0u};

  FoleyFXSoldier() = default;
  bool IsRtti(uint32_t type) const override {
    return type == kTypeHash || FoleyFX::IsRtti(type);
  }
  uint32_t GetDerivedRtti() const override { return kTypeHash; }
  const char* GetDerivedRttiName() const override { return "FoleyFXSoldier"; }
  bool Read(VekFileChunk& chunk, uint32_t key) override;

  // Sound i (0..12); null outside.
  const GameSound* GetSound(int i) const;

 private:
  GameSound mSounds[kCount];
};

// The records of one material.
class FoleyFXGroup {
 public:
  static constexpr uint32_t kKeyFoleyFX = 0xE64C1C32u;    // "foleyfx": a record by name
  static constexpr uint32_t kTerrainGroup = 0x26C04C0Eu;  // the terrain's group's name
  static constexpr uint32_t kWaterGroup = 0x425AA124u;    // the water's group's name

  FoleyFXGroup() = default;
  ~FoleyFXGroup();
  FoleyFXGroup(const FoleyFXGroup&) = delete;
  FoleyFXGroup& operator=(const FoleyFXGroup&) = delete;

  // Reads the group's property block.
  void Read(VekFileChunk& block);
  uint32_t GetName() const { return mName; }
  // The first record answering the class id; else the first default record (class id 0);
  // else null.
  const FoleyFX* FindFoleyFX(uint32_t classId) const;

  static FoleyFXGroup* FindByID(uint32_t nameHash);
  static const FoleyFXGroup* GetTerrainFX() { return smTerrain; }
  static const FoleyFXGroup* GetWaterFX() { return smWater; }
  static void DestroyAll();
  static uint32_t GetCount() { return uint32_t(smList.size()); }

 private:
  friend class FoleyFX;  // the loader lists the groups it reads
  uint32_t mName = 0;
  std::vector<const FoleyFX*> mRecords;  // in the order the block names them
  static std::vector<FoleyFXGroup*> smList;
  static FoleyFXGroup* smTerrain;
  static FoleyFXGroup* smWater;
};
