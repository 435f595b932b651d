#pragma once
// "skel" chunks as VuvSkeleton::Read reads them: "INFO" (skeleton name, bone count), "NAME"
// (the bone names), "PRNT" (each bone's parent name, "" for a root) and "XFRM" (per bone 12
// floats: X, Y, Z axis and translation, relative to the parent). The child writers are
// separate so that tests can write them in any order and with counts that do not match.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ChunkWriter;

// Rows X axis, Y axis, Z axis, translation.
using BoneTransform = std::array<float, 12>;
// The identity rotation with a translation.
BoneTransform BoneAt(float x, float y, float z);

struct SkeletonBoneDesc {
  std::string name;
  std::string parent;  // "" (or any name that is no bone): a root
  BoneTransform transform = BoneAt(0.0f, 0.0f, 0.0f);
};

struct SkeletonDesc {
  std::string name;
  std::vector<SkeletonBoneDesc> bones;
};

void WriteSkeletonInfo(ChunkWriter& w, const std::string& name, uint32_t boneCount);
// "NAME" or "PRNT": one string each.
void WriteSkeletonStrings(ChunkWriter& w, const char (&tag)[5], const std::vector<std::string>& names);
void WriteSkeletonTransforms(ChunkWriter& w, const std::vector<BoneTransform>& transforms);
// The whole "skel" chunk: "INFO", "NAME", "PRNT", "XFRM".
void WriteSkeleton(ChunkWriter& w, const SkeletonDesc& skeleton);
