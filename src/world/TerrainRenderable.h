#pragma once
// TerrainRenderable: draws the level's terrain from the render patches of the "tern" chunk's
// PCHS child (layout in world/TerrainFormat.h). Read turns every render patch into up to three
// passes (a triangle-strip primitive over shared static buffers and a "Terrain" shader each) and
// the low-resolution terrain into one primitive per low-res record; Render culls the patches
// against the current camera, draws them front to back with the near detail texture and per-pixel
// lighting where the options and the distance allow, or, in the far scene, draws the low-res
// terrain up to the far distance. Compressed vertices (geometry mode 1) are decoded to the plain
// layout as they are read: neither pipeline draws them as they are. On the programmable pipeline
// the visible patches that share a vertex block, a layer set, the near detail and their lights
// are drawn as one strip (their strips joined by triangles without area): a software rasteriser
// pays per draw, and the frame is the one a draw a patch gives.
//
// One static instance (Get), never put into a phase list: the front end reaches it through the
// renderer's terrain hook (VuvTerrain::InstallRenderHook) and the sky dome by VuvTerrain::Render.
// It holds one reference to each primitive, shader and shared buffer it made, all released by
// Deinit. Under "/norender" Read checks and walks the data but makes no buffer, primitive or
// shader. Main thread only.

#include <cstdint>
#include <vector>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/RenderItem.h"
#include "render/Renderable.h"

class VekMemChunk;
class pcVuvIndexBuffer;
class pcVuvPrimitive;
class pcVuvVertexBuffer;
class pcVuvShader;
class pcTerrainShader;

class TerrainRenderable : public Renderable {
 public:
  // The render type of the terrain shader kind.
  static constexpr uint32_t kTerrainShader = 0x74dbc80e;
  static constexpr uint32_t kAttenuationVolume = 0x785887da;
  static constexpr uint32_t kNormalizationCube = 0x63dd533c;
  // Render flag words this renderable reacts to.
  static constexpr uint32_t kFlagNoShadowMap = 0x10;
  static constexpr uint32_t kFlagFixedFunction = 0x800;
  static constexpr uint32_t kFlagFarScene = 0x20000;
  static constexpr uint32_t kFlagReflection = 0x200000;
  static constexpr uint32_t kFlagStaticMatrix = 0x1000000;
  // Option bits of a terrain shader.
  static constexpr uint8_t kOptionDetail = 0x01;
  static constexpr uint8_t kOptionPixelLit = 0x04;
  static constexpr uint8_t kOptionLowRes = 0x08;
  static constexpr uint8_t kOptionSecondPass = 0x10;
  static constexpr uint8_t kOptionLaterPass = 0x20;

  struct Patch {
    uint32_t numPasses = 0;
    pcVuvPrimitive* prims[3] = {nullptr, nullptr, nullptr};
    pcVuvShader* shaders[3] = {nullptr, nullptr, nullptr};
    int16_t minHeight = 0;  // height units
    int16_t maxHeight = 0;
    // The first pass's own strip (empty: the shared one), kept to join it with its neighbours'.
    std::vector<uint16_t> ownStrip;
  };
  struct LowResPatch {
    pcVuvPrimitive* prim = nullptr;
    VekVector3 min{0.0f, 0.0f, 0.0f};
    VekVector3 max{0.0f, 0.0f, 0.0f};
  };

  // What Render hands to the renderer; tests install a recorder. Null: VuvRenderer.
  using DrawFn = void (*)(pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world,
                          const VuvColor& colour, uint32_t flags);
  static inline DrawFn sDraw = nullptr;
  // Whether the programs' patches are drawn joined: the visible patches that share a vertex
  // block, a layer set, the near detail and their lights become one strip each (one draw a
  // layer set instead of one a patch). Off: a draw a patch, as the fixed-function pipeline
  // draws; the pixel tests compare the two.
  static inline bool sJoinPatches = true;

  static TerrainRenderable& Get();

  TerrainRenderable();
  ~TerrainRenderable() override;

  void Deactivate() override {}
  void Render(uint32_t flags) const override;

  // Releases the previous terrain's objects and reads a PCHS chunk; the terrain's INFO and layers
  // must be read already.
  void Read(VekMemChunk& chunk);
  // Clears every reference and resets the fields; Deinit releases everything first.
  void Init();
  void Deinit();
  // Applies the render options' terrain lighting level and bump switch when they changed.
  void RefreshOptions() const;

  void SetFarTerrainTexture(uint32_t farTexture, float farScale, uint32_t farDetail, float farDetailScale);
  void SetFarTerrainMaxDistance(float distance) { mFarDistance = distance; }
  void SetBumpDetailTexture(uint32_t texture, float scale, float strength);

  // ---- read for tests and the benchmark ----
  const std::vector<Patch>& GetPatches() const { return mPatches; }
  const std::vector<LowResPatch>& GetLowResPatches() const { return mLowRes; }
  pcVuvShader* GetLowResShader() const { return mLowResShader; }
  pcVuvShader* GetPixelLitShader() const { return mPixelLitShader; }
  pcVuvIndexBuffer* GetCommonIndexBuffer() const { return mCommonIndices; }
  float GetDetailDistance() const { return mDetailDistance; }
  float GetFarDistance() const { return mFarDistance; }
  bool GetPixelLighting() const { return mPixelLighting; }
  uint32_t GetLowResPerSide() const { return mLowResPerSide; }
  // Draws every patch's passes without culling (the benchmark's reference frame).
  void RenderUnculled() const;

 private:
  void RenderLowRes(uint32_t flags) const;
  // What the programs draw of a visible patch: its layer pass and, lit per pixel, its light pass.
  struct Visible {
    const Patch* patch;
    pcVuvShader* shader;      // its layer pass's shader, detail set
    VuvLightingState lights;  // its lights when lit per pixel (a copy: the pool may rewind)
    bool lightPass;
  };
  // Whether a patch with its detail flag goes to the draws (false: drawn alone already).
  bool DrawPatch(const Patch& patch, uint32_t flags, bool detailAllowed, const VekVector3& viewZ,
                 const VekVector3& eye, bool programmable, Visible* visible) const;
  // Draws the collected patches joined by their vertex block, layers and lights.
  void DrawJoined(uint32_t flags) const;
  // One strip over the patches of `members` (indices into mVisible); false when nothing fits.
  bool DrawJoinedStrip(const std::vector<size_t>& members, pcVuvShader* shader, uint32_t flags) const;
  void ReadLowRes(VekMemChunk& lowr, uint32_t geometryMode, bool make);

  std::vector<Patch> mPatches;
  std::vector<LowResPatch> mLowRes;
  pcVuvIndexBuffer* mCommonIndices = nullptr;
  uint32_t mCommonStart = 0;
  std::vector<uint16_t> mCommonData;  // kept to check patches' vertex counts against
  pcVuvShader* mLowResShader = nullptr;
  bool mFarDetailOn = false;  // a far texture and a far detail texture to multiply it by
  float mFarDistance = 0.0f;
  float mLowResSize = 0.0f;
  uint32_t mLowResSecond = 0;
  uint32_t mLowResPerSide = 0;
  float mLowResDensity = 0.0f;
  float mDetailDistance = 32.0f;
  bool mBumpDetailOn = false;
  uint32_t mBumpDetailTexture = 0;
  float mBumpDetailScale = 1.0f;
  float mBumpDetailStrength = 0.5f;
  // Option refresh state, changed by the const Render.
  mutable bool mPixelLighting = false;
  mutable pcVuvShader* mPixelLitShader = nullptr;
  mutable int32_t mLastLighting = -1;
  mutable uint8_t mLastBump = 0;
  uint32_t mNearFormat = 0;  // the vertex format of the patches' first passes, 0 before any
  // The programs' first passes lie in these blocks, at most 65536 vertices each so that a
  // joined strip's 16-bit indices reach every patch of its block.
  std::vector<pcVuvVertexBuffer*> mBlocks;
  pcVuvIndexBuffer* mJoinedIndices = nullptr;  // a frame's joined strips
  // A frame's collected patches, its joined strips (held until the next frame, when the render
  // items that draw them are done) and the scratch they are built in.
  mutable std::vector<Visible> mVisible;
  mutable std::vector<pcVuvPrimitive*> mJoined;
  mutable uint32_t mJoinedFrame = 0;
  mutable std::vector<uint16_t> mStrip;
};
