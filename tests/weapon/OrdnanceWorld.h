#pragma once
// A collision world for ordnance tests: the root bullet and explosion definitions, game objects
// with one body that shots can hit, shot descriptors, and a turn that moves every shot and
// then tests the listed ones as the collision manager's ordnance task does. One view looks
// down -Z from 60 m out, so what happens near the origin is seen.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/collision/CollisionWorldFixture.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "effects/DecalManager.h"
#include "effects/WaterEffect.h"
#include "entity/GameHooks.h"
#include "render/VuvLight.h"
#include "support/TestGameObject.h"
#include "view/CameraManager.h"
#include "weapon/ExplosionClass.h"
#include "weapon/Ordnance.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponClass.h"
#include "world/FishParticleManager.h"
#include "support/WaterFile.h"
#include "world/VuvWater.h"

namespace ordnance_world_test {

// The shots of a kind flying in the current turn list.
template <class Kind>
std::vector<Kind*> Flying() {
  std::vector<Kind*> out;
  const Thread::List& list = Thread::CurrentTurnList();
  for (const Thread::Node* n = list.GetFirstNode(); n != list.GetSentinel(); n = n->next) {
    if (auto* b = dynamic_cast<Kind*>(n->object)) out.push_back(b);
  }
  return out;
}

class OrdnanceWorld : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    CollisionWorld::SetUp();
    CameraManager::Create(1);
    // The tests count the effects in the frame list: the cameras' own task stays out of it.
    CameraManager::Instance().DeactivateThread();
    ClearShownEffects();
    DecalManager::sPointObserver = [](uint32_t classHash, const VekVector3& at, float size) {
      PointDecals().push_back({classHash, at, size});
    };
    WaterEffect::sAddObserver = [](uint32_t classId, const VekVector3& at, const VekVector3& direction) {
      WaterAdds().push_back({classId, at, direction});
    };
    LookFrom(VekVector3(0.0f, 0.0f, 60.0f));
    OrdnanceClass::UnlinkAll();
    ExplosionClass::UnlinkAll();
    new ExplosionClass("ExplosionClass", VekHash("explosion").Get());
    mBullet = new OrdnanceBulletClass(VekHash("bullet").Get());
  }
  void TearDown() override {
    for (Ordnance* b : Flying<Ordnance>()) delete b;
    VuvLight::DeinitSysLists();  // the flashes' lights, whose blocks the pools take back
    Thread::Reset();
    targets.clear();
    CollisionWorld::TearDown();
    OrdnanceClass::UnlinkAll();
    ExplosionClass::UnlinkAll();
    MemoryPool::DestroyAll();
    GameHooks::Reset();
    UnloadWater();
    ClearShownEffects();
    DecalManager::sPointObserver = nullptr;
    WaterEffect::sAddObserver = nullptr;
    FishParticleManager::Destroy();
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
  }
  // A point decal asked for: its class's name key, the centre and the half size.
  struct PointDecal {
    uint32_t typeKey;
    VekVector3 position;
    float size;
  };
  static std::vector<PointDecal>& PointDecals() {
    static std::vector<PointDecal> asked;
    return asked;
  }
  // The water effects shots and explosions asked for: class name key, place and heading.
  struct WaterAdd {
    uint32_t effectKey;
    VekVector3 position;
    VekVector3 direction;
  };
  static std::vector<WaterAdd>& WaterAdds() {
    static std::vector<WaterAdd> asked;
    return asked;
  }
  // Forgets the decals, water effects and fish that shots and explosions asked for; a fresh
  // fish pool with one type, whose task stays out of the frame list the tests count.
  static void ClearShownEffects() {
    PointDecals().clear();
    WaterAdds().clear();
    FishParticleManager::Destroy();
    FishParticleManager::Create();
    FishParticleManager::GetInstance()->DeactivateThread();
    FishParticleManager::SetNumFishTypes(1);
    FishParticleManager::SetFishType(0, 0.5f, "fish");
  }
  // The floating fish the explosions brought up.
  static std::vector<const FishParticle*> FloatingFish() {
    std::vector<const FishParticle*> out;
    FishParticleManager* fish = FishParticleManager::GetInstance();
    for (int i = 0; i < FishParticleManager::kPoolSize; ++i) {
      const FishParticle& f = fish->GetFish(i);
      if (f.IsActive() && f.GetState() == FishParticle::kFloating) out.push_back(&f);
    }
    return out;
  }
  // The view's eye, looking down -Z.
  static void LookFrom(const VekVector3& eye) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(eye);
    CameraManager::Instance().SetChaseCameraMatrix(0, m);
  }
  // A game object with health 100 and a body of the type, registered with the manager.
  template <class Kind = TestGameObject>
  Kind* Target(CollisionObjectType type, const CollisionPrimitive& shape, const VekVector3& at,
               float radius, int team = 1) {
    auto object = std::make_unique<Kind>();
    object->SetMaxHealth(100.0f);
    object->SetCurHealth(100.0f, false, nullptr);
    object->SetTeam(team);
    object->matrix.Reset();
    object->matrix.SetTranslation(at);
    collision_world_test::WorldObject* body = Make(type, shape, at, radius, object.get());
    object->collision = body;
    if (type == kCollisionStatic) {
      EXPECT_TRUE(CollisionManager::AddStaticBody(body));
    } else if (type == kCollisionTerrain || type == kCollisionWater || type == kCollisionLeafPatch) {
      EXPECT_TRUE(CollisionManager::AddStaticBody(body));
    } else {
      EXPECT_TRUE(CollisionManager::AddSoftBody(body));
    }
    Kind* raw = object.get();
    targets.push_back(std::move(object));
    return raw;
  }
  OrdnanceDesc Shot(const VekVector3& from, const VekVector3& direction, float charge = 1.0f) {
    OrdnanceDesc d;
    d.position = from;
    d.direction = direction;
    d.charge = charge;
    d.team = 2;
    d.ownerClass = &TestGameObject::DefaultClass();
    return d;
  }
  // One turn: every shot moves (and is deleted when it ends), then the collision task tests
  // the shots in its list.
  static void Turn(float dt) {
    for (Ordnance* b : Flying<Ordnance>()) {
      if (!b->Update(dt)) delete b;
    }
    for (Ordnance* b : Flying<Ordnance>()) {
      if (b->mCollisionLink.GetOwner() != nullptr && !b->CheckCollision()) b->KillOrdnance();
    }
  }
  OrdnanceBulletClass* mBullet = nullptr;
  std::vector<std::unique_ptr<TestGameObject>> targets;
};

// The same world for weapons that fire real ordnance; the weapon registry starts and ends empty.
class ArmedWorld : public OrdnanceWorld {
 protected:
  void SetUp() override {
    OrdnanceWorld::SetUp();
    WeaponClass::UnlinkAll();
  }
  void TearDown() override {
    OrdnanceWorld::TearDown();
    WeaponClass::UnlinkAll();
    WeaponCannon::sIsLocalTurn = nullptr;
    WeaponCannon::sCreateOrdnanceEvent = nullptr;
  }
};

}  // namespace ordnance_world_test
