#pragma once
// ExplosionClass: the definition of an explosion, in its own registry; "expc" class chunks
// derive the definitions from the root "explosion". An explosion is no object: CreateExplosion
// makes it happen once at a point for a damage owner (its sound, its visual part where effects
// are shown and seen, debris, radius damage and push to the objects that no wall hides, and
// the shake of nearby views). Explosions build no
// instances. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/ChunkDescriptor.h"
#include "entity/Factory.h"
#include "sound/GameSound.h"
#include "weapon/DamageDesc.h"
#include "weapon/OrdnanceDesc.h"

class Ordnance;
class SKEffectClass;
class VekFileChunk;
class VekMemChunk;

class ExplosionClass : public Factory<Ordnance, ExplosionClass, OrdnanceDesc> {
 public:
  static constexpr uint32_t rttiHashExplosionClass = VekHash("ExplosionClass").Get();
  // Objects an explosion reaches at most.
  static constexpr int kMaxObjects = 20;
  static constexpr int kMaxChunks = 10;
  static constexpr int32_t kObjectMask = 0x81E;
  static constexpr int32_t kBlockingMask = 0x48;  // terrain and static geometry

  // A root definition: kindName is the definition class it stands for (static text).
  ExplosionClass(const char* kindName, uint32_t typeId);
  ExplosionClass(ExplosionClass* base, uint32_t typeId);
  ~ExplosionClass() override;

  // Reads one "expc" chunk.
  static void Read(VekFileChunk& chunk);
  static void Read(VekMemChunk& chunk);

  ExplosionClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc&) override { return nullptr; }
  const char* GetDerivedRttiName() const { return mKindName; }
  // One property; unknown keys are ignored.
  void SetProperty(uint32_t hash, const char* value);

  // The explosion at position for owner. anyDirection: debris may fly downward too.
  void CreateExplosion(const VekVector3& position, const DamageOwner& owner,
                       bool anyDirection) const;
  // Sees every explosion made (tests install one).
  using CreateObserver = void (*)(const ExplosionClass& explosion, const VekVector3& position,
                                  const DamageOwner& owner);
  static inline CreateObserver sCreateObserver = nullptr;

  DamageDesc damage;
  float damageRadiusInner = 0.0f;  // metres
  float damageRadius = 0.0f;
  float shakeStrength = 0.0f;
  float shakeRadiusInner = 0.0f;
  float shakeRadius = 0.0f;
  float shakeLength = 0.5f;        // seconds
  float pushStrength = 0.0f;
  float pushRadiusInner = 0.0f;
  float pushRadius = 0.0f;
  SKEffectClass* effect = nullptr;
  uint32_t decal = 0;
  uint32_t waterEffect = 0;
  GameSound sound;
  uint8_t chunkCount = 0;
  float chunkSpeed[2] = {-1.0f, -1.0f};
  float chunkStartDistance = 0.0f;
  // What every thrown piece is ("ChunkGeometryName" starts it afresh; its trail and smoke keys
  // fill the next of three slots).
  ChunkDescriptor chunk;
  uint8_t lightColor[4] = {0, 0, 0, 0};
  float lightRadius = 0.0f;
  float lightDuration = 0.0f;

 private:
  template <class Chunk>
  static void ReadChunk(Chunk& chunk);
  // Each view's followed unit within the shake radius shakes the first view and rumbles its
  // player's pad, by the radius effect at its distance.
  void ShakeViews(const VekVector3& position) const;
  // What a seen explosion shows in the water: a ring, the water effect and floating fish.
  void ShowInWater(const VekVector3& position) const;
  // What it shows elsewhere: its effect placed at the point, a point decal half its damage
  // radius in size, and its light flash.
  void ShowOnLand(const VekVector3& position) const;
  // Up to ten debris pieces in a free cluster of the current world's debris, each turned and
  // launched at random (the simulation generator), upward unless anyDirection.
  void ThrowChunks(const VekVector3& position, bool anyDirection) const;

  const char* mKindName;
  bool mOwnsChunkPrimitive = false;
  // The slot counters are the reader's: trail and smoke keys belong to the last piece started.
  static inline int sTrailSlot = 0;
  static inline int sSmokeSlot = 0;
};
