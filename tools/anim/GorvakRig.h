#pragma once
// The Gorvak rig for tests and the demo: a 32-joint skeleton ("DummyRoot" at index 0,
// "center_box" under it at the ball centre, the spine "bone_spine1" to "bone_spine3" in a chain
// under the centre, three hips under the centre with one foot each, the feet filed under the
// pose keys the unit's foot sounds look for, and filler joints up to 32) and a bank with the
// twelve clips of the Gorvak's states.
//
// Clips are told apart by the turn of "center_box" (a small angle of their own about y). A
// clip with root motion dz moves "DummyRoot" evenly forward from 0 to dz over its frames; a
// clip that lifts a foot raises it by up to kGorvakRigLift and lands it again by its last
// frame.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/anim/ZephyrBankWriter.h"
#include "tools/anim/ZephyrSkinWriter.h"

class ChunkWriter;

struct GorvakRigClip {
  std::string name;
  int frames;
  float dz;      // root motion over the whole clip, forward
  int liftFoot;  // -1 none, else the foot 0..2
};

constexpr int kGorvakRigJointCount = 32;
constexpr float kGorvakRigLift = 0.8f;
constexpr float kGorvakRigCentreHeight = 1.5f;  // "center_box" above the origin
// The pose keys of the three feet.
constexpr uint32_t kGorvakRigFootKeys[3] = {0xf63b8713, 0xc3ca09f4, 0x758bc3c3};

// The twelve clips: "idle", "turnl", "turnr", "death01", "idle_to_leftfoot",
// "walk_leftfoot_rightfoot", "walk_rightfoot_leftfoot", "leftfoot_to_idle", "rightfoot_to_idle",
// "fold", "roll" and "unfold".
const std::vector<GorvakRigClip>& GorvakRigClips();
// The clip of a name in the list (frames 0 when absent).
GorvakRigClip GorvakRigClipNamed(const std::string& name);

SkinDesc MakeGorvakSkin();
ClipSamples MakeGorvakClip(const GorvakRigClip& clip, const SkinDesc& skin);
// A "zaa_" named name of the clips, with the rig's skin as a "zaf_" of the same name first.
void WriteGorvakBank(ChunkWriter& w, const std::string& name, const std::vector<GorvakRigClip>& clips);
// The standard rig under a name: its skin and the bank of every clip.
void WriteGorvakRig(ChunkWriter& w, const std::string& name);
