#pragma once
// VuvTerrain: the level's one terrain, a class of static members only. A square grid of N x N
// points (N a power of two) with 8-bit heights expanded per height block, a light byte per point,
// up to 16 texture layers, cut-out holes and the foliage map, all read from the "tern" level chunk
// (layout in world/TerrainFormat.h), and the ground queries everything standing on it asks.
//
// Grid column i lies at world x = i * MPP - _fTerrainCenterX, row j at z = j * MPP -
// _fTerrainCenterZ (the Z offset is one spacing smaller than the X offset). Heights are in metres:
// _fHeightScale * (offset + (byte << shift)) of the point's height block.
//
// A state whose levels bring no terrain has no grid (N = 0): the queries then answer as with the
// terrain switched off. The statics hold the level's data until the next read or the state's
// cleanup; holes may be filed in the host collision world's grid (more than ten of them).
//
// Queries run on the main thread only: PointInHole keeps a one-entry cache.

#include <cstdint>
#include <memory>
#include <vector>

#include "collision/TreeGridCallbackData.h"
#include "collision/TreeGridObject.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"

class TreeGrid;
class VekFileChunk;
class VekMemChunk;

class VuvTerrain {
 public:
  // The height reported inside a terrain hole, and everywhere with the terrain off.
  static constexpr float kHoleHeight = -300.0f;
  static constexpr float kOffHeight = -1000.0f;
  // The grid filter bit of a hole's entry.
  static constexpr uint32_t kHoleFilter = 0x2000;

  // One height block's expansion: height units = offset + (byte << shift); the low 4 bits of
  // the hole mask flag the block quadrants a hole touches (bit q, q = half along X + 2 x half
  // along Z).
  struct HeightExpand {
    uint8_t shift = 0;
    uint8_t holeMask = 0;
    int16_t offset = 0;
  };
  struct HeightMinMax {
    int16_t min = 0;
    int16_t max = 0;
  };
  struct DecalTile {
    uint8_t bytes[3] = {0, 0, 0};
    uint32_t words[4] = {0, 0, 0, 0};
  };

  // A cut-out region: a convex set of planes (a point is inside when every plane gives
  // dot(normal, p) + w <= 0) inside a bounding sphere, which its grid entry carries.
  class Hole : public TreeGridObject {
   public:
    Hole() : TreeGridObject(int(kHoleFilter)) {}
    std::vector<VekVector4> mPlanes;  // normal in x, y, z; offset in w
    TreeGrid* mGrid = nullptr;        // the grid it is filed in while IsFiled()

    // The plane test of a point, with a margin: inside when no plane is further than margin.
    bool Holds(const VekVector3& p, float margin) const;
  };

  // Reads one "tern" chunk, replacing the previous terrain's data.
  static void Read(VekFileChunk& chunk);
  static void Read(VekMemChunk& chunk);

  // Ends the state's terrain: unlinks the holes (a collision grid that still holds them lets
  // them go), drops the grid and its maps, clears the point-in-hole cache.
  static void Cleanup();

  // Installs the collision world's terrain hooks (TerrainHooks) on these queries.
  static void InstallCollisionHooks();

  // Queries (world x, z in metres).
  static float GetInterpolatedHeight(float x, float z);
  static VekVector3 GetInterpolatedNormal(float x, float z);
  // The height, or kHoleHeight when the ground point lies in a hole.
  static float GetHoleHeight(float x, float z);
  // The baked light factor 0..1 (1 with no grid).
  static float GetInterpolatedLight(float x, float z);
  static bool PointInHole(const VekVector3& point);
  static bool SphereIntersectHole(const VekVector3& centre, float radius);
  // The fraction of the segment from..to at its first ground contact, 1.0 for none: walked in
  // pieces of at most step metres horizontally, the crossing bisected down to tolerance metres;
  // contacts inside holes are passed over.
  static float RayHit(const VekVector3& from, const VekVector3& to, float tolerance, float step);
  // Calls fn for every hole filed in the collision grid (none while the holes are listed).
  static void ProcessHoles(void (*fn)(Hole* hole));

  // Grid callbacks of the hole queries (data is a HoleQuery).
  static bool PointInHoleCallback(const TreeGridObject* object, TreeGridCallbackData* data,
                                  float& distance);
  static bool SphereInHoleCallback(const TreeGridObject* object, TreeGridCallbackData* data,
                                   float& distance);

  // The height of grid point (i, j) in metres (indices wrap); the grid must exist.
  static float GridHeight(int i, int j);
  static bool HasGrid() { return _iPointsPerDimension > 0; }
  // The piece a read terrain lacks for what the level's other chunks ask of it, or null: the
  // sky's far terrain ("render patches (PCHS)" or "far terrain (LOWR)"), and the water that the
  // water configuration describes ("water (WATR)").
  static const char* MissingFarTerrain();
  static const char* MissingWater();

  // Installs the front end's terrain hook (SKRenderer::sTerrainHook) on Render.
  static void InstallRenderHook();
  // Draws the terrain (TerrainRenderable): the near scene with flags 0, the far terrain with
  // 0x20000 (the sky dome's call).
  static void Render(uint32_t flags);
  // Mission start: applies the render options. Deactivate (mission end) releases every drawing
  // object and resets the renderable.
  static void Activate();
  static void Deactivate();
  // Far terrain and bump detail settings of the sky (kept by the renderable).
  static void SetBumpDetailTexture(uint32_t texture, float scale, float strength);
  static void SetBumpSpecularTexture(uint32_t, float) {}
  static void SetFarTerrainMaxDistance(float distance);
  static void SetFarTerrainTexture(uint32_t farTexture, float farScale, uint32_t farDetail, float farDetailScale);

  // Sizes read from INFO (0 with no grid).
  static float _fMetersPerPoint;
  static float _fHeightScale;
  static float _fHeightMin, _fHeightMax;
  static int32_t _iPointsPerDimension;
  static int32_t _iPatchPointsPerDimension;
  static int32_t _iHeightPatchPointsPerDimension;
  static int32_t _iNumLayers;
  static int32_t _iNumDecalTextures;
  static int32_t _iNumDecalTiles;
  // Derived sizes, logarithms and masks.
  static int32_t _iPatchesPerDimension, _iHeightPatchesPerDimension;
  static int32_t _iNumPoints, _iNumPatches, _iNumHeightPatches, _iNumHeightPatchPoints;
  static int32_t _iPointsPerDimensionLog2, _iPatchesPerDimensionLog2,
      _iHeightPatchesPerDimensionLog2, _iPatchPointsPerDimensionLog2,
      _iHeightPatchPointsPerDimensionLog2, _iNumHeightPatchPointsLog2;
  static int32_t _iPointsPerDimensionMask, _iPatchesPerDimensionMask,
      _iHeightPatchPointsPerDimensionMask;
  static float _fPointsPerMeter;
  static float _fTerrainCenterX, _fTerrainCenterZ;

  // Height bytes by block, block records, light bytes (X major), the foliage map.
  static std::vector<uint8_t> _puiHeight;
  static std::vector<HeightExpand> _pHeightExpand;
  static std::vector<HeightMinMax> _pHeightMinMax;
  static std::vector<uint8_t> _puiLuminosity;
  static std::vector<uint8_t> _Foliage;

  // Texture layers.
  static uint32_t _uiLayerTextureHash[16];
  static float _fLayerMetersPerTexture[16];
  static uint8_t _uiLayerTextureOrientation[16];
  static uint32_t _uiDetailTextureHash;
  static uint32_t _uiDecalTextureHash[16];
  static std::vector<DecalTile> _pDecalTile;

  // The holes in file order, and whether they are filed in the collision grid.
  static std::vector<std::unique_ptr<Hole>> _HoleList;
  static bool _bTreeHoles;

  static bool _bEnable;                    // the terrain exists (the sky may switch it off)
  static bool RenderDetail;                // the near detail texture is drawn
  static bool mTerrainColorDarkeningFlag;  // soldiers darken themselves by the light map

 private:
  static void DropHoles();
  static void ClearPointCache();
};
