/*
 * Finds the soldiers' animation clips by hashed name, files them in tables by posture, weapon bank
 * and movement or action, and picks the clip that fits a soldier's speed and heading. The
 * constructor gathers the banks and the skeleton; PostLoad then needs that skeleton to fill the
 * tables, measure root speeds, plug the gaps and build the animator pool. After that the getters
 * mostly just index the tables. The pool is kept in order of use, so that the animator drawn
 * longest ago is handed out next.
 */
#include "entity/SoldierAnimatorClass.h"

#include <cmath>
#include <cstdio>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "entity/SoldierAnimator.h"
#include "entity/detail/SoldierAnimMath.h"
#include "anim/ZephyrAnim.h"
#include "anim/ZephyrAnimBank.h"
#include "anim/ZephyrPoseStatic.h"
#include "anim/ZephyrSkeleton.h"
#include "anim/ZephyrSkeletonShared.h"
#include "render/VuvAnimation.h"
#include "render/VuvPose.h"

namespace {

using soldier_anim::Clamp;
using soldier_anim::kPi;
using soldier_anim::WrapPi;


const char* const kPostureName[3] = {"stand", "crouch", "prone"};
// The position in this list is the movement number m used throughout: 0 to 2 idle, 3 and 4 turn on
// the spot, 5 to 12 travel. The switches on m below depend on this order.
const char* const kMovementName[13] = {
    "idle_emote", "idle_checkweapon", "idle_lookaround", "turnleft", "turnright",
    "walkforward", "walkbackward", "runforward", "runbackward", "walkright",
    "walkleft", "runright", "runleft"};
// Bank 0, the rifle, is the last resort for the other banks, so it must stay first.
const char* const kWeaponName[10] = {"rifle", "bazooka", "pistol", "grenade", "tool",
                                     "sabre", "tarsk", "velm", "lascannon", "pellac"};
// For each bank, the bank it borrows missing clips from before the rifle is tried. An entry equal
// to its own index, as for bank 0, means no borrowing.
const int kSecondaryWeaponAnimation[10] = {0, 0, 4, 4, 2, 4, 4, 0, 0, 5};
const char* const kWeaponActionName[6] = {"idle", "shoot", "shoot2", "shoot3", "charge", "reload"};
const float kWeaponActionBlend[6] = {0.5f, 0.02f, 0.02f, 0.02f, 0.5f, 0.5f};

struct ActionSetting {
  const char* name;
  bool loop;
  float blend;
};
// Indexed by action number. PostLoad relies on two positions: 21 is the hover pose it samples, and
// 26 onward are the deaths whose root motion it measures. Actions 27 and 30 name the same clip but
// get separate records.
const ActionSetting kActionSetting[31] = {
    {"jump", false, 0.4f},
    {"jump_up", false, 0.4f},
    {"landsoft", false, 0.05f},
    {"landhard", false, 0.05f},
    {"fall", false, 0.8f},
    {"thrown_flail", true, 0.5f},
    {"thrown_flyingfront", false, 0.15f},
    {"thrown_flyingback", false, 0.15f},
    {"thrown_flyingleft", false, 0.15f},
    {"thrown_flyingright", false, 0.15f},
    {"thrown_tumblefront", true, 0.1f},
    {"thrown_tumbleback", true, 0.1f},
    {"thrown_bouncefrontsoft", false, 0.1f},
    {"thrown_bouncebacksoft", false, 0.1f},
    {"thrown_landfrontsoft", false, 0.4f},
    {"thrown_landbacksoft", false, 0.4f},
    {"stand_getupfront", false, 0.15f},
    {"stand_getupback", false, 0.15f},
    {"thrown_restfrontsoft", false, 0.15f},
    {"thrown_restbacksoft", false, 0.15f},
    {"diveforward", false, 0.15f},
    {"jetpack_hover", true, 0.15f},
    {"stand_getdown_prone", false, 0.15f},
    {"prone_getup_stand", false, 0.15f},
    {"crouch_getdown_prone", false, 0.15f},
    {"prone_getup_crouch", false, 0.15f},
    {"stand_death_forward", false, 0.15f},
    {"stand_death_backward", false, 0.15f},
    {"stand_death_left", false, 0.15f},
    {"stand_death_right", false, 0.15f},
    {"stand_death_backward", false, 0.15f},
};

// The order matters twice: the first bank with an acceptable skeleton supplies it, and FindClip
// takes a name from the earliest bank that has it.
const char* const kStandardBanks[6] = {"human_animation_0", "human_animation_1",
                                       "human_animation_2", "human_animation_3",
                                       "human_animation_4", "human_animation_alert"};

const char* const kNonTransformed[22] = {
    "bone_r_toe",      "bone_a_spine",    "bone_b_spine",   "bone_ribcage",   "bone_l_clavicle",
    "bone_l_upperarm", "bone_l_forearm",  "bone_l_hand",    "bone_r_clavicle", "bone_r_upperarm",
    "bone_r_forearm",  "bone_r_hand",     "bone_l_thigh",   "bone_l_calf",    "bone_l_foot",
    "bone_l_toe",      "bone_r_thigh",    "bone_r_calf",    "bone_r_foot",    "bone_neck",
    "bone_head",       "bone_pelvis"};

// Joints given to the upper-body mask. A joint not named here, such as the pelvis or a thigh,
// stays with the lower body.
const char* const kUpperBody[13] = {
    "bone_a_spine",    "bone_b_spine",    "bone_ribcage",   "bone_neck",      "bone_head",
    "bone_l_clavicle", "bone_l_upperarm", "bone_l_forearm", "bone_l_hand",    "bone_r_clavicle",
    "bone_r_upperarm", "bone_r_forearm",  "bone_r_hand"};

}  // namespace

SoldierAnimatorClass* SoldierAnimatorClass::sInstance = nullptr;

float SoldierAnimation::GetDuration() const { return float(mAnim->GetFrameCount()) / 30.0f; }

// Repeated calls advance the same clip; only a different clip restarts the pose. The test compares
// clips, not records, so two records sharing a clip carry on from one another, and the loop flag
// of the first one stays.
void SoldierAnimation::SetupDynamicPose(ZephyrPoseDyn<32>& pose, float dt) const {
  if (pose.GetAnim() != mAnim) {
    pose.SetAnimation(mAnim, 30.0f);  // position 0, root translation at 0
    pose.mLooping = mLoop;
  }
  if (dt > 0.0f) pose.Update(dt);
}

// Starts this clip at the position the source pose has reached, rather than at its beginning. A
// source without a clip counts as position 0.
void SoldierAnimation::SyncAnimations(ZephyrPoseDyn<32>& dest, ZephyrPoseDyn<32>& source) const {
  const float phase = source.GetAnim() ? source.mPosition : 0.0f;
  dest.SetAnimation(mAnim, 30.0f);
  dest.mPosition = phase;
  ZephyrTransform root;
  dest.GetJointTransform(root, 0, phase);
  // SetAnimation left the root translation as it is at position 0. It has to match the new
  // position, or the distance between the two would remain as a false root offset.
  dest.mRootTranslation = root.translation;
  dest.mLooping = mLoop;
  dest.Update(0.0f);
}

// The standard banks must be loaded before this runs: one that is not found is skipped and not
// looked for again here.
SoldierAnimatorClass::SoldierAnimatorClass() {
  mJetpackRibcageMatrix.Reset();
  for (const char* name : kStandardBanks) {
    VuvAnimation* animation = VuvAnimation::Find(VekHash(name).Get());
    if (!animation || !animation->GetBank()) continue;
    // A refused skeleton comes back null, so the next bank gets its chance. The bank's clips are
    // added either way.
    if (!mSkeleton) mSkeleton = FitsSoldierPose(animation->GetSkeleton(), name);
    AppendBank(animation->GetBank());
  }
  if (!mSkeleton) return;
  SetupJointTransformAnimationFlag(mSkeleton);
  SetupBodyMasks(mSkeleton, mUpperBodyMask, mLowerBodyMask);
}

SoldierAnimatorClass::~SoldierAnimatorClass() = default;

void SoldierAnimatorClass::Create() {
  if (!sInstance) sInstance = new SoldierAnimatorClass();
}

void SoldierAnimatorClass::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}

// Returns the skeleton itself or null. A count equal to the limit still passes, and a null
// skeleton goes through without a warning.
ZephyrSkeletonShared* SoldierAnimatorClass::FitsSoldierPose(ZephyrSkeletonShared* skeleton,
                                                            const char* name) {
  if (!skeleton || skeleton->GetJointCount() <= kPoseJoints) return skeleton;
  VEK_WARN("soldier animation: the skeleton of \"%s\" has %d joints, more than a soldier's %d; "
           "refused", name, skeleton->GetJointCount(), kPoseJoints);
  return nullptr;
}

void SoldierAnimatorClass::AppendBank(ZephyrAnimBank* bank) {
  if (mNumBanks >= kMaxBanks) {
    VEK_WARN("soldier animation: more than %d banks, one refused", kMaxBanks);
    return;
  }
  mBanks[mNumBanks++] = bank;
}

// Ignores a bank that is already listed. A new one goes last, so it can only supply names that
// earlier banks lack, and tables already filled by PostLoad are not changed.
void SoldierAnimatorClass::_AddBank(VuvAnimation& animation) {
  ZephyrAnimBank* bank = animation.GetBank();
  if (!bank) return;
  for (int i = 0; i < mNumBanks; ++i) {
    if (mBanks[i] == bank) return;
  }
  AppendBank(bank);
}

ZephyrAnim* SoldierAnimatorClass::FindClip(uint32_t nameHash) const {
  for (int i = 0; i < mNumBanks; ++i) {
    if (ZephyrAnim* clip = mBanks[i]->Find(nameHash)) return clip;
  }
  return nullptr;
}

// Makes a new record for each hit and none for a miss; the null left in a table is what
// FillFallbacks looks for. The tables keep the returned address, so mRecords must not move its
// elements as it grows.
SoldierAnimation* SoldierAnimatorClass::Lookup(const char* name, bool loop, float blendTime) {
  ZephyrAnim* clip = FindClip(VekTEMPHash(name));
  if (!clip) return nullptr;
  SoldierAnimation& record = mRecords.emplace_back();
  record.mAnim = clip;
  record.mLoop = loop;
  // Stored in hundredths, so 0.15 becomes 15. A byte holds at most 2.55 this way.
  record.mBlendTime = uint8_t(blendTime * 100.0f);
  return &record;
}

// Average root speed over the first half of the clip: if DummyRoot has moved 1.75 along z after
// 0.5 seconds, the speed is 3.5. The pose must not already hold this clip, or SetupDynamicPose
// would continue from the old position instead of from 0.
void SoldierAnimatorClass::MeasureRootMotion(SoldierAnimation* record, ZephyrPoseDyn<32>* pose) {
  const float d = record->GetDuration() * 0.5f;
  record->SetupDynamicPose(*pose, d);
  ZephyrTransform t{};
  const ZephyrSkeletonShared* shared = pose->GetSkeleton()->GetShared();
  const int clipJoint = pose->ClipJointOf(shared->FindJoint(VekTEMPHash("DummyRoot")));
  if (clipJoint >= 0) pose->GetJointTransform(t, uint16_t(clipJoint));
  record->mVelocityX = t.translation.x / d;
  record->mVelocityZ = t.translation.z / d;
}

// Ensures that the speed GetMovementAnimation divides by is never zero and has the sign of its
// direction: forward is +z, backward -z, left +x and right -x. Idles and turns (m below 5) need no
// speed.
void SoldierAnimatorClass::SetupVelocity(SoldierAnimation* record, int m, ZephyrPoseDyn<32>* pose) {
  if (!record || m < 5) return;
  MeasureRootMotion(record, pose);
  // A speed that is not a number would escape every comparison below: it counts as 0.
  if (!std::isfinite(record->mVelocityX)) record->mVelocityX = 0.0f;
  if (!std::isfinite(record->mVelocityZ)) record->mVelocityZ = 0.0f;
  float& vx = record->mVelocityX;
  float& vz = record->mVelocityZ;
  switch (m) {
    // A clip animated on the spot, or moving the wrong way, gets a standard speed: 0.9 for walks,
    // 3.5 for runs. A run forward measured at 0 thus becomes 3.5.
    case 5: if (vz <= 0.0f) vz = 0.9f; break;
    case 7: if (vz <= 0.0f) vz = 3.5f; break;
    case 6: if (vz >= 0.0f) vz = -0.9f; break;
    case 8: if (vz >= 0.0f) vz = -3.5f; break;
    case 10: if (vx <= 0.0f) vx = 0.9f; break;
    case 12: if (vx <= 0.0f) vx = 3.5f; break;
    case 9: if (vx >= 0.0f) vx = -0.9f; break;
    case 11: if (vx >= 0.0f) vx = -3.5f; break;
    default: break;
  }
}

void SoldierAnimatorClass::_PostLoad() {
  if (sInstance) sInstance->PostLoad();
}

void SoldierAnimatorClass::PostLoad() {
  if (!mSkeleton) {
    VEK_WARN("soldier animation: no standard bank \"human_animation_0\" .. \"_alert\" loaded");
    return;
  }
  ZephyrPoseStatic<32> staticPose;
  ZephyrSkeleton<32> skeleton;
  ZephyrPoseDyn<32> pose;
  // The skeleton comes first because both poses are opened on it; the end of the function closes
  // them in reverse.
  skeleton.Open(*mSkeleton, staticPose);
  staticPose.Open(skeleton);
  pose.Open(skeleton);
  char name[128];

  // 1. Actions, with the root motion of the deaths.
  for (int a = 0; a < kActions; ++a) {
    std::snprintf(name, sizeof name, "human_rifle_%s", kActionSetting[a].name);
    mActionAnimation[a] = Lookup(name, kActionSetting[a].loop, kActionSetting[a].blend);
    if (a >= 26 && mActionAnimation[a]) MeasureRootMotion(mActionAnimation[a], &pose);
  }
  // 2. Base movement.
  for (int p = 0; p < kPostures; ++p) {
    for (int m = 0; m < kMovements; ++m) {
      std::snprintf(name, sizeof name, "human_rifle_%s_%s", kPostureName[p], kMovementName[m]);
      // Turns (3 and 4) play once, the rest loop. Prone clips get a longer blend.
      mMovementAnimation[p][m] = Lookup(name, m != 3 && m != 4, p == kProne ? 0.4f : 0.15f);
      SetupVelocity(mMovementAnimation[p][m], m, &pose);
    }
  }
  // 3. Idle fallbacks.
  for (int p = 0; p < kPostures; ++p) {
    // The idle must be settled first, as the inner loop copies it into the other idles and the
    // turns. Missing travel clips stay null here, and GetMovementAnimation tests for that.
    if (!mMovementAnimation[p][0]) mMovementAnimation[p][0] = mMovementAnimation[0][0];
    for (int m = 1; m <= 4; ++m) {
      if (!mMovementAnimation[p][m]) mMovementAnimation[p][m] = mMovementAnimation[p][0];
    }
  }
  // 4. Per bank.
  for (int b = 0; b < kBanks; ++b) {
    for (int p = 0; p < kPostures; ++p) {
      for (int m = 0; m < kMovements; ++m) {
        const bool loop = m != 3 && m != 4;
        const float blend = p == kProne ? 0.4f : 0.15f;
        char built[96];
        std::snprintf(built, sizeof built, "human_%s_%s_%s", kWeaponName[b], kPostureName[p],
                      kMovementName[m]);
        mUpperBodyMovementAnimation[p][b][m] = Lookup(built, loop, blend);
        if (p != kStand) continue;
        // Bank 1 has no alert names of its own: its alert table points at the same records as its
        // ordinary standing clips.
        if (b == 1) {
          mAlertMovementAnimation[b][m] = mUpperBodyMovementAnimation[p][b][m];
        } else {
          std::snprintf(name, sizeof name, "%s_alert", built);
          mAlertMovementAnimation[b][m] = Lookup(name, loop, blend);
          SetupVelocity(mAlertMovementAnimation[b][m], m, &pose);
        }
      }
      for (int s = 0; s < kWeaponStates; ++s) {
        std::snprintf(name, sizeof name, "human_%s_%s_%s", kWeaponName[b], kPostureName[p],
                      kWeaponActionName[s]);
        mWeaponAnimation[p][b][s] = Lookup(name, false, kWeaponActionBlend[s]);
      }
    }
    for (int a = 0; a < kActions; ++a) {
      std::snprintf(name, sizeof name, "human_%s_%s", kWeaponName[b], kActionSetting[a].name);
      mUpperBodyActionAnimation[b][a] = Lookup(name, kActionSetting[a].loop, kActionSetting[a].blend);
    }
  }
  // Has to wait until all banks have been looked up, since a bank may borrow from one with a
  // higher number.
  FillFallbacks();

  // 8. The pool: animator 9 ends up the most recently used.
  mAnimators = std::make_unique<std::array<SoldierAnimator, kPoolSize>>();
  mLRUCount = 0;
  for (SoldierAnimator& animator : *mAnimators) {
    animator.Initialize(mSkeleton);
    // Each animator is pushed in at the front, which leaves animator 0 at the back, where
    // GetAnimator takes it first.
    for (int i = mLRUCount; i > 0; --i) mLRU[i] = mLRU[i - 1];
    mLRU[0] = &animator;
    ++mLRUCount;
  }

  // 9. The ribcage in the jet-pack hover pose.
  mJetpackRibcageMatrix.Reset();
  // Without the hover clip or the ribcage joint the matrix stays as Reset left it.
  if (SoldierAnimation* hover = mActionAnimation[21]) {
    hover->SetupDynamicPose(pose, hover->GetDuration() * 0.5f);
    staticPose.Set(pose, true);
    skeleton.BuildWorldMatrices(gMatrixIdentity);
    VuvPose scratch;
    scratch.ConvertFromZephyrPose(staticPose);
    if (const VekMatrix* ribcage = scratch.FindJointMatrix(VekTEMPHash("bone_ribcage"))) {
      mJetpackRibcageMatrix = *ribcage;
    }
  }
  pose.Close();
  staticPose.Close();
  skeleton.Close();
}

// Fills null slots only, from the closest substitute to the most general, so a clip found by name
// is never replaced.
void SoldierAnimatorClass::FillFallbacks() {
  // 5. Secondary banks, in bank order: a bank reads its secondary as it stands by then.
  for (int b = 0; b < kBanks; ++b) {
    // Bank 4 borrows from 2, 5 from 4 and 9 from 5, so a clip only bank 2 has reaches bank 9. Bank
    // 3 borrows from 4 before 4 has borrowed from 2, and so misses it in this step.
    const int c = kSecondaryWeaponAnimation[b];
    if (c == b) continue;
    for (int p = 0; p < kPostures; ++p) {
      for (int m = 0; m < kMovements; ++m) {
        auto& e = mUpperBodyMovementAnimation[p][b][m];
        if (!e) e = mUpperBodyMovementAnimation[p][c][m];
      }
      for (int s = 0; s < kWeaponStates; ++s) {
        if (!mWeaponAnimation[p][b][s]) mWeaponAnimation[p][b][s] = mWeaponAnimation[p][c][s];
      }
    }
    for (int m = 0; m < kMovements; ++m) {
      if (!mAlertMovementAnimation[b][m]) mAlertMovementAnimation[b][m] = mAlertMovementAnimation[c][m];
    }
    for (int a = 0; a < kActions; ++a) {
      auto& e = mUpperBodyActionAnimation[b][a];
      if (!e) e = mUpperBodyActionAnimation[c][a];
    }
  }
  // 6. Crouching grenade throws are the standing ones.
  for (int s = 1; s <= 3; ++s) {
    // Must come before step 7, which would otherwise put other shots in these slots.
    if (!mWeaponAnimation[kCrouch][3][s]) mWeaponAnimation[kCrouch][3][s] = mWeaponAnimation[kStand][3][s];
  }
  // 7. The rifle's clips fill what is left.
  for (int b = 0; b < kBanks; ++b) {
    for (int p = 0; p < kPostures; ++p) {
      // States 1 to 3 are the three shots. One that exists stands in for the missing ones before
      // the rifle is considered: a bank with only "shoot2" uses it for all three.
      SoldierAnimation** shots = &mWeaponAnimation[p][b][1];
      SoldierAnimation* first = shots[0] ? shots[0] : (shots[1] ? shots[1] : shots[2]);
      for (int i = 0; i < 3; ++i) {
        if (!shots[i]) shots[i] = first;
      }
      for (int m = 0; m < kMovements; ++m) {
        auto& e = mUpperBodyMovementAnimation[p][b][m];
        if (!e) e = mUpperBodyMovementAnimation[p][0][m];
      }
      for (int s = 0; s < kWeaponStates; ++s) {
        auto& e = mWeaponAnimation[p][b][s];
        // Bank 0 is handled first, so its row is already complete when the others copy from it.
        if (!e) e = mWeaponAnimation[p][0][s];
        // Last resort is the state before it: a missing reload (5) takes charge (4), which may
        // itself have come from shoot3. State 0 has none before it and can stay null.
        if (!e && s > 0) e = mWeaponAnimation[p][b][s - 1];
      }
    }
    for (int m = 0; m < kMovements; ++m) {
      if (!mAlertMovementAnimation[b][m]) mAlertMovementAnimation[b][m] = mAlertMovementAnimation[0][m];
    }
    for (int a = 0; a < kActions; ++a) {
      auto& e = mUpperBodyActionAnimation[b][a];
      if (!e) e = mUpperBodyActionAnimation[0][a];
    }
  }
}

// Does not reorder the list: until UpdateLRU is called, further calls return the same animator.
// Null if the pool has not been built.
SoldierAnimator* SoldierAnimatorClass::GetAnimator() {
  return mLRUCount > 0 ? mLRU[mLRUCount - 1] : nullptr;
}

// Moves the animator to the front and keeps the order of the rest: A, B, C with C drawn becomes C,
// A, B. A pointer that is not in the list changes nothing.
void SoldierAnimatorClass::UpdateLRU(SoldierAnimator* animator) {
  int at = -1;
  for (int i = 0; i < mLRUCount; ++i) {
    if (mLRU[i] == animator) at = i;
  }
  if (at < 0) return;
  for (int i = at; i > 0; --i) mLRU[i] = mLRU[i - 1];
  mLRU[0] = animator;
}

// The preferred bank can override a clip of the same name in the shared banks; without it, or when
// it lacks the name, they are searched in order.
ZephyrAnim* SoldierAnimatorClass::GetAnimation(uint32_t nameHash,
                                           const ZephyrAnimBank* preferred) const {
  const ZephyrAnim* clip = preferred ? preferred->Find(nameHash) : nullptr;
  return clip ? const_cast<ZephyrAnim*>(clip) : FindClip(nameHash);
}

// Measures the common action clip, not a weapon bank's own upper-body version, and gives 0 for a
// missing clip or an invalid number.
float SoldierAnimatorClass::GetAnimationTime(int action) const {
  if (action < 0 || action >= kActions || !mActionAnimation[action]) return 0.0f;
  return mActionAnimation[action]->GetDuration();
}

// True only between the walk and the run of one direction, either way round. The same movement
// twice is not a change.
bool SoldierAnimatorClass::IsVelocityAnimChange(int m, int previous) {
  switch (m) {
    case 5: return previous == 7;
    case 7: return previous == 5;
    case 6: return previous == 8;
    case 8: return previous == 6;
    case 9: return previous == 11;
    case 11: return previous == 9;
    case 10: return previous == 12;
    case 12: return previous == 10;
    default: return false;
  }
}

// Returns 0 for idle or a travel movement from 5 to 12. For travel, dt is rescaled to the
// soldier's speed and heading becomes the angle left between the clip's own direction and the real
// one. The posture is not range-checked, and scale must not be 0.
int SoldierAnimatorClass::GetMovementAnimation(float vx, float vz, float& dt, float& heading,
                                               int p, int previous, float scale,
                                               bool alert) const {
  // Compares squares: faster than 8 units per second, before scaling, counts as idle.
  if (vx * vx + vz * vz > 64.0f) return 0;
  // Clip speeds belong to an unscaled soldier: one of scale 2 moving at 4 is treated as moving at
  // 2.
  if (scale != 1.0f) {
    vx *= 1.0f / scale;
    vz *= 1.0f / scale;
  }
  // The axes are tested separately, so 0.29 on both is idle although the speed is about 0.41.
  if (std::fabs(vx) < 0.3f && std::fabs(vz) < 0.3f) return 0;
  heading = std::atan2(vx, vz);
  const float speed = std::sqrt(vx * vx + vz * vz);
  SoldierAnimation* const* table = mMovementAnimation[p];
  // Sidestepping needs a clip on both sides. This also guarantees that when the walk is missing
  // below, the run of that side exists.
  const bool strafe = (table[10] || table[12]) && (table[9] || table[11]);
  int move = 0;
  float f = 0.0f;
  if (strafe && std::fabs(vx) > std::fabs(vz)) {
    if (vx > 0.0f) {
      heading = WrapPi(heading - kPi / 2);
      // The gap between 5.0 and 5.5 stops flicker between walk and run: at 5.2 a walking soldier
      // keeps walking and a running one keeps running.
      const float threshold = previous == 10 ? 5.5f : 5.0f;
      if (!table[10] || (vx > threshold && table[12])) {
        move = 12;
        f = speed / table[12]->mVelocityX;
      } else {
        move = 10;
        f = speed / table[10]->mVelocityX;
      }
    } else {
      heading = WrapPi(heading + kPi / 2);
      const float threshold = previous == 11 ? 5.0f : 5.5f;
      if (!table[9] || (-vx > threshold && table[11])) {
        move = 11;
        // Clip speeds to the right are negative, so the minus sign makes the rate positive.
        f = -speed / table[11]->mVelocityX;
      } else {
        move = 9;
        f = -speed / table[9]->mVelocityX;
      }
    }
  } else {
    // Without sidestep clips, forward covers 72 degrees to each side, widened to 108 while already
    // moving forward. Travel at 90 degrees therefore keeps its present direction instead of
    // flipping. When alert, the range is fixed and lopsided: 67.5 degrees to the left, 103.5 to
    // the right.
    float upper = 1.2566371f;
    float lower = -1.2566371f;
    if (alert) {
      upper = 1.1780972f;
      lower = -1.8064158f;
    } else if (previous == 5 || previous == 7) {
      upper = 1.8849558f;
      lower = -1.8849558f;
    }
    const bool forward = strafe ? (vz > 0.0f || 0.1f * std::fabs(vx) > std::fabs(vz))
                                : (heading > lower && heading < upper);
    // Limits the leg turn to 72 degrees, or to 45 right and 31.5 left when alert. With sidestep
    // clips no limit is needed, as this branch then only sees headings within 45 degrees of
    // straight ahead or back.
    auto clampHeading = [&] {
      if (strafe) return;
      heading = alert ? Clamp(heading, -0.7853982f, 0.5497787f)
                      : Clamp(heading, -1.2566371f, 1.2566371f);
    };
    // A direction with neither a walk nor a run clip cannot be played: idle.
    if (forward) {
      if (!table[5] && !table[7]) return 0;
      clampHeading();
      const float threshold = previous == 7 ? 5.0f : 5.5f;
      if (!table[5] || (speed > threshold && table[7])) {
        move = 7;
        f = speed / table[7]->mVelocityZ;
      } else {
        move = 5;
        f = speed / table[5]->mVelocityZ;
      }
    } else {
      if (!table[6] && !table[8]) return 0;
      // Measured from straight back: a heading of pi becomes 0.
      heading = WrapPi(heading + kPi);
      clampHeading();
      const float threshold = previous == 8 ? 5.0f : 5.5f;
      if (!table[6] || (speed > threshold && table[8])) {
        move = 8;
        f = -speed / table[8]->mVelocityZ;
      } else {
        move = 6;
        f = -speed / table[6]->mVelocityZ;
      }
    }
  }
  // Plays the clip at 95 percent of the speed ratio plus 5 percent of normal speed. At 1.8 with a
  // walk of 0.9, f is 2 and the clip runs 1.95 times as fast; at f = 1 dt is unchanged.
  dt = dt * (f + 0.05f * (1.0f - f));
  return move;
}

// The bank is ignored: the legs play the common action clip whatever the weapon.
const SoldierAnimation* SoldierAnimatorClass::GetLowerBodyActionAnimation(int a, int) const {
  return a >= 0 && a < kActions ? mActionAnimation[a] : nullptr;
}

// A bank out of range or an empty slot falls back to the common clip; only an invalid action, or
// one with no clip at all, gives null.
const SoldierAnimation* SoldierAnimatorClass::GetUpperBodyActionAnimation(int a, int bank) const {
  if (a < 0 || a >= kActions) return nullptr;
  const SoldierAnimation* r = bank >= 0 && bank < kBanks ? mUpperBodyActionAnimation[bank][a] : nullptr;
  return r ? r : mActionAnimation[a];
}

const SoldierAnimation* SoldierAnimatorClass::GetWeaponAnimation(int p, int bank, int s) const {
  if (p < 0 || p >= kPostures || bank < 0 || bank >= kBanks || s < 0 || s >= kWeaponStates) {
    return nullptr;
  }
  return mWeaponAnimation[p][bank][s];
}

// Alert legs exist only for standing idle and the two forward and backward runs, taken from bank 0
// whatever the weapon. Movement and posture must be in range.
const SoldierAnimation* SoldierAnimatorClass::GetLowerBodyMovementAnimation(int m, int p, int,
                                                                            bool alert) const {
  if (alert && p == kStand && (m == 0 || m == 7 || m == 8) && mAlertMovementAnimation[0][m]) {
    return mAlertMovementAnimation[0][m];
  }
  return mMovementAnimation[p][m];
}

const SoldierAnimation* SoldierAnimatorClass::GetUpperBodyMovementAnimation(int m, int p, int bank,
                                                                            bool alert) const {
  // Turning on the spot is left to the legs; the upper body keeps its idle.
  if (m == 3 || m == 4) m = 0;
  if (bank < 0 || bank >= kBanks) bank = 0;
  if (alert && p == kStand && mAlertMovementAnimation[bank][m]) return mAlertMovementAnimation[bank][m];
  if (mUpperBodyMovementAnimation[p][bank][m]) return mUpperBodyMovementAnimation[p][bank][m];
  return mMovementAnimation[p][m];
}

// Each named joint moves from one mask to the other, so none is in both. Without a skeleton, upper
// is empty and lower has all bits set.
void SoldierAnimatorClass::SetupBodyMasks(ZephyrSkeletonShared* skeleton, ZephyrJointMask& upper,
                                          ZephyrJointMask& lower) {
  upper.bits = 0;
  lower.bits = ~uint64_t(0);
  if (!skeleton) return;
  for (const char* name : kUpperBody) {
    const int joint = skeleton->FindJoint(VekTEMPHash(name));
    upper.Set(joint);
    lower.Clear(joint);
  }
}

// Changes the shared skeleton itself, so the setting holds for whatever else uses it. Joints not
// listed, DummyRoot among them, keep their flag.
void SoldierAnimatorClass::SetupJointTransformAnimationFlag(ZephyrSkeletonShared* skeleton) {
  if (!skeleton) return;
  for (const char* name : kNonTransformed) {
    skeleton->SetJointTransformAnimationFlag(VekTEMPHash(name), false);
  }
}
