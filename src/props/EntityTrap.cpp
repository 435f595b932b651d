/*
 * Runs a trap that cycles through unbuilt, rearming, armed and sprung, and may place a second
 * entity, its prop, to stand there while it is unbuilt. HealthChangeCallback arms an unbuilt trap
 * once its health is full; Update then plays the rearm clip, looks for a victim, plays the spring
 * clip with its kill moment and returns the trap to unbuilt. The building state, mRearming and
 * mSprung together say which phase it is in, and mClipTime is the clock for both clips. A trap
 * with a prop also swaps between two collision models, and the grid sphere must change with them.
 */
#include "props/EntityTrap.h"

#include <cmath>
#include <new>

#include "collision/CollisionManager.h"
#include "collision/CollisionMask.h"
#include "collision/CollisionPrimitive.h"
#include "core/VekError.h"
#include "core/VekHandle.h"
#include "effects/SKEffectClass.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/PropertyValue.h"
#include "props/EntityHologram.h"
#include "props/EntityProp.h"
#include "props/PropNetwork.h"
#include "props/detail/PropBodies.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "world/VuvTerrain.h"

const uint32_t EntityTrap::kuiHoloBeamHardpoint = VekTEMPHash("hp_hologram");

namespace {

using props_detail::ClipLength;

// Soldiers (and other soft bodies) and vehicles.
constexpr int32_t kUnitMask = kCollisionSoft | kCollisionRigid;

bool OnNetworkClient() { return PropNetwork::OnNetworkClient(); }

// "%f %f %f" into the vector; left as it was unless all three are there.
void SetVector(const char* text, VekVector3& v) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (entity_detail::ReadFloat(text, x) && entity_detail::ReadFloat(text, y) &&
      entity_detail::ReadFloat(text, z)) {
    v = VekVector3{x, y, z};
  }
}

// Non-zero sets the flag; zero (or no number) leaves it.
void RaiseFlag(const char* text, bool& flag) {
  int n = 0;
  if (entity_detail::ReadInteger(text, n) && n != 0) flag = true;
}

// The terrain height at the point's x and z replaces its own where there is ground.
VekVector3 OnTerrain(VekVector3 p) {
  const float h = VuvTerrain::GetHoleHeight(p.x, p.z);
  if (h != VuvTerrain::kHoleHeight && h != VuvTerrain::kOffHeight) p.y = h;
  return p;
}

const VuvModel* RenderModelOf(const GameModel* model) {
  return model ? model->GetVuvModel() : nullptr;
}

// The prop as a modelled prop, or null.
EntityProp* ModelledProp(Entity* prop) {
  if (!prop || !prop->IsRtti(EntityProp::rttiHashEntityProp)) return nullptr;
  auto* p = static_cast<EntityProp*>(prop);
  return p->GetModel() && p->GetModel()->GetVuvModel() ? p : nullptr;
}

EntityProp* AsProp(Entity* prop) {
  return prop && prop->IsRtti(EntityProp::rttiHashEntityProp) ? static_cast<EntityProp*>(prop)
                                                              : nullptr;
}

}  // namespace

EntityTrapClass::EntityTrapClass(uint32_t typeId) : EntityBuildingClass(typeId) {
  // Without a kPropMatrix key the prop stands at the trap's own matrix.
  propMatrix.Reset();
}

// A derived trap class starts from its base's values, copied field by field: a new field must be
// added to this list or derived classes silently get its default. The list does not copy
// meshCollision, which the kGeometry key fills.
EntityTrapClass::EntityTrapClass(EntityTrapClass* base, uint32_t typeId)
    : EntityBuildingClass(base, typeId),
      rearmClip(base->rearmClip),
      propMatrix(base->propMatrix),
      propClass(base->propClass),
      springClip(base->springClip),
      bank(base->bank),
      targetSide(base->targetSide),
      ownerSide(base->ownerSide),
      triggerBone(base->triggerBone),
      triggerOffset(base->triggerOffset),
      triggerRadius(base->triggerRadius),
      minVictimRadius(base->minVictimRadius),
      killTime(base->killTime),
      killEffect(base->killEffect),
      killEffectOffset(base->killEffectOffset),
      triggerSound(base->triggerSound),
      solidWhenSprung(base->solidWhenSprung),
      solidWhenBuilt(base->solidWhenBuilt),
      contactKill(base->contactKill),
      lineRadius(base->lineRadius),
      minCrossingSpeed(base->minCrossingSpeed),
      hideWhileUnbuilt(base->hideWhileUnbuilt) {}

EntityClass* EntityTrapClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityTrapClass(this, typeId);
}

int EntityTrapClass::SideCodeOf(const char* name) { return Team::MainSideCode(VekTEMPHash(name)); }

// PlaceProp comes before the trap is filed with the collision manager, because it gives the trap
// its box model and sphere.
Entity* EntityTrapClass::Build(const EntityDesc& desc) {
  if (!GetModel()) return nullptr;
  auto* trap = new (std::nothrow) EntityTrap(this, desc);
  if (!trap) return nullptr;
  if (propClass) trap->PlaceProp();
  trap->AddStaticToCollisionManager();
  // Its kill removes soldiers from the host world: it runs in the host's turns, with the turn's
  // time, so that every machine simulating the host's turns (a replica host) takes it at the
  // same turn; a client's copy runs in the client world's local turns.
  trap->ActivateThread(0, kThreadTurn);
  trap->SetCurHealth(trap->GetMaxHealth(), false, nullptr);
  // Called with full health and no loss, so a trap that is still in state kUnbuilt is armed here
  // by the same path as one built up during play.
  trap->HealthChangeCallback(false, 0.0f);
  if (rearmClip) trap->mClipTime = ClipLength(rearmClip);
  return trap;
}

// The order of keys matters: the clip keys do nothing until an animation bank is set, and
// kPropMatrix reads a model that an earlier key must have given. The flag keys can only raise a
// flag, so a derived class cannot switch off one it inherited.
void EntityTrapClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kPropClass:
      propClass = EntityClass::Find(VekHash(value).Get());
      if (propClass == this) {
        // Each trap would build another trap beside itself without end.
        VEK_WARN("trap class \"%s\": its own prop, ignored", GetLabel());
        propClass = nullptr;
      }
      return;
    case kAnimationBank: bank = VuvAnimation::Find(VekHash(value).Get()); return;
    case kSpringClip:
      if (bank) springClip = props_detail::FindClip(bank, value);
      return;
    case kRearmClip:
      if (bank) rearmClip = props_detail::FindClip(bank, value);
      return;
    case kTargetSide: targetSide = SideCodeOf(value); return;
    case kOwnerSide: ownerSide = SideCodeOf(value); return;
    case kTriggerBone: triggerBone = VekTEMPHash(value); return;
    case kTriggerOffset: SetVector(value, triggerOffset); return;
    case kTriggerRadius: entity_detail::SetFloat(value, triggerRadius); return;
    case kMinVictimRadius: entity_detail::SetFloat(value, minVictimRadius); return;
    case kKillTime: entity_detail::SetFloat(value, killTime); return;
    case kKillEffect: killEffect = VekHash(value).Get(); return;
    case kKillEffectOffset: SetVector(value, killEffectOffset); return;
    case kTriggerSound: triggerSound.SetID(value); return;
    case kSolidWhenSprung: RaiseFlag(value, solidWhenSprung); return;
    case kSolidWhenBuilt: RaiseFlag(value, solidWhenBuilt); return;
    case kContactKill: RaiseFlag(value, contactKill); return;
    case kHideWhileUnbuilt: RaiseFlag(value, hideWhileUnbuilt); return;
    case kLineRadius: entity_detail::SetFloat(value, lineRadius); return;
    case kMinCrossingSpeed: entity_detail::SetFloat(value, minCrossingSpeed); return;
    case kPropMatrix: {
      // The bone is sought in the unbuilt model when there is one, otherwise in the main model. If
      // the model or the bone is missing, the inherited matrix stays.
      const VuvModel* render = RenderModelOf(unbuiltModel ? unbuiltModel : GetModel());
      VekMatrix bone;
      if (render && render->GetBoneMatrix(VekTEMPHash(value), bone)) propMatrix = bone;
      return;
    }
    case kGeometry:
      EntityBuildingClass::SetProperty(hash, value);
      // The mesh of the same name also goes into meshCollision, the model that
      // HealthChangeCallback switches to when a trap with a prop is armed.
      props_detail::AddNamedMesh(meshCollision, value, "CollisionMesh");
      return;
    default: EntityBuildingClass::SetProperty(hash, value); return;
  }
}

EntityTrap::EntityTrap(EntityTrapClass* c, const EntityDesc& desc)
    : EntityBuilding(c, desc), mClass(c), mBank(c->bank) {
  mPosing.GetPose().ClearJoints();
  // A class without a bank opens nothing: its clips are missing.
  mPosing.Open(mBank);
  // Keeps the sphere the base classes set up, before PlaceProp overwrites the grid entry with the
  // box's; arming puts it back. Without a prop both spheres stay the same.
  mMeshSphere = VekVector4(GetGridEntry().GetCollisionCenter(), GetGridEntry().GetCollisionRadius());
  mBoxSphere = mMeshSphere;
  GameHooks::NetCreated(this);
}

// The trap owns its prop. The thread is stopped before the prop goes, since Update uses it, and an
// EntityProp is taken out of the collision manager before it is deleted.
EntityTrap::~EntityTrap() {
  GameHooks::NetDestroyed(this);
  DeactivateThread();
  if (EntityProp* prop = AsProp(mProp)) prop->RemoveFromCollisionManager();
  delete mProp;
}

// Builds the prop at propMatrix relative to the trap, dropped onto the ground, then points the
// hologram at it and makes the box that stands for the unbuilt trap. Runs once, from Build, and
// leaves the box as the current collision model.
void EntityTrap::PlaceProp() {
  VekMatrix m = mClass->propMatrix * GetMatrix();
  m.SetTranslation(OnTerrain(m.GetTranslation()));
  EntityDesc place;
  place.matrix = m;
  mProp = mClass->propClass->Build(place);
  // The prop may be null or some other kind of entity; modelled is then null, the hologram takes
  // the placement matrix and the box gets the default size.
  EntityProp* modelled = ModelledProp(mProp);
  const VuvModel* render = modelled ? modelled->GetModel()->GetVuvModel() : nullptr;

  if (EntityHologram* hologram = GetHologram()) {
    VekMatrix at = m;
    if (modelled) {
      VekMatrix bone;
      // The hologram starts at the prop's hardpoint bone, or at the prop's own matrix if its model
      // has no such bone.
      at = render->GetBoneMatrix(kuiHoloBeamHardpoint, bone) ? bone * modelled->GetMatrix()
                                                              : modelled->GetMatrix();
    }
    hologram->SetStoredMatrix(at);
  }

  VekVector3 half{kDefaultHalfSize, kDefaultHalfSize, kDefaultHalfSize};
  if (render) half = (render->GetBoxMax() - render->GetBoxMin()) * 0.5f;
  VekMatrix box = m;
  box.SetTranslation(m.GetTranslation() + VekVector3{0.0f, 0.5f * half.y, 0.0f});
  // Each trap has a box of its own: a shared model would give every trap the others' boxes.
  mBoxCollision.ClearAll(true);
  CollisionPrimitive primitive;
  primitive.SetBox(half.x, half.y, half.z, -1.0f);
  // The box matrix is in world space; multiplying by the inverse of the trap's matrix turns it
  // into the trap's space, where its collision bodies are placed.
  auto* body = new (std::nothrow) props_detail::PropBodyPrimitive(
      primitive, "main_body", box * GetMatrix().GetInverseFast(), 0);
  // A body that the model refuses still belongs to this method and must be deleted here.
  if (body && !mBoxCollision.AddBody(body)) delete body;
  // Soldiers and vehicles walk through the box; shots and rays still meet it.
  mBoxCollision.SetCollisionMask(kCollisionSoft, CollisionMask(0u));
  mBoxCollision.SetCollisionMask(kCollisionRigid, CollisionMask(0u));
  // The radius is the box's half diagonal, so the sphere encloses every corner: half sizes 1, 2
  // and 2 give 3.
  mBoxSphere = VekVector4(box.GetTranslation(), Length(half));
  SetCollisionModel(&mBoxCollision);
  GetGridEntry().SetCollisionCenter(mBoxSphere);
  GetGridEntry().SetCollisionRadius(mBoxSphere.w);
  RecalculateAABB();
}

// Does nothing when the trap is already as asked, so Update can call it every turn without filing
// the trap twice.
void EntityTrap::PutInCollision(bool in) {
  if (in && !IsInCollisionList()) {
    AddStaticToCollisionManager();
  } else if (!in && IsInCollisionList()) {
    RemoveFromCollisionManager();
  }
}

// Switches to the box model and its sphere and leaves the trap out of the collision manager. The
// caller has to file it again, as Update does on its next line, so that the entry is made with the
// new sphere.
void EntityTrap::TakeBox() {
  if (UsesBoxCollision()) return;
  SetCollisionModel(&mBoxCollision);
  GetGridEntry().SetCollisionCenter(mBoxSphere);
  GetGridEntry().SetCollisionRadius(mBoxSphere.w);
  RecalculateAABB();
  PutInCollision(false);
}

void EntityTrap::HealthChangeCallback(bool instantDeath, float healthLost) {
  // Arming needs both conditions: partly restored health leaves the trap unbuilt, and a trap that
  // is already alive is not armed again.
  if (GetBuildingState() == kUnbuilt && GetCurHealth() >= GetMaxHealth()) {
    if (mClass->propClass) {
      SetCollisionModel(&mClass->meshCollision);
      GetGridEntry().SetCollisionCenter(mMeshSphere);
      GetGridEntry().SetCollisionRadius(mMeshSphere.w);
      RecalculateAABB();
      // Taken out first so that the next PutInCollision files the trap afresh with the mesh
      // sphere. With solidWhenBuilt unset it simply stays out.
      PutInCollision(false);
    }
    PutInCollision(mClass->solidWhenBuilt);
    SetAlive(true);
    SetBuildingState(kAlive);
    SetModel(mClass->GetModel());
    if (EntityHologram* hologram = GetHologram()) hologram->TurnOffNow();
    if (EntityProp* prop = AsProp(mProp)) {
      prop->Deactivate();
      prop->RemoveFromCollisionManager();
    }
    SetTargetCategory(kCategoryAlive);
    mRearming = true;
    mSprung = false;
    SetCurHealth(GetMaxHealth(), false, nullptr);
  }
  // Names EntityGeometry rather than the direct base EntityBuilding, so a building's own reaction
  // to lost health does not run for traps.
  EntityGeometry::HealthChangeCallback(instantDeath, healthLost);
  // Shot to 0 while armed: the trap springs (it is never killed as a building).
  if (GetCurHealth() <= 0.0f && GetBuildingState() == kAlive) mSprung = true;
}

// Sets the trap's clock and the posing to the same time. Update has to advance both by the same
// dt, or the kill moment drifts from what is seen.
void EntityTrap::Show(ZephyrAnim* clip, float time) {
  mCurrentClip = clip;
  mClipTime = time;
  mPosing.Show(clip, false, time);
}

// The centre of the trigger and kill sphere. The offset is in the trigger bone's space, or in the
// trap's own when the bone is unset or not found. Where there is ground, its height replaces the
// result's, so the offset's vertical part has no effect there.
VekVector3 EntityTrap::TriggerPoint() const {
  VekMatrix bone;
  bone.Reset();
  const VuvModel* render = RenderModelOf(GetModel());
  if (mClass->triggerBone == 0 || !render || !render->GetBoneMatrix(mClass->triggerBone, bone)) {
    bone.Reset();
  }
  return OnTerrain((bone * GetMatrix()).ApplyTransform(mClass->triggerOffset));
}

// Gives 0 for no object or no team, so a class whose targetSide is 0 matches units without a team.
int EntityTrap::SideCodeOfTeam(const GameObject* object) {
  const Team* team = object ? TeamManager::GetTeam(object->GetTeam()) : nullptr;
  return team ? team->GetSideCode() : 0;
}

// Hides the trap from the side it is meant to catch; every other side sees it.
bool EntityTrap::IsVisibleToMe(const GameObject* other) const {
  return SideCodeOfTeam(other) != mClass->targetSide;
}

// Called when a victim is found. A trap shot down to zero health gets only the mSprung flag,
// without the chunks, the sound or the change of collision made here.
void EntityTrap::Spring() {
  PutInCollision(mClass->solidWhenSprung);
  mSprung = true;
  CreateChunkCluster(1.0f);
  const VekVector3 position = GetMatrix().GetTranslation();
  mClass->triggerSound.Play(&position, nullptr, false, false);
}

// Springs the trap on the first unit that passes the tests and ignores the rest. With a positive
// lineRadius the trap is a tripwire along its x axis; otherwise it is a sphere around
// TriggerPoint.
bool EntityTrap::LookForVictim() {
  GameObject* found[kMaxCandidates] = {};
  int count = 0;
  const VekVector3 w = GetMatrix().GetTranslation();
  const VekVector3 xAxis = GetMatrix().GetXAxis();
  const VekVector3 zAxis = GetMatrix().GetZAxis();
  const bool line = mClass->lineRadius > 0.0f;
  if (line) {
    const VuvModel* render = RenderModelOf(GetModel());
    // Half the model's width: a box from -4 to 4 in x gives h = 4, a wire reaching 4 to each side
    // of the trap's origin. Without a render model the wire shrinks to a point.
    const float h = render ? 0.5f * (render->GetBoxMax().x - render->GetBoxMin().x) : 0.0f;
    count = CollisionManager::GetObjectsInFatRay(w + xAxis * h, w - xAxis * h, mClass->lineRadius,
                                                 found, kMaxCandidates, nullptr, kUnitMask);
  } else {
    count = CollisionManager::GetObjectsInRange(TriggerPoint(), mClass->triggerRadius, found,
                                                kMaxCandidates, nullptr, kUnitMask);
  }
  const VekVector3 centre = GetGridEntry().GetCollisionCenter();
  for (int i = 0; i < count; ++i) {
    GameObject* unit = found[i];
    const CollisionObject* body = unit ? unit->GetCollisionObject() : nullptr;
    if (!body) continue;
    const float r = body->GetGridEntry().GetCollisionRadius();
    // A unit exactly at the minimum radius is passed over too; it must be larger.
    if (!(r > mClass->minVictimRadius)) continue;
    if (line) {
      const VekVector3 c = body->GetGridEntry().GetCollisionCenter();
      const VekVector3& v = unit->GetVelocity();
      // Distance from the wire's plane, measured along the z axis. With lineRadius 1 and a unit
      // radius of 0.5, a centre 1.4 away counts and one 1.6 away does not.
      if (std::fabs(DotProduct(zAxis, w - c)) > mClass->lineRadius + r) continue;
      // Only speed across the wire counts, in either direction; running along it does not spring
      // the trap.
      if (std::fabs(DotProduct(v, zAxis)) < mClass->minCrossingSpeed) continue;
      if (DotProduct(v, centre - c) < 0.0f) continue;  // moving away
    }
    if (SideCodeOfTeam(unit) != mClass->targetSide) continue;
    Spring();
    return true;
  }
  return false;
}

// Kills whatever is within triggerRadius of TriggerPoint at the kill moment, also for a tripwire.
// The side is not checked, so units of the owner's side die as well, and the unit that sprang the
// trap survives if it has left.
void EntityTrap::KillInReach() {
  GameObject* found[kMaxCandidates] = {};
  const int count = CollisionManager::GetObjectsInRange(TriggerPoint(), mClass->triggerRadius,
                                                        found, kMaxCandidates, nullptr, kUnitMask);
  const bool host = !OnNetworkClient();
  // Removing one victim may remove another with it (a vehicle its crew): each is checked by
  // its handle when its turn comes.
  VekHandle<GameObject> victims[kMaxCandidates];
  for (int i = 0; i < count; ++i) victims[i] = found[i];
  int died = 0;
  for (int i = 0; i < count; ++i) {
    GameObject* unit = victims[i].Get();
    const CollisionObject* body = unit ? unit->GetCollisionObject() : nullptr;
    if (!body || !(body->GetGridEntry().GetCollisionRadius() > mClass->minVictimRadius)) continue;
    unit->InstantDeath(DamageOwner{}, true);
    ++died;
    // A client shows the host's decision; only the host removes the victims.
    if (host) {
      unit->Kill();
      delete unit;
    }
  }
  // The kill effect shows only when something died; a missing effect class just skips it.
  if (died == 0) return;
  SKEffectClass* effectClass = SKEffectClass::Find(mClass->killEffect);
  SKEffectObject* effect = effectClass ? effectClass->BuildEffect() : nullptr;
  if (!effect) return;
  VekMatrix offset;
  offset.Reset();
  offset.SetTranslation(mClass->killEffectOffset);
  effect->AttachEffectToMatrix(offset * GetMatrix(), true);
}

// Ends the sprung phase. Health drops to 0, so the trap has to be built up to full health again
// before HealthChangeCallback arms it.
void EntityTrap::GoUnbuilt() {
  SetCurHealth(0.0f, false, nullptr);
  SetAlive(false);
  SetTargetCategory(kCategoryUnbuilt);
  SetBuildingState(kUnbuilt);
  // The unbuilt model shows while unbuilt; a class without one shows none until built up.
  SetModel(mClass->unbuiltModel);
  if (EntityHologram* hologram = GetHologram()) hologram->TurnOn();
  // Restarts the wait for kBoxDelay. Until it has passed, the trap keeps the collision it had
  // while sprung.
  mUnbuiltTime = 0.0f;
  if (EntityProp* prop = AsProp(mProp)) {
    prop->Activate();
    prop->AddStaticToCollisionManager();
  }
  mSprung = false;
  mRearming = false;
}

bool EntityTrap::Update(float dt) {
  // Tried again each turn while the trap has no team. With several teams of the owner side the
  // last one wins; with none, team 0 stays and the search repeats.
  if (GetTeam() == 0 && mClass->ownerSide != 0) {
    int team = 0;
    for (int i = 0; i < 8; ++i) {
      const Team* t = TeamManager::GetTeam(i);
      if (t && t->GetSideCode() == mClass->ownerSide) team = i;
    }
    SetTeam(team);
    SetPerceivedTeam(team);
  }
  // Before any clip has been shown, the trap is posed at the end of its spring clip, which is how
  // a sprung trap looks.
  if (!mCurrentClip && mClass->springClip) Show(mClass->springClip, ClipLength(mClass->springClip));

  if (GetBuildingState() == kUnbuilt) {
    mUnbuiltTime += dt;
    if (mUnbuiltTime > kBoxDelay) {
      if (mClass->propClass) TakeBox();
      // Called every turn after the delay, also for a trap without a prop, which comes back with
      // the collision model it already has.
      PutInCollision(true);
    }
  }
  if (GetBuildingState() == kAlive && mRearming) {
    if (mCurrentClip != mClass->rearmClip || !mCurrentClip) Show(mClass->rearmClip, 0.0f);
    mClipTime += dt;
    mPosing.Advance(dt, 1.0f);
    // Without a rearm clip the trap is armed in the same turn.
    if (!mClass->rearmClip || mClipTime >= ClipLength(mClass->rearmClip)) {
      mRearming = false;
      // The first frame of the spring clip is the armed pose. The clock stands at 0 while the trap
      // waits, because neither clip block advances it then.
      if (mClass->springClip) Show(mClass->springClip, 0.0f);
    }
  }
  // Comes before the sprung block, so a trap that finds its victim starts its spring clip in the
  // same turn.
  if (GetBuildingState() == kAlive && !mRearming && !mSprung) LookForVictim();
  if (GetBuildingState() == kAlive && mSprung) {
    if (mCurrentClip != mClass->springClip || !mCurrentClip) Show(mClass->springClip, 0.0f);
    const float kill = mClass->killTime;
    // True in the one turn whose step reaches killTime: with killTime 0.5, a clock at 0.48 and dt
    // 0.03 gives 0.51 and kills, and the next turn starts past 0.5. It is tested before the clock
    // moves. A killTime beyond the clip's end may never be reached, since GoUnbuilt ends the phase
    // first.
    if (kill > 0.0f && mClipTime < kill && mClipTime + dt >= kill) KillInReach();
    mClipTime += dt;
    mPosing.Advance(dt, 1.0f);
    if (!mClass->springClip || mClipTime >= ClipLength(mClass->springClip)) GoUnbuilt();
  }
  return true;
}

// With contactKill, a sprung trap kills units of the target side that touch it until its spring
// clip ends. Unlike KillInReach it checks the side and does not remove the unit.
bool EntityTrap::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                   Restrictor* restrictor) {
  if (mClass->contactKill && GetBuildingState() == kAlive && mSprung && other) {
    GameObject* unit = other->GetGameObject();
    if (unit && SideCodeOfTeam(unit) == mClass->targetSide) unit->InstantDeath(DamageOwner{}, true);
  }
  return EntityBuilding::CollisionCallback(result, other, restrictor);
}

void EntityTrap::Render(uint8_t level, float alpha, uint32_t flags) {
  // The model disappears only once the box has taken over, so a trap that has just gone off stays
  // visible until kBoxDelay has passed.
  if (mClass->hideWhileUnbuilt && GetBuildingState() == kUnbuilt && UsesBoxCollision()) return;
  EntityBuilding::Render(level, alpha, flags);
}
