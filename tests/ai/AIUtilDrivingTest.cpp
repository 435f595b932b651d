// AIUtil's driving: controls from destination and heading, steer points, stop distances, thrust
// and right of way.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/ai/AIUnitFixture.h"
#include "tests/ai/PathTestWorld.h"
#include "ai/helpers/GotoHelper.h"
#include "entity/GameHooks.h"
#include "ai/AIUtil.h"
#include "collision/CollisionObject.h"

namespace {

constexpr float kDeg = 0.017453292f;

struct Controls {
  float forward = 0.25f, strafe = 0.25f, turn = 0.25f, pitch = 0.25f;  // the previous values
};

// Drives the unit toward a destination (none when null) with its own heading.
Controls Drive(AIUnit& unit, const VekVector3* destination, float maxStrafe, float dt = 0.1f) {
  Controllable& c = unit.Unit();
  c.destination.valid = destination != nullptr;
  if (destination) c.destination.steerPoint = *destination;
  c.aimOrigin = unit.matrix.GetTranslation() + VekVector3{0, 1.5f, 0};
  c.aimDirection = unit.matrix.GetZAxis();
  Controls out;
  AIUtil::UpdatePhysics(&c, dt, c.destination, c.heading, 10.0f, maxStrafe, 2.0f, 2.0f,
                        &out.forward, &out.strafe, &out.turn, &out.pitch);
  return out;
}

// The edge cases of each unit kind, facing +Z from the origin.
TEST(AIDriving, ForwardAndStrafeByKind) {
  struct Case {
    const char* name;
    const char* kind;
    float maxStrafe;
    VekVector3 destination;
    float forward, strafe;
  };
  const float c4 = std::cos(4.0f * kDeg);
  const Case cases[] = {
      {"soldier on its goal", "EntitySoldier", 3, {0.00005f, 0, -0.00005f}, 0, 0},
      {"soldier 0.5 m short, nothing further", "EntitySoldier", 3, {0, 0, 0.5f}, 0.5f, 0},
      {"soldier far ahead", "EntitySoldier", 3, {0, 0, 20}, 1, 0},
      {"soldier side-steps right", "EntitySoldier", 3, {20, 0, 0}, 0, -1},
      {"walker 10 degrees off turns first", "EntityWalker", 0,
       {20 * std::sin(10 * kDeg), 0, 20 * std::cos(10 * kDeg)}, 0, 0},
      {"walker 4 degrees off walks", "EntityWalker", 0,
       {20 * std::sin(4 * kDeg), 0, 20 * std::cos(4 * kDeg)}, c4, 0},
      {"walker at its goal with no path stops", "EntityWalker", 0, {0, 0, 3}, 0, 0},
      {"Gorvak within 0.2 m stops", "EntityGorvak", 0, {0, 0, 0.19f}, 0, 0},
      {"Gorvak at 0.3 m rolls on slowly", "EntityGorvak", 0, {0, 0, 0.3f}, 0.3f / 4.0f, 0},
      {"point behind: no throttle", "EntityWalker", 0, {0, 0, -20}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIUnit unit(c.kind);
    unit.Place({0, 0, 0});
    const Controls out = Drive(unit, &c.destination, c.maxStrafe);
    EXPECT_NEAR(out.forward, c.forward, 1e-5f);
    EXPECT_NEAR(out.strafe, c.strafe, 1e-5f);
  }
  // Without a destination forward and strafe keep their values.
  AIUnit unit;
  const Controls out = Drive(unit, nullptr, 3);
  EXPECT_EQ(out.forward, 0.25f);
  EXPECT_EQ(out.strafe, 0.25f);
  EXPECT_EQ(out.turn, 0.0f);  // looks straight on
}

// A walker turns toward its destination (to the right: negative) and pitches its aim down to a
// point below its eye.
TEST(AIDriving, AWalkerTurnsAndPitchesTowardItsDestination) {
  const VekVector3 right{20 * std::sin(10 * kDeg), 0, 20 * std::cos(10 * kDeg)};
  AIUnit walker("EntityWalker");
  walker.Place({0, 0, 0});
  const Controls w = Drive(walker, &right, 0);
  EXPECT_NEAR(w.turn, -std::sin(10 * kDeg) / 0.2f, 1e-4f);  // over turn rate x dt
  // The eye is 1.5 m above the point; the pitch works in the aim's vertical plane.
  const float down = std::atan2(1.5f, 20.0f * std::cos(10 * kDeg));
  EXPECT_NEAR(w.pitch, -std::sin(down) / 0.2f, 1e-3f);
}

// Turn commands toward points around the unit (facing +Z); turn rate x frame time is 1, so a
// ground unit's command is the sine of the angle, and flyers and hovers turn fully toward a
// point behind them.
TEST(AIDriving, TurnTowardPointsAroundTheUnit) {
  struct Case {
    const char* name;
    const char* kind;
    float degrees;  // of the point, clockwise from straight ahead
    bool fastTurn;
    float dt;
    float turn;
  };
  const Case cases[] = {
      {"ground, exactly behind", "EntitySoldier", 180, false, 0.5f, 0.0f},
      {"ground, slightly off behind", "EntitySoldier", 170, false, 0.5f, -std::sin(10 * kDeg)},
      {"ground, square to the right", "EntitySoldier", 90, false, 0.5f, -1.0f},
      {"ground, left", "EntitySoldier", -30, false, 0.5f, 0.5f},
      {"ground, fast turn limit", "EntitySoldier", 90, true, 0.1f, -2.0f},
      {"ground, plain limit", "EntitySoldier", 90, false, 0.1f, -1.0f},
      {"flyer, behind", "EntityFlyer", 180, false, 0.5f, 1.0f},
      {"flyer, behind on the right", "EntityFlyer", 175, false, 0.5f, -1.0f},
      {"hover, behind", "EntityHover", 180, false, 0.5f, 1.0f},
      // v = -sin(10) x (4.5 - 2) squared, keeping the sign
      {"hover, ahead right", "EntityHover", 10, false, 0.5f,
       -std::pow(std::sin(10 * kDeg) * 2.5f, 2.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIUnit unit(c.kind);
    unit.Place({0, 0, 0});
    Controllable& u = unit.Unit();
    if (c.fastTurn) u.SetFastTurn();
    u.aimOrigin = {0, 0, 0};
    u.aimDirection = {0, 0, 1};
    const VekVector3 target{20 * std::sin(c.degrees * kDeg), 0, 20 * std::cos(c.degrees * kDeg)};
    float turn = 9, pitch = 9;
    AIUtil::sCalculateTurnControls(&u, c.dt, target, 2.0f, &turn, 2.0f, &pitch, false);
    EXPECT_NEAR(turn, c.turn, 1e-4f);
    if (c.degrees == 180 && c.kind[6] == 'S') {
      EXPECT_EQ(pitch, 0.0f);  // behind the aim
    }
  }
}

// The heading modes: a point, a live object (aimed at through the aimer's lead; without an
// aimer straight on), and the default toward a far destination.
TEST(AIDriving, HeadingModes) {
  AIUnit unit;
  unit.Place({0, 0, 0});
  Controllable& u = unit.Unit();
  u.aimOrigin = {0, 0, 0};
  u.aimDirection = {0, 0, 1};
  Controllable::Destination none;
  float turn = 9, pitch = 9;
  u.SetHeading(VekVector3{-20, 0, 0});  // a point to the left
  AIUtil::CalculateHeadingControls(&u, 0.5f, none, u.heading, 2.0f, &turn, 2.0f, &pitch, false);
  EXPECT_NEAR(turn, 1.0f, 1e-5f);
  AIUnit target;
  target.Place({20, 0, 0});
  target.SetAlive(true);
  u.SetHeading(&target);
  AIUtil::CalculateHeadingControls(&u, 0.5f, none, u.heading, 2.0f, &turn, 2.0f, &pitch, false);
  EXPECT_NEAR(turn, 0.0f, 1e-5f);  // no aimer: straight on
  Controllable::Destination far;
  far.valid = true;
  far.steerPoint = {20, 0, 0};
  u.SetHeadingDefault();
  AIUtil::CalculateHeadingControls(&u, 0.5f, far, u.heading, 2.0f, &turn, 2.0f, &pitch, false);
  EXPECT_NEAR(turn, -1.0f, 1e-5f);
  far.steerPoint = {0.5f, 0, 0};  // inside the arrival radius: straight on
  AIUtil::CalculateHeadingControls(&u, 0.5f, far, u.heading, 2.0f, &turn, 2.0f, &pitch, false);
  EXPECT_NEAR(turn, 0.0f, 1e-5f);
}

TEST(AIDriving, SoldierSteerPoints) {
  struct Case {
    const char* name;
    VekVector3 start, end, position;
    float lookAhead;
    VekVector3 steer;
  };
  const Case cases[] = {
      {"zero leg", {5, 0, 5}, {5, 3, 5}, {0, 1, 0}, 2, {5, 1, 5}},
      {"on the leg", {0, 0, 0}, {0, 0, 20}, {1, 2, 5}, 3, {0, 2, 8.2f}},
      {"beyond its end", {0, 0, 0}, {0, 0, 20}, {0, 0, 18}, 3, {0, 0, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekVector3 steer{9, 9, 9};
    AIUtil::CalculateSoldierSteerPoint(c.start, c.end, c.position, c.lookAhead, steer);
    EXPECT_NEAR(steer.x, c.steer.x, 1e-5f);
    EXPECT_NEAR(steer.y, c.steer.y, 1e-5f);
    EXPECT_NEAR(steer.z, c.steer.z, 1e-5f);
  }
}

// A flyer heading +Z from the origin approaches (50, 0, 50), to be passed along +Z, on turning
// circles of 10 m: the steer point lies one radius along the tangent from the chosen circle, so
// it is R x sqrt 2 from that circle's centre; forced sides take their circle whatever the
// geometry; inside the circle the flyer steers from the circle's nearest point.
TEST(AIDriving, FlyerSteerPoints) {
  const float r = 10.0f;
  const VekVector3 dest{50, 7, 50};
  const VekVector3 circle1{60, 0, 50}, circle0{40, 0, 50};
  struct Case {
    const char* name;
    VekVector3 position;
    int forced;
    VekVector3 centre;
  };
  const Case cases[] = {
      {"forced side 1", {0, 0, 0}, 1, circle1},
      {"forced side -1", {0, 0, 0}, -1, circle0},
      {"free: the circle nearer the flyer", {0, 0, 0}, 0, circle0},
      {"inside the circle", {42, 0, 50}, 1, circle1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekVector3 steer;
    AIUtil::CalculateFlyerSteerPoint(dest, {0, 0, 1}, c.position, {0, 0, 1}, r, steer, c.forced);
    EXPECT_EQ(steer.y, 7.0f);
    EXPECT_NEAR(LengthXZ(steer - c.centre), r * std::sqrt(2.0f), 1e-3f);
  }
  // Zero directions stand for (1, 0, 0) and give a finite point.
  VekVector3 steer;
  AIUtil::CalculateFlyerSteerPoint(dest, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, r, steer, 0);
  EXPECT_TRUE(std::isfinite(steer.x) && std::isfinite(steer.z));
  // Circling: on a circle (ratio 1) the steer point is R x sqrt 2 from the centre; a unit on
  // the centre itself still gets a finite point.
  for (VekVector3 position : {VekVector3{100, 0, 0}, VekVector3{0, 0, 0}}) {
    AIUtil::CalculateFlyerCircleSteerPoint({0, 3, 0}, position, {}, -r, steer, 0, 1.0f,
                                           {1, 0, 0});
    EXPECT_EQ(steer.y, 3.0f);
    EXPECT_NEAR(LengthXZ(steer), r * std::sqrt(2.0f), 1e-3f);
  }
}

TEST(AIDriving, StopDistancesAndThrust) {
  struct Case {
    const char* kind;
    float stop, intermediate;  // with a class speed of 20
  };
  const Case cases[] = {{"EntitySoldier", 1, 1}, {"EntityDroid", 1, 1}, {"EntityHover", 10, 10},
                        {"EntityFlyer", 4, 5},   {"EntityWalker", 4, 1}, {"EntityGorvak", 4, 1},
                        {"MountedTurret", 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    AIUnit unit(c.kind);
    unit.maxSpeed = 20.0f;
    EXPECT_EQ(AIUtil::StopDist(&unit.Unit()), c.stop);
    EXPECT_EQ(AIUtil::StopDistIntermediate(&unit.Unit()), c.intermediate);
  }
  EXPECT_FLOAT_EQ(AIUtil::GetThrustForTargetSpeed(0.5f, 10, 20, 30), 0.0f);
  EXPECT_FLOAT_EQ(AIUtil::GetThrustForTargetSpeed(0.0f, 0, 20, 30), 0.0f);
  EXPECT_FLOAT_EQ(AIUtil::GetThrustForTargetSpeed(0.0f, -10, -5, 30), 5.0f / 35.0f);
  EXPECT_FLOAT_EQ(AIUtil::GetThrustForTargetSpeed(1.0f, -10, -5, 30), 1.0f);
  EXPECT_FLOAT_EQ(AIUtil::GetTargetSpeedForRealSpeed(15, 0, 0, 30), 0.5f);
  EXPECT_FLOAT_EQ(AIUtil::GetTargetSpeedForRealSpeed(45, 0, 0, 30), 1.0f);
  EXPECT_FLOAT_EQ(AIUtil::GetTargetSpeedForRealSpeed(-5, 0, 0, 30), 0.0f);
}

class AIDrivingBarriers : public PathTestWorld {};

// A flyer at the origin heading +Z looks one second ahead (its maximum speed) with a radius of
// at least 15 m: a barrier there, or one it stands in, sends it to its side (-X) at twice its
// speed, 30 m at least.
TEST_F(AIDrivingBarriers, FlyersTurnAsideFromBarriersAhead) {
  struct Case {
    const char* name;
    VekVector3 box;  // x, z, half size (square)
    float half;
    float speed;
    bool avoids;
    float side;
  };
  const Case cases[] = {
      {"clear sky", {0, 0, 0}, 0, 40, false, 0},
      {"barrier ahead", {0, 0, 30}, 5, 40, true, -80},
      {"barrier ahead, slow", {0, 0, 20}, 5, 10, true, -30},
      {"barrier behind", {0, 0, -40}, 5, 40, false, 0},
      {"inside a barrier", {0, 0, 0}, 100, 40, true, -80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathFinder::Reset();
    PathFinder::Initialize();
    if (c.half > 0) Box(c.box.x, c.box.z, c.half, c.half);
    AIUnit flyer("EntityFlyer");
    flyer.maxSpeed = c.speed;
    flyer.Place({0, 0, 0});
    VekVector3 out{7, 7, 7};
    EXPECT_EQ(AIUtil::AvoidBarriers(&flyer, {0, 0, 500}, &out), c.avoids);
    const VekVector3 expected = c.avoids ? VekVector3{c.side, 0, 0} : VekVector3{7, 7, 7};
    EXPECT_NEAR(out.x, expected.x, 1e-4f);
    EXPECT_NEAR(out.y, expected.y, 1e-4f);
    EXPECT_NEAR(out.z, expected.z, 1e-4f);
  }
}

// A goto helper that records what it is asked.
class RecordingGotoHelper : public GotoHelper {
 public:
  void HELPERSetDest(const VekVector3& target) override {
    ++paths;
    lastDest = target;
  }
  void HELPERSetSlide(const GameObject*, float distance, bool) override {
    ++slides;
    lastSlideDistance = distance;
  }
  bool HELPERIsAtDest() const override { return atDest; }
  void EnterState() override {}
  void ExitState() override {}
  void UpdateState(float) override {}
  int paths = 0, slides = 0;
  VekVector3 lastDest{0, 0, 0};
  float lastSlideDistance = 0;
  bool atDest = false;
};

// With nothing between unit and target the helper slides; with a barrier between them it asks
// for a path, once per interval, and again only when the pending one has arrived.
TEST_F(AIDrivingBarriers, SlideOrPathToATarget) {
  static float now = 0.0f;
  GameHooks::missionTime = [] { return now; };
  AIUnit self, target;
  self.Place({0, 0, 0});
  target.Place({0, 0, 20});
  RecordingGotoHelper helper;
  bool pending = true;
  float lastPath = 0.0f;
  now = 1.0f;
  AIUtil::Slide(&self, &target, true, &helper, &pending, &lastPath, 2.0f, 3.0f);
  EXPECT_EQ(helper.slides, 1);
  EXPECT_EQ(helper.lastSlideDistance, 3.0f);
  EXPECT_FALSE(pending);

  Box(0, 10, 5, 1);
  struct Step {
    float time;
    bool atDest;
    int paths;  // requests so far
  };
  const Step steps[] = {{1.5f, false, 0}, {2.5f, false, 1}, {3.0f, false, 1},
                        {5.0f, false, 1}, {5.0f, true, 2},  {6.0f, true, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.time);
    now = s.time;
    helper.atDest = s.atDest;
    AIUtil::Slide(&self, &target, true, &helper, &pending, &lastPath, 2.0f, 3.0f);
    EXPECT_EQ(helper.paths, s.paths);
  }
  EXPECT_EQ(helper.slides, 1);
  EXPECT_EQ(helper.lastDest, (VekVector3{0, 0, 20}));
  EXPECT_EQ(lastPath, 5.0f);
  GameHooks::Reset();
}

class MassObject : public CollisionObject {
 public:
  explicit MassObject(float mass) : CollisionObject(kCollisionSoft, nullptr) { SetMass(mass); }
  const VekVector3& GetPosition() const override { return mPosition; }
  const VekMatrix& GetMatrix() const override { return mMatrix; }
  VekVector3 mPosition{0, 0, 0};
  VekMatrix mMatrix;
};

// Which of two walkers gives way.
TEST(AIDriving, WalkerRightOfWay) {
  struct Case {
    const char* name;
    float massSelf, massOther;
    VekVector3 selfAt, selfVelocity, otherAt, otherVelocity;
    const char* otherKind;
    bool yields;
  };
  const Case cases[] = {
      {"head on", 1, 1, {0, 0, 0}, {1, 0, 0}, {10, 0, 0}, {-1, 0, 0}, "EntityWalker", false},
      {"behind, same way", 1, 1, {0, 0, 0}, {1, 0, 0}, {10, 0, 0}, {1, 0, 0}, "EntityWalker", true},
      {"in front, same way", 1, 1, {10, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, "EntityWalker",
       false},
      {"standing still", 1, 1, {0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {-1, 0, 0}, "EntityWalker", false},
      {"standing, other far heavier", 1, 3.5f, {0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {-1, 0, 0},
       "EntityWalker", true},
      {"much heavier self", 3.5f, 1, {0, 0, 0}, {1, 0, 0}, {10, 0, 0}, {1, 0, 0}, "EntityWalker",
       false},
      {"a hover counts", 1, 1, {0, 0, 0}, {1, 0, 0}, {10, 0, 0}, {1, 0, 0}, "EntityHover", true},
      {"a soldier does not", 1, 1, {0, 0, 0}, {1, 0, 0}, {10, 0, 0}, {1, 0, 0}, "EntitySoldier",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIUnit self("EntityWalker"), other(c.otherKind);
    MassObject a(c.massSelf), b(c.massOther);
    self.collision = &a;
    other.collision = &b;
    self.Place(c.selfAt);
    other.Place(c.otherAt);
    self.velocity = c.selfVelocity;
    other.velocity = c.otherVelocity;
    EXPECT_EQ(AIUtil::ResolveCollision(&self, &other), c.yields);
  }
}

}  // namespace
