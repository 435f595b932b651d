#pragma once
// CommandCarrierClass: the definition half that the five command post carriers share: their
// object kind's definition with an embedded post definition after it. Every key reaches both
// halves (the object kind's first); a derived definition copies both. Build is the carrier's
// own (Kind::Build): buildings come from the heap, mobile posts from their pools.
//
// Kind names the carrier: Object and ObjectClass (its object kind), kName and kClassName,
// kMobile (a walker or hover: the root clears the flag that keeps an empty vehicle neutral)
// and Build (definition, placement).

#include <cstdint>
#include <new>

#include "core/VekHash.h"
#include "entity/Entity.h"
#include "entity/EntityDesc.h"
#include "entity/GameModel.h"
#include "rules/CommandPost.h"

template <class Kind>
class CommandCarrierClass : public Kind::ObjectClass {
 public:
  static constexpr uint32_t kRtti = VekHash(Kind::kClassName).Get();

  explicit CommandCarrierClass(uint32_t typeId) : Kind::ObjectClass(typeId) {
    if (Kind::kMobile) this->SetNeutralWhenEmpty(false);
  }
  CommandCarrierClass(CommandCarrierClass* base, uint32_t typeId)
      : Kind::ObjectClass(base, typeId), mPostClass(base->mPostClass) {}

  bool IsRtti(uint32_t hash) const override {
    return hash == kRtti || Kind::ObjectClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return kRtti; }
  const char* GetDerivedRttiName() const override { return Kind::kClassName; }
  EntityClass* Derive(uint32_t typeId) override {
    return new (std::nothrow) CommandCarrierClass(this, typeId);
  }
  // The post's half reads its hardpoint bones from the definition's model (none yet: null).
  void SetProperty(uint32_t hash, const char* value) override {
    Kind::ObjectClass::SetProperty(hash, value);
    const GameModel* model = this->GetModel();
    mPostClass.SetProperty(hash, value, model != nullptr ? model->GetVuvModel() : nullptr);
  }
  Entity* Build(const EntityDesc& desc) override { return Kind::Build(this, desc); }

  const CommandPostClass& GetPostClass() const { return mPostClass; }

 private:
  CommandPostClass mPostClass;
};
