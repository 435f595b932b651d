#pragma once
// Chunk: one destruction-debris piece, a collision object (not a game object) that flies as a
// simple rigid body, bounces, settles, smokes and fades. A ChunkCluster holds ten; SetData
// starts one from a ChunkDescriptor and ClearAll frees it again.
//
// Matrices: the piece matrix places the model; the body matrix places the rigid-body
// primitive (primitive local matrix x piece matrix) and carries the physics. The bounding
// sphere sits at the body position with the primitive's radius.
//
// The piece's own collision model holds its body copy by reference (it never deletes it); a
// resting or static piece collides through the descriptor's chunk collision model instead.
// Main thread only.

#include <cstdint>

#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "effects/SKEffectClass.h"
#include "entity/ChunkDescriptor.h"
#include "render/VuvPose.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"

class ChunkCluster;
class GameModel;

class Chunk : public CollisionObject {
 public:
  static constexpr float kMass = 40.0f;
  static constexpr float kGravity = -9.8f;
  static constexpr float kLongLifetime = 53.0f;   // static and flyer pieces, seconds
  static constexpr float kShortLifetime = 3.0f;   // the other kinds
  static constexpr float kEndlessLifetime = 30.0f;  // bounce allowance 255
  static constexpr uint8_t kEndlessAllowance = 255;
  static constexpr float kFadeTime = 2.0f;        // the last seconds of a rest lifetime

  Chunk();
  ~Chunk() override;

  void SetOwner(ChunkCluster* cluster, int index) {
    mCluster = cluster;
    mIndex = index;
  }

  // Starts the piece from the descriptor (which must name a primitive).
  void SetData(const ChunkDescriptor& d);
  // One turn of flight, settling or resting (dt in seconds).
  void Update(float dt);
  // Frees the piece.
  void ClearAll();
  // Effect instances of the trail (in flight) and smoke (settled) names, following the piece.
  void CreateTrailEmitters();
  void CreateSmokeEmitters();

  const VekVector3& GetPosition() const override { return mMatrix.GetTranslation(); }
  // Moves the piece matrix, then the body matrix and the sphere.
  void SetPosition(const VekVector3& position) override;
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor* restrictor) override;
  const VekMatrix& GetMatrix() const override { return mMatrix; }
  const VuvPose* GetPose() const override { return &mPose; }
  bool IsAChunk() const override { return true; }
  const VekVector3& GetVelocity() const { return mVelocity; }
  const VekVector3& GetOmega() const { return mOmega; }

  bool IsLive() const { return mLive; }
  // Pieces live now, over every piece there is (both worlds').
  static int LiveCount() { return sLiveCount; }
  bool IsMoving() const { return mMoving; }
  // The piece lies at rest where it is, keeping its kind (a network correction of a piece that
  // came to rest on the host).
  void ClearMoving() { mMoving = false; }
  int GetKind() const { return mKind; }
  const GameModel* GetModel() const { return mModel; }
  const VekMatrix& GetBodyMatrix() const { return mBodyMatrix; }
  float GetRestTimer() const { return mRestTimer; }
  // The rest lifetime that applies now (seconds).
  float GetLifetime() const;
  uint8_t GetBounceCount() const { return mBounceCount; }
  // The voice of the rolling sound.
  const GameSoundControllable& GetRollingVoice() const { return mRollingVoice; }
  uint8_t GetBounceAllowance() const { return mBounceAllowance; }
  int GetFlightAxis() const { return mFlightAxis; }
  float GetRadius() const { return GetGridEntry().GetCollisionRadius(); }

 private:
  bool DoFullRigidCollision(const CollisionResult& result, CollisionObject* other,
                            Restrictor* restrictor);
  bool DoSimpleRigidCollision(const CollisionResult& result, CollisionObject* other,
                              Restrictor* restrictor);
  // World inverse inertia from the body inverse inertia and the body matrix's rotation.
  void UpdateWorldInertia();
  // Body matrix, sphere and box from the piece matrix.
  void PlaceBody();
  // Out of flight: static collision, smoke, the rest timer.
  void Settle();
  // The ground-impact effect at the terrain below a contact (none until effects are built).
  void PlaceGroundEffect(const VekVector3& contact);
  // Builds the named effects into the handles, each following the piece matrix with its
  // joint's matrix as offset when the joint is set and found.
  void CreateEmitters(const uint32_t* names, const uint32_t* joints, SKEffectHandle* handles);

  static int sLiveCount;

  ChunkCluster* mCluster = nullptr;
  int mIndex = 0;
  bool mLive = false;
  bool mMoving = false;
  bool mResponded = false;
  VekMatrix mMatrix;       // the model's placement
  VekMatrix mBodyMatrix;   // the rigid-body primitive's world placement
  VekMatrix mInvLocal;     // inverse of the primitive's local matrix
  const GameModel* mModel = nullptr;
  VuvPose mPose;
  CollisionBodyPrimitive mBody;
  CollisionModel mOwnModel;
  CollisionModel* mChunkCollisionModel = nullptr;
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
  VekVector3 mOmega{0.0f, 0.0f, 0.0f};     // world, rad/s
  VekVector3 mMomentum{0.0f, 0.0f, 0.0f};  // angular momentum, world
  float mInvMass = 1.0f / kMass;
  VekMatrix mInvInertiaBody;
  VekMatrix mInvInertiaWorld;
  uint8_t mBounceAllowance = 0;
  uint8_t mBounceCount = 0;
  uint32_t mGroundEffect = 0;
  int32_t mKind = ChunkDescriptor::kSimpleRigid;
  float mRestitution = 0.0f;
  float mFriction = 0.0f;
  float mRollingFriction = 0.0f;
  float mCrushSpeed = 0.0f;
  float mRestLifetime = -1.0f;
  float mLinearDrag = 0.0f;
  float mAngularDrag = 0.0f;
  int mFlightAxis = 0;  // kind 4: 0 X, 1 Y, 2 Z
  float mRestTimer = 0.0f;
  uint32_t mTrails[ChunkDescriptor::kEmitterCount] = {};
  uint32_t mTrailJoints[ChunkDescriptor::kEmitterCount] = {};
  uint32_t mSmokes[ChunkDescriptor::kEmitterCount] = {};
  uint32_t mSmokeJoints[ChunkDescriptor::kEmitterCount] = {};
  SKEffectHandle mTrailEffects[ChunkDescriptor::kEmitterCount];
  SKEffectHandle mSmokeEffects[ChunkDescriptor::kEmitterCount];
  GameSoundControllable mRollingVoice;
  GameSound mImpactSound;
  GameSound mRollingSound;
};
