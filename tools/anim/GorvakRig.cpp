/*
 * Builds a 32-joint rig and its clips from one fixed table and writes them as a skin and a bank.
 * MakeGorvakSkin lays the joints out by fixed index, and MakeGorvakClip relies on those indices to
 * pick out the root, the centre and the lifted foot. WriteGorvakBank samples its clips against the
 * one skin it also writes, so the joint names agree.
 */
#include "tools/anim/GorvakRig.h"

#include <algorithm>
#include <cmath>

#include "tools/anim/AnimChunkWriter.h"
#include "tools/anim/AnimFixtures.h"
#include "core/VekHash.h"

namespace {

constexpr float kGorvakPi = 3.14159265f;
// Hips take indices 5 to 7, feet 8 to 10 and fillers 11 to 31; these must follow the order of the
// add calls in MakeGorvakSkin.
constexpr int kFirstHip = 5;
constexpr int kFirstFoot = 8;
constexpr int kFirstFiller = 11;

// The position in this list sets a clip's turn angle, so inserting a row changes the angle of the
// clips after it.
std::vector<GorvakRigClip> MakeGorvakClips() {
  return {
      {"idle", 30, 0.0f, -1},
      {"turnl", 30, 0.0f, 0},
      {"turnr", 30, 0.0f, 1},
      {"death01", 45, 0.0f, -1},
      {"idle_to_leftfoot", 20, 1.0f, 0},
      {"walk_leftfoot_rightfoot", 30, 2.0f, 1},
      {"walk_rightfoot_leftfoot", 30, 2.0f, 0},
      {"leftfoot_to_idle", 20, 1.0f, 1},
      {"rightfoot_to_idle", 20, 1.0f, 0},
      {"fold", 15, 0.0f, -1},
      {"roll", 30, 0.0f, -1},
      {"unfold", 15, 0.0f, -1},
  };
}

}  // namespace

const std::vector<GorvakRigClip>& GorvakRigClips() {
  static const std::vector<GorvakRigClip> clips = MakeGorvakClips();
  return clips;
}

GorvakRigClip GorvakRigClipNamed(const std::string& name) {
  for (const GorvakRigClip& c : GorvakRigClips()) {
    if (c.name == name) return c;
  }
  return {name, 0, 0.0f, -1};
}

SkinDesc MakeGorvakSkin() {
  SkinDesc skin;
  std::vector<int> parents;
  auto add = [&](SkinJoint joint, int parent) {
    skin.joints.push_back(joint);
    parents.push_back(parent);
  };
  add(SkinJoint::Named("DummyRoot"), -1);
  add(SkinJoint::Named("center_box", {0.0f, kGorvakRigCentreHeight, 0.0f}), 0);
  add(SkinJoint::Named("bone_spine1", {0.0f, 0.3f, 0.0f}), 1);
  add(SkinJoint::Named("bone_spine2", {0.0f, 0.3f, 0.0f}), 2);
  add(SkinJoint::Named("bone_spine3", {0.0f, 0.3f, 0.0f}), 3);
  for (int i = 0; i < 3; ++i) {
    // Hips sit at 0, 120 and 240 degrees on a unit circle; hip 0 is straight ahead at (0, 0, 1).
    const float a = 2.0f * kGorvakPi * float(i) / 3.0f;
    add(SkinJoint::Named("hip_" + std::to_string(i), {std::sin(a), 0.0f, std::cos(a)}), 1);
  }
  for (int i = 0; i < 3; ++i) {
    SkinJoint foot = SkinJoint::Named("foot", {0.0f, -kGorvakRigCentreHeight, 0.0f});
    // Replaces the name made from "foot", which all three would share, with the foot's own pose
    // key.
    foot.name = kGorvakRigFootKeys[i];
    add(foot, kFirstHip + i);
  }
  for (int i = kFirstFiller; i < kGorvakRigJointCount; ++i) {
    add(SkinJoint::Named("joint_" + std::to_string(i), {0.0f, 0.1f, 0.0f}), i == kFirstFiller ? 4 : i - 1);
  }
  LinkSkinJoints(skin.joints, parents);
  SkinJointSet set;
  for (uint32_t i = 0; i < 4; ++i) set.primary.push_back(i);
  skin.jointSets = {set};
  return skin;
}

ClipSamples MakeGorvakClip(const GorvakRigClip& clip, const SkinDesc& skin) {
  ClipSamples out;
  out.name = VekTEMPHash(clip.name.c_str());
  out.frames = clip.frames;
  int index = 0;
  for (const GorvakRigClip& c : GorvakRigClips()) {
    if (c.name == clip.name) break;
    ++index;
  }
  // "idle" turns the centre by 0.01 and "unfold", the twelfth, by 0.12; a name not in the list
  // gets 0.13.
  const float own = 0.01f * float(index + 1);
  const int last = std::max(clip.frames - 1, 1);
  for (size_t j = 0; j < skin.joints.size(); ++j) {
    const SkinJoint& bind = skin.joints[j];
    ClipSamples::Joint joint;
    joint.name = bind.name;
    joint.constantTranslation = bind.translation;
    // Foot 1, for instance, is joint 9. A foot is never joint 0, so no joint gets two translations
    // in one frame.
    const bool lifted = clip.liftFoot >= 0 && int(j) == kFirstFoot + clip.liftFoot;
    for (int f = 0; f < clip.frames; ++f) {
      const float s = float(f) / float(last);
      VekQuaternion rotation = bind.rotation;
      if (j == 1) rotation = AxisAngle({0, 1, 0}, own);
      joint.rotations.push_back(rotation);
      if (j == 0) joint.translations.push_back(VekVector3(0.0f, 0.0f, clip.dz * s));
      // The sine is 0 at both ends and 1 halfway, so the foot goes from 1.5 below its hip up to
      // about 0.7 below it and back.
      if (lifted) joint.translations.push_back(bind.translation + VekVector3(0.0f, kGorvakRigLift * std::sin(kGorvakPi * s), 0.0f));
    }
    out.joints.push_back(joint);
  }
  return out;
}

void WriteGorvakBank(ChunkWriter& w, const std::string& name, const std::vector<GorvakRigClip>& clips) {
  const SkinDesc skin = MakeGorvakSkin();
  BankFile bank;
  for (const GorvakRigClip& c : clips) AddClip(bank, MakeGorvakClip(c, skin));
  WriteZaf(w, name, WriteSkin(skin));
  WriteZaa(w, name, WriteBank(bank), nullptr);
}

void WriteGorvakRig(ChunkWriter& w, const std::string& name) { WriteGorvakBank(w, name, GorvakRigClips()); }
