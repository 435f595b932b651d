/*
 * Builds a four-legged test skeleton and its animation clips, then writes them as skin and bank
 * resources. The skin is made from the joint name table, and each clip is sampled joint by joint
 * against that skin, so both share one joint order. AddClip and WriteBank turn the samples into
 * bank bytes, which are then wrapped in a chunk, after the skin if one is wanted. Sampling finds
 * the root and feet by fixed index, so a change to the skeleton's order must be made there too.
 */
#include "tools/anim/WalkerRig.h"

#include <cmath>

#include "tools/anim/AnimChunkWriter.h"
#include "tools/anim/AnimFixtures.h"
#include "core/VekHash.h"

namespace {

constexpr float kWalkerPi = 3.14159265f;

std::vector<WalkerRigClip> MakeWalkerClips() {
  std::vector<WalkerRigClip> clips;
  // With variants set, one call adds three entries that differ only in name: "turnl" also gives
  // "turnl_leftup" and "turnl_rightup" with the same frames, motion and foot.
  auto set = [&](const std::string& main, int frames, float dz, int lift, bool variants) {
    clips.push_back({main, frames, dz, lift});
    if (!variants) return;
    clips.push_back({main + "_leftup", frames, dz, lift});
    clips.push_back({main + "_rightup", frames, dz, lift});
  };
  clips.push_back({"idle", 30, 0.0f, -1});
  clips.push_back({"leftfoot_up", 30, 0.0f, -1});
  clips.push_back({"rightfoot_up", 30, 0.0f, -1});
  set("turnl", 30, 0.0f, -1, true);
  set("turnr", 30, 0.0f, -1, true);
  set("death01", 45, 0.0f, -1, false);
  set("idle_to_leftfoot", 20, 1.0f, 0, true);
  set("idle_to_rightfoot", 20, 1.0f, 1, false);
  set("walk_leftfoot_rightfoot", 30, 2.0f, 1, true);
  set("walk_rightfoot_leftfoot", 30, 2.0f, 0, true);
  set("leftfoot_to_idle", 20, 1.0f, 1, true);
  set("rightfoot_to_idle", 20, 1.0f, 0, true);
  return clips;
}

}  // namespace

const std::vector<std::string>& WalkerRigJointNames() {
  static const std::vector<std::string> names = {
      "DummyRoot", "bone_root", "hip_fl",  "lift_fl", "foot_fl", "hip_fr", "lift_fr",
      "foot_fr",   "hip_rl",    "lift_rl", "foot_rl", "hip_rr",  "lift_rr", "foot_rr"};
  return names;
}

const std::vector<WalkerRigClip>& WalkerRigClips() {
  static const std::vector<WalkerRigClip> clips = MakeWalkerClips();
  return clips;
}

WalkerRigClip WalkerRigClipNamed(const std::string& name) {
  for (const WalkerRigClip& c : WalkerRigClips()) {
    if (c.name == name) return c;
  }
  // With frames 0, MakeWalkerClip samples no keys and the joints keep only their constant
  // translation.
  return {name, 0, 0.0f, -1};
}

SkinDesc MakeWalkerSkin() {
  SkinDesc skin;
  const std::vector<std::string>& names = WalkerRigJointNames();
  std::vector<int> parents = {-1, 0};
  skin.joints.push_back(SkinJoint::Named(names[0]));
  skin.joints.push_back(SkinJoint::Named(names[1], {0.0f, kWalkerRigHipHeight, 0.0f}));
  for (int pair = 0; pair < 2; ++pair) {
    for (int side = 0; side < 2; ++side) {
      // Taken before the leg's three joints are added, so it is 2, 5, 8 and 11 in turn. The loops
      // must visit the legs in the order of the name table: front left, front right, rear left,
      // rear right.
      const int hip = int(skin.joints.size());
      const float x = side == 0 ? 1.0f : -1.0f;  // x is left
      const float z = pair == 0 ? 1.5f : -1.5f;
      skin.joints.push_back(SkinJoint::Named(names[size_t(hip)], {x, 0.0f, z}));
      skin.joints.push_back(SkinJoint::Named(names[size_t(hip + 1)], {0.0f, -1.0f, 0.0f}));
      // The lift joint is already 1 below the hip, so the foot gets the remaining 1 - 2.5 = -1.5
      // and, with "bone_root" at 2.5, rests at height 0.
      skin.joints.push_back(
          SkinJoint::Named(names[size_t(hip + 2)], {0.0f, 1.0f - kWalkerRigLegLength, 0.0f}));
      parents.push_back(1);
      parents.push_back(hip);
      parents.push_back(hip + 1);
    }
  }
  LinkSkinJoints(skin.joints, parents);
  SkinJointSet set;
  for (uint32_t i = 0; i < 4; ++i) set.primary.push_back(i);
  skin.jointSets = {set};
  return skin;
}

ClipSamples MakeWalkerClip(const WalkerRigClip& clip, const SkinDesc& skin) {
  ClipSamples out;
  out.name = VekTEMPHash(clip.name.c_str());
  out.frames = clip.frames;
  // The clip's own angle: its place in the standard list, or its name's hash for others.
  int index = 0;
  for (const WalkerRigClip& c : WalkerRigClips()) {
    if (c.name == clip.name) break;
    ++index;
  }
  const float own = 0.01f * float(index + 1);
  // Dividing by frames - 1 lets the last frame reach s = 1: 30 frames run from 0/29 to 29/29. The
  // minimum of 1 avoids a division by zero in a one-frame clip.
  const int last = std::max(clip.frames - 1, 1);
  for (size_t j = 0; j < skin.joints.size(); ++j) {
    const SkinJoint& bind = skin.joints[j];
    ClipSamples::Joint joint;
    joint.name = bind.name;
    joint.constantTranslation = bind.translation;
    // Feet: joints 4, 7 (front left/right), 10, 13 (rear left/right).
    const bool foot = j == 4 || j == 7 || j == 10 || j == 13;
    // Joints that are not feet also get side 1, so the lift test below has to check foot as well.
    const int side = (j == 4 || j == 10) ? 0 : 1;
    for (int f = 0; f < clip.frames; ++f) {
      const float s = float(f) / float(last);
      VekQuaternion rotation = bind.rotation;
      if (j == 1) rotation = AxisAngle({1, 0, 0}, own);
      joint.rotations.push_back(rotation);
      if (j == 0) joint.translations.push_back(VekVector3(0.0f, 0.0f, clip.dz * s));
      // Sampled translations replace the constant one, so the bind offset is added to each. The
      // half sine is 0 at both ends and highest mid-clip.
      if (foot && clip.liftFoot == side) {
        joint.translations.push_back(bind.translation +
                                     VekVector3(0.0f, kWalkerRigLift * std::sin(kWalkerPi * s), 0.0f));
      }
    }
    out.joints.push_back(joint);
  }
  return out;
}

std::vector<uint8_t> WriteWalkerBankFile(const std::vector<WalkerRigClip>& clips) {
  const SkinDesc skin = MakeWalkerSkin();
  BankFile bank;
  for (const WalkerRigClip& c : clips) AddClip(bank, MakeWalkerClip(c, skin));
  return WriteBank(bank);
}

void WriteWalkerBank(ChunkWriter& w, const std::string& name, const std::vector<WalkerRigClip>& clips,
                     bool withSkin) {
  if (withSkin) WriteZaf(w, name, WriteSkin(MakeWalkerSkin()));
  WriteZaa(w, name, WriteWalkerBankFile(clips), nullptr);
}

void WriteWalkerRig(ChunkWriter& w, const std::string& name) {
  WriteWalkerBank(w, name, WalkerRigClips(), true);
}
