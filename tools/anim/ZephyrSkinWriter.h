#pragma once
// ZephyrSkinWriter: writes skin files (the "BIN_" contents of a "zaf_" chunk) as
// ZephyrSkinReader reads them: a "ZAFF" chunk tree with "VERS", "SIZE", "MTLS", "JSTS" (one
// "JSET" per joint set), "SKNS" and "SKEL" (one "JONT" per joint), every tag stored with its
// letters reversed (anim/ZephyrFormat.h). The description holds what the file
// holds, so tests can also write files the reader must refuse.
//
//   SkinDesc skin;
//   skin.joints = {SkinJoint::Named("root"), SkinJoint::Named("hip", {0, 1, 0})};
//   LinkSkinJoints(skin.joints, {-1, 0});
//   std::vector<uint8_t> file = WriteSkin(skin);

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/VekQuaternion.h"
#include "core/VekVector3.h"

struct SkinJoint {
  uint32_t name = 0;         // VekTEMPHash of the joint's name
  VekQuaternion rotation;    // bind rotation relative to the parent
  VekVector3 translation{0.0f, 0.0f, 0.0f};
  uint32_t parent = 0;       // name hashes of the links; 0 for none (the root has no parent)
  uint32_t firstChild = 0;
  uint32_t nextSibling = 0;

  static SkinJoint Named(const std::string& name, const VekVector3& translation = {0, 0, 0},
                         const VekQuaternion& rotation = {});
};

struct SkinJointSet {
  std::vector<uint32_t> primary;
  std::vector<uint32_t> secondary;
};

struct SkinDesc {
  uint16_t major = 8;
  uint16_t minor = 0;
  int32_t materials = 1;     // empty "MTLS" children written
  int32_t skins = 1;         // empty "SKNS" children written
  std::vector<SkinJointSet> jointSets{SkinJointSet{}};
  std::vector<SkinJoint> joints;  // in file order
  // "SIZE" values written instead of the counts above (materials, joint sets, skins, joints).
  std::optional<int32_t> sizeOverride[4];
};

// Links joints as a tree: parents[i] is the index of joint i's parent (-1 for a root).
// Children are linked in index order.
void LinkSkinJoints(std::vector<SkinJoint>& joints, const std::vector<int>& parents);

// The skin file: the "ZAFF" chunk tree.
std::vector<uint8_t> WriteSkin(const SkinDesc& skin);
