/*
 * Turns a level chunk into sound groups and sets, then plays from them for the regions the viewed
 * unit stands in. Load appends each record to a static list and has it read its own property
 * block; a set resolves its group names against the groups read so far, so a group must come
 * before the sets that name it. Regions point to sets and sets to groups, without owning them.
 * Update only reads these lists, and DestroyAll frees them all.
 */
#include "sound/TriggerSoundRegion.h"

#include <cstring>

#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndSoundStream.h"
#include "sound/snd/SndStream.h"

std::vector<TriggerSoundRegion*> TriggerSoundRegion::sRegions;
std::vector<TriggerSoundRegion::Group*> TriggerSoundRegion::sGroups;
std::vector<TriggerSoundRegion::Properties*> TriggerSoundRegion::sProperties;

namespace {

// Each property record of a block: its key, a type byte nobody reads, and the value word.
template <class Fn>
void ForEachProperty(VekFileChunk& block, const char* what, Fn take) {
  while (block.HasNextChild()) {
    VekFileChunk property = block.ReadNextChild();
    if (!property.IsValid()) break;
    const uint32_t key = property.Read32();
    property.Read8();
    const uint32_t value = property.Read32();
    if (property.Failed()) {
      VEK_WARN("%s: a %u-byte property record is too short; skipped", what, property.GetSize());
      // Only this record is lost; the walk goes on with the block's next one.
      continue;
    }
    take(key, value);
  }
}

}  // namespace

void TriggerSoundRegion::Group::Read(VekFileChunk& block) {
  ForEachProperty(block, "trigger sound group", [this](uint32_t key, uint32_t value) {
    if (key == kKeyName) {
      mName = value;
    } else if (key == kKeyThreshold) {
      // The word holds the float's bits, so it is copied bit for bit, not converted as a number.
      std::memcpy(&mThreshold, &value, sizeof mThreshold);
    } else {
      // Only sides 1 to 4 have a key, so sounds 0 and 5 keep their default state.
      for (int side = 1; side <= 4; ++side) {
        if (key == SideKey(side)) mSounds[side].SetID(value, false);
      }
    }
  });
}

void TriggerSoundRegion::Properties::Read(VekFileChunk& block) {
  ForEachProperty(block, "trigger sound set", [this](uint32_t key, uint32_t value) {
    if (key == kKeyName) {
      mName = value;
      return;
    }
    // A set may name many groups, one per record; a name that matches no group is dropped without
    // a warning, and of equal names the first loaded wins.
    if (key != kKeyGroup) return;
    const Group* group = nullptr;
    for (const Group* g : sGroups) {
      if (g->GetName() == value) {
        group = g;
        break;
      }
    }
    if (group == nullptr) return;
    // Before the first group of a lower threshold: equal thresholds keep the order named.
    auto at = mGroups.begin();
    while (at != mGroups.end() && !((*at)->GetThreshold() < group->GetThreshold())) ++at;
    // Groups named with thresholds 0.5, 0.8, 0.5 end up as 0.8, then the two 0.5 in naming order.
    // Update relies on this falling order.
    mGroups.insert(at, group);
  });
}

void TriggerSoundRegion::Properties::Load(VekFileChunk& chunk) {
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    if (child.GetId() != vek::chunk::MakeTag("DATA")) continue;
    const uint32_t type = child.Read32();
    if (child.Failed()) {
      VEK_WARN("trigger sounds: a record's type word is missing; the record is skipped");
      continue;
    }
    if (type != kTypeGroup && type != kTypeProperties) continue;
    if (!chunk.HasNextChild()) {
      VEK_WARN("trigger sounds: a record of type 0x%08x has no property block", type);
      break;
    }
    // The block is taken before the limit is checked, so a skipped record leaves the chunk at the
    // next record and not at its orphaned block.
    VekFileChunk block = chunk.ReadNextChild();
    if (!block.IsValid()) break;
    const bool group = type == kTypeGroup;
    if ((group ? sGroups.size() : sProperties.size()) >= kMaxRecords) {
      VEK_WARN("trigger sounds: the level has more than %u %s; the record is skipped", kMaxRecords,
               group ? "groups" : "sets");
      continue;
    }
    if (group) {
      sGroups.push_back(new Group);
      sGroups.back()->Read(block);
    } else {
      sProperties.push_back(new Properties);
      sProperties.back()->Read(block);
    }
  }
}

TriggerSoundRegion::Properties* TriggerSoundRegion::Properties::FindByID(uint32_t nameHash) {
  for (Properties* p : sProperties) {
    if (p->mName == nameHash) return p;
  }
  return nullptr;
}

void TriggerSoundRegion::Update(int side, float ratio, const VekVector3* point) {
  if (point == nullptr || side < 0 || side >= kSides) return;
  for (const TriggerSoundRegion* region : sRegions) {
    if (!region->IsPointInside(*point)) continue;
    const Group* chosen = nullptr;
    for (const Group* g : region->mProperties->GetGroups()) {
      // The first match is the highest threshold reached: with 0.8, 0.5 and 0.2, a ratio of 0.6
      // picks 0.5. A ratio below the last threshold picks nothing, and the region stays silent.
      if (g->GetThreshold() <= ratio) {
        chosen = g;
        break;
      }
    }
    if (chosen == nullptr) continue;
    const GameSound& sound = chosen->GetSound(side);
    if (sound.GetID() == 0) continue;  // no sound for this side
    const VekVector3 at = region->GetTransform().GetTranslation();
    if (sound.GetPropertiesType() == GameSound::kStream && sound.GetPropertiesValue() != 0) {
      // A stream plays again only once no slot of its stream is playing.
      const auto* stream = reinterpret_cast<const Snd::SoundStream::Properties*>(sound.GetPropertiesValue());
      const Snd::Stream* slot = Snd::EngineBase::GetOpenStream(stream->stream);
      // Having no open slot also skips the play.
      if (slot == nullptr || slot->transport.GetPlayState() == Snd::SourceTransport::kPlaying) continue;
    }
    sound.Play(&at, nullptr, false, true);
  }
}

// Users go before what they point to: regions, then sets, then groups. Clearing the lists brings
// the counts to 0 and makes a second call harmless.
void TriggerSoundRegion::DestroyAll() {
  for (TriggerSoundRegion* r : sRegions) delete r;
  sRegions.clear();
  for (Properties* p : sProperties) delete p;
  sProperties.clear();
  for (Group* g : sGroups) delete g;
  sGroups.clear();
}
