#pragma once
// How vertices are described to the device: Direct3D FVF codes and vertex declarations.
// BXFVFLayout decodes an FVF code into the byte offsets of its components;
// IDirect3DVertexDeclaration9 keeps a declaration's element list and caches the 14 elements
// the fixed-function path reads (position, normal, colours 0 and 1, texture coordinates 0
// to 9). Element types 0 to 7 map to GL array sizes and types through BXDeclTypeInfo.
//
// Declarations are reference counted (count 0 after construction) and immutable.

#include <cstdint>
#include <span>

#include "port/BXVector.h"
#include "port/IUnknown.h"

// One element of a declaration; Stream 0xFF ends a list, Stream 0xFFFF marks an absent slot.
struct _D3DVERTEXELEMENT9 {
  uint16_t Stream;
  uint16_t Offset;  // bytes from the start of the vertex
  uint8_t Type;
  uint8_t Method;
  uint8_t Usage;
  uint8_t UsageIndex;
};
using D3DVERTEXELEMENT9 = _D3DVERTEXELEMENT9;

// Element types (D3DDECLTYPE) the device translates.
inline constexpr uint8_t D3DDECLTYPE_FLOAT1 = 0;
inline constexpr uint8_t D3DDECLTYPE_FLOAT2 = 1;
inline constexpr uint8_t D3DDECLTYPE_FLOAT3 = 2;
inline constexpr uint8_t D3DDECLTYPE_FLOAT4 = 3;
inline constexpr uint8_t D3DDECLTYPE_D3DCOLOR = 4;
inline constexpr uint8_t D3DDECLTYPE_UBYTE4 = 5;
inline constexpr uint8_t D3DDECLTYPE_SHORT2 = 6;
inline constexpr uint8_t D3DDECLTYPE_SHORT4 = 7;
inline constexpr uint8_t kD3DDeclTypeCount = 8;

// Element usages (D3DDECLUSAGE).
inline constexpr uint8_t D3DDECLUSAGE_POSITION = 0;
inline constexpr uint8_t D3DDECLUSAGE_NORMAL = 3;
inline constexpr uint8_t D3DDECLUSAGE_TEXCOORD = 5;
inline constexpr uint8_t D3DDECLUSAGE_POSITIONT = 9;
inline constexpr uint8_t D3DDECLUSAGE_COLOR = 10;
inline constexpr uint8_t kD3DDeclUsageCount = 14;
inline constexpr uint8_t kD3DDeclUsageIndexCount = 16;

// FVF bits.
inline constexpr uint32_t D3DFVF_POSITION_MASK = 0x400E;
inline constexpr uint32_t D3DFVF_XYZ = 0x2;
inline constexpr uint32_t D3DFVF_XYZRHW = 0x4;
inline constexpr uint32_t D3DFVF_XYZB1 = 0x6;
inline constexpr uint32_t D3DFVF_NORMAL = 0x10;
inline constexpr uint32_t D3DFVF_DIFFUSE = 0x40;
inline constexpr uint32_t D3DFVF_SPECULAR = 0x80;
inline constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
// The size code of coordinate set n: 0 two floats, 1 three, 2 four, 3 one.
constexpr uint32_t D3DFVF_TEXCOORDSIZE(uint32_t code, uint32_t set) {
  return code << (16 + 2 * set);
}

// The GL array an element type becomes.
struct BXDeclTypeInfo {
  uint32_t components;
  uint32_t glType;
  bool normalized;  // for vertex-attribute arrays
};
// Null for types without a translation (8 and above).
const BXDeclTypeInfo* BXGetDeclTypeInfo(uint32_t type);

// The components of an FVF code in their byte order. Offsets are from the vertex start;
// kAbsent marks a component the code does not have.
struct BXFVFLayout {
  static constexpr uint32_t kAbsent = 0xFFFFFFFFu;
  static constexpr uint32_t kMaxSets = 8;

  uint32_t position = 0;  // XYZ, XYZRHW or XYZB1; 0: no position array
  uint32_t positionComponents = 0;
  uint32_t weight = kAbsent;  // the blend weight of XYZB1
  uint32_t normal = kAbsent;
  uint32_t diffuse = kAbsent;
  uint32_t specular = kAbsent;
  uint32_t setCount = 0;
  uint32_t setOffset[kMaxSets] = {};
  uint32_t setComponents[kMaxSets] = {};
  uint32_t size = 0;  // bytes of one vertex

  static BXFVFLayout Decode(uint32_t fvf);
};

class IDirect3DVertexDeclaration9 : public IUnknown {
 public:
  static constexpr uint32_t kSlotPosition = 0;
  static constexpr uint32_t kSlotNormal = 1;
  static constexpr uint32_t kSlotColor0 = 2;
  static constexpr uint32_t kSlotTexCoord0 = 4;
  static constexpr uint32_t kSlotCount = 14;
  static constexpr uint16_t kAbsentStream = 0xFFFF;
  static constexpr uint16_t kEndStream = 0xFF;

  // elements: a list ended by an element with Stream 0xFF (at most maxElements are read; a
  // list without its end marker in that many stops there with a warning). Elements the
  // device cannot use (type above 7, usage above 13, usage index above 15, a colour index
  // above 1 or a coordinate index above 9) are left out of the cache and the list with a
  // warning.
  explicit IDirect3DVertexDeclaration9(const D3DVERTEXELEMENT9* elements,
                                       uint32_t maxElements = 64);

  // The cached element of a slot; Stream is kAbsentStream when there is none.
  const D3DVERTEXELEMENT9& Slot(uint32_t slot) const { return mSlots[slot]; }
  bool HasSlot(uint32_t slot) const {
    return slot < kSlotCount && mSlots[slot].Stream != kAbsentStream;
  }
  std::span<const D3DVERTEXELEMENT9> Elements() const {
    return {mElements.data(), mElements.size()};
  }
  // Whether the position is pre-transformed (POSITIONT).
  bool IsPreTransformed() const {
    return HasSlot(kSlotPosition) && mSlots[kSlotPosition].Usage == D3DDECLUSAGE_POSITIONT;
  }

 private:
  D3DVERTEXELEMENT9 mSlots[kSlotCount];
  BXVector<D3DVERTEXELEMENT9> mElements;
};
