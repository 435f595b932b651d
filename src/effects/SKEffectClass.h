#pragma once
// SKEffectClass: an effect definition, filed by the VekHash of its name in the effect class
// table, and SKEffectObject, one effect it creates.
// Placeholder until effects are built: no level data fills the table (tests may); an effect
// object only keeps where it was attached. A class owns the objects it built.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/VekHashTable.h"
#include "core/VekMatrix.h"

class SKEffectObject {
 public:
  // Places the effect at the matrix once, or makes it follow the matrix.
  void AttachEffectToMatrix(const VekMatrix& matrix, bool follow);
  const VekMatrix& GetMatrix() const { return mMatrix; }
  int GetAttachCount() const { return mAttachCount; }
  // The size of the effect's particles (1 at the start).
  void ScaleSet(float scale) { mScale = scale; }
  float GetScale() const { return mScale; }
  // Stops emitting; the effect dies out.
  void DeactivateEffect() { mActive = false; }
  bool IsActive() const { return mActive; }
  // An effect its owner draws itself: the scene leaves it out.
  void SetOwnerDrawn(bool owner) { mOwnerDrawn = owner; }
  bool IsOwnerDrawn() const { return mOwnerDrawn; }
  // The colour its emitters give new particles (components 0 to 1).
  void SetEmitterColor(float r, float g, float b, float a) {
    mEmitterColor[0] = r, mEmitterColor[1] = g, mEmitterColor[2] = b, mEmitterColor[3] = a;
  }
  const float* GetEmitterColor() const { return mEmitterColor; }
  // The owner's drawing of it at a scale.
  void Render(float /*scale*/) { ++mDrawCount; }
  int GetDrawCount() const { return mDrawCount; }

 private:
  VekMatrix mMatrix;
  int mAttachCount = 0;
  float mScale = 1.0f;
  bool mActive = true;
  bool mOwnerDrawn = false;
  float mEmitterColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int mDrawCount = 0;
};

class SKEffectClass {
 public:
  static constexpr int kTableSlots = 256;

  // A new effect of this class; the class keeps it.
  SKEffectObject* BuildEffect();
  int GetBuiltCount() const { return static_cast<int>(mBuilt.size()); }
  const SKEffectObject* GetBuilt(int i) const { return mBuilt[static_cast<size_t>(i)].get(); }

  // The class filed under the name hash, or null.
  static SKEffectClass* Find(uint32_t nameHash) {
    return _HashTable.FindAs<SKEffectClass>(nameHash);
  }
  // The effect class table; it does not own the classes.
  static VekHashTable<kTableSlots> _HashTable;

 private:
  std::vector<std::unique_ptr<SKEffectObject>> mBuilt;
};
