#pragma once
// Reverb spaces and presets. A space is a named reverb zone made of oriented boxes; its nine
// I3DL2 source parameters say how sounds are heard in it (the first five) and how much sounds
// from other spaces are obstructed and occluded (the last four); its preset is the room's
// reverb. Outside every zone the default space applies. Spaces and presets come from sound
// configuration records and live in load order until DestroyAll; a preset must load before a
// space that names it. The boxes belong to the level's sound-space regions. Main thread only.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector4.h"
#include "sound/snd/SndFreeList.h"
#include "sound/snd/SndList.h"
#include "sound/snd/SndSource.h"

class VekFileChunk;

namespace Snd {

// The I3DL2 listener (room) parameters, gains linear; values outside the ranges are clamped.
struct I3DL2Reverb {
  enum Param {
    kRoom,
    kRoomHF,
    kRoomRollOff,
    kDecayTime,
    kDecayHFRatio,
    kReflections,
    kReflectionsDelay,
    kReverb,
    kReverbDelay,
    kDiffusion,
    kDensity,
    kHFReference,
    kCount
  };
  float params[kCount] = {0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.02f, 0.0f, 0.04f, 100.0f, 100.0f, 5000.0f};
  uint16_t flags = 0;  // bits 0-11: parameter changed
  bool Read(const PropertyRecord& r);
};

class I3DL2ReverbPreset {
 public:
  I3DL2Reverb reverb;
  uint32_t id = 0;

  static void Load(VekFileChunk& chunk, bool single);
  static I3DL2ReverbPreset* Find(uint32_t id);
  static void DestroyAll();
  static uint32_t GetCount() { return smList.GetCount(); }

 private:
  friend class Space;
  ObjectLink<I3DL2ReverbPreset> mLink;
  static ListSingle smList;
  static FreeList smFreeList;
};

class Space : public SourceI3DL2 {
 public:
  // An oriented box: its transform to world space and its half extents (x, y, z).
  struct BoundingBox {
    VekMatrix transform;
    VekVector4 halfExtents{0.0f, 0.0f, 0.0f, 0.0f};
    ObjectLink<BoundingBox> link;
    BoundingBox() { link.object = this; }
    // Strictly inside: a point on a face is outside.
    bool IsPointInside(const VekVector3& p) const;
  };

  Space();
  ~Space();
  Space(const Space&) = delete;
  Space& operator=(const Space&) = delete;

  static void Load(VekFileChunk& chunk, bool single);
  void Read(VekFileChunk& properties);
  static Space* Find(uint32_t id);  // listed spaces only
  // The first listed space with a box containing the point; else the default space.
  static Space* GetSpace(const VekVector3& p);
  bool IsPointInside(const VekVector3& p) const;
  // Fills a source's room parameters; `same`: the source lies in this space.
  void SetupSource(SourceI3DL2* source, bool same) const;
  void SetupSourceInterpolated(SourceI3DL2Interpolated* source, bool same) const;
  // Adds a box (owned by its region) at the end of the box list.
  void AddBox(BoundingBox& box) { mBoxes.AddTail(box.link); }
  static bool Open();
  static void Close() {}
  static void DestroyAll();
  static uint32_t GetCount() { return smSpaceList.GetCount(); }

  uint32_t GetId() const { return mId; }
  const I3DL2ReverbPreset* GetReverb() const { return mReverb; }

  static Space smDefaultSpace;
  static constexpr uint32_t kDefaultId = 0x933B5BDEu;  // "default"

 private:
  void UnlinkBoxes();
  uint32_t mId = 0;
  ListSingle mBoxes;
  const I3DL2ReverbPreset* mReverb = nullptr;
  ObjectLink<Space> mLink;
  static ListSingle smSpaceList;
  static FreeList smFreeList;
};

}  // namespace Snd
