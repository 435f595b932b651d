/*
 * Turns the two Direct3D vertex descriptions into lookups for drawing. An FVF code is decoded by
 * walking its components in their fixed byte order while a running offset grows; a declaration
 * already carries its offsets, so its elements are only checked, listed and sorted into slots.
 */
#include "port/d3d/BXVertexFormat.h"

#include <cstring>

#include "core/VekError.h"
#include "port/d3d/BXGL.h"

namespace {

// Indexed by the D3DDECLTYPE value, so the order must follow those constants: type 4, D3DCOLOR,
// reads four normalized bytes, type 5 four bytes unscaled.
constexpr BXDeclTypeInfo kDeclTypes[kD3DDeclTypeCount] = {
    {1, GL_FLOAT, false}, {2, GL_FLOAT, false},        {3, GL_FLOAT, false},
    {4, GL_FLOAT, false}, {4, GL_UNSIGNED_BYTE, true}, {4, GL_UNSIGNED_BYTE, false},
    {2, GL_SHORT, false}, {4, GL_SHORT, false},
};

// The components of an FVF coordinate set from its two size bits.
constexpr uint32_t kSetComponents[4] = {2, 3, 4, 1};

}  // namespace

const BXDeclTypeInfo* BXGetDeclTypeInfo(uint32_t type) {
  return type < kD3DDeclTypeCount ? &kDeclTypes[type] : nullptr;
}

// For example 0x142 (XYZ, diffuse, one set of size code 0) puts the position at 0, diffuse at 12
// and the set at 16 with two floats, 24 bytes in all.
BXFVFLayout BXFVFLayout::Decode(uint32_t fvf) {
  BXFVFLayout layout;
  uint32_t offset = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
      layout.position = D3DFVF_XYZ;
      layout.positionComponents = 3;
      offset = 12;
      break;
    case D3DFVF_XYZRHW:
      layout.position = D3DFVF_XYZRHW;
      layout.positionComponents = 4;
      offset = 16;
      break;
    case D3DFVF_XYZB1:
      layout.position = D3DFVF_XYZB1;
      layout.positionComponents = 3;
      layout.weight = 12;
      offset = 16;
      break;
    // Other position codes leave no position array, and the next component starts at 0.
    default: break;
  }
  if (fvf & D3DFVF_NORMAL) {
    layout.normal = offset;
    offset += 12;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    layout.diffuse = offset;
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    layout.specular = offset;
    offset += 4;
  }
  layout.setCount = (fvf >> D3DFVF_TEXCOUNT_SHIFT) & 0xF;
  // The count field can say 15; eight is what the arrays hold and what the size bits from 16 to 31
  // describe.
  if (layout.setCount > kMaxSets) layout.setCount = kMaxSets;
  for (uint32_t set = 0; set < layout.setCount; ++set) {
    layout.setComponents[set] = kSetComponents[(fvf >> (16 + 2 * set)) & 3];
    layout.setOffset[set] = offset;
    offset += layout.setComponents[set] * 4;
  }
  layout.size = offset;
  return layout;
}

IDirect3DVertexDeclaration9::IDirect3DVertexDeclaration9(const D3DVERTEXELEMENT9* elements,
                                                         uint32_t maxElements) {
  // All bits set makes each Stream 0xFFFF, the absent mark.
  std::memset(mSlots, 0xFF, sizeof mSlots);
  if (!elements) return;
  uint32_t i = 0;
  for (; i < maxElements && elements[i].Stream != kEndStream; ++i) {
    const D3DVERTEXELEMENT9& e = elements[i];
    if (e.Type >= kD3DDeclTypeCount || e.Usage >= kD3DDeclUsageCount ||
        e.UsageIndex >= kD3DDeclUsageIndexCount) {
      VEK_WARN("vertex declaration: element %u (type %u, usage %u, index %u) is not usable", i,
               e.Type, e.Usage, e.UsageIndex);
      continue;
    }
    uint32_t slot = kSlotCount;
    switch (e.Usage) {
      case D3DDECLUSAGE_POSITION:
        if (e.Type == D3DDECLTYPE_FLOAT3 || e.Type == D3DDECLTYPE_FLOAT4 ||
            e.Type == D3DDECLTYPE_SHORT4) {
          slot = kSlotPosition;
        }
        break;
      case D3DDECLUSAGE_POSITIONT: slot = kSlotPosition; break;
      case D3DDECLUSAGE_NORMAL: slot = kSlotNormal; break;
      case D3DDECLUSAGE_COLOR:
      case D3DDECLUSAGE_TEXCOORD: {
        const bool color = e.Usage == D3DDECLUSAGE_COLOR;
        const uint32_t count = color ? 2 : 10;
        if (e.UsageIndex >= count) {
          VEK_WARN("vertex declaration: %s index %u has no slot",
                   color ? "colour" : "texture coordinate", e.UsageIndex);
          continue;
        }
        slot = (color ? kSlotColor0 : kSlotTexCoord0) + e.UsageIndex;
        break;
      }
      default: break;
    }
    // A later element for the same slot replaces the earlier one; one without a slot, such as a
    // FLOAT2 position, is still listed.
    if (slot < kSlotCount) mSlots[slot] = e;
    mElements.push_back(e);
  }
  if (i == maxElements) VEK_WARN("vertex declaration: no end marker in %u elements", maxElements);
}
