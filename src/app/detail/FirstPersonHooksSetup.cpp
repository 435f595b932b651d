#include "app/detail/FirstPersonHooksSetup.h"

#include "app/LoadUtil.h"
#include "app/Skarnel.h"
#include "collision/CollisionObject.h"
#include "core/VekHash.h"
#include "effects/ScreenTransition.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/EntitySoldier.h"
#include "entity/GameObject.h"
#include "render/VuvPose.h"
#include "rules/Character.h"
#include "vehicle/EntityGorvak.h"
#include "view/CameraManager.h"
#include "view/FirstPersonHooks.h"
#include "view/Trackable.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

#include <cmath>

namespace {

constexpr int kWalkerEntityType = 3;
const uint32_t kRootJoint = VekTEMPHash("bone_root");

FirstPersonWeapon DescribeWeapon(const Controllable& unit, int channel) {
  FirstPersonWeapon out;
  if (channel >= unit.GetWeaponCount()) return out;
  Weapon* weapon = unit.GetWeaponPtr(unit.GetWeaponIndex(channel));
  if (weapon == nullptr) return out;
  out.weapon = weapon;
  out.state = weapon->GetState();
  out.fired = weapon->GetFired();
  out.animType = weapon->GetAnimationBank();
  return out;
}

bool DescribeUnit(Controllable* unit, FirstPersonUnit& out) {
  const GameObject* body = unit->GetGameObject();
  if (body == nullptr) return false;
  out = FirstPersonUnit{};
  if (body->IsRtti(EntitySoldier::rttiHashEntitySoldier)) {
    out.kind = FirstPersonUnit::kSoldierUnit;
  } else if (body->IsRtti(EntityGorvak::rttiHashEntityGorvak)) {
    out.kind = FirstPersonUnit::kGorvakUnit;
  } else {
    out.kind = FirstPersonUnit::kVehicleUnit;
  }
  out.walker = body->GetEntityType() == kWalkerEntityType;
  // A walker's cockpit sways with its root joint.
  const CollisionObject* shape = out.walker ? body->GetCollisionObject() : nullptr;
  const VuvPose* pose = shape ? shape->GetPose() : nullptr;
  if (const VekMatrix* root = pose ? pose->FindJointMatrix(kRootJoint) : nullptr) {
    out.hasRootJoint = true;
    out.rootJoint = root->GetTranslation();
  }
  out.activeChannel = unit->GetActiveWeaponChannel() == 1 ? 1 : 0;
  for (int channel = 0; channel < 2; ++channel) out.channels[channel] = DescribeWeapon(*unit, channel);
  const VekVector3 velocity = body->GetVelocity();
  out.speedSquared = velocity.x * velocity.x + velocity.z * velocity.z;
  out.moving = out.speedSquared > 0.0f;
  // The unit definition's smoothing rate turns the view model after the camera.
  const ControllableClass* settings = unit->GetControllableClass();
  // A rate the data gave as no finite number smooths nothing.
  const float rate = settings ? settings->firstPersonAimValue : 0.0f;
  out.smoothingRate = std::isfinite(rate) ? rate : 0.0f;
  out.body = body;
  out.trackable = unit->GetTrackable();
  return true;
}

// A unit that is neither a soldier nor a Gorvak (one without a body counts as one).
bool IsVehicle(const Controllable& unit) {
  const GameObject* body = unit.GetGameObject();
  return body == nullptr || !(body->IsRtti(EntitySoldier::rttiHashEntitySoldier) ||
                              body->IsRtti(EntityGorvak::rttiHashEntityGorvak));
}

// A soldier thrown or tumbling shows no hands, and a unit whose target information says its
// pilot looks through the zoom hides them; a unit without target information never does.
bool HideHands(int view) {
  const Trackable* shown = CameraManager::Instance().GetShownObject(view);
  const Controllable* unit = shown ? shown->GetControllable() : nullptr;
  const GameObject* body = unit ? unit->GetGameObject() : nullptr;
  const TargetInfo* info = body ? body->GetTargetInfo() : nullptr;
  if (info == nullptr) return false;
  if (body->IsRtti(EntitySoldier::rttiHashEntitySoldier) &&
      static_cast<const EntitySoldier*>(body)->InNonFirstPersonState()) {
    return true;
  }
  return info->zoomed;
}

}  // namespace

void InstallFirstPersonHooks() {
  FirstPersonHooks::firstPersonEnabled = [] { return Skarnel::_bFirstPersonEnabled; };
  FirstPersonHooks::readDataFile = [](const char* name) { return LoadUtil::ReadDataFile(name); };
  FirstPersonHooks::describeUnit = DescribeUnit;
  FirstPersonHooks::clearFired = [](Weapon* weapon) { weapon->ClearFired(); };
  FirstPersonHooks::renderWeapon = [](Weapon* weapon, const VekMatrix& matrix, uint32_t flags) {
    weapon->Render(matrix, VuvColor::WHITE, flags, true);
  };
  FirstPersonHooks::hideHands = HideHands;
  FirstPersonHooks::viewLeftUnit = [](Controllable* unit) {
    if (!IsVehicle(*unit)) return;
    unit->SetLastPlayerIndex(-1);
  };
  FirstPersonHooks::unitObject = [](Controllable* unit) -> const VekHandled* { return unit->GetGameObject(); };
  // The vehicle's viewer is the player of the soldier that pilots it (aboard or from afar).
  FirstPersonHooks::cockpitShowsUnit = [](Controllable* unit) {
    const Controllable* pilot = unit->GetPilot();
    if (!IsVehicle(*unit) || pilot == nullptr || pilot == unit) return;
    if (const Character* character = pilot->GetCharacter()) unit->SetLastPlayerIndex(character->GetPlayerIndex());
  };
  FirstPersonHooks::startTransition = [](int view, int kind) {
    ScreenTransition::SetTransition(view, ScreenTransition::TransitionType(kind));
  };
  FirstPersonHooks::clientDeltaTime = [] { return Skarnel::sClientDeltaTime; };
}
