/*
 * Loads a level's water from two reads, the map chunk and the configuration, which may come in
 * either order, then answers queries about it and hands it to the device half for drawing. Init
 * has to run first: it zeroes the read count, and the read that brings the count to 2 runs Finish,
 * which combines the chunk's reduction factor with the configured divisions and decides whether
 * the grid can be drawn. Afterwards Update moves the surface, while the height and ray queries
 * look a point up in the patch map, where entry 0 means dry. Rings and wakes live in a small event
 * cache that stays alive through the near counts of the cameras.
 */
#include "world/VuvWater.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMath.h"
#include "core/VekMemChunk.h"
#include "core/VekTimeBase.h"
#include "render/VuvRenderer.h"
#include "world/SkyConfig.h"
#include "world/VuvTerrain.h"
#include "world/WaterFormat.h"
#include "world/WaterKeys.h"
#include "world/pcVuvWater.h"

namespace wf = water_format;

namespace {

// The plain water's bob: 6 cm at 0.3 Hz.
constexpr float kBobAmplitude = 0.06f;
constexpr float kBobTwoPi = 6.2831855f;
constexpr float kBobFrequency = 0.3f;
// A wake is stored a little ahead of what made it: 0.03 s of its velocity.
constexpr float kWakeLead = 0.03f;
// A hit returns t / len, which is at most 1, so 2 cannot be mistaken for one.
constexpr float kWaterRayMiss = 2.0f;
// The water's box reaches 1 m under and 20 m over the plane.
constexpr float kWaterBoxBelow = 1.0f;
constexpr float kWaterBoxAbove = 20.0f;
// Configured divisions above this are refused by the grid check anyway.
constexpr uint32_t kWaterMaxDivisions = 65536;

uint32_t WaterConfigUnsigned(const VekConfig& item, uint32_t index) {
  return sky_config::Unsigned(item.GetFloat(index));
}

// A minimum, not an exact count: a longer item passes. Callers test before they ask for a value by
// index.
bool WaterItemHas(const VekConfig& item, uint32_t count, const char* name) {
  if (item.GetCount() >= count) return true;
  VEK_WARN("water: %s with %u values (needs %u); ignored", name, item.GetCount(), count);
  return false;
}

// An item of numbers: at least count of them, each finite; otherwise the item is ignored with a
// warning (a value that is not a number would reach the ocean's spectrum or a texture transform).
bool WaterNumbers(const VekConfig& item, uint32_t count, const char* name) {
  if (!WaterItemHas(item, count, name)) return false;
  if (sky_config::Finite(item)) return true;
  VEK_WARN("water: %s holds a value that is not a number; ignored", name);
  return false;
}

// The map column (or row) of a world coordinate: the nearest border patch for points outside.
uint32_t WaterMapIndex(float coordinate, float centre) {
  // Adding the centre puts the map's low edge at 0. With 64 patches of 32 m and a centre of 1024,
  // x = 0 gives 1024 / 32 = column 32, and x = 1024 gives 64, which is pulled back to 63.
  float c = VuvWater::m_patchesPerMeter * (coordinate + centre);
  // Needs a map: with m_waterMapSize at 0 the unsigned subtraction would wrap. GetMapEntry checks
  // the size before it calls here.
  const float last = float(VuvWater::m_waterMapSize - 1);
  if (!(c >= 0.0f)) c = 0.0f;  // NaN reads the first patch
  if (c > last) c = last;
  return uint32_t(c);
}

void ReadTextureSet(VekConfig& item, VuvWater::TextureSet& set, const char* name) {
  if (!WaterItemHas(item, 3, name)) return;
  const char* base = item.GetString(0);
  if (base == nullptr) return;  // GetString warned
  uint32_t count = WaterConfigUnsigned(item, 1);
  if (count > uint32_t(VuvWater::kMaxTextureFrames)) {
    VEK_WARN("water: %s \"%s\" has %u frames; the first %d are kept", name, base, count,
             VuvWater::kMaxTextureFrames);
    count = VuvWater::kMaxTextureFrames;
  }
  const float rate = item.GetFloat(2);
  if (!std::isfinite(rate)) {
    VEK_WARN("water: %s \"%s\" frame rate is not a number; ignored", name, base);
    return;
  }
  // Stored after the name, count and rate have passed, so a refused item leaves the earlier set
  // whole. Frames are hashed as base name plus index: "foam" with 3 frames gives foam0, foam1 and
  // foam2. Entries from count upwards may hold older hashes, so readers must stop at count.
  set.count = count;
  set.rate = rate;
  char frame[320];
  for (uint32_t i = 0; i < count; ++i) {
    std::snprintf(frame, sizeof frame, "%s%u", base, i);
    set.frames[i] = VekHash(frame).Get();
  }
}

// The device half's keys; false for a key it does not know.
bool ReadPlatformItem(VekConfig& item) {
  namespace k = water_keys;
  // The result tells whether the key is known, not whether its value was taken: a known key with
  // too few values warns, changes nothing and still returns true.
  switch (item.GetKey()) {
    // Both keys write the same colour, so the later item stands when a configuration has the two.
    case k::kRefractionColor:
    case k::kRefractionColorAlt:
      if (WaterItemHas(item, 3, "RefractionColor")) VuvWater::m_refractionColor = sky_config::ColorOf(item);
      return true;
    case k::kReflectionColor:
      if (WaterItemHas(item, 3, "ReflectionColor")) VuvWater::m_reflectionColor = sky_config::ColorOf(item);
      return true;
    case k::kUnderwaterColor:
      if (WaterItemHas(item, 3, "UnderwaterColor")) VuvWater::m_underwaterColor = sky_config::ColorOf(item);
      return true;
    case k::kFresnelMinMax:
      if (WaterNumbers(item, 2, "FresnelMinMax")) {
        VuvWater::m_fresnelMin = item.GetFloat(0);
        VuvWater::m_fresnelMax = item.GetFloat(1);
      }
      return true;
    case k::kNormalMapTextures:
      ReadTextureSet(item, VuvWater::m_normalMapTextures, "NormalMapTextures");
      return true;
    case k::kBumpMapTextures:
      ReadTextureSet(item, VuvWater::m_bumpMapTextures, "BumpMapTextures");
      return true;
    case k::kSpecularMaskTextures:
      ReadTextureSet(item, VuvWater::m_specularMaskTextures, "SpecularMaskTextures");
      return true;
    case k::kSpecularMaskTiles:
      if (WaterNumbers(item, 2, "SpecularMaskTiles")) {
        VuvWater::m_fSpecularMaskTileU = item.GetFloat(0);
        VuvWater::m_fSpecularMaskTileV = item.GetFloat(1);
      }
      return true;
    case k::kSpecularMaskScroll:
      if (WaterNumbers(item, 2, "SpecularMaskScroll")) {
        VuvWater::m_fSpecularMaskScrollU = item.GetFloat(0);
        VuvWater::m_fSpecularMaskScrollV = item.GetFloat(1);
      }
      return true;
    case k::kFarSceneRange:
      if (WaterNumbers(item, 1, "FarSceneRange")) VuvWater::m_farSceneRange = item.GetFloat(0);
      return true;
    default:
      return false;
  }
}

// INFO: false (with a warning) for a map the water cannot hold.
bool ReadWaterInfo(VekMemChunk& c) {
  if (c.Remaining() < wf::kInfoBytes) {
    VEK_WARN("water: INFO of %zu bytes (needs %u); the chunk is refused", c.Remaining(), wf::kInfoBytes);
    return false;
  }
  // Read in file order into locals. The statics change after the last check has passed, so a
  // refused INFO cannot leave half of its values behind.
  const uint32_t mapSize = c.Read32();
  const uint32_t perCell = c.Read32();
  const float metersPerPatch = c.ReadFloat();
  const float centreX = c.ReadFloat();
  const float centreZ = c.ReadFloat();
  const uint32_t reduction = c.Read32();
  // At two entries to a byte, an even size makes the map a whole number of bytes. Zero is even as
  // well, so it needs its own test.
  if (mapSize == 0 || mapSize > wf::kMaxMapSize || (mapSize & 1) != 0) {
    VEK_WARN("water: map size %u (an even size 2 to %u); the chunk is refused", mapSize, wf::kMaxMapSize);
    return false;
  }
  if (perCell != wf::kEntriesPerByte) {
    VEK_WARN("water: %u map entries per byte (the map holds 2); the chunk is refused", perCell);
    return false;
  }
  // Its inverse places every point on the map: both must be finite.
  if (!(metersPerPatch > 0.0f) || !std::isfinite(metersPerPatch) || !std::isfinite(1.0f / metersPerPatch)) {
    // A positive, finite value can still end here: the inverse of 1e-39 overflows a float to
    // infinity.
    VEK_WARN("water: %g metres per map patch; the chunk is refused", double(metersPerPatch));
    return false;
  }
  // The centre places the map and bounds the water's box, which every water primitive takes as
  // its own: a centre that is not a number would place nothing anywhere.
  if (!std::isfinite(centreX) || !std::isfinite(centreZ)) {
    VEK_WARN("water: map centre (%g, %g) is not a number; the chunk is refused", double(centreX),
             double(centreZ));
    return false;
  }
  // The reduction factor multiplies a patch's divisions, and more than kMaxPatchPoints
  // divisions a side never makes a grid the water can draw.
  if (reduction > uint32_t(VuvWater::kMaxPatchPoints)) {
    VEK_WARN("water: reduction factor %u (at most %d); the chunk is refused", reduction,
             VuvWater::kMaxPatchPoints);
    return false;
  }
  // A map read for another size no longer describes this one: its rows would run past it.
  if (!VuvWater::m_waterMap.empty() && mapSize != VuvWater::m_waterMapSize) {
    VEK_WARN("water: a second INFO changes the map size from %u to %u; the map read is dropped",
             VuvWater::m_waterMapSize, mapSize);
    // The custom patches go too, because their x and z are positions in the dropped map. A second
    // INFO of the same size keeps both and merely rescales or moves them.
    VuvWater::m_waterMap.clear();
    VuvWater::m_CustomPatches.clear();
  }
  VuvWater::m_waterMapSize = mapSize;
  VuvWater::m_patchesPerCell = perCell;
  VuvWater::m_metersPerPatch = metersPerPatch;
  VuvWater::m_patchesPerMeter = 1.0f / metersPerPatch;
  VuvWater::m_worldCenterX = centreX;
  VuvWater::m_worldCenterZ = centreZ;
  // Finish divides the scroll velocities by this factor, so 0 is stored as 1.
  VuvWater::m_reductionFactor = reduction == 0 ? 1 : reduction;
  return true;
}

// WMAP: as far as both the INFO's size and the chunk reach; the rest is dry.
void ReadWaterMap(VekMemChunk& c) {
  // A 64 x 64 map takes 64 * 64 / 2 = 2048 bytes. The vector is zeroed at full size before the
  // copy, so its length fits the INFO even when the chunk is short, which GetMapEntry relies on;
  // surplus chunk bytes are ignored.
  const size_t bytes = size_t(VuvWater::m_waterMapSize) * VuvWater::m_waterMapSize / wf::kEntriesPerByte;
  VuvWater::m_waterMap.assign(bytes, 0);
  const std::span<const uint8_t> data = c.GetData();
  if (data.size() < bytes) {
    VEK_WARN("water: WMAP holds %zu of %zu bytes; the rest is dry", data.size(), bytes);
  }
  std::copy_n(data.begin(), std::min(bytes, data.size()), VuvWater::m_waterMap.begin());
}

bool ReadWaterLayer(VekMemChunk& c) {
  // The name and the 32-bit value after it are read just to reach the height. On a failure
  // m_waterHeight keeps the value it had.
  char name[wf::kMaxLayerName];
  if (c.ReadString(name, sizeof name) == nullptr) {
    VEK_WARN("water: LAYR without a name of at most 255 characters; ignored");
    return false;
  }
  c.Read32();
  const float height = c.ReadFloat();
  if (c.Failed()) {
    VEK_WARN("water: LAYR ends before its height; ignored");
    return false;
  }
  if (!std::isfinite(height)) {
    VEK_WARN("water: LAYR height %g is not a number; ignored", double(height));
    return false;
  }
  VuvWater::m_waterHeight = height;
  return true;
}

// One LPTC into patch; false when it gives no usable patch (the map patch keeps the template).
bool ReadCustomPatch(VekMemChunk& lptc, VuvWater::CustomPatch& patch) {
  // Fills patch as it goes, so after a false return it may be half filled; ReadCustomPatches then
  // throws it away.
  const uint32_t mode = VuvWater::GeometryMode();
  bool haveVertices = false;
  bool haveIndices = false;
  while (lptc.HasNextChild()) {
    VekMemChunk c = lptc.ReadNextChild();
    if (!c.IsValid()) break;
    switch (c.GetId()) {
      case wf::kTagInfo: {
        float v[6];
        for (float& f : v) f = c.ReadFloat();
        if (c.Failed()) {
          VEK_WARN("water: custom patch INFO too short; its box stays zero");
          break;
        }
        // The box is the patch's position compression box: it must be numbers.
        if (!std::all_of(std::begin(v), std::end(v), [](float f) { return std::isfinite(f); })) {
          VEK_WARN("water: custom patch box is not a number; no patch");
          return false;
        }
        // The six values are a min and max pair per axis, x then y then z, so the even positions
        // make the lower corner and the odd ones the upper.
        patch.boxMin = VekVector3(v[0], v[2], v[4]);
        patch.boxMax = VekVector3(v[1], v[3], v[5]);
        break;
      }
      case wf::kTagVertices: {
        if (haveVertices || !patch.vertices.empty() || patch.format != 0) break;  // the first taken counts
        const uint32_t count = c.Read32();
        const uint32_t stride = c.Read32();
        const uint32_t format = c.Read32();
        if (c.Failed()) {
          VEK_WARN("water: custom patch VBUF too short");
          break;
        }
        // Leaving before the format is stored lets a later uncompressed VBUF be taken in mode 0.
        // In the other modes the first buffer is taken, compressed or not.
        if (mode == 0 && (format & wf::kCompressedBits) != 0) break;  // not this geometry mode's
        // Stored before the count is tested, so an empty buffer with a nonzero format also settles
        // the choice: later VBUFs are passed over and the patch ends up refused.
        patch.format = format;
        if (count == 0) break;
        // Multiplied in 64 bits because a 32-bit product can wrap: 65536 vertices of 65536 bytes
        // would come out as 0 and pass the size test.
        const uint64_t bytes = uint64_t(count) * stride;
        if (stride == 0 || bytes > c.Remaining()) {
          VEK_WARN("water: custom patch VBUF of %u x %u bytes in %zu; no patch", count, stride, c.Remaining());
          return false;
        }
        patch.vertexCount = count;
        patch.stride = stride;
        patch.vertices.resize(size_t(bytes));
        c.ReadData(patch.vertices.data(), uint32_t(bytes));
        haveVertices = true;
        break;
      }
      case wf::kTagIndices: {
        const uint32_t count = c.Read32();
        if (c.Failed() || uint64_t(count) * 2 > c.Remaining()) {
          VEK_WARN("water: custom patch IBUF of %u indices does not fit its chunk; no patch", count);
          return false;
        }
        if (count == 0) break;  // creates nothing: an earlier IBUF's indices stand
        // A later IBUF that has indices replaces these, whereas for VBUF the first one taken
        // stands.
        patch.indices.assign(count, 0);
        for (uint16_t& i : patch.indices) i = uint16_t(c.Read16());
        haveIndices = true;
        break;
      }
      default:
        break;
    }
  }
  if (!haveVertices || !haveIndices) return false;
  // Apart from the compression bits just one vertex format is accepted; another is refused without
  // a warning and the map patch keeps the template.
  if ((patch.format & ~wf::kCompressedBits) != wf::kCustomPatchFormat) return false;
  // The device reads a whole vertex of the format at every stride.
  const uint32_t vertexBytes = ((patch.format & 0x1000) ? 8 : 12) + ((patch.format & 0x4000) ? 4 : 12) +
                               ((patch.format & 0x8000) ? 4 : 8);
  // With none of the three bits set a vertex needs 12 + 12 + 8 = 32 bytes, with all three 8 + 4 +
  // 4 = 16. A larger stride is accepted.
  if (patch.stride < vertexBytes) {
    VEK_WARN("water: custom patch stride %u under its format's %u bytes; no patch", patch.stride, vertexBytes);
    return false;
  }
  // A triangle strip needs three indices for its first triangle.
  if (patch.indices.size() < 3) {
    VEK_WARN("water: custom patch strip of %zu indices; no patch", patch.indices.size());
    return false;
  }
  // Tested against the vertices actually read, since a larger index would make a draw reach past
  // the vertex data. With 100 vertices the last valid index is 99.
  for (uint16_t i : patch.indices) {
    if (i >= patch.vertexCount) {
      VEK_WARN("water: custom patch index %u past its %u vertices; no patch", i, patch.vertexCount);
      return false;
    }
  }
  return true;
}

// CPAT: one child per map patch with bit 3, in map order.
void ReadCustomPatches(VekMemChunk& cpat) {
  // Pairing is by order alone, z outside and x inside. If patches (5, 0) and (2, 1) are flagged,
  // the first child belongs to (5, 0) and the second to (2, 1). Each flagged patch must therefore
  // use up one child, even an unusable one, or the later children would land on the wrong patches.
  const uint32_t size = VuvWater::m_waterMapSize;
  for (uint32_t z = 0; z < size; ++z) {
    for (uint32_t x = 0; x < size; ++x) {
      // The index stays inside the map because Read calls this with a map in place, ReadWaterMap
      // sized it from m_waterMapSize, and a change of that size drops it.
      const uint8_t byte = VuvWater::m_waterMap[wf::MapByteIndex(size, x, z)];
      if ((wf::MapEntry(byte, x) & wf::kEntryCustomPatch) == 0) continue;
      if (!cpat.HasNextChild()) return;
      VekMemChunk child = cpat.ReadNextChild();
      if (!child.IsValid()) return;
      if (child.GetId() != wf::kTagCustomPatch) continue;  // consumed all the same
      VuvWater::CustomPatch patch;
      patch.x = x;
      patch.z = z;
      if (ReadCustomPatch(child, patch)) VuvWater::m_CustomPatches.push_back(std::move(patch));
    }
  }
}

}  // namespace

uint32_t VuvWater::GeometryMode() { return VuvRenderer::pcGetGeometryMode(); }

// Has to run before the level's two reads: it puts back defaults that they then overwrite, and
// starts the water clock at the time base's current count.
void VuvWater::Init() {
  m_waterMap.clear();
  m_waterMap.shrink_to_fit();
  m_waterMapSize = 0;
  m_timeBase = VuvRenderer::GetTimeBase();
  m_timeStamp = m_timeBase != nullptr ? m_timeBase->Counter() : 0;
  std::fill(std::begin(m_eventCache), std::end(m_eventCache), WaterEvent{});
  m_numWaterEvents = 0;
  m_fWaterHeightOffset = 0.0f;
  m_divisionsPerPatchX = 16;
  m_divisionsPerPatchZ = 16;
  // A patch side has one point more than it has divisions; Finish keeps the same relation when it
  // scales the grid.
  m_pointsPerPatchX = 17;
  m_pointsPerPatchZ = 17;
  m_waterMode = 0;
  m_highResLowResRatio = 2;
  m_uiFoamTextureHash = 0;
  m_foamTilesU = 1.0f;
  m_foamTilesV = 1.0f;
  m_bSetSpecularDirection = false;
  m_oscillationEnable = true;
  // Finish runs when this count reaches exactly 2, so without the reset the next level's reads
  // would never trigger it.
  s_numReads = 0;
  s_bConfigured = s_bMapChunk = false;
  s_bDrawable = false;
  m_CustomPatches.clear();
  pcVuvWater::Cleanup();  // a state that began without the last one's cleanup keeps nothing of it
  pcVuvWater::Init();
  PlatformPreReadInit();
}

// Values for keys the configuration may leave out. A count of 0 marks a texture set as empty,
// whatever hashes its frames still hold.
void VuvWater::PlatformPreReadInit() {
  m_reflectionColor = m_refractionColor = m_underwaterColor = VuvColor(255, 255, 255, 255);
  m_fresnelMin = 0.2f;
  m_fresnelMax = 0.9f;
  m_normalMapTextures.count = m_bumpMapTextures.count = m_specularMaskTextures.count = 0;
  m_fSpecularMaskTileU = m_fSpecularMaskTileV = 1.0f;
  m_fSpecularMaskScrollU = m_fSpecularMaskScrollV = 0.0f;
  m_farSceneRange = 0.0f;
}

// Leaves m_oceanPatchFreq empty, which Render tests, so no ocean patch is built afterwards.
void VuvWater::FreeOcean() {
  m_initialOceanPatchFreq = {};
  m_oceanPatchFreq = {};
  m_oceanDispersion = {};
  m_foamIntensity = {};
  m_oceanPositions = {};
  m_oceanNormals = {};
}

// The device half is cleaned up first, while the map and custom patches still exist. The read
// count is left alone; Init resets it.
void VuvWater::Cleanup() {
  pcVuvWater::Cleanup();
  s_bDrawable = false;
  s_bConfigured = s_bMapChunk = false;
  FreeOcean();
  m_waterMap.clear();
  m_waterMap.shrink_to_fit();
  m_waterMapSize = 0;
  m_CustomPatches.clear();
}

void VuvWater::Read(VekFileChunk& chunk) {
  VEK_FAIL_COND(!chunk.IsValid(), "water: invalid chunk");
  // The memory chunk is parsed from its header on, so the buffer holds header and body together.
  // It has to live until the nested Read returns. If the data cannot be fetched, the read is not
  // counted and the water state stays as it was.
  std::vector<uint8_t> image(size_t(chunk.GetSize()) + vek::chunk::kHeaderSize);
  if (!chunk.GetChunkData(image.data(), image.size())) return;
  VekMemChunk memory(image.data(), image.size());
  Read(memory);
}

void VuvWater::Read(VekMemChunk& chunk) {
  // The old map goes first, so a chunk that fails leaves a dry level and not the previous water.
  // Among the children INFO has to precede WMAP, which it sizes, and WMAP has to precede CPAT,
  // which walks its flags; LAYR can stand anywhere.
  s_bMapChunk = true;
  m_waterMap.clear();
  m_waterMapSize = 0;
  m_CustomPatches.clear();
  bool haveInfo = false;
  bool haveLayer = false;
  bool haveMap = false;
  bool refused = false;
  while (!refused && chunk.HasNextChild()) {
    VekMemChunk c = chunk.ReadNextChild();
    if (!c.IsValid()) break;
    switch (c.GetId()) {
      case wf::kTagInfo:
        haveInfo = ReadWaterInfo(c);
        if (!haveInfo) {  // a refused INFO refuses the chunk: no map, no water
          m_waterMap.clear();
          m_waterMapSize = 0;
          m_CustomPatches.clear();
          refused = true;
        }
        break;
      case wf::kTagMap:
        if (!haveInfo) {
          VEK_WARN("water: WMAP before INFO; skipped");
          break;
        }
        ReadWaterMap(c);
        haveMap = true;
        break;
      case wf::kTagLayer:
        if (!haveLayer) {
          // The first LAYR settles the layer even when it is refused, so a later one is not tried
          // and the warning about an absent layer does not follow the one already given.
          ReadWaterLayer(c);
          haveLayer = true;
        }
        break;
      case wf::kTagCustomPatches:
        // Asks the map itself and not haveMap, which stays true when a second INFO of another size
        // has emptied the map.
        if (m_waterMap.empty()) {
          VEK_WARN("water: CPAT before WMAP; skipped");
          break;
        }
        ReadCustomPatches(c);
        break;
      default:
        break;
    }
  }
  // Water without one of its pieces is kept as it reads (dry, or at the previous height);
  // the missing piece is said once.
  if (!refused && !haveInfo && !haveMap) {
    VEK_WARN("water: WATR without INFO; the level has no water");
  } else if (!refused && haveInfo && !haveMap) {
    VEK_WARN("water: WATR without its map (WMAP); the level is dry");
  } else if (!refused && !haveLayer) {
    VEK_WARN("water: WATR without its layer (LAYR); its height stays %g", double(m_waterHeight));
  }
  // Worked out after the loop because INFO and LAYR may come in either order. At a height of 5 the
  // box runs from y = 4 to y = 25, which leaves room for the 6 cm bob. In x and z it reaches one
  // centre value to either side of 0.
  m_worldMin = VekVector3(-m_worldCenterX, m_waterHeight - kWaterBoxBelow, -m_worldCenterZ);
  m_worldMax = VekVector3(m_worldCenterX, m_waterHeight + kWaterBoxAbove, m_worldCenterZ);
  // A refused or dry chunk counts too, so the configuration can still complete the pair. Comparing
  // with exactly 2 keeps a further read from scaling the values a second time.
  if (++s_numReads == 2) Finish();
}

void VuvWater::ReadConfig(VekConfig& config) {
  namespace k = water_keys;
  while (config.ReadNextItem()) {
    switch (config.GetKey()) {
      case k::kOscillationEnable:
        if (WaterItemHas(config, 1, "OscillationEnable")) m_oscillationEnable = WaterConfigUnsigned(config, 0) != 0;
        break;
      // The two ocean switches share m_waterMode: nonzero gives 1 here and 2 for the flat ocean,
      // while 0 in either one puts it back to 0. The order of the items therefore counts:
      // OceanEnable 1 followed by FlatOceanEnable 0 ends in mode 0.
      case k::kOceanEnable:
        if (WaterItemHas(config, 1, "OceanEnable")) m_waterMode = WaterConfigUnsigned(config, 0) != 0 ? 1 : 0;
        break;
      case k::kFlatOceanEnable:
        if (WaterItemHas(config, 1, "FlatOceanEnable")) m_waterMode = WaterConfigUnsigned(config, 0) != 0 ? 2 : 0;
        break;
      case k::kLowResRatio:
        if (WaterItemHas(config, 1, "LowResRatio")) {
          // At least 1, because Finish draws nothing with a ratio below that.
          m_highResLowResRatio = int(std::clamp(WaterConfigUnsigned(config, 0), 1u, kWaterMaxDivisions));
        }
        break;
      case k::kPatchDivisions:
        if (WaterItemHas(config, 2, "PatchDivisions")) {
          // The cap is applied before the conversion to int. A 0 gets through here and is refused
          // by the grid test in Finish.
          m_divisionsPerPatchX = int(std::min(WaterConfigUnsigned(config, 0), kWaterMaxDivisions));
          m_divisionsPerPatchZ = int(std::min(WaterConfigUnsigned(config, 1), kWaterMaxDivisions));
        }
        break;
      case k::kWindDirection:
        if (WaterItemHas(config, 2, "WindDirection")) {
          const float x = config.GetFloat(0);
          const float z = config.GetFloat(1);
          const float length = std::sqrt(x * x + z * z);
          // Stored as a unit vector: (3, 4) has length 5 and becomes (0.6, 0.8). A NaN fails the
          // first comparison and an infinite length the second, which is why this item needs no
          // WaterNumbers check.
          if (length > 0.0f && std::isfinite(length)) {
            m_windDirectionX = x / length;
            m_windDirectionZ = z / length;
          } else {
            VEK_WARN("water: WindDirection (%g, %g) has no direction; the previous one stays", double(x), double(z));
          }
        }
        break;
      case k::kWindSpeed:
        if (WaterNumbers(config, 1, "WindSpeed")) m_windSpeed = config.GetFloat(0);
        break;
      case k::kPhillipsConstant:
        if (WaterNumbers(config, 1, "PhillipsConstant")) m_phillipsConstant = config.GetFloat(0);
        break;
      case k::kScrollVelocity:
        if (WaterNumbers(config, 2, "ScrollVelocity")) {
          m_velocityU = config.GetFloat(0);
          m_velocityV = config.GetFloat(1);
        }
        break;
      case k::kTextureTiles:
        if (WaterNumbers(config, 2, "TextureTiles")) {
          m_tilesU = config.GetFloat(0);
          m_tilesV = config.GetFloat(1);
        }
        break;
      case k::kTextureName:
        if (WaterItemHas(config, 1, "TextureName")) {
          if (const char* name = config.GetString(0)) m_uiTextureHash = VekHash(name).Get();
        }
        break;
      case k::kFoamTextureName:
        if (WaterItemHas(config, 1, "FoamTextureName")) {
          if (const char* name = config.GetString(0)) m_uiFoamTextureHash = VekHash(name).Get();
        }
        break;
      case k::kFoamTiles:
        if (WaterNumbers(config, 2, "FoamTiles")) {
          m_foamTilesU = config.GetFloat(0);
          m_foamTilesV = config.GetFloat(1);
        }
        break;
      default:
        ReadPlatformItem(config);  // unknown keys are passed over
        break;
    }
  }
  s_bConfigured = true;
  // The terrain was read first, without the water this configuration describes.
  if (const char* missing = VuvTerrain::MissingWater()) {
    VEK_WARN("water: configured, but the terrain has no %s; the level is dry", missing);
  }
  if (++s_numReads == 2) Finish();
}

int VuvWater::GetNumReads() { return s_numReads; }

void VuvWater::Finish() {
  // Scales in place, so it may run just once per pair of reads. With a factor of 2, 4 tiles become
  // 8 and a scroll of 0.1 becomes 0.05, so tiles times velocity stays the same.
  const float r = float(m_reductionFactor);
  m_tilesU *= r;
  m_tilesV *= r;
  m_velocityU /= r;
  m_velocityV /= r;
  // Compared with the configured divisions, before the reduction factor multiplies them: a ratio
  // of 32 with 16 divisions becomes 16 even if the final grid has 64.
  if (m_highResLowResRatio > m_divisionsPerPatchX) m_highResLowResRatio = m_divisionsPerPatchX;
  const int64_t divX = int64_t(m_divisionsPerPatchX) * m_reductionFactor;
  const int64_t divZ = int64_t(m_divisionsPerPatchZ) * m_reductionFactor;
  // Each side is bounded before the product, which cannot overflow then.
  const bool fits = divX >= 1 && divZ >= 1 && divX < kMaxPatchPoints && divZ < kMaxPatchPoints &&
                    (divX + 1) * (divZ + 1) <= kMaxPatchPoints;
  // 16 divisions with a factor of 2 become 32, or 33 x 33 = 1089 points. By the limit named in the
  // warning below, 255 x 255 divisions are the largest square grid. A refused grid leaves the
  // configured divisions unscaled.
  if (fits) {
    m_divisionsPerPatchX = int(divX);
    m_divisionsPerPatchZ = int(divZ);
    m_pointsPerPatchX = m_divisionsPerPatchX + 1;
    m_pointsPerPatchZ = m_divisionsPerPatchZ + 1;
  }
  bool usable = fits && m_highResLowResRatio >= 1;
  if (!fits) {
    VEK_WARN("water: a patch grid of %lld x %lld divisions (2 to 65,536 points); nothing is drawn",
             static_cast<long long>(divX), static_cast<long long>(divZ));
  } else if (m_waterMode == 1 && !IsOceanGrid(int(divX), int(divZ))) {
    VEK_WARN("water: ocean divisions %lld x %lld are not powers of two; nothing is drawn",
             static_cast<long long>(divX), static_cast<long long>(divZ));
    usable = false;
  }
  // A good grid is not enough: with no map there is no patch to draw.
  s_bDrawable = usable && !m_waterMap.empty();
  // Comes after the divisions have their final values, and before the device half does its own
  // setup.
  OceanInit();
  if (!s_bDrawable) FreeOcean();  // a refused grid is not simulated
  PlatformPostReadInit();
  // Gives the height offset and the patch height range their first values, so that queries made
  // before the next Update find them set.
  Update(0.0f);
}

void VuvWater::PlatformPostReadInit() {
  // Tests the map and not s_bDrawable, so a level with a map but a refused grid still has its mask
  // values scaled and reaches the device half's setup.
  if (m_waterMap.empty()) return;
  const float r = float(m_reductionFactor);
  m_fSpecularMaskTileU *= r;
  m_fSpecularMaskTileV *= r;
  m_fSpecularMaskScrollU /= r;
  m_fSpecularMaskScrollV /= r;
  pcVuvWater::PostReadInit();
}

float VuvWater::GetWaterTime() {
  // Seconds since Init. With no time base, or a counter behind the stamp, the answer is 0, as an
  // unsigned difference would wrap to a huge time. The shift to whole ticks comes before the float
  // conversion, which keeps the number small enough to stay precise.
  if (m_timeBase == nullptr || m_timeBase->Counter() < m_timeStamp) return 0.0f;
  const uint64_t ticks = (m_timeBase->Counter() - m_timeStamp) >> VekTimeBase::TICK_SHIFT;
  return float(ticks) * VekTimeBase::SecondsPerTick();
}

uint8_t VuvWater::GetMapEntry(float x, float z) {
  const size_t bytes = size_t(m_waterMapSize) * m_waterMapSize / wf::kEntriesPerByte;
  // After a dropped or refused map the size and the bytes no longer agree, and the point counts as
  // dry. Otherwise a point outside the map reads the nearest border patch, so water at the border
  // goes on beyond it.
  if (m_waterMapSize == 0 || m_waterMap.size() != bytes) return 0;
  const uint32_t column = WaterMapIndex(x, m_worldCenterX);
  const uint32_t row = WaterMapIndex(z, m_worldCenterZ);
  return wf::MapEntry(m_waterMap[wf::MapByteIndex(m_waterMapSize, column, row)], column);
}

// The plane's height plus the bob; ocean waves are not part of it. On false, height is left
// untouched, so callers must test the result.
bool VuvWater::GetWaterHeight(const VekVector3& point, float& height) {
  if (GetMapEntry(point.x, point.z) == 0) return false;
  height = m_waterHeight + m_fWaterHeightOffset;
  return true;
}

// The velocity is a unit direction along the texture scroll, not a speed: a scroll of (3, 4) gives
// (0.6, 0, 0.8), and no scroll gives zero. The reduction factor divides both parts alike, so it
// does not turn the direction.
bool VuvWater::GetWaterHeightAndVelocity(const VekVector3& point, float& height, VekVector3& velocity) {
  if (!GetWaterHeight(point, height)) return false;
  const float length = std::sqrt(m_velocityU * m_velocityU + m_velocityV * m_velocityV);
  velocity = length > 0.0f ? VekVector3(m_velocityU / length, 0.0f, m_velocityV / length)
                           : VekVector3(0.0f, 0.0f, 0.0f);
  return true;
}

float VuvWater::RayHit(const VekVector3& start, const VekVector3& dir, float len, VekVector3* normal) {
  if (m_waterMap.empty()) return kWaterRayMiss;
  // Zero or negative when the start is on or above the surface; a start under water is a miss.
  // With the surface at 5, a start at y = 15, direction (0, -1, 0) and len 20, d is -10, t is 10
  // and the result 0.5.
  const float d = (m_waterHeight + m_fWaterHeightOffset) - start.y;
  if (d > 0.0f) return kWaterRayMiss;
  const float t = d / dir.y;
  if (!(t >= 0.0f)) return kWaterRayMiss;  // behind, or not a number (level from the surface)
  // The plane has no end, so the map is asked at the crossing itself: over a dry patch the ray
  // misses.
  if (GetMapEntry(start.x + t * dir.x, start.z + t * dir.z) == 0) return kWaterRayMiss;
  if (t > len) return kWaterRayMiss;
  if (normal != nullptr) *normal = VekVector3(0.0f, 1.0f, 0.0f);
  return t / len;
}

// The argument t matters to the ocean alone; the bob follows the water clock. Clearing the offset
// first keeps a previous bob out of the other modes.
bool VuvWater::Update(float t) {
  m_fWaterHeightOffset = 0.0f;
  if (m_waterMode == 1) {
    OceanUpdate(t);  // the patch's height range comes with its grid
    return true;
  }
  if (m_waterMode == 0 && m_oscillationEnable) {
    // The sine peaks at a quarter period: after 0.833 s its argument is about 1.571 and the offset
    // +0.06 m. One full bob takes about 3.33 s.
    m_fWaterHeightOffset = kBobAmplitude * VekMath::Sin(kBobTwoPi * kBobFrequency * GetWaterTime());
  }
  m_minPatchHeight = 0.0f;
  m_maxPatchHeight = 1.0f;
  return true;
}

// Events are kept in plain water mode, up to kMaxWaterEvents, and further ones are dropped. The
// map is asked at the position the caller passes, which for a wake is not the shifted position
// stored in the event.
bool VuvWater::AddEvent(const WaterEvent& event, const VekVector3& position) {
  if (m_waterMode != 0 || m_numWaterEvents >= kMaxWaterEvents) return false;
  if (GetMapEntry(position.x, position.z) == 0) return false;
  m_eventCache[m_numWaterEvents++] = event;
  return true;
}

void VuvWater::AddWaterRing(const VekVector3& position, float lifetime, float size) {
  const float now = GetWaterTime();
  WaterEvent e;
  e.m_kind = kEventRing;
  // The given y is ignored: the ring lies on the plane, without the current bob.
  e.m_position = VekVector3(position.x, m_waterHeight, position.z);
  e.m_velocity = VekVector3(0.0f, 0.0f, 0.0f);
  e.m_startTime = now;
  e.m_endTime = lifetime + now;
  e.m_size = size;
  // Starting at 1 carries the event through its first UpdateEventCache, which would drop a count
  // of 0 before CountEventsNear had seen the event.
  e.m_nearCount = 1;
  AddEvent(e, position);
}

void VuvWater::AddWaterWake(const VekVector3& position, const VekVector3& velocity, float lifetime,
                            float size) {
  // Something at rest makes no wake. Written as a negated comparison, the test turns away a NaN
  // velocity too.
  if (!(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z > 0.0f)) return;
  const float now = GetWaterTime();
  WaterEvent e;
  e.m_kind = kEventWake;
  // At 10 m/s along x the wake is stored 0.3 m ahead in x; the y velocity does not shift it.
  e.m_position = VekVector3(position.x + kWakeLead * velocity.x, m_waterHeight,
                            position.z + kWakeLead * velocity.z);
  e.m_velocity = velocity;
  e.m_startTime = now;
  e.m_endTime = lifetime + now;
  e.m_size = size;
  e.m_nearCount = 1;
  AddEvent(e, position);
}

// Drops events that have expired or that no CountEventsNear call found near since the last update,
// then zeroes the remaining counts. CountEventsNear must therefore run for the cameras between two
// updates, or the events vanish at the second.
void VuvWater::UpdateEventCache() {
  const float now = GetWaterTime();
  int i = 0;
  while (i < m_numWaterEvents) {
    WaterEvent& e = m_eventCache[i];
    if (e.m_nearCount == 0 || e.m_endTime < now) {
      // The last event fills the gap and i stays put, so the moved one is tested next. With three
      // events and the first expired, the third moves to slot 0. The cache thus keeps no order.
      e = m_eventCache[--m_numWaterEvents];
      continue;
    }
    e.m_nearCount = 0;
    ++i;
  }
}

void VuvWater::CountEventsNear(const VekVector3& camera) {
  for (int i = 0; i < m_numWaterEvents; ++i) {
    WaterEvent& e = m_eventCache[i];
    const float dx = e.m_position.x - camera.x;
    const float dy = e.m_position.y - camera.y;
    const float dz = e.m_position.z - camera.z;
    // Compares squared distances, which saves a root. Stopping at 255 keeps the count within eight
    // bits; one that wrapped to 0 would read as near no camera.
    if (dx * dx + dy * dy + dz * dz < kEventNearDistanceSq && e.m_nearCount < 255) ++e.m_nearCount;
  }
}

// A view into the cache and not a copy: UpdateEventCache can move or drop what it shows, so it
// should not be held across an update.
std::span<const VuvWater::WaterEvent> VuvWater::GetWaterEvents() {
  return {m_eventCache, size_t(m_numWaterEvents)};
}

void VuvWater::Render(uint32_t flags) {
  // The ocean patch is rebuilt on each call and handed over before the draw that uses it. A
  // refused grid skips this step, but the device half's Render is called in every mode.
  if (m_waterMode == 1 && s_bDrawable && !m_oceanPatchFreq.empty()) {
    OceanCreatePatch(m_oceanPatchFreq.data());
    pcVuvWater::UpdateOceanGeometry();
  }
  pcVuvWater::Render(flags);
}
