#pragma once
// A device on the test's own X server set up for draws: a 64x64 back buffer, a dynamic
// vertex buffer that quads are appended to, declarations for screen-space (POSITIONT) and
// world-space vertices, lighting and culling off, and helpers for small textures.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "port/d3d/BXD3DStates.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "port/d3d/BXIDirect3DVertexBuffer.h"
#include "port/d3d/BXVertexFormat.h"
#include "tests/port/d3d/D3DDeviceFixture.h"

// Screen position with RHW, a D3DCOLOR (bytes B, G, R, A) and one coordinate set.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);

// Object-space position, normal, colour and one coordinate set.
struct WorldVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(WorldVertex) == 36);

inline constexpr D3DVERTEXELEMENT9 kDeclEnd = {0xFF, 0, 17, 0, 0, 0};

inline constexpr D3DVERTEXELEMENT9 kScreenElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    kDeclEnd,
};

inline constexpr D3DVERTEXELEMENT9 kWorldElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
    kDeclEnd,
};

class DrawFixture : public D3DDeviceFixture {
 protected:
  static constexpr uint32_t kBufferBytes = 1 << 16;

  void SetUp() override {
    D3DDeviceFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(device->CreateVertexDeclaration(kScreenElements, &screenDecl), D3D_OK);
    ASSERT_EQ(device->CreateVertexDeclaration(kWorldElements, &worldDecl), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(kBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                         D3DPOOL_DEFAULT, &buffer),
              D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_CULLMODE, 1);
    UseScreen();
    ASSERT_EQ(device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlack, 1.0f, 0),
              D3D_OK);
  }

  void TearDown() override {
    if (device) {
      device->SetStreamSource(0, nullptr, 0, 0);
      device->SetVertexDeclaration(nullptr);
      device->SetIndices(nullptr);
      for (uint32_t stage = 0; stage < device->GetNumTextureUnits(); ++stage)
        device->SetTexture(stage, nullptr);
    }
    BXSafeRelease(screenDecl);
    BXSafeRelease(worldDecl);
    BXSafeRelease(buffer);
    D3DDeviceFixture::TearDown();
  }

  void UseScreen() {
    device->SetVertexDeclaration(screenDecl);
    device->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));
  }
  void UseWorld() {
    device->SetVertexDeclaration(worldDecl);
    device->SetStreamSource(0, buffer, 0, sizeof(WorldVertex));
  }

  // Appends vertices to the buffer; returns the index of the first.
  template <class V>
  uint32_t Append(std::initializer_list<V> vertices) {
    const uint32_t bytes = static_cast<uint32_t>(vertices.size() * sizeof(V));
    uint32_t first = (cursor + sizeof(V) - 1) / sizeof(V);
    if ((first + vertices.size()) * sizeof(V) > kBufferBytes) first = 0;
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(static_cast<uint32_t>(first * sizeof(V)), bytes, &data,
                           first == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE),
              D3D_OK);
    std::memcpy(data, vertices.begin(), bytes);
    buffer->Unlock();
    cursor = static_cast<uint32_t>((first + vertices.size()) * sizeof(V));
    return first;
  }

  // The corners of two 8-pixel squares for indexed draws: blue at x 0..8 (vertices 0-3), yellow
  // at x 20..28 (vertices 4-7), each corner order (top left, top right, bottom left, bottom
  // right). Returns the index of the first.
  uint32_t BlueAndYellowCorners() {
    return Append<ScreenVertex>({{0, 0, 0.5f, 1, 0xFF0000FFu, 0, 0},
                                 {8, 0, 0.5f, 1, 0xFF0000FFu, 0, 0},
                                 {0, 8, 0.5f, 1, 0xFF0000FFu, 0, 0},
                                 {8, 8, 0.5f, 1, 0xFF0000FFu, 0, 0},
                                 {20, 0, 0.5f, 1, 0xFFFFFF00u, 0, 0},
                                 {28, 0, 0.5f, 1, 0xFFFFFF00u, 0, 0},
                                 {20, 8, 0.5f, 1, 0xFFFFFF00u, 0, 0},
                                 {28, 8, 0.5f, 1, 0xFFFFFF00u, 0, 0}});
  }

  // A screen-space rectangle [x0, x1) x [y0, y1) in pixels as a triangle strip; the
  // coordinates run 0..1 over it.
  HRESULT ScreenQuad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f,
                     float rhw = 1.0f) {
    const uint32_t first = Append<ScreenVertex>({{x0, y0, z, rhw, colour, 0, 0},
                                                 {x1, y0, z, rhw, colour, 1, 0},
                                                 {x0, y1, z, rhw, colour, 0, 1},
                                                 {x1, y1, z, rhw, colour, 1, 1}});
    return device->DrawPrimitive(D3DPT_TRIANGLESTRIP, first, 2);
  }

  // A texture of one level whose texels are the given ARGB colours, row by row.
  IDirect3DTexture9* Texture(uint32_t width, uint32_t height,
                             std::initializer_list<uint32_t> texels) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(
        device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
        D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    auto it = texels.begin();
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t argb = it != texels.end() ? *it++ : 0;
        uint8_t* p = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
        p[0] = uint8_t(argb);
        p[1] = uint8_t(argb >> 8);
        p[2] = uint8_t(argb >> 16);
        p[3] = uint8_t(argb >> 24);
      }
    }
    texture->UnlockRect(0);
    return texture;
  }

  void Stage(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
    device->SetTextureStageState(stage, D3DTSS_COLOROP, op);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, arg2);
  }

  Rgba Pixel(int x, int y) const { return ReadPixel(BackBuffer(), x, y); }

  static constexpr uint32_t kBlack = 0xFF000000u;

  IDirect3DVertexDeclaration9* screenDecl = nullptr;
  IDirect3DVertexDeclaration9* worldDecl = nullptr;
  IDirect3DVertexBuffer9* buffer = nullptr;
  uint32_t cursor = 0;
};

// Each channel within tolerance of the expected one.
inline ::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected, int tolerance) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(int(actual[i]) - int(expected[i])) > tolerance) {
      return ::testing::AssertionFailure()
             << "(" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ", "
             << int(actual[3]) << ") is not within " << tolerance << " of (" << int(expected[0])
             << ", " << int(expected[1]) << ", " << int(expected[2]) << ", " << int(expected[3])
             << ")";
    }
  }
  return ::testing::AssertionSuccess();
}
