/*
 * Picks the animator that a soldier at low detail is drawn with. Sets of animators form a linked
 * list with one set per skeleton, and all of them read the same clip table. Create has to come
 * first, since it fills the table's clip pointers and makes the head set; AddBank then appends
 * sets for further skeletons. For each request GetAnimator finds the set by skeleton, ClipIndexOf
 * turns the soldier's state into a table row, and GetAnimatorLocal chooses among that row's
 * animators.
 */
#include "entity/SoldierAnimatorLowResClass.h"

#include "core/VekHash.h"
#include "entity/SoldierAnimView.h"
#include "entity/SoldierAnimatorClass.h"
#include "anim/ZephyrAnimBank.h"
#include "anim/ZephyrSkeletonShared.h"
#include "render/VuvAnimation.h"

namespace {

using AnimationClass = SoldierAnimatorLowRes::AnimationClass;

// ClipIndexOf returns row numbers of this table, so the order of rows and its cases must change
// together. Frozen rows need only one animator because GetAnimatorLocal always hands out number 0.
// The death row is neither frozen nor shared: its 8 animators let eight soldiers fall at once,
// each at its own point in the clip.
AnimationClass sAnimClasses[SoldierAnimatorLowResClass::kClips] = {
    {"humanlz_rifle_stand_idle", 1, true, true, nullptr},
    {"humanlz_rifle_stand_runforward", 3, false, true, nullptr},
    {"humanlz_rifle_stand_deathbackward", 8, false, false, nullptr},
    {"humanlz_rifle_stand_flail", 1, true, true, nullptr},
    {"humanlz_ride", 1, true, true, nullptr},
    {"humanlz_drive", 1, true, true, nullptr},
    {"humanlz_vantrel_9pose", 1, true, true, nullptr},
    {"humanlz_rifle_crouch_idle_emote", 1, true, true, nullptr},
    {"humanlz_rifle_jetpack_hover", 1, true, true, nullptr},
    {"humanlz_rifle_prone_idle_emote", 1, true, true, nullptr},
    {"humanlz_rifle_diveforward", 1, true, true, nullptr},
};

const char* const kNonTransformed[11] = {
    "bone_r_thigh",   "bone_r_calf", "bone_ribcage", "bone_r_upperarm", "bone_r_forearm",
    "bone_l_upperarm", "bone_l_forearm", "bone_neck", "bone_head", "bone_l_thigh", "bone_l_calf"};

constexpr const char* kStandardBank = "human_animation_lowrez";

// Pilot poses drawn without a low-detail animator, known only by their hashes.
constexpr uint32_t kNoLowResPose[2] = {0x5AEE87B5u, 0xE3E5B37Cu};

}  // namespace

// Both are null while no set exists. New sets go after the tail, so the one made by Create stays
// at the head, where GetAnimator falls back to it.
SoldierAnimatorLowResClass* SoldierAnimatorLowResClass::sHead = nullptr;
SoldierAnimatorLowResClass* SoldierAnimatorLowResClass::sTail = nullptr;

const AnimationClass& SoldierAnimatorLowResClass::GetAnimationClass(int index) {
  return sAnimClasses[index];
}

SoldierAnimatorLowResClass::SoldierAnimatorLowResClass(VuvAnimation& animation)
    : mSkeleton(animation.GetSkeleton()) {
  for (int i = 0; i < kClips; ++i) {
    Animation& a = mAnimations[i];
    const ZephyrAnim* own =
        animation.GetBank() ? animation.GetBank()->Find(VekTEMPHash(sAnimClasses[i].name)) : nullptr;
    a.ownClip = own ? own : sAnimClasses[i].anim;
    a.animators = std::make_unique<SoldierAnimatorLowRes[]>(size_t(sAnimClasses[i].count));
    for (int k = 0; k < sAnimClasses[i].count; ++k) {
      // The animator keeps a pointer to the table row, not a copy, and starts the row's clip at
      // once.
      a.animators[k].Initialize(mSkeleton, &sAnimClasses[i], k);
      a.animators[k].SetClipIndex(i);
    }
  }
  for (const char* name : kNonTransformed) {
    if (mSkeleton) mSkeleton->SetJointTransformAnimationFlag(VekTEMPHash(name), false);
  }
}

void SoldierAnimatorLowResClass::Create() {
  // Drops the sets of an earlier call, so Create may be called again.
  Destroy();
  VuvAnimation* animation = VuvAnimation::Find(VekHash(kStandardBank).Get());
  // Missions and tests without the common level's soldier data have no set: soldiers are
  // then not drawn at low detail (GetAnimator answers null). So it is for a skeleton beyond a
  // soldier's pose, which the animators could not open (refused with a warning).
  if (!animation) return;
  if (!SoldierAnimatorClass::FitsSoldierPose(animation->GetSkeleton(), kStandardBank)) return;
  // Must precede the constructor, whose animators start these clips. Without a bank the pointers
  // stay null.
  for (AnimationClass& c : sAnimClasses) {
    c.anim = animation->GetBank() ? animation->GetBank()->Find(VekTEMPHash(c.name)) : nullptr;
  }
  sHead = sTail = new SoldierAnimatorLowResClass(*animation);
}

void SoldierAnimatorLowResClass::AddBank(VuvAnimation& animation) {
  const ZephyrSkeletonShared* skeleton = animation.GetSkeleton();
  // Does nothing before Create has made a head set, or for a skeleton with more than 32 joints.
  if (!sHead || !skeleton || skeleton->GetJointCount() > SoldierAnimatorClass::kPoseJoints) return;
  for (SoldierAnimatorLowResClass* set = sHead; set; set = set->mNext) {
    // GetAnimator stops at the first set with a matching skeleton, so a second one would never be
    // reached.
    if (set->mSkeleton == animation.GetSkeleton()) return;
  }
  sTail->mNext = new SoldierAnimatorLowResClass(animation);
  sTail = sTail->mNext;
}

// Recomputes each pose without moving its clip, which keeps the staggered starts. Frozen animators
// depend on it, as GetPose never rebuilds them.
void SoldierAnimatorLowResClass::PostLoad() {
  for (SoldierAnimatorLowResClass* set = sHead; set; set = set->mNext) {
    for (int i = 0; i < kClips; ++i) {
      for (int k = 0; k < sAnimClasses[i].count; ++k) set->mAnimations[i].animators[k].Rebuild();
    }
  }
}

// Ends the life of every animator handed out, so a pointer from GetAnimator must not be read
// afterwards.
void SoldierAnimatorLowResClass::Destroy() {
  while (sHead) {
    SoldierAnimatorLowResClass* next = sHead->mNext;
    delete sHead;
    sHead = next;
  }
  sTail = nullptr;
  for (AnimationClass& c : sAnimClasses) c.anim = nullptr;
}

// Returns a row of sAnimClasses, or -1 for a soldier that gets no low-detail animator. Unlisted
// states and unrecognised pilot poses use row 0.
int SoldierAnimatorLowResClass::ClipIndexOf(const SoldierAnimView& soldier) {
  switch (soldier.GetState()) {
    case 0: {
      const VekVector3 v = soldier.GetVelocity();
      // Compares squared ground speed, ignoring vertical motion: x 0.3 and z 0.2 give 0.13 and
      // run, while 0.3 alone gives 0.09 and stands.
      return v.x * v.x + v.z * v.z > 0.1f ? 1 : 0;
    }
    case 1: return 7;
    case 2: return 9;
    case 3: case 9: return 2;
    case 4: case 7: return 8;
    case 5: case 6: case 8: return 3;
    case 10: case 11: return 10;
    case 12: {
      const uint32_t pose = soldier.GetPilotPose();
      if (pose == kNoLowResPose[0] || pose == kNoLowResPose[1]) return -1;
      if (pose == VekTEMPHash("human_ride")) return 4;
      if (pose == VekTEMPHash("human_drive")) return 5;
      if (pose == VekTEMPHash("human_vantrel_9pose")) return 6;
      return 0;
    }
    default: return 0;
  }
}

SoldierAnimatorLowRes* SoldierAnimatorLowResClass::GetAnimator(const SoldierAnimView& soldier) {
  if (!sHead) return nullptr;
  // The head set serves a soldier whose skeleton matches none.
  SoldierAnimatorLowResClass* set = sHead;
  for (SoldierAnimatorLowResClass* s = sHead; s; s = s->mNext) {
    if (s->mSkeleton == soldier.GetLowResSkeleton()) {
      set = s;
      break;
    }
  }
  return set->GetAnimatorLocal(soldier);
}

SoldierAnimatorLowRes* SoldierAnimatorLowResClass::GetAnimatorLocal(const SoldierAnimView& soldier) {
  const int i = ClipIndexOf(soldier);
  if (i < 0) return nullptr;
  const AnimationClass& clip = sAnimClasses[i];
  Animation& animation = mAnimations[i];
  SoldierAnimatorLowRes* last = const_cast<SoldierAnimatorLowRes*>(soldier.GetLastLowResAnimator());
  // The last animator is this set's when its record is one of this set's animators.
  bool lastIsHere = false;
  if (last) {
    // Compares addresses without reading through the old pointer. Only the current clip's
    // animators are searched, so a soldier that changed clip gets a new choice.
    for (int k = 0; k < clip.count; ++k) lastIsHere |= &animation.animators[k] == last;
  }
  SoldierAnimatorLowRes* chosen = nullptr;
  // Keeping a shared animator stops a runner from hopping between phases on each call. A death
  // animator is kept only while this soldier still owns it, since another may have taken it over.
  if (lastIsHere && last->GetClipIndex() == i && (clip.shared || last->GetOwner() == &soldier)) {
    chosen = last;
  } else if (clip.frozen) {
    chosen = &animation.animators[0];
  } else if (clip.shared) {
    // Deals runners out in turn: 0, 1, 2, then 0 again.
    chosen = &animation.animators[animation.counter];
    animation.counter = (animation.counter + 1) % clip.count;
  } else {
    // A death: a free animator, else the one whose fall has played furthest.
    for (int k = 0; k < clip.count && !chosen; ++k) {
      if (!animation.animators[k].GetOwner()) chosen = &animation.animators[k];
    }
    if (!chosen) {
      chosen = &animation.animators[0];
      for (int k = 1; k < clip.count; ++k) {
        // On a tie the lower index wins: positions 0.4, 0.9 and 0.9 choose animator 1.
        if (animation.animators[k].GetPosition() > chosen->GetPosition()) chosen = &animation.animators[k];
      }
    }
    // Starts the fall as far in as the soldier's state has lasted, so one first drawn at low
    // detail 1.5 seconds into it does not begin again from standing. It also records the owner
    // checked above.
    chosen->Restart(soldier.GetStateTime(), &soldier);
  }
  chosen->SetClipIndex(i);
  return chosen;
}
