#pragma once
// ChunkDescriptor: one destruction-debris piece to start: where and how fast it starts, its
// model, the primitive that gives its mass, inertia and contacts, how it bounces, rests and
// smokes. Geometry definitions keep ten as their debris slots; CreateChunkCluster hands copies
// to the debris clusters. The descriptor points at what it names and owns none of it.
//
// RelChunkClusterData: a piece's placement relative to its cluster.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "sound/GameSound.h"

class CollisionBodyPrimitive;
class CollisionModel;
class GameModel;

struct ChunkDescriptor {
  // How a piece moves.
  enum Kind : int32_t {
    kFullRigid = 0,    // rigid body with spin from its contacts
    kSimpleRigid = 1,  // bounces, keeps its start spin
    kStatic = 2,       // rests from the start
    kLeaf = 3,         // pushed out by the plain collision response
    kFlyer = 4,        // bounces with one body axis along its flight
  };
  static constexpr int kEmitterCount = 3;
  // The slot defaults a debris piece property starts from.
  static constexpr float kDefaultRestitution = 0.6f;
  static constexpr float kDefaultFriction = 0.7f;
  static constexpr float kDefaultLinearDrag = 0.001f;
  static constexpr float kDefaultAngularDrag = 0.004f;

  // Matrix all zero (not the identity), vectors zero, no sounds, everything else zero or null.
  ChunkDescriptor() = default;
  // The slot's defaults: identity matrix, zero vectors, no model, no primitive, no lists, the
  // default restitution, friction and drags, rolling friction 0, crush speed and rest
  // lifetime -1 (off, the kind's lifetime), kind 0, bounce allowance 0.
  void Reset();
  // Names the piece's model (a game-model name) and its rigid-body primitive: a lone registry
  // body "<name>0" (no "<name>1"), else a new sphere round the model's box, in the current
  // heap, which the caller then owns (true).
  bool SetModel(const char* name);

  VekMatrix matrix;                                  // world placement of the model
  VekVector3 velocity{0.0f, 0.0f, 0.0f};             // metres per second
  const GameModel* model = nullptr;
  CollisionBodyPrimitive* primitive = nullptr;       // mass, inertia and contacts
  uint8_t bounceAllowance = 0;  // bounces with a full response before settling; 255: 30 s life
  uint32_t groundEffect = 0;    // effect class name hash; 0: none
  int32_t kind = kFullRigid;
  VekVector3 spin{0.0f, 0.0f, 0.0f};                 // start angular velocity, world, rad/s
  CollisionModel* chunkCollisionModel = nullptr;     // used once resting; may be null
  float restitution = 0.0f;
  float friction = 0.0f;
  float rollingFriction = 0.0f;
  float crushSpeed = 0.0f;    // metres per second; 0 or less: off
  float restLifetime = 0.0f;  // seconds; below 0: the kind's lifetime
  uint32_t trails[kEmitterCount] = {};       // effect class name hashes; 0: none
  uint32_t trailJoints[kEmitterCount] = {};  // VekTEMPHash of joints; 0: the piece itself
  uint32_t smokes[kEmitterCount] = {};
  uint32_t smokeJoints[kEmitterCount] = {};
  float linearDrag = 0.0f;
  float angularDrag = 0.0f;
  GameSound impactSound;
  GameSound rollingSound;
};

struct RelChunkClusterData {
  VekMatrix matrix;  // all zero until set
  VekVector3 velocity{0.0f, 0.0f, 0.0f};
  VekVector3 omega{0.0f, 0.0f, 0.0f};
};
