/*
 * Turns hashed level-data properties into an object definition: a model, a collision model with
 * one body mask per collision type, damage multipliers, joint lights and debris slots. SetProperty
 * is the entry point; it handles its own keys, hands the debris keys to the selected slot and
 * passes the rest to the foley classes and the base class. Order matters, because class-wide state
 * links successive properties: a geometry name comes before the primitives and masks that refer to
 * it, a slot selection before its debris keys, a light before its joint. Derived definitions start
 * from copies of their base's values.
 */
#include "entity/EntityGeometryClass.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "collision/CollisionBodyMesh.h"
#include "core/VuvHeapObject.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionObjectType.h"
#include "collision/LevelGeometry.h"
#include "core/VekError.h"
#include "entity/GameModel.h"
#include "entity/PropertyValue.h"
#include "render/VuvModel.h"

int EntityGeometryClass::sCurrentChunk = -1;
int EntityGeometryClass::sTrailIndex = -1;
int EntityGeometryClass::sSmokeIndex = -1;
uint32_t EntityGeometryClass::sPendingLight = 0;
// Indexed by MaskType. A set bit is the mask id of a body in the collision model, so bodies 0 and
// 2 give binary 101.
CollisionMask EntityGeometryClass::sMasks[kMaskCount] = {
    CollisionMask(0), CollisionMask(0), CollisionMask(0),
    CollisionMask(0), CollisionMask(0), CollisionMask(0)};

namespace {

// Names inside property values: body, shape and joint names, 63 characters at most.
constexpr int kWordSize = 64;

// The collision-object type of each running mask.
constexpr CollisionObjectType kMaskTypes[EntityGeometryClass::kMaskCount] = {
    kCollisionSoft, kCollisionRigid, kCollisionStatic,
    kCollisionTerrain, kCollisionOrdnance, kCollisionTargetable};

// Shape keys (VekTEMPHash of the shape name).
constexpr uint32_t kShapeBox = 0x1CCAFDCC;
constexpr uint32_t kShapeCylinder = 0x4A182B8F;
constexpr uint32_t kShapeAACylinder = 0x73F51491;

// Maps the hash of a slot's name in level data to an index into mChunks. Two different names lead
// to slot 0.
struct SlotName {
  uint32_t hash;
  int slot;
};
constexpr SlotName kSlotNames[] = {
    {0x80BF3DC2, 0}, {0xA00E8589, 0}, {0x9D0E80D0, 1}, {0x9E0E8263, 2}, {0xA30E8A42, 3},
    {0xA40E8BD5, 4}, {0xA10E871C, 5}, {0xA20E88AF, 6}, {0xA70E908E, 7}, {0xA80E9221, 8},
};
struct KindName {
  uint32_t hash;
  int32_t kind;
};
// A kind name that is not in this table is read as kSimpleRigid, see kChunkKind in
// SetChunkProperty.
constexpr KindName kKindNames[] = {
    {0xFF79B33C, ChunkDescriptor::kFullRigid}, {0x1666807F, ChunkDescriptor::kSimpleRigid},
    {0xD290C23B, ChunkDescriptor::kStatic},    {0x2648CD55, ChunkDescriptor::kLeaf},
    {0x493EA232, ChunkDescriptor::kFlyer},
};

using entity_detail::ReadWord;

// Calls add with every named primitive body "<name>0", "<name>1", ... up to the first
// missing one.
template <class Add>
void ForEachNamedPrimitive(const char* name, Add add) {
  for (int i = 0;; ++i) {
    CollisionBodyPrimitive* body =
        CollisionBodyPrimitive::Find(entity_detail::IndexedNameHash(name, i));
    // The numbering must have no gaps: with bodies 0, 1 and 3 registered, the loop stops at 2 and
    // body 3 is never reached.
    if (!body) return;
    add(body);
  }
}

// Debris bodies the class makes itself live in the current heap with the class, which dies with
// its state's heap without running its destructor.
class ChunkBodyMesh final : public CollisionBodyMesh, public VuvHeapObject {
 public:
  using CollisionBodyMesh::CollisionBodyMesh;
};

// Adds a copy of a registry body to a model; a full model drops it.
void AddCopy(CollisionModel& model, const CollisionBodyPrimitive& body) {
  // The model owns and deletes its bodies, so it must get a copy; handing it the registry's own
  // body would let it delete what other definitions still look up.
  auto* copy = new CollisionBodyPrimitive(body);
  if (!model.AddBody(copy)) delete copy;
}

const VuvModel* RenderModelOf(const GameModel* model) {
  return model ? model->GetVuvModel() : nullptr;
}

// Tells SetProperty which keys belong to a debris slot. A new debris key must be added both here
// and to the switch in SetChunkProperty: missing here, it would fall through to the foley classes
// and the base class.
bool IsChunkKey(uint32_t hash) {
  using C = EntityGeometryClass;
  static constexpr uint32_t kKeys[] = {
      C::kChunkModel,          C::kChunkStartJoint,     C::kChunkSpeed,
      C::kChunkInheritVelocity, C::kChunkUpwardBias,   C::kChunkKind,
      C::kChunkSpin,           C::kChunkBounceAllowance, C::kChunkGroundEffect,
      C::kChunkRestitution,    C::kChunkFriction,       C::kChunkRollingFriction,
      C::kChunkCrushSpeed,     C::kChunkRestLifetime,   C::kChunkLinearDrag,
      C::kChunkAngularDrag,    C::kChunkImpactSound,    C::kChunkRollingSound,
      C::kChunkTrailEmitter,   C::kChunkTrailJoint,     C::kChunkSmokeEmitter,
      C::kChunkSmokeJoint};
  return std::find(std::begin(kKeys), std::end(kKeys), hash) != std::end(kKeys);
}

// These words empty a mask instead of naming a body, so a body with one of these names cannot be
// added through a mask property.
bool IsClearingWord(const char* value) {
  const uint32_t hash = VekHash(value).Get();
  return hash == VekHash("None").Get() || hash == VekHash("none").Get() ||
         hash == VekHash("Clear").Get();
}

}  // namespace

// These three arrays have no initializers in the class, so both constructors must fill them; the
// other one copies them from the base.
EntityGeometryClass::EntityGeometryClass(uint32_t typeId) : GameObjectClass(typeId) {
  std::fill(std::begin(mChunkSpeed), std::end(mChunkSpeed), -1.0f);
  std::fill(std::begin(mChunkInherit), std::end(mChunkInherit), 1.0f);
  std::fill(std::begin(mChunkUpwardBias), std::end(mChunkUpwardBias), 0.25f);
}

// Copies the base's collision bodies as well as its plain values. The attached lights, the foley
// settings and the slots' collision models are not taken over here.
EntityGeometryClass::EntityGeometryClass(EntityGeometryClass* base, uint32_t typeId)
    : GameObjectClass(base, typeId),
      mDynamic(base->mDynamic),
      mModel(base->mModel),
      mCopiedValue(base->mCopiedValue),
      mCollisionRadius(base->mCollisionRadius),
      mDamageMultiplierCount(base->mDamageMultiplierCount) {
  mCollisionModel.CopyFrom(base->mCollisionModel);
  // Marks the bodies as the base's, so that the first geometry name of this definition replaces
  // them. AddPrimitive clears the mark too, once the definition has a body of its own.
  mInheritedCollision = true;
  for (int i = 0; i < kChunkSlots; ++i) {
    // The descriptor copy shares the base's primitive pointer. mOwnsChunkPrimitive stays false
    // here, so this destructor does not delete it a second time; the base's primitive must outlive
    // its use through this copy.
    mChunks[i] = base->mChunks[i];
    mChunkSpeed[i] = base->mChunkSpeed[i];
    mChunkInherit[i] = base->mChunkInherit[i];
    mChunkUpwardBias[i] = base->mChunkUpwardBias[i];
    mChunkStartJoint[i] = base->mChunkStartJoint[i];
  }
  std::copy(std::begin(base->mDamageMultipliers), std::end(base->mDamageMultipliers),
            std::begin(mDamageMultipliers));
}

EntityGeometryClass::~EntityGeometryClass() {
  for (int i = 0; i < kChunkSlots; ++i) {
    if (mOwnsChunkPrimitive[i]) delete mChunks[i].primitive;
  }
}

void EntityGeometryClass::ResetReadingState() {
  sCurrentChunk = -1;
  sTrailIndex = -1;
  sSmokeIndex = -1;
  sPendingLight = 0;
  for (CollisionMask& mask : sMasks) mask.Set(0);
}

int EntityGeometryClass::GetNumChunks() const {
  return static_cast<int>(std::count_if(std::begin(mChunks), std::end(mChunks),
                                        [](const ChunkDescriptor& c) { return c.model; }));
}

// Scans in the order of adding and takes the first match, so a later record for the same body has
// no effect. A body without a record gets the neutral 1.0.
float EntityGeometryClass::GetDamageMultiplier(int body) const {
  for (int i = 0; i < mDamageMultiplierCount; ++i) {
    if (mDamageMultipliers[i].body == body) return mDamageMultipliers[i].multiplier;
  }
  return 1.0f;
}

// Replaces all six masks of the model with the running ones. kMaskTypes must keep the order of
// MaskType, or the bodies would end up under the wrong collision type.
void EntityGeometryClass::WriteMasks() {
  for (int t = 0; t < kMaskCount; ++t) mCollisionModel.SetCollisionMask(kMaskTypes[t], sMasks[t]);
}

void EntityGeometryClass::SetGeometryName(const char* value) {
  // The model is set before any primitive is read, because AddPrimitive measures the collision
  // radius from this model's sphere centre.
  mModel = GameModel::Find(VekHash(value).Get());
  // Only the first geometry name of a derived definition drops the base's bodies; a second one
  // finds the flag cleared and adds to the first.
  if (mInheritedCollision) {
    mCollisionModel.ClearAll(true);
    mInheritedCollision = false;
  }
  ForEachNamedPrimitive(value, [this](CollisionBodyPrimitive* body) {
    AddCopy(mCollisionModel, *body);
  });
  // Only the running masks restart here. The model's own masks stay as they are until a primitive
  // or mask property writes them.
  for (CollisionMask& mask : sMasks) mask.Set(0);
}

void EntityGeometryClass::AddPrimitive(MaskType type, const char* value) {
  char bodyName[kWordSize], shapeName[kWordSize], jointName[kWordSize];
  float numbers[6] = {};  // x, y, z, a, b, c
  const char* text = value;
  int fields = 0;
  // Reads body name, shape, joint, then up to six numbers. "hull sphere root 0 1 0 0.5" gives 7
  // fields: position (0, 1, 0), a = 0.5, while b and c stay 0. The limit of 9 fields keeps the
  // index fields - 3 within numbers.
  if (ReadWord(text, bodyName) && ReadWord(text, shapeName) && ReadWord(text, jointName)) {
    fields = 3;
    while (fields < 9 && entity_detail::ReadFloat(text, numbers[fields - 3])) ++fields;
  }
  if (fields < 6) {
    VEK_WARN("geometry: collision primitive \"%.64s\" without its shape and position, ignored",
             value);
    return;
  }
  const VekVector3 position{numbers[0], numbers[1], numbers[2]};
  const float a = numbers[3], b = numbers[4], c = numbers[5];
  const uint32_t shape = VekTEMPHash(shapeName);
  // The sizes the shape uses: three half extents, a radius and a height, or a radius.
  const bool cylinder = shape == kShapeCylinder || shape == kShapeAACylinder;
  // Only the sizes the shape uses are checked, so stray extra numbers after a sphere's radius do
  // not get the line refused. An unknown shape name counts as a sphere.
  const int sizes = shape == kShapeBox ? 3 : cylinder ? 2 : 1;
  bool placed = true;
  for (int i = 0; i < 3; ++i) placed = placed && collision::LevelCoordinateOk(numbers[i]);
  for (int i = 0; i < sizes; ++i) placed = placed && collision::LevelSizeOk(numbers[3 + i]);
  if (!placed) {
    VEK_WARN("geometry: collision primitive \"%.64s\" is not placed and sized within 0 to %g "
             "units, ignored",
             value, double(collision::kMaxLevelGeometry));
    return;
  }
  VekMatrix placement;
  placement.Reset();
  placement.SetTranslation(position);
  // Without a model, or with one that has no render model, distances are measured from the origin.
  const VuvModel* render = RenderModelOf(mModel);
  const VekVector3 centre = render ? render->GetSphereCentre() : gVectorZero;
  const float d = Length(position - centre);

  CollisionPrimitive primitive;
  float reach = a;
  switch (shape) {
    case kShapeBox:
      primitive.SetBox(a, b, c, -1.0f);
      // The half diagonal reaches the corners: half extents 1, 2 and 2 give a reach of 3.
      reach = std::sqrt(a * a + b * b + c * c);
      break;
    case kShapeCylinder:
      primitive.SetCylinder(a, b);
      // Takes the radius along both horizontal axes, so it bounds the box around the cylinder:
      // radius 3 and height 8 give the root of 18 + 16, about 5.8.
      reach = std::sqrt(2.0f * a * a + b * b / 4.0f);
      break;
    case kShapeAACylinder:
      primitive.SetAACylinder(a, b);
      reach = std::sqrt(2.0f * a * a + b * b / 4.0f);
      break;
    default:
      primitive.SetSphere(a);
      break;
  }
  // The radius must hold the farthest point of the body: a centre 1 away with a reach of 3 needs
  // 4. It only grows here, so a smaller body leaves it alone.
  mCollisionRadius = std::max(mCollisionRadius, d + reach);
  auto* body = new CollisionBodyPrimitive(primitive, bodyName, placement, VekTEMPHash(jointName));
  if (!mCollisionModel.AddBody(body)) {
    delete body;
    return;
  }
  // The type now has bodies of its own: a later geometry name adds to them, it no longer
  // replaces the base's copies (which would take the type's own bodies with them).
  mInheritedCollision = false;
  const int id = mCollisionModel.GetMaskId(VekHash(bodyName).Get());
  if (id < 0) return;
  // The new body entered every mask; only this property's type keeps it.
  sMasks[type].SetBit(id);
  WriteMasks();
}

// Adds one body to the mask of one type, or empties that mask. The first name given after a
// restart narrows the model's mask to that body alone, and later names add to it. The body must
// already be in the collision model; an unknown name returns false and changes nothing.
bool EntityGeometryClass::AddBodyMask(MaskType type, const char* value) {
  if (IsClearingWord(value)) {
    sMasks[type].Set(0);
    mCollisionModel.SetCollisionMask(kMaskTypes[type], CollisionMask(0));
    return true;
  }
  const int id = mCollisionModel.GetMaskId(VekHash(value).Get());
  if (id < 0) return false;
  sMasks[type].SetBit(id);
  mCollisionModel.SetCollisionMask(kMaskTypes[type], sMasks[type]);
  return true;
}

bool EntityGeometryClass::AddTerrainCollision(const char* bodyName) {
  return AddBodyMask(kMaskTerrain, bodyName);
}

bool EntityGeometryClass::AddBuildingCollision(const char* bodyName) {
  return AddBodyMask(kMaskStatic, bodyName);
}

// Starts a slot afresh, so the model key must come before the slot's other descriptor keys, whose
// values would otherwise be reset. Speed, inherited velocity, upward bias and start joint are kept
// outside the descriptor and survive.
void EntityGeometryClass::SetChunkModel(int slot, const char* value) {
  ChunkDescriptor& chunk = mChunks[slot];
  // Deleted before Reset and SetModel change the descriptor. The flag is false for a primitive
  // shared with a base or held by the registry, so those are left alone. SetModel's result then
  // says whether the new primitive is owned.
  if (mOwnsChunkPrimitive[slot]) delete chunk.primitive;
  chunk.Reset();
  mOwnsChunkPrimitive[slot] = chunk.SetModel(value);

  CollisionModel& collision = mChunkCollision[slot];
  collision.ClearAll(true);  // a slot defined again starts over
  int named = 0;
  ForEachNamedPrimitive(value, [&](CollisionBodyPrimitive* body) {
    AddCopy(collision, *body);
    ++named;
  });
  // Named primitives take precedence; the collision mesh of the same name is used only when there
  // are none.
  if (named == 0) {
    auto* mesh = new ChunkBodyMesh(CollisionMesh::Find(VekHash(value).Get()), value,
                                   gMatrixIdentity, 0);
    if (!collision.AddBody(mesh)) delete mesh;
  }

  // Opens the emitter lists. Until the first model sets these to 0 they are -1 and emitter keys
  // are ignored; selecting another slot does not rewind them, only a model does.
  sTrailIndex = 0;
  sSmokeIndex = 0;
}

void EntityGeometryClass::SetChunkProperty(int slot, uint32_t hash, const char* value) {
  ChunkDescriptor& chunk = mChunks[slot];
  using entity_detail::SetFloat;
  switch (hash) {
    case kChunkModel: SetChunkModel(slot, value); return;
    case kChunkStartJoint: mChunkStartJoint[slot] = VekTEMPHash(value); return;
    case kChunkSpeed: SetFloat(value, mChunkSpeed[slot]); return;
    case kChunkInheritVelocity: SetFloat(value, mChunkInherit[slot]); return;
    case kChunkUpwardBias: SetFloat(value, mChunkUpwardBias[slot]); return;
    case kChunkKind: {
      const uint32_t key = VekHash(value).Get();
      // Set before the search, so an unknown name also overwrites the earlier kind.
      chunk.kind = ChunkDescriptor::kSimpleRigid;
      for (const KindName& k : kKindNames) {
        if (k.hash == key) chunk.kind = k.kind;
      }
      return;
    }
    case kChunkSpin: {
      const char* text = value;
      // Starts from the present spin, so a line with fewer than three numbers changes only the
      // leading components.
      VekVector3 spin = chunk.spin;
      for (int i = 0; i < 3 && entity_detail::ReadFloat(text, spin[i]); ++i) {}
      chunk.spin = spin;
      return;
    }
    case kChunkBounceAllowance: {
      const char* text = value;
      int n = 0;
      // Keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
      if (entity_detail::ReadDecimal(text, n)) chunk.bounceAllowance = uint8_t(n & 0xFF);
      return;
    }
    case kChunkGroundEffect: chunk.groundEffect = VekHash(value).Get(); return;
    case kChunkRestitution: SetFloat(value, chunk.restitution); return;
    case kChunkFriction: SetFloat(value, chunk.friction); return;
    case kChunkRollingFriction: SetFloat(value, chunk.rollingFriction); return;
    case kChunkCrushSpeed: SetFloat(value, chunk.crushSpeed); return;
    case kChunkRestLifetime: SetFloat(value, chunk.restLifetime); return;
    case kChunkLinearDrag: SetFloat(value, chunk.linearDrag); return;
    case kChunkAngularDrag: SetFloat(value, chunk.angularDrag); return;
    case kChunkImpactSound: chunk.impactSound.SetID(value); return;
    case kChunkRollingSound: chunk.rollingSound.SetID(value); return;
    case kChunkTrailEmitter:
      // The index moves on after the store, so it points past the newest emitter, and a joint key
      // goes to index - 1. Emitter, joint, emitter puts the joint on trail 0 and leaves the index
      // at 2. Smoke works the same way with its own index.
      if (sTrailIndex >= 0 && sTrailIndex < ChunkDescriptor::kEmitterCount) {
        chunk.trails[sTrailIndex++] = VekHash(value).Get();
      }
      return;
    case kChunkTrailJoint:
      if (sTrailIndex > 0) chunk.trailJoints[sTrailIndex - 1] = VekTEMPHash(value);
      return;
    case kChunkSmokeEmitter:
      if (sSmokeIndex >= 0 && sSmokeIndex < ChunkDescriptor::kEmitterCount) {
        chunk.smokes[sSmokeIndex++] = VekHash(value).Get();
      }
      return;
    case kChunkSmokeJoint:
      if (sSmokeIndex > 0) chunk.smokeJoints[sSmokeIndex - 1] = VekTEMPHash(value);
      return;
    default: return;
  }
}

void EntityGeometryClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kGeometryName: SetGeometryName(value); return;
    case kTerrainCollisionPrim: AddPrimitive(kMaskTerrain, value); return;
    case kStaticCollisionPrim: AddPrimitive(kMaskStatic, value); return;
    case kRigidCollisionPrim: AddPrimitive(kMaskRigid, value); return;
    case kSoftCollisionPrim: AddPrimitive(kMaskSoft, value); return;
    case kOrdnanceCollisionPrim: AddPrimitive(kMaskOrdnance, value); return;
    case kTargetableCollisionPrim: AddPrimitive(kMaskTargetable, value); return;
    case kTerrainCollision: AddBodyMask(kMaskTerrain, value); return;
    case kBuildingCollision: AddBodyMask(kMaskStatic, value); return;
    case kVehicleCollision: AddBodyMask(kMaskRigid, value); return;
    case kSoldierCollision: AddBodyMask(kMaskSoft, value); return;
    case kOrdnanceCollision: AddBodyMask(kMaskOrdnance, value); return;
    case kTargetableCollision: AddBodyMask(kMaskTargetable, value); return;
    case kCollisionFlag0: entity_detail::SetFlag(value, mCollisionModel.mOwnerFlag0); return;
    case kCollisionFlag1: entity_detail::SetFlag(value, mCollisionModel.mOwnerFlag1); return;
    case kGeometryType: {
      const size_t n = std::strlen(value);
      // The comparison covers only the length of the value, so a shortened word such as "dyn" or
      // "S" is accepted. An empty value would match "dynamic" at length 0, hence the early return.
      if (n == 0) return;
      if (strncasecmp(value, "dynamic", n) == 0) mDynamic = true;
      else if (strncasecmp(value, "static", n) == 0) mDynamic = false;
      return;
    }
    case kBodyDamageMultiplier: {
      char bodyName[kWordSize] = {};
      const char* text = value;
      float multiplier = 1.0f;
      if (ReadWord(text, bodyName)) entity_detail::ReadFloat(text, multiplier);
      const int body = mCollisionModel.GetMaskId(VekHash(bodyName).Get());
      // A multiplier of 1.0 needs no record, since GetDamageMultiplier answers 1.0 without one.
      // The body is looked up in the collision model, so it must have been added before this
      // property.
      if (mDamageMultiplierCount < kMaxDamageMultipliers && body >= 0 && multiplier != 1.0f) {
        mDamageMultipliers[mDamageMultiplierCount++] = {body, multiplier};
      }
      sPendingLight = VekHash(value).Get();
      return;
    }
    case kAttachedLight: sPendingLight = VekHash(value).Get(); return;
    case kAttachedLightJoint:
      // The joint completes the pair with the light named last. That light stays pending, so two
      // joints in a row attach it twice; joints beyond kMaxLights are ignored.
      if (mEffectOwner.count < EffectOwner::kMaxLights) {
        mEffectOwner.bones[mEffectOwner.count] = VekTEMPHash(value);
        mEffectOwner.lights[mEffectOwner.count] = sPendingLight;
        ++mEffectOwner.count;
      }
      return;
    case kChunkSelect: {
      const uint32_t key = VekHash(value).Get();
      // Deselects first, so after an unknown slot name the debris keys that follow are dropped
      // instead of changing the slot selected before.
      sCurrentChunk = -1;
      for (const SlotName& s : kSlotNames) {
        if (s.hash == key) sCurrentChunk = s.slot;
      }
      return;
    }
    default: break;
  }
  if (IsChunkKey(hash)) {
    // Per-slot keys change nothing while no slot is selected.
    if (sCurrentChunk >= 0) SetChunkProperty(sCurrentChunk, hash, value);
    return;
  }
  // The first class that accepts the key ends the search, so a key known to both foley classes
  // reaches only the collidee.
  if (mFoleyCollidee.SetProperty(hash, value)) return;
  if (mFoleyCollider.SetProperty(hash, value)) return;
  GameObjectClass::SetProperty(hash, value);
}

// Appends without the checks of the property path: a body already listed gets a second record,
// which GetDamageMultiplier never reaches.
bool EntityGeometryClass::AddDamageMultiplier(int body, float multiplier) {
  if (mDamageMultiplierCount >= kMaxDamageMultipliers) return false;
  mDamageMultipliers[mDamageMultiplierCount++] = DamageMultiplier{body, multiplier};
  return true;
}
