#pragma once
// OrdnanceBullet: the straight-flying shot and the base of most ordnance kinds. It flies at a
// constant velocity for its life; at launch one long ray finds its terrain or static hit and
// cuts its life to reach exactly there, so the per-turn ray then tests only moving objects,
// water, leaves and shields. On a hit it deals the shot's damage to the object (or is turned
// back by an object that deflects, which then owns the new shot). OrdnanceBulletClass is its
// definition, made for the base name "bullet".
//
// A bullet is also a scene object: the scene manager draws it (the definition's model along the
// flight) wherever a view sees its render sphere, which follows the shot every turn. The kinds
// built on it are drawn through the same part (grenades and charges as models, laser bolts and
// cables as streaks and ribbons).

#include <cstdint>

#include "collision/CollisionObjectType.h"
#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/LodData.h"
#include "render/VuvLodData.h"
#include "render/VuvSceneObject.h"
#include "weapon/Ordnance.h"
#include "weapon/OrdnanceClass.h"

class CollisionObject;
class GameObject;
class VuvModel;

class OrdnanceBulletClass : public OrdnanceClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceBulletClass = VekHash("OrdnanceBulletClass").Get();
  static constexpr float kRootLifeSpan = 2.0f;

  // The root "bullet" definition.
  explicit OrdnanceBulletClass(uint32_t typeId);
  OrdnanceBulletClass(OrdnanceBulletClass* base, uint32_t typeId);

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceBulletClass || OrdnanceClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceBulletClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceBulletClass"; }
  void SetProperty(uint32_t hash, const char* value) override;
  float GetVelocity() const override { return velocity; }
  float GetRange() const override { return velocity * GetLifeSpan(); }

  VuvModel* geometry = nullptr;
  bool predictStaticHit = true;
  // The level-of-detail record the shots' scene objects are budgeted by: the ordnance default
  // (drawn in the sorted pass) until a model is named; then the ordnance models' class over that
  // one model. A derived type starts from the default again (and still draws the model).
  VuvLodData lodData = OrdnanceLodData();
  float velocity = 150.0f;  // metres per second
  // Impact effect class name hashes by what was hit.
  uint32_t impactEffectSoft = 0;
  uint32_t impactEffectRigid = 0;
  uint32_t impactEffectStatic = 0;
  uint32_t impactEffectTerrain = VekHash("dirtspray").Get();
  uint32_t impactEffectWater = VekHash("watersplash_ord").Get();
  uint32_t impactEffectShield = 0;
  uint32_t impactDecalStatic = 0;
  uint32_t impactDecalTerrain = 0;
  uint32_t lightClass = 0;
  uint8_t lightColor[4] = {0, 0, 0, 0};
  float lightRadius = 0.0f;
};

class EntityLight;

class OrdnanceBullet : public Ordnance, public VuvSceneObject {
 public:
  static constexpr uint32_t rttiHashOrdnanceBullet = VekHash("OrdnanceBullet").Get();
  // A bullet outside this box (metres, each axis) is gone.
  static constexpr float kWorldLimit = 5000.0f;
  // Longer than any line within the world box (its diagonal is 2 sqrt(3) kWorldLimit).
  static constexpr float kMaxStaticReach = 4.0f * kWorldLimit;
  static constexpr int kLeavesKnockedLoose = 3;
  static constexpr float kBirdScatterChance = 0.08f;
  static constexpr int kBirdsScattered = 2;
  // The radius of a shot's render sphere, metres.
  static constexpr float kRenderRadius = 5.0f;

  // Carries a tracer light (a light of the definition's light class, or a plain light of its
  // colour and radius) in a game without networking and in the client world.
  OrdnanceBullet(OrdnanceBulletClass* definition, const OrdnanceDesc& desc);
  // Leaves the scene; the light goes dark and back to its pool.
  ~OrdnanceBullet() override;

  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceBullet || Ordnance::IsRtti(hash);
  }
  const VekVector3& GetOldPosition() const override { return mOldPosition; }
  VekVector3 GetVelocity() const override { return mVelocity; }
  bool Collide(CollisionObject* object, const VekVector3& point, const VekVector3& normal,
               int body) override;
  // The definition's model in white along the flight, at the shot; nothing without a model.
  void Render(uint8_t level, float fade, uint32_t flags) override;

  bool IsDying() const { return mDying; }
  float GetTimeSinceDrawn() const { return mTimeSinceDrawn; }
  const CollisionObject* GetStaticHit() const { return mStaticHit; }
  const EntityLight* GetLight() const { return mLight; }

 protected:
  void SetVelocity(const VekVector3& velocity) { mVelocity = velocity; }
  // Takes back the expiry of a spent flight, for kinds that go on after a hit.
  void ClearDying() { mDying = false; }

  // The tracer light of the definition, at the bullet.
  void MakeLight();
  // A hit on a leaf patch while the shot is seen: three leaves tumble away from the hit.
  void KnockLeavesLoose(const VekVector3& point, const VekVector3& normal) const;
  // The marks of a hit on a body of the type: the definition's impact effect, the terrain
  // decal, the ring and splash of the water, or leaves and birds; where effects are shown.
  void ShowImpact(CollisionObjectType type, const GameObject* target, const VekVector3& point,
                  const VekVector3& normal) const;
  const OrdnanceBulletClass* Level() const { return static_cast<const OrdnanceBulletClass*>(mClass); }
  // The bullet drawing: the model in white, its Z axis along the flight, at the shot.
  void RenderAlongFlight(uint32_t flags);
  // The model in white at the matrix (the drawing of the kinds that keep it upright or stuck).
  void RenderModel(const VekMatrix& at, uint32_t flags);

  VekVector3 mOldPosition;
  VekVector3 mVelocity;
  VekVector3 mStaticNormal{0.0f, 1.0f, 0.0f};
  CollisionObject* mStaticHit = nullptr;
  VekHandle<GameObject> mStaticHitObject;
  bool mHadStaticObject = false;
  bool mDying = false;
  float mTimeSinceDrawn = 0.0f;
  EntityLight* mLight = nullptr;  // owned
};
