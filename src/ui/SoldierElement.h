#pragma once
// SoldierElement: the spawn screen's preview of a soldier class, standing idle with its first
// weapon. It borrows a soldier animator from the pool as a preview owner (its own address as
// the owner id, no soldier); the pool may hand that animator to another owner at any time, and
// the element notices at its next drawing and borrows one again. While selected it plays the
// weapon's reload gesture at once and then every 3 to 8 seconds, drawn from the global
// generator. Hidden at construction. Main thread only.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "ui/EntityElement.h"

class EntitySoldierClass;
class SoldierAnimator;
class VuvModel;

class SoldierElement : public EntityElement {
 public:
  static constexpr int kWeaponModels = 4;  // a class's further weapon slots are not drawn
  static constexpr int kIdleState = 0;
  static constexpr int kReloadState = 5;  // the weapon state that plays the reload gesture
  static constexpr uint32_t kRenderFlags = 0x4000000;

  SoldierElement();

  // The class shown; a different class lets the animator go, so the next set-up or drawing
  // binds a fresh one for it.
  void SetClass(const EntitySoldierClass* soldierClass);
  const EntitySoldierClass* GetClass() const { return mClass; }

  // Borrows an animator and gives it the idle action; false without a class or when the
  // element still owns the one it has.
  bool Setup() override;
  bool Update(float) override { return true; }
  VekVector3 GetPos() const override { return mLastPosition; }
  // Selected every frame: the reload gesture when its timer runs out (the mission's frame
  // time counts it down); deselected: the timer is reset, so the next selection plays it at once.
  void SetSelected(bool selected) override;
  void RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) override;

  SoldierAnimator* GetAnimator() const { return mAnimator; }
  bool OwnsAnimator() const;
  float GetReloadTimer() const { return mReloadTimer; }
  bool IsSetUp() const { return mSetUp; }
  const VuvModel* GetWeaponModel(int slot) const {
    return slot >= 0 && slot < kWeaponModels ? mWeaponModels[slot] : nullptr;
  }

  VekVector3 mAimDirection{0.0f, 10.0f, 4000.0f};

 private:
  uint32_t OwnerId() const;
  // Takes an animator from the pool for this element (no soldier, the class's skeleton and
  // masks); false when the pool has none.
  bool Borrow();
  void FillWeaponModels();

  const EntitySoldierClass* mClass = nullptr;
  SoldierAnimator* mAnimator = nullptr;
  VekMatrix mActionMatrix = gMatrixIdentity;
  uint32_t mActionParameter = 0;
  const VuvModel* mWeaponModels[kWeaponModels] = {};
  int mCurrentWeapon = 0;
  VekVector3 mLastPosition{0.0f, 0.0f, 0.0f};
  bool mSetUp = false;
  bool mSelected = false;
  float mReloadTimer = 0.0f;
};
