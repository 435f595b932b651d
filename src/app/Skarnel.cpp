#include "app/Skarnel.h"

#include <cstdio>

#include "core/VekNotBuilt.h"

namespace {
char gNextMission[32] = "";
}

bool Skarnel::sPauseMode = false;

void Skarnel::SetNextMission(const char* name) {
  if (!name) {
    gNextMission[0] = '\0';
    return;
  }
  // Mission names live in 32-byte fields: keep 31 characters and the terminator.
  if (std::snprintf(gNextMission, sizeof gNextMission, "%s", name) >=
      static_cast<int>(sizeof gNextMission)) {
    VEK_WARN("mission name \"%s\" is longer than 31 characters; cut", gNextMission);
  }
}

const char* Skarnel::GetNextMission() { return gNextMission; }
void Skarnel::Init() { VEK_NOT_BUILT("Skarnel::Init"); }
void Skarnel::PostLoad() {}
void Skarnel::Update(float, float) {}
void Skarnel::Cleanup() {}
void Skarnel::Pause() { sPauseMode = true; }
