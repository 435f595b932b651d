#pragma once
// EntityItemClass and EntityItem: a small physical object that lies about in the world. It is
// thrown or dropped, falls under gravity (two half steps around the position step, so that a
// constant acceleration is followed exactly), bounces off what it meets with a restitution and
// a friction, comes to rest once it moves into a surface slower than 1 unit per second, may
// carry a light, and after its lifetime fades out over one second and goes.
//
// The item is the base of the dropped pickups (PowerupItem) and of the mine (EntityMine); no
// root definition of the plain item is registered. Plain items live on the current heap;
// the kinds build from their own pools. An item is a geometry entity of collision type 1 in the
// collision manager's item list and a task on the turn list. Both worlds of a network game
// simulate items; only the host deletes them (a client keeps its copy until the removal is
// replicated), and only the client world gives them lights. A resting item leaves the collision
// manager's active lists and costs one subtraction per turn. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/EntityGeometry.h"
#include "entity/EntityGeometryClass.h"
#include "sound/GameSound.h"

class Character;
class EntityLight;
class NetFieldIo;

class EntityItemClass : public EntityGeometryClass {
 public:
  static constexpr uint32_t rttiHashEntityItemClass = VekHash("EntityItemClass").Get();
  static constexpr float kEndlessLife = 3.4028235e38f;
  // Class keys (the data carries only the hashes).
  static constexpr uint32_t kLifeTimeKey = 0x7C7C544B;
  static constexpr uint32_t kImpactSoundKey = 0xC28F0C96;
  static constexpr uint32_t kImpactSoundKey2 = 0xEDC6251A;
  static constexpr uint32_t kWaterSoundKey = 0x2297E47D;
  static constexpr uint32_t kGravityFactorKey = 0xD209FF45;
  static constexpr uint32_t kRestitutionKey = 0x678DE338;
  static constexpr uint32_t kFrictionKey = 0xA51BE2BB;
  static constexpr uint32_t kLightClassKey = 0xE369687E;
  static constexpr uint32_t kLightColorKey = 0x746CE73E;
  static constexpr uint32_t kLightRadiusKey = 0x2776564D;

  // A root definition: endless life, gravity factor 1, restitution 0.3, friction 0.5, no
  // light, drawn dynamically lit.
  explicit EntityItemClass(uint32_t typeId);
  // Every field of the base, the sounds included.
  EntityItemClass(EntityItemClass* base, uint32_t typeId);

  EntityClass* Derive(uint32_t typeId) override;
  // An item on the current heap, in the collision manager's item list and on the turn list.
  Entity* Build(const EntityDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityItemClass || EntityGeometryClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityItemClass; }
  const char* GetDerivedRttiName() const override { return "EntityItemClass"; }
  // The keys above; the geometry key also gives a model without collision bodies a box body
  // "main_body" around its main model. The rest go to the geometry definition.
  void SetProperty(uint32_t hash, const char* value) override;

  float GetLifeTime() const { return mLifeTime; }  // seconds before the item starts to fade
  void SetLifeTime(float seconds) { mLifeTime = seconds; }

  GameSound impactSound;   // a contact with a solid surface
  GameSound foliageSound;  // a contact with a leaf patch (no key sets it)
  GameSound waterSound;    // a contact with water
  float gravityFactor = 1.0f;  // times 9.8 units per second squared
  float restitution = 0.3f;    // share of the normal speed kept by a bounce
  float friction = 0.5f;
  uint32_t lightClass = 0;     // VekHash of a light class name; 0: none
  uint8_t lightColor[4] = {0, 0, 0, 0};  // red, green, blue, alpha of a light made without class
  float lightRadius = 0.0f;

 private:
  // Adds the box body "main_body" around the main model when the model has no bodies.
  void AddModelBox();

  float mLifeTime = kEndlessLife;
};

class EntityItem : public EntityGeometry, public Thread {
 public:
  static constexpr uint32_t rttiHashEntityItem = VekHash("EntityItem").Get();
  static constexpr float kGravity = 9.8f;       // units per second squared
  static constexpr float kGoneLife = -1.0f;     // the life at which the item is gone
  static constexpr float kWorldFloor = -500.0f; // below this height the item left the world
  static constexpr float kRestSpeed = 1.0f;     // slower into a surface: the item comes to rest
  // Render flags.
  static constexpr uint32_t kFlagStaticLighting = 0x80;
  static constexpr uint32_t kFlagStencilShadow = 0x10000;
  static constexpr uint32_t kFlagNoDropShadow = 0x20000 | 0x200000;
  static constexpr uint32_t kFlagMatrix = 0x01000000;

  // A flying item at the placement with the definition's life; it carries a light offline and
  // in the client world when its definition has one.
  EntityItem(EntityItemClass* definition, const EntityDesc& desc);
  // Frees the light and leaves the scene, the turn list and the collision manager.
  ~EntityItem() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityItem || EntityGeometry::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityItem; }
  const char* GetDerivedRttiName() const override { return "EntityItem"; }

  // Counts the life down and, while flying, moves under gravity. False (delete the item) on
  // the host when the life reached -1, the item died or fell below the world.
  bool Update(float dt) override;
  // Sounds, bounce or rest against surfaces (not soldiers or vehicles), then the default push.
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor* restrictor) override;
  // The model, fading out during the second after the life reached 0, with its shadows.
  void Render(uint8_t level, float fade, uint32_t flags) override;

  const VekVector3& GetVelocity() const override { return mVelocity; }
  void SetVelocity(const VekVector3& velocity) override { mVelocity = velocity; }
  float GetMaxSpeed() const override { return 0.0f; }
  float GetMaxStrafe() const override { return 0.0f; }
  bool IsSuitableEnemy() const override { return false; }

  bool IsAtRest() const { return mAtRest; }
  void SetAtRest(bool atRest) { mAtRest = atRest; }
  float GetLifeLeft() const { return mLifeLeft; }  // seconds
  void SetLifeLeft(float seconds) { mLifeLeft = seconds; }
  EntityItemClass* GetItemClass() const { return mItemClass; }
  // The character whose dispenser dropped the item; null for placed items.
  Character* GetOwnerCharacter() const { return mOwnerCharacter; }
  void SetOwnerCharacter(Character* character) { mOwnerCharacter = character; }
  const EntityLight* GetLight() const { return mLight; }

  // The item's part of a network record: matrix, velocity, the life left in 8 bits over -1 to
  // the class's life, the at-rest flag. The reader moves the item there (both remembered
  // collision positions with it, its scene object re-filed) and stores the rest.
  void NetItemFields(NetFieldIo& io);

  // A frame on a surface: Y along the normal, X across the normal and the old Z axis (the old
  // X axis laid into the surface when the two are parallel), Z = X x Y.
  static VekMatrix SurfaceFrame(const VekMatrix& old, const VekVector3& normal,
                                const VekVector3& translation);

 protected:
  // A bounce off a surface of normal n met at normal speed d (< 0): the normal part comes back
  // scaled by the restitution, friction takes its share of the tangential speed.
  void Bounce(const VekVector3& n, float d);
  // Plays a sound of the definition at the item (no velocity).
  void PlayHere(const GameSound& sound) const;

 private:
  void MakeLight();
  void AddDropShadow() const;

  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};  // units per second
  bool mAtRest = false;
  EntityItemClass* mItemClass;
  float mLifeLeft;
  Character* mOwnerCharacter = nullptr;
  EntityLight* mLight = nullptr;  // owned
};
