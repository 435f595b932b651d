/*
 * Keeps an object's health and shield and turns hits into losses, sounds, rumble, hit statistics
 * and warnings to AI controllers. Both ApplyDamage calls lead to ApplyDamageCommon, which lets the
 * shield absorb first and takes the rest from health; on a network client it hands over to
 * ApplyNetClientDamage, which plays reactions but changes no health. HealthChangeCallback settles
 * death and the damage effects from the new health, so mHealth must be written before it is
 * called. The net methods exchange health, shield and alive state without that callback.
 */
#include "entity/Damageable.h"

#include <algorithm>

#include "ai/UnitController.h"
#include "collision/CollisionObject.h"
#include "core/VekError.h"
#include "core/VekMatrix.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "net/transport/NetFieldIo.h"
#include "render/VuvPose.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"

// Shared by all objects and set by StaticInit; until then team-mates take full damage.
float Damageable::sSameTeamDamageScale = 1.0f;

namespace {

// A hit is heavy when it takes more than this share of the health left.
constexpr float kHeavyShare = 0.02f;
// Moves both edges of a band up a little, so that health exactly on the upper edge is inside and
// exactly on the lower edge is outside.
constexpr float kBandEpsilon = 0.0001f;

}  // namespace

Damageable::Damageable() = default;

Damageable::~Damageable() {
  // Band sounds are otherwise stopped only when HealthChangeCallback finds that the health has
  // left their band.
  for (GameSoundControllable& sound : mEffectSounds) sound.Stop();
}

// Receives the body number of the hit; ApplyDamage treats a result above 1 as a critical hit.
float Damageable::GetDamageMultiplier(int) const { return 1.0f; }

bool Damageable::IsHumanDriven() const {
  const GameObject* object = GetGameObject();
  const Controllable* controllable = object ? object->GetControllable() : nullptr;
  return controllable != nullptr && controllable->GetPlayerIndex() >= 0;
}

// For damage without a direction: the multiplier is 1 and AI controllers are told that the source
// is unknown. The result is whether the object lives, not whether the hit took anything.
bool Damageable::ApplyDamage(const DamageDesc& desc, uint32_t flags) {
  ApplyDamageCommon(desc, flags, 1.0f, false, VekVector3{0.0f, 0.0f, 0.0f});
  return IsAlive();
}

bool Damageable::ApplyDamage(const DamageDesc& desc, const VekVector3& direction,
                             const VekVector3& point, int body, uint32_t flags) {
  const float multiplier = GetDamageMultiplier(body);
  if (multiplier > 1.0f) {
    // A critical hit shows its effect once where it lands.
    const SKEffectClass* critical = SKEffectClass::Find(kCriticalHitEffect);
    if (SKEffectObject* effect = critical != nullptr ? critical->BuildEffect() : nullptr) {
      effect->AttachEffectToVector(&point, false);
    }
  }
  // The height of the direction is dropped, and the tiny y keeps a purely vertical hit from giving
  // a zero vector.
  const VekVector3 travel = Normalize(VekVector3{direction.x, 0.0001f, direction.z});
  VekVector3 source{0.0f, 0.0f, 0.0f};
  if (const GameObject* object = GetGameObject()) {
    // A point 30 units back along the horizontal travel of the hit.
    source = object->GetMatrix().GetTranslation() - travel * 30.0f;
  }
  ApplyDamageCommon(desc, flags, multiplier, true, source);
  return IsAlive();
}

// The tests that end a hit early stand in a fixed order: game over, client, invincibility, spawn
// protection, then bots hitting human team-mates. The hit statistic comes before the last three,
// so those hits still count.
void Damageable::ApplyDamageCommon(const DamageDesc& desc, uint32_t flags, float multiplier,
                                   bool sourceKnown, const VekVector3& source) {
  GameObject* const object = GetGameObject();
  if (GameHooks::GameOver()) return;
  if (GameHooks::ClientWorld()) {
    ApplyNetClientDamage(desc, flags, multiplier, sourceKnown, source);
    return;
  }
  // Read before health is lowered, so that a killing hit still records its owner while hits on a
  // dead object do not replace it.
  const bool wasAlive = IsAlive();
  Character* const attacker = desc.owner.character;
  // The statistics count the hit even when it takes nothing.
  if (attacker != nullptr && !IsIndestructible()) PlayerStats::AddHit(attacker);
  if (GameHooks::Invincible() && IsHumanDriven()) return;
  // IsHumanDriven is true only with an object and a controllable, so both are used below without a
  // check.
  if (GameHooks::InNetGame() && IsHumanDriven()) {
    // Spawn protection of a human player who has not fired yet.
    const Controllable* controllable = object->GetControllable();
    const Character* pilot = controllable->GetCharacter();
    // The protection ends with the first shot or when the time is up: with a spawn time of 100 and
    // a limit of 5, a hit at 104 is ignored and one at 105 counts.
    if (!controllable->HasFired() && pilot != nullptr &&
        static_cast<int>(GameHooks::NetTime()) - pilot->GetSpawnTime() <
            GameHooks::SpawnInvincibility()) {
      return;
    }
  }
  float amount = desc.damage * multiplier;
  if (object != nullptr && desc.owner.team == object->GetTeam()) {
    // Bots never hurt their human team-mates.
    if (attacker != nullptr && attacker->IsBot() && IsHumanDriven()) return;
    amount *= sSameTeamDamageScale;
  }
  bool damaged = false;
  const float shieldScale = desc.scale[DamageDesc::kShield];
  const float shieldDamage = amount * shieldScale;
  // Requiring positive shield damage also rules out a zero scale, by which the overflow is divided
  // below.
  if ((flags & kDamageShield) && mShield > 0.0f && IsShieldActive() && shieldDamage > 0.0f) {
    damaged = true;
    SpreadDamageEvent(desc, sourceKnown, source);
    // With amount 50, scale 2 and a shield of 40, the shield damage is 100. The shield absorbs 40
    // / 2 = 20 of the amount, and 30 goes on to health.
    if (mShield >= shieldDamage) {
      mShield -= shieldDamage;
      amount = 0.0f;
    } else {
      // The unabsorbed part goes on to health.
      amount -= mShield / shieldScale;
      mShield = 0.0f;
    }
  }
  const float healthDamage = amount * desc.scale[GetTargetCategory()];
  if ((flags & kDamageHealth) && !IsIndestructible() && healthDamage > 0.0f) {
    damaged = true;
    mHealth -= healthDamage;
    // Must follow the subtraction, because it reads mHealth and marks the object dead at zero or
    // below; the sounds below depend on that.
    HealthChangeCallback(false, healthDamage);
    SpreadDamageEvent(desc, sourceKnown, source);
    // Measured against the health that remains: a hit of 2 on 100 leaves 98, and 2 > 1.96 is
    // heavy. A hit that brings health to zero or below is therefore always heavy.
    const bool heavy = healthDamage > kHeavyShare * mHealth;
    if (heavy) HitReactions(healthDamage);
    if (object != nullptr) {
      if (!IsAlive()) {
        object->PlayDeathSound();
      } else if (heavy) {
        object->PlayHurtSound();
      }
    }
  }
  if (wasAlive && damaged) {
    mLastDamageOwner = desc.owner;
    if (attacker != nullptr && object != nullptr) attacker->RegisterHit(object->GetTeam());
  }
}

// Repeats the team rules and plays reactions and sounds only. Neither health nor shield is lowered
// here; their values arrive through the net blocks.
void Damageable::ApplyNetClientDamage(const DamageDesc& desc, uint32_t flags, float multiplier,
                                      bool, const VekVector3&) {
  GameObject* const object = GetGameObject();
  float amount = desc.damage * multiplier;
  if (object != nullptr && desc.owner.team == object->GetTeam()) {
    const Character* attacker = desc.owner.character;
    if (attacker != nullptr && attacker->IsBot() && IsHumanDriven()) return;
    amount *= sSameTeamDamageScale;
  }
  const float healthDamage = amount * desc.scale[GetTargetCategory()];
  if (!(flags & kDamageHealth) || IsIndestructible() || !(healthDamage > 0.0f)) return;
  // Nothing has been subtracted here, so the share is taken of the current health: at 100 a hit
  // must exceed 2.
  const bool heavy = healthDamage > kHeavyShare * mHealth;
  if (heavy) HitReactions(healthDamage);
  if (object == nullptr) return;
  if (!IsAlive()) {
    object->PlayDeathSound();
  } else if (heavy) {
    object->PlayHurtSound();
  }
}

// Gives each human player in one of the object's seats rumble and a screen flash scaled to the
// hit. Rumble also comes with a killing hit, the flash only while the object lives.
void Damageable::HitReactions(float healthDamage) {
  GameObject* const object = GetGameObject();
  if (object == nullptr) return;
  for (Controllable* position : object->GetControllables()) {
    const int player = position->GetPlayerIndex();
    if (player < 0) continue;
    // The share of full health, capped at 2: 30 of 120 gives 0.25, and the fourth value becomes
    // 0.5.
    const float r = std::min(healthDamage / mMaxHealth, 2.0f);
    const float values[6] = {r, r / 1.2f, r, 2.0f * r, 0.0f, 0.0f};
    if (GameHooks::rumble) GameHooks::rumble(player, values);
    const int joystick = GameHooks::JoystickIndex(player);
    if (joystick < 0 || !IsAlive()) continue;
    // Reaches full strength at a fifth of the remaining health. A hit of 10 with 100 left gives
    // 0.5, so a duration of 0.225 and a last value of 80. Without health left it is 1, which
    // avoids dividing by zero.
    float f = mHealth > 0.0f ? healthDamage / (0.2f * mHealth) : 1.0f;
    f = std::min(f, 1.0f);
    const float duration = 0.15f + 0.15f * f;
    if (GameHooks::hitFlash) {
      GameHooks::hitFlash(joystick, duration, duration, static_cast<int>(32.0f + 96.0f * f));
    }
  }
}

// Tells the AI controllers on the object who hit it, and from where if that is known. Only hits
// from a team with negative affiliation are reported.
void Damageable::SpreadDamageEvent(const DamageDesc& desc, bool sourceKnown,
                                   const VekVector3& source) {
  Character* const attacker = desc.owner.character;
  GameObject* object = GetGameObject();
  if (attacker == nullptr || object == nullptr) return;
  // Checked before the number is used to look up an affiliation.
  if (desc.owner.team < 0 || desc.owner.team >= TeamManager::kTeamCount) {
    VEK_WARN("damage owner's team %d is not a team; taken as neutral", desc.owner.team);
    return;
  }
  const Team* team = TeamManager::GetTeam(object->GetTeam());
  if (team == nullptr || team->GetAffiliation(desc.owner.team) >= 0) return;
  // Uses the plain damage, without hit multiplier or team scale. One of the two scaled values must
  // exceed 1, so 0.8 damage at scale 1 goes unreported.
  if (!(desc.damage * desc.scale[DamageDesc::kShield] > 1.0f) &&
      !(desc.damage * desc.scale[GetTargetCategory()] > 1.0f)) {
    return;
  }
  // A pilot's vehicle hears of the hit in its place.
  if (const Controllable* own = object->GetControllable()) {
    if (const Character* pilot = own->GetCharacter()) {
      if (Controllable* vehicle = pilot->GetVehicle()) {
        if (GameObject* vehicleObject = vehicle->GetGameObject()) object = vehicleObject;
      }
    }
  }
  for (Controllable* position : object->GetControllables()) {
    Controller* controller = position->GetController();
    if (controller != nullptr && controller->IsRtti(UnitController::rttiHashUnitController)) {
      static_cast<UnitController*>(controller)->SetDamaged(attacker, sourceKnown, source);
    }
  }
}

// Builds the effect instance of a damage band and attaches it to the object. The handle is
// overwritten in any case and holds nothing when the result is false; callers start the sound only
// on true.
bool Damageable::StartDamageEffect(const GameObject& object, const DamageEffectClass& entry, SKEffectHandle& handle) {
  SKEffectClass* effectClass = SKEffectClass::Find(entry.effect);
  handle = effectClass != nullptr ? effectClass->BuildEffect() : nullptr;
  SKEffectObject* effect = handle.Get();
  if (effect == nullptr) return false;
  effect->ScaleMultiply(entry.effectScale);
  effect->SetInheritVelocity(entry.inheritVelocity);
  VekMatrix offset = gMatrixIdentity;
  offset.SetTranslation(entry.attachOffset);
  // On the named bone of the object's pose; on the object's origin without a pose or bone.
  const VekMatrix* bone = nullptr;
  if (entry.attachPoint != 0) {
    const CollisionObject* body = object.GetCollisionObject();
    const VuvPose* pose = body != nullptr ? body->GetPose() : nullptr;
    if (pose != nullptr) bone = pose->FindJointMatrix(entry.attachPoint);
  }
  effect->AttachEffectToObject(&object, bone, offset, true);
  return true;
}

bool Damageable::EffectBandOn(bool on, float fraction, float upper, float lower) {
  if (on) {
    // A running effect whose band reaches down to 0 stays on at zero health, though the shifted
    // lower edge would end it. One that is not running does not start there, since 0.0001 < 0
    // fails.
    if (fraction == 0.0f && lower == 0.0f) return true;
    return !(fraction > upper + kBandEpsilon || fraction < lower + kBandEpsilon);
  }
  return lower + kBandEpsilon < fraction && fraction < upper + kBandEpsilon;
}

// Uses neither argument and works from mHealth alone. It can mark the object dead but never alive
// again, and then switches each damage band on or off for the new share of health.
void Damageable::HealthChangeCallback(bool, float) {
  if (mHealth <= 0.0f) SetAlive(false);
  GameObject* const object = GetGameObject();
  const GameObjectClass* definition = object ? object->GetGameObjectClass() : nullptr;
  if (definition == nullptr) return;
  const float fraction = IsAlive() ? mHealth / mMaxHealth : 0.0f;
  const VekVector3 position = object->GetMatrix().GetTranslation();
  const VekVector3 velocity = object->GetVelocity();
  for (int i = 0; i < kEffectCount; ++i) {
    const DamageEffectClass& entry = definition->GetDamageEffectClass(i);
    // The first entry without an effect ends the list, so a class must fill its entries from the
    // front without gaps.
    if (entry.effect == 0) break;
    const bool on = EffectBandOn(mEffectOn[i], fraction, entry.startFraction, entry.stopFraction);
    // A band's sound sits where its effect is, on its bone.
    const auto at = [&]() -> VekVector3 {
      const SKEffectObject* effect = mEffects[i].Get();
      return effect != nullptr ? VekVector3(effect->GetWorldMatrix().GetTranslation()) : position;
    };
    // A running band is either ended or, if its effect ended by itself, started again. The restart
    // uses the stricter test for a band that is off, so at zero health a lost effect is not
    // rebuilt.
    if (mEffectOn[i]) {
      mEffectSounds[i].Update(at(), velocity);
      if (!on) {
        mEffectOn[i] = false;
        if (SKEffectObject* effect = mEffects[i].Get()) effect->DeactivateEffect();
        mEffects[i].Clear();
        mEffectSounds[i].Stop();
      } else if (mEffects[i].Get() == nullptr &&
                 EffectBandOn(false, fraction, entry.startFraction, entry.stopFraction)) {
        // An instance that ended by itself inside its band is made again.
        if (StartDamageEffect(*object, entry, mEffects[i]) && entry.attachPoint != 0) {
          mEffectSounds[i].Play(entry.sound, at(), velocity);
        }
      }
    } else if (on) {
      // Set even if no effect can be built; the restart branch above then tries again at the next
      // health change.
      mEffectOn[i] = true;
      // An effect on a bone plays its sound; one on the object's origin, or none, does not.
      if (StartDamageEffect(*object, entry, mEffects[i]) && entry.attachPoint != 0) {
        mEffectSounds[i].Play(entry.sound, at(), velocity);
      }
    }
  }
}

// Kills without regard to shield, team or indestructibility. The owner is recorded before the
// client and invincibility tests, but only while the object lives, so a later call does not
// replace it.
void Damageable::InstantDeath(const DamageOwner& owner, bool spareInvincibleHumans) {
  if (IsAlive()) mLastDamageOwner = owner;
  if (GameHooks::ClientWorld()) return;
  if (spareInvincibleHumans && GameHooks::Invincible() && IsHumanDriven()) return;
  if (mHealth > 0.0f) {
    if (GameObject* object = GetGameObject()) object->PlayDeathSound();
    mHealth = 0.0f;
  }
  HealthChangeCallback(true, mMaxHealth);
}

// Applies the health and shield rates, which may be negative, and runs down the disable time to
// zero.
void Damageable::UpdateStatus(float dt) {
  if (mAddHealth != 0.0f) {
    float health = std::min(mHealth + dt * mAddHealth, mMaxHealth);
    // A client never lets health run out by itself: at 0.3 with a rate of -5 and dt 0.1 the result
    // of -0.2 becomes the minimum, and death has to come over the network.
    if (GameHooks::ClientWorld() && health <= 0.0f) health = kClientMinHealth;
    if (health != mHealth) {
      const float old = mHealth;
      mHealth = health;
      // The amount is positive for a loss and negative for a gain.
      HealthChangeCallback(false, old - health);
    }
  }
  if (mAddShield != 0.0f) {
    mShield = std::max(std::min(mShield + dt * mAddShield, mMaxShield), 0.0f);
  }
  mDisableTime = std::max(0.0f, mDisableTime - dt);
}

// Does not limit the value to the maximum. An unchanged value returns before the owner is
// recorded, and without notify neither the alive state nor the effects follow the new health.
void Damageable::SetCurHealth(float health, bool notify, const DamageOwner* owner) {
  if (GameHooks::ClientWorld() && health <= 0.0f) health = kClientMinHealth;
  if (health == mHealth) return;
  if (owner != nullptr) mLastDamageOwner = *owner;
  const float old = mHealth;
  mHealth = health;
  if (notify) HealthChangeCallback(false, old - health);
}

// A profile value of zero or more is a percentage and counts only outside network play: 40 gives
// 0.4. Otherwise the session setting allows full team damage or none.
void Damageable::StaticInit() {
  const int profileTeamDamage = GameHooks::ProfileTeamDamage();
  if (profileTeamDamage >= 0 && !GameHooks::NetworkPlay()) {
    sSameTeamDamageScale = static_cast<float>(profileTeamDamage) / 100.0f;
  } else {
    sSameTeamDamageScale = GameHooks::SessionTeamDamage() ? 1.0f : 0.0f;
  }
}

// Writing and reading share this code, so the order of blocks and fields must be the same on both
// sides.
void Damageable::NetHealthFields(NetFieldIo& io) {
  NetHealthBlock(io);
  NetShieldBlock(io);
}

// Works on local copies and stores them only after a read that did not fail, so a broken message
// leaves the object unchanged. Without withHealth only the alive flag is exchanged.
void Damageable::NetHealthBlock(NetFieldIo& io, bool withHealth) {
  float health = mHealth;
  bool alive = IsAlive();
  if (withHealth) io.Fixed(health, 0.0f, mMaxHealth, 11);
  io.Flag(alive);
  if (io.Reading() && !io.Failed()) {
    // Keeps received health at or above the client minimum, so that death comes from the alive
    // flag and not from a value of zero.
    if (withHealth) mHealth = std::max(health, kClientMinHealth);
    SetAlive(alive);
  }
}

void Damageable::NetShieldBlock(NetFieldIo& io) {
  // Nothing is exchanged for an object without a shield. Both sides must agree on whether
  // mMaxShield is above zero, or the fields that follow would be read from the wrong place.
  if (!(mMaxShield > 0.0f)) return;
  float shield = mShield;
  bool active = IsShieldActive();
  io.Fixed(shield, 0.0f, mMaxShield, 11);
  io.Flag(active);
  if (io.Reading() && !io.Failed()) {
    mShield = shield;
    SetShieldActive(active);
  }
}
