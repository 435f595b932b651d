// The device's state tables: counted GL calls, refusals, sampler and stage translation,
// lights and texture transforms as GL sees them.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>

#include "port/d3d/BXGLExtensions.h"
#include "tests/port/d3d/DrawFixture.h"
#include "tests/port/d3d/GLCallCount.h"

namespace {

using PortDeviceStates = DrawFixture;

float GetFloat(GLenum name) {
  GLfloat value = 0;
  gGL.GetFloatv(name, &value);
  return value;
}

}  // namespace

TEST_F(PortDeviceStates, EqualValuesMakeNoCallAndRefusalsKeepTheirValue) {
  GLCallCount calls;
  // Every state set to the value it holds: no GL call, success.
  for (uint32_t state = 0; state < kD3DRenderStateCount; ++state) {
    uint32_t value = 0;
    ASSERT_EQ(device->GetRenderState(state, &value), D3D_OK);
    EXPECT_EQ(device->SetRenderState(state, value), D3D_OK) << state;
  }
  EXPECT_EQ(device->SetSamplerState(0, D3DSAMP_MAGFILTER, 1), D3D_OK);
  EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE), D3D_OK);
  EXPECT_EQ(calls.Total(), 0);

  // A translated state reaches GL once.
  EXPECT_EQ(device->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
  EXPECT_EQ(calls.Of<&BXGLFunctions::Disable>(), 1);
  EXPECT_EQ(calls.Total(), 1);

  // Refused states keep their value without GL.
  calls.Reset();
  struct Refused {
    uint32_t state, value;
  };
  for (Refused r : {Refused{D3DRS_LASTPIXEL, 0}, Refused{174, 1}, Refused{193, 0x80808080u}}) {
    EXPECT_EQ(device->SetRenderState(r.state, r.value), BXERR_INVALIDCALL) << r.state;
    uint32_t value = 0;
    ASSERT_EQ(device->GetRenderState(r.state, &value), D3D_OK);
    EXPECT_EQ(value, r.value) << r.state;
  }
  EXPECT_EQ(calls.Total(), 0);

  // Out of the tables: refused unstored.
  uint32_t value = 7;
  EXPECT_EQ(device->SetRenderState(kD3DRenderStateCount, 1), BXERR_INVALIDCALL);
  EXPECT_EQ(device->GetRenderState(kD3DRenderStateCount, &value), BXERR_INVALIDCALL);
  const uint32_t units = device->GetNumTextureUnits();
  EXPECT_EQ(device->SetSamplerState(units, D3DSAMP_MAGFILTER, 2), BXERR_INVALIDCALL);
  EXPECT_EQ(device->GetSamplerState(units, D3DSAMP_MAGFILTER, &value), BXERR_INVALIDCALL);
  EXPECT_EQ(device->SetSamplerState(0, kD3DSamplerStateCount, 2), BXERR_INVALIDCALL);
  EXPECT_EQ(device->SetTextureStageState(0, kD3DTextureStageStateCount, 2), BXERR_INVALIDCALL);
  // Untranslated sampler and stage types are stored, then refused.
  EXPECT_EQ(device->SetSamplerState(0, 9, 1), BXERR_INVALIDCALL);
  ASSERT_EQ(device->GetSamplerState(0, 9, &value), D3D_OK);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_RESULTARG, 2), BXERR_INVALIDCALL);
  ASSERT_EQ(device->GetTextureStageState(0, D3DTSS_RESULTARG, &value), D3D_OK);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(calls.Total(), 0);
}

TEST_F(PortDeviceStates, RenderStateRowsAsGLSeesThem) {
  EXPECT_EQ(device->SetRenderState(D3DRS_DEPTHBIAS, 2), D3D_OK);
  EXPECT_FLOAT_EQ(GetFloat(GL_POLYGON_OFFSET_UNITS), -2.0f);
  EXPECT_EQ(device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, std::bit_cast<uint32_t>(1.5f)),
            D3D_OK);
  EXPECT_FLOAT_EQ(GetFloat(GL_POLYGON_OFFSET_FACTOR), -1.5f);

  // BOTHSRCALPHA names both factors; a later DESTBLEND leaves the pair.
  EXPECT_EQ(device->SetRenderState(D3DRS_SRCBLEND, 12), D3D_OK);
  EXPECT_EQ(device->SetRenderState(D3DRS_DESTBLEND, 2), D3D_OK);
  GLint source = 0, destination = 0;
  gGL.GetIntegerv(GL_BLEND_SRC_RGB, &source);
  gGL.GetIntegerv(GL_BLEND_DST_RGB, &destination);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
  uint32_t stored = 0;
  device->GetRenderState(D3DRS_DESTBLEND, &stored);
  EXPECT_EQ(stored, 2u);
  // Leaving the pair gives GL both table values.
  EXPECT_EQ(device->SetRenderState(D3DRS_SRCBLEND, 5), D3D_OK);
  gGL.GetIntegerv(GL_BLEND_SRC_RGB, &source);
  gGL.GetIntegerv(GL_BLEND_DST_RGB, &destination);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(destination, GL_ONE);

  EXPECT_EQ(device->SetRenderState(D3DRS_ALPHAREF, 51), D3D_OK);
  EXPECT_NEAR(GetFloat(GL_ALPHA_TEST_REF), 0.2f, 1e-6);
  EXPECT_EQ(device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x5), D3D_OK);
  GLint masks[4] = {};
  gGL.GetIntegerv(GL_COLOR_WRITEMASK, masks);
  EXPECT_EQ(masks[0], 1);
  EXPECT_EQ(masks[1], 0);
  EXPECT_EQ(masks[2], 1);
  EXPECT_EQ(masks[3], 0);
  device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
}

TEST_F(PortDeviceStates, DefaultLightAndSpotCutoffs) {
  // The default directional light points along +z: GL gets the direction to the light.
  GLfloat position[4] = {};
  device->LightEnable(0, true);
  UseWorld();
  const uint32_t first = Append<WorldVertex>({{0, 0, 0, 0, 0, -1, 0xFFFFFFFFu, 0, 0}});
  device->DrawPrimitive(D3DPT_POINTLIST, first, 1);
  gGL.GetLightfv(GL_LIGHT0, GL_POSITION, position);
  EXPECT_FLOAT_EQ(position[0], 0.0f);
  EXPECT_FLOAT_EQ(position[1], 0.0f);
  EXPECT_FLOAT_EQ(position[2], -1.0f);
  EXPECT_FLOAT_EQ(position[3], 0.0f);

  D3DLIGHT9 spot{};
  spot.Type = D3DLIGHT_SPOT;
  spot.Diffuse = {1, 1, 1, 1};
  spot.Phi = 3.14159265f / 2.0f;
  spot.Attenuation0 = 1.0f;
  ASSERT_EQ(device->SetLight(1, &spot), D3D_OK);
  GLfloat cutoff = 0;
  gGL.GetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff);
  EXPECT_FLOAT_EQ(cutoff, 45.0f);
  D3DLIGHT9 point = spot;
  point.Type = D3DLIGHT_POINT;
  ASSERT_EQ(device->SetLight(1, &point), D3D_OK);
  gGL.GetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff);
  EXPECT_FLOAT_EQ(cutoff, 180.0f);

  // The same light again: no GL call. The light was set while off: it is placed at the first
  // draw that has it on, and not again while it stays where it is.
  {
    GLCallCount calls;
    ASSERT_EQ(device->SetLight(1, &point), D3D_OK);
    EXPECT_EQ(calls.Total(), 0);
    device->LightEnable(0, false);
    device->LightEnable(1, true);
    calls.Reset();
    device->DrawPrimitive(D3DPT_POINTLIST, first, 1);
    EXPECT_EQ(calls.Of<&BXGLFunctions::Lightfv>(), 1) << "the point light's position";
    gGL.GetLightfv(GL_LIGHT1, GL_POSITION, position);
    EXPECT_FLOAT_EQ(position[3], 1.0f) << "a point light, not GL's own directional default";
    ASSERT_EQ(device->SetLight(1, &point), D3D_OK);
    calls.Reset();
    device->DrawPrimitive(D3DPT_POINTLIST, first, 1);
    EXPECT_EQ(calls.Of<&BXGLFunctions::Lightfv>(), 0) << "the light did not move";
    EXPECT_EQ(calls.Of<&BXGLFunctions::LoadMatrixf>(), 0) << "nor did the view or the world";
  }
}

// What reaches GL between two draws of a lit scene: a light switched off and on again costs
// nothing; a new world matrix is one model-view load and leaves the lights where they are; the
// same view again costs nothing; a new view places the lights under it again.
TEST_F(PortDeviceStates, ADrawGivesGLOnlyTheTransformsAndLightsThatChanged) {
  UseWorld();
  const uint32_t first = Append<WorldVertex>({{0, 0, 0, 0, 0, -1, 0xFFFFFFFFu, 0, 0}});
  device->LightEnable(0, true);
  const BXMatrix44 view{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}};
  device->SetTransform(D3DTS_VIEW, &view);
  device->DrawPrimitive(D3DPT_POINTLIST, first, 1);
  const BXMatrix44 moved{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 0, 0, 1}}};
  const BXMatrix44 turned{{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 5, 1}}};
  struct Case {
    const char* what;
    std::function<void()> change;
    int enables, loads, placements;
    float lightX;  // GL's eye-space direction to the default light afterwards
  };
  const Case cases[] = {
      {"light off and on",
       [&] {
         device->LightEnable(0, false);
         device->LightEnable(0, true);
       },
       0, 0, 0, 0.0f},
      {"new world", [&] { device->SetTransform(D3DTS_WORLD, &moved); }, 0, 1, 0, 0.0f},
      {"same view", [&] { device->SetTransform(D3DTS_VIEW, &view); }, 0, 0, 0, 0.0f},
      {"new view", [&] { device->SetTransform(D3DTS_VIEW, &turned); }, 0, 2, 1, -1.0f},
  };
  for (const Case& c : cases) {
    GLCallCount calls;
    c.change();
    device->DrawPrimitive(D3DPT_POINTLIST, first, 1);
    EXPECT_EQ(calls.Of<&BXGLFunctions::Enable>() + calls.Of<&BXGLFunctions::Disable>(),
              c.enables) << c.what;
    EXPECT_EQ(calls.Of<&BXGLFunctions::LoadMatrixf>(), c.loads) << c.what;
    EXPECT_EQ(calls.Of<&BXGLFunctions::Lightfv>(), c.placements) << c.what;
    GLfloat position[4] = {};
    gGL.GetLightfv(GL_LIGHT0, GL_POSITION, position);
    EXPECT_NEAR(position[0], c.lightX, 1e-6) << c.what;
    GLint on = 0;
    gGL.GetIntegerv(GL_LIGHT0, &on);
    EXPECT_EQ(on, 1) << c.what;
  }
}

TEST_F(PortDeviceStates, FiltersReachTheBoundTexture) {
  // Two levels: the unit's filters apply. One level: always GL_LINEAR minification.
  IDirect3DTexture9* mipped = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mipped), D3D_OK);
  IDirect3DTexture9* single = Texture(1, 1, {0xFFFFFFFFu});
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  struct Case {
    uint32_t min, mip;
    GLint expected;
  };
  const Case cases[] = {{D3DTEXF_LINEAR, D3DTEXF_POINT, GL_LINEAR_MIPMAP_NEAREST},
                        {D3DTEXF_POINT, D3DTEXF_LINEAR, GL_NEAREST_MIPMAP_LINEAR}};
  for (const Case& c : cases) {
    device->SetTexture(0, mipped);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, c.min);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip);
    ScreenQuad(0, 0, 4, 4, 0xFFFFFFFFu);
    GLint filter = 0;
    gGL.ActiveTexture(GL_TEXTURE0);
    gGL.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, c.expected);
    device->SetTexture(0, single);
    ScreenQuad(0, 0, 4, 4, 0xFFFFFFFFu);
    gGL.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
  }
  // Unchanged samplers reach no texture again.
  {
    GLCallCount calls;
    ScreenQuad(0, 0, 4, 4, 0xFFFFFFFFu);
    EXPECT_EQ(calls.Of<&BXGLFunctions::TexParameteri>(), 0);
    EXPECT_EQ(calls.Of<&BXGLFunctions::TexEnvi>(), 0) << "the stages did not change";
  }
  device->SetTexture(0, nullptr);
  mipped->Release();
  single->Release();
}

TEST_F(PortDeviceStates, SpecularStageZeroesTheMaterial) {
  D3DMATERIAL9 material{
      {0.5f, 0.5f, 0.5f, 1}, {0.25f, 0.25f, 0.25f, 1}, {1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 1}, 8};
  device->SetMaterial(&material);
  device->SetRenderState(D3DRS_LIGHTING, 1);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_SPECULAR, D3DTA_CURRENT);
  ScreenQuad(0, 0, 4, 4, 0xFFFFFFFFu);
  GLfloat diffuse[4] = {1, 1, 1, 1}, ambient[4] = {1, 1, 1, 1}, emission[4] = {1, 1, 1, 1};
  gGL.GetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  gGL.GetMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  gGL.GetMaterialfv(GL_FRONT, GL_EMISSION, emission);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(diffuse[i], 0.0f);
    EXPECT_EQ(ambient[i], 0.0f);
    EXPECT_EQ(emission[i], 0.0f);
  }
  GLint enabled = 1;
  gGL.GetIntegerv(GL_COLOR_MATERIAL, &enabled);
  EXPECT_EQ(enabled, 0);

  // Back to a plain stage: the material's own colours return (vertex colours off).
  device->SetRenderState(D3DRS_COLORVERTEX, 0);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  device->SetMaterial(&material);
  ScreenQuad(0, 0, 4, 4, 0xFFFFFFFFu);
  gGL.GetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  EXPECT_FLOAT_EQ(diffuse[0], 0.5f);
}

TEST_F(PortDeviceStates, TextureTransformOfSetZeroMovesTheTranslation) {
  BXMatrix44 shift = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0.25f, 0.5f, 1, 0}, {0, 0, 0, 1}}};
  IDirect3DTexture9* texture = Texture(1, 1, {0xFFFFFFFFu});
  device->SetTexture(0, texture);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
  device->SetTransform(D3DTS_TEXTURE0, &shift);
  device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  ScreenQuad(0, 0, 4, 4, 0xFFFFFFFFu);
  GLfloat matrix[16] = {};
  gGL.ActiveTexture(GL_TEXTURE0);
  gGL.GetFloatv(GL_TEXTURE_MATRIX, matrix);
  // GL's column-major array is the row-major Direct3D matrix: row 3 is elements 12 to 15.
  EXPECT_FLOAT_EQ(matrix[12], 0.25f);
  EXPECT_FLOAT_EQ(matrix[13], 0.5f);
  EXPECT_FLOAT_EQ(matrix[8], 0.0f);

  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
  ScreenQuad(0, 0, 4, 4, 0xFFFFFFFFu);
  gGL.ActiveTexture(GL_TEXTURE0);
  gGL.GetFloatv(GL_TEXTURE_MATRIX, matrix);
  EXPECT_FLOAT_EQ(matrix[8], 0.25f);
  EXPECT_FLOAT_EQ(matrix[9], 0.5f);
  EXPECT_FLOAT_EQ(matrix[12], 0.0f);
  device->SetTexture(0, nullptr);
  texture->Release();
}
