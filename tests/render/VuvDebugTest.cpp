// Debug drawing: the queues and their limits, box and sphere lines, the console ring and its
// line buffer, labels, the compressed vertices of lines and radius markers.

#include "render/VuvDebug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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
