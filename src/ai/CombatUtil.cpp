#include "ai/CombatUtil.h"

#include <cmath>
#include <numbers>

#include "ai/AIUtil.h"
#include "ai/UnitController.h"
#include "ai/helpers/AttackPatterns.h"
#include "core/MultiVar.h"
#include "core/VekMatrix.h"
#include "core/VuvCommandConsole.h"
#include "entity/Controllable.h"
#include "entity/Entity.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "rules/Character.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "weapon/Aimer.h"
#include "weapon/ExplosionClass.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

bool CombatUtil::gAlreadySetSkill = false;
int CombatUtil::gPlayerSkillLevel = CombatUtil::MEDIUM_PLAYER_DIFFICULTY;
int CombatUtil::gEnemySkillLevel = CombatUtil::MEDIUM_ENEMY_DIFFICULTY;

namespace {

using State = AttackPatterns::State;

constexpr uint32_t kSoldier = VekHash("EntitySoldier").Get();
constexpr uint32_t kGorvak = VekHash("EntityGorvak").Get();
constexpr uint32_t kDroid = VekHash("EntityDroid").Get();
constexpr uint32_t kHover = VekHash("EntityHover").Get();
constexpr uint32_t kWalker = VekHash("EntityWalker").Get();
constexpr uint32_t kBuildingArmed = VekHash("EntityBuildingArmed").Get();
constexpr uint32_t kBuilding = VekHash("EntityBuilding").Get();
constexpr uint32_t kTurret = VekHash("MountedTurret").Get();
constexpr uint32_t kTrap = VekHash("EntityTrap").Get();
constexpr uint32_t kMelee = VekHash("WeaponMelee").Get();
constexpr uint32_t kMeleeClass = VekHash("WeaponMeleeClass").Get();
constexpr uint32_t kCannonClass = VekHash("WeaponCannonClass").Get();
constexpr uint32_t kGrenadeClass = VekHash("WeaponGrenadeClass").Get();
constexpr uint32_t kOrdGrenade = VekHash("OrdnanceGrenadeClass").Get();
constexpr uint32_t kOrdSticky = VekHash("OrdnanceStickyClass").Get();
constexpr uint32_t kDirectOrdnance[] = {
    VekHash("OrdnanceBeamClass").Get(), VekHash("OrdnanceHaywireClass").Get(),
    VekHash("OrdnanceMissileClass").Get(), VekHash("OrdnanceShellClass").Get()};

constexpr float kSniperZoom = 6.0f;
constexpr float kSniperLine2 = 0.0625f;  // 0.25 m from the aim line
constexpr float kNear2 = 2500.0f;        // 50 m
constexpr float kFarLine2 = 400.0f;      // 20 m from the aim line

// The facing thresholds, computed once on first use.
float MediumSkill() {
  static const float value = std::cos(std::numbers::pi_v<float> / 8.0f);
  return value;
}
float MeleeSkill() {
  static const float value = std::cos(std::numbers::pi_v<float> / 4.0f);
  return value;
}

bool EntityIs(const Controllable* unit, uint32_t rtti) {
  const Entity* entity = unit != nullptr ? unit->GetEntity() : nullptr;
  return entity != nullptr && entity->IsRtti(rtti);
}

// A sniper's weapon to the AI: a single-shot trigger and a second zoom level of at least 6.
bool IsSniperClass(const WeaponClass* d) { return d->IsSingleShot() && d->zoomLevels[1] >= kSniperZoom; }

float MaxSpeedOf(const Controllable* unit) {
  const GameObject* object = unit->GetGameObject();
  return object != nullptr ? object->GetMaxSpeed() : 0.0f;
}

// A team's special (hero) class.
bool IsHero(const GameObject* object) {
  if (object == nullptr) return false;
  const Team* team = TeamManager::GetTeam(object->GetTeam());
  if (team == nullptr) return false;
  for (int i = 0; i < team->GetClassCount(); ++i) {
    if (team->IsSpecialClass(i) && team->GetClass(i) == object->GetEntityClass()) return true;
  }
  return false;
}

// The console's view of the two skill levels.
struct SkillVariables {
  SkillVariables() {
    VuvCommandConsole::AddVariable("ai.PlayerSkillLevel",
                                   MultiVar::Of(&CombatUtil::gPlayerSkillLevel));
    VuvCommandConsole::AddVariable("ai.EnemySkillLevel",
                                   MultiVar::Of(&CombatUtil::gEnemySkillLevel));
  }
};
const SkillVariables gSkillVariables;

// One choice of a weapon against a target.
struct Choice {
  bool found = false;
  bool inRange = false;
  CombatUtil::Label label = CombatUtil::LABEL_TOOL;
};

// Where the response is written.
struct CombatDesc {
  int32_t* state;
  float* param;
  bool* weaponFound;
  bool switchWeapon;
};

// What CauseDamage asks of the unit and its target, the same for every weapon of the unit:
// found once a choice (the hero question only when first asked).
struct Pairing {
  Pairing(const Controllable* unit, const GameObject* target)
      : target(target),
        unitSoldier(EntityIs(unit, kSoldier)),
        targetSoldier(target->IsRtti(kSoldier)),
        targetGorvak(target->IsRtti(kGorvak)),
        targetTrap(target->IsRtti(kTrap)) {}
  bool TargetHero() const {
    if (hero < 0) hero = IsHero(target) ? 1 : 0;
    return hero != 0;
  }
  const GameObject* target;
  bool unitSoldier;
  bool targetSoldier;
  bool targetGorvak;
  bool targetTrap;
  mutable int8_t hero = -1;
};

bool CauseDamage(const Controllable* unit, const Weapon* weapon, const WeaponClass* d,
                 const Pairing& pairing, float* damage) {
  *damage = 0.0f;
  const GameObject* target = pairing.target;
  const OrdnanceClass* o = d->ordnance;
  const bool targetSoldier = pairing.targetSoldier;
  if (o == nullptr && d->IsRtti(kMeleeClass)) {
    if (targetSoldier || pairing.targetGorvak) {
      *damage = 1000.0f;
      return true;
    }
  }
  if (pairing.unitSoldier && pairing.TargetHero() && d->IsRtti(kCannonClass)) {
    *damage = 1000.0f;
    return true;
  }
  if (pairing.targetTrap) return false;
  const int category = target->GetTargetCategory();
  if (pairing.unitSoldier && targetSoldier && ((d->targetKindMask >> category) & 1u) == 0)
    return false;
  if (o == nullptr) return false;
  const DamageDesc& base = o->GetDamageTemplate();
  float estimate = base.damage * base.scale[category];
  for (const ExplosionClass* e : {o->GetExplosionExpire(), o->GetExplosionImpact()}) {
    if (e == nullptr) continue;
    estimate += e->damage.damage *
                target->CalcRadiusEffect(2.0f, e->damageRadiusInner, e->damageRadius) *
                e->damage.scale[category];
  }
  const float rounds = std::fmin(50.0f, static_cast<float>(d->roundsPerClip) *
                                            weapon->GetClipCapacity());
  bool result = false;
  if (rounds * estimate > 0.5f * target->GetMaxHealth()) {
    result = true;
  } else if ((EntityIs(unit, kHover) || EntityIs(unit, kWalker) ||
              EntityIs(unit, kBuildingArmed) || EntityIs(unit, kTurret)) &&
             estimate > 0.0f) {
    result = true;
  } else if (!target->IsRtti(kHover) && !target->IsRtti(kWalker) &&
             (target->IsIndestructible() || !target->IsRtti(kBuilding))) {
    result = false;
  } else if (estimate > 0.0f) {
    if (!o->IsRtti(kOrdGrenade) && !o->IsRtti(kOrdSticky)) {
      for (uint32_t kind : kDirectOrdnance) result = result || o->IsRtti(kind);
    } else {
      result = SquaredLength(target->GetVelocity()) < 144.0f;
    }
  }
  if (result) *damage = estimate;
  return result;
}

// A grenade thrown rather than shot: at a crowd, or in the unit's own 3-second turn.
void UseGrenade(const Controllable* unit, bool soldier, const GameObject* target,
                const WeaponClass* d, bool* taken, bool* take) {
  if (*taken) {
    *take = false;
    return;
  }
  if (!soldier || target == nullptr) return;
  const Controllable* his = target->GetControllable();
  const Controller* controller = his != nullptr ? his->GetController() : nullptr;
  bool crowd = controller != nullptr && controller->IsInCrowd();
  if (!crowd) {
    const Controller* mine = unit->GetController();
    const int32_t seed = mine != nullptr && mine->IsRtti(UnitController::rttiHashUnitController)
                             ? static_cast<const UnitController*>(mine)->GetRandomSeed()
                             : 0;
    const int slot = static_cast<int>(GameHooks::MissionTime()) / 3;
    crowd = seed % 10 == slot % 10;
  }
  if (crowd && d->IsRtti(kGrenadeClass)) {
    *take = true;
    *taken = true;
  }
}

bool SelectBestWeapon(Controllable* unit, const GameObject* target, bool switchWeapon,
                      Choice* choice) {
  choice->label = CombatUtil::LABEL_TOOL;
  choice->inRange = false;
  int best = -1;
  float bestDamage = -1.0f;
  bool bestAmple = false;
  bool inBand = false;
  bool grenadeTaken = false;
  const VekVector3 point = target->GetTargetPoint(unit->aimOrigin, unit->aimDirection, -1);
  const float d2 = SquaredLength(point - unit->aimOrigin);
  const Pairing pairing(unit, target);
  const bool soldier = pairing.unitSoldier;
  for (int i = 0; i < unit->GetWeaponCount(); ++i) {
    const Weapon* weapon = unit->GetWeaponPtr(i);
    if (weapon == nullptr || weapon->GetTotalNumBullets() <= 0) continue;
    const WeaponClass* d = weapon->GetClass();
    if (d == nullptr) continue;
    float damage = 0.0f;
    if (!CauseDamage(unit, weapon, d, pairing, &damage)) continue;
    const bool ample = static_cast<float>(d->roundsPerClip) * weapon->GetClipCapacity() > 20.0f;
    const bool better = damage > bestDamage;
    const float maxRange = CombatUtil::EffectiveMaxRange(unit, d);
    bool take;
    if (d->minRange * d->minRange < d2 && d2 < maxRange * maxRange) {
      take = !inBand || (bestAmple ? (ample && better) : (ample || better));
      UseGrenade(unit, soldier, target, d, &grenadeTaken, &take);
      if (take) {
        best = i;
        bestDamage = damage;
        bestAmple = ample;
        inBand = true;
        choice->inRange = true;
      }
    } else {
      if (inBand) continue;
      const float reach = maxRange + 5.0f * MaxSpeedOf(unit);
      if (!(d2 < reach * reach)) continue;
      take = bestAmple ? (ample && better) : (ample || better);
      if (take) {
        best = i;
        bestDamage = damage;
        bestAmple = ample;
      }
    }
  }
  if (best < 0) return false;
  choice->label = CombatUtil::GetWeaponLabel(unit->GetWeaponPtr(best));
  const bool current = unit->GetCurWpn() != nullptr &&
                       unit->GetWeaponIndex(unit->GetWpnChannel()) == best;
  if (!current && switchWeapon) unit->SetNextWeapon(best);
  return true;
}

void ChooseWeapon(Controllable* unit, const GameObject* target, CombatDesc* desc,
                  Choice* choice) {
  choice->found = SelectBestWeapon(unit, target, desc->switchWeapon, choice);
  *desc->weaponFound = choice->found;
}

int32_t SeedOf(const Controllable* unit) {
  const Controller* c = unit->GetController();
  return c != nullptr && c->IsRtti(UnitController::rttiHashUnitController)
             ? static_cast<const UnitController*>(c)->GetRandomSeed()
             : 0;
}

void RegularInfantryPattern(const Controllable* unit, bool inRange, CombatUtil::Label label,
                            CombatDesc* desc) {
  const int32_t state =
      CombatUtil::RegularInfantryState(SeedOf(unit), inRange, label, CombatUtil::gEnemySkillLevel,
                                       AIUtil::UseHarderAI(), desc->param);
  if (state >= 0) *desc->state = state;
}

void InfantryVsFoot(Controllable* unit, int soldierType, const GameObject* target,
                    CombatDesc* desc) {
  const bool heroTarget = IsHero(target);
  if (heroTarget && IsHero(unit->GetGameObject())) return;
  Choice choice;
  ChooseWeapon(unit, target, desc, &choice);
  if (heroTarget || !choice.found) return;
  if (soldierType == 0) {
    if (choice.label == CombatUtil::LABEL_RIFLE) {
      if (choice.inRange) *desc->state = State::StateStationary;
    } else {
      RegularInfantryPattern(unit, choice.inRange, choice.label, desc);
    }
    return;
  }
  if (soldierType == 2 && choice.label == CombatUtil::LABEL_OTHER) {
    *desc->param = 0.0f;
    *desc->state = State::StateSlide;
    return;
  }
  RegularInfantryPattern(unit, choice.inRange, choice.label, desc);
}

void InfantryVsVehicle(Controllable* unit, const GameObject* target, CombatDesc* desc) {
  *desc->param = 0.75f;
  Choice choice;
  ChooseWeapon(unit, target, desc, &choice);
  if (!choice.found) return;
  switch (choice.label) {
    case CombatUtil::LABEL_PISTOL:
    case CombatUtil::LABEL_RIFLE:
    case CombatUtil::LABEL_GRENADE:
    case CombatUtil::LABEL_HEAVY: {
      const int32_t r = SeedOf(unit) % 2;
      if (r == 1 && choice.inRange) *desc->state = State::StateStationary;
      if (r == 0) *desc->state = State::StateFlank;
      break;
    }
    default:
      break;
  }
}

bool IsInfantryType(int type) {
  return type == AIUtil::kSoldier || type == AIUtil::kDroid || type == AIUtil::kGorvak;
}
bool IsVehicleType(int type) {
  return type == AIUtil::kWalker || type == AIUtil::kHover || type == AIUtil::kArmedBuilding ||
         type == AIUtil::kBuilding;
}

int SoldierTypeOf(const GameObject* object) {
  const GameObjectClass* cls = object != nullptr ? object->GetGameObjectClass() : nullptr;
  return cls != nullptr ? cls->GetSoldierType() : 6;
}

}  // namespace

// --- Skill -------------------------------------------------------------------------------------

int32_t CombatUtil::RegularInfantryState(int32_t seed, bool inRange, Label label, int skill,
                                         bool harder, float* param) {
  if (label == LABEL_GRENADE) return inRange ? State::StateStationary : -1;
  *param = 0.5f;
  const int32_t holdOrMove = inRange ? State::StateStationary : State::StateSimple;
  // A negative seed leaves a negative remainder, which names no row.
  const int32_t r = seed % 6;
  if (r < 0) return -1;
  if (r == 5) return State::StateFlank;
  if (r == 4) return State::StateSerpentine;
  if (skill >= HARD_ENEMY_DIFFICULTY) {
    if (r >= 2) return State::StateSerpentine;
    if (harder) return State::StateSerpentine;
    return r == 0 ? holdOrMove : State::StateSimple;
  }
  if (skill >= MEDIUM_ENEMY_DIFFICULTY) return r <= 1 ? holdOrMove : State::StateSimple;
  return r <= 2 ? holdOrMove : State::StateSimple;
}

float CombatUtil::AimValue(int level, float easy, float medium, float hard) {
  const float k = static_cast<float>(MEDIUM_ENEMY_DIFFICULTY);
  const float l = static_cast<float>(level);
  if (level < MEDIUM_ENEMY_DIFFICULTY) return easy + (l - 1.0f) / (k - 1.0f) * (medium - easy);
  return medium + (l - k) / (static_cast<float>(MAX_DIFFICULTY) - k) * (hard - medium);
}

void CombatUtil::SetAIAimValues() {
  struct Side {
    int level;
    float *accn, *damping, *spread, *yaw;
  };
  const Side sides[] = {
      {gEnemySkillLevel, &gEnemyMaxAngAccn, &gEnemyDamping, &gEnemySpread, &gEnemyYawSpread},
      {gPlayerSkillLevel, &gPlayerMaxAngAccn, &gPlayerDamping, &gPlayerSpread,
       &gPlayerYawSpread}};
  for (const Side& s : sides) {
    *s.accn = AimValue(s.level, 0.8f, 1.9f, 20.0f);
    *s.damping = AimValue(s.level, 0.8f, 1.9f, 2.4f);
    *s.spread = AimValue(s.level, 3.0f, 1.6f, 1.0f);
    *s.yaw = AimValue(s.level, 2.0f, 1.0f, 0.0f);
  }
}

void CombatUtil::SkillLevelsFor(int preference, int playerOffset, int enemyOffset, int* player,
                                int* enemy) {
  int p = MEDIUM_PLAYER_DIFFICULTY;
  int e = MEDIUM_ENEMY_DIFFICULTY;
  if (preference == 1) {
    p = EASY_PLAYER_DIFFICULTY;
    e = EASY_ENEMY_DIFFICULTY;
  } else if (preference == 3) {
    p = HARD_PLAYER_DIFFICULTY;
    e = HARD_ENEMY_DIFFICULTY;
  }
  auto clamp = [](int v) { return v < MIN_DIFFICULTY ? MIN_DIFFICULTY
                                  : v > MAX_DIFFICULTY ? MAX_DIFFICULTY : v; };
  *player = clamp(p + playerOffset);
  *enemy = clamp(e + enemyOffset);
}

void CombatUtil::SetAISkill(int playerOffset, int enemyOffset) {
  SkillLevelsFor(AIUtil::GetDifficultyPreference(), playerOffset, enemyOffset,
                 &gPlayerSkillLevel, &gEnemySkillLevel);
  SetAIAimValues();
}

void CombatUtil::Init() { sDenseEnvironment = false; }

// --- Ranges ------------------------------------------------------------------------------------

float CombatUtil::GetWeaponMinRange(const Controllable* unit) {
  return unit->GetCurWpn()->GetClass()->minRange;
}

float CombatUtil::GetWeaponOptimalRange(const Controllable* unit) {
  return unit->GetCurWpn()->GetClass()->optimalRange;
}

float CombatUtil::GetWeaponMaxRange(const Controllable* unit) {
  return EffectiveMaxRange(unit, unit->GetCurWpn()->GetClass());
}

float CombatUtil::EffectiveMaxRange(const Controllable* unit, const WeaponClass* d) {
  float r = d->maxRange;
  if (d->maxRangeDefaulted && !EntityIs(unit, kSoldier) && !EntityIs(unit, kGorvak) &&
      !EntityIs(unit, kDroid)) {
    r *= 2.0f;
  }
  const float s = r * unit->GetWpnDistFactor();
  const float reach = d->ordnance != nullptr ? d->ordnance->GetRange() : 0.0f;
  if (s > reach) return std::fmax(r, reach);
  return s;
}

float CombatUtil::GetCombatRange(const Controllable* unit) {
  return GetWeaponMaxRange(unit) + 5.0f * MaxSpeedOf(unit);
}

float CombatUtil::GetMaxCombatRange(const Controllable* unit) {
  float best = 0.0f;
  const float run = 5.0f * MaxSpeedOf(unit);
  for (int i = 0; i < unit->GetWeaponCount(); ++i) {
    const Weapon* weapon = unit->GetWeaponPtr(i);
    const WeaponClass* d = weapon != nullptr ? weapon->GetClass() : nullptr;
    // Every stage of the charge chain counts, the last one too; a chain ends at a stage that
    // links to itself (or nowhere), and a bound stops a malformed loop.
    for (int stage = 0; d != nullptr && stage < 64; ++stage) {
      best = std::fmax(best, EffectiveMaxRange(unit, d) + run);
      if (d->nextCharge == d) break;
      d = d->nextCharge;
    }
  }
  return best;
}

bool CombatUtil::HasNoWeapons(const Controllable* unit) { return unit->GetCurWpn() == nullptr; }

bool CombatUtil::IsSniperWpn(const Weapon* weapon) {
  if (weapon == nullptr || weapon->GetClass() == nullptr) return false;
  const WeaponClass* d = weapon->GetClass();
  return IsSniperClass(d);
}

CombatUtil::Label CombatUtil::LabelOfAnimation(int kind) {
  static constexpr Label kLabels[10] = {LABEL_RIFLE, LABEL_HEAVY, LABEL_PISTOL, LABEL_GRENADE,
                                        LABEL_TOOL,  LABEL_OTHER, LABEL_RIFLE,  LABEL_RIFLE,
                                        LABEL_HEAVY, LABEL_OTHER};
  return kind >= 0 && kind < 10 ? kLabels[kind] : LABEL_PISTOL;
}

CombatUtil::Label CombatUtil::GetWeaponLabel(const Weapon* weapon) {
  const WeaponClass* d = weapon != nullptr ? weapon->GetClass() : nullptr;
  return LabelOfAnimation(d != nullptr ? d->animationBank : -1);
}

// --- Firing ------------------------------------------------------------------------------------

bool CombatUtil::IsTargetLinedUpPos(const Controllable* unit, const VekVector3& point) {
  const Aimer* aimer = unit->GetCurAimer();
  const Weapon* weapon = unit->GetCurWpn();
  if (aimer == nullptr || weapon == nullptr || weapon->GetClass() == nullptr) return false;
  const WeaponClass* d = weapon->GetClass();
  const VekVector3 v = point - unit->aimOrigin;
  const VekVector3& a = unit->aimDirection;
  if (IsSniperClass(d) && EntityIs(unit, kSoldier))
    return SquaredLength(CrossProduct(v, a)) < kSniperLine2;
  const bool melee = weapon->IsRtti(kMelee);
  const float t = melee ? MeleeSkill() : MediumSkill();
  if (!(DotProduct(a, AIUtil::GetSafeNormal(v)) > t)) return false;
  if (!melee && !(DotProduct(AIUtil::GetSafeNormal(aimer->GetDir()), a) > t)) return false;
  if (SquaredLength(v) < kNear2) return true;
  return SquaredLength(CrossProduct(v, a)) < kFarLine2;
}

bool CombatUtil::IsTargetLinedUpObj(const Controllable* unit, const GameObject* target) {
  Controllable* u = const_cast<Controllable*>(unit);
  if (target == nullptr || u->GetTarget() != target || unit->GetCurAimer() == nullptr)
    return false;
  // A target the weapon's ordnance cannot reach is not lined up.
  VekVector3 lead{};
  if (!AIUtil::GetLeadPosition(0.0f, unit, target, &lead)) return false;
  return IsTargetLinedUpPos(unit, lead);
}

bool CombatUtil::TestWpnConstraintsObj(Controllable* unit, const GameObject* target) {
  if (target == nullptr || unit->GetTarget() != target || unit->GetCurAimer() == nullptr)
    return false;
  const Weapon* weapon = unit->GetCurWpn();
  if (weapon == nullptr || weapon->GetClass() == nullptr) return false;
  VekVector3 lead{};
  AIUtil::GetLeadPosition(0.0f, unit, target, &lead);
  const VekVector3 aimPoint = target->GetTargetPoint(unit->aimOrigin, unit->aimDirection, -1);
  if (!IsTargetLinedUpPos(unit, lead)) return false;
  const float range = EffectiveMaxRange(unit, weapon->GetClass());
  return SquaredLength(aimPoint - unit->aimOrigin) < range * range;
}

bool CombatUtil::TestWpnConstraintsPos(Controllable* unit, const VekVector3& aim,
                                       const VekVector3& target) {
  const Weapon* weapon = unit->GetCurWpn();
  if (weapon == nullptr || weapon->GetClass() == nullptr) return false;
  if (!IsTargetLinedUpPos(unit, aim)) return false;
  const float range = EffectiveMaxRange(unit, weapon->GetClass());
  return SquaredLength(target - unit->aimOrigin) < range * range;
}

bool CombatUtil::CanTurretFaceDisturbance(const Controllable* turret,
                                          const MountedTurretClass* definition,
                                          const GameObject* carrier,
                                          const VekVector3& position) {
  if (turret == nullptr || definition == nullptr || carrier == nullptr) return false;
  const VekVector3 d = position - turret->GetMatrix().GetTranslation();
  const VekVector3 l = AIUtil::UnrotateVector(carrier->GetMatrix(), d);
  const float yaw = std::atan2(l.x, l.z);
  if (!(definition->yawLimits[0] <= yaw && yaw <= definition->yawLimits[1])) return false;
  const float length = Length(l);
  // A disturbance on the turret itself has no pitch: it is faced.
  if (!(length > 0.0f)) return true;
  const float pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, l.y / length)));
  return definition->pitchLimits[0] <= pitch && pitch <= definition->pitchLimits[1];
}

bool CombatUtil::CanFaceDisturbance(const GameObject* building, const VekVector3& position) {
  if (building == nullptr) return false;
  // The armed building's turrets are its seats that are mounted turrets.
  for (const Controllable* seat : building->GetControllables()) {
    const Entity* entity = seat->GetEntity();
    if (entity == nullptr || !entity->IsRtti(kTurret)) continue;
    const auto* turret = static_cast<const MountedTurret*>(seat);
    if (CanTurretFaceDisturbance(seat, turret->GetClass(), building, position)) return true;
  }
  return false;
}

void CombatUtil::SendDamageEvent(Controllable* shooter, const GameObject* target,
                                 const int8_t* trigger) {
  ++sDamageEvents;
  if (shooter == nullptr) return;
  if (target == nullptr) {
    // The trigger names the weapon channel that fired; its target handle (a bot's aim, or what
    // a human's targeting picked) is what was fired at. A handle whose object has gone is
    // cleared and tells nobody.
    int channel = -1;
    for (int i = 0; i < Controllable::kChannelCount; ++i) {
      if (trigger != nullptr && trigger == &shooter->GetButton(i).counter) channel = i;
    }
    if (channel < 0) return;
    target = shooter->GetChannelTarget(channel);
    if (target == nullptr) {
      shooter->SetChannelTarget(channel, nullptr, 0);
      return;
    }
  }
  const Character* character = shooter->GetCharacter();
  if (target == nullptr || character == nullptr) return;
  const Team* team = TeamManager::GetTeam(character->GetTeamIndex());
  if (team == nullptr || !(team->GetAffiliation(target->GetTeam()) < 0)) return;
  const VekVector3 from = shooter->GetMatrix().GetTranslation();
  for (const Controllable* seat : target->GetControllables()) {
    const Controllable* unit = seat;
    if (const Character* rider = seat->GetCharacter()) {
      if (GameObject* remote = rider->GetRemote()) {
        unit = remote->GetControllable();
      } else if (rider->GetVehicle() != nullptr) {
        unit = rider->GetVehicle();
      } else if (rider->GetUnit() != nullptr) {
        unit = rider->GetUnit();
      }
    }
    Controller* controller = unit != nullptr ? unit->GetController() : nullptr;
    if (controller == nullptr || unit->GetPlayerIndex() >= 0 ||
        !controller->IsRtti(UnitController::rttiHashUnitController)) {
      continue;
    }
    static_cast<UnitController*>(controller)->SetDamaged(character, true, from);
  }
}

// --- Response ----------------------------------------------------------------------------------

bool CombatUtil::SelectCombatResponse(Controllable* unit, const GameObject* target,
                                      int32_t* state, float* param, bool* weaponFound,
                                      bool switchWeapon) {
  *state = State::StateNone;
  *param = 0.0f;
  *weaponFound = false;
  if (unit == nullptr || target == nullptr) return false;
  CombatDesc desc{state, param, weaponFound, switchWeapon};
  const int me = AIUtil::GetEntityType(unit->GetEntity());
  const int him = AIUtil::GetEntityType(target);
  if (me == AIUtil::kArmedBuilding || me == AIUtil::kBuilding || me == AIUtil::kItem)
    return false;
  Choice choice;
  if (me == AIUtil::kTurret) {
    ChooseWeapon(unit, target, &desc, &choice);
    if (choice.found && choice.inRange) *state = State::StateStationary;
    return *state != State::StateNone;
  }
  if (him == AIUtil::kTurret || him == AIUtil::kItem) return false;
  const bool infantry = IsInfantryType(him);
  const bool vehicle = IsVehicleType(him);
  switch (me) {
    case AIUtil::kSoldier:
    case AIUtil::kDroid: {
      const int type = me == AIUtil::kDroid ? 5 : SoldierTypeOf(unit->GetGameObject());
      if (infantry) {
        InfantryVsFoot(unit, type, target, &desc);
      } else if (vehicle) {
        InfantryVsVehicle(unit, target, &desc);
      } else {
        ChooseWeapon(unit, target, &desc, &choice);
      }
      break;
    }
    case AIUtil::kWalker:
      ChooseWeapon(unit, target, &desc, &choice);
      if (vehicle && choice.found && choice.inRange) *state = State::StateStationary;
      break;
    case AIUtil::kGorvak:
      ChooseWeapon(unit, target, &desc, &choice);
      if ((infantry || vehicle) && choice.found && choice.inRange)
        *state = State::StateStationary;
      break;
    case AIUtil::kFlyer:
      ChooseWeapon(unit, target, &desc, &choice);
      if (him == AIUtil::kWalker || him == AIUtil::kArmedBuilding || him == AIUtil::kBuilding) {
        const Controllable* his = target->GetControllable();
        Controllable* self = unit;
        if (his != nullptr && AIUtil::IsGrondel(his) && AIUtil::CountUnitsInVehicle(self) == 2) {
          *state = State::StateFlyCircle;
        } else if (choice.found && AIUtil::CountHumansInVehicle(self) == 0) {
          *state = State::StateFlyStrafe;
        }
      }
      break;
    case AIUtil::kHover: {
      ChooseWeapon(unit, target, &desc, &choice);
      if (!vehicle || !choice.found) break;
      const GameObject* object = unit->GetGameObject();
      if (!sDenseEnvironment && object != nullptr && object->GetMaxSpeed() >= 14.0f &&
          object->GetMaxStrafe() < 5.0f) {
        *state = State::StateGlance;
      } else if (choice.inRange) {
        *state = State::StateStationary;
      }
      break;
    }
    default:
      break;
  }
  return *state != State::StateNone;
}

bool CombatUtil::EngageInCombat(const Controllable* unit, const GameObject* target) {
  if (unit == nullptr || unit->GetWeaponPtr(0) == nullptr) return false;
  int32_t state = 0;
  float param = 0.0f;
  bool found = false;
  return SelectCombatResponse(const_cast<Controllable*>(unit), target, &state, &param, &found,
                              false);
}

bool CombatUtil::EngageInCombat(const UnitController* controller, const GameObject* target) {
  return controller != nullptr && EngageInCombat(controller->GetControllable(), target);
}
