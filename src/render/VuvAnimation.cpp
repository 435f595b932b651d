/*
 * Turns skin and animation bank chunks into records found by name hash. One loop serves both
 * kinds: a name child selects or creates the current record, and the children after it fill that
 * record through the library's readers. Clip events are checked against the bank the record
 * already holds, so they have to come after it.
 */
#include "render/VuvAnimation.h"

#include <new>

#include "core/ByteReader.h"
#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "anim/ZephyrAnimBank.h"
#include "anim/ZephyrEventBank.h"
#include "anim/ZephyrSkinShared.h"

namespace {

using vek::chunk::MakeTag;

constexpr uint32_t kTagName = MakeTag("NAME");
constexpr uint32_t kTagBin = MakeTag("BIN_");
constexpr uint32_t kTagEvnt = MakeTag("EVNT");

// The least bytes of one "EVNT" entry and of one event: a count or frame and a lone NUL.
constexpr size_t kMinEntryBytes = 1 + 4;
constexpr size_t kMinEventBytes = 4 + 1;

}  // namespace

VekHashTable<VuvAnimation::kTableSlots> VuvAnimation::_HashTable;

void VuvAnimation::ReadZaf(VekMemChunk& chunk) { Read(chunk, false); }

void VuvAnimation::ReadZaa(VekMemChunk& chunk) { Read(chunk, true); }

// Null when the table is full or the allocation fails. The lookup comes first, so a name already
// present is still found in a full table. Read treats null as having no current name and skips the
// children up to the next one.
VuvAnimation* VuvAnimation::FindOrMake(uint32_t nameHash) {
  if (VuvAnimation* record = Find(nameHash)) return record;
  VEK_FAIL_COND_V(_HashTable.Full(), nullptr, "animation table full: resource 0x%08x skipped",
                  nameHash);
  auto* record = new (std::nothrow) VuvAnimation(nameHash);
  VEK_FAIL_COND_V(!record, nullptr, "no room for animation resource 0x%08x", nameHash);
  _HashTable.Add(nameHash, record);
  return record;
}

void VuvAnimation::Read(VekMemChunk& chunk, bool bank) {
  const char* kind = bank ? "zaa_" : "zaf_";
  VuvAnimation* record = nullptr;
  char name[kNameBytes] = "";
  bool given = false;  // the current name's "BIN_" was met
  // A name whose "BIN_" never comes leaves an empty record: nothing to play.
  auto sayEmpty = [&] {
    if (record && !given) {
      VEK_WARN("%s \"%s\": no \"BIN_\" follows its name; it is empty", kind, name);
    }
  };
  while (chunk.HasNextChild()) {
    VekMemChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;  // reported by the chunk reader
    switch (child.GetId()) {
      case kTagName: {
        // Has to run before the record and the name buffer are overwritten, since it reports on
        // the previous name.
        sayEmpty();
        // Cleared first, so that after a bad name the next children cannot land in the previous
        // record.
        record = nullptr;
        given = false;
        const char* text = child.ReadString(name, sizeof name);
        if (!text) {
          VEK_WARN("%s: name missing its end or longer than %d characters: chunk skipped", kind,
                   kNameBytes - 1);
          break;
        }
        record = FindOrMake(VekHash(text).Get());
        break;
      }
      case kTagBin:
        if (!record) {
          VEK_WARN("%s: \"BIN_\" without a name before it: skipped", kind);
          break;
        }
        given = true;
        // A replaced skin or bank stays in its heap: users may still point into it.
        if (bank) {
          record->mBankReader.Detach();
          const bool ok = record->mBankReader.ReadFile(child);
          // A copy of the reader's result, refreshed after each read so that GetBank does not go
          // on returning the replaced bank.
          record->mBank = record->mBankReader.GetBank();
          if (!ok) VEK_WARN("%s 0x%08x: animation bank refused", kind, record->mName);
        } else {
          record->mSkinReader.Detach();
          const bool ok = record->mSkinReader.ReadFile(child);
          ZephyrSkinShared* skin = record->mSkinReader.GetSkin();
          // Without a skin in the reader the skeleton becomes null instead of staying that of an
          // earlier skin.
          record->mSkeleton = skin ? skin->GetSkeleton() : nullptr;
          if (!ok) VEK_WARN("%s 0x%08x: skin refused", kind, record->mName);
        }
        break;
      case kTagEvnt:
        // Events in a skin chunk are passed over without a warning.
        if (!bank) break;
        if (!record) {
          VEK_WARN("%s: \"EVNT\" without a name before it: skipped", kind);
          break;
        }
        record->_ReadEvents(child);
        break;
      default:
        break;
    }
  }
  // The last name has no following one to trigger this check.
  sayEmpty();
}

void VuvAnimation::_ReadEvents(VekMemChunk& chunk) {
  const auto data = chunk.GetData();
  // Starts at the chunk's unread bytes: with 100 bytes of data and 90 remaining, reading begins at
  // offset 10.
  ByteReader r(data.subspan(data.size() - chunk.Remaining()));
  const uint32_t count = r.U32LE();
  VEK_FAIL_COND(r.Failed(), "zaa_ 0x%08x: \"EVNT\" too short for its count", mName);
  if (count == 0) return;
  // Checked before the count is used for anything. At 5 bytes or more per entry, 20 bytes left can
  // hold 4 clips at most.
  VEK_FAIL_COND(!r.CheckCount(count, kMinEntryBytes),
                "zaa_ 0x%08x: \"EVNT\" announces %u clips, more than its bytes hold", mName, count);

  void* block = VuvAllocFromHeap(VuvGetCurrentHeap(), sizeof(ZephyrEventBank));
  VEK_FAIL_COND(!block, "zaa_ 0x%08x: no room for the event bank", mName);
  auto* events = new (block) ZephyrEventBank;
  // The table holds 128 lists; entries beyond them find no list and are skipped.
  const int lists = count < uint32_t(ZephyrEventBank::kNameSlots) ? int(count)
                                                                   : ZephyrEventBank::kNameSlots;
  VEK_FAIL_COND(!events->Init(int16_t(lists)), "zaa_ 0x%08x: no room for %d event lists", mName,
                lists);
  // Set only once Init has succeeded, but before the entries are read, so a chunk that ends early
  // still leaves the events read up to there.
  mEventBank = events;

  for (uint32_t i = 0; i < count; ++i) {
    char clipName[kEventNameBytes];
    const bool nameOk = r.String(clipName, sizeof clipName);
    const uint32_t eventCount = r.U32LE();
    // Init takes the count as int16_t, hence the upper limit. After a bad count the start of the
    // next entry is unknown, so the rest is given up.
    if (r.Failed() || eventCount > uint32_t(INT16_MAX) ||
        !r.CheckCount(eventCount, kMinEventBytes)) {
      VEK_WARN("zaa_ 0x%08x: \"EVNT\" entry %u truncated or with a bad event count", mName, i);
      return;
    }
    // Stays null for a skipped entry. Its events are read all the same, because only that brings
    // the reader to the next entry.
    ZephyrEventList* list = nullptr;
    // Clips are filed in their bank under the animation-name key, so the events of a clip
    // find it, and are found beside it, by that same key.
    const uint32_t clipHash = nameOk ? VekTEMPHash(clipName) : 0;
    // Without a bank no clip is found. A clip of zero frames is turned away as well, since its
    // frame count is the divisor for the event times below.
    const ZephyrAnim* clip = nameOk && mBank ? mBank->Find(clipHash) : nullptr;
    if (!nameOk) {
      VEK_WARN("zaa_ 0x%08x: event clip name longer than %d characters: entry skipped", mName,
               kEventNameBytes - 1);
    } else if (!clip || clip->GetFrameCount() == 0) {
      VEK_WARN("zaa_ 0x%08x: events for \"%s\", which the bank lacks: entry skipped", mName,
               clipName);
    } else {
      list = events->New(clipHash);
      if (!list) {
        VEK_WARN("zaa_ 0x%08x: no event list left for \"%s\": entry skipped", mName, clipName);
      } else if (!list->Init(int16_t(eventCount))) {
        VEK_WARN("zaa_ 0x%08x: no room for %u events of \"%s\"", mName, eventCount, clipName);
      }
    }
    for (uint32_t e = 0; e < eventCount; ++e) {
      // Frame 15 of a 30-frame clip is stored as 0.5.
      const int32_t frame = r.S32LE();
      char eventName[kEventNameBytes];
      const bool eventOk = r.String(eventName, sizeof eventName);
      if (r.Failed()) {
        VEK_WARN("zaa_ 0x%08x: \"EVNT\" ends inside the events of entry %u", mName, i);
        return;
      }
      if (!eventOk) {
        VEK_WARN("zaa_ 0x%08x: event name longer than %d characters: event skipped", mName,
                 kEventNameBytes - 1);
        continue;
      }
      // A fraction of the clip: 0 the first frame, 1 the end.
      if (list) list->AddEvent(float(frame) / float(clip->GetFrameCount()), VekHash(eventName).Get());
    }
  }
}
