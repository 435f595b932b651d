// Leaf types and patches: seeded leaf sets, vines, taper, the capped counts, the falling leaves
// a drawn patch keeps alive, scatter offers, the collision body and its ray answers.

#include "world/entities/LeafPatchClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "collision/CollisionManager.h"
#include "core/Thread.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"
#include "render/VuvCamera.h"
#include "support/ExactBuffer.h"
#include "tools/level/VegetationClasses.h"
#include "render/VuvRenderer.h"
#include "view/CameraManager.h"
#include "world/BirdParticleManager.h"
#include "world/LeafParticleManager.h"
#include "world/entities/GrassPatchClass.h"
#include "world/entities/LeafPatch.h"
#include "world/entities/LeafPatchRenderable.h"
#include "world/entities/PatchRenderable.h"

namespace {

using L = LeafPatchClass;
using Props = std::vector<std::pair<uint32_t, std::string>>;

// Sets up one view, a draw hook that counts calls, the bird manager and a camera at the origin
// looking along -Z. The leaf and collision managers are left to the tests that need them.
class WorldLeafPatch : public ::testing::Test {
 protected:
  WorldLeafPatch() {
    CameraManager::Create(1);
    PatchRenderable::sDraw = [](pcVuvPrimitive*, pcVuvShader*, const VekMatrix&, const VuvColor&,
                                uint32_t) { ++sDraws; };
    sDraws = 0;
    BirdParticleManager::Create();
    VekMatrix m = gMatrixIdentity;
    camera.SetMatrix(m);
    VuvRenderer::SetCamera(&camera);
  }
  // Patches go first, since they can be entered in the collision list and hold live leaves, and
  // both managers are destroyed below. Leaf and collision managers are destroyed even after a test
  // that did not create them.
  ~WorldLeafPatch() override {
    patches.clear();
    LeafPatchClass::Reset();
    LeafParticleManager::Destroy();
    BirdParticleManager::Destroy();
    CollisionManager::Destroy();
    PatchRenderable::sDraw = nullptr;
    VuvRenderer::SetCamera(nullptr);
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
    Thread::Reset();  // the camera manager's own task too
  }
  std::unique_ptr<LeafPatchClass> Type(const Props& props) {
    auto type = std::make_unique<LeafPatchClass>(VekHash("test_leaves").Get());
    for (const auto& [key, text] : props) type->SetProperty(key, text.c_str());
    return type;
  }
  // The fixture owns the patch. The returned pointer stays good when more patches are placed,
  // because growing the vector moves only the owning pointers; it ends with patches.clear().
  LeafPatch* Place(LeafPatchClass& type, const VekMatrix& placement) {
    EntityDesc desc;
    desc.matrix = placement;
    patches.emplace_back(static_cast<LeafPatch*>(type.Build(desc)));
    return patches.back().get();
  }
  static VekMatrix At(const VekVector3& p) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(p);
    return m;
  }
  // Counts over the whole pool, independent of a patch's own count, so the two can be held against
  // each other. The leaf manager must exist.
  static int ActiveLeaves() {
    int n = 0;
    for (int i = 0; i < LeafParticleManager::kPoolSize; ++i) {
      n += LeafParticleManager::GetInstance()->GetLeaf(i).IsActive();
    }
    return n;
  }

  // Static because the hook lambda captures nothing and could not reach a member of the fixture.
  static inline int sDraws = 0;
  static inline VuvColor sSeen{};
  VuvCamera camera;
  std::vector<std::unique_ptr<LeafPatch>> patches;
};

}  // namespace

TEST_F(WorldLeafPatch, EqualSeedsGrowIdenticalSets) {
  for (const char* shape : {"dome", "box", "vine"}) {
    SCOPED_TRACE(shape);
    // The seed must stay the first entry: it is overwritten through props[0] further down. With no
    // shape key added, the type is a dome.
    Props props = {{L::kSeed, "77"}, {L::kParticleCount, "40"}, {L::kMinSize, "0.5"}, {L::kMaxSize, "1"}};
    if (std::string(shape) == "box") props.push_back({L::kArea, "4 2 3"});
    if (std::string(shape) == "vine") props.push_back({L::kVineWobble, "1 0.5"});
    auto a = Type(props);
    auto b = Type(props);
    a->Init();
    b->Init();
    // Compares raw bytes, so every byte of a record has to be the same for equal seeds, including
    // fields a shape makes no use of. The 40 must match the particle count in props.
    EXPECT_EQ(0, std::memcmp(a->mParticles, b->mParticles, 40 * sizeof(L::LeafParticle)));
    EXPECT_EQ(a->mRadius, b->mRadius);
    props[0].second = "78";
    auto c = Type(props);
    c->Init();
    EXPECT_NE(0, std::memcmp(a->mParticles, c->mParticles, 40 * sizeof(L::LeafParticle)));
    LeafPatchClass::Reset();
  }
  // Without a Seed every type draws its own.
  EXPECT_NE(Type({})->mSeed, Type({})->mSeed);
}

TEST_F(WorldLeafPatch, VinesFillEveryRecord) {
  // The smallest vine has no second leaf to climb to, so its one leaf sits exactly at the offset.
  auto one = Type({{L::kVineWobble, "1 0"}, {L::kParticleCount, "1"}, {L::kOffset, "1 2 3"},
                   {L::kMinSize, "4"}, {L::kMaxSize, "4"}});
  one->Init();
  EXPECT_EQ(one->mParticles[0].mPosition, VekVector3(1, 2, 3));
  EXPECT_FLOAT_EQ(one->mParticles[0].mSize, 1.0f);  // a quarter of the drawn size
  // With segments of 2 to 4 leaves, 2 is a single shortest segment, 7 can leave one leaf over
  // after 4 + 2, and 200 needs many segments.
  for (int n : {2, 7, 200}) {
    auto vine = Type({{L::kVineWobble, "1 0.5"}, {L::kParticleCount, std::to_string(n)}});
    EXPECT_EQ(vine->mMinSegment, 2);
    EXPECT_EQ(vine->mMaxSegment, 4);
    vine->Init();
    // A size above 0 is the sign that a record was written; a leaf skipped at the end of a segment
    // would show up here.
    for (int i = 0; i < n; ++i) EXPECT_GT(vine->mParticles[i].mSize, 0.0f) << n << ": " << i;
    // Leaves climb: the last leaves are above the first.
    EXPECT_EQ(vine->mParticles[0].mPosition, VekVector3(0, 0, 0));
    EXPECT_GT(vine->mParticles[n - 1].mPosition.y, 0.0f);
  }
  // Segment lengths at the ends of the int range: their difference overflows no int, and a
  // segment runs at most to the leaves left.
  for (const char* lengths : {"-2000000000 2000000000", "2147483647 2147483647"}) {
    // In the first pair the span is 4000000000, nearly twice what an int holds. In the second both
    // ends are the largest int, so the one segment must be cut to the 30 leaves there are.
    SCOPED_TRACE(lengths);
    auto vine = Type({{L::kVineWobble, "1 0.5"}, {L::kParticleCount, "30"},
                      {L::kSegmentLength, lengths}});
    vine->Init();
    ASSERT_EQ(vine->mNumParticles, 30);
    for (int i = 0; i < 30; ++i) EXPECT_GT(vine->mParticles[i].mSize, 0.0f) << i;
  }
}

TEST_F(WorldLeafPatch, TaperNarrowsTheDomeTop) {
  // Both types share seed, count and default size, so the taper is the only property that differs.
  auto tapered = Type({{L::kSeed, "5"}, {L::kParticleCount, "300"}, {L::kTaper, "5"}});
  auto plain = Type({{L::kSeed, "5"}, {L::kParticleCount, "300"}});
  tapered->Init();
  plain->Init();
  bool wider = false;
  for (int i = 0; i < 300; ++i) {
    const VekVector3& p = tapered->mParticles[i].mPosition;
    // The limit works out to 5 - y: a leaf at the base may be 5 out, one at height 2 only 3, and
    // one at the top must be on the axis. The 1e-4 takes up rounding.
    EXPECT_LE(std::hypot(p.x, p.z), 5.0f * (5.0f - p.y) / 5.0f + 1e-4f) << i;
    const VekVector3& q = plain->mParticles[i].mPosition;
    // At least one untapered leaf has to lie clearly outside the same cone. Otherwise the limit
    // above would hold for a plain dome too and prove nothing about the taper.
    wider |= std::hypot(q.x, q.z) > 5.0f * (5.0f - q.y) / 5.0f + 0.1f;
  }
  EXPECT_TRUE(wider) << "Taper 0 leaves the dome untapered";
}

TEST_F(WorldLeafPatch, CountsAreCappedAndBadTextsIgnored) {
  // Both counts are expected for each text, so a key that changed the other count would be
  // noticed. The caps act while the property is set; Init is not run.
  struct Case {
    uint32_t key;
    const char* text;
    int falling, birds;
  };
  const Case cases[] = {{L::kFallingLeaves, "80", 50, 0}, {L::kScatterBirds, "9", 0, 5},
                        {L::kFallingLeaves, "leaves", 0, 0}, {L::kFallingLeaves, "12", 12, 0}};
  for (const Case& c : cases) {
    auto type = Type({{c.key, c.text}});
    EXPECT_EQ(type->mFallingLeaves, c.falling) << c.text;
    EXPECT_EQ(type->mScatterBirds, c.birds) << c.text;
  }
  // Reading stops at the first text that is no number: the 1 is kept, and the 3 behind the x is
  // not used, so z stays 0.
  auto offset = Type({{L::kOffset, "1 x 3"}, {L::kArea, "bad"}});
  EXPECT_EQ(offset->mOffset, VekVector3(1, 0, 0));
  EXPECT_EQ(offset->mShape, L::kBox);  // the shape key sets the shape whatever its numbers
  auto flat = Type({{L::kRadius, "0"}, {L::kParticleCount, "10"}});
  flat->Init();
  // A dome without a radius has nowhere to put leaves, so Init drops the ten asked for to none.
  EXPECT_EQ(flat->mNumParticles, 0);
}

TEST_F(WorldLeafPatch, DrawnPatchTopsUpItsFallingLeaves) {
  ASSERT_TRUE(LeafParticleManager::Create());
  LeafParticleManager::GetInstance()->Update(0.0f);
  auto type = Type({{L::kFallingLeaves, "4"}, {L::kParticleCount, "10"}});
  // Ten metres ahead of the camera, so the patch is in range and the draw that starts the leaves
  // takes place.
  LeafPatch* patch = Place(*type, At(VekVector3(0, 0, -10)));
  type->mRenderData->Render(0);
  patch->Render(0, 1.0f, 0);
  EXPECT_EQ(patch->GetActiveLeaves(), 4);
  // The patch's count and the pool must agree; a leaf started but not counted would make the pool
  // larger.
  EXPECT_EQ(ActiveLeaves(), 4);
  EXPECT_EQ(sDraws, 1);
  type->mFallingLeaves = 10;
  patch->Render(0, 1.0f, 0);
  EXPECT_EQ(patch->GetActiveLeaves(), 10);
  // Only the missing six are added to the four already falling. Starting a full ten would give 14
  // in the pool.
  EXPECT_EQ(ActiveLeaves(), 10);
  patch->Render(0, 1.0f, 0);
  EXPECT_EQ(ActiveLeaves(), 10);
  // Out of view: drawn no more, its leaves end within 3 s and the count returns to 0.
  LeafParticleManager::GetInstance()->Update(3.5f);
  // The step of 3.5 s is longer than a leaf can last once its patch is not drawn, and each leaf
  // that ends must be taken off its patch's count.
  EXPECT_EQ(patch->GetActiveLeaves(), 0);
}

TEST_F(WorldLeafPatch, OnlySheddingDomesAndBoxesAreBodies) {
  ASSERT_TRUE(CollisionManager::Create(VekVector3(-512, -512, -512), VekVector3(512, 512, 512)));
  // A body needs both falling leaves and a dome or box shape: the vine sheds leaves and is still
  // left out, and the default type sheds none.
  struct Case {
    Props props;
    bool body;
  };
  const Case cases[] = {{{{L::kFallingLeaves, "5"}}, true},
                        {{{L::kFallingLeaves, "5"}, {L::kArea, "2 2 2"}}, true},
                        {{{L::kFallingLeaves, "5"}, {L::kVineWobble, "1 0"}}, false},
                        {{}, false}};
  for (const Case& c : cases) {
    auto type = Type(c.props);
    LeafPatch* patch = Place(*type, At(VekVector3(0, 0, 0)));
    EXPECT_EQ(patch->IsInCollisionList(), c.body);
    // The patch is removed while its type still exists and before the classes are reset, so the
    // next case starts with an empty collision list.
    patches.clear();
    LeafPatchClass::Reset();
  }
}

TEST_F(WorldLeafPatch, ScatterPointsOnlyOutsideReflections) {
  auto type = Type({{L::kScatterBirds, "3"}, {L::kParticleCount, "5"}});
  LeafPatch* patch = Place(*type, At(VekVector3(2, 0, -10)));
  float unused = 0.0f;
  // The reflection pass comes first, while the scatter count is still 0, so a wrong offer could
  // not hide behind an earlier one. True is returned all the same: the patch is in range, only the
  // birds are left out.
  EXPECT_TRUE(type->RenderMaxDist(patch->GetMatrix(), unused, 0x200000, 100.0f, patch->GetTint()));
  BirdParticleManager* birds = BirdParticleManager::GetInstance();
  EXPECT_EQ(birds->GetScatterCount(0), 0);
  EXPECT_TRUE(type->RenderMaxDist(patch->GetMatrix(), unused, 0, 100.0f, patch->GetTint()));
  EXPECT_EQ(birds->GetScatterPoint(0), VekVector3(2, 0, -10));
  EXPECT_EQ(birds->GetScatterCount(0), 3);
  // At 101 m the patch is beyond the 100 m limit, and the call reports that by returning false.
  EXPECT_FALSE(type->RenderMaxDist(At(VekVector3(2, 0, -101)), unused, 0, 100.0f, patch->GetTint()));
}

TEST_F(WorldLeafPatch, FadeOverTheLastFortyPercent) {
  auto type = Type({{L::kParticleCount, "5"}});
  type->Init();
  type->mRenderData->Render(0);
  VuvColor seen{};
  // Replaces the counting hook for this test only. The destructor clears it and the next fixture
  // installs the counter again.
  PatchRenderable::sDraw = [](pcVuvPrimitive*, pcVuvShader*, const VekMatrix&, const VuvColor& c,
                              uint32_t) { sSeen = c; };
  float unused = 0.0f;
  type->RenderMaxDist(At(VekVector3(0, 0, -80)), unused, 0, 100.0f, VuvColorValue{1, 1, 1, 1});
  seen = sSeen;
  EXPECT_EQ(seen.a, 127);  // (100 - 80) / 40
  type->RenderMaxDist(At(VekVector3(0, 0, -50)), unused, 0, 100.0f, VuvColorValue{1, 1, 1, 1});
  // At 50 m the quotient is (100 - 50) / 40 = 1.25 and must be held at 1. The fade begins at 60 m.
  EXPECT_EQ(sSeen.a, 255);
}

TEST_F(WorldLeafPatch, RaysAgainstSphereAndEllipsoid) {
  auto type = Type({{L::kRadius, "5"}, {L::kHeight, "2"}, {L::kParticleCount, "3"}});
  LeafPatch* upright = Place(*type, At(VekVector3(0, 0, 0)));
  // RayTest: the segment must start outside the sphere and end inside it.
  EXPECT_TRUE(upright->RayTest(VekVector3(10, 0, 0), VekVector3(-1, 0, 0), 8.0f));
  // Starts at x = 1, already inside the sphere, so it is refused although it also ends inside.
  EXPECT_FALSE(upright->RayTest(VekVector3(1, 0, 0), VekVector3(-1, 0, 0), 1.0f));
  // Goes in and out again: from x = 10 over 20 m it ends at x = -10, outside, so passing through
  // is not enough.
  EXPECT_FALSE(upright->RayTest(VekVector3(10, 0, 0), VekVector3(-1, 0, 0), 20.0f));
  struct Case {
    VekVector3 origin, direction;
    float fraction;
    VekVector3 normal;
  };
  // The answer is the part of the 20 m travelled before the hit. From x = 10 to the radius at 5 is
  // 5 / 20 = 0.25; from y = 10 to the height at 2 is 8 / 20 = 0.4. The last ray passes 20 m to the
  // side and gives 1, a miss.
  const Case cases[] = {{{10, 0, 0}, {-1, 0, 0}, 0.25f, {1, 0, 0}},
                        {{0, 10, 0}, {0, -1, 0}, 0.4f, {0, 1, 0}},
                        {{0, 10, 20}, {0, -1, 0}, 1.0f, {0, 0, 0}}};
  for (const Case& c : cases) {
    VekVector3 normal(0, 0, 0);
    int body = -1;
    EXPECT_NEAR(upright->RayHit(c.origin, c.direction, 20.0f, &normal, &body, false), c.fraction, 1e-5f);
    // On a miss only the fraction is compared, so the zero normal in the third case is just a
    // filler.
    if (c.fraction < 1.0f) {
      EXPECT_NEAR(normal.x, c.normal.x, 1e-5f);
      EXPECT_NEAR(normal.y, c.normal.y, 1e-5f);
      EXPECT_EQ(body, 0);
    }
  }
  // A patch lying on its side (its up axis along world -X): the normal comes back in world space.
  VekMatrix side = gMatrixIdentity;
  // The patch's up axis now points along world -X, so a ray from +X meets its 2 m height from
  // below, at x = 2, after 8 of 20 m. In the patch's own space the normal is (0, -1, 0); returned
  // unturned, it would fail the check on x.
  side.SetXAxis(VekVector3(0, 1, 0));
  side.SetYAxis(VekVector3(-1, 0, 0));
  LeafPatch* lying = Place(*type, side);
  VekVector3 normal;
  EXPECT_NEAR(lying->RayHit(VekVector3(10, 0, 0), VekVector3(-1, 0, 0), 20.0f, &normal, nullptr, false),
              0.4f, 1e-5f);
  EXPECT_NEAR(normal.x, 1.0f, 1e-5f);
  EXPECT_NEAR(normal.y, 0.0f, 1e-5f);
  // A zero height reports no hit.
  type->mDomeHeight = 0.0f;
  EXPECT_EQ(upright->RayHit(VekVector3(10, 0, 0), VekVector3(-1, 0, 0), 20.0f, &normal, nullptr, false), 1.0f);
}

// Class chunks of the level writer derive grass and leaf types from their roots through the
// level's class reader; a type derived from a derived type starts from the defaults again.
TEST_F(WorldLeafPatch, ClassChunksDeriveVegetationTypes) {
  // The roots must exist before the chunks are read, as the written types are derived from them.
  GrassPatchClass grassRoot(VekHash("grasspatch").Get());
  LeafPatchClass leafRoot(VekHash("leafpatch").Get());
  LevelWriter w;
  GrassTypeDesc grass;
  grass.particleCount = 120;
  grass.area = {{3.0f, 2.0f}};
  grass.texture = "blade";
  grass.windBend = true;
  WriteGrassType(w, "veg_grass", grass);
  GrassTypeDesc plain;
  // The base is written earlier in the same file, so it has been read by the time this type is
  // derived from it.
  plain.base = "veg_grass";
  WriteGrassType(w, "veg_grass_plain", plain);
  LeafTypeDesc crown;
  crown.seed = 9;
  // Above the cap on purpose: the value must come back as 50, which shows that the level reader
  // goes through the same limit as a property set directly.
  crown.fallingLeaves = 80;
  crown.vineWobble = {{0.5f, 0.25f}};
  crown.segmentLength = {{3, 5}};
  WriteLeafType(w, "veg_vine", crown);
  const ExactBuffer bytes(w.Finish());
  VekMemChunk file(bytes.data(), bytes.size());
  ASSERT_TRUE(file.IsValid());
  while (file.HasNextChild()) {
    VekMemChunk child = file.ReadNextChild();
    EntityClass::Read(child);
  }
  auto* g = static_cast<GrassPatchClass*>(EntityClass::Find(VekHash("veg_grass").Get()));
  ASSERT_NE(g, nullptr);
  // The lookup returns a plain entity class and the cast before this line checks nothing, so the
  // kind is confirmed before grass fields are read.
  ASSERT_TRUE(g->IsRtti(GrassPatchClass::rttiHashGrassPatchClass));
  EXPECT_EQ(g->mNumParticles, 120);
  EXPECT_EQ(g->mAreaX, 3.0f);
  EXPECT_EQ(g->mAreaZ, 2.0f);
  EXPECT_EQ(g->mTextureHash, VekHash("blade").Get());
  EXPECT_TRUE(g->mWindBend);
  auto* p = static_cast<GrassPatchClass*>(EntityClass::Find(VekHash("veg_grass_plain").Get()));
  ASSERT_NE(p, nullptr);
  // The base has 120 blades and wind bend on; 50 and off show that neither was passed down.
  EXPECT_EQ(p->mNumParticles, 50);
  EXPECT_FALSE(p->mWindBend);
  auto* v = static_cast<LeafPatchClass*>(EntityClass::Find(VekHash("veg_vine").Get()));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->mSeed, 9u);
  EXPECT_EQ(v->mFallingLeaves, 50);
  EXPECT_EQ(v->mShape, LeafPatchClass::kVine);
  EXPECT_EQ(v->mWobbleZ, 0.25f);
  EXPECT_EQ(v->mMaxSegment, 5);
  // Types made by the reader have no owner in this test, so they are deleted by hand, before the
  // two roots go out of scope.
  delete g;
  delete p;
  delete v;
}
