#pragma once
// The level-of-detail record kinds made by the game side, and the shared records of effects
// and ordnance. Each kind only fills the VuvLodData record in its constructor, so a kind can
// be copied into any record (a game model embeds one). Costs of models are their vertex
// counts.

#include "effects/EffectLodData.h"
#include "render/VuvLodData.h"

class VuvModel;

// Objects the level-of-detail manager does not handle.
struct NoLodData : VuvLodData {
  NoLodData();
};

// Projectiles: only level 2, drawn at level 3 when it does not fit.
struct OrdnanceLodData : VuvLodData {
  OrdnanceLodData();
};

// Soldiers: levels 0 and 2, never 1. Without a low model level 2 costs 8 and nothing falls
// back to level 3.
struct SoldierLodData : VuvLodData {
  SoldierLodData(const VuvModel* high, const VuvModel* low);
};

// Game models: each given model of levels 0, 1 and 2 may be chosen; a low model is the
// fallback of level 3.
struct ModelLodData : VuvLodData {
  ModelLodData(int lodClass, const VuvModel* m0, const VuvModel* m1, const VuvModel* m2,
               const VuvModel* low);
};

// Records shared by ordnance (the effects' own come from effects/EffectLodData.h).
extern const VuvLodData ordnanceloddata;
extern const VuvLodData noloddata;
