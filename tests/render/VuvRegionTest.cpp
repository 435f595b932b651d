/*
 * Tests render regions: how a descriptor becomes a shape, how each shape answers point, sphere,
 * box and segment queries, and how the shadow and reflection kinds build on that. Desc and Placed
 * supply the descriptors, and the expected values are worked out by hand from half extents and row
 * vectors. Regions enter static lists when constructed, and factories are registered globally too,
 * so tests that look at those lists depend on earlier regions being gone. The later tests cover
 * lookup by name, creation through factories, parameter strings, mirror planes and the visibility
 * distance.
 */
#include "render/VuvRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/VekHash.h"
#include "render/ReflectionRegion.h"
#include "render/VuvCamera.h"
#include "render/VuvRegionFactory.h"
#include "support/LogCapture.h"
#include "Placement.h"

namespace {

// Declared ahead because Desc uses it in a default argument.
VekMatrix Identity();

// Builds a descriptor whose size holds half extents in x, y, z and their length in w, the radius
// of a sphere around the box. Sizes 1, 2, 3 give w = sqrt(14), about 3.74. A sphere takes its
// radius from w, so sphere tests with a zero size must set w themselves.
VuvRegionDesc Desc(uint32_t type, const VekVector3& size, const VekMatrix& m = Identity(),
                   uint32_t name = 0) {
  VuvRegionDesc desc;
  desc.matrix = m;
  desc.size = VekVector4(size, Length(size));
  desc.typeHash = type;
  desc.nameHash = name;
  return desc;
}

VekMatrix Identity() {
  VekMatrix m;
  m.Reset();
  return m;
}

// The shape constants are compared with hashes of the lower-case names, so a change to either the
// hash function or a constant shows up here.
TEST(RenderRegion, ShapeHashesAreTheNames) {
  EXPECT_EQ(VekHash("sphere").Get(), VuvRegion::kSphereHash);
  EXPECT_EQ(VekHash("box").Get(), VuvRegion::kBoxHash);
  EXPECT_EQ(VekHash("cylinder").Get(), VuvRegion::kCylinderHash);
  EXPECT_EQ(VekHash("plane").Get(), VuvRegion::kPlaneHash);
}

// Each row gives a type, a matrix and a size, with the shape and size the constructor must derive.
// Boxes whose rows lie along world axes become REGION_AABOX with their extents reordered to match;
// others stay REGION_BOX. Row lengths scale the extents. In "scaled rows", x = 1 times length 2
// lands on world Y as 2, and y = 2 times length 3 lands on world X as 6, giving {6, 2, 3}. A
// cylinder's radius is the length of its x and z sizes, so {3, 5, 4} gives radius 5 and half
// height 5. Its size keeps the height in y whichever axis it follows.
TEST(RenderRegion, ConstructionTable) {
  const float s = std::sqrt(0.5f);
  const struct Case {
    const char* what;
    uint32_t type;
    VekMatrix m;
    VekVector3 size;
    uint32_t shape;
    VekVector3 resultSize;
  } cases[] = {
      {"turned 90 degrees about Y", VuvRegion::kBoxHash,
       Placed({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {5, 0, 0}), {1, 2, 3}, VuvRegion::REGION_AABOX,
       {3, 2, 1}},
      {"scaled rows", VuvRegion::kBoxHash, Placed({0, 2, 0}, {3, 0, 0}, {0, 0, 1}, {}), {1, 2, 3},
       VuvRegion::REGION_AABOX, {6, 2, 3}},
      {"turned 45 degrees", VuvRegion::kBoxHash, Placed({s, 0, -s}, {0, 1, 0}, {s, 0, s}, {}),
       {1, 2, 3}, VuvRegion::REGION_BOX, {1, 2, 3}},
      {"0.02 counts as zero", VuvRegion::kBoxHash, Placed({1, 0.02f, 0}, {0, 1, 0}, {0, 0, 1}, {}),
       {1, 1, 1}, VuvRegion::REGION_AABOX, {std::sqrt(1.0f + 0.0004f), 1, 1}},
      {"0.0201 does not", VuvRegion::kBoxHash,
       Placed({1, 0.0201f, 0}, {0, 1, 0}, {0, 0, 1}, {}), {1, 1, 1}, VuvRegion::REGION_BOX,
       {std::sqrt(1.0f + 0.0201f * 0.0201f), 1, 1}},
      {"upright cylinder", VuvRegion::kCylinderHash, Identity(), {3, 5, 4},
       VuvRegion::REGION_CYLINDER_Y, {5, 5, 5}},
      {"cylinder along X", VuvRegion::kCylinderHash,
       Placed({0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {}), {1, 2, 1}, VuvRegion::REGION_CYLINDER_X,
       {std::sqrt(2.0f), 2, std::sqrt(2.0f)}},
      {"cylinder along Z", VuvRegion::kCylinderHash,
       Placed({1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {}), {1, 2, 1}, VuvRegion::REGION_CYLINDER_Z,
       {std::sqrt(2.0f), 2, std::sqrt(2.0f)}},
      {"leaning cylinder", VuvRegion::kCylinderHash,
       Placed({s, -s, 0}, {s, s, 0}, {0, 0, 1}, {}), {1, 2, 1}, VuvRegion::REGION_CYLINDER,
       {std::sqrt(2.0f), 2, std::sqrt(2.0f)}},
      {"unknown", VekHash("cone").Get(), Identity(), {1, 1, 1}, VuvRegion::REGION_NONE, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An unknown type still constructs a region, with shape REGION_NONE and its size untouched.
    VuvRegion region(Desc(c.type, c.size, c.m));
    EXPECT_EQ(region.GetShape(), c.shape);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(region.GetSize()[i], c.resultSize[i]) << i;
  }
  // A turned box's rows become the world axes.
  VuvRegion turned(Desc(VuvRegion::kBoxHash, {1, 2, 3}, cases[0].m));
  // The extents were already reordered to {3, 2, 1}, so keeping the turned rows as well would
  // apply the turn twice. The translation must survive.
  EXPECT_EQ(turned.GetTransform().GetXAxis(), VekVector3(1, 0, 0));
  EXPECT_EQ(turned.GetTransform().GetTranslation(), VekVector3(5, 0, 0));
}

// Point, sphere and box tests of one region per shape, each just inside and on the boundary.
TEST(RenderRegion, TestsPerShapeWithStrictBoundaries) {
  const VekVector3 t(10, 0, 0);
  // The loader stores the radius in w; here 2.
  VuvRegionDesc sphereDesc = Desc(VuvRegion::kSphereHash, {0, 0, 0}, Placed({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, t));
  // Overrides the 0 that Desc computes from a zero size.
  sphereDesc.size.w = 2;
  VuvRegion ball(sphereDesc);
  VuvRegion box(Desc(VuvRegion::kBoxHash, {1, 2, 3}, Placed({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, t)));
  const float s = std::sqrt(0.5f);
  // The local Z row is (s, 0, s) with half extent 3, so the face in that direction lies at (10 +
  // 3s, 0, 3s), which the point table probes at 2.9 and 3.
  VuvRegion oriented(Desc(VuvRegion::kBoxHash, {1, 2, 3}, Placed({s, 0, -s}, {0, 1, 0}, {s, 0, s}, t)));
  // A z size of 0 leaves the radius at 1; the half height is 2, so the caps are at y = -2 and y =
  // 2.
  VuvRegion cylinder(Desc(VuvRegion::kCylinderHash, {1, 2, 0}, Placed({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, t)));
  VuvRegion cylinderX(Desc(VuvRegion::kCylinderHash, {1, 2, 0}, Placed({0, 1, 0}, {1, 0, 0}, {0, 0, 1}, t)));
  // The local Z row points up and serves as the normal, so this is the plane y = 5 with its inside
  // below.
  VuvRegion plane(Desc(VuvRegion::kPlaneHash, {0, 0, 0}, Placed({1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 5, 0})));

  ASSERT_EQ(box.GetShape(), VuvRegion::REGION_AABOX);
  ASSERT_EQ(oriented.GetShape(), VuvRegion::REGION_BOX);
  ASSERT_EQ(cylinderX.GetShape(), VuvRegion::REGION_CYLINDER_X);
  const struct Case {
    const char* what;
    const VuvRegion* region;
    VekVector3 point;
    bool inside;
  } points[] = {
      {"ball inside", &ball, {11.9f, 0, 0}, true},
      {"ball surface", &ball, {12, 0, 0}, false},
      {"box inside", &box, {10.9f, 1.9f, 2.9f}, true},
      {"box face", &box, {10, 2, 0}, false},
      {"oriented corner axis", &oriented, {10 + 2.9f * s, 0, 2.9f * s}, true},
      {"oriented face", &oriented, {10 + 3 * s, 0, 3 * s}, false},
      {"cylinder side", &cylinder, {10.99f, 1.99f, 0}, true},
      {"cylinder rim", &cylinder, {11, 0, 0}, false},
      {"cylinder cap", &cylinder, {10, 2, 0}, false},
      {"cylinder X along axis", &cylinderX, {11.99f, 0, 0}, true},
      {"cylinder X end", &cylinderX, {12, 0, 0}, false},
      {"below plane", &plane, {0, 4.99f, 0}, true},
      {"on plane", &plane, {0, 5, 0}, false},
  };
  for (const Case& c : points) {
    EXPECT_EQ(c.region->IsPointInside(c.point), c.inside) << c.what;
  }

  // Spheres: a touching sphere is not inside.
  EXPECT_TRUE(ball.DoesSphereIntersect({12.9f, 0, 0}, 1));
  EXPECT_FALSE(ball.DoesSphereIntersect({13, 0, 0}, 1));
  // The box face is at x = 11: a centre at 12.9 is 1.9 away, less than the radius 2, while one at
  // 13 is exactly 2 away.
  EXPECT_TRUE(box.DoesSphereIntersect({12.9f, 0, 0}, 2));
  EXPECT_FALSE(box.DoesSphereIntersect({13, 0, 0}, 2));
  EXPECT_FALSE(box.DoesSphereIntersect({12, 3, 0}, 1.4f));  // corner region: distance sqrt(2)
  EXPECT_TRUE(box.DoesSphereIntersect({12, 3, 0}, 1.42f));
  EXPECT_TRUE(cylinder.DoesSphereIntersect({10, 2.9f, 0}, 1));
  EXPECT_FALSE(cylinder.DoesSphereIntersect({10, 3, 0}, 1));
  // The nearest point is the rim at (11, 2, 0), one unit off in x and in y, so the distance is
  // sqrt(2), about 1.414, between the two radii tried.
  EXPECT_FALSE(cylinder.DoesSphereIntersect({12, 3, 0}, 1.4f));  // beyond rim and cap
  EXPECT_TRUE(cylinder.DoesSphereIntersect({12, 3, 0}, 1.42f));
  EXPECT_TRUE(plane.DoesSphereIntersect({0, 5.9f, 0}, 1));
  EXPECT_FALSE(plane.DoesSphereIntersect({0, 6, 0}, 1));

  // Boxes.
  EXPECT_TRUE(box.DoesAABoxIntersect({11.9f, 0, 0}, {1, 1, 1}));
  EXPECT_FALSE(box.DoesAABoxIntersect({12, 0, 0}, {1, 1, 1}));
  // The box reaches down to x = 11.9, just inside the ball's surface at 12; moved to 14 it only
  // touches.
  EXPECT_TRUE(ball.DoesAABoxIntersect({13.9f, 0, 0}, {2, 2, 2}));
  EXPECT_FALSE(ball.DoesAABoxIntersect({14, 0, 0}, {2, 2, 2}));
  EXPECT_TRUE(oriented.DoesAABoxIntersect({10, 0, 0}, {0.1f, 0.1f, 0.1f}));  // at the centre
  EXPECT_FALSE(oriented.DoesAABoxIntersect({20, 0, 0}, {1, 1, 1}));
  EXPECT_TRUE(cylinderX.DoesAABoxIntersect({10, 1.5f, 0}, {0.6f, 0.6f, 0.6f}));
  EXPECT_FALSE(cylinderX.DoesAABoxIntersect({10, 1.8f, 1.8f}, {0.5f, 0.5f, 0.5f}));  // corner gap
  // The lowest face decides: 5.5 - 1 = 4.5 is below the plane, whereas 6 - 1 = 5 only touches it.
  EXPECT_TRUE(plane.DoesAABoxIntersect({0, 5.5f, 0}, {1, 1, 1}));
  EXPECT_FALSE(plane.DoesAABoxIntersect({0, 6, 0}, {1, 1, 1}));

  // Segments: a plane only from below to above.
  EXPECT_TRUE(plane.DoesRayIntersect({0, 0, 0}, {0, 10, 0}));
  EXPECT_FALSE(plane.DoesRayIntersect({0, 10, 0}, {0, 0, 0}));
  EXPECT_TRUE(box.DoesRayIntersect({0, 0, 0}, {20, 0, 0}));
  EXPECT_TRUE(box.DoesRayIntersect({0, 2, 0}, {20, 2, 0}));  // along a face: not strict
  EXPECT_FALSE(box.DoesRayIntersect({0, 2.1f, 0}, {20, 2.1f, 0}));
  EXPECT_FALSE(box.DoesRayIntersect({0, 0, 0}, {8.9f, 0, 0}));  // ends short
  EXPECT_TRUE(oriented.DoesRayIntersect({10, -5, 0}, {10, 5, 0}));
  // Both end points are 5 from the centre and outside the radius 2, so testing the ends alone
  // would miss this hit.
  EXPECT_TRUE(ball.DoesRayIntersect({10, -5, 0}, {10, 5, 0}));
  EXPECT_FALSE(ball.DoesRayIntersect({10, -5, 3}, {10, 5, 3}));
  EXPECT_TRUE(cylinder.DoesRayIntersect({10, -5, 0.5f}, {10, 5, 0.5f}));
  // Starts above the cap at y = 2 and moves away; the endless line would hit, the segment must
  // not.
  EXPECT_FALSE(cylinder.DoesRayIntersect({10, 3, 0}, {10, 5, 0}));
  EXPECT_FALSE(cylinder.DoesRayIntersect({5, 0, 2}, {15, 0, 2}));
}

// The box surrounds the cylinder's centre, so the false answer is a refusal and not a geometric
// result. Callers cannot tell the two apart except by the log, which gets a message on every call,
// hence the count of 2.
TEST(RenderRegion, OrientedCylinderRefusesBoxes) {
  const float s = std::sqrt(0.5f);
  VuvRegion leaning(Desc(VuvRegion::kCylinderHash, {1, 2, 1}, Placed({s, -s, 0}, {s, s, 0}, {0, 0, 1}, {})));
  LogCapture log;
  EXPECT_FALSE(leaning.DoesAABoxIntersect({0, 0, 0}, {1, 1, 1}));
  EXPECT_FALSE(leaning.DoesAABoxIntersect({0, 0, 0}, {1, 1, 1}));
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_TRUE(log.Contains("not implemented for non-axis aligned cylinder"));
}

// Two regions share a name and the one constructed first wins. A copy is a region of its own: it
// takes the source's shape and joins the end of the list.
TEST(RenderRegion, FindReturnsTheEarliest) {
  const uint32_t name = VekHash("pool").Get();
  VuvRegion first(Desc(VuvRegion::kSphereHash, {1, 1, 1}, Identity(), name));
  VuvRegion second(Desc(VuvRegion::kBoxHash, {1, 1, 1}, Identity(), name));
  EXPECT_EQ(VuvRegion::Find(name), &first);
  VuvRegion copy(second);
  EXPECT_EQ(copy.GetShape(), VuvRegion::REGION_AABOX);
  EXPECT_EQ(VuvRegion::List().back(), &copy);
  EXPECT_EQ(VuvRegion::Find(VekHash("nothing").Get()), nullptr);
}

// A factory is found when its registered name begins the type string, so "shadowy place" reaches
// the shadow factory. "Shadow" matches none, and Find gives null instead of the default factory;
// the caller has to fall back itself.
TEST(RenderRegion, FactoriesArePrefixesCaseSensitive) {
  ShadowRegionFactory shadows;
  shadows.Register();
  EXPECT_EQ(VuvRegionFactory::Find("shadowy place"), &shadows);
  EXPECT_EQ(VuvRegionFactory::Find("Shadow"), nullptr);  // the plain factory serves it
  VuvRegionDesc desc = Desc(VuvRegion::kBoxHash, {1, 1, 1}, Identity(), VekHash("made").Get());
  EXPECT_EQ(VuvRegionFactory::Default().Create(desc, "Shadow"), 1);
  EXPECT_EQ(shadows.Create(desc, "shadow ambient=0.5"), 1);
  // Two regions were created from the same descriptor, but only the one made by the shadow factory
  // is a ShadowRegion.
  EXPECT_EQ(ShadowRegion::s_List.size(), 1u);
  ASSERT_NE(VuvRegion::Find(VekHash("made").Get()), nullptr);
  // Regions made by factories are deleted here together, and must leave both the general list and
  // the shadow list.
  VuvRegionFactory::DeleteCreatedRegions();
  EXPECT_EQ(VuvRegion::Find(VekHash("made").Get()), nullptr);
  EXPECT_TRUE(ShadowRegion::s_List.empty());
  // The factory is a local object, so its registration must not outlive this test.
  VuvRegionFactory::UnlinkAll();
}

TEST(RenderRegion, ShadowParameters) {
  const struct Case {
    const char* type;
    VuvColor colour;
    VuvColorValue top;
    float directional;
  } cases[] = {
      {"shadow ambient=0.5", {0, 0, 0, 127}, {0, 0, 0, 127 / 255.0f}, 0},
      {"shadow ambient=1.5", {255, 255, 255, 127}, {1, 1, 1, 127 / 255.0f}, 0},
      {"shadow ambient=2.5", {255, 255, 255, 255}, {1, 1, 1, 1}, 0},
      {"shadow color=300,-5,10", {255, 255, 10, 255}, {1, 1, 10 / 255.0f, 1}, 0},
      {"shadow colortop=0,0,0", {0, 0, 0, 0}, {0, 0, 0, 1}, 0},
      {"shadow  c=10,20,30   d=0.3 x=1 =5", {10, 20, 30, 255}, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1}, 0.3f},
      {"shadow color=1,2", {0, 0, 0, 255}, {0, 0, 0, 1}, 0},
      {"shadow", {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
      {"shadow DIRECTIONAL=abc", {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
      // A value that is not a finite number reads as no value.
      {"shadow directional=nan", {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
      {"shadow ambient=-inf", {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
      {"shadow ambient=1e39", {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
      // A finite ambient far below 0: 255 (1 - ambient) is beyond an int, its low bits 0.
      {"shadow ambient=-1e30", {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
      {"shadow color=10,20,30 ambient=-3e38", {10, 20, 30, 0}, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ShadowRegion region(Desc(VuvRegion::kSphereHash, {1, 1, 1}), c.type);
    EXPECT_EQ(region.GetColor(), c.colour);
    EXPECT_FLOAT_EQ(region.GetColorTop().r, c.top.r);
    EXPECT_FLOAT_EQ(region.GetColorTop().b, c.top.b);
    EXPECT_FLOAT_EQ(region.GetColorTop().a, c.top.a);
    EXPECT_FLOAT_EQ(region.GetDirectional(), c.directional);
  }
}

// Only the box kind becomes a mirror here, and its plane is the bottom face: centre y = 1 minus
// half height 1 gives y = 0, normal up and w = 0. Reflection in it turns y = 2 into -2 and leaves
// x and z alone.
TEST(RenderRegion, ReflectionPlaneAndMatrix) {
  // A box 2 high around y = 1: its floor is y = 0.
  ReflectionRegion floor(Desc(VuvRegion::kBoxHash, {4, 1, 4}, Placed({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0})));
  EXPECT_TRUE(floor.IsMirror());
  EXPECT_EQ(floor.GetPlane().y, 1.0f);
  EXPECT_EQ(floor.GetPlane().w, 0.0f);
  const VekVector3 mirrored = floor.GetReflectionMatrix().ApplyTransform(VekVector3(1, 2, 3));
  EXPECT_FLOAT_EQ(mirrored.x, 1);
  EXPECT_FLOAT_EQ(mirrored.y, -2);
  EXPECT_FLOAT_EQ(mirrored.z, 3);

  // Sphere and plane kinds keep a zero plane, the identity, and are no mirrors.
  for (uint32_t type : {VuvRegion::kSphereHash, VuvRegion::kPlaneHash}) {
    ReflectionRegion flat(Desc(type, {1, 1, 1}, Placed({1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {})));
    EXPECT_FALSE(flat.IsMirror());
    EXPECT_EQ(flat.GetPlane().x, 0.0f);
    EXPECT_EQ(flat.GetPlane().w, 0.0f);
    const VekVector3 same = flat.GetReflectionMatrix().ApplyTransform(VekVector3(1, 2, 3));
    EXPECT_EQ(same, VekVector3(1, 2, 3));
  }
  // The two regions of the loop left the list when they were destroyed at the end of their
  // iterations; only floor is still alive.
  EXPECT_EQ(ReflectionRegion::s_List.size(), 1u);
}

// Regions stay visible for some distance past the view volume, and the test brackets that margin
// between 20 and 30 units. All centres lie on the view axis, along -Z for an identity camera, so
// only the far plane at 100 can hide them.
TEST(RenderRegion, VisibilityMargin) {
  VuvCamera camera;
  camera.SetPerspective(1.0f, 100.0f, static_cast<float>(M_PI / 2.0), 1.0f);
  camera.SetMatrix(Identity());
  // A sphere of radius 1 beyond the far plane: surface 20 units out is visible, 30 not.
  VuvRegionDesc near = Desc(VuvRegion::kSphereHash, {0, 0, 0}, Placed({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -121}));
  near.size.w = 1;
  // Copies the radius in w as well; only the position differs.
  VuvRegionDesc far = near;
  far.matrix.SetTranslation(VekVector3(0, 0, -131));
  ShadowRegion visible(near, "shadow");
  ShadowRegion hidden(far, "shadow");
  EXPECT_TRUE(visible._IsVisible(&camera));
  EXPECT_FALSE(hidden._IsVisible(&camera));
  // An axis-aligned box the same way.
  ReflectionRegion box(Desc(VuvRegion::kBoxHash, {1, 1, 1}, Placed({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -121})));
  ReflectionRegion boxFar(Desc(VuvRegion::kBoxHash, {1, 1, 1}, Placed({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -131})));
  EXPECT_TRUE(box._IsVisible(&camera));
  EXPECT_FALSE(boxFar._IsVisible(&camera));
}

}  // namespace
