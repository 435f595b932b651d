#pragma once
// PropModel: one weighted entry of a prop layer. PropModelMesh, the only kind in use, draws a
// scenery model (optionally collidable, with an occasional sound and a sound that walkers play
// when they bump into it), or a grass or leaf patch type. Models are made by the layer's read
// and kept by the prop generator until the state's clean-up; a model references its VuvModel
// and patch type but owns neither. Main thread only.

#include <cfloat>
#include <cstdint>
#include <memory>

#include "core/VekMatrix.h"
#include "sound/GameSound.h"

class CollisionModel;
class PropObject;
class PropPatchType;
class VekMemChunk;
class VuvModel;

enum PropModelKind : int32_t { kPropKindNone = 0, kPropKindMesh = 1, kPropKindGrass = 2, kPropKindLeaf = 3 };

class PropModel {
 public:
  virtual ~PropModel() = default;
  // Takes an object from the cache for map position (x, z); null when the cache is empty.
  virtual PropObject* CreateObject(float x, float z, float rotation) = 0;
  // Makes the static collision object of one prop at (x, z); nothing in the base.
  virtual void CreateCollisionObject(float x, float z, float rotation) {
    (void)x;
    (void)z;
    (void)rotation;
  }
  // The base's items: Frequency and Uprightness (one float each); others are ignored.
  void ReadData(uint32_t key, int count, VekMemChunk& item);

  float mMaxDist = 1000.0f;  // reach, metres
  float mFrequency = 1.0f;   // weight; after the layer's read the cumulative probability
  float mUpright = 0.0f;     // 0..1: pull of the up axis from the ground normal toward +Y
};

class PropModelMesh : public PropModel {
 public:
  static constexpr float kMaxFade = 1000.0f;
  static constexpr float kFadeOutFactor = 1.45f;  // fully faded at this multiple of mFadeDist

  PropModelMesh();
  ~PropModelMesh() override;

  // Fills the model from a model block.
  void Read(VekMemChunk& block);
  PropObject* CreateObject(float x, float z, float rotation) override;
  void CreateCollisionObject(float x, float z, float rotation) override;
  // Completes a matrix whose translation holds (x, 0, -z): height, tilt, rotation and scale.
  void SetupMatrix(VekMatrix& matrix, float rotation) const;
  // The patch type, resolved once at the first object (null for a scenery model or a class that
  // is no grass or leaf type).
  void ResolvePatchType();

  int32_t mKind = kPropKindNone;
  const VuvModel* mModel = nullptr;   // kind mesh
  PropPatchType* mPatch = nullptr;    // kinds grass and leaf, once resolved
  float mFadeDist = kMaxFade;         // horizontal distance where fading out begins
  float mNearFadeDist = 0.0f;         // fade in within this distance; 0 = off
  float mScale = 1.0f;
  CollisionModel* mCollisionModel = nullptr;  // owned (mOwnedCollision)
  uint32_t mClassHash = 0;            // the patch class until resolved, then 0
  GameSound mSound;
  float mSoundDelayMin = 0.0f;        // seconds
  float mSoundDelayRange = FLT_MAX;   // seconds; the largest float: in effect never
  GameSound mCollisionSound;
  float mColorVariation = 0.0f;
  bool mDynamicLighting = false;

 private:
  std::unique_ptr<CollisionModel> mOwnedCollision;
};
