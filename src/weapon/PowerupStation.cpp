/*
 * Runs a building that tops up the units standing in its region and animates itself according to
 * whether anyone was served. Properties fill the definition with amounts, sounds and joint names,
 * and give each station its region. Every turn of a living station advances a timer; a serving
 * tick finds the units, gives to them and picks the serving or paused state, and the animation
 * then poses the joints for that state. State and phase are shared between ticks and animation, so
 * a tick takes effect in the pose of the same turn.
 */
#include "weapon/PowerupStation.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "collision/CollisionManager.h"
#include "core/VekError.h"
#include "core/VekRandom.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/PropertyValue.h"
#include "render/VuvModel.h"
#include "render/VuvRegion.h"

namespace {

using entity_detail::SetFloat;

constexpr float kPi = 3.14159265f;
// Angles this small leave a matrix unturned.
constexpr float kSmallAngle = 0.0001f;

enum : uint32_t {
  kPowerupDelay = 0x299ACABA, kIdleRotateSpeed = 0xEDE68C8B, kIdleWaitTime = 0x044894AB,
  kIdleWobbleNode = 0x1B5B62EA, kIdleWobbleFactor = 0x19E0AFD9, kIdleWobbleLeftFoot = 0x1C1B9C83,
  kIdleWobbleRightFoot = 0x6EEFB998, kActiveRotateNode = 0x2C70CF18, kActiveSpinNode = 0x18275A73,
  kPowerupSound = 0xA2A034EA, kAmbientSound = 0x65A920BA,
  // Instance keys.
  kRadius = 0x0DBA4CB3, kRegionName = 0xA4F267B8,
};

// Turns the matrix about one of its axes (0 X, 1 Y, 2 Z) after its own rotation, keeping its
// translation.
void TurnAfter(VekMatrix& m, int axis, float angle) {
  // The translation is taken out before the turn and put back afterwards, so the rotation cannot
  // swing the position around the axis.
  if (std::fabs(angle) <= kSmallAngle) return;
  const VekVector3 t = m.GetTranslation();
  m.SetTranslation(gVectorZero);
  if (axis == 0) m.RotateX(angle);
  if (axis == 1) m.RotateY(angle);
  if (axis == 2) m.RotateZ(angle);
  m.SetTranslation(t);
}

// A pure rotation about Z by angle at a translation.
VekMatrix RotationZAt(float angle, const VekVector3& translation) {
  VekMatrix m;
  m.Reset();
  if (std::fabs(angle) > kSmallAngle) m.SetRotateZ(angle);
  m.SetTranslation(translation);
  return m;
}

const VuvModel* RenderModel(const EntityGeometryClass* definition) {
  const GameModel* model = definition->GetModel();
  return model != nullptr ? model->GetVuvModel() : nullptr;
}

}  // namespace

// --- The definition ----------------------------------------------------------------------------

PowerupStationClass::PowerupStationClass(uint32_t typeId) : EntityBuildingClass(typeId) {
  wobbleMatrix.Reset();
}

PowerupStationClass::PowerupStationClass(PowerupStationClass* base, uint32_t typeId)
    : EntityBuildingClass(base, typeId),
      interval(base->interval),
      amounts(base->amounts),
      idleTurnSpeed(base->idleTurnSpeed),
      idleWaitTime(base->idleWaitTime),
      wobbleMatrix(base->wobbleMatrix),
      wobbleNode(base->wobbleNode),
      leftFootNode(base->leftFootNode),
      rightFootNode(base->rightFootNode),
      wobbleFactor(base->wobbleFactor),
      spinNode(base->spinNode),
      pickupSound(base->pickupSound),
      ambientSound(base->ambientSound) {
  // A derived class starts with the base's nodes already in place, so its own ActiveRotateNode
  // keys fill only the slots still zero: a base with two leaves room for two.
  for (int k = 0; k < kRotateNodes; ++k) rotateNodes[k] = base->rotateNodes[k];
}

EntityClass* PowerupStationClass::Derive(uint32_t typeId) {
  return new (std::nothrow) PowerupStationClass(this, typeId);
}

Entity* PowerupStationClass::Build(const EntityDesc& desc) {
  auto* station = new (std::nothrow) PowerupStation(this, desc);
  if (station == nullptr) return nullptr;
  station->AddStaticToCollisionManager();
  return station;
}

void PowerupStationClass::SetProperty(uint32_t hash, const char* value) {
  if (amounts.SetProperty(hash, value, false, nullptr)) return;
  switch (hash) {
    case kPowerupDelay: SetFloat(value, interval); return;
    case kIdleRotateSpeed: SetFloat(value, idleTurnSpeed); return;
    case kIdleWaitTime: SetFloat(value, idleWaitTime); return;
    case kIdleWobbleFactor: SetFloat(value, wobbleFactor); return;
    case kIdleWobbleNode: {
      // The hash is kept even when no model is there yet. The rest matrix can only be read from
      // the model's pose, so the geometry key has to come before this one; a joint that isn't
      // found leaves wobbleMatrix as it was.
      wobbleNode = VekTEMPHash(value);
      const VuvModel* model = RenderModel(this);
      if (model == nullptr) {
        // Without a model there is no pose to take the node's rest matrix from.
        VEK_WARN("station class \"%s\": IdleWobbleNode before its geometry; the node keeps the "
                 "identity", GetLabel());
        return;
      }
      VuvPose pose;
      model->SetupPose(pose);
      if (const VekMatrix* node = pose.FindJointMatrix(wobbleNode)) wobbleMatrix = *node;
      return;
    }
    case kIdleWobbleLeftFoot: leftFootNode = VekTEMPHash(value); return;
    case kIdleWobbleRightFoot: rightFootNode = VekTEMPHash(value); return;
    case kActiveRotateNode:
      for (uint32_t& node : rotateNodes) {
        if (node == 0) {
          node = VekTEMPHash(value);
          return;
        }
      }
      return;  // a fifth one has no place
    case kActiveSpinNode: spinNode = VekTEMPHash(value); return;
    case kPowerupSound: pickupSound.SetID(value); return;
    case kAmbientSound: ambientSound.SetID(value); return;
    default: EntityBuildingClass::SetProperty(hash, value); return;
  }
}

// --- The station -------------------------------------------------------------------------------

PowerupStation::PowerupStation(PowerupStationClass* definition, const EntityDesc& desc)
    : EntityBuilding(definition, desc), mClass(definition), mRenderMatrix(desc.matrix) {
  ActivateThread(0, kThreadTurn);
  GameHooks::NetCreated(this);
}

PowerupStation::~PowerupStation() {
  GameHooks::NetDestroyed(this);
  DeactivateThread();
  mAmbient.Stop();
}

void PowerupStation::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kRadius: {
      float radius = 0.0f;
      SetFloat(value, radius);
      // The negated test also turns away a NaN. A station that already has a region keeps it, so a
      // second radius changes nothing.
      if (!(radius > 0.0f) || mRegion != nullptr) return;
      VuvRegionDesc desc;
      desc.matrix = GetMatrix();
      desc.size.w = radius;
      desc.typeHash = VuvRegion::kSphereHash;
      desc.nameHash = GetInstanceName();
      // The renderer's factory keeps the region until the state's end, newest last in the list.
      if (VuvRegionFactory::Default().Create(desc, "sphere") != 0 && !VuvRegion::List().empty()) {
        mRegion = VuvRegion::List().back();
      }
      return;
    }
    // Unlike the radius, a name replaces whatever region was set before.
    case kRegionName: mRegion = VuvRegion::Find(VekHash(value).Get()); return;
    default: GameObject::SetProperty(hash, value); return;
  }
}

bool PowerupStation::Update(float dt) {
  if (GetBuildingState() != EntityBuilding::kAlive) return true;
  if (!mAmbient.IsPlaying()) {
    mAmbient.Play(mClass->ambientSound, GetPosition(), gVectorZero);
  } else {
    mAmbient.Update(GetPosition(), gVectorZero);
  }
  // At most one serving tick a turn: the game's turns are shorter than any interval a station
  // is given, and one that is not (or none at all) serves once every turn.
  mTimer += dt;
  if (mTimer >= mClass->interval) {
    // Subtracting the interval instead of zeroing the timer carries the remainder over: with an
    // interval of 1, a timer at 1.01 serves and goes on from 0.01, so the average rate holds.
    mTimer -= mClass->interval;
    ServeTick();
  }
  Animate(dt);
  return true;
}

// Gathers candidates with a range query, narrows them to those whose origin is inside the region,
// then offers each one the amounts. Without a region the count stays zero and nobody is served. At
// most kMaxCandidates objects are considered in a tick.
void PowerupStation::ServeTick() {
  GameObject* found[kMaxCandidates];
  int count = 0;
  if (mRegion != nullptr) {
    const int n = CollisionManager::GetObjectsInRange(mRegion->GetTransform().GetTranslation(),
                                                      mRegion->GetSize().w, found, kMaxCandidates,
                                                      this, kCandidateMask);
    for (int i = 0; i < n; ++i) {
      // The list is compacted in place; count never passes i, so no entry is overwritten before it
      // has been read.
      if (mRegion->IsPointInside(found[i]->GetMatrix().GetTranslation())) found[count++] = found[i];
    }
  }
  bool served = false;
  for (int i = 0; i < count; ++i) {
    GameObject* unit = found[i];
    if (unit->GetControllable() == nullptr) continue;
    // Give reports whether the unit took anything, so a unit that needs nothing makes no sound and
    // does not put the station in the serving state.
    if (mClass->amounts.Give(unit, 1.0f, false, nullptr)) {
      served = true;
      mClass->pickupSound.Play(&GetPosition(), nullptr, false, false);
    }
  }
  // The tool tip about stations is done once the first local player has stood in one.
  if (GameHooks::ToolTipAlive(kToolTipType)) {
    const Character* local = GameHooks::LocalCharacter(0);
    // Being inside the region is enough here, whether or not the unit was given anything.
    for (int i = 0; i < count && local != nullptr; ++i) {
      const Controllable* unit = found[i]->GetControllable();
      if (unit != nullptr && unit->GetCharacter() == local && GameHooks::updateToolTipStatus) {
        GameHooks::updateToolTipStatus(kToolTipType, true);
      }
    }
  }
  // Serving interrupts a turn or a pause at once. The phase is not reset: it keeps counting down
  // while serving, so if it is below zero when serving ends, the pause is over on its first
  // animated turn. An idle station that served nobody keeps its state.
  if (served) {
    mState = kServing;
  } else if (mState == kServing) {
    mState = kPaused;
  }
}

// Starts again from the model's own pose each time and puts the station's matrices in place of the
// joints it animates. The keys must stay in the order of the Node indices, since the same index
// picks the key, the matrix and the pointer. A node with no name or no joint gets a null pointer,
// which Animate checks before use.
void PowerupStation::BuildPose() {
  mPose.ClearJoints();
  if (const VuvModel* model = RenderModel(mClass)) model->SetupPose(mPose);
  const PowerupStationClass& c = *mClass;
  const uint32_t keys[kNodeCount] = {c.wobbleNode, c.leftFootNode, c.rightFootNode,
                                     c.rotateNodes[0], c.rotateNodes[1], c.rotateNodes[2],
                                     c.rotateNodes[3], c.spinNode};
  for (int n = 0; n < kNodeCount; ++n) {
    mPosed[n] = nullptr;
    const VekMatrix* posed = keys[n] != 0 ? mPose.FindJointMatrix(keys[n]) : nullptr;
    if (posed == nullptr) continue;
    mNodeMatrices[n] = *posed;
    if (mPose.ReplaceJointMatrix(keys[n], &mNodeMatrices[n])) mPosed[n] = &mNodeMatrices[n];
  }
}

void PowerupStation::Animate(float dt) {
  // Out of view, the phase and the turning stand still, while serving ticks go on and may still
  // change the state.
  if (!GameHooks::InsideAnyCamera(GetPosition(), kViewRadius, kViewExtra)) return;
  const PowerupStationClass& c = *mClass;
  BuildPose();
  VekMatrix* wobble = PosedNode(kWobble);
  // Each turn begins from the rest matrix, so wobble offsets do not add up, and a paused station
  // stands in its rest pose.
  if (wobble != nullptr) *wobble = c.wobbleMatrix;
  auto setFoot = [&](Node foot, float y) {
    if (VekMatrix* m = PosedNode(foot)) m->GetTranslation().y = y;
  };
  switch (mState) {
    case kTurning: {
      mPhase -= dt;
      // The phase is clamped to zero for this last step, so the sine below is zero and the wobble
      // ends upright. The waiting time is loaded only after the pose has used the phase.
      const bool paused = mPhase < 0.0f;
      if (paused) {
        mState = kPaused;
        mPhase = 0.0f;
      }
      // This turn does add up from one update to the next, in the render matrix alone; mDirection
      // gives the sign.
      TurnAfter(mRenderMatrix, 1, float(mDirection) * c.idleTurnSpeed * dt);
      if (c.wobbleNode != 0) {
        const float angle = c.wobbleFactor * std::sin(mWobbleFrequency * mPhase);
        if (wobble != nullptr) *wobble = RotationZAt(angle, wobble->GetTranslation());
        // The feet move in opposite directions in step with the tilt: an angle of 0.1 puts the
        // left one at -0.02 and the right one at 0.02.
        setFoot(kLeftFoot, -0.2f * angle);
        setFoot(kRightFoot, 0.2f * angle);
      }
      if (paused) mPhase = c.idleWaitTime;
      break;
    }
    case kPaused:
      mPhase -= dt;
      if (mPhase < 0.0f) {
        // Each new turn goes the opposite way from the one before.
        mDirection = int8_t(-mDirection);
        mState = kTurning;
        // Guards the division below. With almost no speed the phase is zero, so the turning state
        // ends on the next animated turn and the wait starts again.
        if (c.idleTurnSpeed > 0.0001f) {
          // The time for a sweep of about half a circle: a random value of 0.5 gives pi radians,
          // which at a speed of 1 takes 3.14 seconds; 0 and 1 would give three quarters and five
          // quarters of that.
          mPhase = kPi * (0.75f + 0.5f * VekRandom::GetGlobalFloat()) / c.idleTurnSpeed;
          // Makes the sine's argument run from 12 pi down to 0 over the sweep, which is six whole
          // swings that start and end upright, however long the sweep lasts.
          if (c.wobbleNode != 0) mWobbleFrequency = 12.0f * kPi / mPhase;
        } else {
          mPhase = 0.0f;
        }
      }
      break;
    case kServing: {
      // There is no lower limit here; the sines and cosines below repeat every second, so a
      // negative phase serves as well.
      mPhase -= dt;
      if (c.wobbleNode != 0) {
        if (wobble != nullptr) {
          VekVector3 t = wobble->GetTranslation();
          // The body dips once a second: no drop at a whole phase, and the full wobbleFactor at a
          // half, where the cosine is -1.
          t.y -= c.wobbleFactor * 0.5f * (1.0f - std::cos(2.0f * kPi * mPhase));
          *wobble = RotationZAt(0.0f, t);
        }
        setFoot(kLeftFoot, 0.0f);
        setFoot(kRightFoot, 0.0f);
      }
      const VuvModel* model = RenderModel(mClass);
      for (int k = 0; k < PowerupStationClass::kRotateNodes; ++k) {
        VekMatrix* node = PosedNode(Node(kRotate0 + k));
        if (node == nullptr) continue;
        const VekVector3 posed = node->GetTranslation();
        VekMatrix rest;
        // Orientation comes from the model's bone and position from the current pose; if the bone
        // can't be read the orientation is the identity. The swing about X reaches 0.15 radians
        // either way.
        if (model == nullptr || !model->GetBoneMatrix(c.rotateNodes[k], rest)) rest.Reset();
        rest.SetTranslation(posed);
        TurnAfter(rest, 0, 0.15f * std::sin(2.0f * kPi * (mPhase - float(k))));
        *node = rest;
      }
      // The joint swings half a turn each way and back every second: at a phase of 0.25 the angle
      // is pi, at 0.5 it is zero again. It is applied to the freshly built pose, so it does not
      // accumulate.
      if (VekMatrix* spin = PosedNode(kSpin)) TurnAfter(*spin, 2, kPi * std::sin(2.0f * kPi * mPhase));
      break;
    }
    default: break;
  }
}
