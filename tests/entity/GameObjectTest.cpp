/*
 * Exercises game objects together with the systems around them: definitions, teams, collision,
 * damage, interpolation and scattered props. Most tests give a definition its properties,
 * construct an object from it and then check values or the lists it has joined. Time, turn ratio,
 * list changes and played sounds come in or go out through static hooks, which have to be put back
 * because they outlive a test. The last two tests run without the fixture and do that themselves.
 */
#include "entity/GameObject.h"

#include <gtest/gtest.h>

#include "collision/CollisionManager.h"
#include "tests/collision/CollisionTestObject.h"
#include "core/VekHash.h"
#include "core/VekQuaternion.h"
#include "entity/GameHooks.h"
#include "entity/GameObjectInterpolator.h"
#include "rules/Character.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "support/LogCapture.h"
#include "support/TestGameObject.h"
#include "tests/world/PropFixture.h"
#include "world/PropCluster.h"
#include "world/PropObject.h"

namespace {

// A collision object that belongs to a game object.
class Body : public collision_test::TestObject {
 public:
  // The owner is only pointed to, not owned, so it has to outlive the body.
  Body(GameObject* owner) : TestObject(kCollisionSoft, nullptr), mOwner(owner) {}
  // Leads from a collision object back to its game object; both the const and the non-const form
  // are overridden so that either kind of access finds the owner.
  GameObject* GetGameObject() override { return mOwner; }
  const GameObject* GetGameObject() const override { return mOwner; }

 private:
  GameObject* mOwner;
};

class GameObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    TeamManager::Init();
  }
  // Teams are set up anew here too, so affiliations changed by a test do not reach the next one.
  void TearDown() override {
    TeamManager::Init();
    GameHooks::Reset();
    EntityClass::UnlinkAll();
  }
  // Built with the fixture, before SetUp runs. Tests pass its address to their objects instead of
  // looking it up by name.
  TestObjectClass definition;
};

TEST_F(GameObjects, ConstructionFillsHealthAndShieldFromTheDefinition) {
  // Set before the object is constructed, because the constructor takes its current health and
  // shield from these values.
  definition.SetProperty(GameObjectClass::kMaxHealth, "200");
  definition.SetProperty(GameObjectClass::kMaxShield, "50");
  definition.SetProperty(GameObjectClass::kAddShield, "5");
  definition.SetProperty(GameObjectClass::kHealthType, "vehicle");
  // Static so that the lambda can read it without a capture.
  static float now = 12.5f;
  GameHooks::missionTime = [] { return now; };
  EntityDesc desc;
  desc.nameHash = VekHash("tank1").Get();
  TestGameObject object(&definition, desc);
  EXPECT_EQ(object.GetCurHealth(), 200.0f);
  EXPECT_EQ(object.GetMaxHealth(), 200.0f);
  EXPECT_EQ(object.GetCurShield(), 50.0f);
  EXPECT_EQ(object.GetAddShield(), 5.0f);
  EXPECT_EQ(object.GetTargetCategory(), GameObjectClass::kVehicle);
  EXPECT_TRUE(object.IsDestructible());
  EXPECT_TRUE(object.IsAlive());
  EXPECT_EQ(object.GetInstanceName(), VekHash("tank1").Get());
  EXPECT_EQ(object.GetCreationTime(), 12.5f);
  // Means no slot: the interpolator accepts 0 to 63.
  EXPECT_EQ(object.GetInterpolationSlot(), -1);
  EXPECT_EQ(object.GetGameObjectClass(), &definition);
  TestGameObject indestructible(&TestGameObject::DefaultClass());
  EXPECT_FALSE(indestructible.IsDestructible());
}

// Team 1 regards teams: 1 friend, 2 enemy, 3 neutral.
TEST_F(GameObjects, AffiliationByRealAndPerceivedTeam) {
  // Only team 1's view is set, and that is enough, since only "me" on team 1 is asked below.
  Team* one = TeamManager::GetTeam(1);
  one->SetAffiliation(1, 1);
  one->SetAffiliation(2, -1);
  one->SetAffiliation(3, 0);
  struct Case {
    const char* name;
    int team;
    int perceived;
    bool characters;  // both objects have a controllable with a character
    bool seenThrough; // the observer has seen through the other's disguise
    int affiliation;
  };
  // A real friend is a friend whatever it wears: team 1 looking like 2 gives 1. Otherwise the
  // perceived team decides, so 2 looking like 1 gives 1 and 3 looking like 2 gives -1. Once the
  // observer's character has seen through the wearer, the real team counts again and 2 looking
  // like 1 gives -1.
  const Case cases[] = {
      {"a friend", 1, 1, false, false, 1},
      {"a true friend wearing the enemy's colours", 1, 2, false, false, 1},
      {"an enemy", 2, 2, false, false, -1},
      {"an enemy disguised as a friend fools a building", 2, 1, false, false, 1},
      {"an enemy disguised as a friend fools a character", 2, 1, true, false, 1},
      {"a character who saw through the disguise", 2, 1, true, true, -1},
      {"a neutral looking hostile reads hostile", 3, 2, false, false, -1},
      {"a neutral", 3, 3, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGameObject me(&definition);
    TestGameObject other(&definition);
    me.SetTeam(1);
    other.SetTeam(c.team);
    // Set after the team, because setting a team can also reset the perceived one, as the kTeam
    // property does in the next test.
    other.SetPerceivedTeam(c.perceived);
    Character observer;
    Character wearer;
    if (c.characters) {
      me.AddDriver().SetCharacter(&observer);
      other.AddDriver().SetCharacter(&wearer);
    }
    // The knowledge is kept by the observer and names the wearer, so the direction matters.
    if (c.seenThrough) observer.SetSeenThroughDisguise(&wearer);
    EXPECT_EQ(me.GetAffiliationToMe(&other), c.affiliation);
    // A neutral, with affiliation 0, is neither friend nor enemy.
    EXPECT_EQ(me.IsMyFriend(&other), c.affiliation > 0);
    EXPECT_EQ(me.IsMyEnemy(&other), c.affiliation < 0);
  }
}

TEST_F(GameObjects, TeamNumbersOutsideTheTableAreRefused) {
  TestGameObject object(&definition);
  object.SetProperty(GameObject::kTeam, "2");
  EXPECT_EQ(object.GetTeam(), 2);
  // Setting the team sets the perceived team with it. The reverse does not hold: the team is still
  // 2 after the perceived one becomes 1.
  EXPECT_EQ(object.GetPerceivedTeam(), 2);
  object.SetProperty(GameObject::kPerceivedTeam, "0x1");
  EXPECT_EQ(object.GetPerceivedTeam(), 1);
  // Started after the valid settings, so the count of 3 below stands for the three refused numbers
  // 8, -1 and 100.
  LogCapture log;
  object.SetProperty(GameObject::kTeam, "8");
  object.SetProperty(GameObject::kPerceivedTeam, "-1");
  object.SetTeam(100);
  EXPECT_EQ(object.GetTeam(), 2);
  EXPECT_EQ(object.GetPerceivedTeam(), 1);
  EXPECT_EQ(log.Count(), 3u);
  // A damage owner's team outside the table reads as neutral.
  EXPECT_EQ(TeamManager::GetTeam(2)->GetAffiliation(9), 0);
}

TEST_F(GameObjects, SetTeamMovesTheObjectBetweenTeamListsOnceRegistered) {
  ASSERT_TRUE(CollisionManager::Create(VekVector3(-100.0f, 0.0f, -100.0f),
                                       VekVector3(100.0f, 0.0f, 100.0f)));
  // These hooks tie the team lists to the collision manager: an object joins its team's list when
  // its body is listed and leaves it when the body is unlisted.
  CollisionManager::sObjectListedHook = TeamManager::AddObject;
  CollisionManager::sObjectUnlistedHook = TeamManager::RemoveObject;
  {
    // The inner scope ends the object and its body before the collision manager is destroyed.
    TestGameObject object(&definition);
    Body body(&object);
    body.GetGridEntry().SetCollisionRadius(1.0f);
    // The link is needed in both directions: the body names its owner, and the object points to
    // its body.
    object.collision = &body;
    object.SetTeam(1);  // not registered: only the number
    EXPECT_FALSE(TeamManager::HasObject(1, &object));
    // Listing uses the team number held at this moment, so the earlier SetTeam(1) takes effect
    // now.
    ASSERT_TRUE(body.AddSoftToCollisionManager());
    EXPECT_TRUE(TeamManager::HasObject(1, &object));
    object.SetTeam(2);
    EXPECT_FALSE(TeamManager::HasObject(1, &object));
    EXPECT_TRUE(TeamManager::HasObject(2, &object));
    // Leaving the collision manager takes the object off the list of its current team, 2, not the
    // one it joined with.
    EXPECT_TRUE(body.RemoveFromCollisionManager());
    EXPECT_FALSE(TeamManager::HasObject(2, &object));
  }
  CollisionManager::sObjectListedHook = nullptr;
  CollisionManager::sObjectUnlistedHook = nullptr;
  CollisionManager::Destroy();
}

TEST_F(GameObjects, RadiusEffectTakesHalfTheSphereOffTheDistance) {
  TestGameObject object(&definition);
  collision_test::TestObject body(kCollisionSoft, nullptr);
  body.GetGridEntry().SetCollisionRadius(2.0f);
  struct Case {
    float distance;
    float factor;
  };
  // Half of radius 2 comes off the distance, and the factor falls from 1 at the inner radius 2 to
  // 0 at the outer radius 10. Distance 5 becomes 4 and gives (10 - 4) / (10 - 2) = 0.75; 11
  // becomes 10 and gives 0. 2.5 and 3 become 1.5 and 2, both within the inner radius.
  const Case cases[] = {{5.0f, 0.75f}, {11.0f, 0.0f}, {2.5f, 1.0f}, {3.0f, 1.0f}};
  EXPECT_EQ(object.CalcRadiusEffect(1.0f, 2.0f, 10.0f), 1.0f);  // no collision object
  object.collision = &body;
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(object.CalcRadiusEffect(c.distance, 2.0f, 10.0f), c.factor) << c.distance;
  }
}

TEST_F(GameObjects, RadiusDamageScalesACopyAndSkipsAFactorOfZero) {
  definition.SetProperty(GameObjectClass::kMaxHealth, "100");
  TestGameObject object(&definition);
  collision_test::TestObject body(kCollisionSoft, nullptr);
  body.GetGridEntry().SetCollisionRadius(2.0f);
  // Five units from the blast at the origin, the distance whose factor is 0.75 in the test above.
  body.GetGridEntry().SetCollisionCenter(VekVector3(5.0f, 0.0f, 0.0f));
  DamageDesc desc;
  desc.damage = 40.0f;
  object.ApplyRadiusDamage(VekVector3(0.0f, 0.0f, 0.0f), 2.0f, 10.0f, desc);
  EXPECT_EQ(object.GetCurHealth(), 100.0f);  // no collision object: nothing
  object.collision = &body;
  object.ApplyRadiusDamage(VekVector3(0.0f, 0.0f, 0.0f), 2.0f, 10.0f, desc);
  // 40 * 0.75 = 30 is taken from 100.
  EXPECT_FLOAT_EQ(object.GetCurHealth(), 70.0f);  // factor 0.75
  // The caller's description keeps its full damage, so it can be used again for the next object.
  EXPECT_EQ(desc.damage, 40.0f);
  object.ApplyRadiusDamage(VekVector3(-6.0f, 0.0f, 0.0f), 2.0f, 10.0f, desc);  // 11 away
  EXPECT_FLOAT_EQ(object.GetCurHealth(), 70.0f);
}

TEST_F(GameObjects, PilotSkillCountRaisesRegeneration) {
  definition.SetProperty(GameObjectClass::kMaxHealth, "1000");
  definition.SetProperty(GameObjectClass::kPilotSkillRepairScale, "0.01");
  TestGameObject object(&definition);
  object.AddPilotSkillCount(2);
  // Count times scale times maximum health: 2 * 0.01 * 1000 = 20. A negative count takes the same
  // amount away again.
  EXPECT_FLOAT_EQ(object.GetAddHealth(), 20.0f);
  object.AddPilotSkillCount(-2);
  EXPECT_FLOAT_EQ(object.GetAddHealth(), 0.0f);
}

TEST(GameObjectInterpolatorTest, BlendsTheLastTwoTurnsByTheTurnRatio) {
  GameObjectInterpolator interpolator;
  static float ratio = 0.0f;
  GameHooks::turnRatio = [] { return ratio; };
  const VekMatrix older(VekQuaternion(), VekVector3(0.0f, 0.0f, 0.0f));
  const VekMatrix middle(VekQuaternion(), VekVector3(5.0f, 0.0f, 0.0f));
  const VekMatrix newer(VekQuaternion(0.0f, 0.70710677f, 0.0f, 0.70710677f),
                        VekVector3(10.0f, 2.0f, 0.0f));
  // A slot keeps two turns. After the third SetNext these are "middle" and "newer", and "older" is
  // gone.
  interpolator.SetNext(3, &older);
  interpolator.SetNext(3, &middle);
  // A float belongs to the turn set just before it, so 1 goes with "middle" and 3 with "newer".
  interpolator.SetNextFloat(3, 0, 1.0f);
  interpolator.SetNext(3, &newer);  // the third turn overwrites the first buffer
  interpolator.SetNextFloat(3, 0, 3.0f);
  VekMatrix result;
  // Ratio 0 gives the earlier of the two turns, "middle" at x = 5; ratio 1 further down gives
  // "newer".
  interpolator.GetMatrix(3, result);
  EXPECT_FLOAT_EQ(result.GetTranslation().x, 5.0f);
  EXPECT_NEAR(result.GetXAxis().x, 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(interpolator.GetFloat(3, 0), 1.0f);
  ratio = 1.0f;
  interpolator.GetMatrix(3, result);
  EXPECT_FLOAT_EQ(result.GetTranslation().x, 10.0f);
  EXPECT_FLOAT_EQ(result.GetTranslation().y, 2.0f);
  EXPECT_NEAR(result.GetXAxis().x, newer.GetXAxis().x, 1e-5f);
  EXPECT_NEAR(result.GetXAxis().z, newer.GetXAxis().z, 1e-5f);
  EXPECT_FLOAT_EQ(interpolator.GetFloat(3, 0), 3.0f);
  ratio = 0.5f;
  // Halfway from 1 to 3.
  EXPECT_FLOAT_EQ(interpolator.GetFloat(3, 0), 2.0f);
  // Slots outside 0..63 are refused: the result stays, the value is 0.
  VekMatrix untouched(VekQuaternion(), VekVector3(7.0f, 7.0f, 7.0f));
  // The write is refused as well as the reads below, so slot 64 has nothing to return.
  interpolator.SetNext(64, &newer);
  interpolator.GetMatrix(-1, untouched);
  interpolator.GetMatrix(64, untouched);
  EXPECT_EQ(untouched.GetTranslation().x, 7.0f);
  EXPECT_EQ(interpolator.GetFloat(64, 0), 0.0f);
  // A null matrix resets the slot.
  interpolator.SetNext(3, nullptr);
  interpolator.SetNext(3, &older);
  interpolator.SetNext(3, &middle);
  ratio = 1.0f;
  // At ratio 1 the newest turn after the reset is "middle", so x is 5 and nothing of "newer"
  // remains.
  interpolator.GetMatrix(3, result);
  EXPECT_FLOAT_EQ(result.GetTranslation().x, 5.0f);
  // There is no fixture here to put the turn-ratio hook back.
  GameHooks::Reset();
}

// Walking from one scattered prop into another plays the second's collision sound once; staying
// inside a prop plays nothing more.
TEST(EntityGameObject, WalkingIntoASecondPropPlaysItsCollisionSoundOnce) {
  PropTestModel rock("rock");
  PropTestModel bush("bush");
  PropGenerator::Init();
  PropSource s;
  PropModelSource a;
  a.name = "rock";
  a.collisionSound = "rock_bump";
  PropModelSource b;
  b.name = "bush";
  b.collisionSound = "bush_rustle";
  s.layers.push_back({0.0f, {}, {a, b}});
  ReadProps(s);
  // Both props in one cluster near the walk: a rock at x = 0 and a bush at x = 3.
  PropCluster& cluster = *PropGenerator::mClusterObjectArray[0];
  for (int i = 0; i < 2; ++i) {
    // The index picks both model and place: 0 is the rock at x = 0, 1 the bush at x = 3. Placing
    // them by hand gives the walk known positions.
    PropObject* object = PropGenerator::mPropLayers[0].mModels[i]->CreateObject(3.0f * float(i), 0.0f, 0.0f);
    cluster.mLayers[0].mObjects.Add(&object->mNode, object);
  }
  cluster.SetRenderPos(VekVector3(1.5f, 0.0f, 0.0f));
  cluster.Activate();
  // Static because the observer lambda has no capture. It is cleared since it would keep its
  // entries if the test ran again in the same process.
  static std::vector<uint32_t> played;
  played.clear();
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*,
                                const Snd::VoiceVirtual*) { played.push_back(sound.GetID()); };
  TestGameObject walker(&TestGameObject::DefaultClass());
  // The step of 0.125 is exact in binary, so x reaches 5 after 56 steps without drift. Many calls
  // fall near each prop, which would show a sound that repeats.
  for (float x = -2.0f; x <= 5.0f; x += 0.125f) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(VekVector3(x, 0.5f, 0.0f));
    walker.SetMatrix(m);
    walker.FoliageCollision();
  }
  // Comparing the whole list checks both the order and that each sound was played once.
  EXPECT_EQ(played, (std::vector<uint32_t>{VekHash("rock_bump").Get(), VekHash("bush_rustle").Get()}));
  // The observer is static and would go on recording the sounds of later tests.
  GameSound::sPlayObserver = nullptr;
  PropGenerator::Cleanup();
}

}  // namespace
