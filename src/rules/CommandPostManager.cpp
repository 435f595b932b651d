/*
 * Answers each query by walking the post array afresh, so no result is kept between calls. The
 * iterator skips empty slots in its bool test, not in ++ or *, so that test must run before every
 * dereference; the for loops here see to it.
 */
#include "rules/CommandPostManager.h"

#include <limits>

#include "core/VekHash.h"
#include "entity/GameObject.h"
#include "rules/CommandPost.h"
#include "rules/TeamManager.h"

CommandPostManager* CommandPostManager::sInstance = nullptr;

CommandPostItor::operator bool() {
  while (mIndex < CommandPost::kMaxPosts && CommandPost::GetActive(mIndex) == nullptr) ++mIndex;
  return mIndex < CommandPost::kMaxPosts;
}

CommandPost* CommandPostItor::operator*() const { return CommandPost::GetActive(mIndex); }

int CommandPostManager::GetCount() const { return CommandPost::GetCount(); }

CommandPost* CommandPostManager::FindPostFromIndex(int n) const {
  for (CommandPostItor it = GetItor(); it; ++it) {
    // n drops only on active posts: with posts in slots 2 and 5, n = 1 passes slot 2 and returns
    // slot 5.
    if (n-- == 0) return *it;
  }
  return nullptr;
}

CommandPost* CommandPostManager::FindPost(const char* name) const {
  const uint32_t hash = VekHash(name ? name : "").Get();
  for (CommandPostItor it = GetItor(); it; ++it) {
    if ((*it)->GetCarrier()->GetInstanceName() == hash) return *it;
  }
  return nullptr;
}

CommandPost* CommandPostManager::FindPostClosestToEnemy(int team) const {
  const Team* asking = TeamManager::GetTeam(team);
  if (asking == nullptr) return nullptr;
  CommandPost* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (CommandPostItor p = GetItor(); p; ++p) {
    if (!(*p)->CanTeamSpawnHere(team)) continue;
    const VekVector3& from = (*p)->GetCarrier()->GetMatrix().GetTranslation();
    for (CommandPostItor q = GetItor(); q; ++q) {
      // Only a negative affiliation makes an enemy; 0 is passed over.
      if (asking->GetAffiliation((*q)->GetTeam()) >= 0) continue;
      const VekVector3 d = (*q)->GetCarrier()->GetMatrix().GetTranslation() - from;
      const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
      // The strict comparison keeps the earlier slot when two distances are equal.
      if (distance < bestDistance) {
        best = *p;
        bestDistance = distance;
      }
    }
  }
  return best;
}
