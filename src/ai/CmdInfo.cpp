#include "ai/CmdInfo.h"

#include "ai/AIUtil.h"
#include "ai/path/AIPath.h"
#include "entity/GameObject.h"
#include "rules/CommandPost.h"

namespace {

// A weak handle of a non-const object from a const one, empty when it no longer resolves.
VekHandle<GameObject> Mutable(const VekHandle<const GameObject>& handle) {
  return VekHandle<GameObject>(const_cast<GameObject*>(handle.Get()));
}

}  // namespace

ConstCommandPostHandle::ConstCommandPostHandle(const CommandPost* p) : post(p) {
  if (p != nullptr) carrier = p->GetCarrier();
}

const CommandPost* ConstCommandPostHandle::Get() const {
  return post != nullptr && carrier.Get() != nullptr ? post : nullptr;
}

CmdInfo::CmdInfo(const CmdInfo& o)
    : command(o.command), who(o.who), other(o.other), post(o.post), path(o.path), state(o.state) {
  if (path != nullptr) path->AddRef();
}

CmdInfo& CmdInfo::operator=(const CmdInfo& o) {
  if (this == &o) return *this;
  command = o.command;
  who = o.who;
  other = o.other;
  post = o.post;
  SetPath(o.path);
  state = o.state;
  return *this;
}

CmdInfo::~CmdInfo() {
  if (path != nullptr) path->Release();
}

void CmdInfo::SetPath(AIPath* newPath) {
  if (newPath != nullptr) newPath->AddRef();
  if (path != nullptr) path->Release();
  path = newPath;
}

UnitCmdInfo::UnitCmdInfo(int32_t cmd, VekHandle<GameObject> w, AIPath* p, VekHandle<GameObject> o) {
  command = cmd;
  who = w;
  SetPath(p);
  other = o;
}

UnitCombatInfo::UnitCombatInfo(State s, const VekVector3& position) {
  command = kCombat;
  state = s;
  // The pool lends a heap block when it is full, so the position is never lost.
  if (AIPath* point = AIPath::Create()) {
    point->Append(position);
    path = point;  // Create's reference is this record's
  }
}

UnitCombatInfo::UnitCombatInfo(State s, VekHandle<const GameObject> enemy) {
  command = kCombat;
  state = s;
  who = Mutable(enemy);
}

VekVector3 UnitCombatInfo::GetTargetPos() const {
  return path != nullptr && path->First() != nullptr ? path->First()->position : VekVector3{};
}

GameObject* UnitCombatInfo::GetWho() { return AIUtil::GetAlivePtr(who, false); }

UnitDefendInfo::UnitDefendInfo(ConstCommandPostHandle p) {
  command = kDefend;
  post.post = p.Get();
  post.carrier = p.carrier;
  if (post.post == nullptr) post = {};
}

DroidRepairInfo::DroidRepairInfo(VekHandle<const GameObject> target,
                                 VekHandle<const GameObject> owner) {
  command = kDroidRepair;
  who = Mutable(target);
  other = Mutable(owner);
}

GameObject* DroidRepairInfo::GetTarget() { return AIUtil::GetAlivePtr(who, true); }
GameObject* DroidRepairInfo::GetOwner() { return AIUtil::GetAlivePtr(other, false); }
