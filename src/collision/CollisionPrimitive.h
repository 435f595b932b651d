#pragma once
// CollisionPrimitive: the analytic collision shape of the engine, a small value class
// copied into each collision body. It describes a sphere, a bubble (ellipsoid), a box, an
// upright cylinder or a cylinder centred on the origin of a matrix that the caller passes
// with every test:
//  - a cylinder's axis is the matrix's Y row, its caps at plus and minus half its height;
//  - a box's half extents and a bubble's radii lie along the matrix's X, Y and Z rows;
//  - the upright cylinder ignores the matrix's rotation: only the translation counts and
//    its axis is world Y.
// A primitive has no shape until one of the setters gives it one; until then it hits
// nothing. Setters overwrite only the fields their kind uses (and radius, height, bound).
//
// The class also keeps the scratch state of the mesh tests, which run as a sequence of
// calls over one object and one mesh. There is one set per world (host and client),
// switched by EnterClient and LeaveClient: the current values live in the static members
// below, the other world's values in its WorldScratch. Everything here runs on the game
// thread; the mesh tests are not re-entrant and a world switch must not fall inside one.

#include <cstdint>

#include "collision/CollisionMeshMover.h"
#include "collision/TriListContainer.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class CollisionMesh;

class CollisionPrimitive {
 public:
  enum Kind : int32_t {
    kNoShape = -1,  // not set up yet: no contact, no ray hit
    kSphere = 0,
    kBubble = 1,
    kBox = 2,
    kAACylinder = 3,  // upright cylinder
    kCylinder = 4,
  };

  using TriList = TriListContainer<100>;

  // One world's mesh-test scratch: its own two polygon lists, and the scratch values saved
  // while the other world is current.
  struct WorldScratch {
    TriList triList;           // candidate polygons
    TriList collTriList;       // polygons that already produced a contact
    VekMatrix world2Collision; // saved world-to-mesh transform
    VekVector3 localPos{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
  };

  CollisionPrimitive() = default;

  // --- Set-up ------------------------------------------------------------------------------

  void SetSphere(float radius);
  // Radii along X, Y and Z; the radius becomes the largest.
  void SetBubble(float x, float y, float z);
  // Half extents along X, Y and Z. A radius of 0 or more is kept as given; a negative one
  // becomes the length of the half-extent vector.
  void SetBox(float x, float y, float z, float radius);
  // Full height h.
  void SetAACylinder(float radius, float height);
  void SetCylinder(float radius, float height);

  Kind GetKind() const { return mKind; }
  float GetRadius() const { return mRadius; }
  // Sphere: twice the radius; box: half extent along Y; cylinders: full height; bubble:
  // radius along Y.
  float GetHeight() const { return mHeight; }
  float GetExtentX() const { return mExtentX; }
  float GetExtentZ() const { return mExtentZ; }
  // Query radius of the mesh tests.
  float GetBound() const { return mBound; }

  // --- Rays (origin, unit direction, length; fraction of the length or 1.0) -----------------

  float RayHit(const VekMatrix& m, const VekVector3& origin, const VekVector3& dir, float length,
               VekVector3* normal = nullptr) const;
  bool RayTest(const VekMatrix& m, const VekVector3& origin, const VekVector3& dir,
               float length) const;

  // --- Primitive against primitive ----------------------------------------------------------

  // True on contact, with the world-space unit normal along which this primitive must move
  // to leave the other, and the depth. Motions (current minus step position) are passed on
  // to the box tests, which do not use them. A bubble collides with nothing.
  virtual bool CheckForCollision(const VekMatrix& myMatrix, const VekVector3& myMotion,
                                 const CollisionPrimitive& other, const VekMatrix& otherMatrix,
                                 const VekVector3& otherMotion, VekVector3& normal,
                                 float& depth) const;

  // This primitive against an upright cylinder given by centre, radius and full height; the
  // contact is reported as seen by the cylinder (the normal moves it out of this primitive).
  bool CollideAACylinder(const VekVector3& myMotion, const VekVector3& cylMotion,
                         const VekMatrix& myMatrix, const VekVector3& cylCentre, float cylRadius,
                         float cylHeight, VekVector3& normal, float& depth) const;

  // --- Against meshes ------------------------------------------------------------------------
  // A mesh test is a sequence over one moving object and one mesh: InitMeshCollision gathers
  // the candidate polygons near the object (mesh space), then each CollideMesh turns the
  // polygon closest to the primitive into one contact and removes it from the candidates;
  // after a collision response moved the object, MoveMeshTestPos moves the test position
  // along. Spheres, boxes and both cylinders take part; an upright cylinder meets meshes as
  // a sphere of radius half its height.

  // Prepares the scratch state; the candidate polygons are gathered only while
  // CollisionMeshMover::sCollidingWithMesh is clear, and the used polygons are added back.
  // True when the candidate list holds a polygon. A bubble changes nothing and gives false.
  bool InitMeshCollision(const VekMatrix& myMatrix, const CollisionMesh& mesh,
                         const VekMatrix& meshMatrix, const CollisionMeshMover& object) const;
  // One step: true with the world-space normal that moves the primitive off the mesh and
  // the depth; false when no candidate polygon touches. The mesh itself is not consulted.
  bool CollideMesh(const VekMatrix& myMatrix, const CollisionMesh& mesh,
                   const VekMatrix& meshMatrix, VekVector3& normal, float& depth) const;
  // The candidate polygon the primitive at position (mesh space) reaches within radius:
  // its index, or -1. Writes the mesh point, and for a cylinder the primitive point.
  int GetClosestPoint(const VekVector3& position, float radius, const TriList& list,
                      VekVector3& meshPoint, VekVector3& primitivePoint, const VekMatrix& unused1,
                      const VekMatrix& unused2) const;
  // Moves the test position by a world-space displacement (rotation only).
  static void MoveMeshTestPos(const VekVector3& displacement);

  // --- Against the terrain ---------------------------------------------------------------------

  // Probes the terrain height below the primitive's lowest point: true with the terrain
  // normal, the depth along it and the contact point when the primitive reaches into the
  // ground by no more than twice its downward reach.
  bool CollideTerrain(const VekMatrix& myMatrix, VekVector3& normal, float& depth,
                      VekVector3& point) const;

  // --- Debug drawing -------------------------------------------------------------------------

  // Draws the primitive's wireframe at the world matrix (a bubble draws nothing).
  void Render(const VekMatrix& m) const;

  // --- World switch --------------------------------------------------------------------------

  // Saves the current scratch values as the host's, makes the client's lists and values
  // current. LeaveClient does the mirror. The lists themselves are never copied.
  static void EnterClient();
  static void LeaveClient();

  // Current world's lists and scratch values (meaningful only within a mesh test).
  static TriList* sTriList;
  static TriList* sCollTriList;
  static VekMatrix sWorld2Collision;       // world to mesh space of the mesh under test
  static VekVector3 sLocalPos;             // testing primitive's centre in mesh space
  static float sRadius;                    // testing primitive's bound
  static VekMatrix sPrimitiveInCollision;  // testing primitive's matrix in mesh space
  static WorldScratch sHostWorld;
  static WorldScratch sClientWorld;

 private:
  float mRadius = 0.0f;
  float mHeight = 0.0f;
  float mExtentX = 0.0f;
  float mExtentZ = 0.0f;
  Kind mKind = kNoShape;
  float mBound = 0.0f;
};
