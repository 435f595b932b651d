#pragma once
// CommandBuilding, CommandBuildingArmed and CommandBuildingAnimatedArmed: the building
// carriers of command posts ("commandpost", "commandarmedbuilding",
// "commandarmedanimatedbuilding"). Each instance takes a post from the post array when it is
// built (BuildPost: a post left at the same place by a carrier of the same definition is taken
// back). The building's life drives its post: standing or rebuilt, the post is active;
// destroyed, it is not. A building placed in a destroyed state starts with an inactive post.
// Posts outlive their carriers. A network host tells the players when a command building's
// post ends or comes back; the armed kinds do not. Each stands on its building kind: the
// animated building, the armed building and the armed animated building.

#include <cstdint>
#include <new>

#include "core/VekHash.h"
#include "entity/EntityDesc.h"
#include "entity/GameHooks.h"
#include "props/EntityBuildingAnimated.h"
#include "props/EntityBuildingArmed.h"
#include "rules/CommandCarrierClass.h"
#include "rules/CommandPost.h"

class NetFieldIo;

namespace command_building_net {
// The command building's record: health in 11 bits (none for a building of unlimited health),
// the alive and shield-active flags, the building state in 2 bits. The reader stores them and
// follows a state change: 0 respawns, 1 and 2 run the plain building death and the post's
// death, 3 the building's own Kill (its destruction animation).
void Fields(NetFieldIo& io, EntityBuilding& building, CommandPost* post);
void Write(NetPktGroup& group, EntityBuilding& building, CommandPost* post);
void Read(NetPktGroup& group, EntityBuilding& building, CommandPost* post);
}  // namespace command_building_net

template <class Kind>
class CommandBuildingOf;

template <class Kind, class ObjectKind = EntityBuildingAnimated,
          class ObjectKindClass = EntityBuildingAnimatedClass>
struct CommandBuildingKind {
  using Object = ObjectKind;
  using ObjectClass = ObjectKindClass;
  static constexpr bool kMobile = false;
  static constexpr int kEntityType = 11;
  // A static collision object with its task running; the plain kind joins the network game
  // here (the armed kinds' buildings do so themselves).
  static Entity* Build(CommandCarrierClass<Kind>* definition, const EntityDesc& desc) {
    auto* building = new (std::nothrow) CommandBuildingOf<Kind>(definition, desc);
    if (building == nullptr) return nullptr;
    if constexpr (Kind::kOwnRecord) GameHooks::NetCreated(building);
    building->AddStaticToCollisionManager();
    building->ActivatePhysics();
    return building;
  }
};
struct CommandBuildingPlain : CommandBuildingKind<CommandBuildingPlain> {
  static constexpr const char* kName = "CommandBuilding";
  static constexpr const char* kClassName = "CommandBuildingClass";
  static constexpr bool kTellsClients = true;
  static constexpr bool kOwnRecord = true;  // the armed kinds send the armed building's record
};
struct CommandBuildingArmedKind
    : CommandBuildingKind<CommandBuildingArmedKind, EntityBuildingArmed, EntityBuildingArmedClass> {
  static constexpr const char* kName = "CommandBuildingArmed";
  static constexpr const char* kClassName = "CommandBuildingArmedClass";
  static constexpr bool kTellsClients = false;
  static constexpr bool kOwnRecord = false;
};
struct CommandBuildingAnimatedArmedKind
    : CommandBuildingKind<CommandBuildingAnimatedArmedKind, EntityBuildingAnimatedArmed,
                          EntityBuildingAnimatedArmedClass> {
  static constexpr const char* kName = "CommandBuildingAnimatedArmed";
  static constexpr const char* kClassName = "CommandBuildingAnimatedArmedClass";
  static constexpr bool kTellsClients = false;
  static constexpr bool kOwnRecord = false;
};

template <class Kind>
class CommandBuildingOf : public Kind::Object {
  using Base = typename Kind::Object;

 public:
  static constexpr uint32_t kRtti = VekHash(Kind::kName).Get();
  static constexpr int kEntityType = Kind::kEntityType;

  CommandBuildingOf(CommandCarrierClass<Kind>* definition, const EntityDesc& desc)
      : Base(definition, desc),
        mPost(CommandPost::BuildPost(this, &definition->GetPostClass())) {}
  ~CommandBuildingOf() override {
    if constexpr (Kind::kOwnRecord) GameHooks::NetDestroyed(this);
  }

  bool IsRtti(uint32_t hash) const override {
    return hash == kRtti || Base::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return kRtti; }
  const char* GetDerivedRttiName() const override { return Kind::kName; }
  int GetEntityType() const override { return kEntityType; }

  // "Team" and "PerceivedTeam", then the post's instance keys.
  void SetProperty(uint32_t hash, const char* value) override {
    GameObject::SetProperty(hash, value);
    if (mPost) mPost->SetProperty(hash, value);
  }
  // The post follows its carrier's team: its owner loop and hologram change with it.
  void SetTeam(int team) override {
    const int old = this->GetTeam();
    Base::SetTeam(team);
    if (mPost) mPost->SetTeam(old, team);
  }
  // The post starts unless the building was placed destroyed.
  void Init() override {
    Base::Init();
    if (mPost && this->GetBuildingState() == 0) mPost->Respawn();
  }
  // Rebuilt: the post comes back.
  void Respawn() override {
    Base::Respawn();
    if (mPost == nullptr || mPost->IsThreadActive()) return;
    TellClients();
    mPost->Respawn();
  }
  // Destroyed: the post ends.
  void Kill() override {
    Base::Kill();
    if (mPost == nullptr || !mPost->IsThreadActive()) return;
    TellClients();
    mPost->Kill();
  }

  void WriteObject(NetPktGroup& group, NetObjState* baseline) override {
    if constexpr (Kind::kOwnRecord) {
      command_building_net::Write(group, *this, mPost);
    } else {
      Base::WriteObject(group, baseline);
    }
  }
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override {
    if constexpr (Kind::kOwnRecord) {
      command_building_net::Read(group, *this, mPost);
    } else {
      Base::ReadObject(group, baseline);
    }
  }

  CommandPost* GetPost() const { return mPost; }

 private:
  void TellClients() const {
    if (Kind::kTellsClients && CommandPost::IsNetworkHost()) CommandPost::RaiseChangeTeam(mPost);
  }

  CommandPost* mPost = nullptr;  // null when the array was full
};

using CommandBuildingClass = CommandCarrierClass<CommandBuildingPlain>;
using CommandBuilding = CommandBuildingOf<CommandBuildingPlain>;
using CommandBuildingArmedClass = CommandCarrierClass<CommandBuildingArmedKind>;
using CommandBuildingArmed = CommandBuildingOf<CommandBuildingArmedKind>;
using CommandBuildingAnimatedArmedClass = CommandCarrierClass<CommandBuildingAnimatedArmedKind>;
using CommandBuildingAnimatedArmed = CommandBuildingOf<CommandBuildingAnimatedArmedKind>;
