#pragma once
// The walker rig for tests, benchmarks and the demo: a 14-joint skeleton ("DummyRoot" at index
// 0, "bone_root" under it, then two leg pairs, front and rear, each with a hip, a lift and a
// foot joint per side: "hip_fl", "lift_fl", "foot_fl", ... for front/rear and left/right) and a
// bank with the main clip of every walker clip set and both variants of the movement clips.
//
// Clips are told apart by the turn of "bone_root" (a small angle of their own about x). A clip
// with root motion dz moves "DummyRoot" evenly forward from 0 to dz over its frames; a clip that
// lifts a foot raises that side's two foot joints (front and rear) by up to kWalkerRigLift and
// lands them again by its last frame.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/anim/ZephyrBankWriter.h"
#include "tools/anim/ZephyrSkinWriter.h"

class ChunkWriter;

struct WalkerRigClip {
  std::string name;
  int frames;
  float dz;      // root motion over the whole clip, forward
  int liftFoot;  // -1 none, 0 the left feet, 1 the right feet
};

constexpr int kWalkerRigJointCount = 14;
constexpr float kWalkerRigLift = 0.5f;
constexpr float kWalkerRigHipHeight = 2.5f;   // "bone_root" above the origin
constexpr float kWalkerRigLegLength = 2.5f;   // hip to foot

// The joint names in skeleton order.
const std::vector<std::string>& WalkerRigJointNames();
// Every clip of the standard bank: the main clips and the movement variants.
const std::vector<WalkerRigClip>& WalkerRigClips();
// The clip of a name in the standard list (frames 0 when absent).
WalkerRigClip WalkerRigClipNamed(const std::string& name);

SkinDesc MakeWalkerSkin();
ClipSamples MakeWalkerClip(const WalkerRigClip& clip, const SkinDesc& skin);
// A bank file of the clips.
std::vector<uint8_t> WriteWalkerBankFile(const std::vector<WalkerRigClip>& clips);
// A "zaa_" named name of the clips, with the rig's skin as a "zaf_" of the same name first when
// withSkin is set.
void WriteWalkerBank(ChunkWriter& w, const std::string& name, const std::vector<WalkerRigClip>& clips,
                     bool withSkin);
// The standard rig under a name: its skin and the bank of every standard clip.
void WriteWalkerRig(ChunkWriter& w, const std::string& name);
