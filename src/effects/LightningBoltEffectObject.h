#pragma once
// LightningBoltEffectObject: one bolt of a lightning effect, from a start (a point, or the fire
// point of the object that shot it) to an end point, at a strength. Placeholder until effects
// are built: the last bolts made are kept, in order, for whoever asks (Recent); nothing is drawn.

#include <cstdint>

#include "core/VekVector3.h"

class GameObject;
class SKEffectClass;

class LightningBoltEffectObject {
 public:
  // Bolts kept; an older one is reused by a new one.
  static constexpr int kKept = 16;

  // A bolt of the effect class; null without a class.
  static LightningBoltEffectObject* Build(SKEffectClass* effectClass);
  // The bolts made since Clear, oldest first (at most kKept).
  static int RecentCount();
  static const LightningBoltEffectObject& Recent(int i);
  static void Clear();

  // Starts the bolt at the owner's fire point; false without an owner (then place it).
  bool SetOrdnanceOwner(const GameObject* owner);
  // Starts the bolt at a fixed point.
  void AttachEffectToVector(const VekVector3& start);
  void SetEndPoint(const VekVector3& end) { mEnd = end; }
  void SetStrength(float strength) { mStrength = strength; }

  const GameObject* GetOwner() const { return mOwner; }
  const VekVector3& GetStart() const { return mStart; }
  const VekVector3& GetEnd() const { return mEnd; }
  float GetStrength() const { return mStrength; }

 private:
  const GameObject* mOwner = nullptr;
  VekVector3 mStart{0.0f, 0.0f, 0.0f};
  VekVector3 mEnd{0.0f, 0.0f, 0.0f};
  float mStrength = 0.0f;
};
