#include "render/VuvModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Translation.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "tools/render/ModelWriter.h"
#include "tools/render/SegmentWriter.h"
#include "render/RenderItem.h"
#include "tools/render/ShadowWriter.h"
#include "tools/render/SkeletonWriter.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvPose.h"
#include "render/VuvRenderer.h"
#include "render/VuvSegment.h"
#include "render/VuvSkeleton.h"
#include "render/pcVuvStencilShadow.h"
#include "RecordingShader.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"

namespace {

VuvModel* ReadWritten(const ChunkWriter& w) {
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  return VuvModel::Read(chunk);
}

// A "modl" of the children the function adds.
VuvModel* ReadModl(const std::function<void(ChunkWriter&)>& children) {
  ChunkWriter w;
  w.Begin("modl");
  children(w);
  w.End();
  return ReadWritten(w);
}

void ReadSkeleton(const SkeletonDesc& desc) {
  ChunkWriter w;
  WriteSkeleton(w, desc);
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  ASSERT_NE(VuvSkeleton::Read(chunk), nullptr);
}

ModelInfoDesc Box(float x, float y, float z, uint32_t segments = 0) {
  ModelInfoDesc info;
  info.segmentCount = segments;
  info.firstMin = info.totalMin = {-x, -y, -z};
  info.firstMax = info.totalMax = {x, y, z};
  return info;
}

// What a segment was asked to draw.
struct SegmentDraw {
  const void* segment;
  const VekMatrix* world;
  VekVector3 worldAt;  // the world matrix's translation at the call
  std::vector<VekVector3> palette;  // translations of the bone matrices
  uint32_t flags;
};

class RecordingSegment : public VuvSegment {
 public:
  RecordingSegment(std::vector<SegmentDraw>& log, bool vertexLit = false, uint32_t bone = 0,
                   std::vector<uint8_t> map = {})
      : mLog(log), mVertexLit(vertexLit) {
    SetBoneIndex(bone);
    SetBoneMap(std::move(map));
  }
  void Render(const VekMatrix* world, const VekMatrix* palette, int n, uint32_t flags,
              const VuvColor&, VuvShadingState*) const override {
    SegmentDraw d{this, world, world->GetTranslation(), {}, flags};
    for (int i = 0; i < n; ++i) d.palette.push_back(palette[i].GetTranslation());
    mLog.push_back(d);
  }
  uint32_t GetRenderTypeHash() const override { return 1; }
  bool IsVertexLit() const override { return mVertexLit; }

 private:
  std::vector<SegmentDraw>& mLog;
  bool mVertexLit;
};

class RenderModel : public ::testing::Test {
 protected:
  void SetUp() override {
    VuvRenderer::internalResetState();
    VuvLight::InitSys();
  }
  void TearDown() override {
    VuvLight::DeinitSys();
    VuvRenderer::SetCamera(nullptr);
    VuvModel::ClearAll();
    VuvSkeleton::ClearAll();
  }
};

}  // namespace

// Bounds: the sphere from the total box, replaced by "SPHR" after "INFO" but not by one
// before it; "NODE" children change nothing; a model keeps the skeleton read before it.
TEST_F(RenderModel, BoundsSphereNodesAndSkeleton) {
  const VuvModel* plain = ReadModl([](ChunkWriter& w) {
    WriteModelString(w, "NODE", "n1");
    WriteModelInfo(w, Box(1, 2, 3));
    WriteModelString(w, "NODE", "n2");
  });
  EXPECT_EQ(plain->GetSphereCentre(), (VekVector3{0, 0, 0}));
  EXPECT_FLOAT_EQ(plain->GetSphereRadius(), std::sqrt(56.0f) / 2.0f);
  EXPECT_EQ(plain->GetBoxMax(), (VekVector3{1, 2, 3}));
  EXPECT_EQ(plain->GetSkeleton(), nullptr);

  const VuvModel* after = ReadModl([](ChunkWriter& w) {
    WriteModelInfo(w, Box(1, 2, 3));
    WriteModelSphere(w, 1, 2, 3, 9);
  });
  EXPECT_EQ(after->GetBoundingSphere(), (VekVector4{1, 2, 3, 9}));
  const VuvModel* before = ReadModl([](ChunkWriter& w) {
    WriteModelSphere(w, 1, 2, 3, 9);
    WriteModelInfo(w, Box(1, 2, 3));
  });
  EXPECT_FLOAT_EQ(before->GetSphereRadius(), std::sqrt(56.0f) / 2.0f);

  ReadSkeleton({"rig", {{"root", ""}}});
  const VuvModel* rigid = ReadModl([](ChunkWriter& w) { WriteModelInfo(w, Box(1, 1, 1)); });
  EXPECT_EQ(rigid->GetSkeleton(), VuvSkeleton::s_pCurrentSkeleton);
  EXPECT_NE(rigid->GetSkeleton(), nullptr);
}

// Bounds that are not numbers, or a negative radius, would make culling and lighting pass or
// fail at random: each is refused with a warning naming the model.
TEST_F(RenderModel, BoundsThatAreNotNumbersAreRefused) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  struct Case {
    const char* what;
    ModelInfoDesc info;
    float sphere[4];  // written after "INFO"
    VekVector4 expected;
  };
  ModelInfoDesc nanBox = Box(1, 2, 3);
  nanBox.totalMax = {1, nan, 3};
  const Case cases[] = {
      {"a negative radius", Box(1, 2, 3), {1, 2, 3, -4}, {0, 0, 0, std::sqrt(56.0f) / 2.0f}},
      {"a radius not a number", Box(1, 2, 3), {1, 2, 3, nan}, {0, 0, 0, std::sqrt(56.0f) / 2.0f}},
      {"an infinite radius", Box(1, 2, 3), {1, 2, 3, inf}, {0, 0, 0, std::sqrt(56.0f) / 2.0f}},
      {"a centre not a number", Box(1, 2, 3), {nan, 2, 3, 4}, {0, 0, 0, std::sqrt(56.0f) / 2.0f}},
      {"a box not a number", nanBox, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    const VuvModel* model = ReadModl([&c](ChunkWriter& w) {
      WriteModelString(w, "NAME", "odd");
      WriteModelInfo(w, c.info);
      WriteModelSphere(w, c.sphere[0], c.sphere[1], c.sphere[2], c.sphere[3]);
    });
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("model \"odd\""));
    EXPECT_EQ(model->GetBoundingSphere(), c.expected);
    EXPECT_TRUE(std::isfinite(model->GetBoxMax().y));
  }
}

// The name table: the first model of a name stays filed and the count grows once; a model
// without "NAME" is not filed; ClearAll empties the table.
TEST_F(RenderModel, NameTableKeepsTheFirst) {
  const VuvModel* first = ReadModl([](ChunkWriter& w) {
    WriteModelString(w, "NAME", "crate");
    WriteModelInfo(w, Box(1, 1, 1));
  });
  const VuvModel* second = ReadModl([](ChunkWriter& w) {
    WriteModelString(w, "NAME", "CRATE");
    WriteModelInfo(w, Box(2, 2, 2));
  });
  ReadModl([](ChunkWriter& w) { WriteModelInfo(w, Box(3, 3, 3)); });
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(VuvModel::Find(VekHash("crate").Get()), first);
  EXPECT_EQ(VuvModel::_HashTable.Count(), 1u);
  VuvModel::ClearAll();
  EXPECT_EQ(VuvModel::_HashTable.Count(), 0u);
}

// Segments: one before "INFO" or beyond its count is dropped with a warning, too few give the
// error; drawing walks only the segments read.
TEST_F(RenderModel, SegmentsOutsideTheCountAreDropped) {
  auto segment = [](ChunkWriter& w) { WriteBoxSegment(w, {{{-1, -1, -1}, {1, 1, 1}, ""}}, "t"); };
  struct Case {
    const char* what;
    std::function<void(ChunkWriter&)> children;
    size_t segments;
    const char* warning;
  };
  const Case cases[] = {
      {"before INFO",
       [&](ChunkWriter& w) {
         segment(w);
         WriteModelInfo(w, Box(1, 1, 1, 1));
         segment(w);
       },
       1, "before \"INFO\""},
      {"beyond the count",
       [&](ChunkWriter& w) {
         WriteModelInfo(w, Box(1, 1, 1, 1));
         segment(w);
         segment(w);
       },
       1, "beyond the 1"},
      {"too few",
       [&](ChunkWriter& w) {
         WriteModelInfo(w, Box(1, 1, 1, 3));
         segment(w);
       },
       1, "VuvModel::Read : Too few segments"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const VuvModel* m = ReadModl(c.children);
    EXPECT_EQ(m->GetSegments().size(), c.segments) << c.what;
    EXPECT_TRUE(log.Contains(c.warning)) << c.what;
    if (c.segments == 1 && std::string(c.what) == "too few") {
      EXPECT_EQ(log.SeverityOf(c.warning), int(VuvWarning::kError));
    }
    m->Render(gMatrixIdentity, nullptr, VuvColor::WHITE, 0, nullptr);  // reads only those
  }
}

// A bone map longer than a byte's 256 palette slots would take more matrices than the
// renderer's pool holds: the segment is dropped when read, and the model draws without it.
TEST_F(RenderModel, BoneMapsBeyondAByteAreRefused) {
  for (const uint32_t entries : {256u, 257u, VuvRenderer::kMatrixPoolSize + 1}) {
    LogCapture log;
    const VuvModel* m = ReadModl([&](ChunkWriter& w) {
      WriteModelInfo(w, Box(1, 1, 1, 1));
      w.Begin("segm");
      WriteSegmentInfo(w, 5, 2, 0);
      WriteSegmentString(w, "RTYP", "normal");
      WriteSegmentVertices(w, "VBUF", 2, 12, 0x2, std::vector<uint8_t>(24, 0));
      WriteSegmentBoneMap(w, std::vector<uint8_t>(entries, 0));
      w.End();
    });
    const bool kept = entries <= 256;
    ASSERT_EQ(m->GetSegments().size(), kept ? 1u : 0u) << entries;
    EXPECT_EQ(log.Contains("more than a byte's 256 slots"), !kept) << entries;
    m->Render(gMatrixIdentity, nullptr, VuvColor::WHITE, 0, nullptr);
    VuvRenderer::internalResetState();
  }
}

// The bone queries on a root at (0, 1, 0) and a child 2 along z: indices, bind and
// hierarchical matrices, parents and offsets; missing bones and roots give the "not found"
// values and leave the outputs alone.
TEST_F(RenderModel, BoneQueries) {
  ReadSkeleton({"rig", {{"root", "", BoneAt(0, 1, 0)}, {"elbow", "root", BoneAt(0, 0, 2)}}});
  const VuvModel* m = ReadModl([](ChunkWriter& w) { WriteModelInfo(w, Box(1, 1, 1)); });
  const uint32_t root = VekTEMPHash("root"), elbow = VekTEMPHash("ELBOW"), none = 12345;
  VekMatrix matrix = Translation(7, 7, 7);
  VekVector3 offset{7, 7, 7};
  EXPECT_EQ(m->GetBoneIndex(elbow), 1u);
  EXPECT_EQ(m->GetBoneIndex("Elbow"), 1u);
  EXPECT_EQ(m->GetBoneIndex(none), 0u);
  EXPECT_TRUE(m->GetBoneMatrix(elbow, matrix));
  EXPECT_EQ(matrix.GetTranslation(), (VekVector3{0, 1, 2}));
  EXPECT_TRUE(m->GetHierarchicalBoneMatrix(elbow, matrix));
  EXPECT_EQ(matrix.GetTranslation(), (VekVector3{0, 0, 2}));
  EXPECT_TRUE(m->GetHierarchicalBoneMatrix(root, matrix));
  EXPECT_EQ(matrix.GetTranslation(), (VekVector3{0, 1, 0}));
  EXPECT_EQ(m->GetParentBone(elbow), root);
  EXPECT_EQ(m->GetParentBone(root), 0u);
  EXPECT_EQ(m->GetParentBone(none), 0u);
  EXPECT_EQ(m->GetParentBoneAndOffset(elbow, offset), root);
  EXPECT_EQ(offset, (VekVector3{0, 0, 2}));
  offset = {7, 7, 7};
  EXPECT_EQ(m->GetParentBoneAndOffset(root, offset), 0u);
  EXPECT_EQ(offset, (VekVector3{7, 7, 7}));
  EXPECT_EQ(m->GetParentBoneAndOffsetMatrix(elbow, matrix), root);
  EXPECT_EQ(matrix.GetTranslation(), (VekVector3{0, 0, 2}));
  matrix = Translation(7, 7, 7);
  EXPECT_EQ(m->GetParentBoneAndOffsetMatrix(none, matrix), 0u);
  EXPECT_FALSE(m->GetBoneMatrix(none, matrix));
  EXPECT_EQ(matrix.GetTranslation(), (VekVector3{7, 7, 7}));
  const VuvModel bare;
  EXPECT_FALSE(bare.GetBoneMatrix(root, matrix));
}

// Poses: rigid segments draw at their bone's pose matrix times the world (one pooled matrix
// shared by the segments of a bone, flag 0x01000000 cleared); skinned segments get inverse
// bind x pose, or the inverse bind alone without a pose.
TEST_F(RenderModel, PosedRigidAndSkinnedSegments) {
  ReadSkeleton({"rig", {{"root", "", BoneAt(0, 1, 0)}, {"elbow", "root", BoneAt(0, 0, 2)}}});
  VuvModel* m = ReadModl([](ChunkWriter& w) { WriteModelInfo(w, Box(1, 1, 1)); });
  std::vector<SegmentDraw> log;
  RecordingSegment a(log, false, 1), b(log, false, 1), skinned(log, false, 0, {1, 0});
  m->AddSegment(&a);
  m->AddSegment(&b);
  m->AddSegment(&skinned);
  const VekMatrix world = Translation(100, 0, 0);
  const VekMatrix elbowPose = Translation(0, 5, 0);
  VuvPose pose;
  pose.SetJointMatrix(VekTEMPHash("elbow"), &elbowPose);
  m->Render(world, &pose, VuvColor::WHITE, VuvModel::kRenderMatrixInPool, nullptr);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].worldAt, (VekVector3{100, 5, 0}));
  EXPECT_EQ(log[0].world, log[1].world);
  EXPECT_EQ(log[0].flags & VuvModel::kRenderMatrixInPool, 0u);
  EXPECT_EQ(log[2].world, &world);  // the caller's matrix, already pooled
  ASSERT_EQ(log[2].palette.size(), 2u);
  EXPECT_EQ(log[2].palette[0], (VekVector3{0, 4, -2}));  // (0,1,2) undone, then up to (0,5,0)
  EXPECT_EQ(log[2].palette[1], (VekVector3{0, -1, 0}));  // the root is not in the pose
  log.clear();
  m->Render(world, nullptr, VuvColor::WHITE, 0, nullptr);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].world, &world);  // a pooled copy
  EXPECT_EQ(log[0].worldAt, (VekVector3{100, 0, 0}));
  EXPECT_EQ(log[2].palette[0], (VekVector3{0, -1, -2}));
}

// The skinning kind: 1 is hard-skinned, 2 only without skinning support, others soft; a
// hard-skinned model's skinned segments take the pose matrices as they are.
TEST_F(RenderModel, HardSkinningByKindAndSupport) {
  ReadSkeleton({"rig", {{"root", "", BoneAt(0, 1, 0)}}});
  const RenderCapsT saved = VuvRenderer::pcGetRenderCaps();
  struct Case {
    uint32_t kind, skinning;
    bool hard;
  };
  const Case cases[] = {{0, 0, false}, {1, 1, true}, {2, 0, true}, {2, 1, false}, {3, 0, false}};
  for (const Case& c : cases) {
    RenderCapsT caps = saved;
    caps.skinning = c.skinning;
    VuvRenderer::pcSetRenderCaps(caps);
    ModelInfoDesc info = Box(1, 1, 1);
    info.skinningKind = c.kind;
    const VuvModel* m = ReadModl([&](ChunkWriter& w) { WriteModelInfo(w, info); });
    EXPECT_EQ(m->IsHardSkinned(), c.hard) << c.kind << " " << c.skinning;
  }
  VuvRenderer::pcSetRenderCaps(saved);

  ModelInfoDesc info = Box(1, 1, 1);
  info.skinningKind = 1;
  VuvModel* hard = ReadModl([&](ChunkWriter& w) { WriteModelInfo(w, info); });
  std::vector<SegmentDraw> log;
  RecordingSegment skinned(log, false, 0, {0});
  hard->AddSegment(&skinned);
  const VekMatrix rootPose = Translation(0, 5, 0);
  VuvPose pose;
  pose.SetJointMatrix(VekTEMPHash("root"), &rootPose);
  hard->Render(gMatrixIdentity, &pose, VuvColor::WHITE, 0, nullptr);
  ASSERT_EQ(log.size(), 1u);
  ASSERT_EQ(log[0].palette.size(), 1u);
  EXPECT_EQ(log[0].palette[0], (VekVector3{0, 5, 0}));  // no inverse bind applied
}

// The render flags: which lighting states a draw sets, the detail flag within 40 + r of the
// camera, the global-lighting mark, and when the stencil shadow is drawn (seen by the z-fail
// switch it sets: false for an object far ahead of the camera).
TEST_F(RenderModel, RenderFlagTable) {
  ChunkWriter w;
  w.Begin("modl");
  WriteModelInfo(w, Box(1, 1, 1));  // r = sqrt(3)
  w.Begin("shdw");
  WriteCpuShadow(w, 0, CubeShadowMesh());
  w.End();
  w.End();
  VuvModel* lit = ReadWritten(w);
  VuvModel* vertexLit = ReadWritten(w);
  ASSERT_NE(lit->GetStencilShadow(), nullptr);
  std::vector<SegmentDraw> log;
  RecordingSegment dynamicSegment(log), bakedSegment(log, true);
  lit->AddSegment(&dynamicSegment);
  vertexLit->AddSegment(&bakedSegment);

  VuvCamera camera;
  camera.SetPerspective(1.0f, 1000.0f, 1.5f, 1.0f);
  camera.SetMatrix(gMatrixIdentity);  // looking down -z, near plane 1
  VuvRenderer::SetCamera(&camera);
  VuvLight::UpdateAllVisibility(&camera, 0);  // publishes the default states

  enum Kind { kCaller, kZero, kLit };
  auto kindOf = [](const VuvLightingState* s) {
    if (s->m_fSunlightFactor == 7.0f) return kCaller;
    return s->m_fSunlightFactor == 0.0f && s->m_colorAmbient.r == 0 ? kZero : kLit;
  };
  struct Case {
    const char* what;
    const VuvModel* model;
    uint32_t flags;
    float z;  // the object's position along the camera's view
    uint8_t alpha;
    Kind staticKind, dynamicKind;
    bool detail, globalMark, drawn, shadow;
  };
  const uint32_t shadow = VuvModel::kRenderStencilShadow;
  const Case cases[] = {
      {"lit segment, near", lit, shadow, -10, 255, kZero, kLit, true, false, true, true},
      // 40 + r = 41.73 beyond the near plane at 1.
      {"lit segment, 41.7 beyond the near plane", lit, shadow, -42.7f, 255, kZero, kLit, true,
       false, true, true},
      {"lit segment, 41.8 beyond the near plane", lit, shadow, -42.8f, 255, kZero, kLit, false,
       false, true, true},
      {"vertex-lit segment", vertexLit, shadow, -10, 255, kLit, kZero, true, false, true, true},
      {"caller's states", lit, shadow | 0x10, -10, 255, kCaller, kCaller, true, false, true, true},
      {"global state", lit, shadow | 0x04000000, -10, 255, kLit, kLit, true, true, true, true},
      {"far object", lit, shadow | 0x20000, -10, 255, kZero, kLit, false, false, true, false},
      {"reflection", lit, shadow | 0x200000, -10, 255, kZero, kLit, true, false, true, false},
      {"no shadow asked", lit, 0, -10, 255, kZero, kLit, true, false, true, false},
      {"alpha 0", lit, shadow, -10, 0, kZero, kLit, true, false, false, true},
  };
  for (const Case& c : cases) {
    VuvLightingState caller = {};
    caller.m_fSunlightFactor = 7.0f;
    VuvRenderer::SetStaticLightingState(caller);
    VuvRenderer::SetDynamicLightingState(caller);
    VuvRenderer::SetStencilShadowZFail(true);
    log.clear();
    c.model->Render(Translation(0, 0, c.z), nullptr, VuvColor(255, 255, 255, c.alpha), c.flags,
                    nullptr);
    EXPECT_EQ(kindOf(VuvRenderer::GetStaticLightingState()), c.staticKind) << c.what;
    EXPECT_EQ(kindOf(VuvRenderer::GetDynamicLightingState()), c.dynamicKind) << c.what;
    EXPECT_EQ(log.size(), c.drawn ? 1u : 0u) << c.what;
    if (!log.empty()) {
      EXPECT_EQ((log[0].flags & VuvModel::kRenderDetail) != 0, c.detail) << c.what;
      EXPECT_EQ((log[0].flags & VuvModel::kRenderGlobalLit) != 0, c.globalMark) << c.what;
    }
    EXPECT_EQ(!VuvRenderer::GetStencilShadowZFail(), c.shadow) << c.what;
  }
}

// A skinned shadow volume drawn without a pose takes the skeleton's matrices through its bone
// map, as the model's own skinned mesh does: the volume's skinned vertices sit where the mesh
// is drawn (the elbow's inverse bind moves them by (0, -1, -2)), not at the bind positions.
TEST_F(RenderModel, UnposedSkinnedShadowFollowsTheMesh) {
  RecordingKind volumes("stencilshadow");
  ReadSkeleton({"rig", {{"root", "", BoneAt(0, 1, 0)}, {"elbow", "root", BoneAt(0, 0, 2)}}});
  ShadowMeshDesc mesh = CubeShadowMesh();
  mesh.m = 1;
  mesh.skin.assign(8, 0);  // every vertex wholly on palette slot 0
  ChunkWriter w;
  w.Begin("modl");
  WriteModelInfo(w, Box(1, 1, 1));
  w.Begin("shdw");
  w.Begin("BMAP");  // slot 0: the elbow, slot 1: the root
  w.U32(2);
  w.U8(1);
  w.U8(0);
  w.End();
  WriteCpuShadow(w, 0, mesh);
  w.End();
  w.End();
  VuvModel* m = ReadWritten(w);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->GetStencilShadow(), nullptr);
  ASSERT_EQ(m->GetStencilShadow()->GetSegments().size(), 1u);
  std::vector<SegmentDraw> log;
  RecordingSegment skinned(log, false, 0, {1, 0});
  m->AddSegment(&skinned);

  VuvCamera camera;
  camera.SetPerspective(1.0f, 1000.0f, 1.5f, 1.0f);
  camera.SetMatrix(gMatrixIdentity);
  VuvRenderer::SetCamera(&camera);
  VuvLight::UpdateAllVisibility(&camera, 0);
  const RenderOptionsT saved = VuvRenderer::pcGetRenderOptions();
  RenderOptionsT options = saved;
  options.values[5] = 2;  // stencil shadows
  VuvRenderer::pcSetRenderOptions(options);
  VuvRenderer::SetSunlightDirectionVector({0, -1, 0});

  m->Render(Translation(0, 0, -10), nullptr, VuvColor::WHITE, VuvModel::kRenderStencilShadow,
            nullptr);
  VuvRenderer::pcSetRenderOptions(saved);
  ASSERT_EQ(log.size(), 1u);
  ASSERT_EQ(log[0].palette.size(), 2u);
  EXPECT_EQ(log[0].palette[0], (VekVector3{0, -1, -2}));
  const ShadowRenderable& volume = *m->GetStencilShadow()->GetSegments()[0]->m_pShadowRenderable;
  ASSERT_GT(volume.GetNumSideVertices(), 0);  // the volume was built
  const ShadowData& data = *volume.GetData();
  ASSERT_EQ(data.GetNumVertices(), 8u);
  for (uint32_t v = 0; v < 8; ++v) {
    const VekVector3 bind{mesh.positions[3 * v], mesh.positions[3 * v + 1],
                          mesh.positions[3 * v + 2]};
    EXPECT_EQ(data.GetSkinned(v), bind + log[0].palette[0]) << "vertex " << v;
  }
}

// ---- Pixels ----

#include "RendererWindowFixture.h"
#include "tools/render/TextureWriter.h"
#include "render/VuvTexture.h"

namespace {

class RenderModelPixels : public RendererWindowFixture {
 protected:
  void SetUp() override {
    RendererWindowFixture::SetUp();
    if (!RendererUp()) return;
    // The fixed-function path (the demo ships no capability file); the shader definitions
    // are built for it by the renderer's per-state set-up.
    VuvRenderer::Cleanup();
    VuvRenderer::pcSetPipelineLevel(0);
    VuvRenderer::Init();
    VuvTexture::Init();
    VuvLight::InitSys();
  }
  void TearDown() override {
    if (RendererUp()) {
      VuvRenderer::SetCamera(nullptr);
      VuvModel::ClearAll();
      VuvSkeleton::ClearAll();
      VuvLight::DeinitSys();
      VuvTexture::Cleanup();
    }
    RendererWindowFixture::TearDown();
  }
  // A 4 x 4 texture of one colour, read as a level file's "tex_" chunk.
  static void LoadColour(const char* name, const uint8_t (&bgra)[4]) {
    static uint8_t texel[4];
    std::memcpy(texel, bgra, 4);
    TextureDesc desc{name, {}, {MakeEncoding(0x15, 4, 4, 1, 1, 1, 1,
                                             [](uint32_t, size_t at) { return texel[at % 4]; })}};
    ChunkWriter w;
    WriteTexture(w, desc);
    ExactBuffer bytes(w.Data());
    VekMemChunk chunk(bytes.data(), bytes.size());
    ASSERT_NE(VuvTexture::Read(chunk), nullptr);
  }
  // The pixel a world point projects to through the camera (x right, y down).
  std::pair<int, int> Project(const VekVector3& p) const {
    const VekMatrix& m = camera.GetMatrix();
    const VekVector3 d = p - m.GetTranslation();
    const float x = DotProduct(d, m.GetXAxis()), y = DotProduct(d, m.GetYAxis());
    const float z = -DotProduct(d, m.GetZAxis());
    const float t = std::tan(kFov / 2.0f);
    return {int((x / (z * t) + 1.0f) * 0.5f * kSize), int((1.0f - y / (z * t)) * 0.5f * kSize)};
  }
  Rgba At(const VekVector3& p) const {
    const auto [x, y] = Project(p);
    return Pixel(x, y);
  }

  static constexpr float kFov = 1.2f;
  VuvCamera camera;
};

}  // namespace

// A model with a rigid segment on bone "left" and a skinned one weighted to "right", both
// bound at the origin, drawn with a pose that moves "left" to x = -2 and "right" to x = +2:
// each box shows where the pose puts it, in its texture's colour, its top (facing the sun)
// brighter than its front; nothing is drawn at the bind position between them.
TEST_F(RenderModelPixels, PosedRigidAndSkinnedSegmentsUnderTheSun) {
  if (!RendererUp()) return;
  LoadColour("model_red", {0, 0, 255, 255});
  LoadColour("model_blue", {255, 0, 0, 255});
  ReadSkeleton({"pixels", {{"root", ""}, {"left", "root"}, {"right", "root"}}});
  const ModelBox box{{-0.8f, -0.8f, -0.8f}, {0.8f, 0.8f, 0.8f}, ""};
  ModelBox left = box, right = box;
  left.bone = "left";
  right.bone = "right";
  ChunkWriter w;
  w.Begin("modl");
  WriteModelString(w, "NAME", "posed");
  WriteModelInfo(w, Box(0.8f, 0.8f, 0.8f, 2));
  WriteBoxSegment(w, {left}, "model_red");
  WriteSkinnedBoxSegment(w, {right}, {"root", "left", "right"}, "model_blue");
  w.End();
  const VuvModel* model = ReadWritten(w);
  ASSERT_EQ(model->GetSegments().size(), 2u);

  // Looking down at 45 degrees from (0, 6, 6) at the origin.
  const float c = std::sqrt(0.5f);
  camera.SetPerspective(1.0f, 100.0f, kFov, 1.0f);
  camera.SetMatrix(VekMatrix({1, 0, 0}, {0, c, -c}, {0, c, c}, {0, 6, 6}));
  const VekMatrix leftPose = Translation(-2, 0, 0), rightPose = Translation(2, 0, 0);
  VuvPose pose;
  pose.SetJointMatrix(VekTEMPHash("left"), &leftPose);
  pose.SetJointMatrix(VekTEMPHash("right"), &rightPose);

  VuvRenderer::pcSetClearColor(VuvColor{0, 0, 0, 0});
  VuvRenderer::BeginFrame();
  VuvRenderer::SetCamera(&camera);
  VuvRenderer::BeginScene();
  VuvLight::UpdateAllVisibility(&camera, 0);  // the default sun and ambient, as per view
  model->Render(gMatrixIdentity, &pose, VuvColor::WHITE, 0, nullptr);
  VuvRenderer::pcFlush(0x1F);

  const Rgba redTop = At({-2, 0.8f, 0}), redFront = At({-2, 0, 0.8f});
  const Rgba blueTop = At({2, 0.8f, 0}), blueFront = At({2, 0, 0.8f});
  EXPECT_GT(redTop[0], 200);
  EXPECT_LT(redTop[2], 20);
  EXPECT_GT(redFront[0], 60);
  EXPECT_GT(redTop[0], redFront[0] + 40);
  EXPECT_GT(blueTop[2], 200);
  EXPECT_LT(blueTop[0], 20);
  EXPECT_GT(blueFront[2], 60);
  EXPECT_GT(blueTop[2], blueFront[2] + 40);
  EXPECT_EQ(At({0, 0.8f, 0}), (Rgba{0, 0, 0, 0}));
  VuvRenderer::EndScene();
  VuvRenderer::EndFrame();
}

// The level writer's crate: one box segment standing on y = 0 and a stencil shadow volume of
// the same box, read back as one model.
TEST_F(RenderModel, ShadowedBoxModelCarriesItsVolume) {
  ChunkWriter w;
  WriteShadowedBoxModel(w, "crate", ModelBox{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, ""}, "grey");
  VuvModel* crate = ReadWritten(w);
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->GetName(), "crate");
  EXPECT_EQ(crate->GetSegments().size(), 1u);
  EXPECT_EQ(crate->GetBoxMin(), (VekVector3{-0.5f, 0.0f, -0.5f}));
  EXPECT_EQ(crate->GetBoxMax(), (VekVector3{0.5f, 1.0f, 0.5f}));
  ASSERT_NE(crate->GetStencilShadow(), nullptr);
  EXPECT_TRUE(crate->HasStencilShadow());
}
