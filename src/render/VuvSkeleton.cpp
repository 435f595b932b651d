#include "render/VuvSkeleton.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "render/VuvPose.h"

VekHashTable<VuvSkeleton::kTableSlots> VuvSkeleton::_HashTable;

namespace {

using vek::chunk::MakeTag;

// Every skeleton read, owned until ClearAll.
std::vector<std::unique_ptr<VuvSkeleton>>& Loaded() {
  static std::vector<std::unique_ptr<VuvSkeleton>> loaded;
  return loaded;
}

// A name of at most 255 characters; false (with a warning) when it is longer or cut short.
template <class Chunk>
bool ReadName(Chunk& c, char (&name)[VuvSkeleton::kMaxName], const char* what) {
  if (c.ReadString(name, VuvSkeleton::kMaxName) != nullptr) return true;
  VEK_WARN("skeleton: %s is longer than 255 characters or cut short; refused", what);
  return false;
}

bool Finite(const VekMatrix& m) {
  for (int row = 0; row < 4; ++row) {
    const VekVector4& v = m[row];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w)) {
      return false;
    }
  }
  return true;
}

}  // namespace

VuvSkeleton* VuvSkeleton::Read(VekFileChunk& chunk) { return ReadSkeleton(chunk); }
VuvSkeleton* VuvSkeleton::Read(VekMemChunk& chunk) { return ReadSkeleton(chunk); }

template <class Chunk>
VuvSkeleton* VuvSkeleton::ReadSkeleton(Chunk& chunk) {
  auto skeleton = std::make_unique<VuvSkeleton>();
  // A refused chunk leaves no current skeleton: the models after it get none rather than
  // the bones of an earlier one.
  s_pCurrentSkeleton = nullptr;
  if (!skeleton->_Read(chunk)) return nullptr;
  VuvSkeleton* s = skeleton.get();
  Loaded().push_back(std::move(skeleton));
  if (s->mNameHash != 0 && !_HashTable.Find(s->mNameHash)) _HashTable.Add(s->mNameHash, s);
  s_pCurrentSkeleton = s;
  return s;
}

void VuvSkeleton::ClearAll() {
  _HashTable.Clear();
  s_pCurrentSkeleton = nullptr;
  Loaded().clear();
}

template <class Chunk>
bool VuvSkeleton::_Read(Chunk& chunk) {
  mBones.clear();
  uint32_t n = 0;
  bool haveInfo = false;
  bool haveNames = false, haveParents = false, haveTransforms = false;
  char text[kMaxName];
  char skeletonName[kMaxName] = "";
  while (chunk.HasNextChild()) {
    Chunk c = chunk.ReadNextChild();
    const uint32_t id = c.GetId();
    if (id == MakeTag("INFO")) {
      haveInfo = true;
      if (!ReadName(c, text, "the skeleton name")) return false;
      mNameHash = VekHash(text).Get();
      std::memcpy(skeletonName, text, sizeof skeletonName);
      n = c.Read32();
      VEK_FAIL_COND_V(c.Failed(), false, "skeleton: \"INFO\" cut short; refused");
      VEK_FAIL_COND_V(n > kMaxBones, false, "skeleton: %u bones, more than %u; refused", n,
                      kMaxBones);
      mBones.assign(n, Bone());
    } else if (id == MakeTag("NAME")) {
      haveNames = true;
      for (uint32_t i = 0; i < n; ++i) {
        if (!ReadName(c, text, "a bone name")) return false;
        mBones[i].nameHash = VekTEMPHash(text);
      }
    } else if (id == MakeTag("PRNT")) {
      haveParents = true;
      std::vector<uint32_t> parents(n);
      for (uint32_t i = 0; i < n; ++i) {
        if (!ReadName(c, text, "a parent name")) return false;
        parents[i] = VekTEMPHash(text);
      }
      if (!LinkParents(parents)) return false;
    } else if (id == MakeTag("XFRM")) {
      haveTransforms = true;
      for (uint32_t i = 0; i < n; ++i) {
        float f[12];
        for (float& v : f) v = c.ReadFloat();
        mBones[i].bind = VekMatrix({f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]},
                                   {f[9], f[10], f[11]});
      }
      VEK_FAIL_COND_V(c.Failed(), false, "skeleton: \"XFRM\" shorter than its %u bones; refused",
                      n);
    }
  }
  // Without "INFO" the skeleton has neither name nor bones: kept empty, as it always was, but
  // no model can use it.
  if (!haveInfo) VEK_WARN("a skeleton without \"INFO\": it has no name and no bones");
  // Kept as it always was, but its bones are then nameless, all roots or all at the origin.
  if (n > 0 && !(haveNames && haveParents && haveTransforms)) {
    VEK_WARN("skeleton \"%s\": its %u bones have no \"%s\"", skeletonName, n,
             !haveNames ? "NAME" : !haveParents ? "PRNT" : "XFRM");
  }
  if (n == 0) return true;  // kept empty: there is no bone 0 to start from
  _PostProcess(gMatrixIdentity, 0);
  // Skinning and every attachment follow these matrices: a transform that is not a number, or
  // one whose product down the hierarchy leaves the floats, would throw the mesh and whatever
  // hangs on it anywhere.
  for (uint32_t i = 0; i < n; ++i) {
    VEK_FAIL_COND_V(!Finite(mBones[i].bind) || !Finite(mBones[i].offset), false,
                    "skeleton \"%s\": the transform of bone %u is not a number; refused",
                    skeletonName, i);
  }
  return true;
}

bool VuvSkeleton::LinkParents(const std::vector<uint32_t>& parents) {
  const uint32_t n = GetBoneCount();
  // A second "PRNT" starts over rather than linking the children twice.
  for (Bone& b : mBones) b.link[0] = b.link[1] = b.link[2] = -1;
  for (uint32_t i = 0; i < n; ++i) {
    // An empty parent name (hash 0) is a root even beside a bone with an empty name.
    const int j = parents[i] == 0 ? -1 : FindBone(parents[i]);
    if (j < 0) continue;  // a root
    VEK_FAIL_COND_V(uint32_t(j) == i, false, "skeleton: bone %u is its own parent; refused", i);
    mBones[i].link[0] = int8_t(j);
    mBones[i].link[2] = mBones[size_t(j)].link[1];
    mBones[size_t(j)].link[1] = int8_t(i);
  }
  // Each bone must reach a root within n steps; otherwise its parents close a cycle.
  for (uint32_t i = 0; i < n; ++i) {
    int at = int(i);
    uint32_t steps = 0;
    while (at >= 0 && steps <= n) {
      at = mBones[size_t(at)].link[0];
      ++steps;
    }
    VEK_FAIL_COND_V(at >= 0, false, "skeleton: the parents of bone %u close a cycle; refused", i);
  }
  return true;
}

uint32_t VuvSkeleton::_PostProcess(const VekMatrix& parent, uint32_t bone) {
  Bone& b = mBones[bone];
  b.bind = b.bind * parent;
  b.offset = b.bind.GetInverseFast();
  uint32_t count = 1;
  for (int c = b.link[1]; c >= 0; c = mBones[size_t(c)].link[2]) {
    count += _PostProcess(mBones[bone].bind, uint32_t(c));
  }
  return count;
}

int VuvSkeleton::FindBone(uint32_t nameHash) const {
  for (uint32_t i = 0; i < GetBoneCount(); ++i) {
    if (mBones[i].nameHash == nameHash) return int(i);
  }
  return -1;
}

void VuvSkeleton::GetSkinMatrices(VekMatrix* out, const unsigned char* indices,
                                  unsigned int count) const {
  for (unsigned int k = 0; k < count; ++k) {
    out[k] = indices[k] < GetBoneCount() ? mBones[indices[k]].offset : gMatrixIdentity;
  }
}

void VuvSkeleton::SetupPose(VuvPose& pose) const {
  for (const Bone& b : mBones) {
    if (b.nameHash == 0 || pose.FindJointMatrix(b.nameHash)) continue;
    VEK_FAIL_COND(!pose.SetJointMatrix(b.nameHash, &b.bind),
                  "skeleton: the pose's table is full; bind-pose bones left out");
  }
}
