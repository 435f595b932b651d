#include "props/EntityLightClass.h"

void EntityLightClass::Reset() {}
