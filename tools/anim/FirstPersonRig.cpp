/*
 * Writes the first-person view model, and the skin and bank that animate it. kJoints is the shared
 * key: the skeleton, the model's bone list, the skin and the clips take their joints from it in
 * the same order, and kNames supplies the clip names. WriteFirstPersonModel and
 * WriteFirstPersonAnimation do not call each other, so either can be used alone.
 */
#include "tools/anim/FirstPersonRig.h"

#include <algorithm>

#include "core/VekHash.h"
#include "tools/anim/AnimChunkWriter.h"
#include "tools/anim/ZephyrBankWriter.h"
#include "tools/render/ModelWriter.h"
#include "tools/render/SkeletonWriter.h"

namespace {

// The position here is the joint's index in the skin. MakeFirstPersonSkin's parent list has one
// entry per name, so a new joint needs an entry there too.
const std::vector<std::string> kJoints = {"bone_root", "hp_camera", "hp_weapons", "forearm_l",
                                          "forearm_r"};

// The distinct names among the 59 first-person animations.
const char* const kNames[] = {
    "_1st_rifle_idle", "_1st_rifle_run", "_1st_rifle_shoot", "_1st_tool_idle",
    "_1st_rifle_reload", "_1st_rifle_jump", "_1st_rifle_flail", "_1st_handsdown",
    "_1st_rifle_jump_land", "_1st_lascannon_idle", "_1st_lascannon_run",
    "_1st_lascannon_shoot", "_1st_lascannon_jump", "_1st_lascannon_flail",
    "_1st_bazooka_idle", "_1st_bazooka_run", "_1st_bazooka_shoot", "_1st_bazooka_reload",
    "_1st_bazooka_jump", "_1st_bazooka_flail", "_1st_bazooka_jump_land", "_1st_tool_run",
    "_1st_tool_shoot", "_1st_tool_reload", "_1st_tool_repair", "_1st_tool_jump",
    "_1st_tool_flail", "_1st_tool_jump_land", "_1st_grenade_shoot", "_1st_grenade_shoot2",
    "_1st_grenade_charge", "_1st_gorvak_idle", "_1st_gorvak_walk", "_1st_gorvak_shoot",
    "_1st_gorvak_reload",
};

ModelBox Box(ModelVector min, ModelVector max, const std::string& bone) {
  ModelBox box;
  box.min = min;
  box.max = max;
  box.bone = bone;
  return box;
}

}  // namespace

SkinDesc MakeFirstPersonSkin() {
  SkinDesc skin;
  for (const std::string& joint : kJoints) skin.joints.push_back(SkinJoint::Named(joint));
  LinkSkinJoints(skin.joints, {-1, 0, 0, 0, 0});
  return skin;
}

std::vector<std::string> FirstPersonClipNames() { return {std::begin(kNames), std::end(kNames)}; }

void WriteFirstPersonModel(ChunkWriter& w, const std::string& name, const std::string& texture) {
  SkeletonDesc skeleton{name, {}};
  for (const std::string& joint : kJoints) {
    // Repeats by name the parents that MakeFirstPersonSkin gives by index: the other four hang
    // directly from bone_root.
    skeleton.bones.push_back({joint, joint == "bone_root" ? "" : "bone_root", BoneAt(0, 0, 0)});
  }
  WriteSkeleton(w, skeleton);
  // Model space: the view model's offset turns it half round (x and z change sign) and lifts
  // it by 0.35, and the camera looks down its own negative z, so negative x is the right of
  // the view and positive z lies ahead.
  const std::vector<ModelBox> boxes = {
      Box({-0.32f, -0.80f, 0.35f}, {-0.20f, -0.68f, 0.80f}, "forearm_r"),
      Box({-0.07f, -0.77f, 0.60f}, {0.05f, -0.67f, 1.00f}, "forearm_l"),
      Box({-0.22f, -0.62f, 0.40f}, {-0.14f, -0.54f, 1.30f}, "hp_weapons"),
  };
  // The full joint list is passed although no box hangs on bone_root or hp_camera, so the model's
  // bones keep the skin's order.
  WriteBoxModel(w, name, boxes, kJoints, texture, true);
}

void WriteFirstPersonAnimation(ChunkWriter& w, const std::string& name, int frames,
                               const std::vector<std::string>& skip) {
  // A count of zero or less becomes one frame, so each joint has at least one rotation sample.
  frames = std::max(frames, 1);
  BankFile bank;
  for (const char* clipName : kNames) {
    // A skipped name leaves no clip in the bank, while the skin still has all its joints.
    if (std::find(skip.begin(), skip.end(), clipName) != skip.end()) continue;
    ClipSamples clip;
    clip.name = VekTEMPHash(clipName);
    clip.frames = frames;
    for (const std::string& joint : kJoints) {
      ClipSamples::Joint samples;
      samples.name = VekTEMPHash(joint.c_str());
      const bool forearm = joint.rfind("forearm", 0) == 0;
      for (int f = 0; f < frames; ++f) {
        samples.rotations.push_back(VekQuaternion{});
        // Dividing by frames, not by frames - 1, ends the rise just short of 0.02: with 8 frames
        // the last sample is 0.0175.
        if (forearm) samples.translations.push_back({0.0f, 0.02f * float(f) / float(frames), 0.0f});
      }
      clip.joints.push_back(samples);
    }
    AddClip(bank, clip);
  }
  WriteZaf(w, name, WriteSkin(MakeFirstPersonSkin()));
  WriteZaa(w, name, WriteBank(bank), nullptr);
}
