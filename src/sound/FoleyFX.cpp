/*
 * Loads the foley records and groups from a chunk and looks them up by name hash or class. Load
 * pairs each DATA chunk, which gives the type, with the property block after it; a record's Read
 * tries its own keys and passes the rest to its base class. Records and groups stay in static
 * lists until DestroyAll deletes them. Groups hold plain pointers to records, so records must be
 * loaded before the groups that name them and must outlive the groups' use.
 */
#include "sound/FoleyFX.h"

#include <algorithm>

#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/FoleyFXRegionFactory.h"

// Records enter their list in the constructor, but groups are added by Load.
std::vector<FoleyFX*> FoleyFX::smList;
std::vector<FoleyFXGroup*> FoleyFXGroup::smList;
FoleyFXGroup* FoleyFXGroup::smTerrain = nullptr;
FoleyFXGroup* FoleyFXGroup::smWater = nullptr;

namespace {

// A property value: a type byte nobody reads, then the word.
uint32_t ValueWord(VekFileChunk& chunk) {
  chunk.Read8();
  return chunk.Read32();
}

// Hands every property record of a block to the record until one is not its own.
void ReadRecord(FoleyFX& record, VekFileChunk& block) {
  while (block.HasNextChild()) {
    VekFileChunk property = block.ReadNextChild();
    if (!property.IsValid()) break;
    const uint32_t key = property.Read32();
    if (property.Failed()) break;
    if (!record.Read(property, key)) break;
    if (property.Failed()) {
      VEK_WARN("foley: a %u-byte property record is too short; the rest of the record is skipped",
               property.GetSize());
      break;
    }
  }
}

// The new record is already in smList, which keeps it for DestroyAll; the caller need not store
// it. Null means the type has no record class.
FoleyFX* NewRecord(uint32_t type) {
  switch (type) {
    case FoleyFX::kTypeOrdnance: return new FoleyFXImpact;
    case FoleyFX::kTypeSoldier: return new FoleyFXSoldier;
    case FoleyFX::kTypeWalker: return new FoleyFXWalker;
    default: return nullptr;
  }
}

}  // namespace

FoleyFX::FoleyFX() { smList.push_back(this); }

FoleyFX::~FoleyFX() {
  auto it = std::find(smList.begin(), smList.end(), this);
  if (it != smList.end()) smList.erase(it);
}

bool FoleyFX::Read(VekFileChunk& chunk, uint32_t key) {
  switch (key) {
    case kKeyName: mName = ValueWord(chunk); return true;
    case kKeyClassId: mClassId = ValueWord(chunk); return true;
    // False tells ReadRecord that no class knew the key, which ends the record.
    default: return false;
  }
}

void FoleyFX::Load(VekFileChunk& chunk) {
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    if (Snd::IsStrayPropertyChunk(child, "foley")) continue;
    if (child.GetId() != vek::chunk::MakeTag("DATA")) continue;
    const uint32_t type = child.Read32();
    if (child.Failed()) {
      VEK_WARN("foley: a record's type word is missing; the record is skipped");
      continue;
    }
    // For an unknown type only the DATA chunk is passed over; the chunk after it goes through the
    // loop's tests like any other child.
    if (type != kTypeOrdnance && type != kTypeSoldier && type != kTypeWalker && type != kTypeGroup) {
      continue;
    }
    // The properties are in the next sibling, not inside DATA, so a record at the very end has
    // nothing to read.
    if (!chunk.HasNextChild()) {
      VEK_WARN("foley: a record of type 0x%08x has no property block", type);
      break;
    }
    VekFileChunk block = chunk.ReadNextChild();
    if (!block.IsValid()) break;
    // A nameless record or group can never be found: it is kept, as it always was, and said so.
    if (!Snd::HasPropertyRecord(block, kKeyName)) {
      VEK_WARN("foley: a record of type 0x%08x without a name", type);
    }
    if (type == kTypeGroup) {
      auto* group = new FoleyFXGroup;
      FoleyFXGroup::smList.push_back(group);
      group->Read(block);
    } else if (FoleyFX* record = NewRecord(type)) {
      ReadRecord(*record, block);
    }
  }
}

FoleyFX* FoleyFX::FindByID(uint32_t nameHash) {
  for (FoleyFX* record : smList) {
    // With duplicate names the record loaded first wins.
    if (record->mName == nameHash) return record;
  }
  return nullptr;
}

// Each deletion takes the record out of smList through its destructor, so the loop takes the front
// anew instead of iterating over a changing vector.
void FoleyFX::DestroyAll() {
  while (!smList.empty()) delete smList.front();
}

bool FoleyFXImpact::Read(VekFileChunk& chunk, uint32_t key) {
  if (key != kKeySound) return FoleyFX::Read(chunk, key);
  mSound.SetID(ValueWord(chunk), false);
  return true;
}

bool FoleyFXWalker::Read(VekFileChunk& chunk, uint32_t key) {
  for (int i = 0; i < kCount; ++i) {
    if (key == Key(i)) {
      mSounds[i].SetID(ValueWord(chunk), false);
      return true;
    }
  }
  // Keys that match no walker sound go on to FoleyFXImpact for its single sound, and from there to
  // FoleyFX for name and class.
  return FoleyFXImpact::Read(chunk, key);
}

const GameSound* FoleyFXWalker::GetSound(int i) const {
  return i >= 0 && i < kCount ? &mSounds[i] : nullptr;
}

bool FoleyFXSoldier::Read(VekFileChunk& chunk, uint32_t key) {
  for (int i = 0; i < kCount; ++i) {
    if (key == kKeys[i]) {
      mSounds[i].SetID(ValueWord(chunk), false);
      return true;
    }
  }
  return FoleyFXImpact::Read(chunk, key);
}

const GameSound* FoleyFXSoldier::GetSound(int i) const {
  // An index outside the table gives null, so callers must test the result.
  return i >= 0 && i < kCount ? &mSounds[i] : nullptr;
}

FoleyFXGroup::~FoleyFXGroup() {
  // The shared terrain and water pointers must not outlive the group they name.
  if (smTerrain == this) smTerrain = nullptr;
  if (smWater == this) smWater = nullptr;
}

// Unlike in ReadRecord, an unknown key or a short property doesn't end the block; the loop goes on
// with the next one.
void FoleyFXGroup::Read(VekFileChunk& block) {
  while (block.HasNextChild()) {
    VekFileChunk property = block.ReadNextChild();
    if (!property.IsValid()) break;
    const uint32_t key = property.Read32();
    // The value is read before the key is looked at, so even an unknown property needs 4 + 1 + 4 =
    // 9 bytes to avoid the warning.
    const uint32_t value = ValueWord(property);
    if (property.Failed()) {
      VEK_WARN("foley group: a %u-byte property record is too short; skipped", property.GetSize());
      continue;
    }
    if (key == kKeyFoleyFX) {
      // Records come before the groups that list them; a name of none is passed over.
      if (const FoleyFX* record = FoleyFX::FindByID(value)) mRecords.push_back(record);
    } else if (key == FoleyFX::kKeyName) {
      mName = value;
      // If several groups carry this name the last one loaded is kept here, whereas FindByID
      // returns the first.
      if (value == kWaterGroup) smWater = this;
      if (value == kTerrainGroup) smTerrain = this;
    }
  }
}

const FoleyFX* FoleyFXGroup::FindFoleyFX(uint32_t classId) const {
  for (const FoleyFX* record : mRecords) {
    if (record->GetClassID() == classId) return record;
  }
  // Class 0 marks the group's fallback record. It is searched for only after the exact match
  // fails, so its place in the group doesn't matter.
  for (const FoleyFX* record : mRecords) {
    if (record->GetClassID() == 0) return record;
  }
  return nullptr;
}

FoleyFXGroup* FoleyFXGroup::FindByID(uint32_t nameHash) {
  for (FoleyFXGroup* group : smList) {
    if (group->mName == nameHash) return group;
  }
  return nullptr;
}

void FoleyFXGroup::DestroyAll() {
  // The regions point at groups: they go first.
  FoleyFXRegion::DestroyAll();
  // A group's destructor leaves smList alone, so the loop can run over it and clear it afterwards.
  for (FoleyFXGroup* group : smList) delete group;
  smList.clear();
  smTerrain = smWater = nullptr;
}
