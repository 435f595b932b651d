/*
 * Keeps, for each team, a packed array of object handles with a copied bounding sphere, and
 * answers range and line queries from it. AddObject and RemoveObject maintain the arrays, and
 * UpdatePositions only raises flags that the next query acts on through Refresh. The range queries
 * and the line query end in sGetObjectsInRange, which filters by affiliation, then by cached
 * sphere, then by the live object. Queries and script setters both reach their team through
 * GetTeam, so they work on the battle's teams while a spawn manager exists and on the local table
 * otherwise.
 */
#include "rules/TeamManager.h"

#include <cmath>

#include "ai/AIUtil.h"
#include "collision/CollisionObject.h"
#include "core/Thread.h"
#include "core/VekError.h"
#include "core/VekHandle.h"
#include "core/VekVector4.h"
#include "entity/GameObject.h"
#include "rules/SpawnManager.h"

namespace {

struct Entry {
  VekHandle<GameObject> object;
  VekVector4 sphere{0.0f, 0.0f, 0.0f, 0.0f};  // world centre, radius in w
};

Team gTeams[TeamManager::kTeamCount];
Entry gEntries[TeamManager::kTeamCount][TeamManager::kMaxObjects];
// Slots 0 to gCounts[team] - 1 are in use without gaps, and the loops rely on that. An entry whose
// object has been destroyed still holds its slot, and is counted, until Clear.
int gCounts[TeamManager::kTeamCount] = {};
bool gDirty[TeamManager::kTeamCount] = {};

bool ValidTeam(int team) { return team >= 0 && team < TeamManager::kTeamCount; }

// The collision object's grid sphere; an object without one is a point at its position.
VekVector4 SphereOf(const GameObject* object) {
  if (const CollisionObject* collision = object->GetCollisionObject()) {
    return collision->GetGridEntry().GetSphere();
  }
  const VekVector3 p = object->GetMatrix().GetTranslation();
  return VekVector4(p.x, p.y, p.z, 0.0f);
}

// An entry whose handle yields nothing keeps its old sphere; the query drops it later, when it
// looks the handle up. Lowering the flag lets further queries reuse the spheres until the next
// UpdatePositions.
void Refresh(int team) {
  for (int i = 0; i < gCounts[team]; ++i) {
    Entry& e = gEntries[team][i];
    if (GameObject* object = e.object.Get()) e.sphere = SphereOf(object);
  }
  gDirty[team] = false;
}

}  // namespace

void TeamManager::Init() {
  for (int t = 0; t < kTeamCount; ++t) gTeams[t] = Team(t);
  Clear();
}

void TeamManager::Clear() {
  for (int t = 0; t < kTeamCount; ++t) {
    for (Entry& e : gEntries[t]) e = Entry();
    gCounts[t] = 0;
    gDirty[t] = true;
  }
}

void TeamManager::UpdatePositions() {
  if (Thread::IsInClientWorld()) return;
  for (bool& dirty : gDirty) dirty = true;
}

Team* TeamManager::GetTeam(int index) {
  if (!ValidTeam(index)) return nullptr;
  // A battle's teams are its spawn manager's; the table serves outside one.
  if (SpawnManager* battle = SpawnManager::Instance()) return battle->GetTeamPtr(index);
  return &gTeams[index];
}

void TeamManager::AddObject(GameObject* object) {
  if (Thread::IsInClientWorld() || object == nullptr || !object->AddToTeamManager()) return;
  const int team = object->GetTeam();
  // The duplicate test keeps a query from returning an object twice from one list. Both AddObject
  // and RemoveObject use the team the object has at the moment of the call, so an object that
  // changes sides has to be removed before the change and added again after it.
  if (!ValidTeam(team) || HasObject(team, object)) return;
  if (gCounts[team] >= kMaxObjects) {
    VEK_WARN("team %d already lists %d objects; object not registered", team, kMaxObjects);
    return;
  }
  Entry& e = gEntries[team][gCounts[team]++];
  e.object = object;
  // The sphere is taken here because the list may already have been refreshed this turn, and then
  // no query would fill it in before the next UpdatePositions.
  e.sphere = SphereOf(object);
}

void TeamManager::RemoveObject(GameObject* object) {
  if (Thread::IsInClientWorld() || object == nullptr || !object->AddToTeamManager()) return;
  const int team = object->GetTeam();
  if (!ValidTeam(team)) return;
  for (int i = 0; i < gCounts[team]; ++i) {
    Entry& e = gEntries[team][i];
    GameObject* listed = e.object.Get();  // a stale entry is cleared on the way
    if (listed != object) continue;
    // With five entries and the object in slot 1, the count drops to 4, slot 4 is copied into slot
    // 1 and slot 4 is emptied. If the object is itself the last entry, it is copied onto itself
    // and then emptied.
    const int last = --gCounts[team];
    e = gEntries[team][last];
    gEntries[team][last] = Entry();
    return;
  }
}

bool TeamManager::HasObject(int team, const GameObject* object) {
  if (!ValidTeam(team)) return false;
  for (int i = 0; i < gCounts[team]; ++i) {
    if (gEntries[team][i].object.Get() == object) return true;
  }
  return false;
}

int TeamManager::GetMemberCount(int team) { return ValidTeam(team) ? gCounts[team] : 0; }

int TeamManager::GetObjectsInRange(const VekVector3& centre, float radius, GameObject** out,
                                   int max, int team, int mask) {
  return sGetObjectsInRange(centre, radius, out, max, team, mask, nullptr);
}

int TeamManager::GetObjectsInRange(const VekVector3& centre, float radius, GameObject** out,
                                   int max, const GameObject* object, int mask) {
  if (object == nullptr) return 0;
  return sGetObjectsInRange(centre, radius, out, max, object->GetTeam(), mask, object);
}

int TeamManager::sGetObjectsInRange(const VekVector3& centre, float radius, GameObject** out,
                                    int max, int team, int mask, const GameObject* excluded) {
  if (Thread::IsInClientWorld() || !ValidTeam(team) || max <= 0) return 0;
  // The relations in force: a battle's own sides, whose relations its script sets.
  const Team& asking = *GetTeam(team);
  int found = 0;
  for (int t = 0; t < kTeamCount; ++t) {
    const int a = asking.GetAffiliation(t);
    // Adding 1 turns affiliations -1, 0 and 1 into bits 1, 2 and 4. With mask 5 (enemies and
    // friends) a neutral team gives bit 2, so its list is passed over and not even refreshed.
    if ((mask & (1 << (a + 1))) == 0) continue;
    if (gDirty[t]) Refresh(t);
    for (int i = 0; i < gCounts[t]; ++i) {
      Entry& e = gEntries[t][i];
      // Most entries lie out of range: the sphere kept beside the handle turns them away
      // before the handle is looked up.
      const float dx = e.sphere.x - centre.x;
      const float dy = e.sphere.y - centre.y;
      const float dz = e.sphere.z - centre.z;
      const float reach = radius + e.sphere.w;
      // Comparing squares saves a root: radius 10 and sphere radius 2 give a reach of 12, so a
      // centre exactly 12 away (144 against 144) is left out.
      if (dx * dx + dy * dy + dz * dz >= reach * reach) continue;
      GameObject* object = e.object.Get();
      if (object == nullptr || object == excluded) continue;
      // A disguised object that looks friendlier than its real team is found only when its
      // apparent affiliation is asked for too.
      const int p = asking.GetAffiliation(object->GetPerceivedTeam());
      // An enemy (a = -1) perceived as a friend (p = 1) needs bit 4 in the mask as well, so mask 1
      // misses it and mask 5 finds it. A friend perceived as an enemy has p below a and is found
      // as a friend.
      if (p > a && (mask & (1 << (p + 1))) == 0) continue;
      out[found++] = object;
      if (found >= max) return found;
    }
  }
  return found;
}

int TeamManager::GetApproxObjectsAlongLine(const VekVector3& start, const VekVector3& end,
                                           float radius, GameObject** out, int max,
                                           const GameObject* object, int mask) {
  if (object == nullptr || max <= 0) return 0;
  // The cut keeps the query within the local candidates array. The limit applies to the
  // candidates, before the line test, so fewer than max may come back.
  if (max > kMaxAlongLine) max = kMaxAlongLine;
  const VekVector3 mid((start.x + end.x) * 0.5f, (start.y + end.y) * 0.5f,
                       (start.z + end.z) * 0.5f);
  const VekVector3 step(end.x - start.x, end.y - start.y, end.z - start.z);
  // Half the segment's length around its midpoint spans both ends: from x = 0 to x = 20 the search
  // is centred on 10 with radius 10.
  const float half = std::sqrt(DotProduct(step, step)) * 0.5f;
  GameObject* candidates[kMaxAlongLine];
  const int count = sGetObjectsInRange(mid, half, candidates, max, object->GetTeam(), mask, object);
  const VekVector3 dir = AIUtil::GetSafeNormal(step);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const VekVector3 p = candidates[i]->GetMatrix().GetTranslation();
    const VekVector3 off(p.x - start.x, p.y - start.y, p.z - start.z);
    // As dir has unit length, the cross product's length is the distance from the line. An offset
    // of (5, 3, 0) along the x axis gives (0, 0, -3), so 9 is compared with the squared radius.
    // The line has no ends here; only the midpoint search bounds it.
    const VekVector3 c = CrossProduct(off, dir);
    if (DotProduct(c, c) < radius * radius) out[kept++] = candidates[i];
  }
  return kept;
}

// Like the setters below, this writes to whichever team GetTeam returns at the time of the call,
// so a value set before the spawn manager exists goes into the local table.
void TeamManager::ScriptSetTeamName(int team, const char* name) {
  if (Team* side = GetTeam(team)) side->SetName(name);
}

void TeamManager::ScriptSetUnitCount(int team, int count) {
  if (Team* side = GetTeam(team)) side->SetUnitCount(count);
}

void TeamManager::ScriptAddUnitClass(int team, const char* className, int count) {
  if (Team* side = GetTeam(team)) side->AddClass(className, count);
}

void TeamManager::ScriptSetCarrierClass(int team, const char* className) {
  if (Team* side = GetTeam(team)) side->SetCarrier(className);
}

void TeamManager::ScriptAddBleedThreshold(int team, int threshold, float rate) {
  if (Team* side = GetTeam(team)) side->AddBleedThreshold(threshold, rate);
}

void TeamManager::ScriptSetTeamIcon(int team, uint32_t iconHash) {
  if (Team* side = GetTeam(team)) side->SetIcon(iconHash);
}

void TeamManager::ScriptSetTeamRelation(int team, int other, int relation) {
  // The range query shifts by affiliation + 1, so -2 would shift by a negative count and 2 would
  // give a bit that none of the mask constants has.
  if (relation < -1 || relation > 1) return;
  if (Team* side = GetTeam(team)) side->SetAffiliation(other, int8_t(relation));
}

void TeamManager::ScriptSetTeamAggressiveness(int team, float aggressiveness) {
  if (Team* side = GetTeam(team)) side->SetAggressiveness(aggressiveness);
}
