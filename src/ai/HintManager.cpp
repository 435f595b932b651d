/*
 * Files AI hints in a TreeGrid and answers range requests for them. Each request goes through
 * Gather, where Collect copies matching hints into an array; some requests then thin the result by
 * post, team or mode. The cap on collected hints applies before that thinning, so a request can
 * return fewer hints than max although more suitable ones lie in range. Initialize has to run
 * before AddHint can file anything, and without a grid the requests answer 0.
 */
#include "ai/HintManager.h"

#include <memory>

#include "ai/AIUtil.h"
#include "ai/BaseHint.h"
#include "ai/UnitController.h"
#include "collision/TreeGrid.h"
#include "core/VekError.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"

int32_t HintManager::gAttackingTeam = 1;
int32_t HintManager::gAttackerSnipeRange = 140;
int32_t HintManager::gDefenderSnipeRange = 140;

namespace {

std::unique_ptr<TreeGrid> gHints;
int gHintCount = 0;

struct Query : TreeGridCallbackData {
  const GameObject* self = nullptr;
  const BaseHint** out = nullptr;
  int max = 0;
  int count = 0;
};

bool Collect(const TreeGridObject* object, TreeGridCallbackData* data, float&) {
  Query& q = *static_cast<Query*>(data);
  // The downcast holds because AddHint is the one place that fills gHints, and it files BaseHint
  // objects only.
  const BaseHint* hint = static_cast<const BaseHint*>(object);
  if (q.self != nullptr && hint->IsReserved(q.self->GetTeam())) return true;
  // Reserved hints were passed over above, so they take no slot. False is returned only when a
  // further usable hint meets a full array.
  if (q.count >= q.max) return false;
  q.out[q.count++] = hint;
  return true;
}

const GameObject* SelfOf(const UnitController* ctrl) {
  const Controllable* unit = ctrl != nullptr ? ctrl->GetControllable() : nullptr;
  return unit != nullptr ? unit->GetGameObject() : nullptr;
}

// The grid query every request shares: hints of the kinds within the box of half-size range.
int Gather(const UnitController* ctrl, int32_t kinds, const VekVector3& centre, float range,
           int max, const BaseHint** out) {
  if (!gHints || out == nullptr || max <= 0) return 0;
  Query q;
  q.mFilterMask = uint32_t(kinds);
  q.self = SelfOf(ctrl);
  q.out = out;
  q.max = max;
  // No distance test follows the box, so a hint near a corner can be farther away than range: with
  // range 10, one offset by 9 in X and 9 in Z is about 12.7 away.
  const VekVector3 half{range, range, range};
  gHints->CallbackOnRect(centre - half, centre + half, &Collect, &q);
  return q.count;
}

// Drops the hints keep() refuses: the last one moves into the slot and is examined next.
template <class Keep>
int Filter(const BaseHint** out, int count, Keep keep) {
  // The order is not kept: from A B C D with B refused, D moves to slot 1 and is tested there,
  // leaving A D C and a count of 3.
  int i = 0;
  while (i < count) {
    if (keep(out[i])) {
      ++i;
    } else {
      out[i] = out[--count];
    }
  }
  return count;
}

int TeamOf(const UnitController* ctrl) {
  const GameObject* self = SelfOf(ctrl);
  return self != nullptr ? self->GetTeam() : 0;
}

// The team of the controller's character (its game object's when it has none).
int CharacterTeamOf(const UnitController* ctrl) {
  const Controllable* unit = ctrl != nullptr ? ctrl->GetControllable() : nullptr;
  const Character* character = unit != nullptr ? unit->GetCharacter() : nullptr;
  return character != nullptr ? character->GetTeamIndex() : TeamOf(ctrl);
}

}  // namespace

void HintManager::Initialize() {
  BaseHint::InitPool();
  gHints = std::make_unique<TreeGrid>(VekVector3{-1024.0f, 0.0f, -1024.0f},
                                      VekVector3{1024.0f, 0.0f, 1024.0f}, 16.0f);
  gHintCount = 0;
  gAttackingTeam = 1;
  gAttackerSnipeRange = 140;
  gDefenderSnipeRange = 140;
}

void HintManager::Reset() {
  // The hints live in the state's pool blocks, which go with the state: forgotten, not freed.
  gHints.reset();
  gHintCount = 0;
  BaseHint::ResetPool();
}

int HintManager::GetHintCount() { return gHintCount; }

void HintManager::AddHint(BaseHint* hint) {
  if (hint == nullptr) return;
  if (!gHints) {
    VEK_WARN("hint added with no hint grid: dropped");
    BaseHint::Destroy(hint);
    return;
  }
  if (hint->GetType() == BaseHint::kTypeLand && hint->GetLinkedPost() == nullptr) {
    const VekVector3 at = hint->GetPosition();
    float best = 0.0f;
    const CommandPost* nearest = nullptr;
    for (CommandPostItor it; it; ++it) {
      const CommandPost* post = *it;
      const GameObject* carrier = post->GetCarrier();
      // A post whose carrier is missing or dead is measured from the origin, so it still takes
      // part and can win.
      const VekVector3 p = carrier != nullptr && carrier->IsAlive()
                               ? carrier->GetMatrix().GetTranslation()
                               : VekVector3{0.0f, 0.0f, 0.0f};
      const float d2 = SquaredLength(p - at);
      // The null test lets the first post win at any distance, so best needs no large start value.
      // On equal distances the earlier post stays, and with no posts the hint's link is set to
      // null.
      if (nearest == nullptr || d2 < best) {
        best = d2;
        nearest = post;
      }
    }
    hint->SetLinkedPost(nearest);
  }
  // A minefield covers its radius (a field without one is a point); other kinds take 1 m.
  float radius = 1.0f;
  if (hint->GetType() == BaseHint::kTypeMinefield)
    radius = hint->GetMetaRadius() > 0.0f ? hint->GetMetaRadius() : 0.0f;
  hint->SetCollisionRadius(radius);
  // The size passed is the diameter: a minefield of radius 5 is filed with 10, a cover hint with
  // 2. Only a hint the grid accepts is counted.
  if (gHints->Add(hint, hint->GetPosition(), 2.0f * radius)) ++gHintCount;
}

// A null controller is accepted here, as for jet jump hints. Gather then has no self object,
// Collect skips the reservation test, and reserved hints are returned too.
int HintManager::RequestCoverHints(const UnitController* ctrl, const VekVector3& centre,
                                   int range, int max, const BaseHint** out) {
  return Gather(ctrl, BaseHint::kTypeCover, centre, float(range), max, out);
}

int HintManager::RequestJetJumpHints(const UnitController* ctrl, const VekVector3& centre,
                                     int range, int max, const BaseHint** out) {
  return Gather(ctrl, BaseHint::kTypeJetJump, centre, float(range), max, out);
}

int HintManager::RequestMinefieldHints(const UnitController* ctrl, const VekVector3& centre,
                                       int range, int max, const BaseHint** out) {
  if (ctrl == nullptr) return 0;
  const int team = TeamOf(ctrl);
  const int count = Gather(ctrl, BaseHint::kTypeMinefield, centre, float(range), max, out);
  return Filter(out, count, [team](const BaseHint* h) {
    const CommandPost* post = h->GetCommandPost();
    return post == nullptr || post->CanTeamSpawnHere(team);
  });
}

int HintManager::RequestLandHints(const UnitController* ctrl, const VekVector3& centre,
                                  int range, int max, const BaseHint** out, bool enemy) {
  if (ctrl == nullptr) return 0;
  const int team = TeamOf(ctrl);
  const int count = Gather(ctrl, BaseHint::kTypeLand, centre, float(range), max, out);
  return Filter(out, count, [&](const BaseHint* h) {
    const CommandPost* post = h->GetCommandPost();
    // Comparing with enemy covers both uses in one test: with enemy true a post where the team can
    // spawn is refused, with enemy false one where it cannot.
    if (post == nullptr || post->CanTeamSpawnHere(team) == enemy) return false;
    return h->GetPosition().y <= centre.y;
  });
}

int HintManager::RequestSnipeHints(const UnitController* ctrl, const VekVector3& centre,
                                   int range, int max, bool anyMode, const BaseHint** out) {
  if (ctrl == nullptr) return 0;
  const Team* team = TeamManager::GetTeam(CharacterTeamOf(ctrl));
  // A missing team gives 0, which counts as defending below: mode 2 hints pass and mode 1 hints
  // are refused.
  const int a = team != nullptr ? team->GetAffiliation(gAttackingTeam) : 0;
  const int count = Gather(ctrl, BaseHint::kTypeSnipe, centre, float(range), max, out);
  return Filter(out, count, [&](const BaseHint* h) {
    switch (h->GetMode()) {
      case 0: return anyMode;
      case 1: return a > 0;
      case 2: return a <= 0;
      default: return true;
    }
  });
}

int HintManager::RequestPatrolHints(const UnitController* ctrl, const CommandPost* post, int max,
                                    const BaseHint** out) {
  if (post == nullptr || out == nullptr) return 0;
  // Hints of other posts in range are collected too, so they go to a scratch array first and
  // cannot use up the caller's max slots.
  const BaseHint* scratch[kPatrolScratch];
  const int found = Gather(ctrl, BaseHint::kTypePatrol, AIUtil::GetCommandPostPos(post),
                           kPatrolRange, kPatrolScratch, scratch);
  int count = 0;
  for (int i = 0; i < found && count < max; ++i) {
    if (scratch[i]->GetCommandPost() == post) out[count++] = scratch[i];
  }
  return count;
}
