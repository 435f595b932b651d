/*
 * Draws the level's water and the tint over a view that dips below its surface. PostReadInit
 * builds grids, custom strips and shaders from the VuvWater settings into one shared device
 * record; in ocean mode the grids come from UpdateOceanGeometry instead. Render picks a near, far,
 * reflection or ocean path from the pass flags and the water mode. Each path first calls
 * BuildPatchCache, which overwrites the one shared list of visible patches, then sets shader state
 * and draws from that list. Reflection registration stores an ID that the later surface passes use
 * to fetch their reflection texture. ReleaseDevice drops the device objects and empties the list
 * that points at them.
 */
#include "world/pcVuvWater.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/VekHash.h"
#include "core/VekNumberText.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "core/VekVector4.h"
#include "core/VuvColor.h"
#include "port/d3d/BXGLExtensions.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/Renderable.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/VuvShadingState.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcNormalMapAdderShader.h"
#include "render/shaders/pcOceanShader.h"
#include "render/shaders/pcPreReflectionShader.h"
#include "render/shaders/pcVuvShader.h"
#include "render/shaders/pcWaterShader.h"
#include "world/VuvWater.h"
#include "world/WaterPatchGeometry.h"

namespace {

// The water's renderable: the near surface, the far surface when the sky dome asks, and the
// reflector the front end registers once per view.
class WaterRenderable final : public Renderable {
 public:
  WaterRenderable() : Renderable(RENDERABLE_PHASE_TRANSPARENT) {}
  void Render(uint32_t flags) const override { VuvWater::Render(flags); }
  bool IsReflected() const override { return false; }
  bool HasReflection() const override { return true; }
};

// Built on first use, so code that runs during static initialisation can reach it whatever the
// order in which source files are initialised. The same holds for the tint's renderable and for
// Device().
WaterRenderable& TheWaterRenderable() {
  static WaterRenderable renderable;
  return renderable;
}

// The under-water tint, the last list of a view.
class UnderWaterRenderable final : public Renderable {
 public:
  UnderWaterRenderable() : Renderable(RENDERABLE_PHASE_SCREEN) {}
  void Render(uint32_t flags) const override { pcVuvWater::RenderUnderWaterView(flags); }
  bool IsReflected() const override { return false; }
};

UnderWaterRenderable& TheUnderWaterRenderable() {
  static UnderWaterRenderable renderable;
  return renderable;
}

// Owns the water's device objects; a null member means "not made", and Draw skips it. highRes and
// lowRes serve both modes: static grids for plain water, or meshes that UpdateOceanGeometry
// replaces for the ocean.
struct WaterDevice {
  pcVuvPrimitive* highRes = nullptr;
  pcVuvPrimitive* lowRes = nullptr;
  std::vector<pcVuvPrimitive*> custom;  // one per VuvWater::m_CustomPatches record (null: none)
  pcVuvShader* water = nullptr;
  pcVuvShader* preReflection = nullptr;
  pcVuvShader* ocean = nullptr;
  pcVuvShader* underWater = nullptr;
  pcVuvShader* ring = nullptr;
  pcVuvShader* normalMapAdder = nullptr;
  pcVuvShader* distortionRing = nullptr;
  VuvTexture* normalMap = nullptr;  // render buffer 3 as a texture, once accumulated
  // Refilled by each BuildPatchCache call, so it describes only the camera of the latest one. Its
  // primitive pointers are borrowed from custom and must not outlive it.
  pcVuvWater::WaterPatch cache[pcVuvWater::kPatchCacheSize];
  int cacheSize = 0;
  // Written by RegisterReflection and read back by SetupShaders, so a surface drawn before any
  // registration asks for reflection 0.
  int8_t reflectionID = 0;
};

WaterDevice& Device() {
  static WaterDevice device;
  return device;
}

// Takes the pointer by reference and nulls it, so releasing twice is harmless and later draws see
// that the object is gone.
void Release(pcVuvPrimitive*& prim) {
  if (prim != nullptr) prim->Release();
  prim = nullptr;
}
void Release(pcVuvShader*& shader) {
  if (shader != nullptr) shader->Release();
  shader = nullptr;
}

bool Compressed() { return VuvRenderer::pcGetGeometryMode() == 1; }

// Gives null for a mesh without vertices or indices, and callers store that null as it is. The
// caller owns the returned reference. The copies use the byte sizes of the mesh's arrays, so these
// must match vertexCount x stride and the index count the primitive was created with.
pcVuvPrimitive* MakePrimitive(const WaterPatchMesh& mesh, bool isStatic) {
  if (mesh.vertexCount == 0 || mesh.indices.empty()) return nullptr;
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, mesh.format, mesh.stride,
                                                mesh.vertexCount, uint32_t(mesh.indices.size()), isStatic);
  if (prim == nullptr) return nullptr;
  prim->SetBoundingBox(mesh.box);
  if (void* v = prim->BeginVertexData()) {
    std::memcpy(v, mesh.vertices.data(), mesh.vertices.size());
    prim->EndVertexData();
  }
  if (uint16_t* i = prim->BeginIndexData()) {
    std::memcpy(i, mesh.indices.data(), mesh.indices.size() * sizeof(uint16_t));
    prim->EndIndexData();
  }
  return prim;
}

// A custom patch's own strip, its vertices as the level gave them.
pcVuvPrimitive* MakeCustomPrimitive(const VuvWater::CustomPatch& patch) {
  WaterPatchMesh mesh;
  mesh.format = patch.format;
  mesh.stride = patch.stride;
  mesh.vertexCount = patch.vertexCount;
  mesh.vertices = patch.vertices;
  mesh.indices = patch.indices;
  mesh.box = VekBox(patch.boxMin, patch.boxMax);
  return MakePrimitive(mesh, true);
}

pcVuvShader* MakeShader(const char* renderType, uint32_t format, const uint32_t* textures, uint32_t count,
                        uint32_t flags) {
  return pcVuvShader::Create(VekHash(renderType).Get(), format, textures, count, flags, VuvColor::WHITE,
                             VuvColor::BLACK);
}

// Truncates toward zero, so the sign survives: 2.25 gives 0.25 and -2.25 gives -0.25. SetupShaders
// relies on this to scroll its second layer as the exact mirror of the first.
float Frac(float v) { return v - std::trunc(v); }

// The frames of an animated set (count above 0) at water time t: frame f = trunc(t x rate) is
// the entry f mod count, the next one follows it, and the blend is the part of a frame past f.
// f is taken modulo the count as a float, so a set running for longer than 2^32 frames keeps
// animating; a time before the first frame shows it, one past every float the first frame.
struct SetFrames {
  VuvTexture* current = nullptr;
  VuvTexture* next = nullptr;
  float blend = 0.0f;
};
// With 4 frames at rate 10 and t = 1.27, at is 12.7: frame 12 mod 4 = 0, next frame 1, blend 0.7.
// The last frame blends into the first through the second modulo. The set must not be empty, since
// both modulos divide by its count; callers test count first.
SetFrames FramesAt(const VuvWater::TextureSet& set, float t) {
  const float at = t * set.rate;
  uint32_t f = 0;
  float blend = 0.0f;
  if (std::isfinite(at) && at > 0.0f) {
    f = uint32_t(std::fmod(std::trunc(at), float(set.count)));
    blend = Frac(at);
  } else if (std::isfinite(at)) {
    blend = at;
  }
  return {VuvTexture::Find(set.frames[f]), VuvTexture::Find(set.frames[(f + 1) % set.count]), blend};
}
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The range sits in the last two elements and the first two stay 0. The array is static in the
// shader class, so a change holds for later draws until the next call; Render sets it again on
// each plain-water pass.
void SetFresnel(float lo, float hi) {
  pcWaterShader::s_fresnelMinMax[0] = 0.0f;
  pcWaterShader::s_fresnelMinMax[1] = 0.0f;
  pcWaterShader::s_fresnelMinMax[2] = lo;
  pcWaterShader::s_fresnelMinMax[3] = hi;
}

// Maps a byte to 0..1 by multiplying with 1/255: 255 gives 1.0 and 51 gives 0.2.
void SetColour(float* target, const VuvColor& c) {
  target[0] = float(c.r) * 0.003921569f;
  target[1] = float(c.g) * 0.003921569f;
  target[2] = float(c.b) * 0.003921569f;
  target[3] = float(c.a) * 0.003921569f;
}

// The one definition of the water level, shared by culling, the reflection plane, the rings and
// the under-water test, so these agree when the offset moves.
float SurfaceHeight() { return VuvWater::m_waterHeight + VuvWater::m_fWaterHeightOffset; }

// The matrix of a template grid at a patch corner, and of a custom patch (lifted only).
VekMatrix At(const VekVector3& corner) {
  VekMatrix m = gMatrixIdentity;
  m.SetTranslation(corner);
  return m;
}

// Both null tests come before the hook, so an installed sDraw sees exactly the draws that would
// reach the renderer.
void Draw(pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world, uint32_t flags,
          const VuvColor& color = VuvColor::WHITE) {
  if (prim == nullptr || shader == nullptr) return;  // nothing is submitted without both
  if (pcVuvWater::sDraw != nullptr) {
    pcVuvWater::sDraw(prim, shader, world, color, flags);
    return;
  }
  VuvRenderer::pcRenderPrimitive(prim, shader, world, color, flags, nullptr, 0, nullptr, false);
}

// Each cached patch: its custom primitive lifted by the surface offset, else the grid at its corner.
void DrawPatches(pcVuvPrimitive* grid, pcVuvShader* shader, uint32_t flags) {
  const WaterDevice& d = Device();
  // Custom vertices already hold their place in the level and need only the offset. The grid
  // starts at its own corner and is moved to m_min, whose height already includes the offset
  // through SurfaceHeight.
  const VekMatrix lift = At(VekVector3(0.0f, VuvWater::m_fWaterHeightOffset, 0.0f));
  for (int i = 0; i < d.cacheSize; ++i) {
    const pcVuvWater::WaterPatch& p = d.cache[i];
    if (p.m_pCustomPrim != nullptr) {
      Draw(p.m_pCustomPrim, shader, lift, flags);
    } else {
      Draw(grid, shader, At(p.m_min), flags);
    }
  }
}

// The frame's textures on the plain-water shader: the diffuse pair scrolling both ways, the
// animated sets, the reflection.
void SetupShaders() {
  auto* water = static_cast<pcWaterShader*>(Device().water);
  if (water == nullptr) return;
  const float t = VuvWater::GetWaterTime();
  pcWaterShader::s_vSpecularDirection = VuvWater::m_vSpecularDirection;
  const float su = VuvWater::m_tilesU, sv = VuvWater::m_tilesV;
  // The fraction is taken before scaling by the tile count, which keeps the offset small however
  // long the water runs. With t = 10, velocity 0.13 and 4 tiles: Frac(1.3) = 0.3, so the offset is
  // 1.2, and -1.2 in the second transform.
  VuvTextureTransform a{1, su, 0, 0, sv, Frac(t * VuvWater::m_velocityU) * su, Frac(t * VuvWater::m_velocityV) * sv};
  VuvTextureTransform b{1, su, 0, 0, sv, Frac(-t * VuvWater::m_velocityU) * su, Frac(-t * VuvWater::m_velocityV) * sv};
  VuvTexture* diffuse = VuvTexture::Find(VuvWater::m_uiTextureHash);
  water->SetDiffuseMap(diffuse, &a, diffuse, &b, 0.5f);
  // An empty set leaves the shader's mask as it was; FramesAt cannot be called with a count of 0.
  // The bump and normal sets below follow the same rule.
  if (VuvWater::m_specularMaskTextures.count > 0) {
    VuvTextureTransform s{1, VuvWater::m_fSpecularMaskTileU, 0, 0, VuvWater::m_fSpecularMaskTileV,
                          Frac(t * VuvWater::m_fSpecularMaskScrollU) * VuvWater::m_fSpecularMaskTileU,
                          Frac(t * VuvWater::m_fSpecularMaskScrollV) * VuvWater::m_fSpecularMaskTileV};
    const SetFrames f = FramesAt(VuvWater::m_specularMaskTextures, t);
    water->SetSpecularMask(f.current, &s, f.next, &s, f.blend);
  }
  // The bump and normal maps tile like the diffuse map but do not scroll; their motion comes from
  // the frames alone.
  VuvTextureTransform u{1, su, 0, 0, sv, 0, 0};
  if (VuvWater::m_bumpMapTextures.count > 0) {
    const SetFrames f = FramesAt(VuvWater::m_bumpMapTextures, t);
    water->SetBumpMap(f.current, &u, f.next, &u, f.blend);
  }
  if (VuvWater::m_normalMapTextures.count > 0) {
    const SetFrames f = FramesAt(VuvWater::m_normalMapTextures, t);
    water->SetNormalMap(f.current, &u, f.next, &u, f.blend);
  }
  water->m_pReflectionTexture = SKRenderer::pcGetReflectionTexture(uint8_t(Device().reflectionID));
}

// The far distance of the water's far and reflection passes.
float FarRange() {
  // A level range of 0 means "not set" and falls back to the renderer's own far range.
  return VuvWater::m_farSceneRange != 0.0f ? VuvWater::m_farSceneRange : SKRenderer::GetFarSceneRange();
}

// The rings and wakes of the events a camera sees, as colour bands with the ring shader or as
// distortion bands into the normal map; each event within 120 m of the camera counts as seen.
void RenderEvents(const VuvCamera& camera, bool distortion) {
  pcVuvShader* shader = distortion ? Device().distortionRing : Device().ring;
  const float t = VuvWater::GetWaterTime();
  VuvWater::CountEventsNear(camera.GetMatrix().GetTranslation());
  WaterPatchGeometry::RingShape shape;
  shape.box = VekBox(VuvWater::m_worldMin, VuvWater::m_worldMax);
  shape.compressed = VuvRenderer::pcGetRenderCaps().geometry == 1;
  shape.distortion = distortion;
  for (const VuvWater::WaterEvent& e : VuvWater::GetWaterEvents()) {
    shape.age = t - e.m_startTime;
    // A ring starts at the event's size and widens by 1.5 per unit of water time: size 1 at age 2
    // gives radius 4. The sphere test below uses this radius, so a ring can come into view after
    // its centre has left it.
    shape.radius = 1.5f * shape.age + e.m_size;
    if (camera.ClassifySphere(e.m_position, shape.radius, -1.0f) == -1) continue;
    shape.centre = VekVector3(e.m_position.x, SurfaceHeight(), e.m_position.z);
    shape.duration = e.m_endTime - e.m_startTime;
    const WaterPatchMesh mesh = e.m_kind == VuvWater::kEventWake ? WaterPatchGeometry::WakeRing(shape, e.m_velocity)
                                                                 : WaterPatchGeometry::Ring(shape);
    // Skips a ring without geometry, and all rings when the shader was not made.
    if (mesh.vertexCount == 0 || shader == nullptr) continue;
    // A strip without indices, built anew for each event on each pass because its shape depends on
    // the age. It is released right after its draw.
    pcVuvPrimitive* strip = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, mesh.format, mesh.stride,
                                                   mesh.vertexCount, 0, false);
    if (strip == nullptr) continue;
    strip->SetBoundingBox(mesh.box);
    if (void* v = strip->BeginVertexData()) {
      std::memcpy(v, mesh.vertices.data(), mesh.vertices.size());
      strip->EndVertexData();
    }
    Draw(strip, shader, gMatrixIdentity, pcVuvWater::kDrawNow);
    strip->Release();
  }
}

// The frame's normal map in render buffer 3: the animated normal maps over every visible patch,
// then the distortion rings. Without the buffer (no device) there is nothing to draw into.
void AccumulateNormalMap(const VuvCamera& camera) {
  WaterDevice& d = Device();
  IDirect3DTexture9* buffer = VuvRenderer::pcGetBuffer(3);
  auto* adder = static_cast<pcNormalMapAdderShader*>(d.normalMapAdder);
  auto* rings = static_cast<pcNormalMapAdderShader*>(d.distortionRing);
  if (buffer == nullptr || adder == nullptr) return;
  // Target, depth surface and viewport are saved here and restored at the end, because the surface
  // pass that follows must draw where the view was drawing before.
  IDirect3DTexture9* target = VuvRenderer::pcGetRenderTarget();
  BXIDirect3DSurface* depth = VuvRenderer::pcGetDepthTarget();
  VuvRenderer::VuvViewport viewport{};
  // Read before the target changes: in Direct3D 9 setting a render target resets the viewport to
  // the whole target. For the same reason the viewport is restored after the target, not before
  // it.
  VuvRenderer::pcGetViewport(viewport);
  // The view over the whole buffer, as the water's programs read it back (the view's clip space
  // onto 0..1, like the reflection's target): at the view's own place a split screen's view
  // would find its normals elsewhere.
  VuvRenderer::pcSetRenderTarget(buffer, nullptr);
  VuvRenderer::pcClear(1, VuvColor::BLACK, 1.0f, 0);
  // With no normal-map frames the patches are drawn without the animated layers.
  const VuvWater::TextureSet& set = VuvWater::m_normalMapTextures;
  const float t = VuvWater::GetWaterTime();
  WaterTexturePair maps;
  // Both frames share one unscrolled transform, the same tiling SetupShaders gives the surface's
  // own normal map.
  maps.xform0 = maps.xform1 = {1, VuvWater::m_tilesU, 0, 0, VuvWater::m_tilesV, 0, 0};
  if (set.count > 0) {
    const SetFrames f = FramesAt(set, t);
    maps.pTexture0 = f.current;
    maps.pTexture1 = f.next;
    maps.fBlend = f.blend;
  }
  adder->m_maps = maps;
  adder->m_uiState = pcNormalMapAdderShader::kStateAccumulate;
  DrawPatches(d.lowRes, adder, pcVuvWater::kDrawNow);
  // The rings go into the same buffer after the patches. They are optional: without their shader
  // the patch normals alone are kept.
  if (rings != nullptr) {
    WaterTexturePair bump;
    bump.pTexture0 = VuvTexture::Find(VekHash("fx_ringbump").Get());
    bump.fBlend = 0.5f;
    rings->m_maps = bump;
    rings->m_uiState = pcNormalMapAdderShader::kStateRings;
    RenderEvents(camera, true);
  }
  VuvRenderer::pcSetRenderTarget(target, depth);
  VuvRenderer::pcSetViewport(viewport);
  // The texture wrapper is kept from frame to frame and remade only when the renderer hands out a
  // different buffer. The water shader holds a plain pointer to it, so the assignment below must
  // follow any replacement before the surface is drawn.
  if (d.normalMap == nullptr || d.normalMap->GetDeviceTexture() != buffer) {
    delete d.normalMap;
    d.normalMap = new VuvTexture(buffer, 0);
  }
  if (d.water != nullptr) static_cast<pcWaterShader*>(d.water)->m_pAccumulatedNormalMap = d.normalMap;
}

void RenderNear(const VuvCamera& camera) {
  // With no visible patch the whole near pass ends here, rings included. The calls after it draw
  // from the cache this one filled.
  if (pcVuvWater::BuildPatchCache(camera) == 0) return;
  VuvWater::UpdateEventCache();
  // True only when fragment programs are missing and the renderer's pipeline value is 0. Such
  // devices skip the normal-map accumulation and draw coloured rings only above detail 0; the
  // others always draw the rings.
  const bool fixedFunction = !BXGLExtensions::IsExtensionAvailable(BXGL_ARB_fragment_program) &&
                             VuvRenderer::pcGetRenderCaps().pipeline == 0;
  const uint32_t detail = pcVuvWater::GetDetail();
  const bool rings = !fixedFunction || detail > 0;
  // Must come before the surface draw, which reads the accumulated map through the water shader.
  if (!fixedFunction && detail > 0) AccumulateNormalMap(camera);
  SetupShaders();
  DrawPatches(Device().highRes, Device().water, pcVuvWater::kDrawNow);
  if (rings) RenderEvents(camera, false);
}

void RenderFar(const VuvCamera& current) {
  VuvCamera camera(current);
  // The changed planes affect only which patches BuildPatchCache picks. The copy is never handed
  // to the renderer, so the draws still use the view's own camera.
  camera.SetNearFarPlane(SKRenderer::GetNearSceneFadeStart(), FarRange());
  if (pcVuvWater::BuildPatchCache(camera) == 0) return;
  SetupShaders();
  DrawPatches(Device().lowRes, Device().water, pcVuvWater::kDrawNow);
}

void RegisterReflection(const VuvCamera& current) {
  VuvCamera camera(current);
  float nearDist = 0.0f, farDist = 0.0f, width = 0.0f, height = 0.0f;
  camera.GetFrustum(nearDist, farDist, width, height);
  const float far = FarRange();
  // The near distance stays as it was, so the reflection covers near and far patches together. The
  // far plane moves only when the water's range reaches past the start of the near scene's fade.
  if (far > SKRenderer::GetNearSceneFadeStart()) camera.SetNearFarPlane(nearDist, far);
  if (pcVuvWater::BuildPatchCache(camera) == 0 || pcVuvWater::GetDetail() == 0) return;
  WaterDevice& d = Device();
  // The level plane y = surface height as (normal, distance): at height 12 it is (0, 1, 0, -12),
  // which gives 0 for a point at y = 12 and a positive value above it.
  const VekVector4 plane(0.0f, 1.0f, 0.0f, -SurfaceHeight());
  // Detail 1 asks for a reflection of the sky only, higher details for one without that
  // restriction; detail 0 has already returned. The ID must be stored before the loop below, which
  // adds each patch's box to it.
  d.reflectionID = int8_t(SKRenderer::RegisterReflection(&TheWaterRenderable(), plane,
                                                         pcVuvWater::GetDetail() == 1 ? pcVuvWater::kSkyOnlyReflection : 0));
  if (d.preReflection != nullptr) static_cast<pcPreReflectionShader*>(d.preReflection)->m_reflectionID = d.reflectionID;
  const VekMatrix lift = At(VekVector3(0.0f, VuvWater::m_fWaterHeightOffset, 0.0f));
  for (int i = 0; i < d.cacheSize; ++i) {
    const pcVuvWater::WaterPatch& p = d.cache[i];
    SKRenderer::AddReflectionObject(uint8_t(d.reflectionID), VekBox(p.m_min, p.m_max), true);
    if (p.m_pCustomPrim != nullptr) {
      Draw(p.m_pCustomPrim, d.preReflection, lift, 0);
    } else {
      Draw(d.lowRes, d.preReflection, At(p.m_min), 0);
    }
  }
}

void RenderFarOcean(const VuvCamera& current) {
  WaterDevice& d = Device();
  auto* ocean = static_cast<pcOceanShader*>(d.ocean);
  if (ocean != nullptr) {
    const float t = VuvWater::GetWaterTime();
    // One scroll fraction drives both textures, each scaled by its own tile count, so foam and
    // water move over the surface at the same speed.
    const float ou = Frac(t * VuvWater::m_velocityU), ov = Frac(t * VuvWater::m_velocityV);
    ocean->m_pOceanTexture = VuvTexture::Find(VuvWater::m_uiTextureHash);
    ocean->m_oceanTransform = {1, VuvWater::m_tilesU, 0, 0, VuvWater::m_tilesV, ou * VuvWater::m_tilesU, ov * VuvWater::m_tilesV};
    ocean->m_pFoamTexture = VuvTexture::Find(VuvWater::m_uiFoamTextureHash);
    ocean->m_foamTransform = {1, VuvWater::m_foamTilesU, 0, 0, VuvWater::m_foamTilesV, ou * VuvWater::m_foamTilesU,
                              ov * VuvWater::m_foamTilesV};
  }
  VuvCamera camera(current);
  const float far = FarRange();
  if (far > SKRenderer::GetNearSceneFadeStart()) camera.SetNearFarPlane(SKRenderer::GetNearSceneFadeStart(), far);
  if (pcVuvWater::BuildPatchCache(camera) == 0) return;
  // Sets the far ocean flat at the middle of the patch height range: from -2 to 4 it lies at 1.
  // Only x and z come from the cached corners, and custom primitives are not used here.
  const float y = VuvWater::m_minPatchHeight + 0.5f * (VuvWater::m_maxPatchHeight - VuvWater::m_minPatchHeight);
  for (int i = 0; i < d.cacheSize; ++i) {
    Draw(d.lowRes, d.ocean, At(VekVector3(d.cache[i].m_min.x, y, d.cache[i].m_min.z)), 0);
  }
}

// The console's water commands. Arguments after "=" or bare; without arguments a command only
// prints. Colours take the integers' low bytes unclamped.
enum class WaterCommand { kRefraction, kReflection, kUnderwater, kFresnel };

// Returns 1 in each case, whether or not anything changed. The new value is stored even when no
// shader exists, so PostReadInit can pass it on later.
int WaterConsoleCommand(VuvConsoleOutput* console, WaterCommand command, const char* args) {
  const bool given = args != nullptr && args[0] != '\0';
  const char* text = given && args[0] == '=' ? args + 1 : args;
  if (command == WaterCommand::kFresnel) {
    if (given) {
      // These are the values a number keeps if the text does not supply it.
      float range[2] = {0.0f, 1.0f};
      vek_text::ReadFloats(text, range, 2);
      const float lo = range[0], hi = range[1];
      // The raw numbers are stored and printed; only the shader's copy is clamped. "=-1 2" prints
      // -1 and 2 while the shader gets 0 and 1.
      VuvWater::m_fresnelMin = lo;
      VuvWater::m_fresnelMax = hi;
      if (Device().water != nullptr) SetFresnel(Clamp01(lo), Clamp01(hi));
    }
    if (console != nullptr) {
      console->Printf("Water.FresnelMinMax = %f %f", double(VuvWater::m_fresnelMin), double(VuvWater::m_fresnelMax));
    }
    return 1;
  }
  VuvColor& colour = command == WaterCommand::kRefraction   ? VuvWater::m_refractionColor
                     : command == WaterCommand::kReflection ? VuvWater::m_reflectionColor
                                                            : VuvWater::m_underwaterColor;
  if (given) {
    // Missing colour numbers count as 0. Numbers beyond a byte wrap instead of saturating: 300
    // becomes 44.
    int v[4] = {0, 0, 0, colour.a};
    const int read = vek_text::ReadInts(text, v, 4);
    // Alpha changes only when four numbers were read.
    colour = VuvColor(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), read >= 4 ? uint8_t(v[3]) : colour.a);
    // The under-water colour needs no copy in a shader, because RenderUnderWaterView passes it
    // along with each draw.
    if (Device().water != nullptr && command == WaterCommand::kRefraction) {
      SetColour(pcWaterShader::s_refractionColor, colour);
    } else if (Device().water != nullptr && command == WaterCommand::kReflection) {
      SetColour(pcWaterShader::s_reflectionColor, colour);
    }
  }
  // Indexed by the WaterCommand value, so the order must match the enum. kFresnel has no entry
  // because it returned above.
  static constexpr const char* kNames[] = {"RefractionColor", "ReflectionColor", "underwaterColor"};
  if (console != nullptr) {
    console->Printf("Water.%s = %d %d %d %d", kNames[int(command)], colour.r, colour.g, colour.b, colour.a);
  }
  return 1;
}

VuvCommandConsole gWaterRefractionColor("water.refractioncolor", [](VuvConsoleOutput* c, uint32_t, const char* a) {
  return WaterConsoleCommand(c, WaterCommand::kRefraction, a);
});
VuvCommandConsole gWaterReflectionColor("water.reflectioncolor", [](VuvConsoleOutput* c, uint32_t, const char* a) {
  return WaterConsoleCommand(c, WaterCommand::kReflection, a);
});
VuvCommandConsole gWaterUnderwaterColor("water.underwatercolor", [](VuvConsoleOutput* c, uint32_t, const char* a) {
  return WaterConsoleCommand(c, WaterCommand::kUnderwater, a);
});
VuvCommandConsole gWaterFresnelMinMax("water.fresnelminmax", [](VuvConsoleOutput* c, uint32_t, const char* a) {
  return WaterConsoleCommand(c, WaterCommand::kFresnel, a);
});

}  // namespace

// The tint stays active across level loads, since only Cleanup turns it off. RenderUnderWaterView
// does nothing while there is no water map.
void pcVuvWater::Init() { TheUnderWaterRenderable().Activate(0); }

bool pcVuvWater::IsUnderWaterRenderableActive() { return TheUnderWaterRenderable().IsActive(); }
pcVuvShader* pcVuvWater::GetUnderWaterShader() { return Device().underWater; }
pcVuvShader* pcVuvWater::GetRingShader() { return Device().ring; }

// Clips the near-plane rectangle against the water level and returns the part below it in clip
// coordinates (-1..1), or 0 for none. Heights vary linearly over the rectangle, so the outline
// crosses the level at most twice: three corners below plus two crossings fill the five points.
int pcVuvWater::UnderWaterPolygon(const VuvCamera& camera, VekVector3 (&points)[5]) {
  // Must list the corners in the same order as the world-space array below, as one index is used
  // for both.
  static const VekVector3 kCorners[4] = {{-1.0f, -1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}};
  float n = 0.0f, far = 0.0f, w = 0.0f, h = 0.0f;
  camera.GetFrustum(n, far, w, h);
  const float surface = SurfaceHeight();
  VekMatrix m = camera.GetMatrix();
  const float d = m.GetTranslation().y - surface;
  // Early exit for a camera well above the water. The right side is the squared distance to a
  // near-plane corner: for n = 0.5, w = 0.8 and h = 0.6 it is 0.25 + 0.25, so at zoom 1 a camera
  // over 0.71 above the level cannot dip a corner.
  if (d > 0.0f && d * d > n * n + 0.25f * (w * w + h * h)) return 0;
  float hw = 0.5f * w, hh = 0.5f * h;
  const float zoom = camera.GetZoom();
  if (zoom != 1.0f) {
    const float zoomed = n * zoom;
    hw *= zoom;
    hh *= zoom;
    // The shift along Z cancels the changed near distance: with n = 0.5 and zoom 0.5 the origin
    // moves 0.25 forward and the corners lie 0.25 ahead of it, still 0.5 from the camera. Only the
    // size of the rectangle changes.
    m.SetTranslation(m.GetTranslation() + m.GetZAxis() * (zoomed - n));
    n = zoomed;
  }
  const VekVector3 corners[4] = {m.ApplyTransform(VekVector3(-hw, -hh, -n)), m.ApplyTransform(VekVector3(-hw, hh, -n)),
                                 m.ApplyTransform(VekVector3(hw, hh, -n)), m.ApplyTransform(VekVector3(hw, -hh, -n))};
  int count = 0;
  bool overWater = false;
  // Starts with the last corner as the previous one, so the first pass handles the edge that
  // closes the outline.
  int p = 3;
  for (int i = 0; i < 4; ++i) {
    const float di = corners[i].y - surface;
    const float dp = corners[p].y - surface;
    // The point where the edge meets the level, weighted by the heights of its ends. With di = 1
    // and dp = -3 it is (P + 3C) / 4, three quarters of the way to corner i. The signs differ
    // here, so the divisor is never 0.
    if ((di > 0.0f) != (dp > 0.0f)) points[count++] = (kCorners[p] * di - kCorners[i] * dp) / (di - dp);
    if (di <= 0.0f) points[count++] = kCorners[i];
    // One corner above a cell with water is enough. Without any, a camera that is merely lower
    // than the water level gets no tint.
    if (VuvWater::GetMapEntry(corners[i].x, corners[i].z) != 0) overWater = true;
    p = i;
  }
  return overWater ? count : 0;
}

void pcVuvWater::RenderUnderWaterView(uint32_t flags) {
  if (VuvWater::m_waterMap.empty() || (flags & kFarScene) != 0 || VuvWater::m_waterMode != 0) return;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  VekVector3 points[5];
  const int count = UnderWaterPolygon(*camera, points);
  WaterDevice& d = Device();
  if (count == 0 || d.underWater == nullptr) return;
  // Four floats per vertex, 16 bytes, matching the pre-transformed positions the "Clear" shader
  // was made for. The fan works because a rectangle cut by a line stays convex.
  pcVuvPrimitive* fan = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleFan, 3, 16, uint32_t(count), 0, false);
  if (fan == nullptr) return;
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  VuvRenderer::pcGetViewportExtents(left, top, right, bottom);
  if (auto* v = static_cast<float*>(fan->BeginVertexData())) {
    for (int i = 0; i < count; ++i) {
      // Clip coordinates become pixels, with y flipped because screen rows run downward. In a 1280
      // x 720 viewport, (0.5, 1) becomes (960, 0).
      v[4 * i + 0] = (right - left) * (0.5f * points[i].x + 0.5f);
      v[4 * i + 1] = (bottom - top) * (0.5f - 0.5f * points[i].y);
      v[4 * i + 2] = 0.0f;
      v[4 * i + 3] = 1.0f;
    }
    fan->EndVertexData();
  }
  Draw(fan, d.underWater, gMatrixIdentity, kDrawNow, VuvWater::m_underwaterColor);
  fan->Release();
}

// Detail 0 turns off the reflection and the normal-map accumulation, 1 reflects only the sky, and
// 2 also changes the Fresnel range for a camera at or under the surface.
uint32_t pcVuvWater::GetDetail() { return VuvRenderer::pcGetRenderOptions().values[3]; }

pcVuvPrimitive* pcVuvWater::GetHighResPrim() { return Device().highRes; }
pcVuvPrimitive* pcVuvWater::GetLowResPrim() { return Device().lowRes; }
pcVuvShader* pcVuvWater::GetWaterShader() { return Device().water; }
pcVuvShader* pcVuvWater::GetOceanShader() { return Device().ocean; }
pcVuvShader* pcVuvWater::GetPreReflectionShader() { return Device().preReflection; }
bool pcVuvWater::IsRenderableActive() { return TheWaterRenderable().IsActive(); }

// A view into the shared cache, not a copy: the next BuildPatchCache or ReleaseDevice changes what
// it shows.
std::span<const pcVuvWater::WaterPatch> pcVuvWater::GetPatchCache() {
  return {Device().cache, size_t(Device().cacheSize)};
}

void pcVuvWater::PostReadInit() {
  // Comes before the early returns, so loading a level without water also drops the previous
  // level's objects.
  ReleaseDevice();
  if (VuvWater::m_waterMap.empty() || !VuvWater::IsDrawable()) return;
  // Done before the no-render test, so the renderable is active even when nothing can be drawn. In
  // ocean mode it is not activated here.
  if (VuvWater::m_waterMode == 0) TheWaterRenderable().Activate(kWaterRenderOrder);
  if (SKRenderer::sNoRender) return;
  WaterDevice& d = Device();
  const bool compressed = Compressed();
  if (VuvWater::m_waterMode == 0) {
    const uint32_t nx = uint32_t(VuvWater::m_pointsPerPatchX), nz = uint32_t(VuvWater::m_pointsPerPatchZ);
    // At least 1, as the next lines divide by it. The + 1 turns divisions into points: 16
    // divisions at ratio 4 give 4 coarse ones, so 5 points.
    const uint32_t ratio = uint32_t(std::max(1, VuvWater::m_highResLowResRatio));
    const uint32_t lx = uint32_t(VuvWater::m_divisionsPerPatchX) / ratio + 1;
    const uint32_t lz = uint32_t(VuvWater::m_divisionsPerPatchZ) / ratio + 1;
    d.highRes = MakePrimitive(WaterPatchGeometry::StaticPatch(nx, nz, VuvWater::m_metersPerPatch, compressed), true);
    d.lowRes = MakePrimitive(WaterPatchGeometry::StaticPatch(lx, lz, VuvWater::m_metersPerPatch, compressed), true);
    // Null results are pushed too, because BuildPatchCache uses one index for both m_CustomPatches
    // and this list.
    for (const VuvWater::CustomPatch& patch : VuvWater::m_CustomPatches) d.custom.push_back(MakeCustomPrimitive(patch));
    const uint32_t waterFormat = compressed ? WaterPatchGeometry::kCompressedWaterFormat : WaterPatchGeometry::kWaterFormat;
    d.water = MakeShader("Water", waterFormat, nullptr, 0, 0);
    d.preReflection = MakeShader("PreReflection", waterFormat, nullptr, 0, 0);
    d.underWater = MakeShader("Clear", 3, nullptr, 0, 4);  // pre-transformed positions
    const uint32_t ripple = VekHash("FXrippl1").Get();
    d.ring = MakeShader("Particle", compressed ? WaterPatchGeometry::kCompressedRingFormat : WaterPatchGeometry::kRingFormat,
                        &ripple, 1, 0x10004);
    d.normalMapAdder = MakeShader("NormalMapAdder", waterFormat, nullptr, 0, 0);
    d.distortionRing = MakeShader("NormalMapAdder", compressed ? WaterPatchGeometry::kCompressedDistortionFormat
                                                               : WaterPatchGeometry::kDistortionFormat,
                                  nullptr, 0, 0);
    if (d.distortionRing != nullptr) {
      static_cast<pcNormalMapAdderShader*>(d.distortionRing)->m_uiState =
          pcNormalMapAdderShader::kStateRings;
    }
    // These arrays are static in the shader class and outlive any level, so the new level's
    // colours and range must overwrite them.
    SetColour(pcWaterShader::s_refractionColor, VuvWater::m_refractionColor);
    SetColour(pcWaterShader::s_reflectionColor, VuvWater::m_reflectionColor);
    SetFresnel(Clamp01(VuvWater::m_fresnelMin), Clamp01(VuvWater::m_fresnelMax));
  } else {
    const uint32_t oceanFormat = compressed ? WaterPatchGeometry::kCompressedOceanFormat : WaterPatchGeometry::kOceanFormat;
    // Only the shader is made here; the ocean's meshes come from UpdateOceanGeometry.
    d.ocean = MakeShader("Ocean", oceanFormat, &VuvWater::m_uiTextureHash, 1, 0x10000);
  }
}

// Also turns off the tint, which PostReadInit does not turn back on: Init must run again for that.
void pcVuvWater::Cleanup() {
  TheWaterRenderable().Deactivate();
  TheUnderWaterRenderable().Deactivate();
  ReleaseDevice();
}

// Leaves both renderables as active as they were. Passes that run afterwards find null objects and
// draw nothing.
void pcVuvWater::ReleaseDevice() {
  WaterDevice& d = Device();
  Release(d.highRes);
  Release(d.lowRes);
  for (pcVuvPrimitive*& prim : d.custom) Release(prim);
  d.custom.clear();
  Release(d.water);
  Release(d.preReflection);
  Release(d.ocean);
  Release(d.underWater);
  Release(d.ring);
  Release(d.normalMapAdder);
  Release(d.distortionRing);
  // Deleted after the shaders are released, since the water shader keeps a plain pointer to this
  // texture.
  delete d.normalMap;
  d.normalMap = nullptr;
  // The cached patches point at the custom primitives released above, so the list must be emptied
  // with them.
  d.cacheSize = 0;
  d.reflectionID = 0;
}

// Rebuilds both ocean meshes from the current wave arrays. The old ones go first, so with no
// positions or no rendering the slots stay null and the ocean is not drawn.
void pcVuvWater::UpdateOceanGeometry() {
  WaterDevice& d = Device();
  Release(d.highRes);
  Release(d.lowRes);
  if (SKRenderer::sNoRender || VuvWater::m_oceanPositions.empty()) return;
  WaterPatchGeometry::OceanSurface s;
  s.positions = VuvWater::m_oceanPositions.data();
  s.normals = VuvWater::m_oceanNormals.data();
  s.foam = VuvWater::m_foamIntensity.data();
  s.pointsZ = uint32_t(VuvWater::m_pointsPerPatchZ);
  s.metersPerPatch = VuvWater::m_metersPerPatch;
  s.floor = SurfaceHeight() + VuvWater::m_minPatchHeight;
  s.height = VuvWater::m_maxPatchHeight - VuvWater::m_minPatchHeight;
  const uint32_t nx = uint32_t(VuvWater::m_pointsPerPatchX), nz = uint32_t(VuvWater::m_pointsPerPatchZ);
  const uint32_t ratio = uint32_t(std::max(1, VuvWater::m_highResLowResRatio));
  d.highRes = MakePrimitive(WaterPatchGeometry::OceanPatch(s, nx, nz, 1, Compressed()), false);
  // Unlike the plain low-resolution grid, this passes the full point counts and lets the ratio
  // thin them, because both meshes read the same wave arrays.
  d.lowRes = MakePrimitive(WaterPatchGeometry::OceanPatch(s, nx, nz, ratio, Compressed()), false);
}

// Fills the shared cache with the water cells the camera sees and returns their number. The
// frustum's box limits the cells to visit, then each is tested against the water map and the
// frustum itself.
int pcVuvWater::BuildPatchCache(const VuvCamera& camera) {
  WaterDevice& d = Device();
  d.cacheSize = 0;
  const uint32_t size = VuvWater::m_waterMapSize;
  if (VuvWater::m_waterMap.empty() || size == 0) return 0;
  const VekBox& box = camera.GetFrustumBox();
  const auto cell = [size](float v, float centre) {
    const float c = VuvWater::m_patchesPerMeter * (v + centre);
    // Clamped while still a float, because converting a negative float to unsigned is undefined. A
    // box wholly beside the map gives equal start and end cells, so the loops do not run.
    return std::clamp(c, 0.0f, float(size));
  };
  const uint32_t x0 = uint32_t(std::floor(cell(box.min.x, VuvWater::m_worldCenterX)));
  // Rounded up because the end is exclusive. With 32 m patches and centre 512, v = -100 falls at
  // 12.875: as a maximum it gives 13 and cell 12 is still visited, as a minimum it gives 12.
  const uint32_t x1 = uint32_t(std::ceil(cell(box.max.x, VuvWater::m_worldCenterX)));
  const uint32_t z0 = uint32_t(std::floor(cell(box.min.z, VuvWater::m_worldCenterZ)));
  const uint32_t z1 = uint32_t(std::ceil(cell(box.max.z, VuvWater::m_worldCenterZ)));
  const float m = VuvWater::m_metersPerPatch;
  const VekVector3 half(m * 0.5f, (VuvWater::m_maxPatchHeight - VuvWater::m_minPatchHeight) * 0.5f, m * 0.5f);
  const auto& custom = VuvWater::m_CustomPatches;
  size_t cursor = 0;
  for (uint32_t z = z0; z < z1; ++z) {
    for (uint32_t x = x0; x < x1; ++x) {
      // The map is sampled at the middle of the cell, away from the borders where rounding could
      // pick a neighbour: for x = 3, 32 m patches and centre 512 that is 96 - 512 + 16 = -400.
      const float wx = float(x) * m - VuvWater::m_worldCenterX + half.x;
      const float wz = float(z) * m - VuvWater::m_worldCenterZ + half.z;
      if (VuvWater::GetMapEntry(wx, wz) == 0) continue;
      const VekVector3 low(float(x) * m - VuvWater::m_worldCenterX,
                           VuvWater::m_minPatchHeight + SurfaceHeight(), float(z) * m - VuvWater::m_worldCenterZ);
      if (camera.ClassifyXZBox(low + half, half) == -1) continue;
      // A full cache ends the scan, so the cells left out are the later ones in z, then x order,
      // not the farthest from the camera.
      if (d.cacheSize >= kPatchCacheSize) return d.cacheSize;
      // Cells are visited in rising order of this number, so one forward-moving cursor finds the
      // custom patches without a search; it needs m_CustomPatches sorted the same way. With size
      // 32, cell (5, 2) is 69. The 64-bit sum keeps large maps from wrapping.
      const uint64_t here = uint64_t(x) + uint64_t(size) * z;
      while (cursor < custom.size() && uint64_t(custom[cursor].x) + uint64_t(size) * custom[cursor].z < here) ++cursor;
      pcVuvPrimitive* own = nullptr;
      // The last test covers a device list shorter than the level's, as when rendering is off. A
      // null own makes the patch use the shared grid.
      if (cursor < custom.size() && custom[cursor].x == x && custom[cursor].z == z && cursor < d.custom.size()) {
        own = d.custom[cursor];
      }
      d.cache[d.cacheSize++] = {low, low + VekVector3(m, VuvWater::m_maxPatchHeight - VuvWater::m_minPatchHeight, m), own};
    }
  }
  return d.cacheSize;
}

// Entry point for the scene passes. In ocean mode only the far pass draws; plain water draws near
// or far or registers its reflection, and does nothing when the far and registration flags come
// together.
void pcVuvWater::Render(uint32_t flags) {
  if (VuvWater::m_waterMap.empty() || !VuvWater::IsDrawable()) return;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  if (VuvWater::m_waterMode != 0) {
    if ((flags & kFarScene) != 0) RenderFarOcean(*camera);
    return;
  }
  // At the highest detail a camera at or under the surface sees the water at the top of its
  // Fresnel range.
  if (GetDetail() == 2 && camera->GetMatrix().GetTranslation().y - SurfaceHeight() <= 0.0f) {
    // Set or reset on each call, as the range is static shader state: a camera rising out of the
    // water gets the level's own range back on its next pass.
    SetFresnel(1.0f, 1.0f);
  } else {
    SetFresnel(Clamp01(VuvWater::m_fresnelMin), Clamp01(VuvWater::m_fresnelMax));
  }
  if ((flags & kFarScene) != 0) {
    if ((flags & kRegisterReflection) == 0) RenderFar(*camera);
  } else if ((flags & kRegisterReflection) != 0) {
    RegisterReflection(*camera);
  } else {
    RenderNear(*camera);
  }
}
