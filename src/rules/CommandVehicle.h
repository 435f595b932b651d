#pragma once
// CommandWalker and CommandHover: mobile command posts, a walker or a hover vehicle with a
// post. Their definitions (CommandCarrierClass) embed a post definition; the roots clear the
// flag that keeps an empty vehicle neutral, so a mobile post takes its spawn's team even with
// nobody aboard. Instances come from the memory pools "CommandWalker" and
// "CommandHover": a full pool builds nothing, and the caller (a vehicle spawn) tries later.
//
// The vehicle's life drives its post: Init and Respawn start it, Kill ends it, and deleting
// the vehicle ends it when still active. The post stays the vehicle's after Kill, so a
// vehicle brought back (Respawn) has its post again rather than none.

#include <cstdint>
#include <new>

#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "entity/EntityDesc.h"
#include "rules/CommandCarrierClass.h"
#include "rules/CommandPost.h"
#include "vehicle/EntityHover.h"
#include "vehicle/EntityWalker.h"

template <class Kind>
class CommandVehicle;

// The pooled mobile kinds: a full pool builds nothing.
template <class Kind>
struct CommandVehicleKind {
  static constexpr bool kMobile = true;
  static Entity* Build(CommandCarrierClass<Kind>* definition, const EntityDesc& desc) {
    MemoryPool& pool = Kind::Pool();
    if (!pool.IsBuilt()) pool.SetBlockType<CommandVehicle<Kind>>();
    if (pool.GetInUse() >= pool.GetCount()) return nullptr;
    // A rigid body with its tasks running.
    auto* vehicle = pool.New<CommandVehicle<Kind>>(definition, desc);
    if (vehicle == nullptr) return nullptr;
    vehicle->AddRigidToCollisionManager();
    vehicle->ActivatePhysics();
    return vehicle;
  }
};
struct CommandWalkerKind : CommandVehicleKind<CommandWalkerKind> {
  using Object = EntityWalker;
  using ObjectClass = EntityWalkerClass;
  static constexpr const char* kName = "CommandWalker";
  static constexpr const char* kClassName = "CommandWalkerClass";
  static constexpr int kEntityType = 13;
  static MemoryPool& Pool();
};
struct CommandHoverKind : CommandVehicleKind<CommandHoverKind> {
  using Object = EntityHover;
  using ObjectClass = EntityHoverClass;
  static constexpr const char* kName = "CommandHover";
  static constexpr const char* kClassName = "CommandHoverClass";
  static constexpr int kEntityType = 12;
  static MemoryPool& Pool();
};

template <class Kind>
class CommandVehicle : public Kind::Object {
 public:
  static constexpr uint32_t kRtti = VekHash(Kind::kName).Get();

  CommandVehicle(CommandCarrierClass<Kind>* definition, const EntityDesc& desc)
      : Kind::Object(definition, desc),
        mPost(CommandPost::BuildPost(this, &definition->GetPostClass())) {}
  ~CommandVehicle() override {
    if (mPost) mPost->Kill();  // nothing when already inactive
  }
  static void operator delete(void* block) { Kind::Pool().Free(block); }

  bool IsRtti(uint32_t hash) const override { return hash == kRtti || Kind::Object::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return kRtti; }
  const char* GetDerivedRttiName() const override { return Kind::kName; }
  int GetEntityType() const override { return Kind::kEntityType; }

  void SetProperty(uint32_t hash, const char* value) override {
    GameObject::SetProperty(hash, value);
    if (mPost) mPost->SetProperty(hash, value);
  }
  void Init() override {
    Kind::Object::Init();
    Respawn();
  }
  // The post follows its carrier's team: its owner loop and hologram change with it.
  void SetTeam(int team) override {
    const int old = this->GetTeam();
    Kind::Object::SetTeam(team);
    if (mPost) mPost->SetTeam(old, team);
  }
  void Respawn() override {
    if (mPost) mPost->Respawn();
  }
  void Kill() override {
    Kind::Object::Kill();
    if (mPost) mPost->Kill();
  }

  CommandPost* GetPost() const { return mPost; }

 private:
  CommandPost* mPost = nullptr;  // null when the post array was full
};

using CommandWalkerClass = CommandCarrierClass<CommandWalkerKind>;
using CommandWalker = CommandVehicle<CommandWalkerKind>;
using CommandHoverClass = CommandCarrierClass<CommandHoverKind>;
using CommandHover = CommandVehicle<CommandHoverKind>;
