// The terrain's render patches: the PCHS reader, the option refresh and the per-frame draw.
// Every count from the chunk is held to its chunk and its table before anything is made; a
// refused piece leaves its pass (or low-res record) without a primitive, which drawing skips.

#include "world/TerrainRenderable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/VekError.h"
#include "core/VekMemChunk.h"
#include "render/RenderItem.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcTerrainShader.h"
#include "world/TerrainFormat.h"
#include "world/VuvTerrain.h"

namespace tf = terrain_format;

namespace {

constexpr uint32_t kMaxLowResPerSide = 256;
// The share of the far terrain's side over which it fades out along its border.
constexpr float kFarEdgeShare = 0.125f;

// The option byte of a terrain shader; other kinds (a test's stand-in) have none.
pcTerrainShader* AsTerrain(pcVuvShader* shader) {
  if (shader == nullptr || shader->GetRenderTypeHash() != pcTerrainShader::s_uiRenderTypeHash) return nullptr;
  return static_cast<pcTerrainShader*>(shader);
}
void SetOption(pcVuvShader* shader, uint8_t bits, bool on) {
  if (pcTerrainShader* t = AsTerrain(shader)) t->m_ucFlags = uint8_t(on ? (t->m_ucFlags | bits) : (t->m_ucFlags & ~bits));
}

void ReleaseTerrainObject(auto*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

void DrawTerrainPrimitive(pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world, uint32_t flags) {
  if (TerrainRenderable::sDraw != nullptr) {
    TerrainRenderable::sDraw(prim, shader, world, VuvColor::WHITE, flags);
  } else {
    VuvRenderer::pcRenderPrimitive(prim, shader, world, VuvColor::WHITE, flags, nullptr, 0, nullptr, false);
  }
}

// A layer's texture-coordinate planes by its orientation code (an unknown code as 0).
void LayerPlanes(uint8_t code, float s, VekVector4& u, VekVector4& v) {
  static constexpr int8_t kAxes[12][2][2] = {
      // {axis of U, sign}, {axis of V, sign}
      {{0, 1}, {2, 1}}, {{0, 1}, {1, 1}}, {{1, 1}, {2, 1}}, {{2, 1}, {0, 1}},
      {{1, 1}, {0, 1}}, {{2, 1}, {1, 1}}, {{0, -1}, {2, 1}}, {{0, -1}, {1, 1}},
      {{1, -1}, {2, 1}}, {{2, -1}, {0, 1}}, {{1, -1}, {0, 1}}, {{2, -1}, {1, 1}},
  };
  const auto& row = kAxes[code < 12 ? code : 0];
  u = VekVector4(0.0f, 0.0f, 0.0f, 0.0f);
  v = VekVector4(0.0f, 0.0f, 0.0f, 0.0f);
  u[row[0][0]] = float(row[0][1]) * s;
  v[row[1][0]] = float(row[1][1]) * s;
}

// One VBUF as read: its header and where its vertices lie in the chunk's memory.
struct VertexData {
  uint32_t count = 0, stride = 0, format = 0;
  const uint8_t* bytes = nullptr;
  std::vector<uint16_t> indices;  // its own IBUF, when one was taken
  bool ownIndices = false;
};

bool ReadVertexHeader(VekMemChunk& c, VertexData& out) {
  out.count = c.Read32();
  out.stride = c.Read32();
  out.format = c.Read32();
  VEK_FAIL_COND_V(c.Failed(), false, "terrain: VBUF header is short; skipped");
  VEK_FAIL_COND_V(out.stride == 0 || uint64_t(out.count) * out.stride > c.Remaining(), false,
                  "terrain: VBUF of %u x %u bytes holds %zu; skipped", out.count, out.stride, c.Remaining());
  VEK_FAIL_COND_V(out.count > 0x10000u, false, "terrain: VBUF of %u vertices is beyond 16-bit indices; skipped",
                  out.count);
  out.bytes = c.GetData().data() + tf::kVertexBufferHeaderBytes;
  return true;
}

// An IBUF: its indices, refused (false) when short or when one passes vertexCount.
bool ReadIndices(VekMemChunk& c, uint32_t vertexCount, std::vector<uint16_t>& out) {
  const uint32_t count = c.Read32();
  VEK_FAIL_COND_V(c.Failed() || count > c.Remaining() / 2, false, "terrain: IBUF of %u indices holds %zu; skipped",
                  count, c.Remaining() / 2);
  out.resize(count);
  for (uint16_t& i : out) i = uint16_t(c.Read16());
  for (uint16_t i : out) {
    VEK_FAIL_COND_V(i >= vertexCount, false, "terrain: index %u beyond %u vertices; IBUF refused", unsigned(i),
                    vertexCount);
  }
  return true;
}

bool IndicesFit(const std::vector<uint16_t>& indices, uint32_t vertexCount) {
  return std::all_of(indices.begin(), indices.end(), [&](uint16_t i) { return i < vertexCount; });
}

pcVuvIndexBuffer* MakeIndexBuffer(const std::vector<uint16_t>& indices, uint32_t& start) {
  pcVuvIndexBuffer* buffer = pcVuvIndexBuffer::Create(uint32_t(indices.size()), true, true);
  start = 0;
  if (uint16_t* at = buffer->Lock(uint32_t(indices.size()), start)) {
    std::memcpy(at, indices.data(), indices.size() * 2);
    buffer->Unlock();
  }
  return buffer;
}

// Where the programs' first passes are stored: blocks of whole patches of at most 65536
// vertices, so that one strip of 16-bit indices can join any patches of a block.
struct VertexBlocks {
  std::vector<pcVuvVertexBuffer*>& blocks;
  size_t patchesLeft = 1;      // patches still to read, to size a new block by
  std::vector<uint32_t> used;  // vertices given out of each block
  // The block that takes count vertices of the stride, with one reference for the caller.
  pcVuvVertexBuffer* Take(uint32_t count, uint32_t stride) {
    if (!blocks.empty() && blocks.back()->GetStride() == stride &&
        used.back() + count <= blocks.back()->GetCapacity()) {
      used.back() += count;
      blocks.back()->AddRef();
      return blocks.back();
    }
    const size_t fit = std::max<size_t>(1, 0x10000u / std::max<uint32_t>(count, 1));
    const uint32_t capacity = uint32_t(std::min(fit, std::max<size_t>(patchesLeft, 1))) * count;
    pcVuvVertexBuffer* made = pcVuvVertexBuffer::Create(capacity, stride, true, false);
    if (made == nullptr) return nullptr;
    blocks.push_back(made);
    used.push_back(count);
    made->AddRef();
    return made;
  }
};

// A strip primitive over a copy of the vertices in a shared static buffer (or a block) and its own indices
// or the shared ones (common, with its start), plain positions moved by `offset` in x and z.
// Null when the data cannot form one.
pcVuvPrimitive* MakeStrip(const VertexData& v, pcVuvIndexBuffer* common, uint32_t commonStart,
                          const std::vector<uint16_t>& commonData, const VekBox& box,
                          const VekVector3& offset = VekVector3(0.0f, 0.0f, 0.0f), VertexBlocks* blocks = nullptr) {
  if (v.count == 0) return nullptr;
  if (!v.ownIndices && (common == nullptr || !IndicesFit(commonData, v.count))) {
    VEK_WARN("terrain: a pass of %u vertices has no indices that fit it (its own IBUF or the "
             "shared COMN); not drawn",
             v.count);
    return nullptr;
  }
  pcVuvVertexBuffer* vb =
      blocks != nullptr ? blocks->Take(v.count, v.stride) : pcVuvVertexBuffer::Create(v.count, v.stride, true, true);
  if (vb == nullptr) return nullptr;
  uint32_t startVertex = 0;
  if (void* at = vb->Lock(v.count, startVertex)) {
    std::memcpy(at, v.bytes, size_t(v.count) * v.stride);
    pcVuvVertexBuffer::Swap(at, v.count * v.stride, v.stride, v.format);
    if ((offset.x != 0.0f || offset.z != 0.0f) && (v.format & tf::kCompressedBits) == 0 && v.stride >= 12) {
      auto* bytes = static_cast<uint8_t*>(at);
      for (uint32_t i = 0; i < v.count; ++i) {
        for (int axis : {0, 2}) {
          float f;
          std::memcpy(&f, bytes + size_t(i) * v.stride + 4 * axis, 4);
          f += offset[axis];
          std::memcpy(bytes + size_t(i) * v.stride + 4 * axis, &f, 4);
        }
      }
    }
    vb->Unlock();
  }
  pcVuvPrimitive* prim = nullptr;
  if (v.ownIndices) {
    uint32_t start = 0;
    pcVuvIndexBuffer* ib = MakeIndexBuffer(v.indices, start);
    prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip,
                                  pcVuvPrimitive::PrimitiveCount(pcVuvPrimitive::kTriangleStrip, uint32_t(v.indices.size())),
                                  v.format, v.count, startVertex, vb, start, ib);
    ib->Release();
  } else {
    prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip,
                                  pcVuvPrimitive::PrimitiveCount(pcVuvPrimitive::kTriangleStrip, uint32_t(commonData.size())),
                                  v.format, v.count, startVertex, vb, commonStart, common);
  }
  vb->Release();
  prim->SetBoundingBox(box);
  return prim;
}

// Compressed vertices in the plain layout. Neither pipeline can take 16-bit positions: the
// programs place every vertex by the fixed-function transform of the stored position (so that
// their depth matches a fixed-function depth pre-pass to the bit), and that transform cannot scale
// them into their box: the fourth value is 0, so no matrix moves them. They are decoded here, with
// the device's rule for the primitive's box: a value q stands for centre + q (max - min) / 65534,
// which puts -32767 and 32767 on the box's faces exactly, so neighbouring patches meet without a
// seam. A compressed normal's bytes b (B, G, R: z, y, x) stand for 2 b / 255 - 1.
struct DecodedVertices {
  VertexData plain;
  std::vector<uint8_t> bytes;  // plain.bytes points here
};

// False (nothing decoded) for a layout the terrain does not store: only 16-bit xyz positions and
// byte normals are decoded, every element after them copied as it is.
// Positions come out from `origin` (the world's, or the patch corner its matrix moves them to).
bool DecodeCompressed(const VertexData& v, const VekBox& box, const VekVector3& origin, DecodedVertices& out) {
  const uint32_t f = v.format;
  const bool normal = (f & RVF_NORMAL) != 0, packedNormal = (f & tf::kCompressedNormal) != 0;
  const uint32_t head = 8 + (normal ? (packedNormal ? 4u : 12u) : 0u);
  const bool decodable = (f & RVF_POSITIONMASK) == 2 && (f & (RVF_WEIGHTMASK | RVF_TANGENTS)) == 0 &&
                         (f & tf::kCompressedBits & ~(tf::kCompressedPosition | tf::kCompressedNormal)) == 0 &&
                         (normal || !packedNormal) && v.stride >= head;
  VEK_FAIL_COND_V(!decodable, false, "terrain: compressed vertices of format 0x%x (%u bytes) cannot be decoded; not drawn",
                  f, v.stride);
  const uint32_t tail = v.stride - head;
  const uint32_t stride = 12 + (normal ? 12u : 0u) + tail;
  out.bytes.resize(size_t(v.count) * stride);
  for (uint32_t i = 0; i < v.count; ++i) {
    const uint8_t* in = v.bytes + size_t(i) * v.stride;
    uint8_t* at = out.bytes.data() + size_t(i) * stride;
    float p[3];
    for (int a = 0; a < 3; ++a) {
      int16_t q;
      std::memcpy(&q, in + 2 * a, 2);
      // In double and rounded once, so that the faces come out as the box's own floats (less
      // the origin): a patch's edge lies where its neighbour's does.
      const double t = (double(q) + 32767.0) / 65534.0;
      p[a] = float(double(box.min[a]) - double(origin[a]) + t * (double(box.max[a]) - double(box.min[a])));
    }
    std::memcpy(at, p, 12);
    at += 12;
    if (packedNormal) {
      const float n[3] = {in[10] / 127.5f - 1.0f, in[9] / 127.5f - 1.0f, in[8] / 127.5f - 1.0f};
      std::memcpy(at, n, 12);
      at += 12;
    } else if (normal) {
      std::memcpy(at, in + 8, 12);
      at += 12;
    }
    std::memcpy(at, in + head, tail);
  }
  out.plain = v;
  out.plain.format = f & ~(tf::kCompressedPosition | tf::kCompressedNormal);
  out.plain.stride = stride;
  out.plain.bytes = out.bytes.data();
  return true;
}

// The primitive of a pass as MakeStrip makes it, its positions from `origin`, where the draw's
// matrix puts them (the world's origin, or the patch's corner on the fixed-function pipeline).
// Plain positions are stored from `stored` and moved; compressed ones are decoded first, for no
// pipeline draws them as they are.
pcVuvPrimitive* MakePassStrip(const VertexData& v, pcVuvIndexBuffer* common, uint32_t commonStart,
                              const std::vector<uint16_t>& commonData, const VekBox& box,
                              const VekVector3& stored = VekVector3(0.0f, 0.0f, 0.0f),
                              const VekVector3& origin = VekVector3(0.0f, 0.0f, 0.0f),
                              VertexBlocks* blocks = nullptr) {
  if ((v.format & tf::kCompressedBits) == 0) {
    return MakeStrip(v, common, commonStart, commonData, box, stored - origin, blocks);
  }
  DecodedVertices d;
  if (!DecodeCompressed(v, box, origin, d)) return nullptr;
  return MakeStrip(d.plain, common, commonStart, commonData, box, VekVector3(0.0f, 0.0f, 0.0f), blocks);
}

bool SameLights(const VuvLightingState& a, const VuvLightingState& b) {
  for (int i = 0; i < VuvLightingState::kMaxLights; ++i) {
    if (a.m_apLights[i] != b.m_apLights[i]) return false;
  }
  auto same = [](const VuvColorValue& x, const VuvColorValue& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
  };
  return a.m_colorAmbient.r == b.m_colorAmbient.r && a.m_colorAmbient.g == b.m_colorAmbient.g &&
         a.m_colorAmbient.b == b.m_colorAmbient.b && a.m_colorAmbient.a == b.m_colorAmbient.a &&
         same(a.m_acolorvalueDirectionalAmbient[0], b.m_acolorvalueDirectionalAmbient[0]) &&
         same(a.m_acolorvalueDirectionalAmbient[1], b.m_acolorvalueDirectionalAmbient[1]) &&
         a.m_fSunlightFactor == b.m_fSunlightFactor;
}

// Columns or rows from first to last inclusive, walked in the given direction.
struct TerrainWalk {
  int first, last, step;
  TerrainWalk(int lo, int hi, bool descending) : first(descending ? hi : lo), last(descending ? lo : hi), step(descending ? -1 : 1) {}
  template <typename F>
  void Each(F&& f) const {
    for (int i = first;; i += step) {
      f(i);
      if (i == last) break;
    }
  }
};

}  // namespace

TerrainRenderable& TerrainRenderable::Get() {
  static TerrainRenderable instance;
  return instance;
}

TerrainRenderable::TerrainRenderable() { Init(); }
TerrainRenderable::~TerrainRenderable() { Deinit(); }

void TerrainRenderable::Init() {
  mPatches.clear();
  mLowRes.clear();
  mCommonIndices = nullptr;
  mCommonData.clear();
  mLowResShader = nullptr;
  mPixelLitShader = nullptr;
  mFarDetailOn = false;
  mFarDistance = 0.0f;
  mLowResSize = 0.0f;
  mLowResSecond = mLowResPerSide = 0;
  mLowResDensity = 0.0f;
  mDetailDistance = 32.0f;
  mBumpDetailOn = false;
  mBumpDetailTexture = 0;
  mBumpDetailScale = 1.0f;
  mBumpDetailStrength = 0.5f;
  mPixelLighting = false;
  mLastLighting = -1;
  mLastBump = 0;
  mNearFormat = 0;
  mBlocks.clear();
  mJoinedIndices = nullptr;
  mVisible.clear();
  mJoined.clear();
  mJoinedFrame = 0;
}

void TerrainRenderable::Deinit() {
  for (Patch& p : mPatches) {
    for (uint32_t i = 0; i < 3; ++i) {
      ReleaseTerrainObject(p.prims[i]);
      ReleaseTerrainObject(p.shaders[i]);
    }
  }
  mPatches.clear();
  for (LowResPatch& l : mLowRes) ReleaseTerrainObject(l.prim);
  mLowRes.clear();
  ReleaseTerrainObject(mCommonIndices);
  mCommonData.clear();
  ReleaseTerrainObject(mLowResShader);
  ReleaseTerrainObject(mPixelLitShader);
  for (pcVuvPrimitive*& p : mJoined) ReleaseTerrainObject(p);
  mJoined.clear();
  mVisible.clear();
  for (pcVuvVertexBuffer*& b : mBlocks) ReleaseTerrainObject(b);
  mBlocks.clear();
  ReleaseTerrainObject(mJoinedIndices);
}

void TerrainRenderable::Read(VekMemChunk& chunk) {
  Deinit();
  mLowResSize = 0.0f;
  mLowResSecond = mLowResPerSide = 0;
  mLowResDensity = 0.0f;
  mDetailDistance = 32.0f;
  mPixelLighting = false;
  mFarDetailOn = false;
  mLastLighting = -1;
  mNearFormat = 0;
  VEK_FAIL_COND(VuvTerrain::_iNumPatches <= 0, "terrain: render patches without a grid; skipped");
  mPatches.assign(size_t(VuvTerrain::_iNumPatches), Patch{});

  const bool make = !SKRenderer::sNoRender;
  const uint32_t mode = VuvRenderer::pcGetGeometryMode();
  const bool programmable = pcTerrainShader::RunsPrograms();
  const float mpp = VuvTerrain::_fMetersPerPoint, ppm = VuvTerrain::_fPointsPerMeter;

  for (int l = 0; l < VuvTerrain::_iNumLayers; ++l) {
    const float metres = VuvTerrain::_fLayerMetersPerTexture[l];
    // Repeats per metre: a scale that is not a number, 0, or so small that its inverse is not
    // finite leaves the layer unmapped rather than its coordinates infinite.
    const float inverse = metres != 0.0f ? 1.0f / metres : 0.0f;
    const float s = std::isfinite(metres) && std::isfinite(inverse) ? inverse : 0.0f;
    VekVector4 u, v;
    LayerPlanes(VuvTerrain::_uiLayerTextureOrientation[l], s, u, v);
    pcTerrainShader::_InitLayer(l, VuvTerrain::_uiLayerTextureHash[l], u, v);
  }
  mDetailDistance = std::clamp(float(VuvTerrain::_iPatchPointsPerDimension) * mpp, 16.0f, 48.0f);
  pcTerrainShader::_InitDetail(VuvTerrain::_uiDetailTextureHash, VekVector4(ppm, 0.0f, 0.0f, 0.0f),
                               VekVector4(0.0f, 0.0f, ppm, 0.0f), mDetailDistance);

  const int ppd = VuvTerrain::_iPatchPointsPerDimension;
  VertexBlocks blocks{mBlocks, 1, {}};
  const uint32_t warnings = VuvWarning::GetWarningCount();  // what was said before the walk
  size_t next = 0;
  int undescribed = 0, empty = 0;  // patches without INFO, and without any vertices
  int leaning = 0;                 // passes of the layout drawn that rely on the shared strip
  while (chunk.HasNextChild()) {
    VekMemChunk c = chunk.ReadNextChild();
    if (!c.IsValid()) break;
    if (c.GetId() == tf::kTagCommon) {
      while (c.HasNextChild()) {
        VekMemChunk ib = c.ReadNextChild();
        if (!ib.IsValid()) break;
        if (ib.GetId() != tf::kTagIndices) continue;
        std::vector<uint16_t> indices;
        if (!ReadIndices(ib, 0x10000u, indices)) continue;
        mCommonData = std::move(indices);
        ReleaseTerrainObject(mCommonIndices);
        if (make) mCommonIndices = MakeIndexBuffer(mCommonData, mCommonStart);
      }
    } else if (c.GetId() == tf::kTagPatch) {
      if (next >= mPatches.size()) {
        VEK_WARN("terrain: PTCH beyond the %zu render patches; ignored", mPatches.size());
        continue;
      }
      Patch& patch = mPatches[next];
      const int index = int(next++);
      uint32_t layers[tf::kMaxPatchLayers] = {0, 0, 0, 0};
      int numLayers = 0;
      int16_t exponent = 0;
      std::vector<VertexData> taken;
      uint32_t plainSeen = 0;
      bool described = false, filled = false;
      while (c.HasNextChild()) {
        VekMemChunk part = c.ReadNextChild();
        if (!part.IsValid()) break;
        if (part.GetId() == tf::kTagInfo) {
          described = true;
          int n = int8_t(part.Read8());
          if (n < 0) n = 0;
          if (n > tf::kMaxPatchLayers) VEK_WARN("terrain: patch of %d layers keeps %d", n, tf::kMaxPatchLayers);
          for (int i = 0; i < n; ++i) {
            const uint8_t layer = part.Read8();
            if (i < tf::kMaxPatchLayers && layer < 16) layers[i] = layer;
          }
          patch.minHeight = part.Read16();
          patch.maxHeight = part.Read16();
          exponent = part.Read16();
          if (part.Failed()) {
            VEK_WARN("terrain: patch INFO is short");
            patch.minHeight = patch.maxHeight = 0;
            exponent = 0;
            n = 0;
          }
          numLayers = std::min(n, tf::kMaxPatchLayers);
        } else if (part.GetId() == tf::kTagVertices) {
          filled = true;
          VertexData v;
          if (!ReadVertexHeader(part, v)) continue;
          const bool plain = (v.format & tf::kCompressedBits) == 0;
          if (plain) ++plainSeen;
          if (plain != (mode == 0)) continue;
          if (taken.size() == size_t(tf::kMaxPatchPasses)) {
            VEK_WARN("terrain: a patch's VBUF beyond %d passes; ignored", tf::kMaxPatchPasses);
            continue;
          }
          taken.push_back(std::move(v));
        } else if (part.GetId() == tf::kTagIndices) {
          if (taken.empty()) {
            VEK_WARN("terrain: IBUF before a patch's vertices; ignored");
            continue;
          }
          if (taken.size() != plainSeen) continue;  // the indices of a layout not drawn
          VertexData& v = taken.back();
          v.ownIndices = ReadIndices(part, v.count, v.indices);
          if (!v.ownIndices) v.indices.clear();
        }
      }
      for (const VertexData& v : taken) leaning += v.ownIndices ? 0 : 1;
      undescribed += described ? 0 : 1;
      empty += filled ? 0 : 1;
      const uint32_t passes = programmable ? 1u : (numLayers <= 2 ? 1u : uint32_t(numLayers - 1));
      patch.numPasses = passes;
      const int px = index & VuvTerrain::_iPatchesPerDimensionMask;
      const int pz = index >> VuvTerrain::_iPatchesPerDimensionLog2;
      const float side = float(ppd) * mpp;
      VekBox box;
      box.min = VekVector3(float(px) * side - VuvTerrain::_fTerrainCenterX, VuvTerrain::_fHeightScale * float(patch.minHeight),
                           float(pz) * side - VuvTerrain::_fTerrainCenterZ);
      box.max = VekVector3(box.min.x + side,
                           VuvTerrain::_fHeightScale * (float(patch.minHeight) + std::ldexp(65535.0f, -std::clamp<int>(exponent, -64, 64))),
                           box.min.z + side);
      if (!make) continue;
      // Plain positions lie from the patch's corner, where the fixed-function draw's matrix puts
      // them (DrawPatch); the programs draw every patch in place, from the world's origin.
      const VekVector3 corner(box.min.x, 0.0f, box.min.z);
      const VekVector3 origin = programmable ? VekVector3(0.0f, 0.0f, 0.0f) : corner;
      blocks.patchesLeft = mPatches.size() - size_t(index);
      for (uint32_t p = 0; p < passes && p < taken.size(); ++p) {
        patch.prims[p] = MakePassStrip(taken[p], mCommonIndices, mCommonStart, mCommonData, box, corner, origin,
                                       programmable && p == 0 ? &blocks : nullptr);
        if (patch.prims[p] == nullptr) continue;
        if (p == 0 && taken[0].ownIndices) patch.ownStrip = taken[0].indices;
        // The layout as drawn, which decoding changes.
        const uint32_t format = patch.prims[p]->GetFormatFlags();
        if (p == 0) {
          if (mNearFormat == 0) mNearFormat = format;
          // The programs blend the layers past the second by the weights in the vertex colour;
          // vertices without it blend two.
          const bool weighted = (format & tf::kLayerWeights) != 0;
          const uint32_t count = ((!programmable || !weighted) && numLayers >= 2) ? 2u : uint32_t(numLayers);
          patch.shaders[0] = pcVuvShader::Create(kTerrainShader, format, layers, count, 0, VuvColor::WHITE,
                                                 VuvColor::BLACK);
        } else {
          patch.shaders[p] = pcVuvShader::Create(kTerrainShader, format, &layers[p + 1], 1, 0,
                                                 VuvColor::WHITE, VuvColor::BLACK);
          SetOption(patch.shaders[p], kOptionSecondPass | kOptionLaterPass, false);
          SetOption(patch.shaders[p], p == 1 ? kOptionSecondPass : kOptionLaterPass, true);
        }
      }
    } else if (c.GetId() == tf::kTagLowRes) {
      ReadLowRes(c, mode, make);
    }
  }
  // A missing or undescribed patch stands flat and draws nothing: said once for the chunk,
  // and not again when the walk already said what was wrong.
  const bool unsaid = VuvWarning::GetWarningCount() == warnings;
  if (unsaid && next < mPatches.size()) {
    VEK_WARN("terrain: %zu of %zu render patches read", next, mPatches.size());
  } else if (unsaid && undescribed + empty > 0) {
    VEK_WARN("terrain: %d render patches without INFO, %d without vertices (VBUF)", undescribed,
             empty);
  } else if (unsaid && leaning > 0 && mCommonData.empty()) {
    VEK_WARN("terrain: %d render patch passes without the shared indices (COMN); not drawn",
             leaning);
  }

  if (make && !mBlocks.empty()) {
    // Room for every patch's strip and its joins in both passes, four times a frame (the view,
    // its reflection and more), within 8 MB.
    size_t joined = 0;
    for (const Patch& p : mPatches) joined += (p.ownStrip.empty() ? mCommonData.size() : p.ownStrip.size()) + 4;
    mJoinedIndices = pcVuvIndexBuffer::Create(uint32_t(std::min<size_t>(joined * 8, size_t(1) << 22)), false, false);
  }
  if (make) {
    // The far terrain's compressed vertices are drawn decoded, like every other.
    mLowResShader = pcVuvShader::Create(kTerrainShader, tf::kFormatFar, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
    SetOption(mLowResShader, kOptionLowRes, true);
    SetOption(mLowResShader, kOptionDetail, mFarDetailOn);
  }
}

void TerrainRenderable::ReadLowRes(VekMemChunk& lowr, uint32_t mode, bool make) {
  VekBox box;
  bool haveInfo = false;
  const uint32_t warnings = VuvWarning::GetWarningCount();  // what was said before it
  size_t read = 0;   // low-res patches read
  int leaning = 0;   // of them, those drawn with a shared strip that is missing
  int unboxed = 0;   // of them, those without the "INFO" of their box
  while (lowr.HasNextChild()) {
    VekMemChunk c = lowr.ReadNextChild();
    if (!c.IsValid()) break;
    if (c.GetId() == tf::kTagInfo) {
      const uint32_t l = c.Read32();
      const uint32_t second = c.Read32();
      const float size = c.ReadFloat(), minY = c.ReadFloat(), maxY = c.ReadFloat();
      // The heights bound the box every far primitive decodes its positions in: numbers too.
      if (c.Failed() || l == 0 || l > kMaxLowResPerSide || !std::isfinite(size) || size <= 0.0f ||
          !std::isfinite(minY) || !std::isfinite(maxY)) {
        VEK_WARN("terrain: LOWR INFO (%u per side) refused", l);
        continue;
      }
      for (LowResPatch& r : mLowRes) ReleaseTerrainObject(r.prim);
      mLowResPerSide = l;
      mLowResSecond = second;
      mLowResSize = size;
      mLowResDensity = float(l) * float(second) / size;
      box.min = VekVector3(-VuvTerrain::_fTerrainCenterX, minY, -VuvTerrain::_fTerrainCenterZ);
      box.max = VekVector3(size - VuvTerrain::_fTerrainCenterX, maxY, size - VuvTerrain::_fTerrainCenterZ);
      // The terrain fades out over the outer eighth of its side (the near terrain into the far
      // scene, the far terrain into the sky).
      pcTerrainShader::_InitFarEdge(box.min.x, box.min.z, box.max.x, box.max.z, kFarEdgeShare * size);
      mLowRes.assign(size_t(l) * l, LowResPatch{});
      haveInfo = true;
    } else if (c.GetId() == tf::kTagPatches) {
      if (!haveInfo) {
        VEK_WARN("terrain: low-res patches before the LOWR INFO; skipped");
        continue;
      }
      std::vector<uint16_t> common;
      pcVuvIndexBuffer* commonBuffer = nullptr;
      uint32_t commonStart = 0;
      size_t next = 0;
      while (c.HasNextChild()) {
        VekMemChunk part = c.ReadNextChild();
        if (!part.IsValid()) break;
        if (part.GetId() == tf::kTagCommon) {
          while (part.HasNextChild()) {
            VekMemChunk ib = part.ReadNextChild();
            if (!ib.IsValid()) break;
            if (ib.GetId() != tf::kTagIndices || !ReadIndices(ib, 0x10000u, common)) continue;
            ReleaseTerrainObject(commonBuffer);
            if (make) commonBuffer = MakeIndexBuffer(common, commonStart);
          }
          continue;
        }
        if (part.GetId() != tf::kTagLowResPatch) continue;
        if (next >= mLowRes.size()) {
          VEK_WARN("terrain: LPTC beyond the %zu low-res patches; ignored", mLowRes.size());
          continue;
        }
        LowResPatch& record = mLowRes[next++];
        VertexData v;
        bool haveVertices = false, boxed = false;
        while (part.HasNextChild()) {
          VekMemChunk piece = part.ReadNextChild();
          if (!piece.IsValid()) break;
          if (piece.GetId() == tf::kTagVertices && !haveVertices) {
            VertexData candidate;
            if (!ReadVertexHeader(piece, candidate)) continue;
            if (mode == 0 && (candidate.format & tf::kCompressedBits) != 0) continue;
            v = std::move(candidate);
            haveVertices = true;
          } else if (piece.GetId() == tf::kTagIndices) {
            if (!haveVertices) {
              VEK_WARN("terrain: low-res IBUF before its vertices; ignored");
              continue;
            }
            v.ownIndices = ReadIndices(piece, v.count, v.indices);
          } else if (piece.GetId() == tf::kTagInfo) {
            float f[6];
            for (float& x : f) x = piece.ReadFloat();
            if (piece.Failed()) {
              VEK_WARN("terrain: low-res patch INFO is short");
              continue;
            }
            if (!std::all_of(std::begin(f), std::end(f), [](float x) { return std::isfinite(x); })) {
              VEK_WARN("terrain: low-res patch box is not a number; ignored");
              continue;
            }
            record.min = VekVector3(f[0], f[2], f[4]);
            record.max = VekVector3(f[1], f[3], f[5]);
            boxed = true;
          }
        }
        unboxed += boxed ? 0 : 1;
        if (!haveVertices) {
          VEK_WARN("terrain: low-res patch %zu without vertices; not drawn", next - 1);
          continue;
        }
        leaning += (v.ownIndices || !common.empty()) ? 0 : 1;
        if (make) record.prim = MakePassStrip(v, commonBuffer, commonStart, common, box);
      }
      ReleaseTerrainObject(commonBuffer);
      read = next;
    }
  }
  // A far terrain missing a piece keeps what it has (undrawn where nothing is), said once.
  if (VuvWarning::GetWarningCount() != warnings) return;
  if (!haveInfo) {
    VEK_WARN("terrain: LOWR without its INFO; no far terrain");
  } else if (read < mLowRes.size()) {
    VEK_WARN("terrain: %zu of %zu low-res patches (LPTC) read; the rest are not drawn", read,
             mLowRes.size());
  } else if (leaning > 0) {
    VEK_WARN("terrain: %d low-res patches without the shared indices (COMN); not drawn",
             leaning);
  } else if (unboxed > 0) {
    // Culled by an empty box at the origin: drawn only when that point is in view.
    VEK_WARN("terrain: %d low-res patches (LPTC) without the INFO of their box", unboxed);
  }
}

void TerrainRenderable::SetFarTerrainTexture(uint32_t farTexture, float farScale, uint32_t farDetail,
                                             float farDetailScale) {
  const float mpp = VuvTerrain::_fMetersPerPoint;
  const float extent = float(VuvTerrain::_iPointsPerDimension) * mpp;
  const float s = extent > 0.0f ? farScale / extent : 0.0f;
  pcTerrainShader::_InitFarRendering(farTexture, s, s, -0.5f + 0.5f * mpp * s, -0.5f - 0.5f * mpp * s);
  const float d = farDetailScale * VuvTerrain::_fPointsPerMeter;
  pcTerrainShader::_InitFarDetail(farDetail, d, d, 0.0f, 0.0f);
  // The far detail pass multiplies the far texture by the detail texture: without a detail
  // texture it would multiply by nothing and draw the far terrain black.
  mFarDetailOn = farTexture != 0 && farDetail != 0;
  if (mLowResShader != nullptr) {
    SetOption(mLowResShader, kOptionLowRes, true);
    SetOption(mLowResShader, kOptionDetail, mFarDetailOn);
  }
}

void TerrainRenderable::SetBumpDetailTexture(uint32_t texture, float scale, float strength) {
  mBumpDetailOn = texture != 0;
  mBumpDetailTexture = texture;
  mBumpDetailScale = scale;
  mBumpDetailStrength = strength;
}

void TerrainRenderable::RefreshOptions() const {
  const RenderOptionsT& options = VuvRenderer::pcGetRenderOptions();
  const int32_t lighting = int32_t(options.values[2]);
  const uint8_t bump = options.flags[0];
  if (lighting == mLastLighting && bump == mLastBump) return;
  mLastLighting = lighting;
  mLastBump = bump;
  VuvTerrain::RenderDetail = lighting > 0;
  mPixelLighting = pcTerrainShader::RunsPrograms() && lighting == 2;
  if (mBumpDetailOn && bump != 0) {
    const float s = mBumpDetailScale * VuvTerrain::_fPointsPerMeter;
    pcTerrainShader::_InitBumpLuminosityPixelLighting(kAttenuationVolume, mBumpDetailTexture,
                                                      VekVector4(s, 0.0f, 0.0f, 0.0f),
                                                      VekVector4(0.0f, 0.0f, s, 0.0f), mBumpDetailStrength);
  } else {
    pcTerrainShader::_InitPixelLighting(kAttenuationVolume, kNormalizationCube);
  }
  if (mPixelLighting) {
    pcTerrainShader::s_uiOptions |= pcTerrainShader::kOptionPixelLighting;
  } else {
    pcTerrainShader::s_uiOptions &= ~pcTerrainShader::kOptionPixelLighting;
  }
  if (mPixelLitShader == nullptr && !SKRenderer::sNoRender) {
    // It draws the patches' first primitives: their format, the kind's near format follows it.
    // Before any patch, the plain layout (compressed vertices are drawn decoded).
    const uint32_t format = mNearFormat != 0 ? mNearFormat : tf::kFormatNear;
    mPixelLitShader = pcVuvShader::Create(kTerrainShader, format, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
    SetOption(mPixelLitShader, kOptionPixelLit | kOptionDetail, true);
  }
}

void TerrainRenderable::Render(uint32_t flags) const {
  if (!VuvTerrain::_bEnable || mPatches.empty()) return;
  RefreshOptions();
  if (!VuvRenderer::pcIsNearScene() || (flags & kFlagFarScene) != 0) {
    RenderLowRes(flags);
    return;
  }
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  const bool detailAllowed = VuvTerrain::RenderDetail && (flags & (kFlagFarScene | kFlagReflection)) == 0;

  float n = 0.0f, f = 0.0f, w = 0.0f, h = 0.0f;
  camera->GetFrustum(n, f, w, h);
  if (!(n > 0.0f)) return;
  const float hw = 0.5f * f * w / n, hh = 0.5f * f * h / n;
  const VekMatrix& m = camera->GetMatrix();
  const VekVector3 X = m.GetXAxis(), Y = m.GetYAxis(), Z = m.GetZAxis(), T = m.GetTranslation();
  const VekVector3 back = -Z;
  VekVector3 normal[5] = {back, X * f + Z * hw, Z * hw - X * f, Y * f + Z * hh, Z * hh - Y * f};
  float d[5];
  d[0] = DotProduct(back, T - Z * f + X * hw + Y * hh);
  for (int k = 1; k < 5; ++k) d[k] = DotProduct(normal[k], T);

  const int per = VuvTerrain::_iPatchesPerDimension;
  const int log2 = VuvTerrain::_iPatchPointsPerDimensionLog2;
  const float ppm = VuvTerrain::_fPointsPerMeter;
  const VekBox& view = camera->GetFrustumBox();
  auto patchOf = [&](float world, float centre) {
    return int(std::floor((world + centre) * ppm)) >> log2;
  };
  int c0 = patchOf(view.min.x, VuvTerrain::_fTerrainCenterX), c1 = patchOf(view.max.x, VuvTerrain::_fTerrainCenterX);
  int r0 = patchOf(view.min.z, VuvTerrain::_fTerrainCenterZ), r1 = patchOf(view.max.z, VuvTerrain::_fTerrainCenterZ);
  if (c1 < 0 || r1 < 0 || c0 >= per || r0 >= per) return;
  c0 = std::max(c0, 0);
  r0 = std::max(r0, 0);
  c1 = std::min(c1, per - 1);
  r1 = std::min(r1, per - 1);

  if (VuvLight::IsShadowMapEnabled() && (flags & kFlagNoShadowMap) == 0) {
    pcTerrainShader::s_uiOptions |= pcTerrainShader::kOptionShadowMap;
    pcTerrainShader::_InitShadowMap(VuvLight::_pShadowMapTexture, VuvLight::_uiShadowMapWrapMode,
                                    VuvLight::_vShadowMapTransformU, VuvLight::_vShadowMapTransformV,
                                    VuvLight::_vShadowMapTransformW);
  } else {
    pcTerrainShader::s_uiOptions &= ~pcTerrainShader::kOptionShadowMap;
  }
  const bool programmable = pcTerrainShader::RunsPrograms();
  if (!programmable) flags |= kFlagFixedFunction;
  // The strips joined last frame are drawn by now.
  if (mJoinedFrame != VuvRenderer::GetFrameNumber()) {
    for (pcVuvPrimitive*& p : mJoined) ReleaseTerrainObject(p);
    mJoined.clear();
    mJoinedFrame = VuvRenderer::GetFrameNumber();
  }
  // Without a device there is nothing to join into: the patches are drawn one by one.
  const bool join = programmable && sJoinPatches && mJoinedIndices != nullptr && mJoinedIndices->GetDeviceBuffer() != nullptr;
  mVisible.clear();
  if (!mPixelLighting) {
    // The baked light is in the vertices: no lights, no sun, the ambient colour alone.
    const VuvColor& a = VuvLight::_colorAmbient;
    VuvLightingState state{};
    state.m_colorAmbient = a;
    const VuvColorValue value{a.r / 255.0f, a.g / 255.0f, a.b / 255.0f, a.a / 255.0f};
    state.m_acolorvalueDirectionalAmbient[0] = state.m_acolorvalueDirectionalAmbient[1] = value;
    state.m_fSunlightFactor = 0.0f;
    VuvRenderer::SetDynamicLightingState(state);
    VuvRenderer::SetStaticLightingState(state);
  }

  const float mpp = VuvTerrain::_fMetersPerPoint;
  const float side = float(VuvTerrain::_iPatchPointsPerDimension) * mpp;
  const float r = 0.5f * side;
  const float scale = VuvTerrain::_fHeightScale;
  const VekVector3 view3 = back;
  TerrainWalk(r0, r1, view3.z < 0.0f).Each([&](int row) {
    const float zc = (float(VuvTerrain::_iPatchPointsPerDimension / 2) + float(row) * float(VuvTerrain::_iPatchPointsPerDimension)) * mpp -
                     VuvTerrain::_fTerrainCenterZ;
    float e[5];
    for (int k = 0; k < 5; ++k) {
      e[k] = d[k] - (normal[k].z * zc - std::fabs(r * normal[k].z) - std::fabs(r * normal[k].x));
    }
    int first = 0;
    TerrainWalk(c0, c1, view3.x < 0.0f).Each([&](int col) {
      const Patch& patch = mPatches[size_t(col + row * per)];
      const float xc = (float(VuvTerrain::_iPatchPointsPerDimension / 2) + float(col) * float(VuvTerrain::_iPatchPointsPerDimension)) * mpp -
                       VuvTerrain::_fTerrainCenterX;
      const float yc = scale * (float(patch.minHeight) + float(patch.maxHeight)) * 0.5f;
      const float hy = scale * (float(patch.maxHeight) - float(patch.minHeight)) * 0.5f;
      for (int t = 0; t < 5; ++t) {
        const int k = (first + t) % 5;
        if (normal[k].x * xc + normal[k].y * yc - hy * std::fabs(normal[k].y) > e[k]) {
          first = k;
          return;
        }
      }
      Visible v{};
      if (DrawPatch(patch, flags, detailAllowed, back, T, programmable, join ? &v : nullptr)) mVisible.push_back(v);
    });
  });
  if (!mVisible.empty()) DrawJoined(flags | kFlagStaticMatrix);
}

bool TerrainRenderable::DrawPatch(const Patch& patch, uint32_t flags, bool detailAllowed, const VekVector3& back,
                                  const VekVector3& eye, bool programmable, Visible* visible) const {
  pcVuvPrimitive* first = patch.prims[0];
  if (first == nullptr) return false;
  const VekBox& box = first->GetBoundingBox();
  const VuvLightingState* state = nullptr;
  if (mPixelLighting) {
    state = VuvLight::GetLightingState(box, 4, true, true);
    VuvRenderer::SetDynamicLightingState(*state);
    VuvRenderer::SetStaticLightingState(*state);
  }
  const float r = 0.5f * (box.max.x - box.min.x);
  const float hy = 0.5f * (box.max.y - box.min.y);
  const VekVector3 centre = (box.min + box.max) * 0.5f;
  bool nearDetail = false;
  if (detailAllowed) {
    const float depth = (DotProduct(back, centre) - (r * std::fabs(back.x) + hy * std::fabs(back.y) + r * std::fabs(back.z))) -
                        DotProduct(back, eye);
    nearDetail = depth < mDetailDistance;
  }
  SetOption(patch.shaders[0], kOptionDetail, nearDetail);
  if (!programmable) {
    VekMatrix world = gMatrixIdentity;
    world.SetTranslation(VekVector3(box.min.x, 0.0f, box.min.z));
    for (uint32_t p = 0; p < patch.numPasses && p < 3; ++p) {
      if (patch.prims[p] == nullptr || patch.shaders[p] == nullptr) continue;
      DrawTerrainPrimitive(patch.prims[p], patch.shaders[p], world, flags);
    }
    return false;
  }
  const bool lightPass = mPixelLighting && nearDetail && mPixelLitShader != nullptr;
  if (visible != nullptr && patch.shaders[0] != nullptr &&
      std::find(mBlocks.begin(), mBlocks.end(), first->GetVertexBuffer()) != mBlocks.end()) {
    *visible = Visible{&patch, patch.shaders[0], state != nullptr ? *state : VuvLightingState{}, lightPass};
    return true;
  }
  if (lightPass) DrawTerrainPrimitive(first, mPixelLitShader, gMatrixIdentity, flags | kFlagStaticMatrix);
  if (patch.shaders[0] != nullptr) DrawTerrainPrimitive(first, patch.shaders[0], gMatrixIdentity, flags | kFlagStaticMatrix);
  return false;
}

void TerrainRenderable::DrawJoined(uint32_t flags) const {
  // A strip a vertex block, layer set, detail and set of lights, in the order of its nearest
  // patch; the light passes before the layer passes, as each patch draws them alone.
  std::vector<size_t> members;
  std::vector<bool> taken(mVisible.size());
  for (const bool lightPass : {true, false}) {
    std::fill(taken.begin(), taken.end(), false);
    for (size_t i = 0; i < mVisible.size(); ++i) {
      const Visible& a = mVisible[i];
      if (taken[i] || (lightPass && !a.lightPass)) continue;
      const pcTerrainShader* ta = AsTerrain(a.shader);
      members.clear();
      for (size_t j = i; j < mVisible.size(); ++j) {
        const Visible& b = mVisible[j];
        if (taken[j] || (lightPass && !b.lightPass)) continue;
        if (b.patch->prims[0]->GetVertexBuffer() != a.patch->prims[0]->GetVertexBuffer()) continue;
        if (mPixelLighting && !SameLights(a.lights, b.lights)) continue;
        if (!lightPass && b.shader != a.shader) {
          const pcTerrainShader* tb = AsTerrain(b.shader);
          if (ta == nullptr || tb == nullptr || ta->m_ucFlags != tb->m_ucFlags ||
              !std::equal(std::begin(ta->m_aucLayers), std::end(ta->m_aucLayers), std::begin(tb->m_aucLayers))) {
            continue;
          }
        }
        taken[j] = true;
        members.push_back(j);
      }
      if (mPixelLighting) {
        VuvRenderer::SetDynamicLightingState(a.lights);
        VuvRenderer::SetStaticLightingState(a.lights);
      }
      pcVuvShader* shader = lightPass ? mPixelLitShader : a.shader;
      if (DrawJoinedStrip(members, shader, flags)) continue;
      // No room left this frame: the patches one by one.
      for (size_t m : members) {
        const Visible& v = mVisible[m];
        if (mPixelLighting) {
          VuvRenderer::SetDynamicLightingState(v.lights);
          VuvRenderer::SetStaticLightingState(v.lights);
        }
        DrawTerrainPrimitive(v.patch->prims[0], lightPass ? mPixelLitShader : v.shader, gMatrixIdentity, flags);
      }
    }
  }
}

bool TerrainRenderable::DrawJoinedStrip(const std::vector<size_t>& members, pcVuvShader* shader,
                                        uint32_t flags) const {
  // Each patch's strip from its first vertex in the block, joined by repeated indices (triangles
  // without area); a strip starts at an even place so that its triangles keep their winding.
  mStrip.clear();
  uint32_t end = 0;
  VekBox box = mVisible[members[0]].patch->prims[0]->GetBoundingBox();
  for (size_t m : members) {
    const Patch& p = *mVisible[m].patch;
    const std::vector<uint16_t>& local = p.ownStrip.empty() ? mCommonData : p.ownStrip;
    if (local.empty()) continue;
    const uint32_t base = p.prims[0]->GetStartVertex();
    if (!mStrip.empty()) {
      const uint16_t last = mStrip.back();
      // last, (last,) first: the patch's own strip then starts at an even place.
      mStrip.push_back(last);
      if (mStrip.size() % 2 == 0) mStrip.push_back(last);
      mStrip.push_back(uint16_t(base + local.front()));
    }
    for (uint16_t i : local) mStrip.push_back(uint16_t(base + i));
    end = std::max(end, base + p.prims[0]->GetVertexCount());
    const VekBox& b = p.prims[0]->GetBoundingBox();
    box.min = VekVector3(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y), std::min(box.min.z, b.min.z));
    box.max = VekVector3(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y), std::max(box.max.z, b.max.z));
  }
  if (mStrip.size() < 3 || mJoinedIndices->GetRoom() < mStrip.size()) return false;
  uint32_t start = 0;
  uint16_t* at = mJoinedIndices->Lock(uint32_t(mStrip.size()), start);
  if (at == nullptr) return false;
  std::memcpy(at, mStrip.data(), mStrip.size() * 2);
  mJoinedIndices->Unlock();
  const pcVuvPrimitive* first = mVisible[members[0]].patch->prims[0];
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(
      pcVuvPrimitive::kTriangleStrip, pcVuvPrimitive::PrimitiveCount(pcVuvPrimitive::kTriangleStrip, uint32_t(mStrip.size())),
      first->GetFormatFlags(), end, 0, first->GetVertexBuffer(), start, mJoinedIndices);
  prim->SetBoundingBox(box);
  mJoined.push_back(prim);
  DrawTerrainPrimitive(prim, shader, gMatrixIdentity, flags);
  return true;
}

void TerrainRenderable::RenderLowRes(uint32_t flags) const {
  if (!(mFarDistance > 0.0f) || mLowRes.empty() || mLowResShader == nullptr) return;
  const VuvCamera* current = VuvRenderer::GetCamera();
  if (current == nullptr) return;
  VuvCamera camera(*current);
  const float zoom = current->GetZoom();
  camera.SetZoom(zoom);
  const float nearDist = (flags & kFlagReflection) != 0 ? SKRenderer::GetNearPlane() : SKRenderer::GetNearSceneFadeStart();
  camera.SetNearFarPlane(zoom * nearDist, zoom * mFarDistance);
  const VekVector3 back = -current->GetMatrix().GetZAxis();
  const int l = int(mLowResPerSide);
  TerrainWalk(0, l - 1, back.z < 0.0f).Each([&](int row) {
    TerrainWalk(0, l - 1, back.x < 0.0f).Each([&](int col) {
      const LowResPatch& record = mLowRes[size_t(col + row * l)];
      if (record.prim == nullptr) return;
      VekVector3 corners[8];
      for (int i = 0; i < 8; ++i) {
        corners[i] = VekVector3((i & 1) ? record.max.x : record.min.x, (i & 2) ? record.max.y : record.min.y,
                                (i & 4) ? record.max.z : record.min.z);
      }
      if (camera.ClassifyPoints(corners, 8) < 0) return;
      DrawTerrainPrimitive(record.prim, mLowResShader, gMatrixIdentity, flags | kFlagStaticMatrix);
    });
  });
}

void TerrainRenderable::RenderUnculled() const {
  const bool programmable = pcTerrainShader::RunsPrograms();
  const VekVector3 back(0.0f, 0.0f, 1.0f), eye(0.0f, 0.0f, 0.0f);
  for (const Patch& patch : mPatches) {
    DrawPatch(patch, programmable ? 0u : kFlagFixedFunction, false, back, eye, programmable, nullptr);
  }
}
