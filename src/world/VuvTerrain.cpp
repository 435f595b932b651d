// The "tern" chunk reader of VuvTerrain and the terrain's life cycle. Every size that INFO
// gives is checked before anything is allocated, every child is read only as far as both the
// child and the table it fills reach, and a child that needs INFO before it is skipped.

#include "world/VuvTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/CollisionManager.h"
#include "collision/TerrainHooks.h"
#include "collision/TreeGrid.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "render/SKRenderer.h"
#include "world/TerrainFormat.h"
#include "world/TerrainRenderable.h"
#include "world/VuvWater.h"

namespace tf = terrain_format;

float VuvTerrain::_fMetersPerPoint = 0.0f;
float VuvTerrain::_fHeightScale = 0.0f;
float VuvTerrain::_fHeightMin = 0.0f;
float VuvTerrain::_fHeightMax = 0.0f;
int32_t VuvTerrain::_iPointsPerDimension = 0;
int32_t VuvTerrain::_iPatchPointsPerDimension = 0;
int32_t VuvTerrain::_iHeightPatchPointsPerDimension = 0;
int32_t VuvTerrain::_iNumLayers = 0;
int32_t VuvTerrain::_iNumDecalTextures = 0;
int32_t VuvTerrain::_iNumDecalTiles = 0;
int32_t VuvTerrain::_iPatchesPerDimension = 0;
int32_t VuvTerrain::_iHeightPatchesPerDimension = 0;
int32_t VuvTerrain::_iNumPoints = 0;
int32_t VuvTerrain::_iNumPatches = 0;
int32_t VuvTerrain::_iNumHeightPatches = 0;
int32_t VuvTerrain::_iNumHeightPatchPoints = 0;
// The logarithms and masks work only because every size is a power of two: an index splits into a
// patch number by a shift and a place within it by a mask. For 256 points in patches of 16 there
// are 16 patches a side, whose logarithm is 4 and whose mask is 15.
int32_t VuvTerrain::_iPointsPerDimensionLog2 = 0;
int32_t VuvTerrain::_iPatchesPerDimensionLog2 = 0;
int32_t VuvTerrain::_iHeightPatchesPerDimensionLog2 = 0;
int32_t VuvTerrain::_iPatchPointsPerDimensionLog2 = 0;
int32_t VuvTerrain::_iHeightPatchPointsPerDimensionLog2 = 0;
int32_t VuvTerrain::_iNumHeightPatchPointsLog2 = 0;
int32_t VuvTerrain::_iPointsPerDimensionMask = 0;
int32_t VuvTerrain::_iPatchesPerDimensionMask = 0;
int32_t VuvTerrain::_iHeightPatchPointsPerDimensionMask = 0;
float VuvTerrain::_fPointsPerMeter = 0.0f;
float VuvTerrain::_fTerrainCenterX = 0.0f;
float VuvTerrain::_fTerrainCenterZ = 0.0f;
std::vector<uint8_t> VuvTerrain::_puiHeight;
std::vector<VuvTerrain::HeightExpand> VuvTerrain::_pHeightExpand;
std::vector<VuvTerrain::HeightMinMax> VuvTerrain::_pHeightMinMax;
std::vector<uint8_t> VuvTerrain::_puiLuminosity;
std::vector<uint8_t> VuvTerrain::_Foliage;
// The layer tables hold 16 entries and are filled up to _iNumLayers, so tf::kMaxLayers, to which
// ReadInfo cuts that count, must not exceed 16.
uint32_t VuvTerrain::_uiLayerTextureHash[16] = {};
float VuvTerrain::_fLayerMetersPerTexture[16] = {};
uint8_t VuvTerrain::_uiLayerTextureOrientation[16] = {};
uint32_t VuvTerrain::_uiDetailTextureHash = 0;
uint32_t VuvTerrain::_uiDecalTextureHash[16] = {};
std::vector<VuvTerrain::DecalTile> VuvTerrain::_pDecalTile;
// The list owns the holes. A collision grid may hold plain pointers to them as well, so empty the
// list through DropHoles, which takes them out of the grid first.
std::vector<std::unique_ptr<VuvTerrain::Hole>> VuvTerrain::_HoleList;
bool VuvTerrain::_bTreeHoles = false;
// Neither Read nor Cleanup sets this switch, so its value carries over from one level to the next.
bool VuvTerrain::_bEnable = true;
bool VuvTerrain::RenderDetail = true;
bool VuvTerrain::mTerrainColorDarkeningFlag = false;

namespace {

// No grid: every size 0, so the queries answer as with the terrain off.
void ClearGrid() {
  VuvTerrain::_fMetersPerPoint = VuvTerrain::_fHeightScale = 0.0f;
  VuvTerrain::_fHeightMin = VuvTerrain::_fHeightMax = 0.0f;
  VuvTerrain::_iPointsPerDimension = VuvTerrain::_iPatchPointsPerDimension = 0;
  VuvTerrain::_iHeightPatchPointsPerDimension = VuvTerrain::_iNumLayers = 0;
  VuvTerrain::_iNumDecalTextures = VuvTerrain::_iNumDecalTiles = 0;
  VuvTerrain::_iPatchesPerDimension = VuvTerrain::_iHeightPatchesPerDimension = 0;
  VuvTerrain::_iNumPoints = VuvTerrain::_iNumPatches = 0;
  VuvTerrain::_iNumHeightPatches = VuvTerrain::_iNumHeightPatchPoints = 0;
  VuvTerrain::_iPointsPerDimensionLog2 = VuvTerrain::_iPatchesPerDimensionLog2 = 0;
  VuvTerrain::_iHeightPatchesPerDimensionLog2 = VuvTerrain::_iPatchPointsPerDimensionLog2 = 0;
  VuvTerrain::_iHeightPatchPointsPerDimensionLog2 = VuvTerrain::_iNumHeightPatchPointsLog2 = 0;
  VuvTerrain::_iPointsPerDimensionMask = VuvTerrain::_iPatchesPerDimensionMask = 0;
  VuvTerrain::_iHeightPatchPointsPerDimensionMask = 0;
  VuvTerrain::_fPointsPerMeter = VuvTerrain::_fTerrainCenterX = VuvTerrain::_fTerrainCenterZ = 0.0f;
  VuvTerrain::_puiHeight.clear();
  VuvTerrain::_pHeightExpand.clear();
  VuvTerrain::_pHeightMinMax.clear();
  VuvTerrain::_pDecalTile.clear();
}

// What a read starts from: no level sees the previous one's maps, names or layer codes.
void ClearMaps() {
  VuvTerrain::_puiLuminosity.clear();
  VuvTerrain::_Foliage.clear();
  std::fill(std::begin(VuvTerrain::_uiLayerTextureHash), std::end(VuvTerrain::_uiLayerTextureHash), 0u);
  std::fill(std::begin(VuvTerrain::_uiDecalTextureHash), std::end(VuvTerrain::_uiDecalTextureHash), 0u);
  std::fill(std::begin(VuvTerrain::_uiLayerTextureOrientation),
            std::end(VuvTerrain::_uiLayerTextureOrientation), uint8_t(0));
  VuvTerrain::_uiDetailTextureHash = 0;
}

// The INFO child: refused (no grid) unless every size is one the grid arithmetic can take.
bool ReadInfo(VekMemChunk& c) {
  VEK_FAIL_COND_V(c.GetSize() < tf::kInfoBytes, false, "terrain: INFO of %u bytes is short",
                  c.GetSize());
  const float mpp = c.ReadFloat();
  const float scale = c.ReadFloat();
  const float hmin = c.ReadFloat();
  const float hmax = c.ReadFloat();
  const int n = c.Read16();
  const int patch = c.Read16();
  const int block = c.Read16();
  int layers = c.Read16();
  int decalTextures = c.Read16();
  int decalTiles = c.Read16();
  VEK_FAIL_COND_V(!tf::IsPowerOfTwo(n) || !tf::IsPowerOfTwo(patch) || !tf::IsPowerOfTwo(block),
                  false, "terrain: sizes %d, %d, %d are not all powers of two", n, patch, block);
  // With both sides powers of two and no larger than n, the divisions below leave no remainder,
  // and there is at least one patch and one height block a side.
  VEK_FAIL_COND_V(block < tf::kMinBlockPoints || block > n || patch > n, false,
                  "terrain: block side %d or patch side %d does not fit a grid of %d", block,
                  patch, n);
  VEK_FAIL_COND_V(n > tf::kMaxPoints || patch < tf::kMinPatchPoints ||
                      n / patch > tf::kMaxPatchesPerDimension,
                  false, "terrain: a grid of %d points in patches of %d (at most %d points, %d patches a side)",
                  n, patch, tf::kMaxPoints, tf::kMaxPatchesPerDimension);
  VEK_FAIL_COND_V(!(std::isfinite(mpp) && mpp > 0.0f), false,
                  "terrain: point spacing %g is not a positive number", double(mpp));
  // Written as a negated range, like the checks around it, so that a value which fails every
  // comparison is refused rather than let through.
  VEK_FAIL_COND_V(!(mpp >= tf::kMinMetersPerPoint && mpp <= tf::kMaxMetersPerPoint), false,
                  "terrain: point spacing %g m is outside %g to %g m", double(mpp),
                  double(tf::kMinMetersPerPoint), double(tf::kMaxMetersPerPoint));
  VEK_FAIL_COND_V(!std::isfinite(scale), false, "terrain: height scale is not a number");
  VEK_FAIL_COND_V(!(std::isfinite(hmin) && std::isfinite(hmax)), false,
                  "terrain: height range %g to %g is not a pair of numbers", double(hmin),
                  double(hmax));
  // A bad layer or decal count is corrected instead of refused, because the ground can stand
  // without them; only sizes that the grid arithmetic rests on make the whole INFO fail.
  if (layers > tf::kMaxLayers) {
    VEK_WARN("terrain: %d layers, keeping %d", layers, tf::kMaxLayers);
    layers = tf::kMaxLayers;
  }
  if (layers < 0) {
    VEK_WARN("terrain: layer count %d taken as 0", layers);
    layers = 0;
  }
  if (decalTiles < 0) {
    VEK_WARN("terrain: decal tile count %d taken as 0", decalTiles);
    decalTiles = 0;
  }
  decalTextures = std::max(decalTextures, 0);

  // Nothing is stored before this point, so a refused INFO leaves no half-filled description
  // behind. From here on nothing can be refused.
  VuvTerrain::_fMetersPerPoint = mpp;
  VuvTerrain::_fHeightScale = scale;
  VuvTerrain::_fHeightMin = hmin;
  VuvTerrain::_fHeightMax = hmax;
  VuvTerrain::_iPointsPerDimension = n;
  VuvTerrain::_iPatchPointsPerDimension = patch;
  VuvTerrain::_iHeightPatchPointsPerDimension = block;
  VuvTerrain::_iNumLayers = layers;
  VuvTerrain::_iNumDecalTextures = decalTextures;
  VuvTerrain::_iNumDecalTiles = decalTiles;
  VuvTerrain::_iPatchesPerDimension = n / patch;
  VuvTerrain::_iHeightPatchesPerDimension = n / block;
  // The bound on n checked above also keeps this product within 32 bits; raising tf::kMaxPoints
  // means checking it again.
  VuvTerrain::_iNumPoints = n * n;
  VuvTerrain::_iNumPatches = (n / patch) * (n / patch);
  VuvTerrain::_iNumHeightPatches = (n / block) * (n / block);
  VuvTerrain::_iNumHeightPatchPoints = block * block;
  VuvTerrain::_iPointsPerDimensionLog2 = tf::Log2(n);
  VuvTerrain::_iPatchesPerDimensionLog2 = tf::Log2(n / patch);
  VuvTerrain::_iHeightPatchesPerDimensionLog2 = tf::Log2(n / block);
  VuvTerrain::_iPatchPointsPerDimensionLog2 = tf::Log2(patch);
  VuvTerrain::_iHeightPatchPointsPerDimensionLog2 = tf::Log2(block);
  VuvTerrain::_iNumHeightPatchPointsLog2 = tf::Log2(block * block);
  VuvTerrain::_iPointsPerDimensionMask = n - 1;
  VuvTerrain::_iPatchesPerDimensionMask = n / patch - 1;
  VuvTerrain::_iHeightPatchPointsPerDimensionMask = block - 1;
  VuvTerrain::_fPointsPerMeter = 1.0f / mpp;
  // The two centres differ by one point spacing: 256 points 2 m apart give 256 for x and 254 for
  // z.
  VuvTerrain::_fTerrainCenterX = mpp * float(n) * 0.5f;
  VuvTerrain::_fTerrainCenterZ = VuvTerrain::_fTerrainCenterX - mpp;
  // The tables get their full size here, with zero heights and default entries, so the readers of
  // later children only overwrite entries, and whatever a short child does not reach keeps a
  // defined value.
  VuvTerrain::_puiHeight.assign(size_t(n) * size_t(n), 0);
  VuvTerrain::_pHeightExpand.assign(size_t(VuvTerrain::_iNumHeightPatches), {});
  VuvTerrain::_pHeightMinMax.assign(size_t(VuvTerrain::_iNumHeightPatches), {});
  VuvTerrain::_pDecalTile.assign(size_t(decalTiles), {});
  return true;
}

// Run-length coded height bytes, clipped at the end of the grid and of the child.
void ReadHeights(VekMemChunk& c) {
  std::vector<uint8_t>& grid = VuvTerrain::_puiHeight;
  size_t at = 0;
  bool clipped = false;
  while (at < grid.size()) {
    if (c.Remaining() == 0) {
      VEK_WARN("terrain: height runs end after %zu of %zu points", at, grid.size());
      return;
    }
    const uint8_t control = c.Read8();
    // A control byte below kRunFlag announces control + 1 literal bytes, and one from kRunFlag up
    // announces a single value repeated control - 127 times: 2 means three literals, 200 means 73
    // copies. The flag must not be below 128, or the subtraction could give 0 or wrap round.
    size_t run = control < tf::kRunFlag ? size_t(control) + 1 : size_t(control) - 127;
    // Compared with the room left rather than by adding to the position, this keeps both the
    // literal copy and the memset inside the grid. A clipped run fills the grid exactly and so
    // ends the loop, which is why the warning can wait until after it.
    if (run > grid.size() - at) {
      run = grid.size() - at;
      clipped = true;
    }
    if (control < tf::kRunFlag) {
      // Literals that are present are kept even when the run is cut short; the points after them
      // stay at 0.
      const size_t have = std::min(run, c.Remaining());
      c.ReadData(grid.data() + at, uint32_t(have));
      if (have < run) {
        VEK_WARN("terrain: height literals end inside a run");
        return;
      }
    } else {
      if (c.Remaining() == 0) {
        VEK_WARN("terrain: height run without its value");
        return;
      }
      std::memset(grid.data() + at, c.Read8(), run);
    }
    at += run;
  }
  if (clipped) VEK_WARN("terrain: a height run passes the end of the grid; clipped");
}

void ReadExpand(VekMemChunk& c) {
  // Taking the smaller of the table and the whole records present means a long child cannot write
  // past the table, and a partial record at the end is ignored. Each pass of the loop takes 8
  // bytes, two single bytes and three 16-bit values, and tf::kExpandBytes has to agree with that.
  const size_t count = std::min(VuvTerrain::_pHeightExpand.size(), c.Remaining() / tf::kExpandBytes);
  if (count < VuvTerrain::_pHeightExpand.size()) {
    VEK_WARN("terrain: HEXP holds %zu of %zu height blocks", count, VuvTerrain::_pHeightExpand.size());
  }
  for (size_t b = 0; b < count; ++b) {
    VuvTerrain::HeightExpand& e = VuvTerrain::_pHeightExpand[b];
    e.shift = c.Read8();
    e.holeMask = c.Read8();
    e.offset = c.Read16();
    VuvTerrain::_pHeightMinMax[b].min = c.Read16();
    VuvTerrain::_pHeightMinMax[b].max = c.Read16();
  }
}

// Up to count NUL-terminated names into hashes; stops at the child's end.
void ReadNames(VekMemChunk& c, uint32_t* hashes, int count) {
  char name[tf::kMaxNameBytes];
  int i = 0;
  for (; i < count && c.Remaining() > 0; ++i) {
    // A name that does not end within the buffer or the child stops the reading, since the start
    // of the next name is then unknown. Its hash and those after it are left as they were, which
    // is 0 after ClearMaps.
    if (c.ReadString(name, sizeof name) == nullptr) {
      VEK_WARN("terrain: texture name %d has no end", i);
      return;
    }
    hashes[i] = VekHash(name).Get();
  }
  if (i < count) VEK_WARN("terrain: %d of %d layer texture names", i, count);
}

void ReadDecalTiles(VekMemChunk& c) {
  const size_t count = std::min(VuvTerrain::_pDecalTile.size(), c.Remaining() / tf::kDecalTileBytes);
  for (size_t t = 0; t < count; ++t) {
    VuvTerrain::DecalTile& tile = VuvTerrain::_pDecalTile[t];
    for (uint8_t& b : tile.bytes) b = c.Read8();
    // Five bytes between the two groups are passed over without being kept. They still count
    // towards tf::kDecalTileBytes, so dropping the skip would shift every word and every later
    // tile.
    c.Skip(5);
    for (uint32_t& w : tile.words) w = c.Read32();
  }
}

void ReadFoliage(VekMemChunk& c) {
  const uint32_t n = c.Read32();
  if (c.Failed()) {
    VEK_WARN("terrain: foliage map (FOLG) without its size; no foliage grows");
    VuvTerrain::_Foliage.clear();
    return;
  }
  // The table is sized by what the child really holds, not by the size it states, so a damaged
  // size cannot cause a huge allocation. The map does not depend on INFO and is not compared with
  // the grid here.
  const size_t have = std::min<size_t>(n, c.Remaining());
  if (have < n) VEK_WARN("terrain: foliage map of %u bytes holds %zu", n, have);
  VuvTerrain::_Foliage.resize(have);
  c.ReadData(VuvTerrain::_Foliage.data(), uint32_t(have));
}

// One CUTR child: a hole, or null (with a warning) when it is malformed.
std::unique_ptr<VuvTerrain::Hole> ReadHole(VekMemChunk& cut) {
  auto hole = std::make_unique<VuvTerrain::Hole>();
  bool haveInfo = false;
  bool havePlanes = false;
  uint32_t planes = 0;
  while (cut.HasNextChild()) {
    VekMemChunk child = cut.ReadNextChild();
    if (!child.IsValid()) break;
    if (child.GetId() == tf::kTagInfo) {
      VEK_FAIL_COND_V(child.GetSize() < tf::kCutInfoBytes, nullptr, "terrain: hole INFO is short");
      // The plane count comes from the hole's INFO and the planes from a separate child, so INFO
      // has to come first. Any early return below destroys the half-built hole, as nothing else
      // refers to it yet.
      planes = child.Read32();
      const float radius = child.ReadFloat();
      VekVector3 centre;
      centre.x = child.ReadFloat();
      centre.y = child.ReadFloat();
      centre.z = child.ReadFloat();
      VEK_FAIL_COND_V(!(std::isfinite(radius) && radius >= 0.0f && std::isfinite(centre.x) &&
                        std::isfinite(centre.y) && std::isfinite(centre.z)),
                      nullptr, "terrain: hole sphere is not a number");
      hole->SetCollisionCenter(centre);
      hole->SetCollisionRadius(radius);
      haveInfo = true;
    } else if (child.GetId() == tf::kTagPlanes) {
      VEK_FAIL_COND_V(!haveInfo, nullptr, "terrain: hole planes before the hole's INFO; dropped");
      // Dividing the bytes left avoids the overflow that multiplying a damaged count could bring,
      // and bounds the resize that follows.
      VEK_FAIL_COND_V(planes > child.Remaining() / tf::kPlaneBytes, nullptr,
                      "terrain: hole of %u planes holds %zu; dropped", planes,
                      child.Remaining() / tf::kPlaneBytes);
      hole->mPlanes.resize(planes);
      for (VekVector4& p : hole->mPlanes) {
        // C++ does not fix the order in which the arguments of a call are evaluated. The first
        // three reads are therefore made in order beforehand, leaving only one read inside the
        // constructor call; putting all four there could swap the components.
        const float x = child.ReadFloat(), y = child.ReadFloat(), z = child.ReadFloat();
        p = VekVector4(x, y, z, child.ReadFloat());
        // A plane that is not a number bounds nothing: every ground point of its sphere would
        // read as cut away.
        VEK_FAIL_COND_V(!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) &&
                          std::isfinite(p.w)),
                        nullptr, "terrain: hole plane is not a number; dropped");
      }
      havePlanes = true;
    }
  }
  // A hole with INFO and a plane count of 0 is accepted without a planes child. Such a hole has
  // nothing to bound it in Holds, which then answers true for every point.
  VEK_FAIL_COND_V(!haveInfo, nullptr, "terrain: hole without INFO; dropped");
  VEK_FAIL_COND_V(planes > 0 && !havePlanes, nullptr, "terrain: hole without its planes; dropped");
  return hole;
}

void ReadCuts(VekMemChunk& cuts) {
  while (cuts.HasNextChild()) {
    VekMemChunk child = cuts.ReadNextChild();
    if (!child.IsValid()) break;
    if (child.GetId() == tf::kTagInfo) {
      // The stated count decides whether holes are also filed in the collision grid. It applies
      // only to the cuts read after it, so this INFO has to precede them.
      VuvTerrain::_bTreeHoles = child.Read32() > tf::kMaxListHoles;
    } else if (child.GetId() == tf::kTagCut) {
      std::unique_ptr<VuvTerrain::Hole> hole = ReadHole(child);
      // A malformed hole is dropped alone; the cuts after it are still read.
      if (hole == nullptr) continue;
      if (VuvTerrain::_bTreeHoles) {
        CollisionManager* host = CollisionManager::GetHostInstance();
        TreeGrid* grid = host != nullptr ? host->GetGrid() : nullptr;
        if (grid != nullptr &&
            grid->Add(hole.get(), hole->GetCollisionCenter(), 2.0f * hole->GetCollisionRadius())) {
          // The grid is remembered with the hole so that DropHoles removes it from the one that
          // took it, whatever the host's grid is by then.
          hole->mGrid = grid;
        } else {
          VEK_WARN("terrain: no collision grid holds a hole");
        }
      }
      // The list takes the hole even when no grid did. Moving the unique_ptr does not move the
      // hole itself, so the pointer given to the grid stays valid.
      VuvTerrain::_HoleList.push_back(std::move(hole));
    }
  }
}

}  // namespace

bool VuvTerrain::Hole::Holds(const VekVector3& p, float margin) const {
  for (const VekVector4& plane : mPlanes) {
    const float d = plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
    // A point is outside as soon as it lies in front of one plane by more than the margin. With a
    // margin of 0.5 a distance of 0.3 still counts as inside. Because the distance must also be
    // above 0, a negative margin does not shrink the hole.
    if (d > 0.0f && d > margin) return false;
  }
  return true;
}

void VuvTerrain::Read(VekFileChunk& chunk) {
  VEK_FAIL_COND(!chunk.IsValid(), "terrain: invalid chunk");
  // The buffer has room for the header in front of the contents because the memory chunk is built
  // over the whole image. It lives only for this call, so whatever the readers keep has to be
  // copied out. If loading the data fails, the terrain already in place is not touched.
  std::vector<uint8_t> image(size_t(chunk.GetSize()) + vek::chunk::kHeaderSize);
  if (!chunk.GetChunkData(image.data(), image.size())) return;
  VekMemChunk memory(image.data(), image.size());
  Read(memory);
}

void VuvTerrain::Read(VekMemChunk& chunk) {
  // The old terrain is taken down before any child is read, so children that are absent or refused
  // leave defaults and not the previous level's data. The holes must leave their grid here, before
  // ReadCuts files new ones.
  TerrainRenderable::Get().Deinit();  // no level draws the previous one's patches
  ClearMaps();
  ClearGrid();
  DropHoles();
  ClearPointCache();
  _bTreeHoles = false;
  bool haveInfo = false;
  bool infoMet = false;  // an "INFO" child was met, readable or not
  // The pieces a described terrain cannot do without: its heights, and with layers their
  // scales, textures and axes.
  bool haveHeights = false, haveScales = false, haveTextures = false, haveAxes = false;
  bool haveExpand = false, haveLight = false;
  while (chunk.HasNextChild()) {
    VekMemChunk c = chunk.ReadNextChild();
    if (!c.IsValid()) break;
    const uint32_t tag = c.GetId();
    // These flags record that a child was met, not that it was read in full; the readers warn
    // about short ones themselves.
    haveHeights = haveHeights || tag == tf::kTagHeights;
    haveScales = haveScales || tag == tf::kTagScale;
    haveTextures = haveTextures || tag == tf::kTagLayerTextures;
    haveAxes = haveAxes || tag == tf::kTagAxis;
    haveExpand = haveExpand || tag == tf::kTagExpand;
    haveLight = haveLight || tag == tf::kTagLight;
    // Children that do not depend on the grid are handled in this switch and go straight on to the
    // next child with continue. Those that need INFO break out of it, pass the check below and are
    // read by the second switch. A new tag that needs the grid has to be listed in both.
    switch (tag) {
      case tf::kTagInfo:
        infoMet = true;
        // A further INFO replaces the earlier one entirely: the grid and its tables start again,
        // and if the new description is refused, later children that need it are skipped.
        ClearGrid();
        haveInfo = ReadInfo(c);
        if (!haveInfo) ClearGrid();
        continue;
      case tf::kTagLight:
        // The light map is taken whole because it may come before INFO. Its length can be compared
        // with the grid only after the loop, and a mismatch there gives a warning without changing
        // the map.
        _puiLuminosity.assign(c.GetData().begin(), c.GetData().end());
        continue;
      case tf::kTagDetailTexture: {
        char name[tf::kMaxNameBytes];
        if (c.ReadString(name, sizeof name) != nullptr) {
          _uiDetailTextureHash = VekHash(name).Get();
        } else {
          VEK_WARN("terrain: detail texture name (DTLX) has no end; no detail texture");
        }
        continue;
      }
      case tf::kTagCuts:
        ReadCuts(c);
        continue;
      case tf::kTagFoliage:
        ReadFoliage(c);
        continue;
      case tf::kTagWater:
        VuvWater::Read(c);  // the water's own data, handed over unchanged
        continue;
      case tf::kTagScale:
      case tf::kTagExpand:
      case tf::kTagHeights:
      case tf::kTagLayerTextures:
      case tf::kTagDecalTextures:
      case tf::kTagAxis:
      case tf::kTagDecals:
      case tf::kTagPatches:
        break;  // needs INFO: below
      default:
        continue;  // unknown children are skipped
    }
    if (!haveInfo) {
      // The tag is four characters without a terminating NUL, so the precision of 4 is what stops
      // the print at its end.
      VEK_WARN("terrain: %.4s before a valid INFO; skipped", reinterpret_cast<const char*>(&tag));
      continue;
    }
    switch (tag) {
      case tf::kTagScale: {
        int i = 0;
        // Only whole floats are read, so one to three stray bytes at the end do not become a
        // scale.
        for (; i < _iNumLayers && c.Remaining() >= 4; ++i) _fLayerMetersPerTexture[i] = c.ReadFloat();
        if (i < _iNumLayers) VEK_WARN("terrain: SCAL holds %d of %d layer scales", i, _iNumLayers);
        break;
      }
      case tf::kTagExpand:
        ReadExpand(c);
        break;
      case tf::kTagHeights:
        ReadHeights(c);
        break;
      case tf::kTagLayerTextures:
        ReadNames(c, _uiLayerTextureHash, _iNumLayers);
        break;
      case tf::kTagDecalTextures:
        ReadNames(c, _uiDecalTextureHash, _iNumLayers);
        break;
      case tf::kTagAxis: {
        int i = 0;
        for (; i < _iNumLayers && c.Remaining() > 0; ++i) _uiLayerTextureOrientation[i] = c.Read8();
        if (i < _iNumLayers) VEK_WARN("terrain: AXIS holds %d of %d layer axes", i, _iNumLayers);
        break;
      }
      case tf::kTagDecals:
        ReadDecalTiles(c);
        break;
      case tf::kTagPatches:
        // The check above guarantees INFO but not the layers, so the level data has to put the
        // layer children ahead of the patches.
        TerrainRenderable::Get().Read(c);
        break;
      default:
        break;
    }
  }
  // Without its description the terrain has no grid: nothing stands on it. A described one
  // missing a piece keeps its defaults (flat ground, untextured layers), said once.
  if (!infoMet) {
    // The chain reports only the first problem that applies, so its order is the order of
    // importance. An INFO that was met but refused matches none of the conditions on haveInfo, as
    // ReadInfo has already said why.
    VEK_WARN("terrain without INFO: it has no ground");
  } else if (haveInfo && !haveHeights) {
    VEK_WARN("terrain without heights (HGT8): its ground is flat");
  } else if (haveInfo && !haveExpand) {
    VEK_WARN("terrain without its height blocks (HEXP): its heights are not expanded");
  } else if (haveInfo && haveLight && _puiLuminosity.size() != size_t(_iNumPoints)) {
    // One byte a point is expected: a grid of 256 a side needs 65536.
    VEK_WARN("terrain: light map (LUMI) of %zu bytes for %d points", _puiLuminosity.size(),
             _iNumPoints);
  } else if (haveInfo && _iNumLayers > 0 && !(haveScales && haveTextures && haveAxes)) {
    // Only the first missing piece is named, in the order textures, scales, axes.
    VEK_WARN("terrain of %d layers without their %s", _iNumLayers,
             !haveTextures ? "textures (LTEX)" : !haveScales ? "scales (SCAL)" : "axes (AXIS)");
  } else if (const char* far = MissingFarTerrain()) {
    // The sky was read first: what it asks for is missing here.
    VEK_WARN("terrain without its %s, which the sky draws to %g m", far,
             double(TerrainRenderable::Get().GetFarDistance()));
  } else if (const char* water = MissingWater()) {
    VEK_WARN("terrain without its %s, which the water configuration describes; the level is dry",
             water);
  }
}

const char* VuvTerrain::MissingFarTerrain() {
  const TerrainRenderable& r = TerrainRenderable::Get();
  // A far distance that is not above 0 means no far terrain was asked for, so nothing can be
  // missing. The result is a phrase for the warning in Read, or null when all is there.
  if (!HasGrid() || !(r.GetFarDistance() > 0.0f)) return nullptr;
  if (r.GetPatches().empty()) return "render patches (PCHS)";
  return r.GetLowResPatches().empty() ? "far terrain (LOWR)" : nullptr;
}

const char* VuvTerrain::MissingWater() {
  // Water counts as missing only when it was configured and the map brought no chunk for it; a
  // level with no water configured is simply dry.
  return HasGrid() && VuvWater::IsConfigured() && !VuvWater::HasMapChunk() ? "water (WATR)"
                                                                           : nullptr;
}

void VuvTerrain::DropHoles() {
  for (const std::unique_ptr<Hole>& hole : _HoleList) {
    // The grid holds plain pointers, so each filed hole has to be taken out before clear destroys
    // it; the other order would leave the grid pointing at freed memory.
    if (hole->IsFiled() && hole->mGrid != nullptr) hole->mGrid->Remove(hole.get());
  }
  _HoleList.clear();
  _bTreeHoles = false;
}

void VuvTerrain::Cleanup() {
  // Deinit has to run first: Init clears the references, and objects not yet released could then
  // no longer be reached. Read must not call Init in between, because the far distance set by the
  // sky before it is still needed by MissingFarTerrain.
  TerrainRenderable::Get().Deinit();
  TerrainRenderable::Get().Init();
  DropHoles();
  ClearGrid();
  ClearMaps();
  ClearPointCache();
}

void VuvTerrain::ProcessHoles(void (*fn)(Hole* hole)) {
  // Does nothing while the holes are only listed. The callback borrows each hole and must not add
  // to or clear the list, as the loop is walking it.
  if (!_bTreeHoles) return;
  for (const std::unique_ptr<Hole>& hole : _HoleList) fn(hole.get());
}

void VuvTerrain::InstallCollisionHooks() {
  // The lambda reads the switch at each call, so changing _bEnable later takes effect without
  // installing the hooks again.
  TerrainHooks::isEnabled = [] { return _bEnable; };
  TerrainHooks::holeHeight = &GetHoleHeight;
  TerrainHooks::normal = &GetInterpolatedNormal;
}

void VuvTerrain::InstallRenderHook() { SKRenderer::sTerrainHook = &Render; }
void VuvTerrain::Render(uint32_t flags) { TerrainRenderable::Get().Render(flags); }
void VuvTerrain::Activate() { TerrainRenderable::Get().RefreshOptions(); }
// Only the drawing side goes. The grid, heights, maps and holes stay, unlike in Cleanup, so ground
// queries can still use them, but the patches come back only with another Read.
void VuvTerrain::Deactivate() {
  TerrainRenderable::Get().Deinit();
  TerrainRenderable::Get().Init();
}
void VuvTerrain::SetBumpDetailTexture(uint32_t texture, float scale, float strength) {
  TerrainRenderable::Get().SetBumpDetailTexture(texture, scale, strength);
}
// To be set before Read, whose closing check uses this distance to tell whether the map lacks far
// terrain.
void VuvTerrain::SetFarTerrainMaxDistance(float distance) { TerrainRenderable::Get().SetFarTerrainMaxDistance(distance); }
void VuvTerrain::SetFarTerrainTexture(uint32_t farTexture, float farScale, uint32_t farDetail, float farDetailScale) {
  TerrainRenderable::Get().SetFarTerrainTexture(farTexture, farScale, farDetail, farDetailScale);
}
