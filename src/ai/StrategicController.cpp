#include "ai/StrategicController.h"

#include "core/VekNotBuilt.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"

void StrategicController::AssignToCP(Character*, const CommandPost*) {
  VEK_NOT_BUILT("StrategicController::AssignToCP");
}

CommandPost* StrategicController::GetSpawnLocation(const Character* character) {
  if (character == nullptr) return nullptr;
  for (int i = 0; i < CommandPost::kMaxPosts; ++i) {
    CommandPost* post = CommandPost::GetActive(i);
    if (post && post->CanTeamSpawnHere(character->GetTeamIndex())) return post;
  }
  return nullptr;
}
