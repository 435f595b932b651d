// What AI units perceive: the view cone, sight rays, the disguise record and the grenade alert.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AIUnitFixture.h"
#include "ai/AIUtil.h"
#include "ai/CombatUtil.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "core/Thread.h"
#include "entity/Damageable.h"
#include "entity/GameHooks.h"
#include "rules/TeamManager.h"
#include "support/ArenaHeap.h"

namespace {

using collision_world_test::Sphere;
using collision_world_test::WorldObject;

constexpr float kDegrees = 0.01745329f;

VekVector3 Bearing(float degrees, float distance) {
  return VekVector3{std::sin(degrees * kDegrees), 0.0f, std::cos(degrees * kDegrees)} * distance;
}

// A soldier that counts the times it is told to flee; its driver holds its controller, as a
// bot's does.
class FleeingUnit : public AIUnit {
 public:
  FleeingUnit() {
    ctrl = controller.get();
    Unit().AddController(controller.release(), false);
  }
  void Flee() override { ++flees; }
  int flees = 0;
  UnitController* ctrl = nullptr;
};

class AiPerception : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    arena = std::make_unique<ArenaHeap>(4u << 20);
    CollisionWorld::SetUp();
    GameHooks::missionTime = [] { return now; };
    AIUtil::ClearSpied();
  }
  void TearDown() override {
    GameHooks::Reset();
    CombatUtil::gEnemySkillLevel = CombatUtil::MEDIUM_ENEMY_DIFFICULTY;
    AIUtil::ClearSpied();
    CollisionWorld::TearDown();
    arena.reset();
  }
  // A viewer at the origin whose eye looks along +Z.
  static void Eye(AIUnit& viewer) {
    viewer.Place(VekVector3{0, 0, 0});
    viewer.Unit().aimOrigin = VekVector3{0, 0, 0};
    viewer.Unit().aimDirection = VekVector3{0, 0, 1};
  }
  // A body of the collision type on the line between the viewer and the target.
  void Blocker(CollisionObjectType type, const VekVector3& at, GameObject* owner = nullptr) {
    WorldObject* body = Make(type, Sphere(0.5f), at, 0.5f, owner);
    switch (type) {
      case kCollisionSoft: ASSERT_TRUE(CollisionManager::AddSoftBody(body)); break;
      case kCollisionItem: ASSERT_TRUE(CollisionManager::AddItemBody(body)); break;
      case kCollisionLeafPatch: ASSERT_TRUE(CollisionManager::AddLeafPatchBody(body)); break;
      case kCollisionWater: ASSERT_TRUE(CollisionManager::SetWater(body)); break;
      default: ASSERT_TRUE(CollisionManager::AddStaticBody(body)); break;
    }
  }
  std::unique_ptr<ArenaHeap> arena;
  static inline float now = 0.0f;
};

TEST_F(AiPerception, TheViewConeIsSeventySevenAndAHalfDegreesEachSide) {
  AIUnit viewer;
  Eye(viewer);
  struct Case {
    float bearing, distance;
    bool seen;
  };
  const Case cases[] = {
      {0.0f, 10.0f, true},   {75.0f, 10.0f, true},   {-75.0f, 10.0f, true},
      {80.0f, 10.0f, false}, {-80.0f, 10.0f, false}, {180.0f, 1.0f, false},
      {180.0f, 0.005f, true},  // on the eye: always
      {180.0f, 0.02f, false},
  };
  for (const Case& c : cases) {
    TestGameObject target;
    target.matrix.SetTranslation(Bearing(c.bearing, c.distance));
    float d2 = -1.0f;
    EXPECT_EQ(AIUtil::CanPotentiallySee(&viewer.Unit(), &target, &d2), c.seen)
        << c.bearing << " at " << c.distance;
    EXPECT_NEAR(d2, c.distance * c.distance, 1e-4f);
    // The horizontal test against the body's facing gives the same answer away from the eye.
    if (c.distance >= 1.0f) {
      EXPECT_EQ(AIUtil::IsInFOVRange(&viewer.Unit(), Bearing(c.bearing, c.distance)), c.seen)
          << c.bearing;
    }
  }
}

TEST_F(AiPerception, ItemsWaterAndFoliageNeverBlockSight) {
  AIUnit viewer;
  Eye(viewer);
  TestGameObject target;
  target.matrix.SetTranslation(VekVector3{0, 0, 20});
  struct Case {
    CollisionObjectType type;
    bool sees;
  };
  const Case cases[] = {{kCollisionItem, true},      {kCollisionWater, true},
                        {kCollisionLeafPatch, true}, {kCollisionSoft, false},
                        {kCollisionStatic, false}};
  for (const Case& c : cases) {
    objects.clear();
    TestGameObject owner;
    Blocker(c.type, VekVector3{0, 0, 10}, &owner);
    VekVector3 at{};
    EXPECT_EQ(AIUtil::CanSee(&viewer.Unit(), &target, &at), c.sees) << c.type;
    EXPECT_EQ(at, target.matrix.GetTranslation());
    EXPECT_EQ(AIUtil::CanSeePosition(&viewer.Unit(), VekVector3{0, 0, 20}, nullptr), c.sees);
  }
}

// Bots of one wave spawn on top of each other: a body the eye stands in does not hide what lies
// beyond it, but a body between the eye and the target does.
TEST_F(AiPerception, ABodyTheEyeStandsInDoesNotBlockSight) {
  AIUnit viewer;
  Eye(viewer);
  TestGameObject target;
  target.matrix.SetTranslation(VekVector3{0, 0, 20});
  TestGameObject friendNear, friendFar;
  Blocker(kCollisionSoft, VekVector3{0, 0, 0.2f}, &friendNear);
  VekVector3 at{};
  EXPECT_TRUE(AIUtil::CanSee(&viewer.Unit(), &target, &at));
  Blocker(kCollisionSoft, VekVector3{0, 0, 10}, &friendFar);
  EXPECT_FALSE(AIUtil::CanSee(&viewer.Unit(), &target, &at));
}

// The look passes over the bodies the eye stands in until, with the viewer and the target, six
// are passed over: a seventh at the eye hides the target. A body that reaches from the eye to
// somewhere farther along the ray is passed over whole, however the walk meets its parts.
TEST_F(AiPerception, TheLookPassesOverUpToFourBodiesAtTheEyeAndAllOfEach) {
  struct Case {
    const char* what;
    int atEye;         // bodies of their own at the eye
    bool farPart;      // one of them has a second part 10 m along the ray
    bool toPosition;   // looked at a position, not at the target (one fewer ignored)
    bool sees;
  };
  const Case cases[] = {
      {"four at the eye", 4, false, false, true},
      {"five at the eye", 5, false, false, false},
      {"five at the eye, looking at a point", 5, false, true, true},
      {"six at the eye, looking at a point", 6, false, true, false},
      {"one at the eye reaching along the ray", 1, true, false, true},
      {"four at the eye, one reaching along the ray", 4, true, false, true},
      {"five at the eye, one reaching along the ray", 5, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    objects.clear();
    AIUnit viewer;
    Eye(viewer);
    viewer.Unit().aimDirection = VekVector3{0, 0, -1};
    TestGameObject target;
    target.matrix.SetTranslation(VekVector3{0, 0, -20});
    TestGameObject owners[6];
    // The far part is filed first, in the eye's cell: the walk meets it before the part at the
    // eye.
    if (c.farPart) Blocker(kCollisionSoft, VekVector3{0, 0, -10}, &owners[0]);
    for (int i = 0; i < c.atEye; ++i) {
      Blocker(kCollisionSoft, VekVector3{0.05f * float(i), 0, -0.2f}, &owners[i]);
    }
    VekVector3 at{};
    if (c.toPosition) {
      EXPECT_EQ(AIUtil::CanSeePosition(&viewer.Unit(), VekVector3{0, 0, -20}, nullptr), c.sees);
    } else {
      EXPECT_EQ(AIUtil::CanSee(&viewer.Unit(), &target, &at), c.sees);
    }
    AIUtil::ForgetSights();
  }
}

// A body that is its own game object, as soldiers, vehicles and buildings are.
class WholeBody : public TestGameObject, public WorldObject {
 public:
  WholeBody(CollisionModel* model, const VekVector3& at)
      : WorldObject(kCollisionSoft, model, at, 0.5f, this) {}
};

// A sight found blocked remembers what blocked it and asks that first the next time. Whatever
// moved since (the blocker, either end, another body), left the world or is gone, the answer
// is that of a fresh look.
TEST_F(AiPerception, ALookAgainAfterAnyChangeSeesWhatAFreshLookSees) {
  enum Change { kNone, kLeaves, kGone, kOtherStepsIn };
  struct Case {
    const char* what;
    VekVector3 blockerTo;  // where the first blocker is moved
    VekVector3 viewerTo, targetTo;
    Change change;
    bool sees;
  };
  const VekVector3 eye{0, 0, 0}, far{0, 0, 20}, between{0, 0, 10};
  const Case cases[] = {
      {"nothing moves", between, eye, far, kNone, false},
      {"the blocker steps aside", {3, 0, 10}, eye, far, kNone, true},
      {"the blocker moves along the ray", {0, 0, 15}, eye, far, kNone, false},
      {"the viewer steps aside", between, {3, 0, 0}, far, kNone, true},
      {"the target steps aside", between, eye, {-3, 0, 20}, kNone, true},
      {"both ends move, the blocker still between", between, {2, 0, 0}, {-2, 0, 20}, kNone,
       false},
      {"the blocker leaves the world", between, eye, far, kLeaves, true},
      {"the blocker is gone", between, eye, far, kGone, true},
      {"the blocker steps aside, another steps in", {3, 0, 10}, eye, far, kOtherStepsIn, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    objects.clear();
    AIUnit viewer;
    Eye(viewer);
    TestGameObject target, other;
    target.matrix.SetTranslation(far);
    auto blocker = std::make_unique<WholeBody>(Model(Sphere(0.5f)), between);
    ASSERT_TRUE(CollisionManager::AddSoftBody(blocker.get()));
    VekVector3 at{};
    ASSERT_FALSE(AIUtil::CanSee(&viewer.Unit(), &target, &at));

    static_cast<WorldObject&>(*blocker).SetPosition(c.blockerTo);
    viewer.Unit().aimOrigin = c.viewerTo;
    target.matrix.SetTranslation(c.targetTo);
    if (c.change == kLeaves) CollisionManager::RemoveBody(blocker.get());
    if (c.change == kGone) blocker.reset();
    if (c.change == kOtherStepsIn) Blocker(kCollisionSoft, VekVector3{0, 0, 12}, &other);
    Thread::UpdateAll(1.0f / 30.0f, false, false);  // the collision step files the moves

    EXPECT_EQ(AIUtil::CanSee(&viewer.Unit(), &target, &at), c.sees);
    const GameObject* ignore[] = {&viewer, &target};
    EXPECT_EQ(!CollisionManager::RayTest(viewer.Unit().aimOrigin, at, ignore, 2,
                                         AIUtil::kVisionMask),
              c.sees);
  }
}

// A drivable target is seen between its eye and its body.
TEST_F(AiPerception, VisionAimsBetweenADriversEyeAndItsBody) {
  AIUnit viewer;
  Eye(viewer);
  AIUnit target;
  target.Place(VekVector3{0, 0, 10});
  target.Unit().aimOrigin = VekVector3{0, 2, 10};
  EXPECT_EQ(AIUtil::GetHisVisionTargetPos(&viewer.Unit(), &target), (VekVector3{0, 1, 10}));
  TestGameObject plain;
  plain.matrix.SetTranslation(VekVector3{3, 0, 10});
  EXPECT_EQ(AIUtil::GetHisVisionTargetPos(&viewer.Unit(), &plain), (VekVector3{3, 0, 10}));
}

TEST_F(AiPerception, AnIndestructibleEnemyIsNoValidEnemy) {
  TeamManager::Init();
  AIUnit self;
  self.SetTeam(1);
  self.SetPerceivedTeam(1);
  TestGameObject building;
  building.SetTeam(2);
  building.SetPerceivedTeam(2);
  building.SetMaxHealth(100.0f);
  building.SetCurHealth(100.0f, false, nullptr);
  EXPECT_TRUE(AIUtil::IsValidEnemy(&self, &building));
  building.SetMaxHealth(Damageable::kIndestructible);
  EXPECT_FALSE(AIUtil::IsValidEnemy(&self, &building));
  TeamManager::Init();
}

// Every character slot has its own record, however many slots there are.
TEST_F(AiPerception, TheDisguiseRecordHoldsEverySlot) {
  const int slots[][2] = {{0, 1}, {3, 63}, {3, 64}, {70, 200}, {449, 450}, {500, 2}};
  for (const auto& s : slots) {
    EXPECT_FALSE(AIUtil::IsSpiedSlot(s[0], s[1])) << s[0] << " " << s[1];
    AIUtil::AddSpiedSlot(s[0], s[1]);
    EXPECT_TRUE(AIUtil::IsSpiedSlot(s[0], s[1])) << s[0] << " " << s[1];
  }
  // Bits of other slots stay clear: 64 does not alias 0, nor 63 the next row.
  EXPECT_FALSE(AIUtil::IsSpiedSlot(3, 0));
  EXPECT_FALSE(AIUtil::IsSpiedSlot(4, 63));
  EXPECT_FALSE(AIUtil::IsSpiedSlot(-1, 3));
  AIUtil::ResetSpiedSlot(3);
  EXPECT_FALSE(AIUtil::IsSpiedSlot(3, 63));
  EXPECT_FALSE(AIUtil::IsSpiedSlot(3, 64));
  EXPECT_TRUE(AIUtil::IsSpiedSlot(70, 200));  // other wearers keep theirs
}

TEST_F(AiPerception, AGrenadeAlertWaitsForTheReactionAndWarnsOncePerSecond) {
  FleeingUnit first, second;
  first.Place(VekVector3{1, 0, 0});
  second.Place(VekVector3{-1, 0, 0});
  TestGameObject thrower;
  Blocker(kCollisionSoft, VekVector3{1, 0, 0}, &first);
  Blocker(kCollisionSoft, VekVector3{-1, 0, 0}, &second);
  const VekVector3 grenade{0, 0, 0};
  // Hard skill: a delay of at most 0.8 s; easy skill: at least 1.1 s.
  CombatUtil::gEnemySkillLevel = CombatUtil::EASY_ENEMY_DIFFICULTY;
  float reference = 0.0f, last = -10.0f;
  now = 1.0f;
  AIUtil::GrenadeAlert(grenade, &thrower, &reference, &last);
  EXPECT_FALSE(first.ctrl->IsGrenadeEvent());
  EXPECT_EQ(last, -10.0f);

  CombatUtil::gEnemySkillLevel = CombatUtil::HARD_ENEMY_DIFFICULTY;
  AIUtil::GrenadeAlert(grenade, &thrower, &reference, &last);
  EXPECT_EQ(last, 1.0f);
  // Every controller gets the event; only the first soldier met flees.
  EXPECT_TRUE(first.ctrl->IsGrenadeEvent());
  EXPECT_TRUE(second.ctrl->IsGrenadeEvent());
  EXPECT_EQ(first.flees + second.flees, 1);
  EXPECT_EQ(first.ctrl->GetGrenadePos(), grenade);

  now = 1.9f;
  AIUtil::GrenadeAlert(grenade, &thrower, &reference, &last);
  EXPECT_EQ(last, 1.0f);  // not within a second of the last alert
  // A second grenade of the same thrower keeps its own times.
  float otherReference = 0.0f, otherLast = -10.0f;
  AIUtil::GrenadeAlert(grenade, &thrower, &otherReference, &otherLast);
  EXPECT_EQ(otherLast, 1.9f);
  now = 2.05f;
  AIUtil::GrenadeAlert(grenade, &thrower, &reference, &last);
  EXPECT_EQ(last, 2.05f);
  EXPECT_EQ(first.flees + second.flees, 3);
}

TEST_F(AiPerception, SoldiersDodgeVehiclesBuildingsAndTypesSixteenAndThirtyTwo) {
  for (int type : {0, 1, 2, 3, 4, 8, 16, 32, 64, 128, 256, 512}) {
    EXPECT_EQ(AIUtil::ShouldSoldierDodgeThisType(type),
              type == 4 || type == 8 || type == 16 || type == 32)
        << type;
  }
}

}  // namespace
