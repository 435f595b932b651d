/*
 * Reads the property lines of a prop class into its model, tint, collision bodies, masks and
 * attachments, and builds props from the result. Names are looked up when their line is read, so
 * the geometry comes first: attach points need its bones and the mask keys its bodies. Mask keys
 * add up in static running masks, and an attach point uses the object or effect selected by an
 * earlier line; both are shared by all classes, so one class is read at a time. Build then places
 * a prop and, depending on the network role, its attachments and ambient sound.
 */
#include "props/EntityPropClass.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <strings.h>

#include "collision/CollisionMesh.h"
#include "collision/CollisionObjectType.h"
#include "core/VekError.h"
#include "effects/SKEffectClass.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/PropertyValue.h"
#include "props/EntityProp.h"
#include "props/detail/PropBodies.h"
#include "sound/entities/EntitySound.h"
#include "render/VuvModel.h"

using props_detail::PropBodyMesh;
using props_detail::PropBodyPrimitive;

// Bits are body ids of the class being read, so they mean nothing for another class; SetGeometry
// and ResetReadingState zero them.
uint32_t EntityPropClass::sRunningMasks[kRunningMaskCount] = {};
// At most one of the two selections is set: the key that sets one clears the other.
EntityClass* EntityPropClass::sSelectedObject = nullptr;
SKEffectClass* EntityPropClass::sSelectedEffect = nullptr;

namespace {

// Names inside property values (bodies, shapes, nodes, bones, effect classes).
constexpr size_t kWordSize = 64;

// Shape keys (VekTEMPHash of the shape's name).
constexpr uint32_t kShapeCylinder = 0x4a182b8f;
constexpr uint32_t kShapeBox = 0x1ccafdcc;
constexpr uint32_t kShapeAACylinder = 0x73f51491;

// Attachments of this kind are the host world's in a network game.
constexpr uint32_t kAnimatedPropClass = VekHash("EntityPropAnimatedClass").Get();

// The collision type whose mask each running mask writes.
constexpr CollisionObjectType kRunningMaskTypes[] = {
    kCollisionStatic, kCollisionTerrain, kCollisionTargetable,
    kCollisionRigid,  kCollisionOrdnance, kCollisionSoft};

// The masks a primitive key keeps apart: only the key's own one gets the new body.
constexpr CollisionObjectType kPrimitiveMaskTypes[] = {
    kCollisionTerrain, kCollisionStatic, kCollisionRigid, kCollisionSoft, kCollisionOrdnance};

bool IsClearingWord(const char* value) {
  const uint32_t hash = VekHash(value).Get();
  return hash == VekHash("none").Get() || hash == VekHash("clear").Get();
}

// "Lighting": a leading part of the word (at least one letter), in any case.
bool IsLeadingPartOf(const char* value, const char* word) {
  // "dyn" and "DYNAMIC" both match "dynamic"; "dynamics" is longer than the word and does not. The
  // length test for 0 is needed because comparing no letters would match.
  const size_t n = std::strlen(value);
  return n > 0 && n <= std::strlen(word) && strncasecmp(value, word, n) == 0;
}

// The number at the start of the text as atoi reads it; 0 when there is none.
int DecimalValue(const char* value) {
  int n = 0;
  entity_detail::SetDecimal(value, n);
  return n;
}

// Records are allocated on first use, so a class without attachments carries none. Null means the
// allocation failed, and callers then drop the attachment.
template <class Records>
Records* EnsureRecords(Records*& records) {
  if (records == nullptr) records = new (std::nothrow) Records();
  return records;
}

}  // namespace

EntityPropClass::EntityPropClass(uint32_t typeId) : EntityClass(typeId) {}

EntityPropClass::EntityPropClass(EntityPropClass* base, uint32_t typeId)
    : EntityClass(base, typeId),
      mFoleyCollider(base->mFoleyCollider),
      mFoleyCollidee(base->mFoleyCollidee),
      mDynamicLighting(base->mDynamicLighting),
      mGameModel(base->mGameModel),
      mHSVTint(base->mHSVTint),
      mReflection(base->mReflection),
      mSoundName(base->mSoundName) {
  std::memcpy(mMinTint, base->mMinTint, sizeof mMinTint);
  std::memcpy(mMaxTint, base->mMaxTint, sizeof mMaxTint);
  // The count is raised only when the array exists, so loops that run up to the count never touch
  // a null array. The records are copied because each class deletes its own.
  if (base->mAttachedObjectCount > 0 && EnsureRecords(mAttachedObjects)) {
    *mAttachedObjects = *base->mAttachedObjects;
    mAttachedObjectCount = base->mAttachedObjectCount;
  }
  if (base->mAttachedEffectCount > 0 && EnsureRecords(mAttachedEffects)) {
    *mAttachedEffects = *base->mAttachedEffects;
    mAttachedEffectCount = base->mAttachedEffectCount;
  }
}

// Frees the record arrays only; the entity and effect classes they point to are not owned.
EntityPropClass::~EntityPropClass() {
  delete mAttachedObjects;
  delete mAttachedEffects;
}

EntityClass* EntityPropClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityPropClass(typeId);
}

// Without this, mask bits and a selection left by one class would be applied to the next one read.
void EntityPropClass::ResetReadingState() {
  for (uint32_t& mask : sRunningMasks) mask = 0;
  sSelectedObject = nullptr;
  sSelectedEffect = nullptr;
}

// Warns once per class however many lines come too early; callers drop the line on false.
bool EntityPropClass::NeedGameModel(const char* what) {
  if (mGameModel != nullptr) return true;
  if (!mWarnedNoModel) {
    mWarnedNoModel = true;
    VEK_WARN("prop class \"%s\": %s before its geometry, ignored", GetLabel(), what);
  }
  return false;
}

// False without a model or when the model lacks the bone; callers then leave their record
// uncounted.
bool EntityPropClass::FindBone(const char* bone, VekMatrix* matrix) const {
  const VuvModel* model = mGameModel ? mGameModel->GetVuvModel() : nullptr;
  return model != nullptr && model->GetBoneMatrix(VekTEMPHash(bone), *matrix);
}

// Stops at the first channel it cannot read and leaves the rest as they were, so "255 128" changes
// two of four. Values wrap to a byte: 300 becomes 44 and -1 becomes 255.
void EntityPropClass::ReadTint(const char* value, uint8_t (&tint)[4]) {
  const char* text = value;
  for (uint8_t& channel : tint) {
    int n = 0;
    if (!entity_detail::ReadInteger(text, n)) return;
    channel = static_cast<uint8_t>(n & 0xff);
  }
}

// Bodies are copied, so the class has its own of each primitive. Numbered names are tried from 0
// up and the first gap ends the search: with 0, 1 and 3 present, 3 is not found. A mesh under the
// plain name is added after them.
void EntityPropClass::SetGeometry(const char* value) {
  mGameModel = GameModel::Find(VekHash(value).Get());
  for (int i = 0;; ++i) {
    const CollisionBodyPrimitive* body =
        CollisionBodyPrimitive::Find(entity_detail::IndexedNameHash(value, i));
    if (body == nullptr) break;
    auto* copy = new (std::nothrow) PropBodyPrimitive(*body);
    // The collision model takes the body only when AddBody succeeds; otherwise it is still ours to
    // delete.
    if (copy && !mCollisionModel.AddBody(copy)) delete copy;
  }
  if (const CollisionMesh* mesh = CollisionMesh::Find(VekHash(value).Get())) {
    VekMatrix identity;
    identity.Reset();
    auto* body = new (std::nothrow) PropBodyMesh(mesh, "CollisionMesh", identity, 0);
    if (body && !mCollisionModel.AddBody(body)) delete body;
  }
  // The bodies have just been set up, so bits gathered before this line no longer apply.
  for (uint32_t& mask : sRunningMasks) mask = 0;
}

// Adds one body described as "name shape node x y z d1 d2 d3" and lets only the key's own
// collision type see it among the types kept apart. The name given here is the one that the mask
// keys look up later.
void EntityPropClass::AddPrimitive(CollisionObjectType type, const char* value) {
  char bodyName[kWordSize], kind[kWordSize], node[kWordSize];
  float numbers[6] = {};  // x, y, z, d1, d2, d3
  const char* text = value;
  int fields = 0;
  if (entity_detail::ReadWord(text, bodyName) && entity_detail::ReadWord(text, kind) &&
      entity_detail::ReadWord(text, node)) {
    // Three words are in, so the next number goes to index fields - 3, from 0 up to 5. "hull box
    // root 0 1 0 2" ends with 7 fields: the position and the first size, the other two sizes
    // staying 0.
    fields = 3;
    while (fields < 9 && entity_detail::ReadFloat(text, numbers[fields - 3])) ++fields;
  }
  if (fields < 6) {
    VEK_WARN("prop class \"%s\": collision primitive \"%.64s\" without its shape and position, "
             "ignored", GetLabel(), value);
    return;
  }
  CollisionPrimitive primitive;
  // A shape name that is not recognised makes a sphere with the first size as its radius.
  switch (VekTEMPHash(kind)) {
    case kShapeCylinder: primitive.SetCylinder(numbers[3], numbers[4]); break;
    case kShapeBox: primitive.SetBox(numbers[3], numbers[4], numbers[5], -1.0f); break;
    case kShapeAACylinder: primitive.SetAACylinder(numbers[3], numbers[4]); break;
    default: primitive.SetSphere(numbers[3]); break;
  }
  VekMatrix placement;
  placement.Reset();
  placement.SetTranslation(VekVector3{numbers[0], numbers[1], numbers[2]});

  // Taken before AddBody and written back afterwards, so whatever adding the body does to these
  // masks is undone.
  CollisionMask masks[std::size(kPrimitiveMaskTypes)];
  for (size_t i = 0; i < std::size(masks); ++i) {
    masks[i] = mCollisionModel.GetCollisionMask(kPrimitiveMaskTypes[i]);
  }
  auto* body = new (std::nothrow) PropBodyPrimitive(primitive, bodyName, placement,
                                                    VekTEMPHash(node));
  if (body == nullptr) return;
  if (!mCollisionModel.AddBody(body)) {
    delete body;
    return;
  }
  const int id = mCollisionModel.GetMaskId(VekHash(bodyName).Get());
  for (size_t i = 0; i < std::size(masks); ++i) {
    // With id 3 and the soft key, bit 3 is set in the soft mask alone; the other four go back as
    // they were saved.
    if (kPrimitiveMaskTypes[i] == type) masks[i].SetBit(id);
    mCollisionModel.SetCollisionMask(kPrimitiveMaskTypes[i], masks[i]);
  }
}

void EntityPropClass::AddBodyToMask(RunningMask running, const char* value) {
  const CollisionObjectType type = kRunningMaskTypes[running];
  // Only these two types can be emptied by a word; for the others "none" and "clear" are looked up
  // as body names.
  if ((running == kRunRigid || running == kRunOrdnance) && IsClearingWord(value)) {
    sRunningMasks[running] = 0;
    mCollisionModel.SetCollisionMask(type, CollisionMask(0));
    return;
  }
  const int id = mCollisionModel.GetMaskId(VekHash(value).Get());
  // A name that matches no body changes nothing.
  if (id < 0) return;
  // The running mask is written whole: the first key of a type replaces the mask it had, and later
  // keys extend it. Bodies 0 and 2 give 1 and then 5.
  sRunningMasks[running] |= 1u << id;
  mCollisionModel.SetCollisionMask(type, CollisionMask(sRunningMasks[running]));
}

void EntityPropClass::AddRigidOnlyBody(const char* value) {
  const int id = mCollisionModel.GetMaskId(VekHash(value).Get());
  if (id < 0) return;
  sRunningMasks[kRunRigid] |= 1u << id;
  mCollisionModel.SetCollisionMask(kCollisionRigid, CollisionMask(sRunningMasks[kRunRigid]));
  // The body is taken out of these two masks by clearing its bit, which leaves their other bodies
  // in place.
  for (CollisionObjectType type : {kCollisionSoft, kCollisionOrdnance}) {
    CollisionMask mask = mCollisionModel.GetCollisionMask(type);
    mask.ClearBit(id);
    mCollisionModel.SetCollisionMask(type, mask);
  }
}

// Uses the selection without clearing it, so several attach points can follow one object or effect
// line. Without a selection the line is ignored.
void EntityPropClass::AttachPoint(const char* value) {
  if (sSelectedObject == nullptr && sSelectedEffect == nullptr) return;
  if (!NeedGameModel("an attach point")) return;
  char bone[kWordSize] = {};
  const char* text = value;
  if (sSelectedObject != nullptr) {
    if (sSelectedObject == this) {
      // Each instance would build another of itself without end.
      VEK_WARN("prop class \"%s\": attached to itself at \"%.64s\", ignored", GetLabel(), value);
      return;
    }
    if (mAttachedObjectCount >= kMaxAttached || !EnsureRecords(mAttachedObjects)) return;
    AttachedOdfData& record = mAttachedObjects->records[mAttachedObjectCount];
    record.entityClass = sSelectedObject;
    // A negative parameter means none was given; BuildAttachments then sets no property on the
    // attached entity.
    record.parameter = -1.0f;
    if (entity_detail::ReadWord(text, bone)) entity_detail::ReadFloat(text, record.parameter);
    // The record is written just past the counted ones and counts only when the bone exists;
    // otherwise the next attach point overwrites it.
    if (FindBone(bone, &record.offset)) ++mAttachedObjectCount;
    return;
  }
  if (mAttachedEffectCount >= kMaxAttached || !EnsureRecords(mAttachedEffects)) return;
  AttachedEffectData& record = mAttachedEffects->records[mAttachedEffectCount];
  record.effectClass = sSelectedEffect;
  // The whole value is taken as the bone's name here, cut to 63 characters, since an effect has no
  // parameter after it.
  std::snprintf(bone, sizeof bone, "%s", value);
  if (FindBone(bone, &record.offset)) ++mAttachedEffectCount;
}

// Names the effect and the bone in one line and leaves the current selection alone.
void EntityPropClass::EffectAtBone(const char* value) {
  if (!NeedGameModel("an effect at a bone")) return;
  if (mAttachedEffectCount >= kMaxAttached || !EnsureRecords(mAttachedEffects)) return;
  char effect[kWordSize] = {}, bone[kWordSize] = {};
  const char* text = value;
  if (!entity_detail::ReadWord(text, effect) || !entity_detail::ReadWord(text, bone)) return;
  AttachedEffectData& record = mAttachedEffects->records[mAttachedEffectCount];
  record.effectClass = SKEffectClass::Find(VekHash(effect).Get());
  // An unknown effect is not counted, so BuildAttachments never meets a null effect class from
  // this key.
  if (record.effectClass != nullptr && FindBone(bone, &record.offset)) ++mAttachedEffectCount;
}

// Builds the chosen attachments at their bone offsets under the given placement. The built
// entities and effects are not kept here, and their placement is worked out once: a later move of
// the prop does not reach them through this class.
void EntityPropClass::BuildAttachments(const VekMatrix& world, AttachedObjects objects,
                                       bool effects) const {
  for (int i = 0; i < mAttachedObjectCount && objects != AttachedObjects::kNone; ++i) {
    const AttachedOdfData& record = mAttachedObjects->records[i];
    // The type test also accepts classes derived from the animated one.
    const bool animated = record.entityClass->IsRtti(kAnimatedPropClass);
    if ((objects == AttachedObjects::kAnimatedOnly && !animated) ||
        (objects == AttachedObjects::kAllButAnimated && animated)) {
      continue;
    }
    EntityDesc placement;
    placement.matrix = record.offset * world;
    placement.nameHash = 0;
    placement.playerIndex = -1;
    Entity* attached = record.entityClass->Build(placement);
    // The small margin lets a parameter of 0 through while the default of -1 is left out. The
    // value travels as text, so 1.5 arrives as "1.500000".
    if (attached != nullptr && record.parameter > -0.0001f) {
      char text[64];
      std::snprintf(text, sizeof text, "%f", static_cast<double>(record.parameter));
      attached->SetProperty(kAttachedParameterKey, text);
    }
  }
  if (!effects) return;
  for (int i = 0; i < mAttachedEffectCount; ++i) {
    const AttachedEffectData& record = mAttachedEffects->records[i];
    if (SKEffectObject* effect = record.effectClass->BuildEffect()) {
      effect->AttachEffectToMatrix(record.offset * world, false);
    }
  }
}

// Keys not handled here are offered to the two foley tables in turn and then to EntityClass; the
// first table that accepts a key ends the search.
void EntityPropClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kGeometry: SetGeometry(value); return;
    case kLowResModel:
      if (NeedGameModel("a low-resolution model")) {
        mGameModel->SetLowModel(VuvModel::Find(VekHash(value).Get()));
      }
      return;
    case kLighting:
      // A word that fits neither leaves the lighting as it was.
      if (IsLeadingPartOf(value, "dynamic")) {
        mDynamicLighting = true;
      } else if (IsLeadingPartOf(value, "static")) {
        mDynamicLighting = false;
      }
      return;
    case kMinTint: ReadTint(value, mMinTint); return;
    case kMaxTint: ReadTint(value, mMaxTint); return;
    // The key alone switches this on; its value is not read.
    case kHSVTint: mHSVTint = true; return;
    case kReflection: {
      int n = 0;  // an unreadable value counts as 0
      const char* text = value;
      entity_detail::ReadInteger(text, n);
      mReflection = n != 0;
      return;
    }
    case kSound: mSoundName = VekHash(value).Get(); return;
    case kAttachedObject:
      sSelectedObject = EntityClass::Find(VekHash(value).Get());
      sSelectedEffect = nullptr;
      return;
    case kAttachedEffect:
      sSelectedEffect = SKEffectClass::Find(VekHash(value).Get());
      sSelectedObject = nullptr;
      return;
    case kAttachPoint: AttachPoint(value); return;
    case kEffectAtBone: EffectAtBone(value); return;
    case kLandingSurface: mCollisionModel.mOwnerFlag0 = DecimalValue(value) != 0; return;
    case kLandingHazard: mCollisionModel.mOwnerFlag1 = DecimalValue(value) != 0; return;
    case kRigidPartner: mCollisionModel.mSeesStaticAsRigid = true; return;
    case kStaticBody: AddBodyToMask(kRunStatic, value); return;
    case kTerrainBody: AddBodyToMask(kRunTerrain, value); return;
    case kTargetableBody: AddBodyToMask(kRunTargetable, value); return;
    case kRigidBody: AddBodyToMask(kRunRigid, value); return;
    case kOrdnanceBody: AddBodyToMask(kRunOrdnance, value); return;
    case kSoftBody: AddBodyToMask(kRunSoft, value); return;
    case kRigidOnlyBody: AddRigidOnlyBody(value); return;
    case kTerrainPrimitive: AddPrimitive(kCollisionTerrain, value); return;
    case kStaticPrimitive: AddPrimitive(kCollisionStatic, value); return;
    case kRigidPrimitive: AddPrimitive(kCollisionRigid, value); return;
    case kSoftPrimitive: AddPrimitive(kCollisionSoft, value); return;
    case kOrdnancePrimitive: AddPrimitive(kCollisionOrdnance, value); return;
    // Accepted and dropped, so that they do not reach the foley tables or the base class.
    case kIgnoredModel:
    case kIgnoredFloatA:
    case kIgnoredFloatB: return;
    default: break;
  }
  if (mFoleyCollidee.SetProperty(hash, value)) return;
  if (mFoleyCollider.SetProperty(hash, value)) return;
  EntityClass::SetProperty(hash, value);
}

// Gives null without a game model or memory, before anything is filed or attached. The prop enters
// the collision manager here because its constructor does not do that.
Entity* EntityPropClass::Build(const EntityDesc& desc) {
  if (mGameModel == nullptr) return nullptr;
  auto* prop = new (std::nothrow) EntityProp(this, desc);
  if (prop == nullptr) return nullptr;
  prop->AddStaticToCollisionManager();

  // In a network game the host world keeps only the animated attachments, which move and get
  // client copies of their own; the client world's share of the prop builds the rest
  // (BuildAttachments), and a copy built in the client world builds none.
  if (!GameHooks::NetworkPlay()) {
    BuildAttachments(desc.matrix, AttachedObjects::kAll, true);
  } else if (!GameHooks::ClientWorld()) {
    BuildAttachments(desc.matrix, AttachedObjects::kAnimatedOnly, false);
  }
  // The prop's ambient sound plays at its placement for as long as the state lasts.
  if (mSoundName != 0) EntitySoundStatic::Build(nullptr, desc, mSoundName);
  return prop->GetEntity();
}
