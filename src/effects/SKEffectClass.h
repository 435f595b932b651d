#pragma once
// SKEffectClass: an effect definition read from the effect chunk, from which any number of
// effect instances are built; SKEffectObject: one running instance.
//
// Classes live in SKEffect's class registry, which owns them; they are found by the VekHash
// of their name. An instance is a frame task (priority 0, frame list) that places the effect
// once or follows a position, a matrix or a game object every frame, with an optional local
// offset; it asks the scheduler to delete it when the object it follows is gone or when it
// has been told to finish. Callers keep the pointers they are given only while the instance
// lives (they learn of its end from its kind's own operations).

#include <cstdint>

#include "core/Thread.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "effects/SKEffect.h"

class GameSound;
class SKEffectTarget;
class VekHandled;

class SKEffectObject : public Thread {
 public:
  // Flags: the four mode bits, then bits of derived kinds and the finishing bit.
  static constexpr uint32_t kFollowObject = 0x1;    // with kFollowMatrix: a matrix relative to it
  static constexpr uint32_t kFollowMatrix = 0x2;
  static constexpr uint32_t kFollowPosition = 0x4;
  static constexpr uint32_t kApplyOffset = 0x8;
  static constexpr uint32_t kDerivedBusy = 0x10;    // a derived kind still has work
  static constexpr uint32_t kFinishing = 0x20;
  static constexpr uint32_t kModeMask = 0xf;

  SKEffectObject() = default;
  ~SKEffectObject() override = default;

  // The frame task: follows what it is attached to. False when finishing or when the
  // followed object is gone (the instance is then deleted by the scheduler).
  bool Update(float dt) override;

  // Whether the effect is still running; kinds refine it. Here: its task is in a list.
  virtual bool IsEffectActive() const { return IsThreadActive(); }
  // Puts an attached instance back on the frame list (not one whose object has vanished).
  virtual void ActivateEffect();
  // Takes the instance off the frame list; it stays and can be activated again.
  virtual void DeactivateEffect();
  // Lets the effect end: the next update deletes it (kinds that fade out override this).
  virtual void StopAndFinish();
  // Called after every change of the world matrix by an attach or by Update.
  virtual void UpdatedWorldMatrix() {}

  // follow false places the effect once; true follows the position (translation only) or
  // the matrix every frame: the caller keeps it alive meanwhile.
  void AttachEffectToVector(const VekVector3* position, bool follow);
  void AttachEffectToMatrix(const VekMatrix* matrix, bool follow);
  void AttachEffectToMatrix(const VekMatrix* matrix, const VekMatrix& offset, bool follow);
  // By value: the instance keeps a copy, so a temporary is safe; with follow it stays on the
  // frame list at that matrix until attached again (callers re-attach as their mount moves).
  void AttachEffectToMatrix(const VekMatrix& matrix, bool follow);
  // At the object's matrix, or at matrix relative to it; following tracks the object until it
  // is gone. An object being destroyed (handle id 0) is only placed at. A null object is
  // refused with a warning.
  void AttachEffectToObject(const SKEffectTarget* object, const VekMatrix* matrix, bool follow);
  void AttachEffectToObject(const SKEffectTarget* object, const VekMatrix* matrix, const VekMatrix& offset,
                            bool follow);

  // Turns the world matrix so that its Z axis points along the direction; a zero direction
  // changes nothing, and one along the Y axis takes X = (1, 0, 0) x direction.
  void SetOrientation(const VekVector3& direction);
  // Stores the offset; while following, applies it at once.
  void SetLocalOffsetMatrix(const VekMatrix& offset);

  const VekMatrix& GetWorldMatrix() const { return mWorld; }
  const VekMatrix& GetMatrix() const { return mWorld; }
  const VekMatrix& GetLocalOffsetMatrix() const { return mOffset; }
  uint32_t GetFlags() const { return mFlags; }
  // The followed object while it lives, else null.
  const SKEffectTarget* GetFollowedObject() const;
  bool IsActive() const { return IsThreadActive(); }

  // Steering kept for the kinds that use it (particle instances scale and colour their
  // emitters; an owner-drawn instance is drawn by its owner, not the scene).
  virtual void ScaleSet(float scale) { mScale = scale; }
  virtual void ScaleMultiply(float factor) { mScale *= factor; }
  // The share of its owner's velocity the particles take.
  virtual void SetInheritVelocity(float) {}
  float GetScale() const { return mScale; }
  virtual void SetEmitterColor(float r, float g, float b, float a) {
    mEmitterColor[0] = r, mEmitterColor[1] = g, mEmitterColor[2] = b, mEmitterColor[3] = a;
  }
  const float* GetEmitterColor() const { return mEmitterColor; }
  void SetOwnerDrawn(bool owner) { mOwnerDrawn = owner; }
  bool IsOwnerDrawn() const { return mOwnerDrawn; }
  // The owner's drawing of an owner-drawn instance at a scale; kinds that draw override it.
  virtual void Render(float /*scale*/) {}
  // For kinds whose instances end by themselves: how a handle tells that an instance it holds
  // (by address and serial) still lives, without reading it. Null for kinds whose owner alone
  // ends them.
  using LivenessCheck = bool (*)(const SKEffectObject* object, uint32_t serial);
  virtual LivenessCheck GetLivenessCheck() const { return nullptr; }
  virtual uint32_t GetSerial() const { return 0; }

 protected:
  // Stops following whatever the instance follows; it stays where it is now.
  void StopFollowing() {
    ClearMode();
    mPointer = nullptr;
  }

  uint32_t mFlags = 0;

 private:
  // The common start of every attach: mode bits and followed object cleared.
  void ClearMode();
  // After an attach without following: off the frame list when nothing keeps it there.
  void SettleUnfollowed();
  void StartFollowing();
  // The attach steps shared by positions and matrices (mode: the flags word when following)
  // and by objects (offsetBit: kApplyOffset when a local offset applies).
  void Place(uint32_t mode, const void* pointer, bool follow);
  void PlaceAtObject(const SKEffectTarget& object, const VekMatrix* matrix, uint32_t offsetBit, bool follow);
  bool FollowedAlive() const;
  void ForgetFollowed();

  const SKEffectTarget* mObject = nullptr;
  const VekHandled* mObjectHandled = nullptr;
  uint32_t mObjectId = 0;
  const void* mPointer = nullptr;  // the followed VekVector3 or VekMatrix
  VekMatrix mHeld;                 // the copy a by-value attach follows
  VekMatrix mOffset;
  VekMatrix mWorld;
  float mScale = 1.0f;
  float mEmitterColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool mOwnerDrawn = false;
};

// A weak reference to an effect instance, as owners keep the instances they build: it reads
// null once an instance has ended by itself (its kind's update let it go). An instance of a
// kind without a liveness check reads as set until Clear.
class SKEffectHandle {
 public:
  SKEffectHandle() = default;
  SKEffectHandle& operator=(SKEffectObject* effect) {
    Set(effect);
    return *this;
  }
  void Set(SKEffectObject* effect);
  void Clear() { Set(nullptr); }
  // The instance while it lives, else null.
  SKEffectObject* Get() const;

 private:
  SKEffectObject* mObject = nullptr;
  SKEffectObject::LivenessCheck mCheck = nullptr;
  uint32_t mSerial = 0;
};

class SKEffectClass {
 public:
  // Slots of the class registry.
  static constexpr int kTableSlots = SKEffect::kClassSlots;
  // Kinds: 1 is a particle emitter definition, 2 a lightning bolt class.
  static constexpr uint8_t kKindParticleEmitter = 1;
  static constexpr uint8_t kKindLightningBolt = 2;

  SKEffectClass() = default;
  SKEffectClass(const SKEffectClass&) = delete;
  SKEffectClass& operator=(const SKEffectClass&) = delete;
  virtual ~SKEffectClass() = default;

  // A new instance, or null when none can be made (a full pool, a kind without instances,
  // a kind not built yet).
  virtual SKEffectObject* BuildEffect() const { return nullptr; }
  // The sound of the effect, played alone where the effect is not seen; null for none.
  virtual const GameSound* GetSound() const { return nullptr; }
  uint8_t GetKind() const { return mKind; }
  // Whether the class registry deletes the class (a class that is also an entity class dies
  // with the state's heap instead).
  bool IsRegistryOwned() const { return mRegistryOwned; }

  // The registered class of the name hash, or null.
  static SKEffectClass* Find(uint32_t nameHash) { return SKEffect::FindEffectClass(nameHash); }

 protected:
  uint8_t mKind = 0;
  bool mRegistryOwned = true;
};
