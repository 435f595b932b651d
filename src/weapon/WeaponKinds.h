#pragma once
// WeaponKinds: the makers of the root definitions of the built ordnance and weapon kinds, by
// the name of their definition class, for the spine's root tables. A kind without a maker is
// not built yet (the spine makes a placeholder root in its place).

#include <cstdint>

class OrdnanceClass;
class WeaponClass;

namespace WeaponKinds {

using OrdnanceRootMaker = OrdnanceClass* (*)(uint32_t typeId);
using WeaponRootMaker = WeaponClass* (*)(uint32_t typeId);

// The maker of the root of that definition class, or null. A maker returns null without memory.
OrdnanceRootMaker FindOrdnanceRoot(const char* className);
WeaponRootMaker FindWeaponRoot(const char* className);

}  // namespace WeaponKinds
