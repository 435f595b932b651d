/*
 * Builds reverb presets and spaces from configuration records and finds the space that holds a
 * point. Both Load functions follow one path: take a slot from a free list, construct in place,
 * link at the list's tail, then apply the properties record by record. Space::Load folds a record
 * carrying the default id into the static default space, so Open must have set that id before.
 * Spaces hold bare pointers to presets, which makes a space's reverb pointer stale once the
 * presets are destroyed.
 */
#include "sound/snd/SndSpace.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"

namespace Snd {

namespace {

struct Range {
  float lo, hi;
};
// Indexed by I3DL2Reverb::Param, in step with params and Key::kReverbKeys; reordering one means
// reordering all three.
constexpr Range kReverbRanges[I3DL2Reverb::kCount] = {
    {0.0f, 1.0f},  {0.0f, 1.0f},  {0.0f, 10.0f}, {0.01f, 20.0f}, {0.01f, 2.0f},   {0.0f, 1.0f},
    {0.0f, 0.3f},  {0.0f, 1.0f},  {0.0f, 0.1f},  {0.0f, 100.0f}, {0.0f, 100.0f}, {20.0f, 20000.0f}};

}  // namespace

ListSingle I3DL2ReverbPreset::smList;
FreeList I3DL2ReverbPreset::smFreeList(sizeof(I3DL2ReverbPreset), alignof(I3DL2ReverbPreset), 4,
                                       FreeList::kReleaseEmpty);
ListSingle Space::smSpaceList;
FreeList Space::smFreeList(sizeof(Space), alignof(Space), 8, FreeList::kReleaseEmpty);
// Stays out of smSpaceList, so the list walks in Find and GetSpace do not meet it; its id is 0
// until Open runs.
Space Space::smDefaultSpace;

bool I3DL2Reverb::Read(const PropertyRecord& r) {
  for (int i = 0; i < kCount; ++i) {
    if (r.key != Key::kReverbKeys[i]) continue;
    // Decay time ranges from 0.01 to 20, so 25 is stored as 20. A record without a value keeps the
    // parameter but still sets its changed bit.
    if (r.Has(1)) params[i] = std::clamp(r.Float(0), kReverbRanges[i].lo, kReverbRanges[i].hi);
    flags |= uint16_t(1u << i);
    return true;
  }
  return false;
}

void I3DL2ReverbPreset::Load(VekFileChunk& chunk, bool single) {
  LoadClass(chunk, single, [](VekFileChunk& properties) {
    void* memory = smFreeList.Alloc();
    if (!memory) {
      VEK_WARN("no room for another reverb preset: the record is skipped");
      return;
    }
    auto* preset = new (memory) I3DL2ReverbPreset;
    preset->mLink.object = preset;
    // Listed before its properties are read: a record without a name stays listed under id 0.
    smList.AddTail(preset->mLink);
    ReadProperties(properties, {}, [preset](const PropertyRecord& r) {
      if (r.key == Key::kName) {
        if (r.Has(1)) preset->id = r.Word(0);
      } else {
        preset->reverb.Read(r);
      }
    });
  });
}

I3DL2ReverbPreset* I3DL2ReverbPreset::Find(uint32_t id) {
  I3DL2ReverbPreset* found = nullptr;
  ForEachObject<I3DL2ReverbPreset>(smList, [&](I3DL2ReverbPreset* p) {
    // The walk visits the whole list, so the test on found keeps the earliest loaded of several
    // equal ids.
    if (!found && p->id == id) found = p;
  });
  return found;
}

void I3DL2ReverbPreset::DestroyAll() {
  while (!smList.IsEmpty()) {
    I3DL2ReverbPreset* p = FirstObject<I3DL2ReverbPreset>(smList);
    p->mLink.Remove();
    p->~I3DL2ReverbPreset();
    smFreeList.Free(p);
  }
}

bool Space::BoundingBox::IsPointInside(const VekVector3& p) const {
  // In the box's own frame the oriented test becomes three comparisons; a half extent of 0 admits
  // no point.
  const VekVector3 local = transform.GetInverseFast().ApplyTransform(p);
  return std::fabs(local.x) < halfExtents.x && std::fabs(local.y) < halfExtents.y &&
         std::fabs(local.z) < halfExtents.z;
}

Space::Space() { mLink.object = this; }

Space::~Space() {
  // The boxes belong to others and may outlive the space, so they are taken off its list before
  // that list goes away.
  UnlinkBoxes();
  mReverb = nullptr;
  mLink.Remove();
}

void Space::UnlinkBoxes() {
  while (!mBoxes.IsEmpty()) mBoxes.GetFirst()->Remove();
}

void Space::Load(VekFileChunk& chunk, bool single) {
  LoadClass(chunk, single, [](VekFileChunk& properties) {
    void* memory = smFreeList.Alloc();
    if (!memory) {
      VEK_WARN("no room for another space: the record is skipped");
      return;
    }
    Space* space = new (memory) Space;
    smSpaceList.AddTail(space->mLink);
    space->Read(properties);
    if (space->mId == smDefaultSpace.mId) {
      // A record named "default" changes the default space and adds none.
      smDefaultSpace.mReverb = space->mReverb;
      // This copies only the source parameters, hence the separate preset pointer; a default
      // record naming no preset clears the default space's preset.
      smDefaultSpace.CopyParameters(*space);
      space->~Space();
      smFreeList.Free(space);
    }
  });
}

void Space::Read(VekFileChunk& properties) {
  ReadProperties(properties, {}, [this](const PropertyRecord& r) {
    if (r.key == Key::kName) {
      if (r.Has(1)) mId = r.Word(0);
    } else if (r.key == Key::kTypeReverbPreset) {
      if (r.Has(1)) mReverb = I3DL2ReverbPreset::Find(r.Word(0));
    } else {
      SourceI3DL2::Read(r);
    }
  });
}

Space* Space::Find(uint32_t id) {
  Space* found = nullptr;
  ForEachObject<Space>(smSpaceList, [&](Space* s) {
    if (!found && s->mId == id) found = s;
  });
  return found;
}

Space* Space::GetSpace(const VekVector3& p) {
  Space* found = nullptr;
  ForEachObject<Space>(smSpaceList, [&](Space* s) {
    if (!found && !s->mBoxes.IsEmpty() && s->IsPointInside(p)) found = s;
  });
  return found ? found : &smDefaultSpace;
}

bool Space::IsPointInside(const VekVector3& p) const {
  // The default space owns whatever the listed spaces leave. GetSpace tests listed spaces only, so
  // this does not recurse further.
  if (this == &smDefaultSpace) return GetSpace(p) == this;
  bool inside = false;
  ForEachObject<BoundingBox>(mBoxes, [&](BoundingBox* b) {
    if (!inside && b->IsPointInside(p)) inside = true;
  });
  return inside;
}

void Space::SetupSource(SourceI3DL2* s, bool same) const {
  for (int i = 0; i < 5; ++i) s->params[i] = params[i];
  // With params[6] at 0.3, a source in another space gets 0.3 and one in this space gets 1.
  for (int i = 5; i < 9; ++i) s->params[i] = same ? 1.0f : params[i];
  s->flags |= SourceI3DL2::kAllChanged;
}

void Space::SetupSourceInterpolated(SourceI3DL2Interpolated* s, bool same) const {
  SetupSource(&s->target, same);
  s->interpolating |= 1;
}

bool Space::Open() {
  smDefaultSpace.mId = kDefaultId;
  return true;
}

void Space::DestroyAll() {
  while (!smSpaceList.IsEmpty()) {
    Space* s = FirstObject<Space>(smSpaceList);
    // The destructor unlinks the space, which is what moves this loop on.
    s->~Space();
    smFreeList.Free(s);
  }
  smDefaultSpace.mReverb = nullptr;
}

}  // namespace Snd
