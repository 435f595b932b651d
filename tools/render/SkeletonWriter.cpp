/*
 * Writes a skeleton as one chunk of parallel lists, matched by position. WriteSkeleton gathers the
 * lists and calls the child writers, which also work alone.
 */
#include "tools/render/SkeletonWriter.h"

#include "tools/chunk/ChunkWriter.h"

BoneTransform BoneAt(float x, float y, float z) { return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}; }

void WriteSkeletonInfo(ChunkWriter& w, const std::string& name, uint32_t boneCount) {
  w.Begin("INFO");
  w.String(name);
  w.U32(boneCount);
  w.End();
}

void WriteSkeletonStrings(ChunkWriter& w, const char (&tag)[5],
                          const std::vector<std::string>& names) {
  w.Begin(tag);
  // No count goes with the strings; the bone count stands only in the info chunk.
  for (const std::string& name : names) w.String(name);
  w.End();
}

void WriteSkeletonTransforms(ChunkWriter& w, const std::vector<BoneTransform>& transforms) {
  w.Begin("XFRM");
  for (const BoneTransform& t : transforms) {
    for (float f : t) w.F32(f);
  }
  w.End();
}

void WriteSkeleton(ChunkWriter& w, const SkeletonDesc& skeleton) {
  // The bones are split up because the chunk stores all names, then all parents, then all
  // transforms; entry i of each must stay bone i.
  std::vector<std::string> names, parents;
  std::vector<BoneTransform> transforms;
  for (const SkeletonBoneDesc& b : skeleton.bones) {
    names.push_back(b.name);
    parents.push_back(b.parent);
    transforms.push_back(b.transform);
  }
  w.Begin("skel");
  WriteSkeletonInfo(w, skeleton.name, uint32_t(skeleton.bones.size()));
  WriteSkeletonStrings(w, "NAME", names);
  WriteSkeletonStrings(w, "PRNT", parents);
  WriteSkeletonTransforms(w, transforms);
  w.End();
}
