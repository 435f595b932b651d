// Debug drawing: the queues and their limits, box and sphere lines, the console ring and its
// line buffer, labels, the compressed vertices of lines and radius markers; and a line drawn
// on the test's X server.

#include "render/VuvDebug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "RendererWindowFixture.h"
#include "StateShader.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DVertexShader.h"
#include "tests/port/d3d/ShaderTestSupport.h"
#include "port/d3d/detail/BXD3DNew.h"
#include "render/pcVuvVertexFormat.h"
#include "core/VekMatrix.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"

namespace {

const VuvColor kRed{255, 0, 0, 255};

int16_t S16(const std::vector<uint8_t>& v, size_t at) {
  int16_t s;
  std::memcpy(&s, &v[at], 2);
  return s;
}

class Debug : public ::testing::Test {
 protected:
  void SetUp() override {
    VuvDebug::VuvDebugRenderable::Static().Init();
    camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
    camera.SetMatrix(gMatrixIdentity);
    VuvRenderer::SetCamera(&camera);
  }
  void TearDown() override {
    VuvDebug::VuvDebugRenderable::Static().Cleanup();
    VuvRenderer::SetCamera(nullptr);
  }
  static void Draw() { VuvDebug::VuvDebugRenderable::Static().Render(0); }

  VuvCamera camera;
};

// A "lightbeam" kind for the pixel test: a vertex program turns the compressed positions back
// into the box the drawing code set (CompressedPos) and projects them with the renderer's
// view and projection; the vertex colour is drawn as it is.
class DebugPixels : public RendererWindowFixture {
 protected:
  static inline BXIDirect3DVertexShader* sProgram = nullptr;
  static void LightBeamStates() {
    StateShader::ColourFrom(D3DTA_DIFFUSE);
    const VekMatrix& vp = VuvRenderer::pcGetViewProjection();
    float c[24];
    for (int column = 0; column < 4; ++column) {
      for (int row = 0; row < 4; ++row) c[4 * column + row] = vp(row, column);
    }
    // position = min + (q + 32767.5) x step, with w = 1.
    const VekVector3 offset = CompressedPos::s_vMin + CompressedPos::s_vScale * 32767.5f;
    const float decode[8] = {offset.x, offset.y, offset.z, 1.0f, CompressedPos::s_vScale.x,
                             CompressedPos::s_vScale.y, CompressedPos::s_vScale.z, 0.0f};
    std::memcpy(c + 16, decode, sizeof decode);
    VuvRenderer::pcGetDevice()->SetVertexShaderConstantF(0, c, 6);
    VuvRenderer::pcGetDevice()->SetVertexShader(sProgram);
  }
};

}  // namespace

TEST_F(Debug, QueueLimitsAndShapes) {
  struct Case {
    const char* what;
    int before;     // lines queued first
    int shape;      // 0 one line, 1 a box, 2 a sphere
    int expected;   // lines queued after
  };
  const Case cases[] = {
      {"the 2999th line is taken", 2998, 0, 2999},
      {"the 3000th line is dropped", 2999, 0, 2999},
      {"a box with 3 free slots draws 3 edges", 2996, 1, 2999},
      {"a whole box is 12 lines", 0, 1, 12},
      {"a sphere is 27 lines", 0, 2, 27},
  };
  const VekBox box(1, 2, 3, 4, 5, 6);
  for (const Case& c : cases) {
    VuvDebug::EndFrame();
    for (int i = 0; i < c.before; ++i) VuvDebug::DrawLine3D({0, 0, 0}, {1, 1, 1}, kRed);
    if (c.shape == 0) VuvDebug::DrawLine3D({2, 2, 2}, {2, 2, 2}, kRed);  // equal points still count
    if (c.shape == 1) VuvDebug::DrawAABB(box, kRed);
    if (c.shape == 2) VuvDebug::DrawSphere({0, 0, 0}, 2.0f, kRed);
    EXPECT_EQ(VuvDebug::GetLineCount(), c.expected) << c.what;
  }
  // The box's first three edges leave from its minimum corner.
  VuvDebug::EndFrame();
  for (int i = 0; i < 2996; ++i) VuvDebug::DrawLine3D({0, 0, 0}, {1, 1, 1}, kRed);
  VuvDebug::DrawAABB(box, kRed);
  EXPECT_EQ(VuvDebug::GetLine(2996).from, box.min);
  EXPECT_EQ(VuvDebug::GetLine(2998).to, VekVector3(4, 2, 3));
  // The sphere's octagon points lie at 0.7071 of the radius.
  VuvDebug::EndFrame();
  VuvDebug::DrawSphere({0, 0, 0}, 2.0f, kRed);
  EXPECT_EQ(VuvDebug::GetLine(3).to, VekVector3(0.7071f * 2.0f, 0.7071f * 2.0f, 0));
  // Markers after 32 and labels after 64 are dropped.
  for (int i = 0; i < 33; ++i) VuvDebug::DrawRadius({0, 0, 0}, 1.0f, kRed, 1.0f);
  for (int i = 0; i < 65; ++i) VuvDebug::Printf3D({0, 0, -10}, "label %d", i);
  EXPECT_EQ(VuvDebug::GetRadiusCount(), 32);
  EXPECT_EQ(VuvDebug::GetText3DCount(), 64);
  Draw();
  EXPECT_EQ(VuvDebug::GetLineCount(), 0);
  EXPECT_EQ(VuvDebug::GetRadiusCount(), 0);
}

TEST_F(Debug, CompressedLineVertices) {
  // Every point in the plane y = 0: the box is still widened to y -1..1.
  VuvDebug::DrawLine3D({0, 0, 0}, {10, 0, 4}, VuvColor{1, 2, 3, 4});
  VuvDebug::DrawLine3D({5, 0, 2}, {5, 0, 2}, kRed);
  std::vector<uint8_t> v(4 * VuvDebug::kVertexStride);
  const VekBox box = VuvDebug::WriteLineVertices(v.data());
  EXPECT_EQ(box.min, VekVector3(-1, -1, -1));
  EXPECT_EQ(box.max, VekVector3(11, 1, 5));
  // (c - min) x 65535 / (max - min) - 32767.5, truncated toward zero.
  const auto expected = [](float c, float min, float max) {
    return static_cast<int16_t>(static_cast<int>((c - min) * 65535.0f / (max - min) - 32767.5f));
  };
  EXPECT_EQ(S16(v, 0), expected(0, -1, 11));
  EXPECT_EQ(S16(v, 2), 0);  // the middle of -1..1 (-0.5 truncated)
  EXPECT_EQ(S16(v, 12), expected(10, -1, 11));
  EXPECT_EQ(expected(11, -1, 11), 32767);  // the box edge maps to the end of the range
  EXPECT_EQ(S16(v, 12 + 4), expected(4, -1, 5));
  EXPECT_EQ(std::vector<uint8_t>(v.begin() + 8, v.begin() + 12), (std::vector<uint8_t>{3, 2, 1, 4}));
  EXPECT_EQ(std::vector<uint8_t>(v.begin() + 12 + 8, v.begin() + 24),
            (std::vector<uint8_t>{3, 2, 1, 4}));
}

TEST_F(Debug, RadiusMarkers) {
  std::vector<uint8_t> v(66 * VuvDebug::kVertexStride);
  // Height 0: both rows of the band at the same height.
  ASSERT_TRUE(VuvDebug::WriteRadiusVertices({{10, 20, 30}, kRed, 5.0f, 0.0f}, {0, 0, 0}, v.data()));
  for (int i = 0; i < 33; ++i) EXPECT_EQ(S16(v, 24 * i + 2), S16(v, 24 * i + 12 + 2)) << i;
  EXPECT_EQ(S16(v, 2), VuvDebug::Compress(20.0f, -512.0f, 512.0f));
  EXPECT_EQ(S16(v, 4), VuvDebug::Compress(35.0f, -512.0f, 512.0f));  // angle 0: z + radius
  // Beyond 512 units of the eye along an axis the marker does not fit and is dropped.
  EXPECT_FALSE(VuvDebug::WriteRadiusVertices({{600, 0, 0}, kRed, 5.0f, 1.0f}, {0, 0, 0}, v.data()));
  EXPECT_TRUE(VuvDebug::WriteRadiusVertices({{600, 0, 0}, kRed, 5.0f, 1.0f}, {200, 0, 0}, v.data()));
}

TEST_F(Debug, ConsoleAndLabels) {
  // 31 lines in a frame show lines 2 to 31, oldest on top.
  for (int i = 1; i <= 31; ++i) VuvDebug::Printf("line %d\n", i);
  Draw();
  EXPECT_EQ(VuvDebug::GetConsoleRow(0).text, "line 2");
  EXPECT_EQ(VuvDebug::GetConsoleRow(29).text, "line 31");
  EXPECT_EQ(VuvDebug::GetConsoleRow(0).y, 10.0f);
  EXPECT_EQ(VuvDebug::GetConsoleRow(29).y, 445.0f);
  EXPECT_EQ(VuvDebug::GetConsoleRow(29).x, 10.0f);
  EXPECT_TRUE(VuvDebug::GetConsoleRow(29).visible);

  // A newline between letters ends the first at once; the second ends with the frame.
  VuvDebug::Printf("a\nb");
  EXPECT_EQ(VuvDebug::GetTextLineCount(), 1u);
  Draw();
  EXPECT_EQ(VuvDebug::GetConsoleRow(0).text, "a");
  EXPECT_EQ(VuvDebug::GetConsoleRow(1).text, "b");
  EXPECT_FALSE(VuvDebug::GetConsoleRow(2).visible);

  // A 300-character line is cut to the 255 the line buffer holds.
  VuvDebug::Printf("%s\n", std::string(300, 'x').c_str());
  Draw();
  EXPECT_EQ(VuvDebug::GetConsoleRow(0).text, std::string(255, 'x'));

  // A label is centred 25 pixels above its projected point; one not queued again is hidden.
  VuvDebug::Printf3D({0, 0, -10}, "centre %d", 1);
  Draw();
  const float w = float(SKRenderer::GetViewWidth(SKRenderer::GetCurrentViewport()));
  const float h = float(SKRenderer::GetViewHeight(SKRenderer::GetCurrentViewport()));
  EXPECT_TRUE(VuvDebug::GetLabel(0).visible);
  EXPECT_EQ(VuvDebug::GetLabel(0).text, "centre 1");
  EXPECT_FLOAT_EQ(VuvDebug::GetLabel(0).x, 0.5f * w);
  EXPECT_FLOAT_EQ(VuvDebug::GetLabel(0).y, 0.5f * h - 25.0f);
  Draw();
  EXPECT_FALSE(VuvDebug::GetLabel(0).visible);
}

// A red line across the view at the height of pixel row 20 colours that row from edge to edge
// and nothing above or below it.
TEST_F(DebugPixels, LineAcrossTheViewColoursItsPixels) {
  if (!RendererUp()) return;
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  if (!device->GetVertexProgramManager()) GTEST_SKIP() << "no ARB vertex programs";
  const std::string text =
      "*****arb*****\ndcl_position0 v0\ndcl_color0 v3\n!!ARBvp1.0\n"
      "PARAM m0 = program.env[0];\nPARAM m1 = program.env[1];\nPARAM m2 = program.env[2];\n"
      "PARAM m3 = program.env[3];\nPARAM lo = program.env[4];\nPARAM step = program.env[5];\n"
      "TEMP p;\nMAD p, vertex.attrib[0], step, lo;\n"
      "DP4 result.position.x, p, m0;\nDP4 result.position.y, p, m1;\n"
      "DP4 result.position.z, p, m2;\nDP4 result.position.w, p, m3;\n"
      "MOV result.color, vertex.attrib[3];\nEND\n";
  const std::vector<uint8_t> block = ShaderBlock(0x52u, text);
  sProgram = BXNew<BXIDirect3DVertexShader>(std::span<const uint8_t>(block));
  ASSERT_NE(sProgram->GetProgram(), 0u);
  {
    StateKind kind(VekHash("lightbeam").Get(), &LightBeamStates);
    VuvDebug::VuvDebugRenderable::Static().Init();
    VuvCamera camera;
    camera.SetPerspective(1.0f, 100.0f, static_cast<float>(M_PI / 2.0), 1.0f);
    camera.SetMatrix(gMatrixIdentity);
    VuvRenderer::SetCamera(&camera);
    VuvRenderer::pcSetClearColor(VuvColor::BLACK);
    VuvRenderer::BeginFrame();
    // Row 20's centre lies 20.5 pixels from the top: y = 1 - 20.5 / 32 in the projection.
    const float y = 10.0f * (1.0f - 20.5f / 32.0f);
    VuvDebug::DrawLine3D({-20, y, -10}, {20, y, -10}, kRed);
    VuvDebug::VuvDebugRenderable::Static().Render(0);
    device->SetVertexShader(nullptr);
    for (int x : {2, 32, 61}) EXPECT_EQ(Pixel(x, 20), (Rgba{255, 0, 0, 255})) << x;
    for (int row : {17, 23, 40}) EXPECT_EQ(Pixel(32, row), (Rgba{0, 0, 0, 255})) << row;
    VuvRenderer::EndFrame();
    VuvDebug::VuvDebugRenderable::Static().Cleanup();
    VuvRenderer::SetCamera(nullptr);
  }
  sProgram->Release();
  sProgram = nullptr;
}
