/*
 * Serialises a skeleton description into a skin file made of nested chunks. Joints refer to each
 * other by name hash, not by index, so they are named first, then linked by LinkSkinJoints, and
 * last written by WriteSkin, which stores the links as it finds them.
 */
#include "tools/anim/ZephyrSkinWriter.h"

#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "anim/ZephyrFormat.h"

using zephyr::format::Tag;

namespace {

// A chunk of count empty children: materials and skins, whose contents are not read.
void EmptyChildren(ChunkWriter& w, uint32_t tag, uint32_t childTag, int32_t count) {
  // A count of zero or less still writes the outer chunk, just without children.
  w.Begin(tag);
  for (int32_t i = 0; i < count; ++i) {
    w.Begin(childTag);
    w.End();
  }
  w.End();
}

}  // namespace

SkinJoint SkinJoint::Named(const std::string& name, const VekVector3& translation,
                           const VekQuaternion& rotation) {
  SkinJoint joint;
  joint.name = VekTEMPHash(name.c_str());
  joint.rotation = rotation;
  joint.translation = translation;
  return joint;
}

void LinkSkinJoints(std::vector<SkinJoint>& joints, const std::vector<int>& parents) {
  for (SkinJoint& joint : joints) joint.parent = joint.firstChild = joint.nextSibling = 0;
  std::vector<int> lastChild(joints.size(), -1);
  // Joints beyond the end of parents stay unlinked, as the links were cleared above. A parent
  // index must lie within joints, but may be higher than its child's.
  for (size_t i = 0; i < joints.size() && i < parents.size(); ++i) {
    const int parent = parents[i];
    if (parent < 0) continue;
    joints[i].parent = joints[parent].name;
    // The first child hangs from the parent and each later one from the sibling before it: parents
    // {-1, 0, 0} make joint 1 the firstChild of joint 0 and joint 2 the nextSibling of joint 1.
    if (lastChild[parent] < 0) {
      joints[parent].firstChild = joints[i].name;
    } else {
      joints[lastChild[parent]].nextSibling = joints[i].name;
    }
    lastChild[parent] = int(i);
  }
}

std::vector<uint8_t> WriteSkin(const SkinDesc& skin) {
  ChunkWriter w;
  w.Begin(Tag("ZAFF"));
  w.Begin(Tag("VERS"));
  w.U16(skin.major);
  w.U16(skin.minor);
  w.End();

  const int32_t counts[4] = {skin.materials, int32_t(skin.jointSets.size()), skin.skins,
                             int32_t(skin.joints.size())};
  w.Begin(Tag("SIZE"));
  // An override replaces only the stored count; the chunks below are still written from the real
  // contents, so the two can disagree on purpose.
  for (int i = 0; i < 4; ++i) w.S32(skin.sizeOverride[i].value_or(counts[i]));
  for (int i = 4; i < zephyr::format::kSizeValues; ++i) w.U32(0);
  w.End();

  EmptyChildren(w, Tag("MTLS"), Tag("MATL"), skin.materials);

  w.Begin(Tag("JSTS"));
  for (const SkinJointSet& set : skin.jointSets) {
    w.Begin(Tag("JSET"));
    w.U32(uint32_t(set.primary.size()));
    for (uint32_t index : set.primary) w.U32(index);
    w.U32(uint32_t(set.secondary.size()));
    for (uint32_t index : set.secondary) w.U32(index);
    w.End();
  }
  w.End();

  EmptyChildren(w, Tag("SKNS"), Tag("SKIN"), skin.skins);

  w.Begin(Tag("SKEL"));
  for (const SkinJoint& joint : skin.joints) {
    w.Begin(Tag("JONT"));
    w.U32(joint.name);
    w.F32(joint.rotation.x);
    w.F32(joint.rotation.y);
    w.F32(joint.rotation.z);
    w.F32(joint.rotation.w);
    w.F32(joint.translation.x);
    w.F32(joint.translation.y);
    w.F32(joint.translation.z);
    w.U32(joint.parent);
    w.U32(joint.firstChild);
    w.U32(joint.nextSibling);
    w.End();
  }
  w.End();
  w.End();
  return w.Data();
}
