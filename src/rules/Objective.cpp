/*
 * Keeps the objectives of all teams in one owning list, each linked to the one added after it
 * whatever its team. A walk over one team's objectives starts with a scan of the list and then
 * follows the links, stepping over other teams.
 */
#include "rules/Objective.h"

#include <algorithm>
#include <memory>
#include <new>
#include <strings.h>
#include <vector>

#include "core/VekHash.h"
#include "entity/GameHooks.h"

namespace {

struct Colour {
  const char* name;
  uint8_t rgba[4];
};
constexpr Colour kColours[] = {{"vuv", {255, 0, 0, 255}}, {"orange", {255, 127, 0, 255}}};

std::vector<std::unique_ptr<Objective>> gObjectives;
int gMaxTeamObjectives = -1;  // -1: to be recomputed

}  // namespace

Objective::AddResult Objective::Add(int team, const char* colourName, const char* key) {
  const Colour* colour = nullptr;
  for (const Colour& c : kColours) {
    if (colourName != nullptr && strcasecmp(colourName, c.name) == 0) colour = &c;
  }
  // A null or unknown colour name ends here, before anything is allocated or linked.
  if (colour == nullptr) return kUnknownColour;
  std::unique_ptr<Objective> objective(new (std::nothrow) Objective());
  if (objective == nullptr) return kNoMemory;
  objective->mTeam = team;
  std::copy(std::begin(colour->rgba), std::end(colour->rgba), objective->mColour);
  const char* text = key != nullptr ? key : "";
  if (const uint16_t* localized = GameHooks::Localize(VekHash(text).Get())) {
    for (const uint16_t* c = localized; *c != 0; ++c) objective->mText.push_back(char16_t(*c));
  } else {
    // The step through uint8_t avoids sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9 where
    // char is signed.
    for (const char* c = text; *c != 0; ++c) objective->mText.push_back(char16_t(uint8_t(*c)));
  }
  // Must come before the move below, which empties objective. The links stay valid when the vector
  // grows, since it moves the owning pointers and not the objectives.
  if (!gObjectives.empty()) gObjectives.back()->mNext = objective.get();
  gObjectives.push_back(std::move(objective));
  gMaxTeamObjectives = -1;
  return kAdded;
}

const Objective* Objective::FindFirst(int team) {
  for (const auto& o : gObjectives) {
    if (o->mTeam == team) return o.get();
  }
  return nullptr;
}

const Objective* Objective::FindNext(const Objective* objective) {
  if (objective == nullptr) return nullptr;
  for (const Objective* o = objective->mNext; o != nullptr; o = o->mNext) {
    if (o->mTeam == objective->mTeam) return o;
  }
  return nullptr;
}

int Objective::CalculateMaxTeamObjectives() {
  int highest = -1;
  for (const auto& o : gObjectives) highest = std::max(highest, o->mTeam);
  int most = 0;
  if (highest >= 1) {
    // Objectives of teams 1, 1 and 2 give highest = 2 and counts 0, 2 and 1, so the result is 2.
    for (int team = 0; team <= highest; ++team) {
      int count = 0;
      for (const Objective* o = FindFirst(team); o != nullptr; o = FindNext(o)) ++count;
      most = std::max(most, count);
    }
  }
  gMaxTeamObjectives = most;
  return most;
}

void Objective::Destroy() {
  // Frees the objectives, so pointers from FindFirst and FindNext must not be kept past this call.
  gObjectives.clear();
  gMaxTeamObjectives = -1;
}
