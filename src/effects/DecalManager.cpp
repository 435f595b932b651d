#include "effects/DecalManager.h"

#include <algorithm>
#include <cmath>

#include "core/VekConfig.h"
#include "core/VekHash.h"
#include "core/VekError.h"
#include "effects/EffectKeys.h"
#include "effects/EffectVertexColor.h"
#include "effects/detail/EffectItems.h"
#include "effects/detail/EffectValues.h"
#include "render/RenderItem.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcVuvShader.h"
#include "world/VuvTerrain.h"

MemoryPool Decal::sMemoryPool("Decal");

namespace {

using effect_values::ColorByte;

// A decal whose half-size vector is shorter than this covers no ground worth drawing.
constexpr float kMinRadius = 0.001f;
// Decal vertices stand this far above the stored grid heights.
constexpr float kLift = 0.04f;
// Distance fade: full up to the first distance, nothing from the second on (metres).
constexpr float kFadeFull = 50.0f;
constexpr float kFadeEnd = 100.0f;
constexpr uint32_t kDecalFormat = 642;
constexpr uint32_t kDecalShaderFlags = 0x10004;
// Unlit, drawn at once in call order.
constexpr uint32_t kDrawFlags = RENDERITEM_UNLIT | RENDERITEM_IMMEDIATE;

// The grid index of a world coordinate along one axis; false when it lies too far out to
// index (or is not a number).
bool GridIndex(float world, float centre, int& index) {
  const float g = VuvTerrain::_fPointsPerMeter * (world + centre);
  if (!(std::fabs(g) < 1.0e6f)) return false;
  index = static_cast<int>(g);
  return true;
}

void FreeDecal(Decal* decal) {
  Decal::sMemoryPool.Delete(decal);
}

}  // namespace

// ---- DecalClass ----

DecalClass::DecalClass(VekConfig& config) {
  ReadConfig(config);
  const bool fixedFunction = VuvRenderer::pcGetRenderCaps().pipeline == 0;
  // A bump-textured class needs the programmable pipeline: without it the class gets no
  // shader and stays out of the manager's list, so none of its decals is placed.
  if (bumpTexture != 0 && fixedFunction) return;
  const uint32_t textures[2] = {texture, bumpTexture};
  mShader = pcVuvShader::Create(VekHash("Decal").Get(), kDecalFormat, textures, 2, kDecalShaderFlags,
                                VuvColor::WHITE, VuvColor::BLACK);
  if (DecalManager* manager = DecalManager::s_pInstance) manager->mClasses.Add(&mLink, this);
}

DecalClass::~DecalClass() {
  if (DecalManager* manager = DecalManager::s_pInstance) manager->mClasses.Remove(&mLink);
  while (Decal* decal = mDecals.First()) Remove(decal);
  if (mShader != nullptr) mShader->Release();
}

void DecalClass::Remove(Decal* decal) {
  mDecals.Remove(&decal->link);
  FreeDecal(decal);
}

void DecalClass::ReadConfig(VekConfig& config) {
  namespace k = effect_keys;
  // A lifetime that is not a number would keep every decal of the class for good.
  while (effect_items::NextFiniteItem(config, "decal class")) {
    const uint32_t n = config.GetCount();
    switch (config.GetKey()) {
      case k::kTexture:
        if (n >= 1) texture = VekHash(config.GetString(0)).Get();
        break;
      case k::kBumpTexture:
        if (n >= 1) bumpTexture = VekHash(config.GetString(0)).Get();
        break;
      case k::kColor:
        if (n < 3) {
          VEK_WARN("decal Color with %u values (3 or 4 wanted) passed over", n);
          break;
        }
        color = VuvColor(ColorByte(config.GetFloat(0)), ColorByte(config.GetFloat(1)),
                         ColorByte(config.GetFloat(2)), n >= 4 ? ColorByte(config.GetFloat(3)) : uint8_t(255));
        break;
      case k::kLifeTime:
        if (n >= 1) lifetime = config.GetFloat(0);
        break;
      case k::kFadeInTime:
        if (n >= 1) fadeInTime = config.GetFloat(0);
        break;
      case k::kFadeOutTime:
        if (n >= 1) fadeOutTime = config.GetFloat(0);
        break;
      case k::kMaxDecals:
        if (n >= 1) maxDecals = effect_values::ToInt(config.GetFloat(0));
        break;
      default:
        break;
    }
  }
}

// ---- DecalManager ----

DecalManager::~DecalManager() = default;

// The state's pools are dropped at its end (MemoryPool::DestroyAll), so every state builds
// the pool afresh here.
void DecalManager::Init() { Decal::sMemoryPool.Create(Decal::kPoolRecords, sizeof(Decal)); }

void DecalManager::ReleaseDecals() {
  if (s_pInstance == nullptr) return;
  for (DecalClass* c : s_pInstance->mClasses) {
    while (Decal* decal = c->mDecals.First()) c->Remove(decal);
  }
}

SKEffectClass* DecalManager::BuildClass(VekConfig& config) const { return new DecalClass(config); }

void DecalManager::AddPointDecal(uint32_t classHash, const VekVector3& position, float size) {
  if (sPointObserver) sPointObserver(classHash, position, size);
  VekMatrix placement;
  placement.Reset();
  placement.SetTranslation(position);
  AddDecal(classHash, placement, VekVector3(size, size, size));
}

void DecalManager::AddDirectionalDecal(uint32_t classHash, const VekVector3& position, const VekVector3& direction,
                                       float size) {
  if (sAddObserver) sAddObserver(classHash, position, direction, size);
  // X = Y x direction: a vertical or zero direction leaves no X axis, and no decal.
  const VekVector3 side = CrossProduct(gVectorUnitY, direction);
  const float sideLength = Length(side);
  const float length = Length(direction);
  if (!(sideLength > 1.0e-6f * length) || !(length > 0.0f)) return;
  const VekVector3 z = direction * (1.0f / length);
  const VekVector3 x = side * (1.0f / sideLength);
  VekMatrix placement;
  placement.Reset();
  placement.SetXAxis(x);
  placement.SetYAxis(CrossProduct(z, x));
  placement.SetZAxis(z);
  placement.SetTranslation(position);
  AddDecal(classHash, placement, VekVector3(size, size, size));
}

void DecalManager::AddDecal(uint32_t classHash, const VekMatrix& placement, const VekVector3& halfSize) {
  const float radius = Length(halfSize);
  if (!(radius >= kMinRadius)) return;
  MemoryPool& pool = Decal::sMemoryPool;
  if (!pool.IsBuilt() || pool.GetInUse() >= pool.GetCount()) return;
  SKEffectClass* found = SKEffect::FindEffectClass(classHash);
  if (found == nullptr || s_pInstance == nullptr) return;
  // Only decal classes are in the manager's list.
  DecalClass* decalClass = nullptr;
  for (DecalClass* c : s_pInstance->mClasses) {
    if (c == found) decalClass = c;
  }
  if (decalClass == nullptr || !decalClass->IsListed()) return;
  if (decalClass->mDecals.GetCount() >= decalClass->maxDecals) return;

  VuvColor color = decalClass->color;
  if (decalClass->bumpTexture != 0) {
    // The direction towards the sun in the decal's own frame, for per-pixel bump lighting.
    const VekVector3 l = placement.GetInverseFast().ApplyRotation(VuvRenderer::GetSunlightDirection() * -1.0f);
    auto byte = [](float v) { return ColorByte((v + 1.0f) * 127.99f); };
    color = VuvColor(byte(l.x), byte(l.z), byte(l.y), decalClass->color.a);
  }

  Decal* decal = pool.New<Decal>();
  if (decal == nullptr) return;
  decal->color = color;
  decal->centre = placement.GetTranslation();
  decal->radius = radius;
  if (!ComputeTerrainDecal(decal, placement, halfSize)) {
    FreeDecal(decal);
    return;
  }
  decalClass->mDecals.Add(&decal->link, decal);
}

bool DecalManager::ComputeTerrainDecal(Decal* decal, const VekMatrix& placement, const VekVector3& halfSize) {
  if (!VuvTerrain::HasGrid()) return false;
  const VekVector3 c = placement.GetTranslation();
  const float h = VuvTerrain::GetInterpolatedHeight(c.x, c.z);
  if (!(std::fabs(h - c.y) <= halfSize.y)) return false;
  if (VuvTerrain::SphereIntersectHole(c, decal->radius)) return false;

  const VekVector3& X = placement.GetXAxis();
  const VekVector3& Z = placement.GetZAxis();
  const float sx = halfSize.x, sz = halfSize.z;
  const float ex = sx * std::fabs(X.x) + sz * std::fabs(Z.x);
  const float ez = sx * std::fabs(X.z) + sz * std::fabs(Z.z);
  int i0, i1, j0, j1;
  if (!GridIndex(c.x - ex, VuvTerrain::_fTerrainCenterX, i0) || !GridIndex(c.x + ex, VuvTerrain::_fTerrainCenterX, i1) ||
      !GridIndex(c.z - ez, VuvTerrain::_fTerrainCenterZ, j0) || !GridIndex(c.z + ez, VuvTerrain::_fTerrainCenterZ, j1)) {
    return false;
  }
  const int64_t columns = int64_t(i1) - i0 + 2;
  const int64_t rows = int64_t(j1) - j0 + 2;
  // The strip's indices are 16 bits: a decal's own mesh stays far below their reach.
  if (columns < 2 || rows < 2 || columns * rows > Decal::kMaxVertices) return false;

  const float mpp = VuvTerrain::_fMetersPerPoint;
  const bool enabled = VuvTerrain::_bEnable;
  decal->vertexCount = uint32_t(columns * rows);
  decal->indexCount = uint32_t(2 * columns * (rows - 1));
  decal->vertices.resize(decal->vertexCount);
  decal->indices.resize(decal->indexCount);
  uint8_t colorBytes[4];
  WriteVertexColor(colorBytes, decal->color);
  for (int b = 0; b < rows; ++b) {
    for (int a = 0; a < columns; ++a) {
      const int i = i0 + a, j = j0 + b;
      Decal::DecalVertex& v = decal->vertices[size_t(b * columns + a)];
      v.x = float(i) * mpp - VuvTerrain::_fTerrainCenterX;
      v.z = float(j) * mpp - VuvTerrain::_fTerrainCenterZ;
      v.y = (enabled ? VuvTerrain::GridHeight(i, j) : VuvTerrain::kOffHeight) + kLift;
      std::copy(colorBytes, colorBytes + 4, v.color);
      const float dx = v.x - c.x, dz = v.z - c.z;
      v.u = 0.5f * (1.0f + (dx * X.x + dz * X.z) / sx);
      v.v = 0.5f * (1.0f - (dx * Z.x + dz * Z.z) / sz);
    }
  }
  // Serpentine rows: a row runs towards +X on odd absolute grid rows, towards -X on even ones.
  uint16_t* out = decal->indices.data();
  for (int b = 0; b + 1 < rows; ++b) {
    const bool increasing = ((j0 + b) & 1) != 0;
    for (int k = 0; k < columns; ++k) {
      const int a = increasing ? k : int(columns) - 1 - k;
      *out++ = uint16_t(b * columns + a);
      *out++ = uint16_t((b + 1) * columns + a);
    }
  }
  return true;
}

void DecalManager::Update(float dt) {
  for (DecalClass* c : mClasses) {
    for (auto it = c->mDecals.Begin(); Decal* decal = it;) {
      ++it;  // the next one, before this one may go
      decal->age += dt;
      if (c->fadeInTime > 0.0f && decal->age < c->fadeInTime) {
        decal->color.a = ColorByte(255.0f * decal->age / c->fadeInTime);
      } else if (decal->age > c->lifetime) {
        c->Remove(decal);
      } else {
        const float rest = c->lifetime - decal->age;
        if (rest < c->fadeOutTime) decal->color.a = ColorByte(255.0f * rest / c->fadeOutTime);
      }
    }
  }
}

void DecalManager::Render(uint32_t flags) const {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  for (DecalClass* c : mClasses) {
    c->visibleVertices = c->visibleIndices = c->visibleDecals = 0;
    for (Decal* decal : c->mDecals) {
      decal->viewClass = camera ? camera->ClassifySphere(decal->centre, decal->radius, -1.0f) : -1;
      decal->distanceFade = 0.0f;
      if (decal->viewClass == -1) continue;
      const float d = Length(decal->centre - camera->GetMatrix().GetTranslation());
      if (!(d < kFadeEnd)) continue;
      c->visibleVertices += int32_t(decal->vertexCount);
      c->visibleIndices += int32_t(decal->indexCount);
      c->visibleDecals += 1;
      decal->distanceFade = std::clamp((kFadeEnd - d) / (kFadeEnd - kFadeFull), 0.0f, 1.0f);
    }
  }
  PlatformRender(flags);
}

namespace {

// One joined strip of a class, built up decal by decal and handed over when full or done.
struct StripBuilder {
  std::vector<Decal::DecalVertex> vertices;
  std::vector<uint16_t> indices;

  void Clear() {
    vertices.clear();
    indices.clear();
  }
  // Appends the decal: its vertices with its colour at the faded alpha, its indices joined to
  // the strip by repeating its first and last one.
  void Append(const Decal& decal) {
    const uint32_t base = uint32_t(vertices.size());
    const VuvColor faded(decal.color, uint8_t(float(decal.color.a) * decal.distanceFade));
    uint8_t bytes[4];
    WriteVertexColor(bytes, faded);
    for (const Decal::DecalVertex& v : decal.vertices) {
      vertices.push_back(v);
      std::copy(bytes, bytes + 4, vertices.back().color);
    }
    indices.push_back(uint16_t(decal.indices.front() + base));
    for (uint16_t index : decal.indices) indices.push_back(uint16_t(index + base));
    indices.push_back(indices.back());
  }
};

}  // namespace

void DecalManager::PlatformRender(uint32_t flags) const {
  if (flags & RENDER_REFLECTION) return;
  static StripBuilder strip;
  auto submit = [](const DecalClass& c) {
    if (strip.vertices.empty()) return;
    if (sStripObserver) sStripObserver(c, strip.vertices, strip.indices);
    if (c.mShader != nullptr) {
      pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kDecalFormat,
                                                    sizeof(Decal::DecalVertex), uint32_t(strip.vertices.size()),
                                                    uint32_t(strip.indices.size()), false);
      if (prim == nullptr) {
        strip.Clear();
        return;
      }
      void* vertices = prim->BeginVertexData();
      uint16_t* indices = prim->BeginIndexData();
      if (vertices != nullptr && indices != nullptr) {
        std::copy(strip.vertices.begin(), strip.vertices.end(), static_cast<Decal::DecalVertex*>(vertices));
        std::copy(strip.indices.begin(), strip.indices.end(), indices);
      }
      prim->EndVertexData();
      prim->EndIndexData();
      if (vertices != nullptr && indices != nullptr) {
        VuvRenderer::pcRenderPrimitive(prim, c.mShader, gMatrixIdentity, VuvColor::WHITE, kDrawFlags, nullptr, 0,
                                       nullptr, false);
      }
      prim->Release();
    }
    strip.Clear();
  };
  for (DecalClass* c : mClasses) {
    if (c->visibleVertices == 0) continue;
    strip.Clear();
    for (Decal* decal : c->mDecals) {
      if (decal->viewClass == -1 || !(decal->distanceFade > 0.0f)) continue;
      // A strip that would pass the 16-bit indices goes out first and a new one starts.
      if (strip.vertices.size() + decal->vertexCount > kMaxStripVertices) submit(*c);
      strip.Append(*decal);
    }
    submit(*c);
  }
}
