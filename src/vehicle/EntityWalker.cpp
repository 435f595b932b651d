// The walker's lifecycle: construction on its definition's skeleton and leg pairs, Init, Kill,
// Die, damage, the controller of a new pilot, the tow-cable answers and destruction.
#include "vehicle/EntityWalker.h"

#include "ai/PlayerController.h"
#include "ai/UnitMobileController.h"
#include "ai/VehicleManager.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/PositionRules.h"
#include "render/VuvModel.h"
#include "vehicle/VehiclePools.h"
#include "vehicle/WalkerLegPair.h"
#include "view/FirstPerson.h"
#include "weapon/DamageDesc.h"
#include "weapon/ExplosionClass.h"
#include "weapon/Weapon.h"

namespace {

// Gives null when the definition has no model. It takes the definition as an argument because it
// runs in the base-class initializer, before mWalkerClass is set.
const VuvLodData* LodDataOf(const EntityWalkerClass* definition) {
  const GameModel* model = definition->GetModel();
  return model ? &model->GetLodData() : nullptr;
}

}  // namespace

EntityWalker::EntityWalker(EntityWalkerClass* definition, const EntityDesc& desc)
    : VehicleEntity(definition, desc, kCollisionRigid, LodDataOf(definition)),
      mVehicleMusic(&definition->mVehicleMusicClass),
      mEngine(&definition->mVehicleEngineClass),
      mWalkerClass(definition),
      mMotion(*definition),
      mPostCollision(this),
      mWaterTimer(definition->mDrownTime) {
  // Enters the driver's seat in the controllable list. Init reads that list's count, and the
  // destructor unlinks the entry if it is still linked.
  GetControllables().Add(&mPositionLink, this);
  const VuvModel* render = definition->GetRenderModel();
  mHasShadowData = render && render->HasStencilShadow();
  VehicleManager::Add(this);
  GameHooks::MapAddTarget(this, true);
  mSeats.BuildSeats(this, definition->mTurretClass, definition->mPassengerSlotClass,
                    definition->mNumPassengerSlots, &mPose);
  if (!IsSceneActive()) Activate();
  mSeats.BuildWeapons(*this, definition->mWeapons, &GetMatrix(), &mPose);
  ClearControllable();
  // The pose's joints are the skeleton's own world matrices, so it follows every build; the
  // model's other bones keep their bind pose.
  mPose.ConvertFromZephyrPose(mMotion.GetStaticPose());
  SetupPose(mPose);
  mMotion.SetFootHook(&EntityWalker::FootHook, this);
  // Placement comes before the three view values, since they are read back from GetMatrix. With
  // the eye at (0, 10, 0) and a z axis of (0, 0, 1), the first aim point is (0, 10, 512).
  SetMatrix(desc.matrix);
  mLookDirection = GetMatrix().GetZAxis();
  mEyePoint = definition->mCameraTrack.CalcEyePoint(GetMatrix());
  mAimPoint = mEyePoint + mLookDirection * kAimDistance;
  GameHooks::NetCreated(this);
}

// DeactivatePhysics also stops the seats' tasks, so it has to run while the seats still exist,
// before mSeats.Destroy.
EntityWalker::~EntityWalker() {
  GameHooks::NetDestroyed(this);
  DeactivatePhysics();
  if (mPositionLink.IsLinked()) GetControllables().Remove(&mPositionLink);
  mSeats.Destroy(*this);
  GameHooks::MapRemoveTarget(this);
  VehicleManager::Remove(this);
  RemoveFromCollisionManager();
}

void EntityWalker::operator delete(void* block) { VehiclePools::Walker().Free(block); }

// Called by the motion with the walker that the constructor registered as user. In idle the flags
// are wiped, so GetSoundRadius then finds no sounding foot and rests on the engine.
void EntityWalker::FootHook(void* user, bool idle) {
  auto* walker = static_cast<EntityWalker*>(user);
  if (idle) {
    walker->mFootSoundFlags = 0;
  } else {
    walker->DoFootImpactEffects();
  }
}

// ---- tow cables ----

VekVector3 EntityWalker::GetTowCableCollisionOffset(int body) const {
  // Searches the whole table instead of the first mTowCableCount entries. Empty slots hold -1,
  // which no real body index equals.
  const EntityWalkerClass& c = *mWalkerClass;
  for (int i = 0; i < EntityWalkerClass::kMaxTowCableBodies; ++i) {
    if (c.mTowCableBodies[i] == body) return c.mTowCableOffsets[i];
  }
  return gVectorZero;
}

int EntityWalker::IsTowCableCollisionValid(int body, int lastBody, int bodyBeforeLast) const {
  return mWalkerClass->IsTowCableCollisionValid(body, lastBody, bodyBeforeLast);
}

// ---- placement and tasks ----

void EntityWalker::SetMatrix(const VekMatrix& matrix) { PlaceCollision(matrix); }

// Keeps the present rotation and replaces the translation, then places the collision the same way
// SetMatrix does.
void EntityWalker::SetPosition(const VekVector3& position) {
  VekMatrix matrix = GetMatrix();
  matrix.SetTranslation(position);
  PlaceCollision(matrix);
}

void EntityWalker::ActivatePhysics() {
  ActivateThread(kUpdatePriority, kThreadTurnMain);
  mPostCollision.ActivateThread(kPostCollisionPriority, kThreadTurnMain);
  mSeats.ActivatePhysics(mWalkerClass->mWeapons.numWeapons);
}

void EntityWalker::DeactivatePhysics() {
  mSeats.DeactivatePhysics();
  mPostCollision.DeactivateThread();
  DeactivateThread();
}

void EntityWalker::Init() {
  // The driver's own seat is in the list since the constructor, so a count above 1 means that at
  // least one more controllable exists.
  mSeats.Init(mWalkerClass->mWeapons.numWeapons, GetControllables().GetCount() > 1);
  mMotion.EnterStopState();
  mMotion.InitDone(&mPose);
}

void EntityWalker::Kill() {
  // Acts once: the update that finds the walker dead kills it again.
  if (mKilled) return;
  // Set before anything else is torn down, so a nested Kill from one of the calls below returns at
  // once.
  mKilled = true;
  SetAlive(false);
  const int view = LocalFirstPersonView();
  // A negative index means that no local first-person view belongs to this walker. Otherwise the
  // view is switched off and its model taken away.
  if (view >= 0) {
    FirstPerson::Activate(static_cast<unsigned int>(view), false);
    FirstPerson::Update(static_cast<unsigned int>(view), entity_detail::kViewObjectControllable,
                        entity_detail::kNoFirstPersonModel, nullptr, nullptr);
  }
  mSeats.KillSeats();
  for (int i = 0; i < mMotion.GetLegPairCount(); ++i) mMotion.GetLegPair(i)->Kill();
  // The qualified call bypasses virtual dispatch, so it reaches the seat's own Kill and not this
  // override.
  Controllable::Kill();
  mEngine.DeactivateEngine();
}

void EntityWalker::Die() {
  mDead = true;
  // The moving collision entry is taken out before the static one goes in, so the wreck is not
  // entered twice.
  RemoveFromCollisionManager();
  AddStaticToCollisionManager();
  // The section count comes from the definition, so it is limited to the size of the weapons
  // array. Sections without a weapon hold null and are skipped.
  const int count = std::min(mWalkerClass->mWeapons.numWeapons, VehicleSeats::kSections);
  for (int i = 0; i < count; ++i) {
    if (mSeats.weapons[i]) mSeats.weapons[i]->DeactivatePhysics();
  }
  if (mWalkerClass->mDeathExplosion && !mDeathExplosionDone) {
    // Marked before the blast is created, so a second pass through Die cannot set it off again.
    mDeathExplosionDone = true;
    Explode(mWalkerClass->mDeathExplosion, mWalkerClass->mDeathExplosionOffset);
  }
}

// Credits the blast to the character and team that last damaged the walker, with the walker's
// definition as the object that caused it. The offset is in the walker's own space and is turned
// into a world point here.
void EntityWalker::Explode(const ExplosionClass* explosion, const VekVector3& offset) {
  const DamageOwner& last = GetLastDamageOwner();
  DamageOwner owner;
  owner.character = last.character;
  owner.team = last.team;
  owner.objectClass = mWalkerClass;
  explosion->CreateExplosion(GetMatrix().ApplyTransform(offset), owner, false);
}

// The arrow is requested before the damage is applied, so the hit that kills the walker shows one
// too. The result is that of the usual damage alone.
bool EntityWalker::ApplyDamage(const DamageDesc& desc, const VekVector3& direction, const VekVector3& point,
                               int body, uint32_t flags) {
  // A local pilot's view shows where the hit came from.
  if (const Controllable* pilot = GetPilot()) GameHooks::DamageArrow(pilot->GetPlayerIndex(), GetMatrix(), direction);
  return Damageable::ApplyDamage(desc, direction, point, body, flags);
}

// Does nothing without a pilot. A player index below 0 marks an AI pilot; on a client world such a
// pilot gets no controller here, though the motion is still stopped and ClearControllable still
// runs.
void EntityWalker::SetupController() {
  Controllable* pilot = GetPilot();
  if (!pilot) return;
  mMotion.EnterStopState();
  Controller* controller = nullptr;
  const bool bot = pilot->GetPlayerIndex() < 0;
  if (!bot) {
    controller = new PlayerController(this);
    Track(GetPlayerIndex());
  } else if (!GameHooks::ClientWorld()) {
    controller = new UnitMobileController(this);
  }
  if (controller) AddController(controller, bot);
  ClearControllable();
}

int EntityWalker::LocalFirstPersonView() const { return entity_detail::LocalFirstPersonView(*this, *this); }

// Takes the largest mute distance among the feet and the engine, then applies the scale, whether
// or not a foot sounds. With a step at 60, an engine at 40 and a scale of 1.5 the radius is 90;
// with silent feet it is 60.
float EntityWalker::GetSoundRadius() const {
  const EntityWalkerClass& c = *mWalkerClass;
  float best = 0.0f;
  float value = 0.0f;
  for (int k = 0; k < std::min<int>(c.mFootCount, kMaxFeet); ++k) {
    // The last sounding of the foot's impact, lift and set-down; a silent foot repeats the
    // previous foot's value.
    if (mFootSoundFlags & (1u << k)) {
      const FoleyFXWalker* foley = GetFoleyCollider().GetFoleyFX<FoleyFXWalker>();
      // Without a foley set or a sound for this foot, the impact counts as distance 0, replacing
      // the value carried over from the foot before.
      const GameSound* step = foley ? foley->GetSound(k) : nullptr;
      value = step ? step->GetMuteDistance() : 0.0f;
    }
    if (mFootSoundFlags & (1u << (kLiftBit + k))) value = c.mFootLiftSound.GetMuteDistance();
    if (mFootSoundFlags & (1u << (kDownBit + k))) value = c.mFootDownSound.GetMuteDistance();
    best = std::max(best, value);
  }
  best = std::max(best, mEngine.GetMuteDistance());
  return best * c.mSoundRadiusScale;
}
