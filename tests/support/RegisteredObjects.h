#pragma once
// The objects the network game's entity registry holds (the host world's replicated objects,
// or a relay's rebuilt from the primary's full state), by handle id.

#include <algorithm>
#include <vector>

#include "entity/GameObject.h"
#include "net/game/NetEntityTable.h"
#include "net/game/NetGame.h"

inline std::vector<GameObject*> RegisteredObjects() {
  std::vector<GameObject*> out;
  const NetEntityTable& table = NetGame::GetNetEntities();
  for (int i = 0; i <= table.GetHighWater(); ++i) {
    const NetEntityTable::Record& r = table.GetRecord(i);
    if (r.next == NetEntityTable::kInUse && r.object != nullptr) out.push_back(r.object);
  }
  std::sort(out.begin(), out.end(),
            [](const GameObject* a, const GameObject* b) { return a->GetHandleId() < b->GetHandleId(); });
  return out;
}
