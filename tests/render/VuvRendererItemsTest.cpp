// Render items, queues and the flush, with recording shader kinds and no device.

#include <gtest/gtest.h>

#include <vector>

#include "RecordingShader.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "support/LogCapture.h"

namespace {

class RenderItems : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingShader::calls.clear();
    RecordingShader::stateLayout = {{0}};
    VuvRenderer::pcSetPipelineLevel(0);
    VuvRenderer::Init();
    prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleList, 1, 0x2, 3, 0);
    prim->SetBoundingBox(VekBox(-1, -1, -1, 1, 1, 1));
  }
  void TearDown() override {
    VuvRenderer::pcFlush(63);
    VuvRenderer::Cleanup();
    prim->Release();
    RecordingShader::calls.clear();
  }

  // Submits prim with the shader, tagged by the colour's red byte.
  void Submit(pcVuvShader* shader, int tag, uint32_t flags = 0,
              const VekMatrix& world = gMatrixIdentity) {
    VuvRenderer::pcRenderPrimitive(prim, shader, world, VuvColor{uint8_t(tag), 0, 0, 255}, flags,
                                   nullptr, 0, nullptr);
  }

  // The recorded Render calls as (tag, pass) pairs.
  static std::vector<std::pair<int, uint32_t>> Renders() {
    std::vector<std::pair<int, uint32_t>> out;
    for (const RecordedCall& c : RecordingShader::calls) {
      if (c.what == 'R') out.push_back({c.tag, c.pass});
    }
    return out;
  }
  static int CountOf(char what) {
    int n = 0;
    for (const RecordedCall& c : RecordingShader::calls) n += c.what == what;
    return n;
  }

  pcVuvPrimitive* prim = nullptr;
};

}  // namespace

TEST_F(RenderItems, KeysAndQueuesPerPhase) {
  RecordingKind kind("ItemsKeys");
  RecordingShader::stateLayout = {{0}, {0}};
  VuvRenderer::Init();
  struct Case {
    uint32_t phase;
    uint32_t flags;
    uint32_t queue;  // the phase bit of the queue the item lands in
  };
  const Case cases[] = {
      {1, 0, 1},   {2, 0, 2},  {4, 0, 4},  {8, 0, 8}, {16, 0, 16},
      {8, RENDERITEM_POSTSHADOW, 4},  // transparent moved to the post-shadow phase
      {32, 0, 8},                     // any other phase is transparent
  };
  for (const Case& c : cases) {
    RecordingShader* shader = kind.Make(c.phase);
    const int32_t before = VuvRenderer::pcGetQueueCount(c.queue);
    Submit(shader, 1, c.flags);
    EXPECT_EQ(VuvRenderer::pcGetQueueCount(c.queue), before + 1) << "phase " << c.phase;
    shader->Release();
  }
  VuvRenderer::pcFlush(63);
  EXPECT_EQ(CountOf('R'), 7);
  for (uint32_t q : {1u, 2u, 4u, 8u, 16u}) EXPECT_EQ(VuvRenderer::pcGetQueueCount(q), 0);

  // Key layouts.
  EXPECT_EQ(VuvRenderer::OpaqueKey(1, 0x12, 0x34, 0x1FFF), 0x20000000u | 0x12u << 21 | 0x34u << 13 | 0x1FFFu);
  EXPECT_EQ(VuvRenderer::TransparentKey(0x1800, 1, 0x12, 0x34), 0x80000000u | 0x1800u << 18 | 1u << 16 | 0x1234u);
}

// The lighting variant that picks a pass's vertex program: one skinning weight gives 0x40,
// two or more 0x20 (the two skinned program families must not swap), vertex colour 0x80 where
// the pass asks for it, the lighting flags on lit passes, and 0 on a pass that asks for none.
TEST_F(RenderItems, LightingVariantOfFormatsAndPassFlags) {
  struct Case {
    uint32_t format;  // RVF_ flags of the primitive
    uint32_t passFlags;
    uint32_t lightingFlags;
    uint32_t variant;
  };
  const Case cases[] = {
      {0x2, 0, 0x13, 0},
      {0x2 | (1 << RVF_WEIGHTSHIFT), 0, 0, 0x40},
      {0x2 | (2 << RVF_WEIGHTSHIFT), 0, 0, 0x20},
      {0x2 | (3 << RVF_WEIGHTSHIFT), 0, 0, 0x20},
      {0x2 | RVF_COLOR, 0x100, 0, 0x80},
      {0x2 | RVF_LIGHTINGCOLOR | (1 << RVF_WEIGHTSHIFT), 0x100, 0, 0xC0},
      {0x2 | RVF_COLOR, 0, 0, 0},
      {0x2 | (2 << RVF_WEIGHTSHIFT), 0x2, 0x13, 0x33},
      {0x2, 0x4, 0x3F, 0x1F},
      {0x2 | (2 << RVF_WEIGHTSHIFT) | RVF_COLOR, 0x116, 0x13, 0},
  };
  for (const Case& c : cases) {
    RecordingShader::stateLayout = {{c.passFlags}};
    RecordingKind kind("ItemsVariant");
    RecordingShader* shader = kind.Make();
    pcVuvPrimitive* p = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleList, 1, c.format, 3, 0);
    RenderItem item{};
    item.m_pPrim = p;
    item.m_uiLightingFlags = c.lightingFlags;
    EXPECT_EQ(VuvRenderer::internalLightingVariant(item, shader, 0, 0), c.variant)
        << std::hex << "format 0x" << c.format << ", pass flags 0x" << c.passFlags;
    p->Release();
    shader->Release();
  }
}

TEST_F(RenderItems, PoolAndQueueLimits) {
  RecordingKind kind("ItemsLimits");
  RecordingShader* opaque = kind.Make(1);
  RecordingShader* transparent = kind.Make(8);
  LogCapture log;
  const uint32_t kStatic = RENDERITEM_STATICMATRIX;
  for (int i = 0; i < 1800; ++i) Submit(opaque, 1, kStatic);
  EXPECT_EQ(log.Count(), 0u);
  const int primRefs = prim->GetRefCount();
  const int shaderRefs = opaque->GetRefCount();
  Submit(opaque, 1, kStatic);  // the 1801st
  EXPECT_TRUE(log.Contains("Out of space for rendering in OPAQUE phase"));
  EXPECT_EQ(prim->GetRefCount(), primRefs);  // references given back
  EXPECT_EQ(opaque->GetRefCount(), shaderRefs);
  for (int i = 0; i < 800; ++i) Submit(transparent, 2, kStatic);
  log.Clear();
  Submit(transparent, 2, kStatic);  // the 801st
  EXPECT_TRUE(log.Contains("Out of space for rendering in TRANSPARENT phase"));
  // Refused items keep their slots: fill the pool to 4648, then one more.
  while (VuvRenderer::pcGetRenderItemCursor() < VuvRenderer::kRenderItemPoolSize) {
    Submit(opaque, 1, kStatic);
  }
  log.Clear();
  const uint32_t matrixCursor = VuvRenderer::pcGetMatrixPoolCursor();
  Submit(opaque, 1, 0, VekMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1));
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_TRUE(log.Contains("Out of space in render item pool!"));
  EXPECT_EQ(VuvRenderer::pcGetMatrixPoolCursor(), matrixCursor);  // nothing taken
  VuvRenderer::pcFlush(63);
  EXPECT_EQ(CountOf('R'), 1800 + 800);
  EXPECT_EQ(VuvRenderer::pcGetRenderItemCursor(), 0u);
  EXPECT_EQ(prim->GetRefCount(), 1);
  opaque->Release();
  transparent->Release();
}

TEST_F(RenderItems, MatrixPool) {
  LogCapture log;
  VuvRenderer::AllocBoneMatricesInCache(3060);
  const VekMatrix* wrapped = VuvRenderer::AllocBoneMatricesInCache(10);
  EXPECT_EQ(wrapped, VuvRenderer::pcGetMatrixPool());
  EXPECT_EQ(VuvRenderer::pcGetMatrixPoolCursor(), 10u);
  EXPECT_TRUE(log.Contains("Out of space in matrix pool!"));

  VuvRenderer::internalRewindPools();
  log.Clear();
  VuvRenderer::AllocBoneMatricesInCache(3052);
  const VekMatrix* tail = VuvRenderer::AllocBoneMatricesInCache(10);
  EXPECT_EQ(tail, VuvRenderer::pcGetMatrixPool() + 3052);
  EXPECT_EQ(VuvRenderer::pcGetMatrixPoolCursor(), 10u);
  EXPECT_TRUE(log.Contains("Out of space in matrix pool!"));
}

TEST_F(RenderItems, MatrixPoolWrapDrawsQueuedItemsFirst) {
  RecordingKind kind("ItemsWrap");
  RecordingShader* shader = kind.Make(1);
  LogCapture log;
  VuvRenderer::AllocBoneMatricesInCache(3000);
  Submit(shader, 7, 0, VekMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1));
  EXPECT_EQ(CountOf('R'), 0);
  VuvRenderer::AllocBoneMatricesInCache(100);  // wraps onto the queued item's matrix
  EXPECT_EQ(CountOf('R'), 1);                  // so the item was drawn first
  EXPECT_EQ(VuvRenderer::pcGetQueueCount(1), 0);
  shader->Release();
}

TEST_F(RenderItems, DepthAndMatrixCopies) {
  RecordingKind kind("ItemsDepth");
  RecordingShader* shader = kind.Make(1);
  VuvCamera camera;
  camera.SetPerspective(1.0f, 101.0f, 1.5f, 0.75f);
  VekMatrix eye = gMatrixIdentity;
  camera.SetMatrix(eye);
  VuvRenderer::SetCamera(&camera);

  // The identity object itself gives depth 0 (its copy lies in the pool).
  Submit(shader, 1, 0, gMatrixIdentity);
  EXPECT_EQ(VuvRenderer::pcGetMatrixPoolCursor(), 1u);
  // A matrix already in the pool is referenced, not copied again.
  VekMatrix* pooled = VuvRenderer::AllocMatrixInCache(
      VekMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -51, 1));
  Submit(shader, 2, 0, *pooled);
  EXPECT_EQ(VuvRenderer::pcGetMatrixPoolCursor(), 2u);
  // A plain matrix is copied.
  const VekMatrix farther(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -90, 1);
  Submit(shader, 3, 0, farther);
  EXPECT_EQ(VuvRenderer::pcGetMatrixPoolCursor(), 3u);
  // The renderer's depth of a box centre 51 in front: (51 - 1) * 8191 / 100.
  EXPECT_EQ(VuvRenderer::internalDepth(prim, *pooled), 4095u);
  EXPECT_EQ(VuvRenderer::internalDepth(prim, gMatrixIdentity), 0u);
  VuvRenderer::pcFlush(63);
  // Near to far: the identity item (depth 0), then 51, then 90.
  const std::vector<std::pair<int, uint32_t>> expected = {{1, 0}, {2, 0}, {3, 0}};
  EXPECT_EQ(Renders(), expected);
  VuvRenderer::SetCamera(nullptr);
  shader->Release();
}

TEST_F(RenderItems, PassesAndPriorities) {
  RecordingKind kind("ItemsPasses");
  RecordingShader::stateLayout = {{0, 0}};
  VuvRenderer::Init();
  RecordingShader* opaque = kind.Make(1);
  for (int tag = 1; tag <= 3; ++tag) Submit(opaque, tag);
  VuvRenderer::pcFlush(63);
  // Every first pass, then every second one, one group per pass.
  std::vector<std::pair<int, uint32_t>> renders = Renders();
  ASSERT_EQ(renders.size(), 6u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(renders[i].second, 0u);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(renders[i].second, 1u);
  EXPECT_EQ(CountOf('B'), 2);
  EXPECT_EQ(CountOf('E'), 2);

  RecordingShader::calls.clear();
  RecordingShader* transparent = kind.Make(8);
  Submit(transparent, 1);
  Submit(transparent, 2);
  VuvRenderer::pcFlush(63);
  const std::vector<std::pair<int, uint32_t>> alternating = {{1, 0}, {2, 0}, {1, 1}, {2, 1}};
  EXPECT_EQ(Renders(), alternating);

  RecordingShader::calls.clear();
  RecordingShader::stateLayout = {{0}};
  VuvRenderer::Init();
  Submit(transparent, 1);                       // priority 0x1800
  Submit(transparent, 2, RENDERITEM_SORTLAST);  // 0x17FF
  Submit(transparent, 3);                       // 0x1800, after the first
  VuvRenderer::pcFlush(63);
  const std::vector<std::pair<int, uint32_t>> byPriority = {{2, 0}, {1, 0}, {3, 0}};
  EXPECT_EQ(Renders(), byPriority);
  opaque->Release();
  transparent->Release();
}

TEST_F(RenderItems, PostShadowDrawsOpaqueLayoutFirst) {
  RecordingKind kind("ItemsPostShadow");
  RecordingShader* transparent = kind.Make(8);
  RecordingShader* post = kind.Make(4);
  Submit(transparent, 1, RENDERITEM_POSTSHADOW);
  Submit(post, 2);
  Submit(transparent, 3, RENDERITEM_POSTSHADOW);
  Submit(post, 4);
  VuvRenderer::pcFlush(4);
  std::vector<std::pair<int, uint32_t>> renders = Renders();
  ASSERT_EQ(renders.size(), 4u);
  EXPECT_EQ(renders[0].first % 2, 0);
  EXPECT_EQ(renders[1].first % 2, 0);
  // The heap keeps no order among equal keys.
  EXPECT_EQ(renders[2].first % 2, 1);
  EXPECT_EQ(renders[3].first % 2, 1);
  transparent->Release();
  post->Release();
}

TEST_F(RenderItems, ZPrepassItemReleasedAfterItsLastPass) {
  RecordingKind prepass("zprepass");
  RecordingKind kind("ItemsLit");
  RecordingShader::stateLayout = {{0, 0}};
  VuvRenderer::pcSetPipelineLevel(1);
  VuvRenderer::Init();
  VuvRenderer::pcEnableScreenSpaceShadow(true);
  ASSERT_TRUE(VuvRenderer::pcIsScreenSpaceShadowEnabled());
  RecordingShader* shader = kind.Make(1);
  shader->zPrepassState = 1;
  Submit(shader, 5);
  EXPECT_EQ(VuvRenderer::pcGetQueueCount(1), 1);  // the prepass entry
  EXPECT_EQ(VuvRenderer::pcGetQueueCount(4), 1);  // the item itself
  const int refs = prim->GetRefCount();
  VuvRenderer::pcFlush(1);
  EXPECT_EQ(CountOf('Z'), 1);
  EXPECT_EQ(prim->GetRefCount(), refs);  // still held for its own passes
  VuvRenderer::pcFlush(4);
  EXPECT_EQ(CountOf('R'), 2);
  EXPECT_EQ(prim->GetRefCount(), refs - 1);
  // Constant registers of the prepass: decompression values of a plain primitive.
  const pcVuvVertexShaderConstantRegister* c = VuvRenderer::pcGetVertexShaderConstants();
  EXPECT_EQ(c[11].v[0], 1.0f);
  EXPECT_EQ(c[14].v[0], 1.0f);
  shader->Release();
  VuvRenderer::pcEnableScreenSpaceShadow(false);
  VuvRenderer::pcSetPipelineLevel(0);
}

// An item whose prepass entry finds the opaque queue full is refused whole: no entry of its own
// waits in the post-shadow queue for a prepass that never comes, and its references go back.
TEST_F(RenderItems, ZPrepassEntryRefusedWithTheItemWhenTheOpaqueQueueIsFull) {
  RecordingKind prepass("zprepass");
  RecordingKind kind("ItemsPrepassFull");
  VuvRenderer::pcSetPipelineLevel(1);
  VuvRenderer::Init();
  VuvRenderer::pcEnableScreenSpaceShadow(true);
  ASSERT_TRUE(VuvRenderer::pcIsScreenSpaceShadowEnabled());
  RecordingShader* shader = kind.Make(1);
  shader->zPrepassState = 0;
  LogCapture log;
  for (int i = 0; i < 1800; ++i) Submit(shader, 1, RENDERITEM_STATICMATRIX);
  EXPECT_EQ(log.Count(), 0u);
  const int primRefs = prim->GetRefCount();
  const int shaderRefs = shader->GetRefCount();
  Submit(shader, 2, RENDERITEM_STATICMATRIX);  // the 1801st prepass entry
  EXPECT_TRUE(log.Contains("Out of space for rendering in OPAQUE(ZPREPASS) phase"));
  EXPECT_EQ(VuvRenderer::pcGetQueueCount(1), 1800);
  EXPECT_EQ(VuvRenderer::pcGetQueueCount(4), 1800);
  EXPECT_EQ(prim->GetRefCount(), primRefs);
  EXPECT_EQ(shader->GetRefCount(), shaderRefs);
  VuvRenderer::pcFlush(63);
  EXPECT_EQ(CountOf('Z'), 1800);
  EXPECT_EQ(CountOf('R'), 1800);
  for (const RecordedCall& c : RecordingShader::calls) EXPECT_NE(c.tag, 2) << c.what;
  EXPECT_EQ(prim->GetRefCount(), 1);
  shader->Release();
  VuvRenderer::pcEnableScreenSpaceShadow(false);
  VuvRenderer::pcSetPipelineLevel(0);
}

TEST_F(RenderItems, ImmediateDrawsAndPartialFlushes) {
  RecordingKind kind("ItemsImmediate");
  RecordingShader::stateLayout = {{0, 0}};
  VuvRenderer::Init();
  RecordingShader* shader = kind.Make(1);
  const VekMatrix world(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1);
  Submit(shader, 1, RENDERITEM_IMMEDIATE, world);
  const std::vector<std::pair<int, uint32_t>> both = {{1, 0}, {1, 1}};
  EXPECT_EQ(Renders(), both);
  EXPECT_EQ(VuvRenderer::pcGetRenderItemCursor(), 0u);
  EXPECT_EQ(VuvRenderer::pcGetMatrixPoolCursor(), 0u);
  EXPECT_EQ(prim->GetRefCount(), 1);
  // The immediate draw leaves its group open; a flush of no phase only closes it.
  EXPECT_EQ(CountOf('E'), 1);
  VuvRenderer::pcFlush(0);
  EXPECT_EQ(CountOf('E'), 2);
  EXPECT_FALSE(VuvRenderer::internalIsStateFrameOpen());

  RecordingShader::calls.clear();
  VuvRenderer::pcSetImmediateMode(3);
  Submit(shader, 1, 0, world);
  Submit(shader, 2, 0, world);
  EXPECT_EQ(CountOf('R'), 0);
  Submit(shader, 3, 0, world);
  EXPECT_EQ(CountOf('R'), 6);  // the third item flushed the opaque queue
  EXPECT_EQ(VuvRenderer::pcGetMatrixPoolCursor(), 3u);  // the pools were kept
  VuvRenderer::pcSetImmediateMode(0);
  shader->Release();
}

TEST_F(RenderItems, GroupsFollowDefinitionStateAndPass) {
  RecordingKind kind("ItemsGroups");
  RecordingShader::stateLayout.assign(300, {0});
  VuvRenderer::Init();
  std::vector<RecordingShader*> shaders;
  for (uint32_t s = 0; s < 300; ++s) {
    shaders.push_back(kind.Make(1, s));
    Submit(shaders.back(), 1);
  }
  VuvRenderer::pcFlush(63);
  EXPECT_EQ(CountOf('B'), 300);  // ids 0 and 256 share their low 8 bits, yet are two groups
  EXPECT_EQ(CountOf('R'), 300);
  for (RecordingShader* s : shaders) s->Release();
}

TEST_F(RenderItems, StatesOfAGroupAreUndoneAfterIt) {
  RecordingKind kind("ItemsStates");
  RecordingShader* shader = kind.Make(1);
  VuvRenderer::pcSetRenderState(14, 1);
  VuvRenderer::pcSetRenderState(24, 0);
  Submit(shader, 9);
  VuvRenderer::pcFlush(63);
  EXPECT_EQ(VuvRenderer::pcGetRenderState(14), 1u);  // Begin's ZWRITEENABLE FALSE undone
  EXPECT_EQ(VuvRenderer::pcGetRenderState(24), 0u);  // Render's ALPHAREF undone
  shader->Release();
}

TEST_F(RenderItems, UnboundShaderRefusedWithOneWarning) {
  RecordingKind kind("ItemsUnbound");
  RecordingShader* shader = kind.Make(1);
  shader->_BindPipeline(nullptr, nullptr, nullptr, nullptr);
  LogCapture log;
  Submit(shader, 1);
  Submit(shader, 1);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_EQ(VuvRenderer::pcGetRenderItemCursor(), 0u);
  EXPECT_EQ(prim->GetRefCount(), 1);
  shader->Release();
}

// A state the definition lacks, or one without passes, is refused at submission: one warning
// per kind and state, nothing queued.
TEST_F(RenderItems, StatesWithoutPassesAreRefused) {
  RecordingShader::stateLayout = {{0}, {}};  // state 1 has no passes
  RecordingKind kind("StatelessKind");
  RecordingShader* shader = kind.Make(1, 1);
  LogCapture log;
  Submit(shader, 1);
  Submit(shader, 2);
  shader->state = 5;  // beyond the definition
  Submit(shader, 3);
  EXPECT_EQ(VuvRenderer::pcGetQueueCount(1), 0);
  EXPECT_EQ(VuvRenderer::pcGetRenderItemCursor(), 0u);
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_EQ(shader->GetRefCount(), 1);
  shader->state = 0;
  Submit(shader, 4);
  EXPECT_EQ(VuvRenderer::pcGetQueueCount(1), 1);
  VuvRenderer::pcFlush(63);
  shader->Release();
}
