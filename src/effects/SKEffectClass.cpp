/*
 * Places effect instances and keeps them on whatever they follow. An attach clears the old mode,
 * records the new source and joins the frame list if it follows, then writes the world matrix at
 * once. Update rebuilds that matrix from the recorded source with the same products, so the two
 * must stay in step. A followed object is checked through its handle before it is read; a followed
 * position or matrix is not.
 */
#include "effects/SKEffectClass.h"

#include <cmath>

#include "core/VekError.h"
#include "core/VekHandled.h"
#include "effects/SKEffectTarget.h"

namespace {

VekMatrix Translation(const VekVector3& p) {
  VekMatrix m = gMatrixIdentity;
  m.SetTranslation(p);
  return m;
}

}  // namespace

void SKEffectObject::ClearMode() {
  mFlags &= ~kModeMask;
  ForgetFollowed();
}

void SKEffectObject::ForgetFollowed() {
  mObject = nullptr;
  mObjectHandled = nullptr;
  mObjectId = 0;
}

void SKEffectObject::StartFollowing() {
  if (!IsThreadActive()) ActivateThread(0, kThreadFrame);
}

// The mode bits are already clear here, so a nonzero word means a derived kind is busy or the
// instance is finishing; both need the frame task, the latter to be deleted.
void SKEffectObject::SettleUnfollowed() {
  mPointer = nullptr;
  if (mFlags == 0 && IsThreadActive()) DeactivateThread();
}

bool SKEffectObject::FollowedAlive() const {
  // The order matters: the handle may point at freed memory, so its id is read only after IsLive
  // has found it.
  return mObjectHandled != nullptr && VekHandled::IsLive(mObjectHandled) &&
         mObjectHandled->GetHandleId() == mObjectId;
}

const SKEffectTarget* SKEffectObject::GetFollowedObject() const { return FollowedAlive() ? mObject : nullptr; }

void SKEffectObject::Place(uint32_t mode, const void* pointer, bool follow) {
  ClearMode();
  if (follow) {
    mFlags = mode;
    mPointer = pointer;
    StartFollowing();
  } else {
    SettleUnfollowed();
  }
}

void SKEffectObject::PlaceAtObject(const SKEffectTarget& object, const VekMatrix* matrix, uint32_t offsetBit,
                                   bool follow) {
  ClearMode();
  const VekHandled& handled = object.GetEffectHandled();
  if (follow && handled.GetHandleId() != 0) {
    mFlags |= kFollowObject | offsetBit | (matrix != nullptr ? kFollowMatrix : 0u);
    mObject = &object;
    mObjectHandled = &handled;
    mObjectId = handled.GetHandleId();
    mPointer = matrix;
    StartFollowing();
  } else {
    SettleUnfollowed();
  }
  const VekMatrix& at = object.GetEffectMatrix();
  mWorld = matrix != nullptr ? *matrix * at : at;
  if (offsetBit != 0) mWorld = mOffset * mWorld;
  UpdatedWorldMatrix();
}

void SKEffectObject::AttachEffectToVector(const VekVector3* position, bool follow) {
  VEK_FAIL_COND(position == nullptr, "effect attached to no position");
  Place(kFollowPosition, position, follow);
  mWorld = Translation(*position);
  UpdatedWorldMatrix();
}

void SKEffectObject::AttachEffectToMatrix(const VekMatrix* matrix, bool follow) {
  VEK_FAIL_COND(matrix == nullptr, "effect attached to no matrix");
  Place(kFollowMatrix, matrix, follow);
  mWorld = *matrix;
  UpdatedWorldMatrix();
}

void SKEffectObject::AttachEffectToMatrix(const VekMatrix& matrix, bool follow) {
  // When following, mPointer holds the address of this member, which stays valid as long as the
  // instance does.
  mHeld = matrix;
  AttachEffectToMatrix(&mHeld, follow);
}

void SKEffectObject::AttachEffectToMatrix(const VekMatrix* matrix, const VekMatrix& offset, bool follow) {
  VEK_FAIL_COND(matrix == nullptr, "effect attached to no matrix");
  mOffset = offset;
  Place(kFollowMatrix | kApplyOffset, matrix, follow);
  mWorld = offset * *matrix;
  UpdatedWorldMatrix();
}

void SKEffectObject::AttachEffectToObject(const SKEffectTarget* object, const VekMatrix* matrix, bool follow) {
  VEK_FAIL_COND(object == nullptr, "effect attached to no object");
  PlaceAtObject(*object, matrix, 0, follow);
}

void SKEffectObject::AttachEffectToObject(const SKEffectTarget* object, const VekMatrix* matrix,
                                          const VekMatrix& offset, bool follow) {
  VEK_FAIL_COND(object == nullptr, "effect attached to no object");
  mOffset = offset;
  PlaceAtObject(*object, matrix, kApplyOffset, follow);
}

bool SKEffectObject::Update(float) {
  if (mFlags & kFinishing) return false;
  if ((mFlags & kModeMask) == 0) return true;
  if (mFlags & kFollowObject) {
    if (!FollowedAlive()) {
      // With every flag cleared, a later ActivateEffect refuses to start the instance again.
      mFlags = 0;
      ForgetFollowed();
      mPointer = nullptr;
      DeactivateEffect();
      return false;
    }
    const VekMatrix& at = mObject->GetEffectMatrix();
    mWorld = (mFlags & kFollowMatrix) ? *static_cast<const VekMatrix*>(mPointer) * at : at;
    if (mFlags & kApplyOffset) mWorld = mOffset * mWorld;
  } else if (mFlags & kFollowMatrix) {
    const VekMatrix& m = *static_cast<const VekMatrix*>(mPointer);
    mWorld = (mFlags & kApplyOffset) ? mOffset * m : m;
  } else if (mFlags & kFollowPosition) {
    // Only translations are used, so an orientation from SetOrientation survives: position (1, 2,
    // 3) with offset translation (0, 1, 0) gives (1, 3, 3).
    VekVector3 p = *static_cast<const VekVector3*>(mPointer);
    if (mFlags & kApplyOffset) p += mOffset.GetTranslation();
    mWorld.SetTranslation(p);
  }
  UpdatedWorldMatrix();
  return true;
}

void SKEffectObject::SetLocalOffsetMatrix(const VekMatrix& offset) {
  mOffset = offset;
  if (mFlags & kModeMask) {
    mFlags |= kApplyOffset;
    // The qualified call runs just the follow step, not a derived kind's own update.
    SKEffectObject::Update(0.0f);
  }
}

// Keeps the translation and does not call UpdatedWorldMatrix. While a matrix or object is
// followed, the next Update overwrites the result.
void SKEffectObject::SetOrientation(const VekVector3& direction) {
  const float length = Length(direction);
  if (!(length > 0.0f)) return;  // no direction: the orientation stays
  const VekVector3 z = direction * (1.0f / length);
  // Direction (0, 0, 2) gives x = (2, 0, 0), normalised to (1, 0, 0), and then y = (0, 1, 0).
  VekVector3 x = CrossProduct(gVectorUnitY, direction);
  // Straight up or down the Y axis gives no cross product: take the X axis instead.
  if (!(SquaredLength(x) > 0.0f)) x = CrossProduct(gVectorUnitX, direction);
  x = Normalize(x);
  const VekVector3 y = CrossProduct(z, x);
  const VekVector3 t = mWorld.GetTranslation();
  const float w = mWorld(3, 3);
  mWorld.SetXAxis(x);
  mWorld.SetYAxis(y);
  mWorld.SetZAxis(z);
  mWorld.SetTranslation(t.x, t.y, t.z, w);
}

void SKEffectObject::ActivateEffect() {
  // An unattached instance stays off the list. The base update refreshes the matrix first, and its
  // false result keeps out an instance that is finishing or whose object has gone.
  if (!IsThreadActive() && mFlags != 0 && SKEffectObject::Update(0.0f)) ActivateThread(0, kThreadFrame);
}

void SKEffectObject::DeactivateEffect() {
  if (IsThreadActive()) DeactivateThread();
}

void SKEffectHandle::Set(SKEffectObject* effect) {
  mObject = effect;
  mCheck = effect != nullptr ? effect->GetLivenessCheck() : nullptr;
  mSerial = effect != nullptr ? effect->GetSerial() : 0;
}

SKEffectObject* SKEffectHandle::Get() const {
  if (mObject == nullptr || mCheck == nullptr) return mObject;
  return mCheck(mObject, mSerial) ? mObject : nullptr;
}

void SKEffectObject::StopAndFinish() {
  mFlags |= kFinishing;
  // An instance placed once may be off the list, where no update would ever report it finished.
  if (!IsThreadActive()) ActivateThread(0, kThreadFrame);
}
