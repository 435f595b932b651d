#include "effects/SKEffectClass.h"

#include <gtest/gtest.h>

#include "core/Thread.h"
#include "core/VekHandle.h"
#include "core/VekHandled.h"
#include "core/VekMatrix.h"
#include "effects/SKEffectTarget.h"
#include "support/LogCapture.h"

namespace {

// A followed object: a handle part and the matrix it is drawn with.
struct Target : VekHandled, SKEffectTarget {
  const VekHandled& GetEffectHandled() const override { return *this; }
  const VekMatrix& GetEffectMatrix() const override { return matrix; }
  VekMatrix matrix = gMatrixIdentity;
};

// An instance that counts its deactivations; callers hold handles to it.
struct Probe : SKEffectObject, VekHandled {
  void DeactivateEffect() override {
    ++deactivations;
    SKEffectObject::DeactivateEffect();
  }
  int deactivations = 0;
};

VekMatrix At(float x, float y, float z) {
  VekMatrix m = gMatrixIdentity;
  m.SetTranslation(VekVector3(x, y, z));
  return m;
}

void Frame() { Thread::UpdateAll(0.03f, true, false); }

class EffectObjects : public testing::Test {
 protected:
  void TearDown() override { Thread::Reset(); }
};

}  // namespace

// A freshly built instance is all zero; following a position moves only its translation, so
// an orientation set meanwhile stays.
TEST_F(EffectObjects, EffectFollowsPositionTranslationOnly) {
  Probe p;
  EXPECT_EQ(p.GetWorldMatrix()(0, 0), 0.0f);
  EXPECT_EQ(p.GetWorldMatrix()(3, 3), 0.0f);
  VekVector3 where(1, 2, 3);
  p.AttachEffectToVector(&where, true);
  p.SetOrientation(VekVector3(1, 0, 0));
  where = VekVector3(4, 5, 6);
  Frame();
  EXPECT_EQ(VekVector3(p.GetWorldMatrix().GetTranslation()), where);
  EXPECT_EQ(VekVector3(p.GetWorldMatrix().GetZAxis()), VekVector3(1, 0, 0));
  EXPECT_TRUE(p.IsThreadActive());
}

// Orientation: Z along the direction, X = up x direction; straight up takes X = (1, 0, 0) x
// direction, and no direction changes nothing.
TEST_F(EffectObjects, EffectOrientationCases) {
  struct Case {
    VekVector3 direction, x, y, z;
  } cases[] = {
      {{0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {{0, 3, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  // unchanged from the placement
  };
  for (const Case& c : cases) {
    Probe p;
    VekMatrix placed = At(7, 8, 9);
    p.AttachEffectToMatrix(&placed, false);
    p.SetOrientation(c.direction);
    const VekMatrix& m = p.GetWorldMatrix();
    EXPECT_EQ(VekVector3(m.GetXAxis()), c.x) << c.direction.x << c.direction.y << c.direction.z;
    EXPECT_EQ(VekVector3(m.GetYAxis()), c.y);
    EXPECT_EQ(VekVector3(m.GetZAxis()), c.z);
    EXPECT_EQ(VekVector3(m.GetTranslation()), VekVector3(7, 8, 9));
  }
}

// Told to finish, an instance ends at the next frame, even placed once; attaching again with
// follow to a position or a matrix lets it run on, attaching to an object does not.
TEST_F(EffectObjects, EffectFinishingAndReattaching) {
  enum Attach { kNone, kVector, kMatrix, kObject };
  struct Case {
    Attach attach;
    bool survives;
  } cases[] = {{kNone, false}, {kVector, true}, {kMatrix, true}, {kObject, false}};
  Target target;
  VekVector3 where(1, 1, 1);
  VekMatrix matrix = At(2, 2, 2);
  for (const Case& c : cases) {
    auto* p = new Probe;
    VekHandle<Probe> handle(p);
    p->AttachEffectToMatrix(&matrix, false);
    EXPECT_FALSE(p->IsThreadActive());
    p->StopAndFinish();
    EXPECT_TRUE(p->IsThreadActive());
    if (c.attach == kVector) p->AttachEffectToVector(&where, true);
    if (c.attach == kMatrix) p->AttachEffectToMatrix(&matrix, true);
    if (c.attach == kObject) p->AttachEffectToObject(&target, nullptr, true);
    Frame();
    EXPECT_EQ(handle.Get() != nullptr, c.survives) << c.attach;
    if (c.survives) delete p;
  }
}

// A local offset is applied at once while following, and only stored while placed once.
TEST_F(EffectObjects, EffectLocalOffset) {
  VekMatrix base = At(10, 0, 0);
  Probe placed, following;
  placed.AttachEffectToMatrix(&base, false);
  placed.SetLocalOffsetMatrix(At(0, 1, 0));
  EXPECT_EQ(VekVector3(placed.GetWorldMatrix().GetTranslation()), VekVector3(10, 0, 0));
  following.AttachEffectToMatrix(&base, true);
  following.SetLocalOffsetMatrix(At(0, 1, 0));
  EXPECT_EQ(VekVector3(following.GetWorldMatrix().GetTranslation()), VekVector3(10, 1, 0));
  EXPECT_EQ(following.GetFlags(), SKEffectObject::kFollowMatrix | SKEffectObject::kApplyOffset);
}

// Following an object tracks its matrix (relative matrix and offset applied); when the object
// is deleted the instance is deleted and the caller's handle empties.
TEST_F(EffectObjects, EffectFollowsObjectUntilItIsGone) {
  auto* target = new Target;
  target->matrix = At(5, 0, 0);
  VekMatrix relative = At(0, 2, 0);
  auto* p = new Probe;
  VekHandle<Probe> handle(p);
  p->AttachEffectToObject(target, &relative, At(0, 0, 1), true);
  EXPECT_EQ(VekVector3(p->GetWorldMatrix().GetTranslation()), VekVector3(5, 2, 1));
  target->matrix = At(6, 0, 0);
  Frame();
  EXPECT_EQ(VekVector3(p->GetWorldMatrix().GetTranslation()), VekVector3(6, 2, 1));
  EXPECT_EQ(p->GetFollowedObject(), target);
  EXPECT_EQ(p->deactivations, 0);
  delete target;
  Frame();
  EXPECT_EQ(handle.Get(), nullptr);
}

// The deactivation of a vanished object's follower happens once, then the instance goes.
TEST_F(EffectObjects, EffectVanishedObjectDeactivatesOnce) {
  static int deactivations;
  deactivations = 0;
  struct Counting : SKEffectObject {
    void DeactivateEffect() override {
      ++deactivations;
      SKEffectObject::DeactivateEffect();
    }
  };
  auto* target = new Target;
  auto* p = new Counting;
  p->AttachEffectToObject(target, nullptr, true);
  delete target;
  Frame();
  Frame();
  EXPECT_EQ(deactivations, 1);
  EXPECT_EQ(Thread::CurrentFrameList().GetCount(), 0);
}

// An attach to no object is refused with a warning.
TEST_F(EffectObjects, EffectRefusesNoObject) {
  LogCapture log;
  Probe p;
  p.AttachEffectToObject(nullptr, nullptr, true);
  EXPECT_TRUE(log.Contains("no object"));
  EXPECT_EQ(p.GetFlags(), 0u);
  EXPECT_FALSE(p.IsThreadActive());
}
