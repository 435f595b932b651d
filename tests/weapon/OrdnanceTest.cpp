#include "weapon/Ordnance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/collision/CollisionWorldFixture.h"
#include "core/VekHash.h"
#include "effects/DecalManager.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleEmitterObject.h"
#include "effects/SKEffectClass.h"
#include "support/RecordingEffect.h"
#include "effects/WaterEffect.h"
#include "entity/ChunkClusterManager.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "tests/entity/GeometryTestKind.h"
#include "support/FollowedUnit.h"
#include "support/LogCapture.h"
#include "support/StatsSlots.h"
#include "support/SustainedParticles.h"
#include "support/TestGameObject.h"
#include "weapon/ExplosionClass.h"
#include "weapon/LightFlash.h"
#include "render/VuvLight.h"
#include "weapon/OrdnanceBullet.h"
#include "props/EntityLight.h"
#include "props/EntityLightClass.h"
#include "rules/Character.h"
#include "world/FallingLeafParticle.h"
#include "world/BirdParticleManager.h"
#include "world/FishParticleManager.h"
#include "world/LeafParticleManager.h"
#include "support/WaterFile.h"
#include "world/VuvWater.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/WeaponCannon.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

constexpr uint32_t kDamage = 0x59E94C40;
constexpr uint32_t kHealthScale = 0xC37970CF;
constexpr uint32_t kDroidScale = 0x338A07CD;
constexpr uint32_t kLifeSpan = 0x7C7C544B;
constexpr uint32_t kNextCharge = 0x8316F444;
constexpr uint32_t kOrdnanceExplosionExpire = 0x2E51081F;
constexpr uint32_t kExplosionImpact = 0x61A8BB12;
constexpr uint32_t kOrdnanceVelocity = 0x32741C32;
constexpr uint32_t kDamageRadius = 0xB68798A6;
constexpr uint32_t kLightColor = 0x746CE73E;
constexpr uint32_t kLightRadius = 0x2776564D;
constexpr uint32_t kLightDuration = 0x6370A66B;

// A game object that can turn shots back.
class Deflector : public TestGameObject {
 public:
  using TestGameObject::TestGameObject;
  bool Deflect(const VekVector3&, const VekVector3&) override { return true; }
};

std::vector<OrdnanceBullet*> Bullets() { return Flying<OrdnanceBullet>(); }

TEST_F(OrdnanceWorld, OrdcChunksAndChargeLevels) {
  LogCapture log;
  // A property before the TYPE changes the base; the scale groups write the same fields.
  ReadClassChunk<OrdnanceClass>("ordc", {Base("bullet"), Prop(kLifeSpan, "3"), Type("slug"),
                                    Prop(kHealthScale, "0.5"), Prop(kDroidScale, "2")});
  EXPECT_FLOAT_EQ(mBullet->GetLifeSpan(), 3.0f);
  const OrdnanceClass* slug = OrdnanceClass::Find(VekHash("slug").Get());
  ASSERT_NE(slug, nullptr);
  const float want[8] = {0.5f, 0.5f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(slug->GetDamageTemplate().scale[i], want[i]) << i;
  EXPECT_EQ(slug->GetNextCharge(), slug);
  EXPECT_EQ(log.Count(), 0u);

  ReadClassChunk<OrdnanceClass>("ordc", {Base("nothing"), Type("lost"), Prop(kLifeSpan, "1")});
  EXPECT_EQ(OrdnanceClass::Find(VekHash("lost").Get()), nullptr);
  EXPECT_EQ(log.Count(), 1u);

  // Levels 0.3 and 0.6 above a base of threshold 0.
  ReadClassChunk<OrdnanceClass>("ordc", {Base("bullet"), Type("charged"), Prop(kDamage, "10"), Prop(kLifeSpan, "1"),
                                    Prop(kNextCharge, "0.3"), Prop(kDamage, "20"), Prop(kLifeSpan, "2"),
                                    Prop(kNextCharge, "0.6"), Prop(kDamage, "40"), Prop(kLifeSpan, "4")});
  auto* charged = OrdnanceClass::Find(VekHash("charged").Get());
  ASSERT_NE(charged, nullptr);
  struct Case {
    float charge;
    int level;  // 0, 1, 2
    float fraction, damage, life;
  };
  const Case cases[] = {{0.3f, 0, 1.0f, 20.0f, 2.0f}, {0.45f, 1, 0.5f, 30.0f, 3.0f}, {1.0f, 2, 0.0f, 40.0f, 4.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charge);
    Ordnance* shot = charged->Build(Shot(VekVector3(0, 1, 0), VekVector3(0, 0, 1), c.charge));
    ASSERT_NE(shot, nullptr);
    const OrdnanceClass* level = charged;
    for (int i = 0; i < c.level; ++i) level = level->GetNextCharge();
    EXPECT_EQ(shot->GetClass(), level);
    EXPECT_FLOAT_EQ(shot->GetChargeFraction(), c.fraction);
    EXPECT_FLOAT_EQ(shot->GetDamage().damage, c.damage);
    EXPECT_FLOAT_EQ(shot->GetLifeLeft(), c.life);
    EXPECT_EQ(shot->GetDamage().owner.team, 2);
    delete shot;
  }
}

TEST_F(OrdnanceWorld, BulletStopsAtTheWallAndHitsItOneUpdateLater) {
  ReadClassChunk<ExplosionClass>("expc", {Base("explosion"), Type("puff"), Prop(kLightColor, "255 255 255"),
                                     Prop(kLightRadius, "2"), Prop(kLightDuration, "1")});
  mBullet->SetProperty(kDamage, "10");
  mBullet->SetProperty(kOrdnanceExplosionExpire, "puff");
  TestGameObject* wall = Target(kCollisionStatic, Box(10.0f, 10.0f, 1.0f), VekVector3(0, 0, 31), 15.0f);
  OrdnanceBullet* b = static_cast<OrdnanceBullet*>(mBullet->Build(Shot(VekVector3(0, 0, 0), VekVector3(0, 0, 1))));
  ASSERT_NE(b, nullptr);
  Turn(0.1f);
  EXPECT_NEAR(b->GetLifeLeft(), 0.1f, 1e-4f);  // 0.2 s to the wall, 0.1 s flown
  EXPECT_EQ(b->GetStaticHit(), wall->collision);
  Turn(0.1f);
  EXPECT_NEAR(b->GetPosition().z, 30.0f, 1e-3f);
  EXPECT_TRUE(b->IsDying());
  EXPECT_EQ(Thread::CurrentFrameList().GetCount(), 1);  // the expiry explosion's flash
  EXPECT_EQ(wall->GetCurHealth(), 100.0f);
  Turn(0.1f);
  EXPECT_EQ(wall->GetCurHealth(), 90.0f);
  EXPECT_TRUE(Bullets().empty());
}

// However long a bullet lives or fast it flies, its look-ahead for walls stays a number: a
// life or speed whose flight reaches past the world still finds the wall in front.
TEST_F(OrdnanceWorld, ABulletOfEndlessReachStillStopsAtTheWall) {
  struct Case {
    const char* life;
    const char* speed;
  };
  const Case cases[] = {{"1e38", "150"}, {"3.4e38", "150"}, {"1e30", "1e9"}, {"1", "1e20"}, {"1e30", "3e38"}};
  float x = 0.0f;  // each case has a wall of its own
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.life) + " s at " + c.speed);
    x += 50.0f;
    mBullet->SetProperty(kLifeSpan, c.life);
    mBullet->SetProperty(kOrdnanceVelocity, c.speed);
    TestGameObject* wall = Target(kCollisionStatic, Box(10.0f, 10.0f, 1.0f), VekVector3(x, 0, 31), 15.0f);
    OrdnanceBullet* b = static_cast<OrdnanceBullet*>(mBullet->Build(Shot(VekVector3(x, 0, 0), VekVector3(0, 0, 1))));
    ASSERT_NE(b, nullptr);
    Turn(0.1f);
    EXPECT_EQ(b->GetStaticHit(), wall->collision);
    for (int turn = 0; turn < 4 && !b->IsDying(); ++turn) Turn(0.1f);
    ASSERT_TRUE(b->IsDying());
    EXPECT_NEAR(b->GetPosition().z, 30.0f, 1e-3f);
    Turn(0.1f);
    EXPECT_TRUE(Bullets().empty());
  }
}

// A bullet carries a tracer light: a plain light of its colour and radius, or a light of its
// light class turned along the flight when that light has a beam. The light follows the middle
// of each turn's step and goes back to its pool with the bullet.
TEST_F(OrdnanceWorld, BulletsCarryTracerLights) {
  constexpr uint32_t kBulletLightClass = 0xE369687E, kBulletLightColor = 0x746CE73E,
                     kBulletLightRadius = 0x2776564D;
  MemoryPool& pool = EntityLightClass::GetPool();
  const uint32_t before = pool.GetInUse();
  mBullet->SetProperty(kBulletLightColor, "255 0 0");
  mBullet->SetProperty(kBulletLightRadius, "3");
  auto* plain = static_cast<OrdnanceBullet*>(mBullet->Build(Shot(VekVector3(0, 1, 0), VekVector3(0, 0, 1))));
  ASSERT_NE(plain, nullptr);
  const EntityLight* light = plain->GetLight();
  ASSERT_NE(light, nullptr);
  EXPECT_TRUE(light->IsOn());
  EXPECT_EQ(light->GetColor(), VuvColor(255, 0, 0, 255));
  EXPECT_EQ(light->GetStoredMatrix().GetTranslation(), VekVector3(0, 1, 0));
  EXPECT_EQ(pool.GetInUse(), before + 1);
  Turn(0.1f);
  EXPECT_EQ(light->GetStoredMatrix().GetTranslation(),
            (plain->GetOldPosition() + plain->GetPosition()) * 0.5f);

  EntityLightClass root(VekHash("light").Get());
  EntityClass* tracer = root.Derive(VekHash("tracer").Get());
  ASSERT_NE(tracer, nullptr);
  tracer->SetProperty(EntityLightClass::kBeamLength, "2");
  mBullet->SetProperty(kBulletLightClass, "tracer");
  auto* beamed = static_cast<OrdnanceBullet*>(mBullet->Build(Shot(VekVector3(0, 1, 0), VekVector3(1, 0, 0))));
  ASSERT_NE(beamed, nullptr);
  ASSERT_NE(beamed->GetLight(), nullptr);
  EXPECT_EQ(beamed->GetLight()->GetColor(), VuvColor(255, 0, 0, 255));  // the bullet's colour
  const VekMatrix& m = beamed->GetLight()->GetStoredMatrix();
  EXPECT_NEAR(m.GetYAxis().x, 1.0f, 1e-5f);  // the beam points along the flight
  EXPECT_NEAR(m.GetZAxis().y, -1.0f, 1e-5f);
  EXPECT_EQ(pool.GetInUse(), before + 2);
  for (int i = 0; i < 40 && !Bullets().empty(); ++i) Turn(0.1f);
  EXPECT_TRUE(Bullets().empty());
  EXPECT_EQ(pool.GetInUse(), before);
  EntityLightClass::Reset();
  delete tracer;
}

TEST_F(OrdnanceWorld, ASoldierInFrontIsHitFirstAndTheOwnerIsPassed) {
  mBullet->SetProperty(kDamage, "10");
  TestGameObject* wall = Target(kCollisionStatic, Box(10.0f, 10.0f, 1.0f), VekVector3(0, 0, 31), 15.0f);
  TestGameObject* owner = Target(kCollisionSoft, Sphere(1.0f), VekVector3(0, 0, 0.5f), 1.0f, 2);
  TestGameObject* soldier = Target(kCollisionSoft, Sphere(1.0f), VekVector3(0, 0, 10), 1.0f);
  OrdnanceDesc shot = Shot(VekVector3(0, 0, 0), VekVector3(0, 0, 1));
  shot.ownerObject = owner;
  ASSERT_NE(mBullet->Build(shot), nullptr);
  for (int i = 0; i < 5; ++i) Turn(0.1f);
  EXPECT_EQ(owner->GetCurHealth(), 100.0f);
  EXPECT_EQ(soldier->GetCurHealth(), 90.0f);
  EXPECT_EQ(wall->GetCurHealth(), 100.0f);
  EXPECT_EQ(soldier->GetLastDamageOwner().team, 2);
  EXPECT_TRUE(Bullets().empty());
}

// The shooter's statistics count every shot made where hits are decided (alone, or the host
// world), and its hit; a client world's copy of a shot counts nothing.
TEST_F(OrdnanceWorld, TheShootersStatisticsCountEachShotOnceAndItsHit) {
  enum Role { kOffline, kHost, kClient };
  struct Case {
    Role role;
    int shots;
  };
  mBullet->SetProperty(kDamage, "10");
  Target(kCollisionSoft, Sphere(1.0f), VekVector3(0, 0, 10), 1.0f);
  for (const Case& c : {Case{kOffline, 1}, Case{kHost, 1}, Case{kClient, 0}}) {
    SCOPED_TRACE(int(c.role));
    Character shooter;
    const StatsSlots stats{&shooter};
    if (c.role != kOffline) GameHooks::isNetworkPlay = [] { return true; };
    if (c.role == kClient) GameHooks::isClientWorld = [] { return true; };
    OrdnanceDesc shot = Shot(VekVector3(0, 0, 0), VekVector3(0, 0, 1));
    shot.character = &shooter;
    ASSERT_NE(mBullet->Build(shot), nullptr);
    EXPECT_EQ(stats[0].GetShots(-1), c.shots);
    if (c.role != kClient) {
      for (int i = 0; i < 5; ++i) Turn(0.1f);
      EXPECT_EQ(stats[0].GetHits(-1), 1);
    }
    for (OrdnanceBullet* b : Bullets()) delete b;
    GameHooks::Reset();
  }
}

// A bullet's impact effect on a hit object rides along with it: the hit point is kept in the
// object's frame and the effect follows the object every frame.
TEST_F(OrdnanceWorld, AnImpactEffectFollowsWhatTheBulletHit) {
  constexpr uint32_t kImpactEffectSoft = 0xD6220FE6;
  RecordingEffectClass blood;
  SKEffect::s_EffectClasses.Add(VekHash("blood").Get(), &blood);
  mBullet->SetProperty(kImpactEffectSoft, "blood");
  TestGameObject* soldier = Target(kCollisionSoft, Sphere(1.0f), VekVector3(0, 0, 10), 1.0f);
  ASSERT_NE(mBullet->Build(Shot(VekVector3(0, 0, 0), VekVector3(0, 0, 1))), nullptr);
  for (int i = 0; i < 5; ++i) Turn(0.1f);
  SKEffect::s_EffectClasses.Remove(VekHash("blood").Get());
  ASSERT_EQ(blood.GetBuiltCount(), 1);
  const RecordingEffectObject* effect = blood.GetBuilt(0);
  EXPECT_EQ(effect->GetFollowedObject(), soldier);
  const VekVector3 hit = effect->GetWorldMatrix().GetTranslation();
  EXPECT_NEAR(hit.z, 9.0f, 0.01f);  // on the sphere's near side
  soldier->matrix.SetTranslation(VekVector3(5, 0, 10));
  Thread::UpdateAll(0.03f, true, false);
  const VekVector3 moved = effect->GetWorldMatrix().GetTranslation();
  EXPECT_NEAR(Length(moved - (hit + VekVector3(5, 0, 0))), 0.0f, 1e-4f);
}

TEST_F(OrdnanceWorld, TheDeflectorOwnsTheNewShot) {
  mBullet->SetProperty(kDamage, "10");
  Deflector* deflector = Target<Deflector>(kCollisionSoft, Sphere(1.0f), VekVector3(0, 0, 10), 1.0f, 3);
  OrdnanceDesc shot = Shot(VekVector3(0, 0, 0), VekVector3(0, 0, 1));
  shot.weaponClass = reinterpret_cast<WeaponClass*>(&shot);  // any non-null definition
  ASSERT_NE(mBullet->Build(shot), nullptr);
  Turn(0.1f);
  EXPECT_EQ(deflector->GetCurHealth(), 100.0f);
  const std::vector<OrdnanceBullet*> flying = Bullets();
  ASSERT_EQ(flying.size(), 1u);
  EXPECT_EQ(flying[0]->GetDamageOwner().team, 3);
  EXPECT_EQ(flying[0]->GetDamageOwner().weaponClass, nullptr);
  EXPECT_LT(flying[0]->GetVelocity().z, 0.0f);

  // A host sends the deflected shot to the players as an event and makes it itself.
  static std::vector<std::pair<OrdnanceClass*, OrdnanceDesc>> sEvents;
  sEvents.clear();
  WeaponCannon::sCreateOrdnanceEvent = [](OrdnanceClass* ordnance, const OrdnanceDesc& desc) {
    sEvents.emplace_back(ordnance, desc);
  };
  for (OrdnanceBullet* b : Bullets()) delete b;
  GameHooks::isNetworkPlay = [] { return true; };
  ASSERT_NE(mBullet->Build(shot), nullptr);
  Turn(0.1f);
  ASSERT_EQ(sEvents.size(), 1u);
  EXPECT_EQ(sEvents[0].first, mBullet);
  EXPECT_EQ(sEvents[0].second.ownerObject, deflector);
  EXPECT_EQ(sEvents[0].second.team, 3);
  EXPECT_LT(sEvents[0].second.direction.z, 0.0f);
  EXPECT_EQ(Bullets().size(), 1u);

  // The event is the deflector's own: the host does not send it to his machine, whose client
  // world turns the shot back itself. Any other client world waits for the host's event.
  GameHooks::isClientWorld = [] { return true; };
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  TestPosition& blade = deflector->AddDriver();
  struct Case {
    const char* name;
    int player;  // the deflector's character: a player of this machine (0), another's (1), a bot
    size_t built;
  };
  const Case cases[] = {{"the deflector plays here", 0, 1u},
                        {"the deflector plays at another machine", 1, 0u},
                        {"the deflector is a bot", -1, 0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sEvents.clear();
    for (OrdnanceBullet* b : Bullets()) delete b;
    Character character;
    character.Init(3, "deflector", c.player);
    blade.SetCharacter(&character);
    ASSERT_NE(mBullet->Build(shot), nullptr);
    Turn(0.1f);
    const std::vector<OrdnanceBullet*> back = Bullets();
    ASSERT_EQ(back.size(), c.built);
    if (c.built != 0) {
      EXPECT_EQ(back[0]->GetDamageOwner().character, &character);
      EXPECT_LT(back[0]->GetVelocity().z, 0.0f);
    }
    EXPECT_TRUE(sEvents.empty());
    for (OrdnanceBullet* b : Bullets()) delete b;
    blade.SetCharacter(nullptr);
  }
  WeaponCannon::sCreateOrdnanceEvent = nullptr;
}

// A bullet marks what it hits where effects are shown: the terrain with its impact effect a
// little off the ground and its decal, the water with a small ring and a splash, static
// geometry with its effect. The host world of a network game shows nothing; a client shows
// only what a view can see.
TEST_F(OrdnanceWorld, BulletImpactsMarkTheTerrainAndTheWater) {
  constexpr uint32_t kImpactEffectTerrain = 0x5A554273, kImpactEffectStatic = 0x087EA2F0,
                     kImpactDecalTerrain = 0x2BBD32B1;
  RecordingEffectClass dirt, chips;
  SKEffect::s_EffectClasses.Add(VekHash("dirt").Get(), &dirt);
  SKEffect::s_EffectClasses.Add(VekHash("chips").Get(), &chips);
  mBullet->SetProperty(kImpactEffectTerrain, "dirt");
  mBullet->SetProperty(kImpactEffectStatic, "chips");
  mBullet->SetProperty(kImpactDecalTerrain, "crater");
  enum Role { kOffline, kHost, kClient };
  struct Case {
    const char* name;
    CollisionObjectType type;
    Role role;
    VekVector3 point;
    bool marked;
  };
  const Case cases[] = {{"terrain", kCollisionTerrain, kOffline, {1, 0, 0}, true},
                        {"water", kCollisionWater, kOffline, {1, 0, 0}, true},
                        {"static geometry", kCollisionStatic, kOffline, {1, 0, 0}, true},
                        {"terrain, network host", kCollisionTerrain, kHost, {1, 0, 0}, false},
                        {"terrain, client, in view", kCollisionTerrain, kClient, {1, 0, 0}, true},
                        {"terrain, client, behind the view", kCollisionTerrain, kClient, {1, 0, 200}, false}};
  const VekVector3 up{0, 1, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.role != kOffline) GameHooks::isNetworkPlay = [] { return true; };
    if (c.role == kClient) GameHooks::isClientWorld = [] { return true; };
    LoadWater(WaterPlane(-0.05f));
    const int dirtBefore = dirt.GetBuiltCount(), chipsBefore = chips.GetBuiltCount();
    auto* b = static_cast<OrdnanceBullet*>(mBullet->Build(Shot(c.point + VekVector3(0, 1, 0), up * -1.0f)));
    ASSERT_NE(b, nullptr);
    b->Collide(Make(c.type, Sphere(1.0f), c.point, 1.0f), c.point, up, 0);
    delete b;

    const bool terrain = c.marked && c.type == kCollisionTerrain;
    const bool water = c.marked && c.type == kCollisionWater;
    const bool wall = c.marked && c.type == kCollisionStatic;
    ASSERT_EQ(dirt.GetBuiltCount(), dirtBefore + (terrain ? 1 : 0));
    ASSERT_EQ(chips.GetBuiltCount(), chipsBefore + (wall ? 1 : 0));
    const RecordingEffectObject* placed =
        terrain ? dirt.GetBuilt(dirtBefore) : wall ? chips.GetBuilt(chipsBefore) : nullptr;
    if (placed) {
      EXPECT_EQ(VekVector3(placed->GetMatrix().GetTranslation()), c.point + up * 0.1f);
    }
    const auto decals = PointDecals();
    ASSERT_EQ(decals.size(), terrain ? 1u : 0u);
    if (terrain) {
      EXPECT_EQ(decals[0].typeKey, VekHash("crater").Get());
      EXPECT_EQ(decals[0].position, c.point);
      EXPECT_FLOAT_EQ(decals[0].size, 1.0f);
    }
    const auto rings = VuvWater::GetWaterEvents();
    ASSERT_EQ(rings.size(), water ? 1u : 0u);
    ASSERT_EQ(WaterAdds().size(), water ? 1u : 0u);
    if (water) {
      EXPECT_FLOAT_EQ(rings[0].m_endTime - rings[0].m_startTime, 1.5f);
      EXPECT_FLOAT_EQ(rings[0].m_size, 0.01f);
      EXPECT_EQ(WaterAdds()[0].effectKey, VekHash("watersplash_ord").Get());  // the root's splash
    }
    GameHooks::Reset();
    UnloadWater();
    ClearShownEffects();
  }
  SKEffect::s_EffectClasses.Remove(VekHash("dirt").Get());
  SKEffect::s_EffectClasses.Remove(VekHash("chips").Get());
}

// A bullet through a leaf patch knocks three leaves loose at the hit, each pushed 2 m/s along
// the hit's horizontal, and flies on. Like the other marks of a hit, the leaves fall only where
// effects are shown: never in a network host's world, in a client's only within a view.
TEST_F(OrdnanceWorld, BulletsKnockLeavesLooseFromLeafPatches) {
  enum Role { kOffline, kHost, kClient };
  struct Case {
    const char* name;
    Role role;
    VekVector3 point;
    int loose;
  };
  const Case cases[] = {{"offline", kOffline, {3, 2, 1}, OrdnanceBullet::kLeavesKnockedLoose},
                        {"network host", kHost, {3, 2, 1}, 0},
                        {"client, in view", kClient, {3, 2, 1}, OrdnanceBullet::kLeavesKnockedLoose},
                        {"client, behind the view", kClient, {3, 2, 200}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.role != kOffline) GameHooks::isNetworkPlay = [] { return true; };
    if (c.role == kClient) GameHooks::isClientWorld = [] { return true; };
    ASSERT_TRUE(LeafParticleManager::Create());
    LeafParticleManager* leaves = LeafParticleManager::GetInstance();
    leaves->Update(0.0f);
    const VekVector3 point = c.point;
    auto* b = static_cast<OrdnanceBullet*>(mBullet->Build(Shot(point + VekVector3(-1, 0, 0), VekVector3(1, 0, 0))));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->Collide(Make(kCollisionLeafPatch, Sphere(1.0f), point, 1.0f), point,
                            VekVector3(-2, 1, 0), 0));
    delete b;
    int loose = 0;
    for (int i = 0; i < LeafParticleManager::kPoolSize; ++i) {
      const FallingLeafParticle& leaf = leaves->GetLeaf(i);
      if (!leaf.IsActive()) continue;
      ++loose;
      EXPECT_EQ(VekVector3(leaf.GetMatrix().GetTranslation()), point);
      EXPECT_FLOAT_EQ(leaf.GetVelocity().x, -1.8f);
      EXPECT_FLOAT_EQ(leaf.GetVelocity().y, 0.8f);
      EXPECT_EQ(leaf.GetSpawner(), nullptr);
      EXPECT_NE(leaf.GetState(), FallingLeafParticle::kGround);
    }
    EXPECT_EQ(loose, c.loose);
    LeafParticleManager::Destroy();
    GameHooks::Reset();
  }
}

// Now and then (8 in 100 on the global generator) a bullet through a leaf patch also startles
// two birds out of it.
TEST_F(OrdnanceWorld, BulletsThroughLeafPatchesSometimesScatterTwoBirds) {
  ASSERT_TRUE(BirdParticleManager::Create());
  BirdParticleManager* birds = BirdParticleManager::GetInstance();
  BirdParticleManager::SetNumBirdTypes(1);
  BirdParticleManager::SetBirdType(0, 0.5f, "crow");
  const VekVector3 point(3, 2, 1);
  int bursts = 0;
  for (int shot = 0; shot < 200; ++shot) {
    const int before = birds->GetActiveCount();
    auto* b = static_cast<OrdnanceBullet*>(mBullet->Build(Shot(point + VekVector3(-1, 0, 0), VekVector3(1, 0, 0))));
    ASSERT_NE(b, nullptr);
    b->Collide(Make(kCollisionLeafPatch, Sphere(1.0f), point, 1.0f), point, VekVector3(-2, 1, 0), 0);
    delete b;
    const int added = birds->GetActiveCount() - before;
    if (added == 0) continue;
    EXPECT_EQ(added, OrdnanceBullet::kBirdsScattered);
    ++bursts;
    for (int i = 0; i < BirdParticleManager::kPoolSize; ++i) birds->GetBird(i).Free();
    birds->Update(0.0f);  // the pool's cursor back on a free bird
  }
  EXPECT_GT(bursts, 2);
  EXPECT_LT(bursts, 40);
  BirdParticleManager::Destroy();
}

// A shot's trail is a particle instance that follows the shot while it flies; when the shot
// goes, the trail's particles play out and the instance ends.
TEST_F(OrdnanceWorld, ATrailFollowsTheShotAndPlaysOutAfterIt) {
  constexpr uint32_t kTrailEffect = 0x7E71E2C6;
  SustainedParticles trail("smoke_trail", 0.05f);
  mBullet->SetProperty(kLifeSpan, "0.5");
  mBullet->SetProperty(kTrailEffect, "smoke_trail");
  trail.Unfile();
  const int before = ParticleEmitterObject::LiveCount();
  ASSERT_NE(mBullet->Build(Shot(VekVector3(0, 1, 0), VekVector3(0, 0, 1))), nullptr);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), before + 1);
  int turns = 0;
  while (!Bullets().empty() && turns++ < 20) {
    Thread::UpdateAll(0.1f, true, false);
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), before + 1);
    Turn(0.1f);
  }
  EXPECT_TRUE(Bullets().empty());
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), before + 1);  // its particles play out
  for (int i = 0; i < 6; ++i) Thread::UpdateAll(0.1f, true, false);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), before);
}

// Where no view sees an explosion, its particle effect is not built but its sound is heard;
// a network host neither shows nor hears it.
TEST_F(OrdnanceWorld, AnUnseenExplosionOnlySoundsItsEffect) {
  constexpr uint32_t kEffect = 0x6E6E8D54;
  ParticleEmitterClass crackle;
  crackle.sound.SetID("crackle");
  SKEffect::s_EffectClasses.Add(VekHash("crackle_fx").Get(), &crackle);
  ReadClassChunk<ExplosionClass>("expc", {Base("explosion"), Type("pop"), Prop(kEffect, "crackle_fx")});
  SKEffect::s_EffectClasses.Remove(VekHash("crackle_fx").Get());
  const ExplosionClass* pop = ExplosionClass::Find(VekHash("pop").Get());
  ASSERT_NE(pop, nullptr);
  static std::vector<VekVector3> heard;
  GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3* at, const VekVector3*, const Snd::VoiceVirtual*) {
    if (sound.GetID() == VekHash("crackle").Get() && at != nullptr) heard.push_back(*at);
  };
  struct Case {
    bool host, unseen;
    size_t heard;
  } cases[] = {{false, true, 1}, {false, false, 0}, {true, true, 0}};
  const VekVector3 at{1.0f, 0.0f, -2.0f};
  for (const Case& c : cases) {
    heard.clear();
    if (c.host) GameHooks::isNetworkPlay = [] { return true; };
    LookFrom(VekVector3(0.0f, 0.0f, c.unseen ? -70.0f : 60.0f));
    pop->CreateExplosion(at, DamageOwner(), false);
    ASSERT_EQ(heard.size(), c.heard) << c.host << c.unseen;
    if (c.heard) {
      EXPECT_EQ(heard[0], at);
    }
    GameHooks::Reset();
  }
  GameSound::sPlayObserver = nullptr;
}

TEST_F(OrdnanceWorld, Explosions) {
  constexpr uint32_t kEffect = 0x6E6E8D54, kDecal = 0xDE15F6AE, kWaterEffect = 0x87733801;
  RecordingEffectClass fireball;
  SKEffect::s_EffectClasses.Add(VekHash("fireball").Get(), &fireball);
  ReadClassChunk<ExplosionClass>("expc", {Base("explosion"), Type("blast"), Prop(kDamage, "50"),
                                     Prop(kDamageRadius, "10"), Prop(kLightColor, "255 128 0 255"),
                                     Prop(kLightRadius, "5"), Prop(kLightDuration, "0.5"),
                                     Prop(kEffect, "fireball"), Prop(kDecal, "scorch"),
                                     Prop(kWaterEffect, "splash")});
  SKEffect::s_EffectClasses.Remove(VekHash("fireball").Get());
  const ExplosionClass* blast = ExplosionClass::Find(VekHash("blast").Get());
  ASSERT_NE(blast, nullptr);
  DamageOwner owner;
  owner.team = 2;
  const VekVector3 at{1.0f, 0.0f, -2.0f};

  // What is shown: on land the effect, a decal half the damage radius and the light flash; in
  // the water (at most 0.3 m over its surface) a ring, the splash and fish. A network host and
  // an unseen point show nothing; damage is dealt in every case.
  constexpr float kNoWater = 1000.0f;
  struct Case {
    const char* name;
    bool host, unseen;
    float waterHeight;  // kNoWater: none
    bool land, water;   // what is shown
  };
  const Case cases[] = {{"no network", false, false, kNoWater, true, false},
                        {"network host", true, false, kNoWater, false, false},
                        {"0.2 m under water", false, false, 0.2f, false, true},
                        {"0.25 m over water", false, false, -0.25f, false, true},
                        {"0.5 m over water", false, false, -0.5f, true, false},
                        {"behind the view", false, true, kNoWater, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGameObject* near = Target(kCollisionSoft, Sphere(0.5f), VekVector3(3, 0, -2), 0.5f);
    if (c.host) GameHooks::isNetworkPlay = [] { return true; };
    if (c.waterHeight != kNoWater) LoadWater(WaterPlane(c.waterHeight));
    LookFrom(VekVector3(0.0f, 0.0f, c.unseen ? -70.0f : 60.0f));  // unseen: behind, beyond 60 m
    const int effects = fireball.GetBuiltCount();
    blast->CreateExplosion(at, owner, false);
    EXPECT_LT(near->GetCurHealth(), 100.0f);

    EXPECT_EQ(Thread::CurrentFrameList().GetCount(), c.land ? 1 : 0);  // the light flash
    ASSERT_EQ(fireball.GetBuiltCount(), effects + (c.land ? 1 : 0));
    if (c.land) {
      EXPECT_EQ(VekVector3(fireball.GetBuilt(effects)->GetMatrix().GetTranslation()), at);
      EXPECT_EQ(fireball.GetBuilt(effects)->GetAttachCount(), 1);
    }
    const auto decals = PointDecals();
    ASSERT_EQ(decals.size(), c.land ? 1u : 0u);
    if (c.land) {
      EXPECT_EQ(decals[0].typeKey, VekHash("scorch").Get());
      EXPECT_EQ(decals[0].position, at);
      EXPECT_FLOAT_EQ(decals[0].size, 5.0f);
    }
    const auto rings = VuvWater::GetWaterEvents();
    const auto splashes = WaterAdds();
    const auto fish = FloatingFish();
    ASSERT_EQ(rings.size(), c.water ? 1u : 0u);
    ASSERT_EQ(splashes.size(), c.water ? 1u : 0u);
    EXPECT_EQ(fish.empty(), !c.water);
    if (c.water) {
      EXPECT_EQ(rings[0].m_position, (VekVector3{at.x, c.waterHeight, at.z}));  // on the surface
      EXPECT_EQ(splashes[0].effectKey, VekHash("splash").Get());
      EXPECT_EQ(splashes[0].position, at);
      for (const FishParticle* f : fish) {  // around the blast, at its height
        EXPECT_LE(Length(f->GetMatrix().GetTranslation() - at), 4.0f);
        EXPECT_EQ(f->GetMatrix().GetTranslation().y, at.y);
      }
    }
    EXPECT_EQ(VuvLight::s_List.GetCount(), c.land ? 1 : 0);  // the flash lights the blast
    VuvLight::DeinitSysLists();
    Thread::Reset();
    MemoryPool::DestroyAll();
    GameHooks::Reset();
    UnloadWater();
    ClearShownEffects();
    for (auto& t : targets) CollisionManager::RemoveBody(t->collision);
    targets.clear();
  }

  // A wall spares what stands behind it; at most 20 objects are reached.
  Target(kCollisionStatic, Box(0.5f, 5.0f, 5.0f), VekVector3(3, 0, 0), 5.0f);
  TestGameObject* hidden = Target(kCollisionSoft, Sphere(0.5f), VekVector3(5, 0, 0), 0.5f);
  int hurt = 0;
  std::vector<TestGameObject*> crowd;
  for (int i = 0; i < 25; ++i) {
    crowd.push_back(Target(kCollisionSoft, Sphere(0.2f), VekVector3(-1.0f - 0.1f * float(i), 0, 0.3f * float(i % 5)), 0.2f));
  }
  blast->CreateExplosion(VekVector3(0, 0, 0), owner, false);
  EXPECT_EQ(hidden->GetCurHealth(), 100.0f);
  for (TestGameObject* t : crowd) hurt += t->GetCurHealth() < 100.0f;
  EXPECT_EQ(hurt, ExplosionClass::kMaxObjects - 2);  // the wall and the hidden one were found too
}

// A seen explosion in water rings the surface for 3 s plus the ring's size and brings up fish,
// both growing with the damage radius up to their caps; without a damage radius the water stays
// calm.
TEST_F(OrdnanceWorld, ExplosionsInWaterRingTheSurfaceAndBringUpFish) {
  ReadClassChunk<ExplosionClass>("expc", {Base("explosion"), Type("depthcharge")});
  ExplosionClass* charge = ExplosionClass::Find(VekHash("depthcharge").Get());
  ASSERT_NE(charge, nullptr);
  struct Case {
    const char* radius;
    float ringLifetime, ringSize, fishRadius;
    int fishCount;  // 0: no ring and no fish
  };
  const Case cases[] = {{"10", 3.4f, 0.4f, 4.0f, 6},
                        {"0.6", 3.3f, 0.3f, 0.3f, 1},
                        {"20", 3.4f, 0.4f, 4.0f, 9},
                        {"0", 0.0f, 0.0f, 0.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    charge->SetProperty(kDamageRadius, c.radius);
    LoadWater(WaterPlane(0.2f));
    charge->CreateExplosion(VekVector3(0, 0, 0), DamageOwner{}, false);
    const auto rings = VuvWater::GetWaterEvents();
    const auto fish = FloatingFish();
    ASSERT_EQ(rings.size(), c.fishCount ? 1u : 0u);
    ASSERT_EQ(fish.size(), size_t(c.fishCount));
    if (c.fishCount) {
      EXPECT_FLOAT_EQ(rings[0].m_endTime - rings[0].m_startTime, c.ringLifetime);
      EXPECT_FLOAT_EQ(rings[0].m_size, c.ringSize);
    }
    float spread = 0.0f;
    for (const FishParticle* f : fish) {
      spread = std::max(spread, Length(f->GetMatrix().GetTranslation()));
    }
    EXPECT_LE(spread, c.fishRadius + 1e-4f);
    EXPECT_TRUE(WaterAdds().empty());  // no water effect named
    UnloadWater();
    ClearShownEffects();
  }
}

// An explosion shakes the first view for each view's followed unit within its shake radius,
// by the radius effect at the unit's distance times the shake factor of the unit's definition,
// and rumbles that unit's player; only where it can be seen.
TEST_F(OrdnanceWorld, ExplosionsShakeTheViewsOfUnitsNearby) {
  constexpr uint32_t kShake = 0xBD8BB2F5, kShakeRadiusInner = 0x4954490D, kShakeRadius = 0xD634B283,
                     kShakeLength = 0x25B787E5;
  ReadClassChunk<ExplosionClass>("expc", {Base("explosion"), Type("quake"), Prop(kShake, "2"),
                                          Prop(kShakeRadiusInner, "5"), Prop(kShakeRadius, "15"),
                                          Prop(kShakeLength, "1")});
  const ExplosionClass* quake = ExplosionClass::Find(VekHash("quake").Get());
  ASSERT_NE(quake, nullptr);
  static std::vector<float> rumbled;
  GameHooks::rumbleFade = [](int player, const float(&values)[6]) {
    rumbled.assign(values, values + 6);
    rumbled.push_back(float(player));
  };
  struct Case {
    const char* name;
    float distance;
    bool unseen;
    float effect;  // 0: no shake
    float shakeFactor = 1.0f;  // of the unit's definition
  };
  const Case cases[] = {{"inside the inner radius", 3.0f, false, 1.0f},
                        {"half way out", 10.0f, false, 0.5f},
                        {"half way out, a definition that halves its shakes", 10.0f, false, 0.25f, 0.5f},
                        {"a definition that doubles its shakes", 3.0f, false, 2.0f, 2.0f},
                        {"beyond the radius", 20.0f, false, 0.0f},
                        {"unseen", 3.0f, true, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rumbled.clear();
    TestGameObject unit;
    unit.matrix.SetTranslation(VekVector3(c.distance, 0.0f, 0.0f));
    ControllableClass definition;
    ASSERT_TRUE(definition.SetProperty(0x72ccbde1, std::to_string(c.shakeFactor).c_str(), nullptr));
    unit.AddDriver(1).definition = &definition;
    FollowedUnit followed(&unit);
    CameraManager& cameras = CameraManager::Instance();
    cameras.Chase(&followed, 0);
    LookFrom(VekVector3(0.0f, 0.0f, c.unseen ? -60.0f : 60.0f));
    quake->CreateExplosion(VekVector3(0, 0, 0), DamageOwner{}, false);
    ChaseCamera& chase = cameras.GetChaseCamera(0);
    if (c.effect == 0.0f) {
      EXPECT_EQ(chase.GetShakeCount(), 0);
      EXPECT_TRUE(rumbled.empty());
    } else {
      EXPECT_EQ(chase.GetShakeCount(), 1);
      const float expected[7] = {c.effect, c.effect * 1.2f, 2.0f * c.effect, 2.0f * c.effect, 0, 0, 1};
      ASSERT_EQ(rumbled.size(), 7u);
      for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(rumbled[i], expected[i]) << i;
    }
    cameras.ForgetTrackable(&followed);
  }
}

// The debris keys describe one piece; an explosion throws up to ten of them, turned at random,
// upward, at speeds from the range, starting the start distance out. A derived explosion
// throws its base's pieces; a piece without a model is not thrown.
TEST_F(OrdnanceWorld, ExplosionsThrowTheirDebris) {
  constexpr uint32_t kNumChunks = 0xF54F2869, kChunkGeometryName = 0xDA328455,
                     kChunkPhysics = 0xC8E32DC3, kChunkOmega = 0x166F6939,
                     kChunkTrailEffect = 0x94F0544B, kChunkSpeed = 0x945D1D15,
                     kChunkStartDistance = 0xCD61E401, kChunkTerrainCollisions = 0x0A157BE2;
  geometry_test::ClearFixtures();
  ASSERT_TRUE(ChunkClusterManager::Create());
  geometry_test::FileGameModel("shard", geometry_test::Box({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}));
  ReadClassChunk<ExplosionClass>(
      "expc", {Base("explosion"), Type("burst"), Prop(kNumChunks, "268"),  // 268: 12
               Prop(kChunkGeometryName, "shard"), Prop(kChunkOmega, "1 2 3"),
               Prop(kChunkTerrainCollisions, "259"), Prop(kChunkTrailEffect, "a"),
               Prop(kChunkTrailEffect, "b"), Prop(kChunkTrailEffect, "c"),
               Prop(kChunkTrailEffect, "d"), Prop(kChunkSpeed, "10 20"),
               Prop(kChunkStartDistance, "1")});
  ReadClassChunk<ExplosionClass>("expc", {Base("burst"), Type("burst2")});
  ExplosionClass* burst = ExplosionClass::Find(VekHash("burst").Get());
  ASSERT_NE(burst, nullptr);
  const ChunkDescriptor& piece = burst->chunk;
  EXPECT_EQ(burst->chunkCount, 12);
  EXPECT_EQ(piece.model, GameModel::Find(VekHash("shard").Get()));
  ASSERT_NE(piece.primitive, nullptr);  // no "shard0": a sphere round the model's box
  EXPECT_EQ(piece.spin, (VekVector3{1, 2, 3}));
  EXPECT_EQ(piece.bounceAllowance, 3);
  const uint32_t trails[3] = {VekHash("a").Get(), VekHash("b").Get(), VekHash("c").Get()};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(piece.trails[i], trails[i]) << i;  // "d": no slot left
  const struct {
    const char* name;
    int32_t kind;
  } kinds[] = {{"full", ChunkDescriptor::kFullRigid}, {"static", ChunkDescriptor::kStatic},
               {"anything", ChunkDescriptor::kSimpleRigid}, {"simple", ChunkDescriptor::kSimpleRigid}};
  for (const auto& k : kinds) {
    burst->SetProperty(kChunkPhysics, k.name);
    EXPECT_EQ(piece.kind, k.kind) << k.name;
  }

  const ExplosionClass* derived = ExplosionClass::Find(VekHash("burst2").Get());
  ASSERT_NE(derived, nullptr);
  EXPECT_EQ(derived->chunk.model, piece.model);
  const VekVector3 at{0, 5, 0};
  derived->CreateExplosion(at, DamageOwner{}, false);
  ChunkCluster& cluster = ChunkClusterManager::GetInstance()->GetCluster(0);
  for (int i = 0; i < ExplosionClass::kMaxChunks; ++i) {
    SCOPED_TRACE(i);
    const Chunk& thrown = cluster.GetChunk(i);
    ASSERT_TRUE(thrown.IsLive());
    const VekVector3 v = thrown.GetVelocity();
    EXPECT_GT(v.y, 0.0f);
    EXPECT_GE(Length(v), 10.0f - 1e-4f);
    EXPECT_LE(Length(v), 20.0f + 1e-4f);
    const VekVector3 out = VekVector3(thrown.GetMatrix().GetTranslation()) - at;
    EXPECT_NEAR(Length(out), 1.0f, 1e-4f);
    EXPECT_NEAR(DotProduct(Normalize(out), Normalize(v)), 1.0f, 1e-4f);
  }
  ChunkClusterManager::Destroy();
  ASSERT_TRUE(ChunkClusterManager::Create());
  burst->SetProperty(kChunkGeometryName, "missing");
  burst->CreateExplosion(at, DamageOwner{}, false);
  for (int c = 0; c < ChunkClusterManager::kClusterCount; ++c) {
    EXPECT_FALSE(ChunkClusterManager::GetInstance()->GetCluster(c).GetChunk(0).IsLive()) << c;
  }
  ChunkClusterManager::Destroy();
  geometry_test::ClearFixtures();
}

// A flash lights the world through the light system: its omni light is active from the start,
// at its sphere and colour, fades toward black with the frames that run its task, and leaves
// the light system when its time is up and the scheduler deletes it.
TEST(LightFlash, LightsTheWorldFadingToBlackAndEnds) {
  Thread::Reset();
  const uint8_t colour[4] = {255, 128, 0, 255};
  auto* flash = new LightFlash(VekVector3(1, 2, 3), 5.0f, colour, 0.5f);
  ASSERT_EQ(VuvLight::s_List.GetCount(), 1);
  EXPECT_EQ(static_cast<const VuvLight*>(VuvLight::s_List.GetFirst()), &flash->GetLight());
  EXPECT_TRUE(flash->GetLight().IsActive());
  EXPECT_EQ(flash->GetLight().GetPosition(), VekVector3(1, 2, 3));
  EXPECT_FLOAT_EQ(flash->GetLight().GetRadius(), 5.0f);
  EXPECT_FLOAT_EQ(flash->GetLight().GetColor().r, 1.0f);
  Thread::UpdateAll(0.25f, true, false);
  EXPECT_EQ(flash->GetLightColor(), VuvColor(128, 64, 0, 255));  // half way to black
  EXPECT_FLOAT_EQ(flash->GetLight().GetColor().r, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(flash->GetLight().GetColor().g, 64.0f / 255.0f);
  Thread::UpdateAll(0.25f, true, false);  // over: black, and gone with its light
  EXPECT_TRUE(VuvLight::s_List.IsEmpty());
  EXPECT_EQ(Thread::CurrentFrameList().GetCount(), 0);
  // A flash of no duration ends at its first frame.
  new LightFlash(VekVector3(0, 0, 0), 5.0f, colour, 0.0f);
  EXPECT_EQ(VuvLight::s_List.GetCount(), 1);
  Thread::UpdateAll(0.0f, true, false);
  EXPECT_TRUE(VuvLight::s_List.IsEmpty());
  Thread::Reset();
  MemoryPool::DestroyAll();
}

}  // namespace
