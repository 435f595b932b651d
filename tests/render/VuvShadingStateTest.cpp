#include "render/VuvShadingState.h"

#include <gtest/gtest.h>

#include "render/VuvModel.h"
#include "render/VuvSegment.h"
#include "support/LogCapture.h"

namespace {

// A segment whose shader makes states of its render type with the two material parameters.
class StateSegment : public VuvSegment {
 public:
  StateSegment(uint32_t mesh, uint32_t renderType) : mRenderType(renderType) { SetMeshName(mesh); }
  void Render(const VekMatrix*, const VekMatrix*, int, uint32_t, const VuvColor&,
              VuvShadingState*) const override {}
  uint32_t GetRenderTypeHash() const override { return mRenderType; }
  VuvShadingState* CreateShadingState() const override {
    auto* state = new VuvShadingState(mRenderType);
    state->AddIntParam(SHADINGPARAM_TEXTURE);
    state->AddTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM);
    return state;
  }

 private:
  uint32_t mRenderType;
};

TEST(RenderShadingState, ParametersBySlotsAndKinds) {
  LogCapture log;
  VuvShadingState state(0x1234);
  uint32_t* texture = state.AddIntParam(SHADINGPARAM_TEXTURE);
  VuvTextureTransform* transform = state.AddTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM);
  ASSERT_TRUE(texture && transform);
  EXPECT_EQ(state.GetUsedSlots(), 5u);
  EXPECT_EQ(transform->flag, 0u);  // a new transform is not in use
  *texture = 0xABCD;
  transform->flag = 1;
  transform->f = 2.5f;
  EXPECT_EQ(*state.GetIntParam(SHADINGPARAM_TEXTURE), 0xABCDu);
  EXPECT_EQ(state.GetTextureTransformParam(SHADINGPARAM_TEXTURETRANSFORM)->f, 2.5f);
  // The transform spans four slots from the first one's value word: the next integer lies
  // past its 28 bytes.
  uint32_t* after = state.AddIntParam(7);
  EXPECT_GE(reinterpret_cast<char*>(after), reinterpret_cast<char*>(transform) + 28);

  struct Case {
    const char* what;
    bool absent;
  };
  const Case cases[] = {
      {"unknown key", state.GetIntParam(99) == nullptr},
      {"wrong kind", state.GetIntParam(SHADINGPARAM_TEXTURETRANSFORM) == nullptr},
      {"key 0 refused", state.AddIntParam(0) == nullptr},
      {"same key twice refused", state.AddIntParam(SHADINGPARAM_TEXTURE) == nullptr},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.absent) << c.what;
  // 31 slots: 6 used, 25 more integers fit, the next one and any transform do not.
  for (uint32_t k = 100; k < 125; ++k) EXPECT_NE(state.AddIntParam(k), nullptr) << k;
  EXPECT_EQ(state.AddIntParam(200), nullptr);
  EXPECT_EQ(state.AddTextureTransformParam(201), nullptr);
  EXPECT_EQ(state.GetUsedSlots(), 31u);
  EXPECT_EQ(log.Count(), 4u);  // key 0, a repeated key, two full-state refusals
}

// The shading pose's edge cases: one state per named segment, Find ignores key 0, FindDefault
// sees only the unnamed entries ahead of the named ones, and every state is released.
TEST(RenderShadingState, ShadingPoseKeepsOneStatePerSegmentName) {
  StateSegment a(0xA, 0x111), x(0, 0x222), b(0xB, 0x333);
  VuvModel model;
  model.AddSegment(&a);
  model.AddSegment(&x);
  model.AddSegment(&b);

  VuvShadingPose pose;
  EXPECT_EQ(pose.CreateShadingState(0xA), nullptr);  // no model bound yet
  pose.BindToModel(&model);
  VuvShadingState* first = pose.CreateShadingState(0xA);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(pose.CreateShadingState(0xA), first);
  EXPECT_EQ(first->GetRenderTypeHash(), 0x111u);
  EXPECT_EQ(pose.CreateShadingState(0xC), nullptr);  // the model has no such segment
  VuvShadingState* unnamed = pose.CreateShadingState(0);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_NE(pose.CreateShadingState(0), unnamed);  // key 0 always makes another
  unnamed->AddRef();

  EXPECT_EQ(pose.Find(0xA), first);
  EXPECT_EQ(pose.Find(0), nullptr);
  EXPECT_EQ(pose.Find(0xB), nullptr);
  // The unnamed entries come after "A": they are not found by render type.
  EXPECT_EQ(pose.FindDefault(0x222), nullptr);

  pose.BindToModel(&model);
  EXPECT_EQ(unnamed->GetRefCount(), 1);  // the pose gave its reference back
  EXPECT_EQ(pose.Find(0xA), nullptr);
  VuvShadingState* fresh = pose.CreateShadingState(0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(pose.FindDefault(0x222), fresh);
  EXPECT_EQ(pose.FindDefault(0x111), nullptr);
  unnamed->Release();
}

}  // namespace
