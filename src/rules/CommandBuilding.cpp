/*
 * Forwards what happens to a command building to the command post it holds. Each override runs the
 * building's own step first, then passes the property, rebuild or destruction on to mPost, which
 * may be null.
 */
#include "rules/CommandBuilding.h"

#include "entity/GameHooks.h"

void CommandBuildingClass::SetProperty(uint32_t hash, const char* value) {
  EntityBuildingAnimatedClass::SetProperty(hash, value);
  mPostClass.SetProperty(hash, value, nullptr);  // the placeholder building has no model
}

Entity* CommandBuildingClass::Build(const EntityDesc& desc) {
  return new (std::nothrow) CommandBuilding(this, desc);
}

CommandBuilding::CommandBuilding(CommandBuildingClass* definition, const EntityDesc& desc)
    : EntityBuildingAnimated(definition, desc),
      mPost(CommandPost::BuildPost(this, &definition->GetPostClass())) {}

void CommandBuilding::SetProperty(uint32_t hash, const char* value) {
  GameObject::SetProperty(hash, value);
  if (mPost) mPost->SetProperty(hash, value);
}

void CommandBuilding::Init() {
  EntityBuildingAnimated::Init();
  if (mPost && GetBuildingState() == 0) mPost->Respawn();
}

void CommandBuilding::Respawn() {
  EntityBuildingAnimated::Respawn();
  // A post already running is left alone, so a repeated respawn tells nobody twice.
  if (mPost == nullptr || mPost->IsThreadActive()) return;
  // Raised before the post itself changes, and only by the network host's own world.
  if (GameHooks::NetworkPlay() && !Thread::IsInClientWorld()) CommandPost::RaiseChangeTeam(mPost);
  mPost->Respawn();
}

void CommandBuilding::Kill() {
  EntityBuildingAnimated::Kill();
  // The mirror of Respawn: an inactive post has nothing to end.
  if (mPost == nullptr || !mPost->IsThreadActive()) return;
  if (GameHooks::NetworkPlay() && !Thread::IsInClientWorld()) CommandPost::RaiseChangeTeam(mPost);
  mPost->Kill();
}
