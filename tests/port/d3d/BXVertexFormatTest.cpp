/*
 * Checks how vertex layouts are read from the two Direct3D descriptions, declarations made of
 * elements and FVF codes, and how declaration types map to GL arrays. A declaration goes through
 * its elements in order, keeps the valid ones in a list and caches some of them in slots by usage,
 * where a later element replaces an earlier one. An FVF code is decoded into byte offsets instead.
 * No device is needed for this.
 */
#include "port/d3d/BXVertexFormat.h"

#include <gtest/gtest.h>

#include "port/d3d/BXGL.h"
#include "support/LogCapture.h"

namespace {

// The standard end marker of a declaration: stream 0xFF with the unused type 17.
constexpr D3DVERTEXELEMENT9 kEnd = {0xFF, 0, 17, 0, 0, 0};

IDirect3DVertexDeclaration9* Make(const D3DVERTEXELEMENT9* elements) {
  return BXNew<IDirect3DVertexDeclaration9>(elements);
}

}  // namespace

TEST(D3DVertexFormat, DeclarationSlotsAndIgnoredElements) {
  using Decl = IDirect3DVertexDeclaration9;
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
      {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
      {0, 28, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1},
      {0, 32, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 2},  // no slot: ignored
      {0, 36, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
      {0, 44, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 9},
      {0, 52, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 10},  // no slot: ignored
      {0, 60, D3DDECLTYPE_FLOAT2, 0, 14, 0},                      // usage above 13
      {0, 68, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 16},  // usage index above 15
      {0, 76, 8, 0, D3DDECLUSAGE_TEXCOORD, 1},                    // type above 7
      {0, 84, D3DDECLTYPE_FLOAT4, 0, 1, 0},                       // blend weight: listed only
      kEnd,
  };
  LogCapture log;
  Decl* decl = Make(elements);
  // One warning for each dropped element: two without a slot, and one each for usage, usage index
  // and type out of range.
  EXPECT_EQ(log.Count(), 5u);
  EXPECT_EQ(decl->Slot(Decl::kSlotPosition).Offset, 0);
  EXPECT_EQ(decl->Slot(Decl::kSlotNormal).Offset, 12);
  EXPECT_EQ(decl->Slot(Decl::kSlotColor0).Offset, 24);
  EXPECT_EQ(decl->Slot(Decl::kSlotColor0 + 1).Offset, 28);
  EXPECT_EQ(decl->Slot(Decl::kSlotTexCoord0).Offset, 36);
  EXPECT_EQ(decl->Slot(Decl::kSlotTexCoord0 + 9).Offset, 44);
  // Slot 1 must be empty too, although the list names it: that element has an invalid type.
  for (uint32_t slot = Decl::kSlotTexCoord0 + 1; slot < Decl::kSlotTexCoord0 + 9; ++slot) {
    EXPECT_FALSE(decl->HasSlot(slot)) << slot;
  }
  // Twelve elements stand before the end marker and five are dropped. The blend weight counts here
  // although it has no slot check above.
  EXPECT_EQ(decl->Elements().size(), 7u);
  EXPECT_FALSE(decl->IsPreTransformed());
  decl->Release();
}

TEST(D3DVertexFormat, PositionKindsAndLaterElementsReplaceEarlierOnes) {
  using Decl = IDirect3DVertexDeclaration9;
  // Two-float positions are not cached; POSITIONT of any type is.
  const D3DVERTEXELEMENT9 flat[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0}, kEnd};
  Decl* a = Make(flat);
  EXPECT_FALSE(a->HasSlot(Decl::kSlotPosition));
  a->Release();
  const D3DVERTEXELEMENT9 screen[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                      {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                      {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                      kEnd};
  Decl* b = Make(screen);
  EXPECT_TRUE(b->IsPreTransformed());
  // Both elements name texture set 0; the second, at offset 24, wins over the one at 16.
  EXPECT_EQ(b->Slot(Decl::kSlotTexCoord0).Offset, 24);
  b->Release();
  // A list without its end marker stops at the limit.
  const D3DVERTEXELEMENT9 open[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}};
  LogCapture log;
  // The limit of 1 keeps the reader from going past the array, which has no end marker.
  auto* c = BXNew<Decl>(open, 1u);
  EXPECT_TRUE(log.Contains("end marker"));
  EXPECT_EQ(c->Elements().size(), 1u);
  c->Release();
}

TEST(D3DVertexFormat, DeclarationTypesAsGLArrays) {
  EXPECT_EQ(BXGetDeclTypeInfo(D3DDECLTYPE_D3DCOLOR)->glType, GLenum(GL_UNSIGNED_BYTE));
  // D3DCOLOR and UBYTE4 are both four bytes; this flag tells whether GL scales them to 0..1 or
  // passes whole numbers.
  EXPECT_TRUE(BXGetDeclTypeInfo(D3DDECLTYPE_D3DCOLOR)->normalized);
  EXPECT_FALSE(BXGetDeclTypeInfo(D3DDECLTYPE_UBYTE4)->normalized);
  EXPECT_EQ(BXGetDeclTypeInfo(D3DDECLTYPE_SHORT2)->components, 2u);
  EXPECT_EQ(BXGetDeclTypeInfo(D3DDECLTYPE_SHORT4)->glType, GLenum(GL_SHORT));
  // Types outside the table give null, so callers must check before they use the result.
  EXPECT_EQ(BXGetDeclTypeInfo(8), nullptr);
}

TEST(D3DVertexFormat, FVFLayouts) {
  // XYZ, normal, diffuse, specular and two sets of 2 and 3 floats.
  const uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                       (2u << D3DFVF_TEXCOUNT_SHIFT) | D3DFVF_TEXCOORDSIZE(1, 1);
  const BXFVFLayout layout = BXFVFLayout::Decode(fvf);
  EXPECT_EQ(layout.positionComponents, 3u);
  // Offsets add up in FVF order: position 12 bytes, normal 12, diffuse 4 and specular 4, so the
  // texture sets begin at 32. They take 8 and 12 bytes, which makes 52 in all.
  EXPECT_EQ(layout.normal, 12u);
  EXPECT_EQ(layout.diffuse, 24u);
  EXPECT_EQ(layout.specular, 28u);
  EXPECT_EQ(layout.setCount, 2u);
  EXPECT_EQ(layout.setComponents[0], 2u);
  EXPECT_EQ(layout.setComponents[1], 3u);
  EXPECT_EQ(layout.setOffset[1] - layout.setOffset[0], 8u);
  EXPECT_EQ(layout.size, 32u + 8u + 12u);

  const BXFVFLayout rhw = BXFVFLayout::Decode(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  // XYZRHW adds a fourth float, so the diffuse colour starts at 16 instead of 12.
  EXPECT_EQ(rhw.positionComponents, 4u);
  EXPECT_EQ(rhw.diffuse, 16u);
  // 0x100 is a texture count of one. The single weight follows the position at 12, and the set,
  // one float wide, starts at 16.
  const BXFVFLayout blend = BXFVFLayout::Decode(D3DFVF_XYZB1 | D3DFVF_TEXCOORDSIZE(3, 0) | 0x100);
  EXPECT_EQ(blend.weight, 12u);
  EXPECT_EQ(blend.setOffset[0], 16u);
  EXPECT_EQ(blend.setComponents[0], 1u);
  EXPECT_EQ(BXFVFLayout::Decode(0x8).position, 0u);  // XYZB2: no position array
}
