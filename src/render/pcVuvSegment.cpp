/*
 * Turns the children of a model's segment chunk into a drawable segment and renders both kinds.
 * ReadSegment gathers the children in file order into a SegmentData, Consistent checks the
 * gathered numbers against one another, and only then are flags, shader and segment made. Child
 * order matters: weights count only after their vertices, and an accepted vertex set blocks later
 * uncompressed ones. Vertices kept in memory with weights become the software-skinned kind, which
 * blends a fresh buffer at each Render; the rest become a primitive over device buffers.
 */
#include "render/pcVuvSegment.h"

#include <cstring>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "render/RenderItem.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/VuvSkeleton.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcVuvShader.h"

namespace {

using vek::chunk::MakeTag;

constexpr uint32_t kMaxString = 256;
// Compared with the model's name hash in ReadMtrl: transparent segments of the matching model get
// an extra flag.
constexpr uint32_t kTransparentModel = 0x33B99965u;
// Any one of these bits makes a vertex set compressed, and ReadVbuf and ReadVdat take such a set
// only when the renderer's geometry capability is 1.
constexpr uint32_t kCompressedMask =
    RVF_COMPRESSEDPOS | RVF_COMPRESSEDWEIGHTS | RVF_COMPRESSEDNORMALS | RVF_COMPRESSEDTEX;
constexpr uint32_t kMaxWeights = 4;  // bones a vertex blends
constexpr uint32_t kMaxBoneMap = 256;  // palette slots a byte can name

// A blended matrix: rows 0-3, three columns each (the fourth column does not reach xyz).
struct Blend {
  float r[4][3];
  // Overwrites all twelve values, so it has to start the blend of each vertex; Add then
  // accumulates on top of it. Without it the previous vertex's matrix would leak into the next.
  void Set(const VekMatrix& m, float w) {
    const VekVector3* rows[4] = {&m.GetXAxis(), &m.GetYAxis(), &m.GetZAxis(), &m.GetTranslation()};
    for (int i = 0; i < 4; ++i) {
      r[i][0] = rows[i]->x * w;
      r[i][1] = rows[i]->y * w;
      r[i][2] = rows[i]->z * w;
    }
  }
  void Add(const VekMatrix& m, float w) {
    const VekVector3* rows[4] = {&m.GetXAxis(), &m.GetYAxis(), &m.GetZAxis(), &m.GetTranslation()};
    for (int i = 0; i < 4; ++i) {
      r[i][0] += rows[i]->x * w;
      r[i][1] += rows[i]->y * w;
      r[i][2] += rows[i]->z * w;
    }
  }
  // v.x R0 + v.y R1 + v.z R2 (+ R3 for a point).
  void Transform(const uint8_t* from, uint8_t* to, bool point) const {
    // The copy into locals avoids a float read from a byte pointer that may not be aligned, and
    // lets from and to be the same address.
    float v[3];
    std::memcpy(v, from, sizeof v);
    float out[3];
    for (int c = 0; c < 3; ++c) {
      out[c] = v[0] * r[0][c] + v[1] * r[1][c] + v[2] * r[2][c] + (point ? r[3][c] : 0.0f);
    }
    std::memcpy(to, out, sizeof out);
  }
};

// What the reader gathers from the children of one "segm".
struct SegmentData {
  bool described = false;  // an "INFO" child was met
  uint32_t type = 0, vertexCount = 0, primitiveCount = 0;
  uint32_t materialFlags = 0, phaseBits = 0;
  float data0 = 0.0f, data1 = 0.0f;
  VuvColor colour0 = VuvColor::WHITE, colour1 = VuvColor::BLACK;
  uint32_t textures[4] = {};
  char renderType[kMaxString] = "";
  uint32_t renderTypeHash = 0;
  uint32_t meshName = 0, boneIndex = 0;
  std::vector<uint8_t> boneMap;
  // Accepted device geometry.
  pcVuvVertexBuffer* vertexBuffer = nullptr;
  // Filled in by Lock: the place in the buffer, which may be shared, where this segment's vertices
  // begin.
  uint32_t startVertex = 0;
  pcVuvIndexBuffer* indexBuffer = nullptr;
  uint32_t startIndex = 0, indexCount = 0;
  std::vector<uint16_t> indices;  // kept to check them against the vertex count
  bool accepted = false;
  // Layout and vertex count of the set accepted so far, whether it came from "VBUF" or "VDAT". The
  // checks and the finished geometry go by this count rather than the one in "INFO".
  uint32_t format = 0, stride = 0, acceptedCount = 0;
  // Software skinning.
  std::vector<uint8_t> vertices;
  bool haveVdat = false;
  std::vector<uint8_t> skin;
  // Weights per vertex, 1 to kMaxWeights once haveSkin is set.
  uint32_t m = 0;
  bool haveSkin = false;
  // Set when a child is too short or does not match. Reading goes on to the next child, and
  // ReadSegment drops the segment after the loop.
  bool bad = false;

  // Releases whatever references are still held here, on the early returns as well as at the
  // normal end. A buffer handed over to a segment must therefore be nulled first.
  ~SegmentData() {
    if (vertexBuffer) vertexBuffer->Release();
    if (indexBuffer) indexBuffer->Release();
  }
};

// Count, stride and format of a "VBUF" or "VDAT"; false when the data does not hold them.
template <class Chunk>
bool ReadVertexHeader(Chunk& c, uint32_t& count, uint32_t& stride, uint32_t& format) {
  count = c.Read32();
  stride = c.Read32();
  format = c.Read32();
  if (c.Failed()) return false;
  // The product is widened to 64 bits because 65536 vertices of 65536 bytes would wrap to 0 in 32
  // bits and pass. The 12 bytes are the three header words, and the failure test comes first so
  // that the subtraction is not made on a header that was cut short.
  return uint64_t(count) * stride <= c.GetSize() - 12;
}

// The count x stride vertex bytes after a header, in the device's order.
template <class Chunk>
std::vector<uint8_t> ReadVertexBytes(Chunk& c, uint32_t count, uint32_t stride, uint32_t format) {
  // ReadVertexHeader must have succeeded before this: it bounds count x stride by the chunk size,
  // and so bounds this allocation too.
  std::vector<uint8_t> bytes(size_t(count) * stride);
  if (!bytes.empty()) c.ReadData(bytes.data(), uint32_t(bytes.size()));
  pcVuvVertexBuffer::Swap(bytes.data(), uint32_t(bytes.size()), stride, format);
  return bytes;
}

template <class Chunk>
void ReadVbuf(Chunk& c, SegmentData& s) {
  uint32_t count, stride, format;
  if (!ReadVertexHeader(c, count, stride, format)) {
    VEK_WARN("segment: \"VBUF\" of %u vertices of %u bytes does not fit its %u bytes", count,
             stride, c.GetSize());
    s.bad = true;
    return;
  }
  const RenderCapsT& caps = VuvRenderer::pcGetRenderCaps();
  // A set the renderer has no capability for is passed over without marking the segment bad, so
  // another set among the children can still be accepted.
  if ((format & RVF_WEIGHTMASK) != 0 && caps.skinning == 0) return;
  if ((format & RVF_TANGENTS) != 0 && caps.pipeline == 0) return;
  // A compressed set replaces one accepted earlier, while an uncompressed one is taken only when
  // nothing has been accepted yet. With both present and geometry equal to 1, the compressed set
  // wins in either order.
  if ((format & kCompressedMask) != 0) {
    if (caps.geometry != 1) return;
  } else if (s.accepted) {
    return;
  }
  // A second accepted set would otherwise leak the buffer made for the first.
  if (s.vertexBuffer) s.vertexBuffer->Release();
  s.vertexBuffer = pcVuvVertexBuffer::Create(count, stride, true, VuvModel::pc_shareBuffers);
  const std::vector<uint8_t> bytes = ReadVertexBytes(c, count, stride, format);
  if (void* to = s.vertexBuffer ? s.vertexBuffer->Lock(count, s.startVertex) : nullptr) {
    if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
    s.vertexBuffer->Unlock();
  }
  s.accepted = true;
  s.format = format;
  s.stride = stride;
  s.acceptedCount = count;
  // The device's vertices replace any kept for skinning on the processor (a compressed set
  // after a "VDAT"): those, and the weights that go with them, are not of this layout.
  s.vertices.clear();
  s.haveVdat = false;
  s.skin.clear();
  s.haveSkin = false;
  s.m = 0;
}

template <class Chunk>
void ReadIbuf(Chunk& c, SegmentData& s) {
  const uint32_t count = c.Read32();
  // Two bytes per index after the 4-byte count: 36 indices need a chunk of at least 76 bytes. The
  // 64-bit product keeps a huge count from wrapping past the test.
  if (c.Failed() || uint64_t(count) * 2 > c.GetSize() - 4) {
    VEK_WARN("segment: \"IBUF\" of %u indices does not fit its %u bytes", count, c.GetSize());
    s.bad = true;
    return;
  }
  s.indices.resize(count);
  for (uint16_t& index : s.indices) {
    index = static_cast<uint16_t>(c.Read16());
  }
  // A repeated "IBUF" replaces the earlier one whole: indices, buffer and count.
  if (s.indexBuffer) s.indexBuffer->Release();
  s.indexBuffer = pcVuvIndexBuffer::Create(count, true, VuvModel::pc_shareBuffers);
  s.indexCount = count;
  if (uint16_t* to = s.indexBuffer ? s.indexBuffer->Lock(count, s.startIndex) : nullptr) {
    // Little-endian file words are the device's 16-bit indices as they are.
    if (count) std::memcpy(to, s.indices.data(), size_t(count) * 2);
    s.indexBuffer->Unlock();
  }
}

template <class Chunk>
void ReadVdat(Chunk& c, SegmentData& s) {
  uint32_t count, stride, format;
  if (!ReadVertexHeader(c, count, stride, format)) {
    VEK_WARN("segment: \"VDAT\" of %u vertices of %u bytes does not fit its %u bytes", count,
             stride, c.GetSize());
    s.bad = true;
    return;
  }
  // Device vertices that were already accepted make the in-memory copy needless. haveVdat then
  // stays false, so a following "SKIN" is ignored as well.
  if (s.accepted) return;
  if ((format & kCompressedMask) != 0 && VuvRenderer::pcGetRenderCaps().geometry != 1) return;
  s.vertices = ReadVertexBytes(c, count, stride, format);
  s.accepted = true;
  s.haveVdat = true;
  s.format = format;
  s.stride = stride;
  s.acceptedCount = count;
}

template <class Chunk>
void ReadSkin(Chunk& c, SegmentData& s) {
  const uint32_t count = c.Read32();
  const uint32_t m = c.Read32();
  if (!s.haveVdat) return;  // skin data only after the vertices it weights
  // Each vertex has m - 1 weight bytes and m slot bytes, so 100 vertices with 3 weights take 100 x
  // 5 = 500 bytes. The inner condition keeps m = 0 from wrapping below zero, and an m large enough
  // to overflow the product is rejected by the kMaxWeights test.
  const uint64_t bytes = uint64_t(count) * (2 * uint64_t(m) - (m ? 1 : 0));
  if (c.Failed() || m == 0 || m > kMaxWeights || count != s.acceptedCount ||
      bytes > c.GetSize() - 8) {
    VEK_WARN(
        "segment: \"SKIN\" of %u vertices with %u weights does not match its %u vertices and %u "
        "bytes",
        count, m, s.acceptedCount, c.GetSize());
    s.bad = true;
    return;
  }
  s.m = m;
  s.skin.resize(size_t(bytes));
  if (bytes) c.ReadData(s.skin.data(), uint32_t(bytes));
  s.haveSkin = true;
}

template <class Chunk>
void ReadMtrl(Chunk& c, SegmentData& s, const VuvModel* model) {
  const uint32_t read = c.Read32();
  // These two bits choose the draw phase and are kept apart from the material flags. One of them,
  // 0x10000, has the same value as MATERIAL_DOUBLESIDED, so leaving it in the flags would turn
  // every sort-last segment double-sided.
  s.phaseBits = read & 0x30000;
  s.materialFlags = read & ~0x37F00u;
  if (model && model->GetNameHash() == kTransparentModel &&
      (s.materialFlags & MATERIAL_TRANSPARENT)) {
    s.materialFlags |= MATERIAL_ZWRITEPASS_BACKFACESFIRST;
  }
  // The flag bits also tell what follows in the chunk. DATACOLOR is tested first, so a material
  // with both bits is read as an integer and a colour, not as two floats.
  if (read & MATERIAL_DATACOLOR) {
    s.data0 = static_cast<float>(static_cast<int32_t>(c.Read32()));
    const uint32_t d3d = c.Read32();  // bytes blue, green, red, alpha
    // Reorders the packed word into separate channels: 0xFF804020 gives red 0x80, green 0x40, blue
    // 0x20 and alpha 0xFF.
    s.colour1 = VuvColor(uint8_t(d3d >> 16), uint8_t(d3d >> 8), uint8_t(d3d), uint8_t(d3d >> 24));
  } else if (read & MATERIAL_DATA) {
    s.data0 = c.ReadFloat();
    s.data1 = c.ReadFloat();
  }
}

// True when the gathered data is consistent enough to draw without reading outside arrays.
bool Consistent(const SegmentData& s, const VuvModel* model) {
  const uint32_t vertices = s.acceptedCount;
  // The device draws "INFO"'s primitives from the indices (or vertices) there are.
  const uint32_t drawable =
      pcVuvPrimitive::PrimitiveCount(s.type, s.indexCount ? s.indexCount : vertices);
  VEK_FAIL_COND_V(s.primitiveCount > drawable, false,
                  "segment: %u primitives of type %u from %u indices and %u vertices; dropped",
                  s.primitiveCount, s.type, s.indexCount, vertices);
  // When no vertex set was accepted the vertex count is 0, so any index at all drops the segment.
  for (uint16_t index : s.indices) {
    VEK_FAIL_COND_V(index >= vertices, false, "segment: index %u beyond its %u vertices; dropped",
                    index, vertices);
  }
  const VuvSkeleton* skeleton = model ? model->GetSkeleton() : nullptr;
  if (skeleton) {
    // Bone map entries are bone numbers of the skeleton, and can be checked only when the model
    // has one.
    for (uint8_t bone : s.boneMap) {
      VEK_FAIL_COND_V(bone >= skeleton->GetBoneCount(), false,
                      "segment: bone map entry %u beyond the skeleton's %u bones; dropped", bone,
                      skeleton->GetBoneCount());
    }
  }
  if (s.haveVdat && s.haveSkin) {
    // Steps over the weight bytes to reach the slots. With m = 2 a vertex has 3 bytes, one weight
    // and two slots, so its slots are at offsets 1 and 2.
    const uint32_t per = 2 * s.m - 1;
    for (uint32_t v = 0; v < vertices; ++v) {
      for (uint32_t j = 0; j < s.m; ++j) {
        const uint8_t slot = s.skin[size_t(v) * per + (s.m - 1) + j];
        VEK_FAIL_COND_V(slot >= s.boneMap.size(), false,
                        "segment: palette slot %u beyond the bone map's %zu entries; dropped", slot,
                        s.boneMap.size());
      }
    }
    // SkinVertices rewrites this many 12-byte vectors at the start of each vertex. With normal and
    // tangents that is 4 x 12 = 48 bytes, and a shorter stride would let it write into the next
    // vertex.
    const uint32_t vectors = vuv::segment::SkinnedVectors(s.format);
    VEK_FAIL_COND_V(s.stride < vectors * 12, false,
                    "segment: vertices of %u bytes cannot be skinned; dropped", s.stride);
  }
  // Each vertex holds at least the elements its format lays out (more is padding).
  const uint32_t layout = pcVuvVertexFormat::GetStride(s.format);
  VEK_FAIL_COND_V(s.accepted && s.stride < layout, false,
                  "segment: vertices of %u bytes are shorter than the %u bytes their format "
                  "[%04x] lays out; dropped",
                  s.stride, layout, s.format);
  return true;
}

template <class Chunk>
VuvSegment* ReadSegment(Chunk& chunk, const VuvModel* model, std::string* unknownBone) {
  SegmentData s;
  // Children with an unknown tag fall through the chain and are skipped.
  while (chunk.HasNextChild()) {
    Chunk c = chunk.ReadNextChild();
    const uint32_t id = c.GetId();
    char text[kMaxString];
    if (id == MakeTag("INFO")) {
      s.described = true;
      s.type = c.Read32();
      s.vertexCount = c.Read32();
      s.primitiveCount = c.Read32();
    } else if (id == MakeTag("MTRL")) {
      ReadMtrl(c, s, model);
    } else if (id == MakeTag("RTYP")) {
      // On failure the name is emptied and the hash stays as it was, 0 unless an earlier "RTYP"
      // set it, so shader creation and its warnings still have defined values.
      if (c.ReadString(s.renderType, kMaxString)) {
        s.renderTypeHash = VekHash(s.renderType).Get();
      } else {
        s.renderType[0] = '\0';
      }
    } else if (id == MakeTag("TNAM")) {
      const uint32_t slot = c.Read32();
      // The string is read before the slot is tested, and a slot of 4 or more is ignored without
      // dropping the segment.
      if (c.ReadString(text, kMaxString) && slot < 4) {
        s.textures[slot] = VekHash(text).Get();
        VuvTexture::NoteName(s.textures[slot], text);
      }
    } else if (id == MakeTag("VBUF")) {
      ReadVbuf(c, s);
    } else if (id == MakeTag("IBUF")) {
      ReadIbuf(c, s);
    } else if (id == MakeTag("BNAM")) {
      if (c.ReadString(text, kMaxString) && model) {
        s.boneIndex = model->GetBoneIndex(text);
        const VuvSkeleton* skeleton = model->GetSkeleton();
        // GetBoneIndex alone does not tell a missing bone from a real one, so the skeleton is
        // asked again by name.
        if (unknownBone && (!skeleton || skeleton->FindBone(VekTEMPHash(text)) < 0)) {
          *unknownBone = text;
        }
      }
    } else if (id == MakeTag("MNAM")) {
      if (c.ReadString(text, kMaxString)) s.meshName = VekHash(text).Get();
    } else if (id == MakeTag("BMAP")) {
      const uint32_t n = c.Read32();
      if (c.Failed() || n > c.GetSize() - 4) {
        VEK_WARN("segment: \"BMAP\" of %u entries does not fit its %u bytes", n, c.GetSize());
        s.bad = true;
        continue;
      }
      // A vertex names its palette slot in one byte: a longer map has entries nothing can
      // reach, and every entry costs the draw a matrix of the renderer's pool.
      if (n > kMaxBoneMap) {
        VEK_WARN("segment: \"BMAP\" of %u entries, more than a byte's %u slots; dropped", n,
                 kMaxBoneMap);
        s.bad = true;
        continue;
      }
      s.boneMap.resize(n);
      if (n) c.ReadData(s.boneMap.data(), n);
    } else if (id == MakeTag("VDAT")) {
      ReadVdat(c, s);
    } else if (id == MakeTag("SKIN")) {
      ReadSkin(c, s);
    }
    if (c.Failed()) {
      // The tag is four characters without a terminator, which is why the format limits the string
      // to 4.
      VEK_WARN("segment: chunk '%.4s' cut short", reinterpret_cast<const char*>(&id));
      s.bad = true;
    }
  }
  if (s.bad || !Consistent(s, model)) return nullptr;
  // Without its description the segment has no primitives, and software-skinned vertices
  // without their weights no vertex buffer: it is kept, and draws nothing.
  if (!s.described) {
    VEK_WARN("segment without \"INFO\": it draws nothing");
  } else if (s.haveVdat && !s.haveSkin) {
    VEK_WARN("segment: vertices to skin (\"VDAT\") without their weights (\"SKIN\"); it draws "
             "nothing");
  }

  // Flags from the material and the vertex format.
  uint32_t flags = s.materialFlags;
  // The vertex format can add vertex lighting that the material did not ask for. This must come
  // before the render flags below, which test the same bit.
  if (s.format & RVF_LIGHTINGCOLOR) flags |= MATERIAL_VERTEXLIT;
  if (flags & (MATERIAL_HARDEDGED | MATERIAL_TRANSPARENT | MATERIAL_ADDITIVE))
    flags |= MATERIAL_DOUBLESIDED;
  uint32_t renderFlags = 0;
  // Sort-last takes precedence when both phase bits are set.
  if (s.phaseBits & 0x10000) {
    renderFlags |= RENDERITEM_SORTLAST;
  } else if (s.phaseBits & 0x20000) {
    renderFlags |= RENDERITEM_POSTSHADOW;
  }
  // Dynamically lit segments get neither flag. Every other segment gets exactly one, and
  // RENDERITEM_UNLIT is the one IsLit looks at.
  if (!(flags & MATERIAL_DYNAMICLIT))
    renderFlags |= (flags & MATERIAL_VERTEXLIT) ? RENDERITEM_VERTEXLIT : RENDERITEM_UNLIT;

  pcVuvShader* shader =
      pcVuvShader::Create(s.renderTypeHash, s.format, s.textures, 4, flags, s.colour0, s.colour1);
  // The fallback keeps the format, textures and flags but uses plain white and black instead of
  // the gathered colours. It may fail too, so shader can still be null below; a segment without a
  // shader is kept and its Render returns at once.
  if (!shader) {
    VEK_WARN("pcShaderSegment: no shader for rendertype %s [0x%08x]", s.renderType,
             s.renderTypeHash);
    shader = pcVuvShader::Create(kNormalRenderType, s.format, s.textures, 4, flags, VuvColor::WHITE,
                                 VuvColor::BLACK);
  }
  // A definition still waiting for its level data cannot answer yet.
  const pcVuvShaderDef* def = shader ? shader->GetShaderDef() : nullptr;
  // An unsupported vertex format is only reported, and the segment is still built with this
  // shader.
  if (def && def->IsRead() && !def->HasVertexFormatSupport(s.format)) {
    VEK_WARNING(VuvWarning::kError,
                "pcShaderSegment: shader %s [0x%08x] doesn't support vertexformat [%04x]!",
                s.renderType, s.renderTypeHash, s.format);
  }
  if (shader && (flags & MATERIAL_DATA)) shader->SetData(s.data0, s.data1);

  // The model's vertex box: compressed positions are decoded against it (the total box may
  // be larger).
  const VekBox box = model ? VekBox(model->GetFirstBoxMin(), model->GetFirstBoxMax())
                           : VekBox(gVectorZero, gVectorZero);
  VuvSegment* segment = nullptr;
  if (s.haveVdat && s.haveSkin) {
    pcSoftwareSkinnedShaderSegment::Geometry g;
    g.vertices = std::move(s.vertices);
    g.skin = std::move(s.skin);
    g.m = s.m;
    g.stride = s.stride;
    g.indexBuffer = s.indexBuffer;
    // The reference moves into the geometry. Nulling it here stops the SegmentData destructor from
    // releasing a buffer the segment now owns.
    s.indexBuffer = nullptr;
    g.startIndex = s.startIndex;
    g.indexCount = s.indexCount;
    g.primitiveType = s.type;
    g.primitiveCount = s.primitiveCount;
    g.vertexCount = s.acceptedCount;
    g.format = s.format;
    g.box = box;
    segment = new pcSoftwareSkinnedShaderSegment(std::move(g), shader, renderFlags);
  } else {
    // Create takes references of its own, so here the buffers stay in SegmentData and its
    // destructor drops the reader's share.
    pcVuvPrimitive* prim = pcVuvPrimitive::Create(
        static_cast<pcVuvPrimitive::Type>(s.type), s.primitiveCount, s.format, s.acceptedCount,
        s.startVertex, s.vertexBuffer, s.startIndex, s.indexBuffer);
    prim->SetBoundingBox(box);
    segment = new pcShaderSegment(prim, shader, renderFlags);
  }
  segment->SetMeshName(s.meshName);
  segment->SetBoneIndex(s.boneIndex);
  segment->SetBoneMap(std::move(s.boneMap));
  return segment;
}

}  // namespace

namespace vuv::segment {

VuvSegment* Read(VekFileChunk& chunk, const VuvModel* model, std::string* unknownBone) {
  return ReadSegment(chunk, model, unknownBone);
}
VuvSegment* Read(VekMemChunk& chunk, const VuvModel* model, std::string* unknownBone) {
  return ReadSegment(chunk, model, unknownBone);
}

uint32_t SkinnedVectors(uint32_t format) {
  // Only an uncompressed position, alone, with a normal, or with normal and tangents, can be
  // blended as plain floats. Tangents without a normal, or a compressed position or normal, give
  // 0.
  switch (format & (RVF_COMPRESSEDPOS | RVF_COMPRESSEDNORMALS | RVF_TANGENTS | RVF_NORMAL)) {
    case 0: return 1;
    case RVF_NORMAL: return 2;
    case RVF_NORMAL | RVF_TANGENTS: return 4;
    default: return 0;
  }
}

void SkinVertices(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t stride,
                  uint32_t format, const uint8_t* skin, uint32_t m, const VekMatrix* palette) {
  const uint32_t vectors = SkinnedVectors(format);
  // Nothing is written in this case, so the destination keeps the copy the caller put there.
  if (vectors == 0 || m == 0) return;
  const uint32_t per = 2 * m - 1;
  Blend b;
  for (uint32_t v = 0; v < count; ++v) {
    const uint8_t* w = skin + size_t(v) * per;
    const uint8_t* slot = w + (m - 1);
    // With one weight there are no weight bytes, and w[0] is already the slot, so m == 1 has to be
    // tested first. A first weight of 255 is the whole influence, and the other slots need not be
    // visited.
    if (m == 1 || w[0] == 255) {
      b.Set(palette[slot[0]], 1.0f);
    } else {
      b.Set(palette[slot[0]], w[0] / 255.0f);
      uint32_t sum = w[0];
      // Only m - 1 weights are stored and the last bone gets the remainder. For m = 3 with weights
      // 128 and 64 the sum is 192, so the third bone gets 1 - 192 / 255 = 63 / 255. Once the sum
      // reaches 255 nothing is left and the loop ends early.
      for (uint32_t j = 1; j < m && sum < 255; ++j) {
        if (j < m - 1) {
          b.Add(palette[slot[j]], w[j] / 255.0f);
          sum += w[j];
        } else {
          b.Add(palette[slot[m - 1]], 1.0f - static_cast<float>(sum) / 255.0f);
          break;
        }
      }
    }
    const uint8_t* in = from + size_t(v) * stride;
    uint8_t* out = to + size_t(v) * stride;
    b.Transform(in, out, true);
    // Vectors after the position are directions, so they take the rotation part and no
    // translation. Bytes beyond them, such as texture coordinates, are not touched and must
    // already be in the destination.
    for (uint32_t k = 1; k < vectors; ++k) b.Transform(in + 12 * k, out + 12 * k, false);
  }
}

}  // namespace vuv::segment

// ---- Both kinds ----

uint32_t pcShadedSegmentBase::GetRenderTypeHash() const {
  return mShader ? mShader->GetRenderTypeHash() : 0;
}
VuvShadingState* pcShadedSegmentBase::CreateShadingState() const {
  return mShader ? mShader->CreateShadingState() : nullptr;
}
void pcShadedSegmentBase::SetData(float a, float b) {
  if (mShader) mShader->SetData(a, b);
}
bool pcShadedSegmentBase::IsTransparent() const { return mShader && mShader->IsTransparent(); }
bool pcShadedSegmentBase::IsLit() const { return !(mRenderFlags & RENDERITEM_UNLIT); }
// Clearing the pointer makes a second call harmless, which matters because Free can run before the
// destructor calls it again.
void pcShadedSegmentBase::ReleaseShader() {
  if (mShader) mShader->Release();
  mShader = nullptr;
}

// ---- pcShaderSegment ----

pcShaderSegment::pcShaderSegment(pcVuvPrimitive* primitive, pcVuvShader* shader,
                                 uint32_t renderFlags)
    : pcShadedSegmentBase(shader, renderFlags), mPrimitive(primitive) {}

pcShaderSegment::~pcShaderSegment() { pcShaderSegment::Free(); }

// After this the segment is an empty shell: Render returns at once and the shader queries give
// their defaults.
void pcShaderSegment::Free() {
  if (mPrimitive) mPrimitive->Release();
  mPrimitive = nullptr;
  ReleaseShader();
}

void pcShaderSegment::Render(const VekMatrix* world, const VekMatrix* palette, int paletteSize,
                             uint32_t flags, const VuvColor& colour, VuvShadingState* state) const {
  // The world matrix is dereferenced below without a test, so callers must pass one.
  if (!mPrimitive || !mShader) return;
  flags |= mRenderFlags;
  // A rigid segment ignores any palette it is given.
  const bool skinned = GetBoneMapCount() != 0 && palette && paletteSize > 0;
  VuvRenderer::pcRenderPrimitive(mPrimitive, mShader, *world, colour, flags,
                                 skinned ? palette : nullptr, skinned ? uint32_t(paletteSize) : 0,
                                 state, false);
}

bool pcShaderSegment::IsVertexLit() const {
  return mPrimitive && (mPrimitive->GetFormatFlags() & RVF_LIGHTINGCOLOR) != 0;
}

// ---- pcSoftwareSkinnedShaderSegment ----

pcSoftwareSkinnedShaderSegment::pcSoftwareSkinnedShaderSegment(Geometry geometry,
                                                               pcVuvShader* shader,
                                                               uint32_t renderFlags)
    : pcShadedSegmentBase(shader, renderFlags), mGeometry(std::move(geometry)) {}

pcSoftwareSkinnedShaderSegment::~pcSoftwareSkinnedShaderSegment() {
  pcSoftwareSkinnedShaderSegment::Free();
}

void pcSoftwareSkinnedShaderSegment::Free() {
  mGeometry.vertices.clear();
  // The weights go together with the vertices they index. The shader released below is what Render
  // tests, so a freed segment draws nothing.
  mGeometry.skin.clear();
  if (mGeometry.indexBuffer) mGeometry.indexBuffer->Release();
  mGeometry.indexBuffer = nullptr;
  ReleaseShader();
}
pcVuvPrimitive* pcSoftwareSkinnedShaderSegment::_CreateSkinnedPrimitive(const VekMatrix* palette,
                                                                        int paletteSize,
                                                                        uint32_t m) const {
  const Geometry& g = mGeometry;
  if (g.format & RVF_COMPRESSEDPOS) CompressedPos::SetBoundingBox(g.box);
  // A new non-static buffer for each call, so the stored vertices stay unblended and each draw
  // starts from them rather than from the previous pose.
  pcVuvVertexBuffer* buffer = pcVuvVertexBuffer::Create(g.vertexCount, g.stride, false, true);
  if (!buffer) return nullptr;
  uint32_t startVertex = 0;
  auto* to = static_cast<uint8_t*>(buffer->Lock(g.vertexCount, startVertex));
  if (!to) {
    buffer->Release();
    return nullptr;
  }
  // The whole vertex is copied first because skinning overwrites only the leading vectors; texture
  // coordinates and colours reach the buffer through this copy alone.
  if (!g.vertices.empty()) std::memcpy(to, g.vertices.data(), g.vertices.size());
  // Without a palette covering the bone map the vertices go out as stored.
  if (palette && paletteSize >= int(GetBoneMapCount())) {
    vuv::segment::SkinVertices(g.vertices.data(), to, g.vertexCount, g.stride, g.format,
                               g.skin.data(), m, palette);
  }
  // The lock ends before the primitive is made, as the device must not draw from a buffer that is
  // still locked.
  buffer->Unlock();
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(static_cast<pcVuvPrimitive::Type>(g.primitiveType),
                                                g.primitiveCount, g.format, g.vertexCount,
                                                startVertex, buffer, g.startIndex, g.indexBuffer);
  prim->SetBoundingBox(g.box);
  // The primitive holds its own reference by now, so dropping this one leaves it the only holder
  // made here.
  buffer->Release();
  return prim;
}

void pcSoftwareSkinnedShaderSegment::Render(const VekMatrix* world, const VekMatrix* palette,
                                            int paletteSize, uint32_t flags, const VuvColor& colour,
                                            VuvShadingState* state) const {
  if (!mShader) return;
  flags |= mRenderFlags;
  pcVuvPrimitive* prim = _CreateSkinnedPrimitive(palette, paletteSize, mGeometry.m);
  if (!prim) return;
  VuvRenderer::pcRenderPrimitive(prim, mShader, *world, colour, flags, palette,
                                 palette ? uint32_t(std::max(paletteSize, 0)) : 0, state, false);
  // The primitive belongs to this one draw. Whatever needs it after pcRenderPrimitive returns has
  // to hold its own reference.
  prim->Release();
}

bool pcSoftwareSkinnedShaderSegment::IsVertexLit() const {
  // Answered from the stored format, since no primitive exists between draws.
  return (mGeometry.format & RVF_LIGHTINGCOLOR) != 0;
}
