#include <gtest/gtest.h>

#include <cmath>

#include "CollisionTestSupport.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionMask.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionPrimitive.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "collision/CollisionUtil.h"
#include "render/VuvDebug.h"

using collision_test::At;
using collision_test::LyingAlongX;
using collision_test::VectorNear;

namespace {

class CollisionDebugDraw : public ::testing::Test {
 protected:
  void SetUp() override { VuvDebug::EndFrame(); }
  void TearDown() override { VuvDebug::EndFrame(); }

  static bool AllMagenta() {
    for (int i = 0; i < VuvDebug::GetLineCount(); ++i) {
      if (!(VuvDebug::GetLine(i).colour == VuvColor{255, 0, 255, 255})) return false;
    }
    return true;
  }
};

TEST_F(CollisionDebugDraw, SphereIsNineCirclesOfTwelveSegments) {
  const VekVector3 centre(5.0f, 6.0f, 7.0f);
  CollisionUtil::RenderSphere(centre, 2.0f);
  ASSERT_EQ(VuvDebug::GetLineCount(), 108);
  EXPECT_TRUE(AllMagenta());
  // Every end point lies on the sphere (0.7071 squared twice is 1 within rounding).
  for (int i = 0; i < 108; ++i) {
    const VuvDebug::Line& line = VuvDebug::GetLine(i);
    EXPECT_NEAR(Length(line.from - centre), 2.0f, 1e-3f) << i;
    EXPECT_NEAR(Length(line.to - centre), 2.0f, 1e-3f) << i;
  }
  // The first plane is XY: the great circle starts at the top (sin 0, cos 0) and its ±45
  // degree circles lie 1.4142 in front of and behind the centre along Z.
  EXPECT_TRUE(VectorNear(VuvDebug::GetLine(0).from, VekVector3(5.0f, 8.0f, 7.0f), 1e-4f));
  EXPECT_NEAR(VuvDebug::GetLine(1).from.z - centre.z, 1.4142f, 1e-4f);
  EXPECT_NEAR(VuvDebug::GetLine(2).from.z - centre.z, -1.4142f, 1e-4f);
}

TEST_F(CollisionDebugDraw, BoxIsTwelveEdgesWithExtentsXYZ) {
  // Half extents X 1, Y 2, Z 3 along a cylinder-style frame whose Y row is world +X.
  CollisionUtil::RenderBox(LyingAlongX(10.0f, 0.0f, 0.0f), 1.0f, 2.0f, 3.0f);
  ASSERT_EQ(VuvDebug::GetLineCount(), 12);
  EXPECT_TRUE(AllMagenta());
  int lengths[3] = {0, 0, 0};  // edges of length 2, 4 and 6
  for (int i = 0; i < 12; ++i) {
    const VuvDebug::Line& line = VuvDebug::GetLine(i);
    const float length = Length(line.to - line.from);
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(length - 2.0f * float(k + 1)) < 1e-4f) ++lengths[k];
    }
    // Every corner is 1 from the centre across world Y, 2 along world X and 3 along Z.
    EXPECT_NEAR(std::fabs(line.from.x - 10.0f), 2.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(line.from.y), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(line.from.z), 3.0f, 1e-5f);
  }
  EXPECT_EQ(lengths[0], 4);
  EXPECT_EQ(lengths[1], 4);
  EXPECT_EQ(lengths[2], 4);
}

TEST_F(CollisionDebugDraw, CylinderIsSideLinesAndTwoRings) {
  CollisionUtil::RenderCylinder(LyingAlongX(0.0f, 0.0f, 0.0f), 1.0f, 4.0f);
  ASSERT_EQ(VuvDebug::GetLineCount(), 24);
  EXPECT_TRUE(AllMagenta());
  // Line 0 is the first side line: from the top cap (+2 along the axis, world X) to the
  // bottom at rim direction k = 0 (the Z row, cos 0).
  EXPECT_TRUE(VectorNear(VuvDebug::GetLine(0).from, VekVector3(2.0f, 0.0f, 1.0f), 1e-5f));
  EXPECT_TRUE(VectorNear(VuvDebug::GetLine(0).to, VekVector3(-2.0f, 0.0f, 1.0f), 1e-5f));
  for (int i = 0; i < 24; ++i) {
    const VuvDebug::Line& line = VuvDebug::GetLine(i);
    EXPECT_NEAR(std::hypot(line.from.y, line.from.z), 1.0f, 1e-4f);  // on the rim
    EXPECT_NEAR(std::fabs(line.from.x), 2.0f, 1e-5f);                 // on a cap
  }

  // The upright cylinder is the same drawing with the identity rotation at the centre.
  VuvDebug::EndFrame();
  CollisionUtil::RenderAACylinder(VekVector3(1.0f, 2.0f, 3.0f), 0.5f, 2.0f);
  ASSERT_EQ(VuvDebug::GetLineCount(), 24);
  EXPECT_TRUE(VectorNear(VuvDebug::GetLine(0).from, VekVector3(1.0f, 3.0f, 3.5f), 1e-5f));
  EXPECT_TRUE(VectorNear(VuvDebug::GetLine(0).to, VekVector3(1.0f, 1.0f, 3.5f), 1e-5f));
}

TEST_F(CollisionDebugDraw, PrimitivesDrawByKind) {
  struct Case {
    const char* name;
    void (*setup)(CollisionPrimitive&);
    int lines;
  };
  const Case cases[] = {
      {"none", [](CollisionPrimitive&) {}, 0},
      {"bubble", [](CollisionPrimitive& p) { p.SetBubble(1.0f, 2.0f, 3.0f); }, 0},
      {"sphere", [](CollisionPrimitive& p) { p.SetSphere(1.0f); }, 108},
      {"box", [](CollisionPrimitive& p) { p.SetBox(1.0f, 2.0f, 3.0f, -1.0f); }, 12},
      {"upright cylinder", [](CollisionPrimitive& p) { p.SetAACylinder(1.0f, 2.0f); }, 24},
      {"cylinder", [](CollisionPrimitive& p) { p.SetCylinder(1.0f, 2.0f); }, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VuvDebug::EndFrame();
    CollisionPrimitive primitive;
    c.setup(primitive);
    primitive.Render(At(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(VuvDebug::GetLineCount(), c.lines);
  }
  // The box's height field is its Y half extent.
  VuvDebug::EndFrame();
  CollisionPrimitive box;
  box.SetBox(1.0f, 2.0f, 3.0f, -1.0f);
  box.Render(At(0.0f, 10.0f, 0.0f));
  for (int i = 0; i < 12; ++i) {
    EXPECT_NEAR(std::fabs(VuvDebug::GetLine(i).from.y - 10.0f), 2.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(VuvDebug::GetLine(i).from.z), 3.0f, 1e-5f);
  }
}

TEST_F(CollisionDebugDraw, QueueHoldsTwentySevenSpheresAFrame) {
  for (int i = 0; i < 28; ++i) CollisionUtil::RenderSphere(VekVector3(float(i), 0.0f, 0.0f), 1.0f);
  EXPECT_EQ(VuvDebug::GetLineCount(), VuvDebug::kMaxLines);
  EXPECT_GE(VuvDebug::kMaxLines / 108, 27);
  EXPECT_LT(VuvDebug::kMaxLines, 28 * 108);
  // The lines kept are the first ones offered.
  EXPECT_TRUE(VectorNear(VuvDebug::GetLine(0).from, VekVector3(0.0f, 1.0f, 0.0f), 1e-4f));
}

TEST_F(CollisionDebugDraw, ZeroRadiusDrawsPoints) {
  CollisionUtil::RenderSphere(VekVector3(1.0f, 1.0f, 1.0f), 0.0f);
  ASSERT_EQ(VuvDebug::GetLineCount(), 108);
  for (int i = 0; i < 108; ++i) {
    EXPECT_EQ(VuvDebug::GetLine(i).from, VekVector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(VuvDebug::GetLine(i).to, VekVector3(1.0f, 1.0f, 1.0f));
  }
}

// A model drawn for inspection: its primitive body through the primitive's wireframe, its
// mesh body as the outlines of the mesh's polygons, both placed by the owner's matrix.
TEST_F(CollisionDebugDraw, ModelBodiesReachTheLineQueue) {
  CollisionMesh::ClearAll();
  ChunkWriter w;
  WriteCollisionMesh(w, BuildCollisionMesh(BoxMeshSource("crate", VekVector3(-1.0f, 0.0f, -1.0f),
                                                         VekVector3(1.0f, 2.0f, 1.0f))));
  const std::vector<uint8_t> bytes = w.Data();
  VekMemChunk chunk(bytes.data(), bytes.size());
  ASSERT_TRUE(CollisionMesh::Read(chunk));
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash("crate").Get());
  ASSERT_NE(mesh, nullptr);

  CollisionPrimitive sphere;
  sphere.SetSphere(0.5f);
  CollisionModel model;
  model.AddBody(new CollisionBodyPrimitive(sphere, "ball", At(0.0f, 5.0f, 0.0f), 0));
  model.AddBody(new CollisionBodyMesh(mesh, "crate", gMatrixIdentity, 0));
  const VekMatrix owner = At(100.0f, 0.0f, 0.0f);
  CollisionMask both;
  both.SetBit(0);
  both.SetBit(1);
  model.Render(owner, nullptr, both);

  // 108 sphere lines, then three edges for each of the twelve triangles.
  ASSERT_EQ(VuvDebug::GetLineCount(), 108 + 36);
  for (int i = 0; i < 108; ++i) {
    EXPECT_EQ(VuvDebug::GetLine(i).colour, (VuvColor{255, 0, 255, 255}));
    EXPECT_NEAR(Length(VuvDebug::GetLine(i).from - VekVector3(100.0f, 5.0f, 0.0f)), 0.5f, 1e-3f);
  }
  for (int i = 108; i < 108 + 36; ++i) {
    const VuvDebug::Line& line = VuvDebug::GetLine(i);
    EXPECT_EQ(line.colour, (VuvColor{255, 50, 50, 255}));
    // Every end point is a corner of the crate, placed at x = 100.
    for (const VekVector3& p : {line.from, line.to}) {
      EXPECT_NEAR(std::fabs(p.x - 100.0f), 1.0f, 1e-5f) << i;
      EXPECT_TRUE(p.y == 0.0f || p.y == 2.0f) << i;
      EXPECT_NEAR(std::fabs(p.z), 1.0f, 1e-5f) << i;
    }
  }
  // Each triangle's outline is closed: its third line ends where its first began.
  EXPECT_EQ(VuvDebug::GetLine(108 + 2).to, VuvDebug::GetLine(108).from);

  // After a ray hit, the leaf hit also shows its box.
  VuvDebug::EndFrame();
  ASSERT_LT(mesh->RayHit(VekVector3(0.0f, 5.0f, 0.0f), -gVectorUnitY, 10.0f), 1.0f);
  model.Render(owner, nullptr, CollisionMask(0b10));
  EXPECT_EQ(VuvDebug::GetLineCount(), 36 + 12);
  CollisionMesh::ClearAll();
}

}  // namespace
