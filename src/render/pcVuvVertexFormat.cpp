/*
 * Turns vertex format flags into strides and Direct3D vertex declarations, and packs positions,
 * texture coordinates and colours into compact vertices. Create keeps one object per pair of
 * format and read mask in a sorted list; its constructor builds the element table, from which the
 * device declaration is made. The format says what a vertex stores and the mask what a shader
 * reads of it. Position packing works on a shared static box, so SetBoundingBox has to come before
 * the vertices of that box are encoded.
 */
#include "render/pcVuvVertexFormat.h"

#include "core/VekByte.h"
#include "core/VekError.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXVertexFormat.h"
#include "render/VuvRenderer.h"

namespace {

// These numbers go to the device unchanged, so they must equal Direct3D's own declaration types
// and usages.
constexpr uint8_t kTypeFloat1 = 0;
constexpr uint8_t kTypeColor = 4;
constexpr uint8_t kTypeShort2 = 6;
constexpr uint8_t kTypeShort4 = 7;
constexpr uint8_t kUsagePosition = 0;
constexpr uint8_t kUsageBlendWeight = 1;
constexpr uint8_t kUsageBlendIndices = 2;
constexpr uint8_t kUsageNormal = 3;
constexpr uint8_t kUsageTexCoord = 5;
constexpr uint8_t kUsageTangent = 6;
constexpr uint8_t kUsageBinormal = 7;
constexpr uint8_t kUsagePositionT = 9;
constexpr uint8_t kUsageColor = 10;

uint32_t PositionKind(uint32_t flags) { return flags & RVF_POSITIONMASK; }
uint32_t Weights(uint32_t flags) { return (flags & RVF_WEIGHTMASK) >> RVF_WEIGHTSHIFT; }
uint32_t TexCount(uint32_t flags) { return (flags & RVF_TEXMASK) >> RVF_TEXSHIFT; }

// Uncompressed kinds 1, 2 and 3 take 8, 12 and 16 bytes, that is two, three and four floats.
uint32_t PositionSize(uint32_t flags) {
  const uint32_t kind = PositionKind(flags);
  if (kind == 0) return 0;
  if (flags & RVF_COMPRESSEDPOS) return kind == 1 ? 4 : 8;
  return (kind + 1) * 4;
}
// One float fewer than the weight count is stored: four weights take 12 bytes, and a single weight
// takes none. Compressed weights take 4 bytes whatever their count.
uint32_t WeightSize(uint32_t flags) {
  const uint32_t w = Weights(flags);
  if (w < 2) return 0;
  return (flags & RVF_COMPRESSEDWEIGHTS) ? 4 : (w - 1) * 4;
}
uint32_t NormalSize(uint32_t flags) { return (flags & RVF_COMPRESSEDNORMALS) ? 4 : 12; }
uint32_t TexSetSize(uint32_t flags) { return (flags & RVF_COMPRESSEDTEX) ? 4 : 8; }

// Divides each axis of the box into 65535 steps. An extent of 131.07 gives a scale of 0.002 and an
// inverse of 500.
void SetBox(const VekBox& box, VekVector3& min, VekVector3& scale, VekVector3& scaleInv) {
  min = box.min;
  scale = (box.max - box.min) * (1.0f / 65535.0f);
  scaleInv.Set(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z);
}

// The low 16 bits of a value's whole part. A value an int cannot hold (a point far outside the
// box) or no number gives 0, as the processor's own conversion leaves it.
int16_t LowBits(float q) { return static_cast<int16_t>(static_cast<uint16_t>(vek::WholePartOrZero(q))); }

}  // namespace

pcVuvVertexFormat* pcVuvVertexFormat::s_vertexFormatList = nullptr;

// Until a box is set, positions are encoded against the unit box from 0 to 1.
VekVector3 CompressedPos::s_vMin{0.0f, 0.0f, 0.0f};
VekVector3 CompressedPos::s_vScale{1.0f / 65535.0f, 1.0f / 65535.0f, 1.0f / 65535.0f};
VekVector3 CompressedPos::s_vScaleInv{65535.0f, 65535.0f, 65535.0f};
VekVector3 CompressedPosXY::s_vMin{0.0f, 0.0f, 0.0f};
VekVector3 CompressedPosXY::s_vScale{1.0f / 65535.0f, 1.0f / 65535.0f, 1.0f / 65535.0f};
VekVector3 CompressedPosXY::s_vScaleInv{65535.0f, 65535.0f, 65535.0f};

// Must add up the same fields as BuildDeclaration. A position of kind 2, a normal and one texture
// set, all uncompressed, give 12 + 12 + 8 = 32 bytes.
uint32_t pcVuvVertexFormat::GetStride(uint32_t f) {
  uint32_t stride = PositionSize(f) + WeightSize(f) + (Weights(f) >= 1 ? 4 : 0);
  if (f & RVF_NORMAL) stride += NormalSize(f);
  if (f & RVF_TANGENTS) stride += 2 * NormalSize(f);
  if (f & RVF_COLOR) stride += 4;
  if (f & RVF_LIGHTINGCOLOR) stride += 4;
  return stride + TexCount(f) * TexSetSize(f);
}

pcVuvVertexFormat::pcVuvVertexFormat(uint32_t formatFlags, uint32_t readMask)
    : mReadMask(readMask), mFormat(formatFlags) {
  mRefState = kNewState;
  BuildDeclaration();
  MakeDeviceDeclaration();
}

pcVuvVertexFormat::~pcVuvVertexFormat() { BXSafeRelease(mDeclaration); }

void pcVuvVertexFormat::MakeDeviceDeclaration() {
  // Releasing the old declaration first lets Init call this again for formats that already have
  // one.
  BXSafeRelease(mDeclaration);
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  if (mNumElements == 0 || !device) return;
  D3DVERTEXELEMENT9 elements[kMaxElements + 1];
  for (uint32_t i = 0; i < mNumElements; ++i) {
    const pcVuvVertexElement& e = mElements[i];
    elements[i] = {0, e.offset, e.type, 0, e.usage, e.usageIndex};
  }
  elements[mNumElements] = {0xFF, 0, 17, 0, 0, 0};  // D3DDECL_END
  if (device->CreateVertexDeclaration(elements, &mDeclaration) != D3D_OK) mDeclaration = nullptr;
}

// Gives declarations to formats created while there was no device, and remakes the others.
void pcVuvVertexFormat::Init() {
  for (pcVuvVertexFormat* f = s_vertexFormatList; f != nullptr; f = f->mNext) f->MakeDeviceDeclaration();
}

// Returns the one object for this format and mask. The reference belongs to the list and none is
// added for the caller, so a caller that only borrows the pointer must not release it.
pcVuvVertexFormat* pcVuvVertexFormat::Create(uint32_t formatFlags, uint32_t readMask) {
  if (formatFlags == 0) return nullptr;
  // Flags cleared here play no part in the comparison, so requests differing only in them get the
  // same object.
  formatFlags &= ~RVF_SKINNED;
  readMask &= 0x7FF;
  pcVuvVertexFormat** link = &s_vertexFormatList;
  while (*link) {
    pcVuvVertexFormat* at = *link;
    // The list is sorted by format, then mask. The first larger entry proves that the pair is
    // absent, and link then points at the place to insert it.
    if (at->mFormat > formatFlags || (at->mFormat == formatFlags && at->mReadMask > readMask)) {
      break;
    }
    if (at->mFormat == formatFlags && at->mReadMask == readMask) return at;
    link = &at->mNext;
  }
  auto* made = new pcVuvVertexFormat(formatFlags, readMask);
  made->mNext = *link;
  *link = made;
  return made;
}

void pcVuvVertexFormat::Cleanup() {
  while (s_vertexFormatList) {
    pcVuvVertexFormat* first = s_vertexFormatList;
    // The head moves on before the release, because the release may destroy the object that holds
    // mNext.
    s_vertexFormatList = first->mNext;
    first->Release();
  }
}

void pcVuvVertexFormat::Append(uint32_t offset, uint8_t type, uint8_t usage, uint8_t usageIndex) {
  // Keeps the table within its size; MakeDeviceDeclaration relies on this, having just one extra
  // slot for the end marker.
  VEK_FAIL_COND(mNumElements >= kMaxElements, "vertex declaration of %u elements is full",
                kMaxElements);
  mElements[mNumElements++] = {static_cast<uint16_t>(offset), type, usage, usageIndex};
}

void pcVuvVertexFormat::BuildDeclaration() {
  const uint32_t f = mFormat;
  const uint32_t r = mReadMask;
  // An empty mask leaves the table empty, and MakeDeviceDeclaration then makes no declaration.
  if (r == 0) return;
  uint32_t offset = 0;
  if (PositionKind(f) != 0) {
    if (f & RVF_COMPRESSEDPOS) {
      const bool four = PositionKind(r) >= 2;
      Append(offset, four ? kTypeShort4 : kTypeShort2, kUsagePosition, 0);
      offset += four ? 8 : 4;
    } else {
      const uint32_t kind = PositionKind(r);
      if (kind != 0) {
        // The kind doubles as the type number: 1, 2 and 3 are two, three and four floats. Kind 3
        // is declared as an already transformed position.
        Append(offset, static_cast<uint8_t>(kind), kind == 3 ? kUsagePositionT : kUsagePosition, 0);
      }
      offset += PositionSize(f);
    }
  }
  const uint32_t w = Weights(f);
  if (w >= 1) {
    // A shader cannot read more weights than are stored. With four stored and three read, two
    // floats are declared, yet the offset still moves by all 12 bytes.
    const uint32_t c = Weights(r) < w ? Weights(r) : w;
    if (w >= 2) {
      if (c >= 2) {
        const uint8_t type =
            (f & RVF_COMPRESSEDWEIGHTS) ? kTypeColor : static_cast<uint8_t>(kTypeFloat1 + c - 2);
        Append(offset, type, kUsageBlendWeight, 0);
      }
      offset += WeightSize(f);
    }
    if (c >= 1) Append(offset, kTypeColor, kUsageBlendIndices, 0);
    offset += 4;
  }
  const bool compressedNormals = (f & RVF_COMPRESSEDNORMALS) != 0;
  const uint8_t normalType = compressedNormals ? kTypeColor : 2;
  if (f & RVF_NORMAL) {
    // A normal, tangent pair or colour that the mask leaves out still moves the offset. With a
    // 12-byte position and an unread uncompressed normal, the first texture set is declared at 24.
    if (r & RVF_NORMAL) Append(offset, normalType, kUsageNormal, 0);
    offset += NormalSize(f);
  }
  if (f & RVF_TANGENTS) {
    if (r & RVF_TANGENTS) {
      Append(offset, normalType, kUsageTangent, 0);
      Append(offset + NormalSize(f), normalType, kUsageBinormal, 0);
    }
    offset += 2 * NormalSize(f);
  }
  bool colorDeclared = false;
  if (f & RVF_COLOR) {
    if (r & RVF_COLOR) {
      Append(offset, kTypeColor, kUsageColor, 0);
      colorDeclared = true;
    }
    offset += 4;
  }
  if (f & RVF_LIGHTINGCOLOR) {
    // The lighting colour takes colour index 1 only when the vertex colour is declared too; if the
    // mask leaves that one out, it becomes colour 0.
    if (r & RVF_LIGHTINGCOLOR) Append(offset, kTypeColor, kUsageColor, colorDeclared ? 1 : 0);
    offset += 4;
  }
  // Texture sets come last, so unread ones need no skipping.
  const uint32_t sets = TexCount(r) < TexCount(f) ? TexCount(r) : TexCount(f);
  for (uint32_t i = 0; i < sets; ++i) {
    Append(offset, (f & RVF_COMPRESSEDTEX) ? kTypeShort2 : 1, kUsageTexCoord,
           static_cast<uint8_t>(i));
    offset += TexSetSize(f);
  }
}

void CompressedPos::SetBoundingBox(const VekBox& box) { SetBox(box, s_vMin, s_vScale, s_vScaleInv); }
void CompressedPosXY::SetBoundingBox(const VekBox& box) {
  SetBox(box, s_vMin, s_vScale, s_vScaleInv);
}

int16_t CompressedPos::Encode(float p, int axis) {
  // The shift centres the 65535 steps on zero to fit a signed short. In a box from 0 to 1, 0.5
  // gives 0 and 1 gives 32767. Reading back takes the same box: min + (value + 32767.5) * scale.
  return LowBits((p - s_vMin[axis]) * s_vScaleInv[axis] - 32767.5f);
}

// Nothing is clamped: a scaled value of 40000 keeps its low 16 bits and comes out as -25536.
int16_t CompressedTexCoord::Encode(float value) { return LowBits(value * kfScaleInv); }

void VertexC::SetPos(const VekVector3& p) {
  x = CompressedPos::Encode(p.x, 0);
  y = CompressedPos::Encode(p.y, 1);
  z = CompressedPos::Encode(p.z, 2);
}

void VertexC::SetUV(float s, float t) {
  u = CompressedTexCoord::Encode(s);
  v = CompressedTexCoord::Encode(t);
}

void VertexC::SetColor(const VuvColor& c) {
  // Blue comes first because a Direct3D colour is a 32-bit ARGB word, whose lowest byte is stored
  // first on a little-endian machine.
  color[0] = c.b;
  color[1] = c.g;
  color[2] = c.r;
  color[3] = c.a;
}
