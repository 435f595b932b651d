#pragma once
// SKEffectTarget: what an effect object needs of a game object it follows. Effects sit below
// the game, so the game object implements this interface instead of the effects knowing it.
//
// The effect records the object's handle id when it attaches and resolves it every frame
// through the registry of live objects, so an object that is gone (deleted, or rebuilt with a
// new id at the same address) is noticed without reading its memory.

class VekHandled;
class VekMatrix;
struct VekVector3;

class SKEffectTarget {
 public:
  // The object's handle part: its id tells whether the object is the one attached to.
  virtual const VekHandled& GetEffectHandled() const = 0;
  // The matrix the object is drawn with.
  virtual const VekMatrix& GetEffectMatrix() const = 0;
  // The fire point of the object's first aimer, where a bolt it shoots starts; false when it
  // has none (no controllable, or one without aimers).
  virtual bool GetEffectFirePoint(VekVector3& point) const {
    (void)point;
    return false;
  }

 protected:
  ~SKEffectTarget() = default;
};
