/*
 * Builds skins and clip samples by formula, so the same arguments give the same data. A clip files
 * its samples under the joint names of a skin, which is what ties the two together: MakeSwingClip
 * reads the names from the skin it is given, while MakeSlideClip repeats the two names of
 * MakeDoorSkin itself.
 */
#include "tools/anim/AnimFixtures.h"

#include <algorithm>
#include <cmath>

#include "core/VekHash.h"

namespace {

constexpr float kPi = 3.14159265f;

VekVector3 JointAxis(int joint) {
  const VekVector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  return axes[joint % 3];
}

}  // namespace

// The length of axis does not matter; a half turn about y comes out as (0, 1, 0, 0).
VekQuaternion AxisAngle(const VekVector3& axis, float angle) {
  const VekVector3 n = Normalize(axis);
  const float s = std::sin(angle * 0.5f);
  return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
}

SkinDesc MakeTreeSkin(int jointCount) {
  SkinDesc skin;
  std::vector<int> parents;
  for (int i = 0; i < jointCount; ++i) {
    const std::string name = i == 0 ? "root" : "joint" + std::to_string(i);
    const VekVector3 offset = i == 0 ? VekVector3(0, 1, 0)
                                     : VekVector3(0.1f * float(i % 5), 0.25f, -0.05f * float(i % 3));
    skin.joints.push_back(SkinJoint::Named(name, offset, AxisAngle(JointAxis(i + 1), 0.1f * float(i))));
    // A binary tree: joints 1 and 2 hang from the root, 3 and 4 from joint 1, so a parent's index
    // is lower than its child's.
    parents.push_back(i == 0 ? -1 : (i - 1) / 2);
  }
  LinkSkinJoints(skin.joints, parents);
  SkinJointSet set;
  for (int i = 0; i < std::min(jointCount, 4); ++i) set.primary.push_back(uint32_t(i));
  skin.jointSets = {set};
  return skin;
}

ClipSamples MakeSwingClip(const std::string& name, const SkinDesc& skin, int frames) {
  ClipSamples clip;
  clip.name = VekTEMPHash(name.c_str());
  clip.frames = frames;
  for (size_t j = 0; j < skin.joints.size(); ++j) {
    const SkinJoint& bind = skin.joints[j];
    ClipSamples::Joint joint;
    joint.name = bind.name;
    joint.constantTranslation = bind.translation;
    for (int f = 0; f < frames; ++f) {
      // The phase runs a full circle from the first to the last frame, so the swing ends where it
      // began; the max keeps a one-frame clip from dividing by zero.
      const float phase = 2.0f * kPi * float(f) / float(std::max(frames - 1, 1));
      const float angle = 0.4f * std::sin(phase + 0.3f * float(j));
      joint.rotations.push_back(bind.rotation * AxisAngle(JointAxis(int(j)), angle));
      if (j == 0) {
        joint.translations.push_back(bind.translation + VekVector3(0, 0, 0.05f * float(f)));
      }
    }
    clip.joints.push_back(joint);
  }
  return clip;
}

SkinDesc MakeDoorSkin() {
  SkinDesc skin;
  skin.joints = {SkinJoint::Named("root"), SkinJoint::Named("leaf")};
  LinkSkinJoints(skin.joints, {-1, 0});
  skin.jointSets = {SkinJointSet{{0, 1}, {}}};
  return skin;
}

ClipSamples MakeSlideClip(const std::string& name, int frames, const VekVector3& travel) {
  ClipSamples clip;
  clip.name = VekTEMPHash(name.c_str());
  clip.frames = frames;
  ClipSamples::Joint root, leaf;
  root.name = VekTEMPHash("root");
  leaf.name = VekTEMPHash("leaf");
  for (int f = 0; f < frames; ++f) {
    root.rotations.push_back(VekQuaternion{});
    leaf.rotations.push_back(VekQuaternion{});
    // Reaches travel on the last frame: with 30 frames, frame 29 gives 29/29. A one-frame clip
    // stays at the origin.
    leaf.translations.push_back(travel * (float(f) / float(std::max(frames - 1, 1))));
  }
  clip.joints = {root, leaf};
  return clip;
}
