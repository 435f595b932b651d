#pragma once
// A game object kind for tests: TestObjectClass derives and builds like any kind (from a small
// fixed pool), TestGameObject keeps a matrix, a velocity and what the tests hand it (a collision
// object, a driver position), and records the instance properties and Init it receives.

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "collision/CollisionObject.h"
#include "core/VekHash.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/EntityDesc.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"

class TestGameObject;
class Trackable;

class TestObjectClass : public GameObjectClass {
 public:
  static constexpr uint32_t rttiHashTestObjectClass = VekHash("TestObjectClass").Get();
  static constexpr int kPoolSize = 2;

  explicit TestObjectClass(uint32_t typeId = VekHash("testobject").Get())
      : GameObjectClass(typeId) {}
  TestObjectClass(TestObjectClass* base, uint32_t typeId)
      : GameObjectClass(base, typeId), controls(&base->controls), soldierType(base->soldierType) {}

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashTestObjectClass || GameObjectClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashTestObjectClass; }
  const char* GetDerivedRttiName() const override { return "TestObjectClass"; }
  EntityClass* Derive(uint32_t typeId) override {
    return new (std::nothrow) TestObjectClass(this, typeId);
  }
  // From a pool of kPoolSize objects shared by every test definition; null when it is full.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override {
    if (!controls.SetProperty(hash, value, nullptr)) GameObjectClass::SetProperty(hash, value);
  }
  int GetSoldierType() const override { return soldierType; }
  void MakeCommandVehicle() { SetNeutralWhenEmpty(false); }

  ControllableClass controls;
  int soldierType = 6;
  Trackable* trackable = nullptr;  // what the drivers of its objects answer as camera target
  int postReadSetups = 0;
  void PostReadSetup() override { ++postReadSetups; }

  // The objects Build made; cleared (and destroyed) by ClearPool.
  static std::vector<std::unique_ptr<TestGameObject>>& Pool() {
    static std::vector<std::unique_ptr<TestGameObject>> pool;
    return pool;
  }
  static void ClearPool() { Pool().clear(); }
};

// A driver position of a test object.
class TestPosition : public Controllable {
 public:
  TestPosition(GameObject* owner, const ControllableClass* settings, int playerIndex)
      : Controllable(settings, playerIndex), mOwner(owner) {}
  GameObject* GetGameObject() override { return mOwner; }
  const GameObject* GetGameObject() const override { return mOwner; }
  Entity* GetEntity() override { return mOwner; }
  const Entity* GetEntity() const override { return mOwner; }
  const VekMatrix& GetMatrix() const override;
  bool ExitRemote() override {
    ++exitRemotes;
    return true;
  }
  void Kill() override {
    ++kills;
    Controllable::Kill();
  }
  void SetPilotInfo(const VekMatrix& seat, const VekVector3&, uint32_t animation, bool, float,
                    float, float, float) override {
    lastSeat = seat;
    lastAnimation = animation;
    ++pilotInfos;
  }
  Trackable* GetTrackable() override { return trackable; }
  bool HasFired() const override { return fired; }
  const ControllableClass* GetControllableClass() const override { return definition; }
  ControllableClass* GetControllableClass() override { return definition; }
  Trackable* trackable = nullptr;
  ControllableClass* definition = nullptr;  // what GetControllableClass answers
  bool fired = false;  // what HasFired answers
  int exitRemotes = 0;
  int kills = 0;
  int pilotInfos = 0;
  VekMatrix lastSeat;
  uint32_t lastAnimation = 0;

 private:
  GameObject* mOwner;
};

class TestGameObject : public GameObject {
 public:
  explicit TestGameObject(TestObjectClass* definition = &DefaultClass(),
                          const EntityDesc& desc = EntityDesc())
      : GameObject(definition, desc), matrix(desc.matrix) {}

  // One definition for the tests that only need some game object.
  static TestObjectClass& DefaultClass() {
    static TestObjectClass definition(VekHash("test_default_object").Get());
    return definition;
  }

  const VekMatrix& GetMatrix() const override { return matrix; }
  void SetMatrix(const VekMatrix& m) override { matrix = m; }
  const VekVector3& GetVelocity() const override { return velocity; }
  void SetVelocity(const VekVector3& v) override { velocity = v; }
  float GetMaxSpeed() const override { return 10.0f; }
  float GetMaxStrafe() const override { return maxStrafe; }
  int GetTargetBodyID(const VekVector3&, const VekVector3&) const override { return -1; }
  VekVector3 GetTargetPoint(const VekVector3&, const VekVector3&, int) const override {
    return matrix.GetTranslation();
  }
  const CollisionObject* GetCollisionObject() const override { return collision; }
  CollisionObject* GetCollisionObject() override { return collision; }
  const Controllable* GetControllable() const override { return driver.get(); }
  Controllable* GetControllable() override { return driver.get(); }

  void SetProperty(uint32_t hash, const char* value) override {
    properties.emplace_back(hash, value);
    GameObject::SetProperty(hash, value);
  }
  void Init() override { ++inits; }
  float GetDamageMultiplier(int body) const override { return body == 1 ? 2.0f : 1.0f; }
  void HealthChangeCallback(bool instantDeath, float healthLost) override {
    ++healthChanges;
    GameObject::HealthChangeCallback(instantDeath, healthLost);
  }

  // Gives the object its own driver position, linked first in its positions.
  TestPosition& AddDriver(int playerIndex = -1) {
    const auto* definition = static_cast<const TestObjectClass*>(GetGameObjectClass());
    driver = std::make_unique<TestPosition>(this, &definition->controls, playerIndex);
    driver->trackable = definition->trackable;
    GetControllables().Add(&driver->mPositionLink, driver.get());
    return *driver;
  }

  VekMatrix matrix;
  VekVector3 velocity{0.0f, 0.0f, 0.0f};
  float maxStrafe = 5.0f;
  CollisionObject* collision = nullptr;
  std::unique_ptr<TestPosition> driver;
  std::vector<std::pair<uint32_t, std::string>> properties;
  int inits = 0;
  int healthChanges = 0;
};

inline const VekMatrix& TestPosition::GetMatrix() const { return mOwner->GetMatrix(); }

inline Entity* TestObjectClass::Build(const EntityDesc& desc) {
  if (static_cast<int>(Pool().size()) >= kPoolSize) return nullptr;
  Pool().push_back(std::make_unique<TestGameObject>(this, desc));
  return Pool().back().get();
}

// The default definition registers before any test runs. Made first inside a test, it would
// sit above that test's own definitions in the registry, and once those were gone the next
// test's definitions would be given its index again (a class index naming two definitions).
inline TestObjectClass& gTestDefaultClassAtStart = TestGameObject::DefaultClass();
