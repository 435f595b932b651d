#include "weapon/OrdnanceTowCable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "collision/CollisionBodyPrimitive.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "entity/GameHooks.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "sound/GameSoundControllable.h"
#include "support/TestGameObject.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/VehiclePools.h"
#include "vehicle/EntityWalker.h"
#include "view/CameraManager.h"
#include "weapon/Aimer.h"
#include "weapon/CableRibbon.h"
#include "weapon/OrdnanceGrapplingHook.h"
#include "weapon/WeaponCatapult.h"
#include "tests/weapon/ScenePass.h"
#include "tests/weapon/WeaponTestSupport.h"
#include "weapon/WeaponTowCable.h"
#include "support/WaterFile.h"
#include "world/VuvWater.h"

namespace {

using namespace collision_world_test;

constexpr uint32_t kTowCableVelocity = 0x32741C32;
constexpr uint32_t kCableLength = 0xD9B746B2;
constexpr uint32_t kWrappedCableLength = 0xE4C659B4;

// The ribbons that reached the renderer's interface, as bytes.
struct Drawn {
  uint32_t format;
  uint32_t vertexCount;
  std::vector<uint8_t> bytes;
};
std::vector<Drawn> gDrawn;
void Record(const CableRibbon& ribbon, pcVuvShader*) {
  gDrawn.push_back({ribbon.Format(), ribbon.vertexCount,
                    std::vector<uint8_t>(ribbon.bytes, ribbon.bytes + ribbon.vertexCount * ribbon.Stride())});
}

// Reads a plain vertex's position and alpha back from its bytes.
VekVector3 PlainPos(const Drawn& d, uint32_t i) {
  float p[3];
  std::memcpy(p, d.bytes.data() + i * 24, sizeof p);
  return VekVector3(p[0], p[1], p[2]);
}
uint8_t PlainAlpha(const Drawn& d, uint32_t i) { return d.bytes[i * 24 + 15]; }

// A walker whose wrap rule and damage the tests watch; its collision object is the test's
// body with the legs a cable takes.
class TestWalker : public EntityWalker {
 public:
  explicit TestWalker(EntityWalkerClass* definition) : EntityWalker(definition, EntityDesc()) {}
  static void* operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void* block) { ::operator delete(block); }
  const CollisionObject* GetCollisionObject() const override { return mCollision; }
  CollisionObject* GetCollisionObject() override { return mCollision; }
  void SetCollisionObject(CollisionObject* collision) { mCollision = collision; }
  int IsTowCableCollisionValid(int body, int last, int beforeLast) const override {
    wraps.push_back({body, last, beforeLast});
    return verdict;
  }
  bool ApplyDamage(const DamageDesc& desc, const VekVector3& direction, const VekVector3& point, int body,
                   uint32_t flags) override {
    scaleAtHit = Damageable::GetTeamDamageScale();
    hitBody = body;
    hitDirection = direction;
    hitPoint = point;
    return EntityWalker::ApplyDamage(desc, direction, point, body, flags);
  }
  struct Wrap {
    int body, last, beforeLast;
  };
  mutable std::vector<Wrap> wraps;
  int verdict = 1;
  float scaleAtHit = -1.0f;
  int hitBody = -99;
  VekVector3 hitDirection, hitPoint;
  CollisionObject* mCollision = nullptr;
};

// The walker's collision object answers GetEntity with the walker.
class WalkerBody : public WorldObject {
 public:
  using WorldObject::WorldObject;
  Entity* GetEntity() override { return GetGameObject(); }
};

class TowCables : public CollisionWorld {
 protected:
  void SetUp() override {
    CollisionWorld::SetUp();
    OrdnanceClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    mCable = new OrdnanceTowCableClass(VekHash("towcable").Get());
    mCable->SetProperty(kTowCableVelocity, "100");
    mLauncherClass = new WeaponTowCableClass(VekHash("towcableweapon").Get());
    mLauncherClass->ordnance = mCable;
    OrdnanceTowCable::sMemoryPool.SetCount(4);
    ASSERT_TRUE(VehiclePools::Flyer().SetCount(1));
    CableRibbon::sSubmit = &Record;
    gDrawn.clear();
    mMount.Reset();
    mAimerClass.fireWhenClamped = true;  // the launcher fires wherever it points
    mAimer = std::make_unique<Aimer>(&mAimerClass, nullptr, &mMount);
  }
  void TearDown() override {
    for (OrdnanceTowCable* c : Cables()) delete c;
    delete mLauncher;
    mAimer.reset();
    Thread::Reset();
    CableRibbon::sSubmit = &CableRibbon::SubmitToRenderer;
    GameSoundControllable::sPlayObserver = nullptr;
    GameHooks::Reset();
    mWalkerObject.reset();
    mWalker.reset();
    mWalkerClass.reset();
    CollisionWorld::TearDown();
    mFlyer.reset();
    mFlyerType.reset();
    mFlyerRoot.reset();
    OrdnanceClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    MemoryPool::DestroyAll();
    UnloadWater();
  }

  // The cables in the turn list.
  static std::vector<OrdnanceTowCable*> Cables() { return LiveOrdnance<OrdnanceTowCable>(); }
  // One turn: the cables move, then the collision task tests those still listed.
  static void Turn(float dt) {
    for (OrdnanceTowCable* c : Cables()) {
      if (!c->Update(dt)) delete c;
    }
    for (OrdnanceTowCable* c : Cables()) {
      if (c->mCollisionLink.IsLinked() && !c->CheckCollision()) c->KillOrdnance();
    }
  }

  // A flyer (with a sphere of radius 2) that carries a launcher aimed from `from` along `aim`.
  void Flyer(const VekVector3& from, const VekVector3& aim) {
    mFlyer.reset();
    mFlyerType.reset();
    mFlyerRoot = std::make_unique<EntityFlyerClass>(VekHash("flyer").Get());
    mFlyerType.reset(static_cast<EntityFlyerClass*>(mFlyerRoot->Derive(VekHash("tug").Get())));
    // A sphere of radius 2 round the flyer's origin.
    mFlyerType->SetProperty(EntityGeometryClass::kSoftCollisionPrim, "hull sphere none 0 0 0 2 0 0");
    EntityDesc place;
    place.matrix = gMatrixIdentity;
    place.matrix.SetTranslation(from);
    mFlyer.reset(static_cast<EntityFlyer*>(mFlyerType->Build(place)));
    ASSERT_NE(mFlyer, nullptr);
    mFlyer->SetTeam(2);
    mPosition = std::make_unique<TestPosition>(mFlyer.get(), &TestGameObject::DefaultClass().controls, -1);
    WeaponDesc desc;
    desc.owner = mPosition.get();
    desc.trigger = &mTrigger;
    desc.aimer = mAimer.get();
    desc.ammunition = 10;
    mLauncher = static_cast<WeaponTowCable*>(mLauncherClass->Build(desc));
    Aim(from, aim);
  }
  void Aim(const VekVector3& from, const VekVector3& aim) { mAimer->SetSoldierInfo(from, aim); }

  // A walker at the origin: legs 0 and 1 (spheres of 1 m at x = -3 and 3, y = 2) take cables,
  // the hull (body 2, above them) does not.
  void Walker() {
    mWalkerClass = std::make_unique<EntityWalkerClass>(VekHash("walker").Get());
    mWalker = std::make_unique<TestWalker>(mWalkerClass.get());
    mWalker->SetTeam(2);
    mWalker->SetMaxHealth(1000.0f);
    mWalker->SetCurHealth(1000.0f, false, nullptr);
    auto model = std::make_unique<CollisionModel>();
    VekMatrix at;
    at.Reset();
    at.SetTranslation(VekVector3(-3, 2, 0));
    model->AddBody(new CollisionBodyPrimitive(Sphere(1.0f), "leg0", at, 0));
    at.SetTranslation(VekVector3(3, 2, 0));
    model->AddBody(new CollisionBodyPrimitive(Sphere(1.0f), "leg1", at, 0));
    at.SetTranslation(VekVector3(0, 6, 0));
    model->AddBody(new CollisionBodyPrimitive(Sphere(1.5f), "hull", at, 0));
    model->SetCollisionMask(kCollisionTowCable, CollisionMask(0x3));
    models.push_back(std::move(model));
    mWalkerObject =
        std::make_unique<WalkerBody>(kCollisionRigid, models.back().get(), gVectorZero, 8.0f, mWalker.get());
    mWalker->SetCollisionObject(mWalkerObject.get());
  }

  // A cable fired by the launcher from the aimer's fire point, as the cannon makes it.
  OrdnanceTowCable* Fire() {
    OrdnanceDesc d;
    d.position = mAimer->GetFirePos();
    d.direction = mAimer->GetDir();
    d.ownerObject = mFlyer.get();
    d.team = 2;
    d.weapon = mLauncher;
    auto* cable = static_cast<OrdnanceTowCable*>(mCable->Build(d));
    if (cable != nullptr) mLauncher->SetOrdnance(cable);
    return cable;
  }
  // A cable latched on the front of leg 0.
  OrdnanceTowCable* Latched() {
    OrdnanceTowCable* cable = Fire();
    cable->Collide(mWalkerObject.get(), VekVector3(-3, 2, -1), VekVector3(0, 0, -1), 0);
    return cable;
  }

  OrdnanceTowCableClass* mCable = nullptr;
  WeaponTowCableClass* mLauncherClass = nullptr;
  WeaponTowCable* mLauncher = nullptr;
  AimerClass mAimerClass;
  VekMatrix mMount;
  std::unique_ptr<Aimer> mAimer;
  std::unique_ptr<EntityFlyerClass> mFlyerRoot;
  std::unique_ptr<EntityFlyerClass> mFlyerType;
  std::unique_ptr<EntityFlyer> mFlyer;
  std::unique_ptr<TestPosition> mPosition;
  std::unique_ptr<EntityWalkerClass> mWalkerClass;
  std::unique_ptr<TestWalker> mWalker;
  std::unique_ptr<WalkerBody> mWalkerObject;
  int8_t mTrigger = 0;
};

TEST_F(TowCables, LevelClassesDeriveFromTheRoots) {
  new OrdnanceGrapplingHookClass(VekHash("grapplinghook").Get());
  new WeaponCatapultClass(VekHash("catapult").Get());
  ReadClassChunk<OrdnanceClass>("ordc", {Base("towcable"), Type("long_cable"), Prop(kCableLength, "60")});
  ReadClassChunk<OrdnanceClass>("ordc",
                                {Base("long_cable"), Type("longer_cable"), Prop(kWrappedCableLength, "55")});
  ReadClassChunk<OrdnanceClass>("ordc", {Base("grapplinghook"), Type("hook_a"), Prop(0x5F0CE10D, "zipline")});
  ReadClassChunk<OrdnanceClass>("ordc", {Base("hook_a"), Type("hook_b")});
  ReadClassChunk<WeaponClass>("wpnc", {Base("towcableweapon"), Type("tow_gun"), Prop(0x96A1687E, "cable_out")});
  ReadClassChunk<WeaponClass>("wpnc",
                              {Base("catapult"), Type("sling"), Prop(0x90491ed6, "Arm"), Prop(0x64a37d77, "-45")});
  auto* longer = dynamic_cast<OrdnanceTowCableClass*>(OrdnanceClass::Find(VekHash("longer_cable").Get()));
  ASSERT_NE(longer, nullptr);
  EXPECT_EQ(longer->cableLength, 60.0f);
  EXPECT_EQ(longer->wrappedCableLength, 55.0f);
  auto* hookA = dynamic_cast<OrdnanceGrapplingHookClass*>(OrdnanceClass::Find(VekHash("hook_a").Get()));
  auto* hookB = dynamic_cast<OrdnanceGrapplingHookClass*>(OrdnanceClass::Find(VekHash("hook_b").Get()));
  ASSERT_NE(hookA, nullptr);
  ASSERT_NE(hookB, nullptr);
  EXPECT_EQ(hookA->pilotAnimation, VekTEMPHash("zipline"));
  EXPECT_EQ(hookB->pilotAnimation, 0u);  // a derived hook names its own animation
  auto* gun = dynamic_cast<WeaponTowCableClass*>(WeaponClass::Find(VekHash("tow_gun").Get()));
  ASSERT_NE(gun, nullptr);
  EXPECT_NE(gun->fireSound.GetID(), 0u);
  auto* sling = dynamic_cast<WeaponCatapultClass*>(WeaponClass::Find(VekHash("sling").Get()));
  ASSERT_NE(sling, nullptr);
  EXPECT_EQ(sling->armBone, VekTEMPHash("arm"));
  EXPECT_NEAR(sling->restAngle, -0.785398f, 1e-6f);

  // A level's cable type flies from a level's launcher type.
  gun->ordnance = longer;
  Flyer(VekVector3(0, 50, 0), VekVector3(0, 0, 1));
  WeaponDesc desc;
  desc.owner = mPosition.get();
  desc.trigger = &mTrigger;
  desc.aimer = mAimer.get();
  desc.ammunition = 1;
  std::unique_ptr<Weapon> launcher(gun->Build(desc));
  launcher->Select();
  mTrigger = 1;
  launcher->Update(0.1f);
  ASSERT_EQ(Cables().size(), 1u);
  EXPECT_EQ(Cables()[0]->GetClass(), longer);
  delete Cables()[0];
}

TEST_F(TowCables, ContactsByWhatTheTipStrikes) {
  struct Case {
    const char* what;
    int body;  // body of the contact; -1: a building
    bool clientShot;
    int state;           // render state after the contact
    bool launcherHolds;  // the launcher still has the cable
    bool towing;         // the flyer tows the walker
    bool alive;          // the cable survives its next update
  };
  const Case cases[] = {
      {"leg", 0, false, TowCableRenderObject::kAttached, true, true, true},
      {"hull (refuses cables)", 2, false, TowCableRenderObject::kFailed, false, false, true},
      {"body 32", 32, false, TowCableRenderObject::kFailed, false, false, true},
      {"building", -1, false, TowCableRenderObject::kFailed, false, false, true},
      {"client's own cable on a leg", 0, true, TowCableRenderObject::kFlying, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Flyer(VekVector3(0, 2, -20), VekVector3(0, 0, 1));
    Walker();
    WorldObject* building = Make(kCollisionStatic, Box(2, 2, 2), VekVector3(0, 2, -10), 3.0f);
    OrdnanceTowCable* cable = Fire();
    ASSERT_NE(cable, nullptr);
    cable->SetClientShot(c.clientShot);
    CollisionObject* struck = c.body < 0 ? static_cast<CollisionObject*>(building) : mWalkerObject.get();
    EXPECT_FALSE(cable->Collide(struck, VekVector3(-3, 2, -1), VekVector3(0, 0, -1), c.body));
    EXPECT_EQ(cable->GetRenderObject().mState, c.state);
    EXPECT_EQ(mLauncher->HasOrdnance(), c.launcherHolds);
    EXPECT_EQ(mFlyer->GetTowCableWalker() != nullptr, c.towing);
    EXPECT_EQ(cable->mCollisionLink.IsLinked(), c.clientShot);
    EXPECT_EQ(cable->Update(0.01f), c.alive);
    delete cable;
    EXPECT_FALSE(mLauncher->HasOrdnance());
    delete mLauncher;
    mLauncher = nullptr;
  }
}

TEST_F(TowCables, AnOwnerThatIsNotAFlyerLatchesWithoutALink) {
  Walker();
  TestGameObject owner;
  OrdnanceDesc d;
  d.ownerObject = &owner;
  auto* cable = static_cast<OrdnanceTowCable*>(mCable->Build(d));
  ASSERT_NE(cable, nullptr);
  cable->Collide(mWalkerObject.get(), VekVector3(-3, 2, -1), VekVector3(0, 0, -1), 0);
  EXPECT_EQ(cable->GetRenderObject().mState, TowCableRenderObject::kAttached);
  EXPECT_EQ(cable->GetWalker(), mWalker.get());
  delete cable;
}

// An attached cable whose owner or walker is gone fails at its next turn; its first point
// stays in the world where the cable took hold of the leg, even when the walker went in the
// turn of the latch itself.
TEST_F(TowCables, AnAttachedCableFailsWhenItsOwnerOrItsWalkerIsGone) {
  for (const bool ownerGone : {true, false}) {
    SCOPED_TRACE(ownerGone ? "owner gone" : "walker gone");
    Walker();
    auto owner = std::make_unique<TestGameObject>();
    OrdnanceDesc d;
    d.ownerObject = owner.get();
    auto* cable = static_cast<OrdnanceTowCable*>(mCable->Build(d));
    ASSERT_NE(cable, nullptr);
    cable->Collide(mWalkerObject.get(), VekVector3(-3, 2, -1), VekVector3(0, 0, -1), 0);
    ASSERT_EQ(cable->GetRenderObject().mState, TowCableRenderObject::kAttached);
    if (ownerGone) {
      owner.reset();
    } else {
      mWalkerObject.reset();
      mWalker.reset();
    }
    EXPECT_TRUE(cable->Update(0.01f));
    const TowCableRenderObject& ro = cable->GetRenderObject();
    EXPECT_EQ(ro.mState, TowCableRenderObject::kFailed);
    EXPECT_EQ(ro.mPoints[0].mBody, -1);
    EXPECT_NEAR(Length(ro.mPoints[0].mPoint - VekVector3(-3, 2, -1)), 0.0f, 1e-4f);
    delete cable;
  }
}

TEST_F(TowCables, PoolWithoutBlocksDropsEveryShotAndTheLauncherStaysFree) {
  Flyer(VekVector3(0, 2, -20), VekVector3(0, 0, 1));
  OrdnanceTowCable::sMemoryPool.Reset();  // no script sized the cable pool
  EXPECT_EQ(Fire(), nullptr);
  EXPECT_FALSE(mLauncher->HasOrdnance());
}

TEST_F(TowCables, TheLauncherFiresOneCableAtATime) {
  Flyer(VekVector3(0, 50, 0), VekVector3(0, 0, 1));
  mLauncher->Select();
  mTrigger = 1;
  mLauncher->Update(0.1f);
  ASSERT_EQ(Cables().size(), 1u);
  EXPECT_TRUE(mLauncher->HasOrdnance());
  EXPECT_EQ(mLauncher->GetCable(), Cables()[0]);
  for (int i = 0; i < 5; ++i) {
    mTrigger = 1;
    mLauncher->Update(0.1f);
  }
  EXPECT_EQ(Cables().size(), 1u);
  // Flown out: the cable is gone and the launcher fires again.
  for (int i = 0; i < 10; ++i) Turn(0.1f);
  EXPECT_TRUE(Cables().empty());
  EXPECT_FALSE(mLauncher->HasOrdnance());
  for (int i = 0; i < 30 && Cables().empty(); ++i) {
    mTrigger = 1;
    mLauncher->Update(0.1f);
  }
  EXPECT_EQ(Cables().size(), 1u);
}

// A launcher whose definition fires something other than a cable (a damaged level) holds none:
// it fires again, and a client world's cable event finds no cable to remove.
TEST_F(TowCables, ALauncherFiringSomethingElseHoldsNoCable) {
  auto* bolt = new OrdnanceBulletClass(VekHash("bolt").Get());
  bolt->SetProperty(kTowCableVelocity, "100");
  mLauncherClass->ordnance = bolt;
  Flyer(VekVector3(0, 50, 0), VekVector3(0, 0, 1));
  mLauncher->Select();
  for (int shot = 0; shot < 2; ++shot) {
    SCOPED_TRACE(shot);
    for (int i = 0; i < 30 && LiveOrdnance().empty(); ++i) {
      mTrigger = 1;
      mLauncher->Update(0.1f);
    }
    ASSERT_EQ(LiveOrdnance().size(), 1u);
    EXPECT_FALSE(mLauncher->HasOrdnance());
    EXPECT_EQ(mLauncher->GetCable(), nullptr);
    delete LiveOrdnance()[0];  // its life is over
  }
  GameHooks::isClientWorld = [] { return true; };
  mLauncher->KillMyCable();
  EXPECT_FALSE(mLauncher->HasOrdnance());
}

// Where the flyer is, the launcher sounds its fire sound as a cable goes out and its release
// sound as it loses one: at a failure, and when a cable that flew its length is deleted.
TEST_F(TowCables, TheLauncherIsHeardAsItsCableGoesOutAndAsItIsLost) {
  mLauncherClass->SetProperty(0x96A1687E, "cable_out");
  mLauncherClass->SetProperty(0x5EDE4703, "cable_lost");
  using Heard = std::pair<uint32_t, VekVector3>;
  static std::vector<Heard>* sHeard = nullptr;
  std::vector<Heard> heard;
  sHeard = &heard;
  GameSoundControllable::sPlayObserver = [](const GameSoundControllable& voice) {
    sHeard->push_back({voice.GetPlayingID(), voice.GetPosition()});
  };
  Flyer(VekVector3(0, 50, 0), VekVector3(0, 0, 1));
  Walker();
  mLauncher->Select();
  const auto fire = [&] {
    for (int i = 0; i < 30 && Cables().empty(); ++i) {
      mTrigger = 1;
      mLauncher->Update(0.1f);
    }
    mTrigger = 0;
  };
  fire();
  ASSERT_EQ(Cables().size(), 1u);
  // The hull refuses cables: the cable fails, falls and is gone ten seconds later.
  Cables()[0]->Collide(mWalkerObject.get(), VekVector3(0, 6, -1.5f), VekVector3(0, 0, -1), 2);
  for (int i = 0; i < 120 && !Cables().empty(); ++i) Turn(0.1f);
  EXPECT_TRUE(Cables().empty());
  fire();
  ASSERT_EQ(Cables().size(), 1u);
  for (int i = 0; i < 10 && !Cables().empty(); ++i) Turn(0.1f);  // flown out
  EXPECT_TRUE(Cables().empty());

  const uint32_t out = VekHash("cable_out").Get(), lost = VekHash("cable_lost").Get();
  const std::vector<uint32_t> want = {out, lost, out, lost};
  ASSERT_EQ(heard.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(heard[i].first, want[i]) << i;
    EXPECT_EQ(heard[i].second, VekVector3(0, 50, 0)) << i;
  }
}

TEST_F(TowCables, FiftyMetresWithoutAHitDeleteTheCableWithoutAFall) {
  Flyer(VekVector3(0, 50, 0), VekVector3(0, 0, 1));
  OrdnanceTowCable* cable = Fire();
  ASSERT_NE(cable, nullptr);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(cable->Update(0.1f));  // 10 m a turn
  }
  EXPECT_EQ(cable->GetRenderObject().mState, TowCableRenderObject::kFlying);
  EXPECT_FALSE(cable->Update(0.1f));  // 60 m out
  EXPECT_EQ(cable->GetRenderObject().ActiveCount(), 0);
  delete cable;
  EXPECT_FALSE(mLauncher->HasOrdnance());
}

TEST_F(TowCables, AFailedCableFallsFromTheLauncherEndToTheGroundAndGoesAfterTenSeconds) {
  Make(kCollisionStatic, Box(100, 1, 100), VekVector3(0, -1, 0), 150.0f);  // ground, top at y = 0
  WorldObject* wall = Make(kCollisionStatic, Box(10, 20, 1), VekVector3(0, 10, 31), 25.0f);
  ASSERT_TRUE(CollisionManager::AddStaticBody(objects[objects.size() - 2].get()));
  ASSERT_TRUE(CollisionManager::AddStaticBody(wall));
  Flyer(VekVector3(0, 10, 0), VekVector3(0, 0, 1));
  OrdnanceTowCable* cable = Fire();
  ASSERT_NE(cable, nullptr);
  for (int i = 0; i < 8 && cable->GetRenderObject().mState == TowCableRenderObject::kFlying; ++i) Turn(0.1f);
  const TowCableRenderObject& ro = cable->GetRenderObject();
  ASSERT_EQ(ro.mState, TowCableRenderObject::kFailed);
  EXPECT_FALSE(mLauncher->HasOrdnance());  // free at once
  ASSERT_EQ(ro.ActiveCount(), 2);          // the tip at the wall, the launcher point
  EXPECT_NEAR(ro.mPoints[0].mPoint.z, 30.0f, 1e-3f);
  EXPECT_EQ(ro.mPoints[1].mPoint, VekVector3(0, 10, 0));
  EXPECT_NEAR(ro.mPoints[0].mFloor, 0.05f, 1e-4f);
  EXPECT_NEAR(ro.mPoints[1].mFloor, 0.05f, 1e-4f);

  // The launcher end drops first; the tip waits until that end falls faster than 4 m/s.
  int updates = 0;
  do {
    ASSERT_TRUE(cable->Update(0.1f));
    ++updates;
    if (ro.mPoints[1].mFallSpeed > -4.0f) {
      EXPECT_EQ(ro.mPoints[0].mPoint.y, 10.0f) << updates;
    }
  } while (ro.mPoints[1].mFallSpeed > -4.0f);
  EXPECT_EQ(updates, 5);
  EXPECT_LT(ro.mPoints[0].mPoint.y, 10.0f);
  // Both lie on the ground, 0.05 above it, until the tenth second.
  while (updates < 99) {
    ASSERT_TRUE(cable->Update(0.1f)) << updates;
    ++updates;
  }
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(ro.mPoints[i].mPoint.y, 0.05f, 1e-4f) << i;
  EXPECT_FALSE(cable->Update(0.1f));  // past 10 s
  delete cable;
}

TEST_F(TowCables, WrapsAroundTheLegsUntilTheThirteenthPointTripsTheWalker) {
  Flyer(VekVector3(20, 2, 0), VekVector3(-1, 0, 0));
  Walker();
  // The view on the flyer eases in again whenever the flyer takes or lets go of a walker.
  CameraManager::Create(1);
  CameraManager& cameras = CameraManager::Instance();
  cameras.Chase(mFlyer.get(), 0);
  ChaseCamera& chase = cameras.GetChaseCamera(0);
  chase.SetTimeSinceChange(1.0f);
  OrdnanceTowCable* cable = Latched();
  EXPECT_EQ(chase.GetTimeSinceChange(), 0.0f);
  chase.SetTimeSinceChange(1.0f);
  const TowCableRenderObject& ro = cable->GetRenderObject();
  ASSERT_EQ(ro.ActiveCount(), 1);
  EXPECT_EQ(ro.mPoints[0].mBody, 0);
  EXPECT_NEAR(ro.mPoints[0].mPoint.z, -1.0f, 1e-5f);  // in the leg's frame

  // The cable from leg 0 to the flyer east of the walker passes leg 1; the contact with leg
  // 0 itself, where it starts, is ignored.
  ASSERT_TRUE(cable->Update(0.1f));
  ASSERT_EQ(ro.ActiveCount(), 2);
  EXPECT_EQ(ro.mPoints[1].mBody, 1);
  ASSERT_EQ(mWalker->wraps.size(), 1u);
  EXPECT_EQ(mWalker->wraps[0].body, 1);
  EXPECT_EQ(mWalker->wraps[0].last, 0);
  EXPECT_EQ(mWalker->wraps[0].beforeLast, -1);
  EXPECT_EQ(ro.mState, TowCableRenderObject::kAttached);

  // The flyer circles from side to side: every turn wraps the other leg.
  for (int n = 2; n < TowCableRenderObject::kMaxPoints; ++n) {
    const float side = n % 2 == 0 ? -20.0f : 20.0f;
    Aim(VekVector3(side, 2, 0), VekVector3(side > 0 ? -1.0f : 1.0f, 0, 0));
    ASSERT_TRUE(cable->Update(0.1f));
    ASSERT_EQ(ro.ActiveCount(), n + 1) << n;
  }
  EXPECT_EQ(mWalker->wraps.back().body, 0);  // the twelfth wrap: onto leg 0 from leg 1, after leg 0
  EXPECT_EQ(mWalker->wraps.back().last, 1);
  EXPECT_EQ(mWalker->wraps.back().beforeLast, 0);
  EXPECT_TRUE(mLauncher->HasOrdnance());
  EXPECT_EQ(mFlyer->GetTowCableWalker(), mWalker.get());
  gDrawn.clear();
  cable->Render(0, 1.0f, 0);
  EXPECT_TRUE(gDrawn.empty());  // about to trip: nothing is drawn

  // The trip: the flyer lets go, the launcher is free, and the walker takes its maximum
  // health every turn with friendly fire fully on for the hit.
  Damageable::SetTeamDamageScale(0.0f);
  ASSERT_TRUE(cable->Update(0.1f));
  EXPECT_EQ(ro.mState, TowCableRenderObject::kTripped);
  EXPECT_EQ(mFlyer->GetTowCableWalker(), nullptr);
  EXPECT_EQ(chase.GetTimeSinceChange(), 0.0f);
  cameras.ForgetTrackable(mFlyer.get());
  cameras.SetNumCameras(0);
  CameraManager::Create(0);
  EXPECT_FALSE(mLauncher->HasOrdnance());
  EXPECT_EQ(cable->GetWeapon(), nullptr);
  EXPECT_EQ(mWalker->GetCurHealth(), 1000.0f);  // the trip turn itself deals nothing yet
  // Each turn's hit lands on point k = (13 - 1) x r, r the next random float, from the
  // direction of that point from its leg's centre. Both shared generators start from the same
  // state here.
  const uint32_t sim = VekRandom::_Sim.GetState(), global = VekRandom::_Global.GetState();
  for (int turn = 0; turn < 2; ++turn) {
    SCOPED_TRACE(turn);
    mWalker->SetCurHealth(1000.0f, false, nullptr);
    mWalker->scaleAtHit = -1.0f;
    const uint32_t seed = turn == 0 ? 7u : 9u;  // k = 10 on leg 0, then k = 1 on leg 1
    VekRandom::_Sim.SetState(seed);
    VekRandom::_Global.SetState(seed);
    const int k = int(12.0f * VekRandom(seed).GetFloat());
    ASSERT_TRUE(cable->Update(0.1f));
    EXPECT_EQ(mWalker->scaleAtHit, 1.0f);
    EXPECT_EQ(Damageable::GetTeamDamageScale(), 0.0f);
    EXPECT_LE(mWalker->GetCurHealth(), 0.0f);
    const TowCableAttachPoint& p = ro.mPoints[k];
    EXPECT_EQ(mWalker->hitBody, p.mBody);
    const VekVector3 legCentre(p.mBody == 0 ? -3.0f : 3.0f, 2.0f, 0.0f);
    EXPECT_NEAR(Length(mWalker->hitPoint - (legCentre + p.mPoint)), 0.0f, 1e-4f);
    EXPECT_NEAR(Length(mWalker->hitDirection - Normalize(p.mPoint)), 0.0f, 1e-5f);
  }
  VekRandom::_Sim.SetState(sim);
  VekRandom::_Global.SetState(global);
  Damageable::SetTeamDamageScale(1.0f);
  delete cable;
}

// A point a wrap adds leaves along the cable: its tangents are half the curve's derivative where
// the cable touched the leg. Then the cable settles round the leg: every turn the point moves at
// 30 m/s at most toward the leg's cable offset (its centre here) at the height it touched, its
// arriving tangent shrinks as fast, and the first point, where the cable took hold, stays put.
TEST_F(TowCables, AWrappedPointLeavesAlongTheCableAndSettlesRoundItsLeg) {
  Flyer(VekVector3(20, 2, 0), VekVector3(-1, 0, 0));
  Walker();
  OrdnanceTowCable* cable = Latched();
  const VekHermiteVector3 h = cable->LauncherCurve();
  ASSERT_TRUE(cable->Update(0.1f));
  const TowCableRenderObject& ro = cable->GetRenderObject();
  ASSERT_EQ(ro.ActiveCount(), 2);
  const TowCableAttachPoint first = ro.mPoints[0], wrapped = ro.mPoints[1];
  ASSERT_EQ(wrapped.mBody, 1);
  // Where along the curve the contact with leg 1 (centred at (3, 2, 0)) lies.
  const VekVector3 contact = VekVector3(3, 2, 0) + wrapped.mAnchor;
  float along = 0.0f, nearest = 1e9f;
  for (int k = 0; k <= 10000; ++k) {
    const float u = float(k) / 10000.0f;
    const float distance = Length(h.Evaluate(u) - contact);
    if (distance < nearest) {
      nearest = distance;
      along = u;
    }
  }
  ASSERT_LT(nearest, 0.01f);
  const VekVector3 leaving = 0.5f * h.Derivative(along);
  EXPECT_LT(Length(wrapped.mTangentIn - leaving), 0.01f * Length(leaving));
  EXPECT_EQ(wrapped.mTangentOut, wrapped.mTangentIn);

  const float dt = 0.01f, step = 30.0f * dt;
  ASSERT_TRUE(cable->Update(dt));
  ASSERT_EQ(ro.ActiveCount(), 2);
  EXPECT_EQ(ro.mPoints[0].mPoint, first.mPoint);
  const VekVector3 toward = VekVector3(0.0f, wrapped.mPoint.y, 0.0f) - wrapped.mPoint;
  ASSERT_GT(Length(toward), step);
  EXPECT_NEAR(Length(ro.mPoints[1].mPoint - (wrapped.mPoint + toward * (step / Length(toward)))), 0.0f, 1e-5f);
  EXPECT_NEAR(Length(ro.mPoints[1].mTangentIn), Length(wrapped.mTangentIn) - step, 1e-4f);
  EXPECT_EQ(ro.mPoints[1].mTangentOut, wrapped.mTangentOut);
  delete cable;
}

TEST_F(TowCables, ContactsWithTheHullOrAForbiddenWrapFail) {
  struct Case {
    const char* what;
    VekVector3 launcher, aim;
    int verdict;
    int state;
    int points;
  };
  const Case cases[] = {
      {"the hull refuses cables", VekVector3(9, 18, 3), Normalize(VekVector3(-3, -4, -1)), 1,
       TowCableRenderObject::kFailed, 2},
      {"the walker forbids the wrap", VekVector3(20, 2, 0), VekVector3(-1, 0, 0), -1,
       TowCableRenderObject::kFailed, 2},
      {"the walker ignores the contact", VekVector3(20, 2, 0), VekVector3(-1, 0, 0), 0,
       TowCableRenderObject::kAttached, 1},
      // Back through leg 0, where the cable is fixed: not even asked (a forbidding walker).
      {"a contact on the last point's body", VekVector3(-3, 2, 20), VekVector3(0, 0, -1), -1,
       TowCableRenderObject::kAttached, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Flyer(c.launcher, c.aim);
    Walker();
    mWalker->verdict = c.verdict;
    OrdnanceTowCable* cable = Latched();
    ASSERT_TRUE(cable->Update(0.1f));
    EXPECT_EQ(cable->GetRenderObject().mState, c.state);
    EXPECT_EQ(cable->GetRenderObject().ActiveCount(), c.points);  // a failure adds the launcher point
    EXPECT_EQ(mLauncher->HasOrdnance(), c.state == TowCableRenderObject::kAttached);
    for (const TestWalker::Wrap& wrap : mWalker->wraps) EXPECT_NE(wrap.body, 0);
    delete cable;
    delete mLauncher;
    mLauncher = nullptr;
  }
}

// The events the host world sends, as the network game receives them.
struct Event {
  bool connect;
  GameObject* owner;
  Weapon* weapon;
  int body;
  GameObject* walker;
  uint64_t players;
};
std::vector<Event> gEvents;
bool gClientWorld = false;

TEST_F(TowCables, TheHostTellsTheClientsOfTheLatchAndTheEnd) {
  gEvents.clear();
  gClientWorld = false;
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return gClientWorld; };
  OrdnanceTowCable::sConnectEvent = [](GameObject* owner, Weapon* weapon, const VekVector3&, const VekVector3&,
                                       int body, GameObject* walker, uint64_t players) {
    gEvents.push_back({true, owner, weapon, body, walker, players});
  };
  OrdnanceTowCable::sDestroyEvent = [](GameObject* owner, Weapon* weapon, uint64_t players) {
    gEvents.push_back({false, owner, weapon, -1, nullptr, players});
  };
  Flyer(VekVector3(0, 2, -20), VekVector3(0, 0, 1));
  Walker();
  OrdnanceTowCable* cable = Latched();
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_TRUE(gEvents[0].connect);
  EXPECT_EQ(gEvents[0].owner, mFlyer.get());
  EXPECT_EQ(gEvents[0].weapon, mLauncher);
  EXPECT_EQ(gEvents[0].body, 0);
  EXPECT_EQ(gEvents[0].walker, mWalker.get());
  EXPECT_EQ(gEvents[0].players, ~uint64_t(0));
  delete cable;
  ASSERT_EQ(gEvents.size(), 2u);
  EXPECT_FALSE(gEvents[1].connect);
  EXPECT_EQ(gEvents[1].weapon, mLauncher);

  // A client world sends nothing; the host's destroy event takes its cable away.
  gClientWorld = true;
  cable = Latched();
  EXPECT_EQ(gEvents.size(), 2u);
  EXPECT_TRUE(mLauncher->HasOrdnance());
  mLauncher->KillMyCable();
  EXPECT_FALSE(mLauncher->HasOrdnance());
  EXPECT_TRUE(Cables().empty());
  EXPECT_EQ(mFlyer->GetTowCableWalker(), nullptr);
  EXPECT_EQ(gEvents.size(), 2u);
  OrdnanceTowCable::sConnectEvent = nullptr;
  OrdnanceTowCable::sDestroyEvent = nullptr;
}

TEST_F(TowCables, OnePointAllowsFiftyMetresAndAWrappedCableFortyFive) {
  struct Case {
    bool wrapped;
    float length;
    bool fails;
  };
  const Case cases[] = {{false, 48.0f, false}, {false, 52.0f, true}, {true, 43.0f, false}, {true, 47.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Flyer(VekVector3(20, 2, 0), VekVector3(-1, 0, 0));
    Walker();
    OrdnanceTowCable* cable = Latched();
    const TowCableRenderObject& ro = cable->GetRenderObject();
    VekVector3 from(-3, 2, -1);
    VekVector3 away(0, 0, -1);
    if (c.wrapped) {
      ASSERT_TRUE(cable->Update(0.1f));
      ASSERT_EQ(ro.ActiveCount(), 2);
      // The new point settles at the leg's centre and its tangents die away.
      Aim(VekVector3(23, 2, 0), VekVector3(-1, 0, 0));
      for (int i = 0; i < 15; ++i) ASSERT_TRUE(cable->Update(0.1f));
      ASSERT_EQ(ro.ActiveCount(), 2);
      from = VekVector3(3, 2, 0);
      away = VekVector3(1, 0, 0);
    }
    Aim(from + away * c.length, -away);
    ASSERT_TRUE(cable->Update(0.1f));
    EXPECT_EQ(ro.mState, c.fails ? TowCableRenderObject::kFailed : TowCableRenderObject::kAttached);
    delete cable;
    delete mLauncher;
    mLauncher = nullptr;
  }
}

TEST_F(TowCables, TheRenderSphereCoversTheFlyerTheWalkerAndEveryPoint) {
  Flyer(VekVector3(20, 2, 0), VekVector3(-1, 0, 0));
  Walker();
  OrdnanceTowCable* cable = Latched();
  ASSERT_TRUE(cable->Update(0.1f));
  ASSERT_EQ(cable->GetRenderObject().ActiveCount(), 2);
  const VekVector3 centre = cable->GetRenderPos();
  const float r = cable->GetRenderRadius();
  EXPECT_LE(Length(VekVector3(20, 2, 0) - centre) + 2.0f, r + 1e-4f);  // the flyer's sphere
  EXPECT_LE(Length(centre) + 8.0f, r + 1e-4f);                         // the walker's sphere
  for (const TowCableAttachPoint& p : cable->GetRenderObject().mPoints) {
    if (p.mActive) {
      EXPECT_LE(Length(p.mWorldPoint - centre), r);
    }
  }
  delete cable;
}

// ---- drawing ----------------------------------------------------------------------------------

// Little-endian writers for the expected vertex bytes.
void PutF(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(bits >> (8 * i)));
}
void PutI16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((v >> 8) & 0xFF));
}

class CableDrawing : public TowCables {
 protected:
  void SetUp() override {
    TowCables::SetUp();
    mCaps = VuvRenderer::pcGetRenderCaps();
    VekMatrix identity;
    identity.Reset();
    mCamera.SetMatrix(identity);  // at the origin, looking down -Z
    VuvRenderer::SetCamera(&mCamera);
  }
  void TearDown() override {
    VuvRenderer::SetCamera(nullptr);
    VuvRenderer::pcSetRenderCaps(mCaps);
    TowCables::TearDown();
  }
  static void GeometryMode(uint32_t mode) {
    RenderCapsT caps = VuvRenderer::pcGetRenderCaps();
    caps.geometry = mode;
    VuvRenderer::pcSetRenderCaps(caps);
  }
  VuvCamera mCamera;
  RenderCapsT mCaps;
};

TEST_F(CableDrawing, OneShortSegmentInBothLayouts) {
  // A straight metre along X: two samples, the ribbon's side is -Y for a camera looking down -Z.
  const VekHermiteVector3 h(gVectorZero, gVectorUnitX, gVectorUnitX, gVectorUnitX, 1.0f);
  const VekVector3 corners[4] = {{0, -0.05f, 0}, {0, 0.05f, 0}, {1, -0.05f, 0}, {1, 0.05f, 0}};
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

  GeometryMode(0);
  OrdnanceTowCable::RenderHermiteSegment(h, 1.0f);
  std::vector<uint8_t> plain;
  for (int i = 0; i < 4; ++i) {
    PutF(plain, corners[i].x);
    PutF(plain, corners[i].y);
    PutF(plain, corners[i].z);
    plain.insert(plain.end(), {0, 0, 0, 255});  // black, full alpha
    PutF(plain, uv[i][0]);
    PutF(plain, uv[i][1]);
  }
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_EQ(gDrawn[0].format, 0x282u);
  EXPECT_EQ(gDrawn[0].vertexCount, 4u);
  EXPECT_EQ(gDrawn[0].bytes, plain);

  // Compressed: positions in the box widened by 0.05, (-0.05, -0.05, -0.05)..(1.05, 0.05, 0.05).
  GeometryMode(1);
  gDrawn.clear();
  OrdnanceTowCable::RenderHermiteSegment(h, 1.0f);
  const double lo[3] = {-0.05, -0.05, -0.05}, hi[3] = {1.05, 0.05, 0.05};
  std::vector<uint8_t> packed;
  for (int i = 0; i < 4; ++i) {
    const float p[3] = {corners[i].x, corners[i].y, corners[i].z};
    for (int a = 0; a < 3; ++a)
      PutI16(packed, int(std::trunc((p[a] - lo[a]) * 65535.0 / (hi[a] - lo[a]) - 32767.5)));
    PutI16(packed, 0);
    packed.insert(packed.end(), {0, 0, 0, 255});
    PutI16(packed, int(uv[i][0] * 2048));
    PutI16(packed, int(uv[i][1] * 2048));
  }
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_EQ(gDrawn[0].format, 0x9282u);
  EXPECT_EQ(gDrawn[0].bytes, packed);
}

TEST_F(CableDrawing, TheRendererSubmissionMakesAndReleasesOnePrimitivePerSegment) {
  // Without a device or a shader the primitive is built, filled and released (the sanitizers
  // see a leak or an overrun).
  CableRibbon::sSubmit = &CableRibbon::SubmitToRenderer;
  for (uint32_t mode : {0u, 1u}) {
    GeometryMode(mode);
    const VekVector3 t(60, 0, 0);
    OrdnanceTowCable::RenderHermiteSegment(VekHermiteVector3(gVectorZero, t, t, t, 1.0f), 1.0f);
  }
  EXPECT_TRUE(gDrawn.empty());
}

TEST_F(CableDrawing, OneSampleEveryTwoMetresFromTwoToTwentyFive) {
  struct Case {
    float length;
    uint32_t samples;
  };
  const Case cases[] = {{1.0f, 2}, {3.9f, 2}, {10.0f, 5}, {50.0f, 25}, {80.0f, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const VekVector3 t(c.length, 0, 0);  // a straight line of that length
    gDrawn.clear();
    OrdnanceTowCable::RenderHermiteSegment(VekHermiteVector3(gVectorZero, t, t, t, 1.0f), 1.0f);
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_EQ(gDrawn[0].vertexCount, 2 * c.samples);
    EXPECT_NEAR(PlainPos(gDrawn[0], 2 * c.samples - 1).x, c.length, 1e-3f);  // the last sample at the end
  }
}

TEST_F(CableDrawing, ATangentAlongTheViewTakesTheCamerasUpAxis) {
  // A camera looking straight down: its up axis is +Z.
  mCamera.SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitZ, gVectorUnitY, VekVector3(0, 10, 0)));
  const VekVector3 down(0, -1, 0);
  OrdnanceTowCable::RenderHermiteSegment(VekHermiteVector3(gVectorZero, down, down, down, 1.0f), 1.0f);
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_EQ(PlainPos(gDrawn[0], 0), VekVector3(0, 0, 0.05f));
  EXPECT_EQ(PlainPos(gDrawn[0], 1), VekVector3(0, 0, -0.05f));
}

TEST_F(CableDrawing, TheFlyingCableEndsAtTheLauncherAlongMinusFifteenTimesTheAim) {
  struct Case {
    VekVector3 aim;
    VekVector3 side;  // normalise(view x -15 aim), for the view -Z
  };
  const Case cases[] = {{gVectorUnitX, gVectorUnitY}, {gVectorUnitY, -gVectorUnitX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aim.x);
    Flyer(VekVector3(0, 5, 0), c.aim);
    OrdnanceTowCable* cable = Fire();
    ASSERT_TRUE(cable->Update(0.1f));  // the tip 10 m out along the aim
    gDrawn.clear();
    cable->Render(0, 1.0f, 0);
    ASSERT_EQ(gDrawn.size(), 1u);
    const Drawn& d = gDrawn[0];
    const uint32_t last = d.vertexCount - 2;
    EXPECT_LT(Length(PlainPos(d, 0) + PlainPos(d, 1) - 2.0f * cable->GetPosition()), 1e-4f);
    EXPECT_LT(Length(PlainPos(d, last) + PlainPos(d, last + 1) - VekVector3(0, 10, 0)), 1e-4f);
    EXPECT_LT(Length(PlainPos(d, last) - PlainPos(d, last + 1) - 0.1f * c.side), 1e-5f);
    delete cable;
    delete mLauncher;
    mLauncher = nullptr;
  }
}

// A flying cable is drawn by the frame's scene: the view sees its render sphere, kept round the
// flyer and the tip, and the pass draws the launcher segment; deleted, it leaves the scene.
TEST_F(CableDrawing, AFlyingCableIsDrawnByTheScene) {
  ScenePass scene(VekVector3(5, 5, 40));
  Flyer(VekVector3(0, 5, 0), gVectorUnitX);
  OrdnanceTowCable* cable = Fire();
  ASSERT_TRUE(cable->Update(0.1f));
  gDrawn.clear();
  scene.Draw();
  EXPECT_EQ(gDrawn.size(), 1u);
  delete cable;
  gDrawn.clear();
  scene.Draw();
  EXPECT_TRUE(gDrawn.empty());
}

TEST_F(CableDrawing, AFailedCableFadesFromEightToTenSeconds) {
  struct Case {
    float failTime;
    uint8_t alpha;
  };
  const Case cases[] = {{4.0f, 255}, {8.0f, 255}, {9.0f, 127}, {9.5f, 63}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failTime);
    Flyer(VekVector3(0, 5, 0), gVectorUnitZ);
    WorldObject* building = Make(kCollisionStatic, Box(2, 2, 2), VekVector3(0, 5, 10), 3.0f);
    OrdnanceTowCable* cable = Fire();
    ASSERT_TRUE(cable->Update(0.05f));
    cable->Collide(building, VekVector3(0, 5, 8), VekVector3(0, 0, -1), 0);
    for (int i = 0; i < int(c.failTime * 4.0f + 0.5f); ++i) ASSERT_TRUE(cable->Update(0.25f));
    gDrawn.clear();
    cable->Render(0, 1.0f, 0);
    ASSERT_EQ(gDrawn.size(), 1u);  // the chain only: a failed cable has no launcher segment
    EXPECT_EQ(PlainAlpha(gDrawn[0], 0), c.alpha);
    delete cable;
    delete mLauncher;
    mLauncher = nullptr;
  }
}

}  // namespace
