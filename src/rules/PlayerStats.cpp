#include "rules/PlayerStats.h"

#include "rules/Character.h"

void PlayerStats::StaticReset() {}

void PlayerStats::AddHit(Character* character) {
  if (character) character->AddHit();
}

void PlayerStats::AddHeadShot(Character* character) {
  if (character) character->AddHeadShot();
}
