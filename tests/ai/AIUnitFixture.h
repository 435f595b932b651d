#pragma once
// AI test units: a game object that answers the run-time class of one AI kind (a soldier, a
// walker, ...), with a driver position, a unit controller over it, and settable speed, velocity
// and place. The AI tells kinds apart by their run-time class names.

#include <memory>

#include "ai/UnitController.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "support/TestGameObject.h"

class AIUnit : public TestGameObject {
 public:
  // kind: a run-time class name such as "EntitySoldier" (null: no AI kind).
  explicit AIUnit(const char* kind = "EntitySoldier") : mKind(kind ? VekHash(kind).Get() : 0u) {
    AddDriver();
    controller = std::make_unique<UnitController>(driver.get());
  }
  ~AIUnit() override { controller.reset(); }

  bool IsRtti(uint32_t hash) const override {
    return (mKind != 0 && hash == mKind) || TestGameObject::IsRtti(hash);
  }
  float GetMaxSpeed() const override { return maxSpeed; }

  // Stands at position facing along the horizontal direction (any length).
  void Place(const VekVector3& position, const VekVector3& facing = {0, 0, 1}) {
    const VekVector3 z = Normalize(facing);
    const VekVector3 x = Normalize(CrossProduct(VekVector3{0, 1, 0}, z));
    matrix = VekMatrix(x, VekVector3{0, 1, 0}, z, position);
  }
  Controllable& Unit() { return *driver; }

  float maxSpeed = 10.0f;
  std::unique_ptr<UnitController> controller;

 protected:
  // A unit whose driver position is made by the kind of unit that derives.
  AIUnit(const char* kind, std::unique_ptr<TestPosition> (*makeDriver)(GameObject*))
      : mKind(kind ? VekHash(kind).Get() : 0u) {
    driver = makeDriver(this);
    GetControllables().Add(&driver->mPositionLink, driver.get());
    controller = std::make_unique<UnitController>(driver.get());
  }

 private:
  uint32_t mKind;
};
