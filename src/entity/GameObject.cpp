/*
 * Sets an object's starting health and shield from its definition, and carries out team changes,
 * friend-or-foe decisions, explosion falloff and sounds. An object has a true team and a perceived
 * one: the team lists follow the true team, while affiliation weighs both. Radius damage passes
 * through CalcRadiusEffect and ends in ApplyDamage with a scaled copy of the description. Team
 * numbers are checked before they are stored, because they index the team table.
 */
#include "entity/GameObject.h"

#include "ai/AIUtil.h"
#include "collision/CollisionObject.h"
#include "core/VekError.h"
#include "entity/Controllable.h"
#include "entity/EntityDesc.h"
#include "entity/GameHooks.h"
#include "entity/GameObjectClass.h"
#include "entity/PropertyValue.h"
#include "rules/Character.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "weapon/Aimer.h"
#include "world/PropGenerator.h"

namespace {

constexpr float kFoliageRadius = 30.0f;  // metres

}  // namespace

void GameObject::StampTime() { mCreationTime = GameHooks::MissionTime(); }

// The initialisers read the parameter, not mDefinition: that member is declared after
// mDestructible and is not yet set when mDestructible is computed.
GameObject::GameObject(GameObjectClass* definition, const EntityDesc& desc)
    : EntityEx(definition),
      mInstanceName(desc.nameHash),
      mDestructible(definition->GetMaxHealth() < Damageable::kIndestructible),
      mDefinition(definition),
      mCreationTime(GameHooks::MissionTime()) {
  SetCurHealth(definition->GetMaxHealth(), false, nullptr);
  SetMaxHealth(definition->GetMaxHealth());
  SetAddHealth(definition->GetAddHealth());
  SetCurShield(definition->GetMaxShield());
  SetMaxShield(definition->GetMaxShield());
  SetAddShield(definition->GetAddShield());
  SetTargetCategory(definition->GetHealthType());
}

GameObject::~GameObject() {
  // Done without asking IsRegistered: the derived parts are already destroyed here, so
  // GetCollisionObject would resolve to this class's version and return null.
  TeamManager::RemoveObject(this);
  mVoice.Stop();
}

const GameObjectClass* GameObject::GetGameObjectClass() const {
  // The downcast holds because the constructor hands EntityEx a GameObjectClass.
  return static_cast<const GameObjectClass*>(GetEntityClass());
}

GameObjectClass* GameObject::GetGameObjectClass() {
  return static_cast<GameObjectClass*>(GetEntityClass());
}

bool GameObject::CheckTeam(int team, const char* what) {
  if (team >= 0 && team < TeamManager::kTeamCount) return true;
  VEK_WARN("%s %d is not a team (0..%d); refused", what, team, TeamManager::kTeamCount - 1);
  return false;
}

void GameObject::SetProperty(uint32_t hash, const char* value) {
  int team = 0;
  switch (hash) {
    case kPerceivedTeam:
      if (entity_detail::ReadInteger(value, team)) SetPerceivedTeam(team);
      break;
    case kTeam:
      // Checked here although SetTeam checks again: SetTeam reports no refusal, and the perceived
      // team below must not take a bad number.
      if (entity_detail::ReadInteger(value, team) && CheckTeam(team, "team")) {
        SetTeam(team);
        // A new team also resets the disguise, so a "PerceivedTeam" key has to come after "Team"
        // to last.
        mPerceivedTeam = team;
      }
      break;
    default: break;
  }
}

bool GameObject::GetEffectFirePoint(VekVector3& point) const {
  const Controllable* controllable = GetControllable();
  const Aimer* aimer = controllable != nullptr ? controllable->GetAimer(0) : nullptr;
  // On false the caller's point is left untouched.
  if (aimer == nullptr) return false;
  point = aimer->GetFirePos();
  return true;
}

bool GameObject::IsRegistered() const {
  const CollisionObject* collision = GetCollisionObject();
  return collision != nullptr && collision->IsInCollisionList();
}

void GameObject::SetTeam(int team) {
  if (!CheckTeam(team, "team")) return;
  if (IsRegistered() && team != mTeam) {
    // The object leaves its list while mTeam still holds the old team and joins again once it
    // holds the new one. An unregistered object just stores the number.
    TeamManager::RemoveObject(this);
    mTeam = team;
    TeamManager::AddObject(this);
  } else {
    mTeam = team;
  }
}

void GameObject::SetPerceivedTeam(int team) {
  if (CheckTeam(team, "perceived team")) mPerceivedTeam = team;
}

int GameObject::GetAffiliationToMe(const GameObject* other) const {
  const Team* myTeam = TeamManager::GetTeam(mTeam);
  if (myTeam == nullptr || other == nullptr) return 0;
  const int real = myTeam->GetAffiliation(other->mTeam);
  const int perceived = myTeam->GetAffiliation(other->mPerceivedTeam);
  if (real > 0) return real;  // a true friend is a friend whatever it wears
  // The less friendly view wins when it is the perceived one: real 0 and perceived -1 give -1.
  // Only a perceived value above the real one, such as 1 over -1, goes on to the disguise test.
  if (real >= perceived) return perceived;
  // The other looks friendlier than it is: a disguise fools all but a character who has seen
  // through it.
  const Controllable* mine = GetControllable();
  const Controllable* theirs = other->GetControllable();
  const Character* me = mine ? mine->GetCharacter() : nullptr;
  const Character* them = theirs ? theirs->GetCharacter() : nullptr;
  if (me != nullptr && them != nullptr &&
      (me->HasSeenThroughDisguise(them) || AIUtil::IsSpied(them, me))) {
    return real;
  }
  return perceived;
}

float GameObject::CalcRadiusEffect(float distance, float inner, float outer) const {
  if (const CollisionObject* collision = GetCollisionObject()) {
    // The result may be negative for a blast close to a large object, which then counts as inside
    // inner.
    distance -= 0.5f * collision->GetGridEntry().GetSphere().w;
  }
  if (distance < inner) return 1.0f;
  // With a sphere radius of 2, inner 3 and outer 11, a distance of 8 becomes 7 and gives (11 - 7)
  // / 8 = 0.5. Equal radii never reach this division.
  if (distance < outer) return (outer - distance) / (outer - inner);
  return 0.0f;
}

void GameObject::ApplyRadiusDamage(const VekVector3& centre, float inner, float outer,
                                   const DamageDesc& desc) {
  const CollisionObject* collision = GetCollisionObject();
  if (collision == nullptr) return;
  const VekVector4 sphere = collision->GetGridEntry().GetSphere();
  // Measured from the centre of the collision sphere, not from the matrix's origin.
  const float distance = Length(VekVector3{sphere.x, sphere.y, sphere.z} - centre);
  const float factor = CalcRadiusEffect(distance, inner, outer);
  if (!(factor > 0.0f)) return;
  DamageDesc scaled = desc;
  scaled.damage *= factor;
  ApplyDamage(scaled, kDamageAll);
}

void GameObject::PlaySound(const GameSound& sound) {
  // An object has one voice, so a new sound cuts off the one still playing: a death sound replaces
  // a hurt sound.
  if (mVoice.IsPlaying()) mVoice.Stop();
  mVoice.Play(sound, GetMatrix().GetTranslation(), GetVelocity());
}

void GameObject::PlayHurtSound() { PlaySound(mDefinition->GetHurtSound()); }
void GameObject::PlayDeathSound() { PlaySound(mDefinition->GetDeathSound()); }

bool GameObject::FoliageCollision() {
  const VekVector3 position = GetMatrix().GetTranslation();
  const PropObject* prop = PropGenerator::FindPropObject(position, kFoliageRadius);
  const bool played = prop != nullptr && prop != mLastFoliage;
  if (played) PropGenerator::PlayCollisionSound(prop, position);
  // Remembered even when null, so staying at one prop plays its sound once, while leaving all
  // props and coming back plays it again.
  mLastFoliage = prop;
  return played;
}

void GameObject::AddPilotSkillCount(int count) {
  // The change is added to the current rate, so a later call with the negative count takes it
  // back, provided the maximum health is the same. With a maximum of 400, a scale of 0.01 and a
  // count of 2, the rate rises by 8.
  SetAddHealth(GetAddHealth() + static_cast<float>(count) * GetMaxHealth() *
                                    mDefinition->GetPilotSkillRepairScale());
}
