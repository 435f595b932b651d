/*
 * Checks primitive bodies from their matrices up to their registry. The first tests build bodies
 * directly and check placement, radius and inertia, then put them into models on test objects and
 * check contacts and rays in world space. The later tests go through bytes: PrimBody rows become a
 * "prim" chunk, ReadPrim parses it, and Registered looks up the results by model name plus index.
 * Two kinds of static state outlive a test: the collision mask and result, and the body registry.
 * A fixture for each resets its own before every test that uses it.
 */
#include "collision/CollisionBodyPrimitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CollisionTestObject.h"
#include "CollisionTestSupport.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionModel.h"
#include "tools/collision/CollisionPrimWriter.h"
#include "core/VekHash.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekMemChunk.h"
#include "render/VuvPose.h"
#include "support/LogCapture.h"
#include "support/TempFile.h"

namespace {

using collision_test::At;
using collision_test::TestObject;
using collision_test::VectorNear;

CollisionPrimitive SpherePrimitive(float r) {
  CollisionPrimitive p;
  p.SetSphere(r);
  return p;
}

// --- Placement -----------------------------------------------------------------------------

TEST(CollisionBody, LocalMatrixFollowsTheParentJointOnlyWhenThePoseHasIt) {
  // The two translations lie on different axes, so the result shows which matrices took part: (0,
  // 1, 0) is the body alone, (0, 1, 5) is the body moved by the joint.
  const VekMatrix own = At(0.0f, 1.0f, 0.0f);
  const VekMatrix joint = At(0.0f, 0.0f, 5.0f);
  VuvPose pose;
  ASSERT_TRUE(pose.SetJointMatrix(VekTEMPHash("head"), &joint));

  // The three bodies differ in their parent key: "head" is in the pose, "hand" is not, and 0 means
  // no parent.
  const CollisionBodyPrimitive onHead(SpherePrimitive(1.0f), "helmet", own, VekTEMPHash("head"));
  const CollisionBodyPrimitive onHand(SpherePrimitive(1.0f), "glove", own, VekTEMPHash("hand"));
  const CollisionBodyPrimitive free(SpherePrimitive(1.0f), "belly", own, 0);
  EXPECT_TRUE(VectorNear(onHead.GetLocalMatrix(&pose).GetTranslation(), VekVector3(0, 1, 5)));
  // Without a pose even a body with a parent key falls back to its own matrix.
  EXPECT_TRUE(VectorNear(onHead.GetLocalMatrix(nullptr).GetTranslation(), VekVector3(0, 1, 0)));
  EXPECT_TRUE(VectorNear(onHand.GetLocalMatrix(&pose).GetTranslation(), VekVector3(0, 1, 0)));
  EXPECT_TRUE(VectorNear(free.GetLocalMatrix(&pose).GetTranslation(), VekVector3(0, 1, 0)));
  // The owner's matrix comes last: a quarter turn about Y maps the body's +Z onto +X.
  const VekMatrix owner = collision_test::Frame(VekVector3(0, 0, -1), gVectorUnitY,
                                                gVectorUnitX, VekVector3(10, 0, 0));
  // The local position is (0, 1, 5). The owner turns the 5 along Z into 5 along X and then adds
  // its own 10, giving x = 15, y = 1, z = 0. Applying the owner before the joint would give
  // another point.
  EXPECT_TRUE(VectorNear(onHead.GetWorldMatrix(owner, &pose).GetTranslation(),
                         VekVector3(15, 1, 0)));
  // Name and parent are kept as hashes made by different functions, so each must be compared with
  // its own kind.
  EXPECT_EQ(onHead.GetNameHash(), VekHash("helmet").Get());
  EXPECT_EQ(onHead.GetParentKey(), VekTEMPHash("head"));

  // A default body has no shape and zero for both keys, yet its matrix has ones where an identity
  // has them, so it can be multiplied without collapsing to zero.
  const CollisionBodyPrimitive empty;
  EXPECT_EQ(empty.GetPrimitive().GetKind(), CollisionPrimitive::kNoShape);
  EXPECT_EQ(empty.GetNameHash(), 0u);
  EXPECT_EQ(empty.GetParentKey(), 0u);
  EXPECT_EQ(empty.GetMatrix()(3, 3), 1.0f);
  EXPECT_EQ(empty.GetMatrix()(0, 0), 1.0f);
}

// --- Shape figures -------------------------------------------------------------------------

TEST(CollisionBody, RadiusAndMomentOfInertiaByKind) {
  // One row gives a shape, the bounding radius expected from the body and the three diagonal
  // inertia terms. The terms carry no mass factor: a sphere of radius 2 gives 0.4 * 4 = 1.6.
  struct Case {
    const char* what;
    std::function<void(CollisionPrimitive&)> set;
    float radius;
    float ix, iy, iz;
  };
  // A cylinder of radius 3 and height 8 reaches sqrt(9 + 16) = 5 from its centre to its rim. Its
  // inertia is r²/4 + h²/12 across the axis and r²/2 = 4.5 about it. The box terms sum the squares
  // of the other two half extents, such as 4 + 9 = 13 for X. The short decimals 0.08333 and
  // 0.33333 matter: the comparison allows a few float steps, and exact twelfths or thirds would
  // fall outside that.
  const Case cases[] = {
      {"sphere", [](CollisionPrimitive& p) { p.SetSphere(2.0f); }, 2.0f, 1.6f, 1.6f, 1.6f},
      {"cylinder", [](CollisionPrimitive& p) { p.SetCylinder(3.0f, 8.0f); }, 5.0f,
       9.0f * 0.25f + 64.0f * 0.08333f, 4.5f, 9.0f * 0.25f + 64.0f * 0.08333f},
      {"upright cylinder", [](CollisionPrimitive& p) { p.SetAACylinder(3.0f, 8.0f); }, 5.0f,
       9.0f * 0.25f + 64.0f * 0.08333f, 4.5f, 9.0f * 0.25f + 64.0f * 0.08333f},
      // Half extents x 1, y (the height field) 2, z 3, radius as given.
      {"box", [](CollisionPrimitive& p) { p.SetBox(1.0f, 2.0f, 3.0f, 0.5f); }, 0.5f,
       13.0f * 0.33333f, 10.0f * 0.33333f, 5.0f * 0.33333f},
      {"no shape", [](CollisionPrimitive&) {}, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    CollisionPrimitive p;
    c.set(p);
    // Name, matrix and parent are left neutral, as the radius and inertia figures under test come
    // from the shape.
    const CollisionBodyPrimitive body(p, nullptr, gMatrixIdentity, 0);
    EXPECT_FLOAT_EQ(body.GetRadius(), c.radius) << c.what;
    const VekMatrix inertia = body.GetMomentOfInertia();
    EXPECT_FLOAT_EQ(inertia(0, 0), c.ix) << c.what;
    EXPECT_FLOAT_EQ(inertia(1, 1), c.iy) << c.what;
    EXPECT_FLOAT_EQ(inertia(2, 2), c.iz) << c.what;
    // The inertia is expressed along the shape's own axes, so everything off the diagonal must be
    // exactly zero.
    for (int r = 0; r < 4; ++r) {
      for (int col = 0; col < 4; ++col) {
        if (r != col) {
          EXPECT_EQ(inertia(r, col), 0.0f) << c.what << " " << r << col;
        }
      }
    }
    // The corner stays 1 even for a body without a shape, whose other diagonal terms are all 0.
    EXPECT_EQ(inertia(3, 3), 1.0f) << c.what;
  }
}

// --- Contacts and rays through models ------------------------------------------------------

class CollisionBodyContact : public ::testing::Test {
 protected:
  // Mask and result are static, so values left by an earlier test would otherwise decide which
  // pairs are tested here or what an earlier contact looked like.
  void SetUp() override {
    CollisionModel::sCollisionMask = CollisionModel::sHostWorld.pairs;
    CollisionModel::sCollisionResult = {};
  }
};

TEST_F(CollisionBodyContact, SpheresOnTwoObjectsReportOneContactEach) {
  // Self: a small sphere 1 unit above its origin. Other: two spheres, only the second one
  // overlaps self's (centres 1.5 apart on X, radii 1 each: depth 0.5).
  CollisionModel selfModel;
  CollisionModel otherModel;
  // In world space self's sphere is at (0, 1, 0), "far" at (1.5, 1, 50) and "near" at (1.5, 1, 0).
  // A body's index is its place in the order of AddBody, so "near" is body 1.
  selfModel.AddBody(new CollisionBodyPrimitive(SpherePrimitive(1.0f), "a", At(0, 1, 0), 0));
  otherModel.AddBody(new CollisionBodyPrimitive(SpherePrimitive(1.0f), "far", At(0, 1, 50), 0));
  otherModel.AddBody(new CollisionBodyPrimitive(SpherePrimitive(1.0f), "near", At(0, 1, 0), 0));
  TestObject self(kCollisionSoft, &selfModel, At(0, 0, 0));
  TestObject other(kCollisionSoft, &otherModel, At(1.5f, 0, 0));
  self.SetStepPosition(self.GetPosition());
  other.SetStepPosition(other.GetPosition());
  CollisionObject::sCollidingWithMesh = true;  // a primitive test clears it

  // One call on one side serves both objects: each gets its own callback, with the body indices
  // and the normal seen from its side.
  EXPECT_TRUE(self.CheckForCollision(&other, nullptr));
  // The flag was set to true just before the call, so false here proves that the check itself
  // wrote it.
  EXPECT_FALSE(CollisionObject::sCollidingWithMesh);
  ASSERT_EQ(self.contacts.size(), 1u);
  ASSERT_EQ(other.contacts.size(), 1u);
  EXPECT_EQ(self.contacts[0].body, 0);
  EXPECT_EQ(self.contacts[0].otherBody, 1);
  EXPECT_TRUE(VectorNear(self.contacts[0].normal, VekVector3(-1, 0, 0)));  // self moves away
  EXPECT_NEAR(self.contacts[0].depth, 0.5f, 1e-5f);
  EXPECT_EQ(other.contacts[0].body, 1);
  // The normal is the exact opposite of self's, so each object is pushed away from the other.
  EXPECT_TRUE(VectorNear(other.contacts[0].normal, VekVector3(1, 0, 0)));
}

TEST_F(CollisionBodyContact, BodyOnAJointCollidesWhereThePosePutsIt) {
  CollisionModel selfModel;
  CollisionModel otherModel;
  selfModel.AddBody(
      new CollisionBodyPrimitive(SpherePrimitive(0.5f), "fist", At(0, 0, 0), VekTEMPHash("hand")));
  otherModel.AddBody(new CollisionBodyPrimitive(SpherePrimitive(0.5f), "target", At(0, 0, 0), 0));
  TestObject self(kCollisionSoft, &selfModel, At(0, 0, 0));
  TestObject other(kCollisionSoft, &otherModel, At(0, 0, 3));
  // With no pose the fist stays at its owner's origin, 3 units from the target, while the radii
  // add up to 1.
  EXPECT_FALSE(self.CheckForCollision(&other, nullptr));

  // The joint carries the fist to z = 2.5, which leaves 0.5 between the centres and so a depth of
  // 1 - 0.5 = 0.5.
  const VekMatrix hand = At(0, 0, 2.5f);
  VuvPose pose;
  pose.SetJointMatrix(VekTEMPHash("hand"), &hand);
  self.pose = &pose;
  EXPECT_TRUE(self.CheckForCollision(&other, nullptr));
  // The contact list was not cleared between the two checks, so a size of 1 also shows that the
  // first check reported nothing.
  ASSERT_EQ(self.contacts.size(), 1u);
  EXPECT_NEAR(self.contacts[0].depth, 0.5f, 1e-5f);
}

TEST_F(CollisionBodyContact, RaysHitThePrimitiveAtItsPlacement) {
  CollisionModel model;
  CollisionPrimitive box;
  box.SetBox(1.0f, 1.0f, 1.0f, -1.0f);
  // With the object's turn, local z = 4 becomes world x = 14 and z = -4 becomes x = 6. The sphere
  // therefore covers x 13 to 15 and the box x 5 to 7.
  model.AddBody(new CollisionBodyPrimitive(SpherePrimitive(1.0f), "nose", At(0, 0, 4), 0));
  model.AddBody(new CollisionBodyPrimitive(box, "tail", At(0, 0, -4), 0));
  // The object stands at x = 10, turned a quarter about Y: its +Z is world +X.
  TestObject object(kCollisionRigid, &model,
                    collision_test::Frame(VekVector3(0, 0, -1), gVectorUnitY, gVectorUnitX,
                                          VekVector3(10, 0, 0)));
  // From the far +X side towards -X the ray meets the nose first (world x 15 .. 13).
  VekVector3 normal;
  int body = -1;
  const float f =
      object.RayHit(VekVector3(20, 0, 0), VekVector3(-1, 0, 0), 20.0f, &normal, &body, false);
  // The result is a fraction of the ray's length, not a distance: the sphere's surface at x = 15
  // is 5 units from the start at 20.
  EXPECT_NEAR(f, 5.0f / 20.0f, 1e-5f);
  EXPECT_EQ(body, 0);
  EXPECT_TRUE(VectorNear(normal, VekVector3(1, 0, 0), 1e-4f));
  // From the -X side the box face at world x 5 is met first.
  EXPECT_NEAR(object.RayHit(VekVector3(0, 0, 0), gVectorUnitX, 20.0f, &normal, &body, false),
              5.0f / 20.0f, 1e-5f);
  // The variable still held 0 from the first ray, so 1 shows that the second call wrote it. The
  // normal again faces back towards the ray's start.
  EXPECT_EQ(body, 1);
  EXPECT_TRUE(VectorNear(normal, VekVector3(-1, 0, 0), 1e-4f));
  EXPECT_TRUE(object.RayTest(VekVector3(0, 0, 0), gVectorUnitX, 20.0f));
  // Both shapes reach 1 unit above the axis, so a ray at y = 5 passes over them.
  EXPECT_FALSE(object.RayTest(VekVector3(0, 5, 0), gVectorUnitX, 20.0f));
}

// --- "prim" chunks -------------------------------------------------------------------------

// One body of a fixture: the NAME, PRNT and XFRM children written before its DATA (empty
// strings and a null translation mean "not written").
struct PrimBody {
  // A null pointer leaves the child out, while an empty string would still write one. A child left
  // out does not reset anything: the reader goes on with the value of the body before.
  const char* name = nullptr;
  const char* parent = nullptr;
  const VekVector3* at = nullptr;
  // The file's numbering, which is not that of CollisionPrimitive. The tests here read 0, 1 and 3
  // as a sphere, 2 as a cylinder, 4 as a box, and 7 as no shape.
  uint32_t kind = 0;
  // Each kind reads as many sizes as it needs: a sphere takes a, a cylinder a and b, a box all
  // three. The rest are written but have no effect on the shape.
  float a = 0, b = 0, c = 0;
};

// The axes are always those of an unturned body, so fixtures can vary the position alone. The
// reader wants all 12 floats and refuses a chunk with 11.
void WriteTransform(ChunkWriter& w, const VekVector3& t) {
  w.Begin("XFRM");
  const float rows[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, t.x, t.y, t.z};  // X, Y, Z axes, position
  for (float f : rows) w.F32(f);
  w.End();
}

// All four values are written whatever the kind, because the reader refuses a shorter DATA even
// for a sphere, which needs just the radius.
void WriteData(ChunkWriter& w, uint32_t kind, float a, float b, float c) {
  w.Begin("DATA");
  w.U32(kind);  // file kind
  w.F32(a);     // radius or half extent X
  w.F32(b);     // height or half extent Y
  w.F32(c);     // half extent Z
  w.End();
}

// The announced count is independent of the number of bodies, so a fixture can announce fewer than
// it writes or more than the registry takes. A null model leaves out INFO altogether.
std::vector<uint8_t> PrimChunk(const char* model, uint32_t count,
                               const std::vector<PrimBody>& bodies) {
  ChunkWriter w;
  w.Begin("prim");
  if (model) {
    w.Begin("INFO");
    w.String(model);  // model name
    w.U32(count);     // primitive count
    w.End();
  }
  for (const PrimBody& b : bodies) {
    // The optional children must come before DATA, since DATA is what creates the body from the
    // name, parent and placement read so far.
    if (b.name) w.Chunk("NAME", std::string(b.name));
    if (b.parent) w.Chunk("PRNT", std::string(b.parent));
    if (b.at) WriteTransform(w, *b.at);
    WriteData(w, b.kind, b.a, b.b, b.c);
  }
  w.End();
  return w.Data();
}

// Reads from a buffer of exactly the fixture's size, so that a read past it is caught.
bool ReadPrim(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> exact(bytes);
  exact.shrink_to_fit();
  VekMemChunk chunk(exact.data(), exact.size());
  return CollisionBodyPrimitive::Read(chunk);
}

// The key is the model name followed by the body's index, such as "boat0", and not the body's own
// NAME. The result is null if nothing was filed under the key.
const CollisionBodyPrimitive* Registered(const std::string& key) {
  return CollisionBodyPrimitive::Find(VekHash(key.c_str()));
}

class CollisionPrimChunk : public ::testing::Test {
 protected:
  // The registry is static and keeps the first body filed under a key, so a body left by another
  // test could stand in for the one a test has just read.
  void SetUp() override { CollisionBodyPrimitive::ClearAll(); }
  void TearDown() override { CollisionBodyPrimitive::ClearAll(); }
};

TEST_F(CollisionPrimChunk, FilesEachBodyWithItsShapeNameParentAndPlacement) {
  const VekVector3 up(0, 2, 0);
  const VekVector3 side(3, 0, 0);
  const std::vector<PrimBody> bodies = {
      {"hull", nullptr, &up, 4, 1.0f, 2.0f, 3.0f},  // box
      {"mast", "spine", nullptr, 2, 0.5f, 6.0f, 0},  // cylinder; placement carried over
      {nullptr, nullptr, &side, 3, 1.5f, 9.0f, 0},   // upright in the file: a sphere
      {"buoy", nullptr, nullptr, 1, 0.25f, 0, 0},    // bubble in the file: a sphere
  };
  EXPECT_TRUE(ReadPrim(PrimChunk("boat", 4, bodies)));
  EXPECT_EQ(CollisionBodyPrimitive::_HashTable.Count(), 4u);

  const CollisionBodyPrimitive* hull = Registered("boat0");
  ASSERT_NE(hull, nullptr);
  EXPECT_EQ(hull->GetPrimitive().GetKind(), CollisionPrimitive::kBox);
  // The file gives no radius for a box. It is derived from the half extents: sqrt(1 + 4 + 9) =
  // sqrt(14).
  EXPECT_FLOAT_EQ(hull->GetPrimitive().GetRadius(), std::sqrt(14.0f));
  EXPECT_EQ(hull->GetNameHash(), VekHash("hull").Get());
  EXPECT_EQ(hull->GetParentKey(), 0u);
  EXPECT_TRUE(VectorNear(hull->GetMatrix().GetTranslation(), up));

  const CollisionBodyPrimitive* mast = Registered("boat1");
  ASSERT_NE(mast, nullptr);
  EXPECT_EQ(mast->GetPrimitive().GetKind(), CollisionPrimitive::kCylinder);
  EXPECT_FLOAT_EQ(mast->GetPrimitive().GetRadius(), 0.5f);
  EXPECT_FLOAT_EQ(mast->GetPrimitive().GetHeight(), 6.0f);
  EXPECT_EQ(mast->GetParentKey(), VekTEMPHash("spine"));
  EXPECT_TRUE(VectorNear(mast->GetMatrix().GetTranslation(), up));

  const CollisionBodyPrimitive* third = Registered("boat2");
  ASSERT_NE(third, nullptr);
  // The height of 9 in this row is dropped along with the upright cylinder, and the radius alone
  // survives.
  EXPECT_EQ(third->GetPrimitive().GetKind(), CollisionPrimitive::kSphere);
  EXPECT_FLOAT_EQ(third->GetPrimitive().GetRadius(), 1.5f);
  EXPECT_EQ(third->GetNameHash(), VekHash("mast").Get());  // the name carried over
  EXPECT_EQ(third->GetParentKey(), VekTEMPHash("spine"));
  EXPECT_TRUE(VectorNear(third->GetMatrix().GetTranslation(), side));

  const CollisionBodyPrimitive* buoy = Registered("boat3");
  ASSERT_NE(buoy, nullptr);
  EXPECT_EQ(buoy->GetPrimitive().GetKind(), CollisionPrimitive::kSphere);
}

TEST_F(CollisionPrimChunk, DataBeyondTheCountAndBeforeInfoMakesNothing) {
  const std::vector<PrimBody> three = {{"a", nullptr, nullptr, 0, 1, 0, 0},
                                       {"b", nullptr, nullptr, 0, 2, 0, 0},
                                       {"c", nullptr, nullptr, 0, 3, 0, 0}};
  // Two bodies are announced, so the third DATA is skipped. That is not an error, and the read
  // still succeeds.
  EXPECT_TRUE(ReadPrim(PrimChunk("rock", 2, three)));
  EXPECT_NE(Registered("rock0"), nullptr);
  EXPECT_NE(Registered("rock1"), nullptr);
  EXPECT_EQ(Registered("rock2"), nullptr);
  EXPECT_EQ(CollisionBodyPrimitive::_HashTable.Count(), 2u);

  CollisionBodyPrimitive::ClearAll();
  // Without INFO there is neither a name to build keys from nor a count, so all three DATA chunks
  // are passed over and the read still reports success.
  EXPECT_TRUE(ReadPrim(PrimChunk(nullptr, 0, three)));
  EXPECT_EQ(CollisionBodyPrimitive::_HashTable.Count(), 0u);
}

TEST_F(CollisionPrimChunk, ABodyReadAgainKeepsTheFirstAndUnknownKindsHaveNoShape) {
  EXPECT_TRUE(ReadPrim(PrimChunk("tree", 1, {{"trunk", nullptr, nullptr, 0, 1, 0, 0}})));
  // Both reads produce the key "tree0". The second body, with its radius of 9, is dropped without
  // failing the read, and the first stays untouched.
  EXPECT_TRUE(ReadPrim(PrimChunk("tree", 1, {{"other", nullptr, nullptr, 0, 9, 0, 0}})));
  ASSERT_NE(Registered("tree0"), nullptr);
  EXPECT_EQ(Registered("tree0")->GetNameHash(), VekHash("trunk").Get());
  EXPECT_FLOAT_EQ(Registered("tree0")->GetPrimitive().GetRadius(), 1.0f);
  EXPECT_EQ(CollisionBodyPrimitive::_HashTable.Count(), 1u);

  LogCapture log;
  // An unknown kind is a warning, not a failure: the body is filed without a shape, so the indices
  // of later bodies would not shift.
  EXPECT_TRUE(ReadPrim(PrimChunk("odd", 1, {{"x", nullptr, nullptr, 7, 1, 0, 0}})));
  ASSERT_NE(Registered("odd0"), nullptr);
  EXPECT_EQ(Registered("odd0")->GetPrimitive().GetKind(), CollisionPrimitive::kNoShape);
  EXPECT_TRUE(log.Contains("unknown kind 7"));
}

TEST_F(CollisionPrimChunk, ReadsFromALevelFileAsFromMemory) {
  // A level file with a "prim" chunk between two chunks of other kinds.
  ChunkWriter w;
  w.Begin("ucfb");
  w.Chunk("skip", std::string("other data!"));  // 12 bytes with the NUL: stays aligned
  // PrimChunk returns a complete chunk with its header, so its bytes can be spliced in as a child
  // of the level chunk.
  w.Bytes(PrimChunk("gate", 2, {{"left", "hinge", nullptr, 2, 0.5f, 4.0f, 0},
                                {"right", nullptr, nullptr, 0, 1.0f, 0, 0}}));
  w.Chunk("skip", std::string("more"));
  w.End();
  TempFile path("prim");
  ASSERT_TRUE(w.Save(path.Path()));

  VekFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  VekFileChunk level(&file);
  int read = 0;
  // The loop leaves the "skip" chunks unread and must still land on the start of the next child
  // each time.
  while (level.HasNextChild()) {
    VekFileChunk chunk = level.ReadNextChild();
    if (chunk.GetId() == vek::chunk::MakeTag("prim")) {
      EXPECT_TRUE(CollisionBodyPrimitive::Read(chunk));
      ++read;
    }
  }
  // Guards the checks below: without it a loop that never met the "prim" chunk would show up just
  // as missing bodies.
  EXPECT_EQ(read, 1);
  ASSERT_NE(Registered("gate0"), nullptr);
  EXPECT_EQ(Registered("gate0")->GetPrimitive().GetKind(), CollisionPrimitive::kCylinder);
  EXPECT_EQ(Registered("gate0")->GetParentKey(), VekTEMPHash("hinge"));
  ASSERT_NE(Registered("gate1"), nullptr);
  EXPECT_EQ(Registered("gate1")->GetNameHash(), VekHash("right").Get());
  // The second body has no PRNT of its own, so it takes "hinge" from the first when read from a
  // file too.
  EXPECT_EQ(Registered("gate1")->GetParentKey(), VekTEMPHash("hinge"));
}

TEST_F(CollisionPrimChunk, MalformedChunksAreRefusedWithAWarning) {
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> build;
    const char* warning;
    // Bodies completed before the fault stay registered; a failed read does not roll them back.
    int kept;  // bodies filed before the fault
  };
  const Case cases[] = {
      {"count beyond the registry",
       [] { return PrimChunk("big", 1024, {{"a", nullptr, nullptr, 0, 1, 0, 0}}); },
       "1024 primitives", 0},
      {"short DATA",
       [] {
         // The first DATA is whole and files its body. The second holds 8 of the 16 bytes, which
         // ends the read with one body kept.
         ChunkWriter w;
         w.Begin("prim");
         w.Begin("INFO"); w.String("m"); w.U32(2); w.End();
         WriteData(w, 0, 1, 0, 0);
         w.Begin("DATA"); w.U32(0); w.F32(1.0f); w.End();  // kind and one float only
         w.End();
         return w.Data();
       },
       "DATA is short", 1},
      {"short XFRM",
       [] {
         // The fault comes before DATA, so the body that follows is never made.
         ChunkWriter w;
         w.Begin("prim");
         w.Begin("INFO"); w.String("m"); w.U32(1); w.End();
         w.Begin("XFRM"); for (int i = 0; i < 11; ++i) w.F32(1.0f); w.End();  // 11 of 12
         WriteData(w, 0, 1, 0, 0);
         w.End();
         return w.Data();
       },
       "XFRM is short", 0},
      {"short INFO",
       [] {
         ChunkWriter w;
         w.Begin("prim");
         w.Begin("INFO"); w.String("m"); w.U16(1); w.End();  // half a count
         w.End();
         return w.Data();
       },
       "INFO is short", 0},
      {"unterminated NAME",
       [] {
         ChunkWriter w;
         w.Begin("prim");
         w.Begin("INFO"); w.String("m"); w.U32(1); w.End();
         w.Begin("NAME"); w.Bytes("abcd", 4); w.End();  // no NUL
         WriteData(w, 0, 1, 0, 0);
         w.End();
         return w.Data();
       },
       "unterminated or longer", 0},
      {"overlong PRNT",
       [] {
         // This string does end with a NUL. It is refused for its length, under the same warning
         // as the unterminated NAME above.
         ChunkWriter w;
         w.Begin("prim");
         w.Begin("INFO"); w.String("m"); w.U32(1); w.End();
         w.Chunk("PRNT", std::string(200, 'j'));
         WriteData(w, 0, 1, 0, 0);
         w.End();
         return w.Data();
       },
       "unterminated or longer", 0},
      {"child past the chunk",
       [] {
         ChunkWriter w;
         w.Begin("prim");
         w.Begin("INFO"); w.String("m"); w.U32(2); w.End();
         WriteData(w, 0, 1, 0, 0);
         // Begin returns where the chunk starts. The size field follows the four-byte tag, hence
         // the + 4 in the patch below.
         const size_t last = w.Begin("DATA");
         w.U32(0); w.F32(1); w.F32(0); w.F32(0);
         w.End();
         w.End();
         ChunkWriter copy = w;
         copy.PatchU32(last + 4, 400);  // the last child claims 400 bytes
         return copy.Data();
       },
       "runs past", 1},
      // A size the shape uses must be a number from 0 to a bound far beyond any level: one
      // that is not would carry into every object that touches the body.
      {"radius not a number",
       [] {
         // Kind 3 is read as a sphere, so its radius is checked like any other. Body 0 is already
         // filed when body 1 is refused.
         return PrimChunk("m", 2, {{"a", nullptr, nullptr, 0, 1, 0, 0},
                                   {"b", nullptr, nullptr, 3, std::nanf(""), 0, 0}});
       },
       "body 1 has the size nan, not 0 to 1e+06", 1},
      {"cylinder height infinite",
       [] { return PrimChunk("m", 1, {{"a", nullptr, nullptr, 2, 0.5f, HUGE_VALF, 0}}); },
       "body 0 has the size inf", 0},
      {"box half extent negative",
       [] { return PrimChunk("m", 1, {{"a", nullptr, nullptr, 4, 1, 1, -2}}); },
       "body 0 has the size -2", 0},
      {"box half extent beyond the bound",
       [] { return PrimChunk("m", 1, {{"a", nullptr, nullptr, 4, 2e6f, 1, 1}}); },
       "body 0 has the size 2e+06", 0},
      {"placed beyond the bound",
       [] {
         const VekVector3 far(0, -4e6f, 0);
         return PrimChunk("m", 1, {{"a", nullptr, &far, 0, 1, 0, 0}});
       },
       "XFRM holds (0, -4e+06, 0), beyond 1e+06 units", 0},
      {"file cut inside the chunk",
       [] {
         // The cut removes the last 6 bytes, and the first DATA is still whole. No body is kept
         // even so: a chunk that does not fit its buffer is refused before its children are read.
         ChunkWriter w;
         w.Begin("prim");
         w.Begin("INFO"); w.String("m"); w.U32(2); w.End();
         WriteData(w, 0, 1, 0, 0);
         WriteData(w, 0, 1, 0, 0);
         w.End();
         w.Truncate(w.Size() - 6);
         return w.Data();
       },
       "", 0},
  };
  for (const Case& c : cases) {
    // Several cases share the model name "m", so a body kept by one case would otherwise count
    // towards the next. The log capture is renewed for the same reason.
    CollisionBodyPrimitive::ClearAll();
    LogCapture log;
    EXPECT_FALSE(ReadPrim(c.build())) << c.what;
    EXPECT_GE(log.Count(), 1u) << c.what;
    EXPECT_TRUE(log.Contains(c.warning)) << c.what;
    EXPECT_EQ(CollisionBodyPrimitive::_HashTable.Count(), static_cast<uint32_t>(c.kept))
        << c.what;
  }
}

TEST_F(CollisionPrimChunk, AFullRegistryRefusesTheBodyWithoutLosingIt) {
  // Fill the registry to its last free entry with bodies of another model.
  for (uint32_t i = 0; i < CollisionBodyPrimitive::kRegistrySlots - 2; ++i) {
    // With N slots the fillers take N - 2, "late0" becomes entry N - 1, and "late1" is refused.
    // The table thus holds at most one body fewer than it has slots.
    const std::string key = "filler" + std::to_string(i);
    ASSERT_TRUE(CollisionBodyPrimitive::_HashTable.Add(VekHash(key.c_str()),
                                                       new CollisionBodyPrimitive()));
  }
  LogCapture log;
  // A full registry is not a fault of the chunk, so the read still succeeds and the refusal shows
  // in the log alone.
  EXPECT_TRUE(ReadPrim(PrimChunk("late", 2, {{"a", nullptr, nullptr, 0, 1, 0, 0},
                                             {"b", nullptr, nullptr, 0, 1, 0, 0}})));
  EXPECT_NE(Registered("late0"), nullptr);
  EXPECT_EQ(Registered("late1"), nullptr);  // refused and deleted (the leak check sees it)
  EXPECT_TRUE(log.Contains("full"));
}

// The project's "prim" writer: two bodies announced, three "DATA" chunks; the file's kind 3
// (an upright cylinder in the primitive's own numbering) is read as a sphere.
TEST_F(CollisionPrimChunk, WriterFixtureOfTwoAnnouncedAndThreeWritten) {
  const VekVector3 raised(0.0f, 4.0f, 0.0f);
  ChunkWriter w;
  // The count of 2 stands apart from the three bodies listed, so "flag" is written to the chunk
  // but not filed.
  WriteCollisionPrim(w, {"tower",
                         2,
                         {{"base", "", nullptr, 3, 1.5f, 6.0f, 0.0f},
                          {"roof", "top", &raised, 4, 1.0f, 0.5f, 2.0f},
                          {"flag", "", nullptr, 0, 0.2f, 0.0f, 0.0f}}});
  EXPECT_TRUE(ReadPrim(w.Data()));
  EXPECT_EQ(CollisionBodyPrimitive::_HashTable.Count(), 2u);
  const CollisionBodyPrimitive* base = Registered("tower0");
  // "base" has a height of 6 in the file, which the sphere made from kind 3 ignores.
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetPrimitive().GetKind(), CollisionPrimitive::kSphere);
  EXPECT_FLOAT_EQ(base->GetPrimitive().GetRadius(), 1.5f);
  const CollisionBodyPrimitive* roof = Registered("tower1");
  ASSERT_NE(roof, nullptr);
  EXPECT_EQ(roof->GetPrimitive().GetKind(), CollisionPrimitive::kBox);
  EXPECT_EQ(roof->GetParentKey(), VekTEMPHash("top"));
  EXPECT_TRUE(VectorNear(roof->GetMatrix().GetTranslation(), raised));
  EXPECT_EQ(Registered("tower2"), nullptr);
}

}  // namespace
