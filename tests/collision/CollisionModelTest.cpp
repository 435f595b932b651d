#include "collision/CollisionModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "CollisionTestObject.h"
#include "CollisionTestSupport.h"
#include "collision/CollisionBody.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionPrimitive.h"
#include "collision/CollisionObject.h"
#include "core/VekHash.h"

namespace {

using collision_test::At;
using collision_test::TestObject;
using collision_test::VectorNear;

// A body whose answers the test sets: it touches the listed bodies, a ray meets it at a fixed
// distance from the origin, and it reports a fixed terrain contact. It logs its own deletion.
class ScriptedBody : public CollisionBody {
 public:
  explicit ScriptedBody(int id, const VekMatrix& m = gMatrixIdentity, uint32_t name = 0,
                        std::vector<int>* deaths = nullptr)
      : CollisionBody(m, name, 0), mId(id), mDeaths(deaths) {}
  ~ScriptedBody() override {
    if (mDeaths) mDeaths->push_back(mId);
  }

  bool CheckForCollision(CollisionObject*, CollisionObject*, CollisionBody* otherBody,
                         Restrictor*) override {
    EXPECT_NE(otherBody, nullptr);
    asked.push_back(otherBody);
    if (!touches.count(otherBody)) return false;
    CollisionModel::sCollisionResult.normal = gVectorUnitY;
    CollisionModel::sCollisionResult.depth = 0.25f;
    return true;
  }
  bool ReceiveCollision(const VekMatrix&, const CollisionPrimitive&, CollisionObject*,
                        const VekMatrix&, CollisionObject*, Restrictor*) override {
    return false;
  }
  bool RayTest(const VuvPose*, const VekVector3& origin, const VekVector3& direction,
               float length) const override {
    rayOrigin = origin;
    rayDirection = direction;
    return hitDistance < length;
  }
  float RayHit(const VuvPose*, const VekVector3& origin, const VekVector3& direction, float length,
               VekVector3* normal) const override {
    rayOrigin = origin;
    rayDirection = direction;
    rayLength = length;
    if (hitDistance >= length) return 1.0f;
    if (normal) *normal = hitNormal;
    return hitDistance / length;
  }
  bool CollideTerrain(const VekMatrix& world, VekVector3& normal, float& depth,
                      VekVector3& point) const override {
    terrainWorld = world;
    depth = terrainDepth;
    if (!terrainHit) return false;
    normal = gVectorUnitY;
    point = world.GetTranslation();
    return true;
  }
  void Render(const VekMatrix&) const override { ++renders; }
  float GetHeight() const override { return height; }

  int mId;
  std::vector<int>* mDeaths;
  std::set<const CollisionBody*> touches;
  std::vector<const CollisionBody*> asked;
  float hitDistance = 1e9f;  // along the ray, in the owner's frame
  VekVector3 hitNormal{0.0f, 0.0f, -1.0f};
  float terrainDepth = 0.0f;
  bool terrainHit = false;
  float height = 0.0f;
  mutable VekVector3 rayOrigin{0.0f, 0.0f, 0.0f};
  mutable VekVector3 rayDirection{0.0f, 0.0f, 0.0f};
  mutable float rayLength = 0.0f;
  mutable VekMatrix terrainWorld;
  mutable int renders = 0;
};

// Fills a model with n scripted bodies placed at the given offsets (or the origin) and returns
// them.
std::vector<ScriptedBody*> Fill(CollisionModel& model, int n,
                                const std::vector<VekVector3>& offsets = {}) {
  std::vector<ScriptedBody*> bodies;
  for (int i = 0; i < n; ++i) {
    VekMatrix m = gMatrixIdentity;
    if (i < static_cast<int>(offsets.size())) m.SetTranslation(offsets[i]);
    auto* b = new ScriptedBody(i, m);
    EXPECT_TRUE(model.AddBody(b));
    bodies.push_back(b);
  }
  return bodies;
}

// The scratch state is global: every test starts in the host world with full pair tables.
class CollisionModelTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    CollisionModel::sHostWorld = {};
    CollisionModel::sClientWorld = {};
    CollisionModel::sCollisionMask = CollisionModel::sHostWorld.pairs;
    CollisionModel::sCollisionResult = {};
  }
};

TEST_F(CollisionModelTest, ModelMasks_FreshBodyTakesPartByType) {
  CollisionModel model;
  Fill(model, 2);
  struct Case {
    CollisionObjectType type;
    uint32_t bits;
  };
  const Case cases[] = {
      {kCollisionItem, 3u},      {kCollisionSoft, 3u},      {kCollisionRigid, 3u},
      {kCollisionStatic, 3u},    {kCollisionAttached, 3u},  {kCollisionTerrain, 3u},
      {kCollisionLeafPatch, 3u}, {kCollisionOrdnance, 3u},  {kCollisionShield, 3u},
      {kCollisionTowCable, 0u},  {kCollisionTargetable, 0u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model.GetCollisionMask(c.type).Get(), c.bits) << "type " << c.type;
  }
}

TEST_F(CollisionModelTest, ModelMasks_TypesWithoutAMaskShareTheDefault) {
  CollisionModel model;
  Fill(model, 3);
  model.SetCollisionMask(kCollisionSoft, CollisionMask(0x5u));
  EXPECT_EQ(model.GetCollisionMask(kCollisionSoft).Get(), 0x5u);
  EXPECT_EQ(model.GetCollisionMask(kCollisionAttached).Get(), 0x5u);
  EXPECT_EQ(model.GetCollisionMask(kCollisionItem).Get(), 0x5u);
  // Each own mask is set and read on its own.
  const CollisionObjectType own[] = {kCollisionRigid,    kCollisionStatic,   kCollisionTerrain,
                                     kCollisionOrdnance, kCollisionTowCable, kCollisionTargetable};
  for (int i = 0; i < 6; ++i) model.SetCollisionMask(own[i], CollisionMask(0x100u << i));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(model.GetCollisionMask(own[i]).Get(), 0x100u << i);
  EXPECT_EQ(model.GetCollisionMask(kCollisionSoft).Get(), 0x5u);
}

TEST_F(CollisionModelTest, ModelBodies_TheThirtyThirdIsRefusedAndStaysTheCallers) {
  CollisionModel model;
  Fill(model, 32);
  auto extra = std::make_unique<ScriptedBody>(32);
  EXPECT_FALSE(model.AddBody(extra.get()));
  EXPECT_FALSE(model.AddBody(nullptr));
  EXPECT_EQ(model.GetNumBodies(), 32);
  EXPECT_EQ(model.GetCollisionMask(kCollisionSoft).Get(), 0xFFFFFFFFu);
}

TEST_F(CollisionModelTest, ModelBodies_OutOfRangeIndicesGiveSafeValues) {
  CollisionModel model;
  VekMatrix placed = gMatrixIdentity;
  placed.SetTranslation(VekVector3(1.0f, 2.0f, 3.0f));
  auto* b = new ScriptedBody(0, placed, VekHash("hull"));
  b->height = 4.0f;
  ASSERT_TRUE(model.AddBody(b));
  const VekMatrix owner = At(10.0f, 0.0f, 0.0f);

  EXPECT_EQ(model.GetBody(0), b);
  EXPECT_TRUE(VectorNear(model.GetWorldMatrix(0, owner, nullptr).GetTranslation(),
                         VekVector3(11.0f, 2.0f, 3.0f)));
  EXPECT_EQ(model.GetHeightFromMaskID(0), 4.0f);
  for (int i : {-1, 1, 32, 1000}) {
    EXPECT_EQ(model.GetBody(i), nullptr) << i;
    const VekMatrix local = model.GetLocalMatrix(i, nullptr);
    const VekMatrix world = model.GetWorldMatrix(i, owner, nullptr);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(local(r, c), gMatrixIdentity(r, c)) << i;
        EXPECT_EQ(world(r, c), owner(r, c)) << i;
      }
    }
    EXPECT_EQ(model.GetParentNameFromMaskId(i), 0u) << i;
    EXPECT_EQ(model.GetHeightFromMaskID(i), 0.0f) << i;
  }
}

TEST_F(CollisionModelTest, ModelBodies_MaskIdIsTheFirstBodyOfTheName) {
  CollisionModel model;
  model.AddBody(new ScriptedBody(0, gMatrixIdentity, VekHash("hull")));
  model.AddBody(new ScriptedBody(1, gMatrixIdentity, VekHash("turret")));
  model.AddBody(new ScriptedBody(2, gMatrixIdentity, VekHash("turret")));
  EXPECT_EQ(model.GetMaskId(VekHash("turret")), 1);
  EXPECT_EQ(model.GetMaskId(VekHash("HULL")), 0);  // names fold case
  EXPECT_EQ(model.GetMaskId(VekHash("gun")), -1);
}

TEST_F(CollisionModelTest, ModelBodies_ClearAllForgetsOrDeletesLastFirst) {
  std::vector<int> deaths;
  std::vector<std::unique_ptr<ScriptedBody>> kept;
  {
    CollisionModel model;
    model.mCountsAsStatic = true;
    for (int i = 0; i < 3; ++i) {
      kept.push_back(std::make_unique<ScriptedBody>(i, gMatrixIdentity, 0, &deaths));
      model.AddBody(kept.back().get());
    }
    model.SetCollisionMask(kCollisionTargetable, CollisionMask(7u));
    model.ClearAll(false);
    EXPECT_EQ(model.GetNumBodies(), 0);
    EXPECT_EQ(model.GetBody(0), nullptr);
    EXPECT_TRUE(deaths.empty());  // the bodies live on
    for (CollisionObjectType t : {kCollisionSoft, kCollisionRigid, kCollisionStatic,
                                  kCollisionTerrain, kCollisionOrdnance, kCollisionTowCable,
                                  kCollisionTargetable}) {
      EXPECT_EQ(model.GetCollisionMask(t).Get(), 0u) << t;
    }
    EXPECT_TRUE(model.mCountsAsStatic);

    for (int i = 10; i < 13; ++i) {
      model.AddBody(new ScriptedBody(i, gMatrixIdentity, 0, &deaths));
    }
    EXPECT_EQ(model.GetCollisionMask(kCollisionSoft).Get(), 7u);  // indices start again at 0
    model.ClearAll(true);
    EXPECT_EQ(deaths, (std::vector<int>{12, 11, 10}));
    deaths.clear();
    for (int i = 20; i < 23; ++i) {
      model.AddBody(new ScriptedBody(i, gMatrixIdentity, 0, &deaths));
    }
  }
  EXPECT_EQ(deaths, (std::vector<int>{22, 21, 20}));  // the destructor deletes last first
}

// Aiming: eye at the origin looking down +Z, the object at the origin.
TEST_F(CollisionModelTest, ModelTarget_TiesGoToTheLowerIndex) {
  CollisionModel model;
  // Bodies 1 and 2 lie at the same angle from the view direction (mirrored in X); body 0 is
  // further off the line of sight.
  Fill(model, 3, {VekVector3(5.0f, 0.0f, 5.0f), VekVector3(-1.0f, 0.0f, 5.0f),
                  VekVector3(1.0f, 0.0f, 5.0f)});
  const VekMatrix owner = gMatrixIdentity;
  const VekVector3 eye(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(model.GetTargetBodyID(eye, gVectorUnitZ, owner, nullptr), -1);  // none targetable
  EXPECT_TRUE(VectorNear(model.GetTargetPoint(eye, gVectorUnitZ, At(7.0f, 8.0f, 9.0f), nullptr),
                         VekVector3(7.0f, 8.0f, 9.0f)));

  model.SetCollisionMask(kCollisionTargetable, CollisionMask(0x7u));
  EXPECT_EQ(model.GetTargetBodyID(eye, gVectorUnitZ, owner, nullptr), 1);
  EXPECT_TRUE(VectorNear(model.GetTargetPoint(eye, gVectorUnitZ, owner, nullptr),
                         VekVector3(-1.0f, 0.0f, 5.0f)));
  model.SetCollisionMask(kCollisionTargetable, CollisionMask(0x5u));
  EXPECT_EQ(model.GetTargetBodyID(eye, gVectorUnitZ, owner, nullptr), 2);
}

TEST_F(CollisionModelTest, ModelTarget_BodiesBehindTheEyeAreNeverChosen) {
  CollisionModel model;
  Fill(model, 2, {VekVector3(0.0f, 0.0f, -5.0f), VekVector3(5.0f, 0.0f, 0.0f)});
  model.SetCollisionMask(kCollisionTargetable, CollisionMask(0x3u));
  const VekVector3 eye(0.0f, 0.0f, 0.0f);
  // One body behind, one exactly abeam: neither is chosen, the point is the object's.
  EXPECT_EQ(model.GetTargetBodyID(eye, gVectorUnitZ, At(0.0f, 0.0f, 0.0f), nullptr), -1);
  EXPECT_TRUE(VectorNear(model.GetTargetPoint(eye, gVectorUnitZ, At(0.0f, 0.0f, 0.0f), nullptr),
                         gVectorZero));
  // Moving the object in front of the eye brings both bodies into view.
  EXPECT_EQ(model.GetTargetBodyID(eye, gVectorUnitZ, At(0.0f, 0.0f, 20.0f), nullptr), 0);
}

TEST_F(CollisionModelTest, ModelRays_NearestHitOverAllBodiesInWorldSpace) {
  CollisionModel model;
  std::vector<ScriptedBody*> b = Fill(model, 3);
  b[0]->hitDistance = 6.0f;
  b[1]->hitDistance = 2.0f;  // nearest
  b[2]->hitDistance = 4.0f;  // behind body 1: asked over the shortened length, misses
  b[1]->hitNormal = VekVector3(1.0f, 0.0f, 0.0f);
  // The object is turned a quarter about Y: its X axis is world -Z.
  const VekMatrix owner = collision_test::Frame(VekVector3(0.0f, 0.0f, -1.0f), gVectorUnitY,
                                                gVectorUnitX, VekVector3(10.0f, 0.0f, 0.0f));
  const VekVector3 origin(0.0f, 0.0f, 0.0f);
  VekVector3 normal(9.0f, 9.0f, 9.0f);
  int body = -7;
  const float f = model.RayHit(owner, nullptr, origin, gVectorUnitX, 8.0f, &normal, &body, false);
  EXPECT_FLOAT_EQ(f, 0.25f);
  EXPECT_EQ(body, 1);
  EXPECT_TRUE(VectorNear(normal, VekVector3(0.0f, 0.0f, -1.0f)));  // local +X in world
  EXPECT_FLOAT_EQ(b[2]->rayLength, 2.0f);
  // The ray reached the bodies in the object's frame.
  EXPECT_TRUE(VectorNear(b[0]->rayOrigin, VekVector3(0.0f, 0.0f, -10.0f)));
  EXPECT_TRUE(VectorNear(b[0]->rayDirection, VekVector3(0.0f, 0.0f, 1.0f)));
  EXPECT_TRUE(model.RayTest(owner, nullptr, origin, gVectorUnitX, 8.0f));
  EXPECT_FALSE(model.RayTest(owner, nullptr, origin, gVectorUnitX, 1.0f));

  // A miss leaves the outputs untouched.
  normal = VekVector3(9.0f, 9.0f, 9.0f);
  body = -7;
  EXPECT_EQ(model.RayHit(owner, nullptr, origin, gVectorUnitX, 1.0f, &normal, &body, false), 1.0f);
  EXPECT_EQ(body, -7);
  EXPECT_EQ(normal, VekVector3(9.0f, 9.0f, 9.0f));
}

TEST_F(CollisionModelTest, ModelRays_OrdnanceOnlyIgnoresBodiesOutsideTheOrdnanceMask) {
  CollisionModel model;
  std::vector<ScriptedBody*> b = Fill(model, 2);
  b[0]->hitDistance = 1.0f;  // nearer, but not hit by ordnance
  b[1]->hitDistance = 5.0f;
  model.SetCollisionMask(kCollisionOrdnance, CollisionMask(0x2u));
  int body = -1;
  EXPECT_FLOAT_EQ(model.RayHit(gMatrixIdentity, nullptr, gVectorZero, gVectorUnitZ, 10.0f,
                               nullptr, &body, true),
                  0.5f);
  EXPECT_EQ(body, 1);
  EXPECT_FLOAT_EQ(model.RayHit(gMatrixIdentity, nullptr, gVectorZero, gVectorUnitZ, 10.0f,
                               nullptr, &body, false),
                  0.1f);
  EXPECT_EQ(body, 0);
}

TEST_F(CollisionModelTest, ModelContacts_EachPairOnceToBothCallbacks) {
  CollisionModel selfModel;
  CollisionModel otherModel;
  std::vector<ScriptedBody*> s = Fill(selfModel, 2);
  std::vector<ScriptedBody*> o = Fill(otherModel, 3);
  s[0]->touches = {o[1], o[2]};
  s[1]->touches = {o[0], o[2]};
  otherModel.SetCollisionMask(kCollisionSoft, CollisionMask(0x6u));  // bodies 1 and 2 only
  TestObject self(kCollisionSoft, &selfModel);
  TestObject other(kCollisionSoft, &otherModel);

  EXPECT_TRUE(self.CheckForCollision(&other, nullptr));
  // In body order: (0,1), (0,2), (1,2); body 0 of the other is outside its soft mask.
  ASSERT_EQ(self.contacts.size(), 3u);
  ASSERT_EQ(other.contacts.size(), 3u);
  const int want[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(self.contacts[k].body, want[k][0]) << k;
    EXPECT_EQ(self.contacts[k].otherBody, want[k][1]) << k;
    EXPECT_EQ(other.contacts[k].body, want[k][1]) << k;
    EXPECT_EQ(other.contacts[k].otherBody, want[k][0]) << k;
    EXPECT_EQ(self.contacts[k].normal, gVectorUnitY);
    EXPECT_EQ(other.contacts[k].normal, -gVectorUnitY);
    EXPECT_EQ(self.partners[k], &other);
    EXPECT_EQ(other.partners[k], &self);
  }
  EXPECT_TRUE(std::find(s[1]->asked.begin(), s[1]->asked.end(), o[0]) == s[1]->asked.end());

  // Without contacts nothing is reported.
  s[0]->touches.clear();
  s[1]->touches.clear();
  self.contacts.clear();
  EXPECT_FALSE(self.CheckForCollision(&other, nullptr));
  EXPECT_TRUE(self.contacts.empty());
}

// An object that counts how often its matrix is read.
class CountedObject : public TestObject {
 public:
  using TestObject::TestObject;
  const VekMatrix& GetMatrix() const override {
    ++reads;
    return mMatrix;
  }
  mutable int reads = 0;
};

// Spheres of radius 0.5 along Z, 3 apart.
void FillSpheres(CollisionModel& model, int n) {
  CollisionPrimitive sphere;
  sphere.SetSphere(0.5f);
  for (int i = 0; i < n; ++i) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(VekVector3(0.0f, 0.0f, 3.0f * float(i)));
    ASSERT_TRUE(model.AddBody(new CollisionBodyPrimitive(sphere, "sphere", m, 0)));
  }
}

// Each body is placed in the world once a pass, not once for every pair it is tried in, and
// every pair is tested at its own bodies' places.
TEST_F(CollisionModelTest, ModelContacts_EachBodyIsPlacedOnceAPass) {
  CollisionModel selfModel;
  CollisionModel otherModel;
  FillSpheres(selfModel, 2);
  FillSpheres(otherModel, 3);
  VekMatrix at = gMatrixIdentity;
  at.SetTranslation(VekVector3(10.0f, 0.0f, 0.0f));
  CountedObject self(kCollisionSoft, &selfModel, at);
  at.SetTranslation(VekVector3(10.8f, 0.0f, 0.0f));
  CountedObject other(kCollisionSoft, &otherModel, at);

  // Bodies side by side touch, 0.2 deep, pushing self toward -X: (0, 0) and (1, 1); the third
  // body of the other has no partner. Three passes (two contacts, then none) of up to six pairs.
  EXPECT_TRUE(self.CheckForCollision(&other, nullptr));
  ASSERT_EQ(self.contacts.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(self.contacts[k].body, k);
    EXPECT_EQ(self.contacts[k].otherBody, k);
    EXPECT_TRUE(VectorNear(self.contacts[k].normal, -gVectorUnitX, 1e-5f));
    EXPECT_NEAR(self.contacts[k].depth, 0.2f, 1e-5f);
  }
  EXPECT_EQ(self.reads, 3);
  EXPECT_EQ(other.reads, 3);
}

TEST_F(CollisionModelTest, ModelContacts_MaskBitsPastTheOtherModelAreNotPaired) {
  CollisionModel selfModel;
  CollisionModel otherModel;
  std::vector<ScriptedBody*> s = Fill(selfModel, 1);
  std::vector<ScriptedBody*> o = Fill(otherModel, 2);
  s[0]->touches = {o[0], o[1]};
  otherModel.SetCollisionMask(kCollisionSoft, CollisionMask());  // all 32 bits
  TestObject self(kCollisionSoft, &selfModel);
  TestObject other(kCollisionSoft, &otherModel);
  EXPECT_TRUE(self.CheckForCollision(&other, nullptr));
  EXPECT_EQ(self.contacts.size(), 2u);
  EXPECT_EQ(s[0]->asked.size(), 2u);  // only the other model's two bodies were asked
}

TEST_F(CollisionModelTest, ModelContacts_ObjectsThatIgnoreOrLackAModelNeverCollide) {
  CollisionModel selfModel;
  CollisionModel otherModel;
  std::vector<ScriptedBody*> s = Fill(selfModel, 1);
  std::vector<ScriptedBody*> o = Fill(otherModel, 1);
  s[0]->touches = {o[0]};
  TestObject self(kCollisionSoft, &selfModel);
  TestObject other(kCollisionSoft, &otherModel);
  TestObject bare(kCollisionSoft, nullptr);
  other.SetIgnoredCollider(&self);  // one direction is enough
  EXPECT_FALSE(self.CheckForCollision(&other, nullptr));
  EXPECT_FALSE(other.CheckForCollision(&self, nullptr));
  EXPECT_FALSE(self.CheckForCollision(&bare, nullptr));
  EXPECT_FALSE(bare.CheckForCollision(&self, nullptr));
  VekVector3 normal(9.0f, 9.0f, 9.0f);
  int body = -7;
  EXPECT_EQ(bare.RayHit(gVectorZero, gVectorUnitZ, 10.0f, &normal, &body, false), 1.0f);
  EXPECT_EQ(body, -7);
  EXPECT_FALSE(bare.RayTest(gVectorZero, gVectorUnitZ, 10.0f));
  other.SetIgnoredCollider(nullptr);
  EXPECT_TRUE(self.CheckForCollision(&other, nullptr));
}

// Which masks a contact test uses: body i of each model (0 default, 1 rigid, 2 static) takes
// part against one type only, and every body touches every other, so the first contact's body
// indices name the types the two sides were seen as.
TEST_F(CollisionModelTest, ModelContacts_CountsAsStaticAdjustsTheTypes) {
  struct Case {
    CollisionObjectType selfType, otherType;
    bool selfStatic, selfSeesRigid, otherStatic, otherSeesRigid;
    int selfBody;   // the self mask chosen by the other's type
    int otherBody;  // the other's mask chosen by self's type
  };
  const Case cases[] = {
      {kCollisionSoft, kCollisionRigid, false, false, false, false, 1, 0},
      {kCollisionSoft, kCollisionRigid, true, false, true, false, 2, 2},
      {kCollisionRigid, kCollisionSoft, true, false, false, false, 0, 2},
      {kCollisionSoft, kCollisionRigid, true, false, false, true, 1, 1},
      {kCollisionSoft, kCollisionRigid, true, false, false, false, 1, 0},
      {kCollisionSoft, kCollisionRigid, false, true, true, false, 1, 0},
      {kCollisionSoft, kCollisionRigid, false, false, true, false, 2, 0},
  };
  int row = 0;
  for (const Case& c : cases) {
    CollisionModel models[2];
    std::vector<ScriptedBody*> bodies[2];
    for (int m = 0; m < 2; ++m) {
      bodies[m] = Fill(models[m], 3);
      models[m].SetCollisionMask(kCollisionSoft, CollisionMask(1u));
      models[m].SetCollisionMask(kCollisionRigid, CollisionMask(2u));
      models[m].SetCollisionMask(kCollisionStatic, CollisionMask(4u));
    }
    for (ScriptedBody* b : bodies[0]) b->touches = {bodies[1].begin(), bodies[1].end()};
    models[0].mCountsAsStatic = c.selfStatic;
    models[0].mSeesStaticAsRigid = c.selfSeesRigid;
    models[1].mCountsAsStatic = c.otherStatic;
    models[1].mSeesStaticAsRigid = c.otherSeesRigid;
    TestObject self(c.selfType, &models[0]);
    TestObject other(c.otherType, &models[1]);
    ASSERT_TRUE(self.CheckForCollision(&other, nullptr)) << "row " << row;
    ASSERT_EQ(self.contacts.size(), 1u) << "row " << row;
    EXPECT_EQ(self.contacts[0].body, c.selfBody) << "row " << row;
    EXPECT_EQ(self.contacts[0].otherBody, c.otherBody) << "row " << row;
    ++row;
  }
}

TEST_F(CollisionModelTest, ModelTerrain_FirstContactInBodyOrderAndEveryHeightReported) {
  CollisionModel model;
  std::vector<ScriptedBody*> b =
      Fill(model, 4, {gVectorZero, VekVector3(0.0f, 1.0f, 0.0f), VekVector3(0.0f, 2.0f, 0.0f)});
  b[0]->terrainDepth = -3.0f;  // above the ground, no contact
  b[1]->terrainDepth = 7.0f;   // outside the pair table: not tested
  b[2]->terrainDepth = 0.5f;
  b[2]->terrainHit = true;
  b[3]->terrainHit = true;  // after the first contact: not tested
  TestObject object(kCollisionRigid, &model, At(5.0f, 0.0f, 0.0f));
  const CollisionMask all;
  model.PrepareCollision(&object, nullptr, nullptr, CollisionMask(0xDu), all);

  CollisionResult* r = model.CollideTerrain(&object, object.GetMatrix(), nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r, &CollisionModel::sCollisionResult);
  EXPECT_EQ(r->body, 2);
  EXPECT_FLOAT_EQ(r->depth, 0.5f);
  EXPECT_TRUE(VectorNear(r->point, VekVector3(5.0f, 2.0f, 0.0f)));  // body 2's world centre
  ASSERT_EQ(object.terrainHeights.size(), 2u);
  EXPECT_EQ(object.terrainHeights[0].body, 0);
  EXPECT_FLOAT_EQ(object.terrainHeights[0].height, 3.0f);
  EXPECT_EQ(object.terrainHeights[1].body, 2);
  EXPECT_FLOAT_EQ(object.terrainHeights[1].height, -0.5f);

  b[2]->terrainHit = false;
  model.PrepareCollision(&object, nullptr, nullptr, CollisionMask(0x5u), all);
  EXPECT_EQ(model.CollideTerrain(&object, object.GetMatrix(), nullptr), nullptr);
}

TEST_F(CollisionModelTest, ModelRender_DrawsTheBodiesInTheMask) {
  CollisionModel model;
  std::vector<ScriptedBody*> b = Fill(model, 3);
  model.Render(gMatrixIdentity, nullptr, CollisionMask(0x5u));
  EXPECT_EQ(b[0]->renders, 1);
  EXPECT_EQ(b[1]->renders, 0);
  EXPECT_EQ(b[2]->renders, 1);
}

// Each world keeps its own pair table and its own contact across the switch.
TEST_F(CollisionModelTest, ModelWorlds_EnterAndLeaveClientSwitchTheScratch) {
  CollisionModel model;
  Fill(model, 2);
  TestObject object(kCollisionSoft, &model);
  model.PrepareCollision(&object, &model, &object, CollisionMask(0x1u), CollisionMask(0x2u));
  CollisionModel::sCollisionResult.depth = 1.0f;
  EXPECT_EQ(CollisionModel::sCollisionMask, CollisionModel::sHostWorld.pairs);

  CollisionModel::EnterClient();
  EXPECT_EQ(CollisionModel::sCollisionMask, CollisionModel::sClientWorld.pairs);
  EXPECT_EQ(CollisionModel::sCollisionResult.depth, 0.0f);   // the client's own
  EXPECT_EQ(CollisionModel::sCollisionMask[0].Get(), 0xFFFFFFFFu);  // untouched by the host
  model.PrepareCollision(&object, &model, &object, CollisionMask(0x2u), CollisionMask(0x1u));
  CollisionModel::RegisterCollision(1, 0);
  CollisionModel::sCollisionResult.depth = 2.0f;

  CollisionModel::LeaveClient();
  EXPECT_EQ(CollisionModel::sCollisionMask, CollisionModel::sHostWorld.pairs);
  EXPECT_EQ(CollisionModel::sCollisionResult.depth, 1.0f);
  EXPECT_EQ(CollisionModel::sCollisionMask[0].Get(), 0x2u);
  EXPECT_EQ(CollisionModel::sCollisionMask[1].Get(), 0x0u);

  CollisionModel::EnterClient();
  EXPECT_EQ(CollisionModel::sCollisionResult.depth, 2.0f);
  EXPECT_EQ(CollisionModel::sCollisionMask[0].Get(), 0x0u);
  EXPECT_EQ(CollisionModel::sCollisionMask[1].Get(), 0x0u);
  CollisionModel::LeaveClient();
  EXPECT_EQ(CollisionModel::sHostWorld.result.depth, 1.0f);
}

}  // namespace
