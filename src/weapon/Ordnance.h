#pragma once
// Ordnance: a flying projectile or ordnance ray. Placeholder until weapons are built: what the
// collision manager's ordnance task asks of it.

#include "collision/CollisionOrdnance.h"

class Ordnance : public CollisionOrdnance {};
