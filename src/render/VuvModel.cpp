/*
 * Builds models from tagged chunks or plain data, keeps the read ones in one owning list until
 * ClearAll, and draws them. Reading takes the current skeleton, so that has to be set beforehand,
 * and collects segments whose kinds set the lighting flags. Render uses those flags to choose the
 * lighting states, then places world and bone matrices in the renderer's pool, passes them to the
 * segments, and ends with the stencil shadow, which reuses the bone matrices. The bone queries
 * work on the skeleton's bind pose alone.
 */
#include "render/VuvModel.h"

#include <algorithm>
#include <cmath>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VekSphere.h"
#include "render/RenderItem.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvPose.h"
#include "render/VuvRenderer.h"
#include "render/VuvSegment.h"
#include "render/VuvShadingState.h"
#include "render/VuvSkeleton.h"
#include "render/pcVuvSegment.h"
#include "render/pcVuvStencilShadow.h"

VekHashTable<VuvModel::kTableSlots> VuvModel::_HashTable;

namespace {

using vek::chunk::MakeTag;

constexpr uint32_t kMaxPoseBones = VuvSkeleton::kMaxBones;

// Every model read, owned until ClearAll.
std::vector<std::unique_ptr<VuvModel>>& Loaded() {
  // Holding pointers keeps each model's address fixed while the vector grows; the hash table and
  // the stencil shadows store that address.
  static std::vector<std::unique_ptr<VuvModel>> loaded;
  return loaded;
}

template <class Chunk>
VekVector3 ReadVector(Chunk& c) {
  // Declarators are evaluated left to right, so the floats come off the chunk in x, y, z order; as
  // arguments of one call their order would not be fixed.
  const float x = c.ReadFloat(), y = c.ReadFloat(), z = c.ReadFloat();
  return {x, y, z};
}

bool Finite(const VekVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A state the light system did not give is taken as the zero state.
const VuvLightingState& OrZero(const VuvLightingState* state) {
  return state ? *state : *VuvRenderer::GetZeroLightingState();
}

}  // namespace

VuvModel::VuvModel() = default;
// Defaulted here, where the segment, skeleton and shadow types are complete, as their unique_ptr
// members need. An owned skeleton keeps its address in a move, so the copied mSkeleton pointer
// still fits.
VuvModel::VuvModel(VuvModel&&) noexcept = default;

VuvModel::VuvModel(const Info& info)
    : mSegmentCount(info.segmentCount), mVertexCount(uint32_t(std::max(info.vertexCount, 0))),
      mInfoStencilShadow(info.stencilShadow), mInfoTransparent(info.transparent) {
  mFirstBox[0] = mTotalBox[0] = info.boxMin;
  mFirstBox[1] = mTotalBox[1] = info.boxMax;
  mSphere = VekVector4(info.sphereCentre, info.sphereRadius);
  // With no bones, or more than a skeleton may hold, the model stays without a skeleton and the
  // bone queries give their "not found" values.
  if (info.bones.empty() || info.bones.size() > VuvSkeleton::kMaxBones) return;
  std::vector<VuvSkeleton::Bone> bones(info.bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    bones[i].bind = info.bones[i].matrix;
    bones[i].offset = info.bones[i].matrix.GetInverseFast();
    bones[i].nameHash = info.bones[i].key;
  }
  // Linking needs a second pass, since a parent may stand later in the list than its child.
  // link[0] is the parent, link[1] the first child and link[2] the next sibling; each child goes
  // to the front. If bones 3 and 5 have parent 1, bone 3 becomes the first child, then 5 replaces
  // it with 3 as its sibling.
  for (size_t i = 0; i < bones.size(); ++i) {
    for (size_t j = 0; j < bones.size() && info.bones[i].parent != 0; ++j) {
      if (j == i || bones[j].nameHash != info.bones[i].parent) continue;
      bones[i].link[0] = int8_t(j);
      bones[i].link[2] = bones[j].link[1];
      bones[j].link[1] = int8_t(i);
      break;
    }
  }
  mOwnSkeleton = std::make_unique<VuvSkeleton>(std::move(bones));
  mSkeleton = mOwnSkeleton.get();
}

VuvModel::~VuvModel() = default;

// ---- Reading ----

VuvModel* VuvModel::Read(VekFileChunk& chunk) { return ReadModel(chunk); }
VuvModel* VuvModel::Read(VekMemChunk& chunk) { return ReadModel(chunk); }

// A second model of the same name is still loaded, owned and returned, but Find keeps giving the
// first one.
template <class Chunk>
VuvModel* VuvModel::ReadModel(Chunk& chunk) {
  auto model = std::make_unique<VuvModel>();
  model->_Read(chunk);
  VuvModel* m = model.get();
  Loaded().push_back(std::move(model));
  // A model without a name has no key to be found by.
  if (m->mNameHash != 0 && !_HashTable.Find(m->mNameHash)) _HashTable.Add(m->mNameHash, m);
  return m;
}

void VuvModel::ClearAll() {
  // The table goes first, so it holds no pointer to a destroyed model.
  _HashTable.Clear();
  Loaded().clear();
}

template <class Chunk>
void VuvModel::_Read(Chunk& chunk) {
  mLightingFlags = 0;
  mSegmentCount = 0;
  mSkeleton = VuvSkeleton::s_pCurrentSkeleton;
  bool haveInfo = false;
  bool named = false;  // a "NAME" child was met, readable or not
  uint32_t announced = 0;
  // Segments hung on bones the skeleton does not hold: drawn on bone 0, said once.
  uint32_t unknownBones = 0;
  std::string firstUnknownBone;
  char text[VuvSkeleton::kMaxName];
  // Children are handled in file order, and a tag not tested for is passed over. "INFO" has to
  // precede "segm", and also "SPHR", because it sets the sphere from the box and would overwrite
  // one read earlier.
  while (chunk.HasNextChild()) {
    Chunk c = chunk.ReadNextChild();
    const uint32_t id = c.GetId();
    if (id == MakeTag("INFO")) {
      if (haveInfo) {
        VEK_WARN("VuvModel: a second \"INFO\" in model \"%s\"; ignored", mName.c_str());
        continue;
      }
      const uint32_t kind = c.Read32();
      announced = c.Read32();
      // The value is dropped, but reading it moves the chunk on to the boxes.
      c.Read32();
      mFirstBox[0] = ReadVector(c);
      mFirstBox[1] = ReadVector(c);
      mTotalBox[0] = ReadVector(c);
      mTotalBox[1] = ReadVector(c);
      mSecondCount = c.Read32();
      mVertexCount = c.Read32();
      if (c.Failed()) {
        VEK_WARN("VuvModel: \"INFO\" cut short; the model has no segments");
        // A count of 0 makes the limit test below turn away each later "segm".
        announced = 0;
      }
      haveInfo = true;
      // Kind 1 is hard-skinned on any hardware, kind 2 only where the renderer reports no skinning
      // support.
      mHardSkinned = kind == 1 || (kind == 2 && VuvRenderer::pcGetRenderCaps().skinning == 0);
      // The cap keeps the signed count from turning negative: 0xFFFFFFFF is stored as 2147483647.
      mSegmentCount = int32_t(std::min<uint32_t>(announced, 0x7FFFFFFF));
      // Culling and lighting trust these bounds: one that is not a number would pass or fail
      // every test at random.
      if (!Finite(mFirstBox[0]) || !Finite(mFirstBox[1]) || !Finite(mTotalBox[0]) ||
          !Finite(mTotalBox[1])) {
        VEK_WARN("VuvModel: model \"%s\" has a bounding box that is not a number; refused, the "
                 "box is empty",
                 mName.c_str());
        mFirstBox[0] = mFirstBox[1] = mTotalBox[0] = mTotalBox[1] = VekVector3(0, 0, 0);
      }
      // The sphere encloses the total box: corners (0,0,0) and (2,4,4) give centre (1,2,2) and
      // half the diagonal of 6, radius 3.
      const VekVector3 centre = (mTotalBox[0] + mTotalBox[1]) * 0.5f;
      mSphere = VekVector4(centre, 0.5f * Length(mTotalBox[1] - mTotalBox[0]));
    } else if (id == MakeTag("NAME")) {
      named = true;
      if (c.ReadString(text, VuvSkeleton::kMaxName)) {
        mName = text;
        mNameHash = VekHash(text).Get();
      } else {
        VEK_WARN("VuvModel: a name longer than 255 characters or cut short; not kept");
      }
    } else if (id == MakeTag("NODE")) {
      c.ReadString(text, VuvSkeleton::kMaxName);
    } else if (id == MakeTag("XFRM")) {
      // Three axes, then the translation. A chunk cut short leaves the transform unset.
      const VekVector3 x = ReadVector(c), y = ReadVector(c), z = ReadVector(c), t = ReadVector(c);
      if (!c.Failed()) {
        mTransform = VekMatrix(x, y, z, t);
        mHasTransform = true;
      }
    } else if (id == MakeTag("segm")) {
      if (!haveInfo) {
        VEK_WARN("VuvModel: \"segm\" before \"INFO\" in model \"%s\"; dropped", mName.c_str());
        continue;
      }
      // Counts only the segments kept, so one that failed to read does not use up a place: with 2
      // announced and the first of three unreadable, the other two are both taken.
      if (mSegments.size() >= announced) {
        VEK_WARN("VuvModel: \"segm\" beyond the %u of \"INFO\" in model \"%s\"; dropped",
                 announced, mName.c_str());
        continue;
      }
      std::string bone;
      if (VuvSegment* segment = vuv::segment::Read(c, this, &bone)) {
        // Ownership is taken here; AddSegment stores just the raw pointer, which is why code-built
        // models can use it for segments they do not own.
        mOwnedSegments.emplace_back(segment);
        AddSegment(segment);
      }
      // The name comes back filled when the bone is unknown. Each one is counted, but only the
      // first is kept for the warning.
      if (!bone.empty() && unknownBones++ == 0) firstUnknownBone = std::move(bone);
    } else if (id == MakeTag("SPHR")) {
      const VekVector3 centre = ReadVector(c);
      const float radius = c.ReadFloat();
      if (c.Failed()) continue;
      if (!Finite(centre) || !std::isfinite(radius) || radius < 0.0f) {
        VEK_WARN("VuvModel: model \"%s\" has a bounding sphere of radius %g that is not a "
                 "number or negative; refused, the box's is kept",
                 mName.c_str(), double(radius));
        continue;
      }
      mSphere = VekVector4(centre, radius);
    } else if (id == MakeTag("shdw")) {
      // Made once, so that several "shdw" children read into the same shadow.
      if (!mStencilShadow) {
        mStencilShadow = std::make_unique<VuvStencilShadow>();
        mStencilShadow->SetModel(this);
      }
      mStencilShadow->Read(c);
    }
  }
  // A model without a name cannot be found, one without "INFO" has no segments.
  if (!named) VEK_WARN("VuvModel: a model without \"NAME\": nothing can find it");
  // At most one of these three is reported. Extra segments were dropped above, so a count that
  // differs here is too low.
  if (!haveInfo) {
    VEK_WARN("VuvModel: model \"%s\" without \"INFO\": it has no segments", mName.c_str());
  } else if (mSegments.size() != announced) {
    VEK_ERROR("VuvModel::Read : Too few segments");
  } else if (unknownBones > 0) {
    VEK_WARN("VuvModel: model \"%s\" hangs %u segment(s) on bones %s (\"%s\" first); they "
             "follow bone 0",
             mName.c_str(), unknownBones,
             mSkeleton ? "its skeleton does not hold" : "but it has no skeleton",
             firstUnknownBone.c_str());
  }
}

void VuvModel::AddSegment(VuvSegment* segment) {
  mSegments.push_back(segment);
  // Vertex-lit is tested first, so a segment sets at most one bit; an unlit one sets none. The
  // bits add up over the model and tell LightingStates which states to look up.
  if (segment->IsVertexLit()) {
    mLightingFlags |= 1;
  } else if (segment->IsLit()) {
    mLightingFlags |= 2;
  }
}

// ---- Drawing ----

void VuvModel::LightingStates(const VekMatrix& world, uint32_t& flags, bool& shadowAllowed) const {
  const bool asStatic = (flags & kRenderStaticLighting) != 0;
  // The cases are tried in this order and the first match wins. The early returns leave
  // shadowAllowed as it was, so caller-set and global lighting do not suppress the shadow.
  if (flags & kRenderKeepLighting) return;
  if (flags & kRenderGlobalLighting) {
    const VuvLightingState& global = OrZero(VuvLight::GetLightingState(asStatic));
    VuvRenderer::SetStaticLightingState(global);
    VuvRenderer::SetDynamicLightingState(global);
    flags |= kRenderGlobalLit;
    return;
  }
  if (flags & kRenderFarObject) {
    VuvRenderer::SetStaticLightingState(*VuvRenderer::GetZeroLightingState());
    VuvRenderer::SetDynamicLightingState(OrZero(VuvLight::GetLightingState(asStatic)));
    return;
  }
  const VekSphere sphere(world.ApplyTransform(GetSphereCentre()), mSphere.w);
  // Decides the shadow at the end. If the model has both kinds of segment, the dynamic state
  // replaces the static one here; with neither kind it stays null and no shadow is cast.
  const VuvLightingState* last = nullptr;
  if (mLightingFlags & 1) {
    last = VuvLight::GetLightingState(sphere, 4, true, true);
    VuvRenderer::SetStaticLightingState(OrZero(last));
  } else {
    VuvRenderer::SetStaticLightingState(*VuvRenderer::GetZeroLightingState());
  }
  if (mLightingFlags & 2) {
    last = VuvLight::GetLightingState(sphere, 4, asStatic, false);
    VuvRenderer::SetDynamicLightingState(OrZero(last));
  } else {
    VuvRenderer::SetDynamicLightingState(*VuvRenderer::GetZeroLightingState());
  }
  // An object in full shadow casts no stencil shadow.
  if (!last || last->m_fSunlightFactor < 0.0001f) shadowAllowed = false;
}

void VuvModel::Render(const VekMatrix& world, const VuvPose* pose, VuvColor colour,
                      uint32_t flags, VuvShadingPose* shading) const {
  // Observers get the caller's flags, before lighting and distance add their own bits.
  if (sRenderObserver) sRenderObserver(*this, world, colour, flags);
  if (sPoseObserver) sPoseObserver(*this, pose);
  const float r = mSphere.w;
  bool shadowAllowed = true;
  LightingStates(world, flags, shadowAllowed);

  // Depth in front of the camera, less its near plane.
  float d = 0.0f;
  VekVector3 cameraZ{0.0f, 0.0f, 1.0f};
  if (const VuvCamera* camera = VuvRenderer::GetCamera()) {
    const VekMatrix& c = camera->GetMatrix();
    cameraZ = c.GetZAxis();
    // The camera looks down its negative Z axis. With the camera at the origin, Z axis (0,0,1) and
    // near plane 0.5, an object at (0,0,-50) gives d = 49.5; one behind the camera gives -0.5. The
    // depth is that of the model's origin, so the tests below add the radius r.
    d = std::max(0.0f, -DotProduct(world.GetTranslation() - c.GetTranslation(), cameraZ)) -
        camera->GetNear();
  }
  if (!(flags & kRenderFarObject) && d < kDetailDistance + r) flags |= kRenderDetail;

  // Segments queue items that refer to the matrix after this call, so it has to lie in the pool
  // unless the caller's already does.
  const VekMatrix* drawWorld =
      (flags & kRenderMatrixInPool) ? &world : VuvRenderer::AllocMatrixInCache(world);
  // One pooled matrix per bone, made on first use and shared by the rigid segments on that bone,
  // then handed to the stencil shadow.
  const VekMatrix* boneWorld[kMaxPoseBones] = {};
  if (pose) pose->BindToSkeleton(mSkeleton);

  if (colour.a != 0) {
    for (const VuvSegment* segment : mSegments) {
      VuvShadingState* state = nullptr;
      if (shading) {
        // A state for the segment's own mesh name comes before the default of its render type;
        // mesh name 0 means there is none to look up.
        if (segment->GetMeshName() != 0) state = shading->Find(segment->GetMeshName());
        if (!state) state = shading->FindDefault(segment->GetRenderTypeHash());
      }
      const uint32_t n = segment->GetBoneMapCount();
      if (n != 0) {
        VekMatrix* block = VuvRenderer::AllocBoneMatricesInCache(n);
        // Only this segment is skipped; the others and the shadow are still drawn.
        if (block == nullptr) continue;  // more bones than the pool holds: said by the pool
        // The block holds one matrix per bone map entry, in the map's order. Without a pose the
        // skeleton supplies them, and without a skeleton identity leaves the vertices where the
        // model has them.
        if (pose && mHardSkinned) {
          pose->GetHardSkinMatrices(block, segment->GetBoneMap(), n);
        } else if (pose) {
          pose->GetSkinMatrices(block, segment->GetBoneMap(), n);
        } else if (mSkeleton) {
          mSkeleton->GetSkinMatrices(block, segment->GetBoneMap(), n);
        } else {
          std::fill(block, block + n, gMatrixIdentity);
        }
        segment->Render(drawWorld, block, int(n), flags, colour, state);
      } else if (pose) {
        const uint32_t bone = segment->GetBoneIndex();
        const VekMatrix* m = bone < kMaxPoseBones ? boneWorld[bone] : nullptr;
        if (!m) {
          // The left factor applies first: bone to model space, then model to world. An index
          // beyond the array still gets its matrix, but a new one for each segment.
          m = VuvRenderer::AllocMatrixInCache(pose->_GetBoneMatrix(int(bone)) * world);
          if (bone < kMaxPoseBones) boneWorld[bone] = m;
        }
        segment->Render(m, nullptr, 0, flags & ~kRenderMatrixInPool, colour, state);
      } else {
        segment->Render(drawWorld, nullptr, 0, flags, colour, state);
      }
    }
  }

  if (mStencilShadow && (flags & kRenderStencilShadow) &&
      !(flags & (kRenderReflection | kRenderFarObject)) && shadowAllowed) {
    const float length = VuvRenderer::GetStencilShadowLength();
    const VekVector3& sun = VuvLight::_vSunlightDir;
    // Z-fail counting stays correct when the camera is inside the shadow volume, so it is chosen
    // when the camera is close or the shadow stretches towards it. With r = 1, length 10 and a dot
    // product of 0.6 the limit is 1.5 + 6 = 7.5, so d = 5 uses z-fail; at -0.6 only the limit of
    // 1.5 counts.
    const bool zFail =
        d < 0.5f + r || d < (0.5f + r) + DotProduct(cameraZ, sun) * length;
    VuvRenderer::SetStencilShadowZFail(zFail);
    // Entries are null for bones without a rigid segment drawn above, and all of them are when
    // alpha is 0.
    mStencilShadow->Render(drawWorld, pose ? boneWorld : nullptr, pose, d < kShadowDistance + r);
  }
}

// ---- Queries ----

void VuvModel::SetupPose(VuvPose& pose) const {
  if (mSkeleton) mSkeleton->SetupPose(pose);
}

bool VuvModel::HasTransparentSegment() const {
  // A model built from Info may have no segments to ask, so its flag answers first.
  if (mInfoTransparent) return true;
  return std::any_of(mSegments.begin(), mSegments.end(),
                     [](const VuvSegment* s) { return s->IsTransparent(); });
}

VuvShadingState* VuvModel::CreateShadingState(uint32_t materialName) const {
  for (const VuvSegment* segment : mSegments) {
    if (segment->GetMeshName() == materialName) return segment->CreateShadingState();
  }
  return nullptr;
}

uint32_t VuvModel::GetBoneIndex(uint32_t bone) const {
  const int i = mSkeleton ? mSkeleton->FindBone(bone) : -1;
  // A missing bone and bone 0 give the same answer; GetBoneMatrix can tell them apart.
  return i < 0 ? 0 : uint32_t(i);
}
// Bone keys use VekTEMPHash while model names use VekHash, so the two kinds of key must not be
// mixed.
uint32_t VuvModel::GetBoneIndex(const char* name) const { return GetBoneIndex(VekTEMPHash(name)); }

bool VuvModel::GetBoneMatrix(uint32_t bone, VekMatrix& matrix) const {
  const int i = mSkeleton ? mSkeleton->FindBone(bone) : -1;
  if (i < 0) return false;
  matrix = mSkeleton->GetBone(uint32_t(i)).bind;
  return true;
}

bool VuvModel::GetHierarchicalBoneMatrix(uint32_t bone, VekMatrix& matrix) const {
  const int i = mSkeleton ? mSkeleton->FindBone(bone) : -1;
  if (i < 0) return false;
  const VuvSkeleton::Bone& b = mSkeleton->GetBone(uint32_t(i));
  const int p = b.link[0];
  // The parent's offset undoes its bind matrix, which leaves the placement relative to the parent:
  // with unrotated bones at height 3 and parent at 1, the result is 2. A root bone gives its bind
  // matrix.
  matrix = p < 0 ? b.bind : b.bind * mSkeleton->GetBone(uint32_t(p)).offset;
  return true;
}

uint32_t VuvModel::GetParentBone(uint32_t bone) const {
  const int i = mSkeleton ? mSkeleton->FindBone(bone) : -1;
  const int p = i < 0 ? -1 : mSkeleton->GetParentBone(uint32_t(i));
  // 0 stands both for a root bone and for a bone that is not there.
  return p < 0 ? 0 : mSkeleton->GetBone(uint32_t(p)).nameHash;
}

uint32_t VuvModel::GetParentBoneAndOffset(uint32_t bone, VekVector3& offset) const {
  const int i = mSkeleton ? mSkeleton->FindBone(bone) : -1;
  const int p = i < 0 ? -1 : mSkeleton->GetParentBone(uint32_t(i));
  if (p < 0) return 0;
  const VuvSkeleton::Bone& parent = mSkeleton->GetBone(uint32_t(p));
  // Takes the bone's origin into the parent's space. For a root or missing bone the early return
  // leaves offset untouched.
  offset = parent.offset.ApplyTransform(mSkeleton->GetBone(uint32_t(i)).bind.GetTranslation());
  return parent.nameHash;
}

uint32_t VuvModel::GetParentBoneAndOffsetMatrix(uint32_t bone, VekMatrix& matrix) const {
  const int i = mSkeleton ? mSkeleton->FindBone(bone) : -1;
  const int p = i < 0 ? -1 : mSkeleton->GetParentBone(uint32_t(i));
  if (p < 0) return 0;
  const VuvSkeleton::Bone& parent = mSkeleton->GetBone(uint32_t(p));
  // Same product as in GetHierarchicalBoneMatrix, but a root bone returns 0 here and leaves matrix
  // unwritten.
  matrix = mSkeleton->GetBone(uint32_t(i)).bind * parent.offset;
  return parent.nameHash;
}

bool VuvModel::FindBone(uint32_t bone, VekMatrix* matrix, uint32_t* parent) const {
  VekMatrix m;
  // Either output may be null, and neither is written on failure. A root bone succeeds with parent
  // 0.
  if (!GetHierarchicalBoneMatrix(bone, m)) return false;
  if (matrix) *matrix = m;
  if (parent) *parent = GetParentBone(bone);
  return true;
}

void VuvModel::SetName(const std::string& name) {
  mName = name;
  // Keeps the hash in step with the text but does not touch _HashTable: a filed model stays under
  // its old key, and an unfiled one stays unfiled.
  mNameHash = VekHash(name.c_str()).Get();
}
