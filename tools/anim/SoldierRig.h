#pragma once
// The standard soldier rig for tests, benchmarks and the demo: a 32-joint skeleton with the
// joint names soldier animation turns ("DummyRoot" at index 0, "bone_root", the spine, head,
// limbs, feet and "hp_weapons"), the banks "human_animation_0" to "human_animation_4" and
// "human_animation_alert" with part of the soldier clip vocabulary, and
// "human_animation_lowrez" with the 11 low-detail clips. Every resource carries the rig's
// skin under its own name.
//
// Clips are told apart by their rotations (each clip turns every joint but "DummyRoot" by an
// angle of its own plus a swing over its frames). A clip with a root motion v moves
// "DummyRoot" so that its translation after the first half of the clip, divided by half the
// clip's duration, is v.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/anim/ZephyrBankWriter.h"
#include "tools/anim/ZephyrSkinWriter.h"

class ChunkWriter;

struct RigClip {
  const char* name;
  int bank;       // 0..4: "human_animation_N", 5: "_alert", 6: "human_animation_lowrez"
  int frames;
  float vx, vz;   // root motion, units per second (x left, z forward)
};

constexpr int kRigJointCount = 32;
constexpr int kRigBankCount = 7;

// The rig's joint names in skeleton order.
const std::vector<std::string>& RigJointNames();
// The resource name of a rig bank index.
const char* RigBankName(int bank);
// Every clip of the rig.
const std::vector<RigClip>& RigClips();

// The rig's skin; extraJoints more joints ("extra_0", ...) under "bone_root" make a skeleton
// larger than a soldier's pose.
SkinDesc MakeRigSkin(int extraJoints = 0);
ClipSamples MakeRigClip(const RigClip& clip, const SkinDesc& skin);
// The bank file of one rig bank; without is a clip name to leave out (may be null).
std::vector<uint8_t> WriteRigBank(int bank, const char* without = nullptr);
// Writes the "zaf_" and "zaa_" chunks of every rig bank whose bit is set in banks.
void WriteSoldierRig(ChunkWriter& w, uint32_t banks = (1u << kRigBankCount) - 1);

// The rig's render model: the "skel" kRigModelName with the rig's joints in their bind pose,
// the texture kRigTextureName (4 x 4 texels of kRigColour) and the software-skinned "modl"
// kRigModelName of one box per limb (torso, head, upper and lower arms, thighs, calves,
// feet), each weighted fully to the joint the limb starts at.
inline constexpr const char* kRigModelName = "soldier_rig";
inline constexpr const char* kRigTextureName = "soldier_rig_colour";
inline constexpr uint8_t kRigColour[3] = {40, 70, 230};  // red, green, blue
void WriteSoldierRigModel(ChunkWriter& w);
// Another "modl" of the rig's limbs, named model and drawn with the texture: a side's own
// look. Models bind to the skeleton read last, so it follows the rig's model in a level.
void WriteSoldierRigSkin(ChunkWriter& w, const std::string& model, const std::string& texture);
