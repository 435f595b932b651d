#pragma once
// GameObject: the instance base of every object that takes part in play (soldiers, vehicles,
// buildings, command posts, items, mines). It joins the instance root EntityEx with the health
// part Damageable and the handle target VekHandled, and adds the object's team and perceived
// (disguise) team, the affiliation rules by which it judges other objects, radius damage, hurt
// and death sounds, and the virtual interface through which the rest of the game moves, aims
// at, damages and questions objects without knowing their kind.
//
// The drivable kinds link their Controllable parts (their own driver, seats and turrets) into
// the object's list of positions. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekHandled.h"
#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "effects/SKEffectTarget.h"
#include "entity/Damageable.h"
#include "entity/Entity.h"
#include "sound/GameSoundControllable.h"

class CollisionObject;
class Controllable;
class GameModel;
class GameObjectClass;
class NetObjState;
class NetPktGroup;
class PlayableEntitySounds;
class PropObject;
struct EntityDesc;
class TargetInfo;

class GameObject : public EntityEx, public Damageable, public VekHandled, public SKEffectTarget {
 public:
  static constexpr uint32_t rttiHashGameObject = VekHash("GameObject").Get();
  // Instance property keys.
  static constexpr uint32_t kPerceivedTeam = 0x52a9ef0f;
  static constexpr uint32_t kTeam = 0xa2fd7d0c;
  // What GetEntityType returns for kinds without their own number.
  static constexpr int kOtherEntityType = 19;

  GameObject(GameObjectClass* definition, const EntityDesc& desc);
  ~GameObject() override;

  // --- Type identity and the instance protocol ---------------------------------------------
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashGameObject || EntityEx::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashGameObject; }
  const char* GetDerivedRttiName() const override { return "GameObject"; }
  // "PerceivedTeam" and "Team"; other keys are ignored.
  void SetProperty(uint32_t hash, const char* value) override;
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  GameObject* GetGameObject() override { return this; }
  const GameObject* GetGameObject() const override { return this; }

  // --- Virtual interface of every kind -----------------------------------------------------
  virtual const GameModel* GetModel() const { return nullptr; }
  virtual void SetModel(const GameModel*) {}
  virtual const VekMatrix& GetMatrix() const = 0;
  virtual void SetMatrix(const VekMatrix& matrix) = 0;
  virtual const VekVector3& GetVelocity() const = 0;
  virtual void SetVelocity(const VekVector3& velocity) = 0;
  virtual float GetMaxSpeed() const = 0;
  virtual float GetMaxStrafe() const = 0;
  // The body to aim at from a position in a direction, and a point on a body.
  virtual int GetTargetBodyID(const VekVector3& from, const VekVector3& direction) const = 0;
  virtual VekVector3 GetTargetPoint(const VekVector3& from, const VekVector3& direction,
                                    int body) const = 0;
  // The object's target information: a soldier's and a droid's are their controllable's; every
  // other kind has none.
  virtual const TargetInfo* GetTargetInfo() const { return nullptr; }
  virtual const Controllable* GetControllable() const { return nullptr; }
  virtual Controllable* GetControllable() { return nullptr; }
  virtual const CollisionObject* GetCollisionObject() const { return nullptr; }
  virtual CollisionObject* GetCollisionObject() { return nullptr; }
  virtual const PlayableEntitySounds* GetPlayableEntitySounds() const { return nullptr; }
  virtual PlayableEntitySounds* GetPlayableEntitySounds() { return nullptr; }
  virtual float CalcAimSpreadVal() const { return 0.0f; }
  // Damage to the object from an explosion at centre: full inside inner, falling to 0 at
  // outer (radii in metres). The description passed in is not changed.
  virtual void ApplyRadiusDamage(const VekVector3& centre, float inner, float outer,
                                 const DamageDesc& desc);
  virtual void ApplyRadiusPush(const VekVector3&, float, float, float) {}
  virtual void ApplyPush(const VekVector3&, float) {}
  // Moves the object to a team (0..7); the team lists follow once the object is registered.
  virtual void SetTeam(int team);
  virtual bool IsVisibleToMe(const GameObject*) const { return true; }
  virtual bool IsSuitableEnemy() const { return true; }
  virtual int GetReservableSlots(int) const { return 1; }
  virtual int GetGameObjectType() { return 0; }
  virtual VekVector3 GetAttachOffset() const { return VekVector3{0.0f, 0.0f, 0.0f}; }
  virtual void ActivatePhysics() {}
  virtual void DeactivatePhysics() {}
  // AI notifications.
  virtual void AcquiredTarget() {}
  virtual void Hiding() {}
  virtual void ApproachingTarget() {}
  virtual void Flee() {}
  virtual void PreparingForDamage() {}
  virtual void HeardEnemy() {}
  virtual void Charge() {}
  virtual void ReserveForPlayer(bool) {}
  virtual bool IsReservedForPlayer() const { return false; }
  // Whether the object turned a shot aside (direction, position).
  virtual bool Deflect(const VekVector3&, const VekVector3&) { return false; }
  virtual int GetEntityType() const { return kOtherEntityType; }
  virtual bool AddToTeamManager() const { return true; }
  // Network state; the kinds' versions come with the network game.
  virtual void WriteCreate(NetPktGroup&) {}
  virtual void ReadCreate(NetPktGroup&) {}
  virtual void WriteObject(NetPktGroup&, NetObjState*) {}
  virtual void ReadObject(NetPktGroup&, NetObjState*) {}
  virtual void ResetObject() {}
  virtual void SkipReadObject(NetObjState*) {}
  virtual bool AddToClient() { return false; }
  virtual void AddSends(void (*)(GameObject*, int), int) {}
  virtual const VekMatrix& GetSmoothedMatrix() const { return GetMatrix(); }
  // Effects that follow the object track its handle and the matrix it is drawn with.
  const VekHandled& GetEffectHandled() const final { return *this; }
  const VekMatrix& GetEffectMatrix() const final { return GetSmoothedMatrix(); }
  bool GetEffectFirePoint(VekVector3& point) const final;

  // --- Teams and affiliation ----------------------------------------------------------------
  int GetTeam() const { return mTeam; }
  int GetPerceivedTeam() const { return mPerceivedTeam; }
  // Sets the team others see (a disguise); refused outside 0..7.
  void SetPerceivedTeam(int team);
  // How this object regards the other: positive friend, negative enemy, 0 neutral.
  int GetAffiliationToMe(const GameObject* other) const;
  bool IsMyFriend(const GameObject* other) const { return GetAffiliationToMe(other) > 0; }
  bool IsMyEnemy(const GameObject* other) const { return GetAffiliationToMe(other) < 0; }

  // --- Damage, sounds and the rest ----------------------------------------------------------
  // The falloff factor 0..1 of an explosion at distance (metres) with inner and outer radii;
  // half the collision sphere's radius is taken off the distance.
  float CalcRadiusEffect(float distance, float inner, float outer) const;
  virtual void PlayHurtSound();
  virtual void PlayDeathSound();
  // Plays the sound of a scattered prop the object has just walked into; true when one played.
  bool FoliageCollision();
  // Pilots with the pilot skill raise the object's health regeneration (count may be negative).
  void AddPilotSkillCount(int count);

  const GameObjectClass* GetGameObjectClass() const;
  GameObjectClass* GetGameObjectClass();
  uint32_t GetInstanceName() const { return mInstanceName; }
  bool IsDestructible() const { return mDestructible; }
  // The object's time stamp (mission time, seconds): when it was built; a building stamps it
  // again when it is destroyed and when it respawns (StampTime). The network's send list
  // counts an empty object as idle only a second after it.
  float GetCreationTime() const { return mCreationTime; }
  void StampTime();
  int GetInterpolationSlot() const { return mInterpolationSlot; }
  void SetInterpolationSlot(int slot) { mInterpolationSlot = slot; }
  // A client world's copy of a replicated object: its net slot (the index of its smoothing
  // record); -1 for every other object.
  int GetNetSlot() const { return mNetSlot; }
  void SetNetSlot(int slot) { mNetSlot = slot; }
  const GameSoundControllable& GetVoice() const { return mVoice; }

  // The positions of the object: the controllables that sit in it.
  VekList<Controllable>& GetControllables() { return mControllables; }
  const VekList<Controllable>& GetControllables() const { return mControllables; }

 private:
  // Whether a team number indexes the team table; warns when it does not.
  static bool CheckTeam(int team, const char* what);
  // Whether the object is in the collision lists (and so in its team's list).
  bool IsRegistered() const;
  void PlaySound(const GameSound& sound);

  VekList<Controllable> mControllables;
  uint32_t mInstanceName;
  int mInterpolationSlot = -1;
  int mNetSlot = -1;
  int mTeam = 0;
  int mPerceivedTeam = 0;
  bool mDestructible;
  GameObjectClass* mDefinition;
  const PropObject* mLastFoliage = nullptr;
  GameSoundControllable mVoice;
  float mCreationTime;
};
