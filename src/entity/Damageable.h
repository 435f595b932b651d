#pragma once
// Damageable: the health model of every playing object, a mix-in base beside GameObject:
// health and its regeneration, a shield with its own, a disable countdown, the last damage
// owner, and up to ten damage effects that switch on and off with the fraction of health left.
// The damage pipeline turns a DamageDesc into shield and health loss, statistics, AI notices,
// hurt and death sounds, rumble and a red flash. Only the host world changes health; a client
// world only shows the reactions and keeps every object at 0.0001 health or more.
//
// Damageable reaches its object through the virtual GetGameObject. Main thread only.

#include <cstdint>

#include "core/VekVector3.h"
#include "effects/SKEffectClass.h"
#include "sound/GameSoundControllable.h"
#include "weapon/DamageDesc.h"

class Character;
class GameObject;
class NetFieldIo;
struct DamageEffectClass;

class Damageable {
 public:
  static constexpr float kIndestructible = 3.4028235e38f;  // maximum health of such objects
  static constexpr float kClientMinHealth = 0.0001f;
  static constexpr int kEffectCount = 10;
  // Flags byte: bits 5..7 hold the target category.
  static constexpr uint8_t kShieldActive = 0x08;
  static constexpr uint8_t kAlive = 0x10;
  static constexpr int kCategoryShift = 5;
  // What a hit may take.
  static constexpr uint32_t kDamageShield = 1;
  static constexpr uint32_t kDamageHealth = 2;
  static constexpr uint32_t kDamageAll = 0xFFFFFFFFu;

  // Factor on damage between objects of one team (1: full friendly fire, 0: none).
  static float sSameTeamDamageScale;

  Damageable();
  Damageable(const Damageable&) = delete;
  Damageable& operator=(const Damageable&) = delete;
  virtual ~Damageable();

  // The object's own death and respawn; nothing at this level.
  virtual void Kill() {}
  virtual void Respawn() {}
  virtual GameObject* GetGameObject() { return nullptr; }
  virtual const GameObject* GetGameObject() const { return nullptr; }
  // One hit from a direction at a point of a body part (-1: none); flags: kDamage* bits.
  // Returns whether the object is still alive.
  virtual bool ApplyDamage(const DamageDesc& desc, const VekVector3& direction,
                           const VekVector3& point, int body, uint32_t flags);
  // The damage multiplier of a body part; above 1.0 a critical hit.
  virtual float GetDamageMultiplier(int body) const;
  // Reaction to any change of health: health lost is positive for damage, negative for a gain.
  // Clears the alive flag at 0 health or below and starts and stops the damage effects.
  virtual void HealthChangeCallback(bool instantDeath, float healthLost);

  // A hit without a place. Returns whether the object is still alive.
  bool ApplyDamage(const DamageDesc& desc, uint32_t flags);
  // The pipeline of every hit; multiplier scales the damage, source is where it came from.
  void ApplyDamageCommon(const DamageDesc& desc, uint32_t flags, float multiplier,
                         bool sourceKnown, const VekVector3& source);
  // The reactions of a client world: nothing of the object's state changes.
  void ApplyNetClientDamage(const DamageDesc& desc, uint32_t flags, float multiplier,
                            bool sourceKnown, const VekVector3& source);
  // Tells the AI controllers of the object (or of the vehicle its pilot sits in) of an enemy hit.
  void SpreadDamageEvent(const DamageDesc& desc, bool sourceKnown, const VekVector3& source);
  // Kills at once (host world), crediting the owner. With spareInvincibleHumans, the
  // invincibility cheat spares a human-driven object.
  void InstantDeath(const DamageOwner& owner, bool spareInvincibleHumans);
  // Regeneration and the disable countdown; once per turn, dt in seconds.
  void UpdateStatus(float dt);
  // Sets the health directly (a client world never below 0.0001); records the owner when given;
  // with notify, runs HealthChangeCallback.
  void SetCurHealth(float health, bool notify, const DamageOwner* owner);

  // Sets the same-team scale from profile 0 or the session's option; at every state entry.
  static void StaticInit();
  static void SetTeamDamageScale(float scale) { sSameTeamDamageScale = scale; }
  static float GetTeamDamageScale() { return sSameTeamDamageScale; }

  // Whether a damage effect whose band runs from lower to upper (health fractions) is on at
  // that fraction: an effect that is on stays on until the fraction leaves its band, one that
  // is off starts inside it. Both bounds are raised by 0.0001; a band that starts at 0 stays on
  // at fraction 0 (after death).
  static bool EffectBandOn(bool on, float fraction, float upper, float lower);
  // Builds the damage effect of the entry following the object; the handle keeps it.
  // Builds and attaches band i's effect; false when none could be built.
  static bool StartDamageEffect(const GameObject& object, const DamageEffectClass& entry, SKEffectHandle& handle);

  float GetCurHealth() const { return mHealth; }
  float GetMaxHealth() const { return mMaxHealth; }
  void SetMaxHealth(float value) { mMaxHealth = value; }
  float GetAddHealth() const { return mAddHealth; }
  void SetAddHealth(float rate) { mAddHealth = rate; }
  float GetCurShield() const { return mShield; }
  void SetCurShield(float value) { mShield = value; }
  float GetMaxShield() const { return mMaxShield; }
  void SetMaxShield(float value) { mMaxShield = value; }
  float GetAddShield() const { return mAddShield; }
  void SetAddShield(float rate) { mAddShield = rate; }
  float GetDisableTime() const { return mDisableTime; }
  void SetDisableTime(float seconds) { mDisableTime = seconds; }
  const DamageOwner& GetLastDamageOwner() const { return mLastDamageOwner; }
  void ClearLastDamageOwner() { mLastDamageOwner = DamageOwner{}; }
  void SetLastDamageCharacter(Character* character) { mLastDamageOwner.character = character; }
  // The health block of an object record: health in 11 bits over 0 to the maximum and the
  // alive flag, then, for a class with a shield, the shield likewise and its active flag. Read
  // values are stored straight, without the reactions to a change of health.
  void NetHealthFields(NetFieldIo& io);
  // Its two halves: health (unless withHealth is false) and alive, then shield and active only
  // for a class with a shield.
  void NetHealthBlock(NetFieldIo& io, bool withHealth = true);
  void NetShieldBlock(NetFieldIo& io);
  bool IsAlive() const { return (mFlags & kAlive) != 0; }
  void SetAlive(bool alive) { SetFlag(kAlive, alive); }
  bool IsShieldActive() const { return (mFlags & kShieldActive) != 0; }
  void SetShieldActive(bool active) { SetFlag(kShieldActive, active); }
  int GetTargetCategory() const { return mFlags >> kCategoryShift; }
  void SetTargetCategory(int category) {
    mFlags = static_cast<uint8_t>((mFlags & 0x1F) | ((category & 7) << kCategoryShift));
  }
  bool IsIndestructible() const { return !(mMaxHealth < kIndestructible); }
  // Whether damage effect i is on (a live effect is held for it).
  bool IsDamageEffectOn(int i) const { return i >= 0 && i < kEffectCount && mEffectOn[i]; }
  // The live instance of band i, or null.
  const SKEffectObject* GetDamageEffect(int i) const {
    return i >= 0 && i < kEffectCount ? mEffects[i].Get() : nullptr;
  }
  // The sound slot of band i (i in 0..9).
  const GameSoundControllable& GetDamageEffectSound(int i) const { return mEffectSounds[i]; }
  // The effect class shown once where a hit on a critical body part lands.
  static constexpr uint32_t kCriticalHitEffect = 0xD7A77563u;

 private:
  void SetFlag(uint8_t flag, bool on) {
    mFlags = static_cast<uint8_t>(on ? (mFlags | flag) : (mFlags & ~flag));
  }
  // Whether the object is driven by a human player.
  bool IsHumanDriven() const;
  // Rumble and the red flash for the players in the object's positions.
  void HitReactions(float healthDamage);

  float mHealth = kIndestructible;
  float mMaxHealth = kIndestructible;
  float mAddHealth = 0.0f;   // per second; negative while health drains
  float mShield = 0.0f;
  float mMaxShield = 0.0f;
  float mAddShield = 0.0f;   // per second
  float mDisableTime = 0.0f; // seconds
  DamageOwner mLastDamageOwner;
  // Damage effects inside their band. Their particle instances come with the effects
  // subsystem; the sound of an attached effect plays here.
  bool mEffectOn[kEffectCount] = {};
  SKEffectHandle mEffects[kEffectCount];  // the instance of each band while it is on
  GameSoundControllable mEffectSounds[kEffectCount];
  uint8_t mFlags = kAlive;
};
