/*
 * Turns a model block into a prop entry and builds from it what each placement needs. Read settles
 * the kind, the reach and the collision model after the last item; CreateObject then hands out a
 * pooled object that knows just its place and rotation. SetupMatrix adds height, tilt and axes
 * later, at the object's first draw, or at once for a collision object. Positions arrive in map
 * coordinates, so z is negated on entering a world matrix.
 */
#include "world/PropModel.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObjectType.h"
#include "core/VekError.h"
#include "core/VekMath.h"
#include "core/VekMemChunk.h"
#include "net/transport/NetComm.h"
#include "render/VuvModel.h"
#include "world/PropCollisionObject.h"
#include "world/PropFormat.h"
#include "world/PropGenerator.h"
#include "world/PropObject.h"
#include "world/PropPatchType.h"
#include "world/SkyDome.h"

namespace {

// The text of a Lighting item selects a word when it is a non-empty prefix of it, in any case.
bool IsPrefixOf(const char* text, const char* word) {
  const size_t n = std::strlen(text);
  if (n == 0 || n > std::strlen(word)) return false;
  for (size_t i = 0; i < n; ++i) {
    // Only the text is lowered, so word has to be passed in lower case. The cast keeps a char
    // above 127 from reaching tolower as a negative number, which is undefined.
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return true;
}

// Caps the upper end alone: 2500 becomes 1000, while zero or a negative value passes through, and
// the scenery draw takes that as no distance fade.
float ClampFade(float fade) { return fade > PropModelMesh::kMaxFade ? PropModelMesh::kMaxFade : fade; }

}  // namespace

void PropModel::ReadData(uint32_t key, int count, VekMemChunk& item) {
  if (count < 1) return;
  switch (key) {
    case propkey::kFrequency:
      propkey::ReadFinite(item, key, mFrequency);
      break;
    case propkey::kUprightness:
      propkey::ReadFinite(item, key, mUpright);
      break;
    default:
      break;
  }
}

PropModelMesh::PropModelMesh() = default;
PropModelMesh::~PropModelMesh() = default;

// Resets fields first, because an item missing from the block never writes its own. The loop
// merely collects the model hash and the class hash; choosing between them waits until the end, so
// the items may come in any order.
void PropModelMesh::Read(VekMemChunk& block) {
  mClassHash = 0;
  mModel = nullptr;
  mPatch = nullptr;
  mFadeDist = kMaxFade;
  mNearFadeDist = 0.0f;
  mScale = 1.0f;
  mColorVariation = 0.0f;
  mCollisionModel = nullptr;
  mOwnedCollision.reset();
  mDynamicLighting = false;
  uint32_t modelHash = 0;
  bool wantCollision = false;

  while (block.HasNextChild()) {
    VekMemChunk child = block.ReadNextChild();
    if (!child.IsValid()) break;
    propkey::Item item;
    if (!propkey::ReadBlockItem(child, item)) continue;
    switch (item.key) {
      case propkey::kFile: {
        modelHash = child.Read32();
        float fade = kMaxFade;
        if (item.count >= 2) propkey::ReadFinite(child, item.key, fade);
        // A patch class beats a model file whichever comes first: a class already read keeps its
        // fade here, and one read later overwrites this value.
        if (mClassHash == 0) mFadeDist = ClampFade(fade);
        break;
      }
      case propkey::kGrassPatch:
      case propkey::kLeafPatch: {
        mKind = item.key == propkey::kGrassPatch ? kPropKindGrass : kPropKindLeaf;
        mClassHash = child.Read32();
        float fade = kMaxFade;
        if (item.count >= 2) propkey::ReadFinite(child, item.key, fade);
        mFadeDist = ClampFade(fade);
        break;
      }
      case propkey::kUseCollision:
        // The item's presence is enough, its values are not read. The mesh is looked up after the
        // loop, since the model hash may still be to come.
        wantCollision = true;
        break;
      case propkey::kNearFadeDistance:
        if (item.count >= 1) propkey::ReadFinite(child, item.key, mNearFadeDist);
        break;
      case propkey::kScale:
        if (item.count >= 1) propkey::ReadFinite(child, item.key, mScale);
        break;
      case propkey::kSound: {
        mSound.SetID(child.Read32(), true);
        // A delay that is no finite number is read as none given.
        float min = 0.0f, range = 0.0f;
        // Both numbers go into locals first, so a bad second one cannot leave half a pair in the
        // model.
        if (item.count == 3 && propkey::ReadFinite(child, item.key, min) &&
            propkey::ReadFinite(child, item.key, range)) {
          mSoundDelayMin = min;
          mSoundDelayRange = range;
        } else {
          mSoundDelayMin = 0.0f;
          mSoundDelayRange = FLT_MAX;
        }
        break;
      }
      case propkey::kCollisionSound:
        mCollisionSound.SetID(child.Read32(), true);
        break;
      case propkey::kColorVariation:
        if (item.count >= 1) propkey::ReadFinite(child, item.key, mColorVariation);
        break;
      case propkey::kLighting: {
        char text[256];
        if (child.ReadString(text, sizeof text) == nullptr) {
          if (!child.Failed()) VEK_WARN("props: a Lighting text without its end within 256 bytes; ignored");
          break;
        }
        if (IsPrefixOf(text, "dynamic")) {
          mDynamicLighting = true;
        } else if (IsPrefixOf(text, "static")) {
          mDynamicLighting = false;
        }
        break;
      }
      default:
        ReadData(item.key, item.count, child);
        break;
    }
  }

  if (modelHash != 0 && mClassHash == 0) {
    mKind = kPropKindMesh;
    mModel = VuvModel::Find(modelHash);
    if (mModel == nullptr) {
      VEK_WARN("props: no model 0x%08x; its props draw nothing", modelHash);
      mMaxDist = mFadeDist;
    } else {
      // The prop is fully faded at 1.45 times its fade distance from its origin, and the scaled
      // radius is added to that. Fade 100, scale 2 and radius 3 give 145 + 6 = 151.
      mMaxDist = kFadeOutFactor * mFadeDist + mScale * mModel->GetSphereRadius();
    }
    const CollisionMesh* mesh = wantCollision ? CollisionMesh::Find(modelHash) : nullptr;
    // The drawn model is required too, because CreateCollisionObject takes its sphere and box from
    // mModel without a test of its own.
    if (mesh != nullptr && mModel != nullptr) {
      mOwnedCollision = std::make_unique<CollisionModel>();
      mOwnedCollision->AddBody(new CollisionBodyMesh(mesh, "CollisionMesh", gMatrixIdentity, 0));
      // Walkers, flyers and hovers, and ordnance, pass through scattered props.
      mOwnedCollision->SetCollisionMask(kCollisionRigid, CollisionMask(0));
      mOwnedCollision->SetCollisionMask(kCollisionOrdnance, CollisionMask(0));
      mCollisionModel = mOwnedCollision.get();
    }
  } else {
    mMaxDist = mFadeDist;
  }
}

// Without an installed hook the class counts as unknown. PatchInit runs here, before an object of
// this model can draw the patch. Clearing the hash at the end also covers a failed lookup, so it
// warns once and is not tried again.
void PropModelMesh::ResolvePatchType() {
  if (mClassHash == 0) return;
  const SkyEntityHooks* hooks = SkyEntityHooks::sInstalled;
  PropPatchType* type = hooks != nullptr && hooks->patchType != nullptr ? hooks->patchType(mClassHash) : nullptr;
  if ((mKind == kPropKindGrass || mKind == kPropKindLeaf) && type != nullptr) {
    mPatch = type;
    mPatch->PatchInit();
  } else if (mKind == kPropKindGrass || mKind == kPropKindLeaf) {
    VEK_WARN("props: class 0x%08x is no grass or leaf type; its props draw nothing", mClassHash);
  }
  mClassHash = 0;
}

PropObject* PropModelMesh::CreateObject(float x, float z, float rotation) {
  ResolvePatchType();
  PropObjectMesh* object = PropObjectMesh::Take();
  if (object == nullptr) return nullptr;
  object->mModel = this;
  object->mRotation = rotation;
  object->mMatrix = gMatrixIdentity;
  object->mMatrix.SetTranslation(VekVector3(x, 0.0f, -z));
  // Makes the first draw within reach run Setup. A reused entry would otherwise stay at height 0
  // with its previous colour.
  object->mSetUp = false;
  object->mSound.Stop(true);
  object->mSoundTimer = 0.0f;
  object->mSoundDelay = 0.0f;
  return object;
}

void PropModelMesh::SetupMatrix(VekMatrix& matrix, float rotation) const {
  VekVector3 p = matrix.GetTranslation();
  VekVector3 up(0.0f, 1.0f, 0.0f);
  if (mKind == kPropKindMesh) {
    PropGenerator::GetTerrainYAndNormal(p.x, p.z, p.y, up);
  } else {
    // A patch lies on the plane through three ground points around it, a triangle 6 m wide and 7 m
    // deep. With equal heights the cross product is (0, 42, 0), so up is +Y.
    float h0 = 0.0f, h1 = 0.0f, h2 = 0.0f;
    PropGenerator::GetTerrainY(p.x, p.z + 4.0f, h0);
    PropGenerator::GetTerrainY(p.x - 3.0f, p.z - 3.0f, h1);
    PropGenerator::GetTerrainY(p.x + 3.0f, p.z - 3.0f, h2);
    p.y = (h0 + h1 + h2) / 3.0f;
    up = Normalize(CrossProduct(VekVector3(0.0f, h0 - (h1 + h2) / 2.0f, 7.0f), VekVector3(6.0f, h2 - h1, 0.0f)));
  }
  // The blend is linear: half way between (0.6, 0.8, 0) and +Y is (0.3, 0.9, 0), shorter than one,
  // hence the Normalize for meshes below.
  if (mUpright > 0.0f) up = up * (1.0f - mUpright) + VekVector3(0.0f, 1.0f, 0.0f) * mUpright;
  if (mKind == kPropKindMesh) {
    // f is only the wanted heading; z is derived again from x and y so the axes stay at right
    // angles on a slope.
    const VekVector3 f(VekMath::Sin(rotation), 0.0f, -VekMath::Cos(rotation));
    const VekVector3 y = Normalize(up);
    const VekVector3 x = Normalize(CrossProduct(y, f));
    const VekVector3 z = CrossProduct(x, y);
    matrix = VekMatrix(x * mScale, y * mScale, z * mScale, p);
  } else {
    // Patches use neither rotation nor mScale; level ground gives the identity axes.
    const VekVector3 x = Normalize(CrossProduct(VekVector3(0.0f, 0.0f, -1.0f), up));
    const VekVector3 z = Normalize(CrossProduct(x, up));
    matrix = VekMatrix(x, up, z, p);
  }
}

void PropModelMesh::CreateCollisionObject(float x, float z, float rotation) {
  if (mCollisionModel == nullptr) return;
  if (netEnabled || (netInShell && netEnabledNext)) {
    // This changes the shared model, so its other objects stop drawing as well. The null test
    // above keeps models without collision out of it.
    mKind = kPropKindNone;  // a network game neither collides with nor draws collidable props
    return;
  }
  VekMatrix m = gMatrixIdentity;
  m.SetTranslation(VekVector3(x, 0.0f, -z));
  // Setup starts from the same translation and rotation, so the collision shape stands where the
  // prop is drawn.
  SetupMatrix(m, rotation);
  auto object = std::make_unique<PropCollisionObject>(mCollisionModel);
  object->mMatrix = m;
  object->GetGridEntry().SetCollisionCenter(m.ApplyTransform(mModel->GetSphereCentre()));
  object->GetGridEntry().SetCollisionRadius(mModel->GetSphereRadius());
  object->RecalculateAABB(object->mMatrix, mModel->GetBoxMin(), mModel->GetBoxMax());
  object->AddStaticToCollisionManager();
  // The generator owns the object from here on; the local pointer is empty afterwards.
  PropGenerator::AdoptCollisionObject(std::move(object));
}
