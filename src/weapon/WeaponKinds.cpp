/*
 * Turns the class name of a root definition into a function that creates one. Two constant tables,
 * one for ordnance and one for weapons, pair each name with an instance of the Make template, and
 * both public lookups share one linear search over them. Nothing is built during a lookup: the
 * caller gets a plain function pointer and calls it with a type id when it wants the root. No
 * state is kept between calls.
 */
#include "weapon/WeaponKinds.h"

#include <cstring>
#include <new>

#include "weapon/OrdnanceBeacon.h"
#include "weapon/OrdnanceBeam.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/OrdnanceEmitter.h"
#include "weapon/OrdnanceFatRay.h"
#include "weapon/OrdnanceGrapplingHook.h"
#include "weapon/OrdnanceGrenade.h"
#include "weapon/OrdnanceLaser.h"
#include "weapon/OrdnanceMissile.h"
#include "weapon/OrdnanceShell.h"
#include "weapon/OrdnanceSticky.h"
#include "weapon/OrdnanceTowCable.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponCatapult.h"
#include "weapon/WeaponDestruct.h"
#include "weapon/WeaponDetonator.h"
#include "weapon/WeaponDisguise.h"
#include "weapon/WeaponDispenser.h"
#include "weapon/WeaponGrenade.h"
#include "weapon/WeaponLaser.h"
#include "weapon/WeaponLauncher.h"
#include "weapon/WeaponMelee.h"
#include "weapon/WeaponRemote.h"
#include "weapon/WeaponRepair.h"
#include "weapon/WeaponShield.h"
#include "weapon/WeaponTowCable.h"

namespace {

// Returns Family* and not Root*, because a pointer to a function returning Root* would not convert
// to the maker types in the header, even though Root derives from Family.
template <class Root, class Family>
Family* Make(uint32_t typeId) {
  return new (std::nothrow) Root(typeId);
}

template <class Maker>
struct Row {
  const char* className;
  Maker make;
};

// Row order has no meaning while the names differ, since the search goes on until a name matches.
// A new kind needs its header included above and one row here.
const Row<WeaponKinds::OrdnanceRootMaker> kOrdnanceRoots[] = {
    {"OrdnanceBeamClass", Make<OrdnanceBeamClass, OrdnanceClass>},
    {"OrdnanceShellClass", Make<OrdnanceShellClass, OrdnanceClass>},
    {"OrdnanceGrenadeClass", Make<OrdnanceGrenadeClass, OrdnanceClass>},
    {"OrdnanceStickyClass", Make<OrdnanceStickyClass, OrdnanceClass>},
    {"OrdnanceBeaconClass", Make<OrdnanceBeaconClass, OrdnanceClass>},
    {"OrdnanceHaywireClass", Make<OrdnanceHaywireClass, OrdnanceClass>},
    {"OrdnanceLaserClass", Make<OrdnanceLaserClass, OrdnanceClass>},
    {"OrdnanceMissileClass", Make<OrdnanceMissileClass, OrdnanceClass>},
    {"OrdnanceEmitterClass", Make<OrdnanceEmitterClass, OrdnanceClass>},
    {"OrdnanceFatRayClass", Make<OrdnanceFatRayClass, OrdnanceClass>},
    {"OrdnanceBulletClass", Make<OrdnanceBulletClass, OrdnanceClass>},
    {"OrdnanceGrapplingHookClass", Make<OrdnanceGrapplingHookClass, OrdnanceClass>},
    {"OrdnanceTowCableClass", Make<OrdnanceTowCableClass, OrdnanceClass>},
};

const Row<WeaponKinds::WeaponRootMaker> kWeaponRoots[] = {
    {"WeaponDestructClass", Make<WeaponDestructClass, WeaponClass>},
    {"WeaponGrenadeClass", Make<WeaponGrenadeClass, WeaponClass>},
    {"WeaponLaserClass", Make<WeaponLaserClass, WeaponClass>},
    {"WeaponLauncherClass", Make<WeaponLauncherClass, WeaponClass>},
    {"WeaponCannonClass", Make<WeaponCannonClass, WeaponClass>},
    {"WeaponBinocularsClass", Make<WeaponBinocularsClass, WeaponClass>},
    {"WeaponRepairClass", Make<WeaponRepairClass, WeaponClass>},
    {"WeaponShieldClass", Make<WeaponShieldClass, WeaponClass>},
    {"WeaponMeleeClass", Make<WeaponMeleeClass, WeaponClass>},
    {"WeaponDisguiseClass", Make<WeaponDisguiseClass, WeaponClass>},
    {"WeaponDispenserClass", Make<WeaponDispenserClass, WeaponClass>},
    {"WeaponDetonatorClass", Make<WeaponDetonatorClass, WeaponClass>},
    {"WeaponRemoteClass", Make<WeaponRemoteClass, WeaponClass>},
    {"WeaponGrapplingHookClass", Make<WeaponGrapplingHookClass, WeaponClass>},
    {"WeaponCatapultClass", Make<WeaponCatapultClass, WeaponClass>},
    {"WeaponTowCableClass", Make<WeaponTowCableClass, WeaponClass>},
};

// N is deduced from the table, so an added row is searched without a count to keep up to date.
template <class Maker, size_t N>
Maker Find(const Row<Maker> (&rows)[N], const char* className) {
  for (const Row<Maker>& row : rows) {
    // The match is exact and case-sensitive; className must be a valid string, as strcmp does not
    // accept null.
    if (std::strcmp(row.className, className) == 0) return row.make;
  }
  return nullptr;
}

}  // namespace

WeaponKinds::OrdnanceRootMaker WeaponKinds::FindOrdnanceRoot(const char* className) {
  return Find(kOrdnanceRoots, className);
}

// Searches the weapon table only: "WeaponLaserClass" finds a maker here, while
// "OrdnanceLaserClass" gives null.
WeaponKinds::WeaponRootMaker WeaponKinds::FindWeaponRoot(const char* className) {
  return Find(kWeaponRoots, className);
}
