/*
 * Simulates one particle set per dust type and keeps the types and effects in two shared lists.
 * Properties are set first; Init then allocates the particles, derives the radius and starts the
 * frame task, which ages the particles and respawns those that end. Drawing goes through the
 * render data's current primitive, so any number of instances costs one simulation. Reset and
 * CreateClient walk the lists to tear the types down or to move them into the client world.
 */
#include "world/entities/DustEffectClass.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/VekError.h"
#include "core/VekRandom.h"
#include "entity/PropertyValue.h"
#include "view/CameraManager.h"
#include "world/ClientWorld.h"
#include "world/entities/DustEffect.h"
#include "world/entities/DustEffectRenderData.h"
#include "world/entities/GrassPatchClass.h"
#include "world/entities/PatchRenderable.h"

VekList<DustEffectClass> DustEffectClass::sDustEffectClasses;
VekList<DustEffect> DustEffectClass::sDustEffects;

namespace {

constexpr int kHookOrder = 10000;

float Roll() { return VekRandom::GetGlobalFloat(); }

// A vector from a box: the first draw goes to z, the second to y, the third to x.
VekVector3 FromBox(const VekVector3& lo, const VekVector3& hi) {
  // Separate statements fix the order of the draws; as constructor arguments they would be
  // evaluated in an unspecified order.
  const float rz = Roll();
  const float ry = Roll();
  const float rx = Roll();
  return VekVector3(lo.x + rx * (hi.x - lo.x), lo.y + ry * (hi.y - lo.y),
                    lo.z + rz * (hi.z - lo.z));
}

// "%f %f %f": the components that parse are set.
void ReadVector(const char* text, VekVector3& v) {
  using entity_detail::ReadFloat;
  // Stops at the first component that fails, so the later ones keep their earlier values.
  if (ReadFloat(text, v.x) && ReadFloat(text, v.y)) ReadFloat(text, v.z);
}

const VekMatrix& FirstViewCamera() {
  return CameraManager::Instance().GetViewCamera(0).GetMatrix();
}

}  // namespace

DustEffectClass::DustEffectClass(uint32_t typeId)
    : EntityClass(typeId), Renderable(RENDERABLE_PHASE_PRE_NEAR) {
  sDustEffectClasses.Add(&mClassNode, this);
}

DustEffectClass::~DustEffectClass() {
  delete[] mParticles;
  DestroyRenderData();
}

EntityClass* DustEffectClass::Derive(uint32_t typeId) {
  return new (std::nothrow) DustEffectClass(typeId);
}

Entity* DustEffectClass::Build(const EntityDesc& desc) {
  // Init must come before the effect is made, because the effect's constructor copies the radius
  // that Init computes.
  if (!Init()) return nullptr;
  return new (std::nothrow) DustEffect(this, desc.matrix);
}

void DustEffectClass::SetProperty(uint32_t hash, const char* value) {
  using entity_detail::ReadInteger;
  using entity_detail::SetFloat;
  switch (hash) {
    case kParticleCount: {
      const char* text = value;
      int n = 0;
      // Split screen shares the count between the views; 16-bit indices bound it.
      if (ReadInteger(text, n)) {
        mNumParticles = GrassPatchClass::ClampParticleCount(GrassPatchClass::PerView(n),
                                                            "dust effect type");
      }
      break;
    }
    case kSpawnMin: ReadVector(value, mSpawnMin); break;
    case kSpawnMax: ReadVector(value, mSpawnMax); break;
    case kVelocityMin: ReadVector(value, mVelocityMin); break;
    case kVelocityMax: ReadVector(value, mVelocityMax); break;
    case kMinSize: SetFloat(value, mSizeMin); break;
    case kMaxSize: SetFloat(value, mSizeMax); break;
    case kLifeMin: SetFloat(value, mLifeMin); break;
    case kLifeMax: SetFloat(value, mLifeMax); break;
    case kAlpha: SetFloat(value, mMaxAlpha); break;
    case kMinDistance: SetFloat(value, mMinDistance); break;
    case kRenderDistance: SetFloat(value, mMaxDistance); break;
    case kTexture: mTexture = VekHash(value).Get(); break;
    case kInnerRadius: SetFloat(value, mFadeStartRadius); break;
    case kOuterRadius: SetFloat(value, mFadeEndRadius); break;
    case kVerticalScale: SetFloat(value, mVerticalScale); break;
    case kFollowCameraDistance: SetFloat(value, mFollowCameraDistance); break;
    case kSpawnSound: mSpawnSound.SetID(value); break;
    default: EntityClass::SetProperty(hash, value); break;
  }
}

bool DustEffectClass::Init() {
  // The particle array doubles as the mark that Init has run. From here on mNumParticles is the
  // array's length, which Update and the render data rely on.
  if (mParticles != nullptr) return true;
  if (mNumParticles < 1) return false;
  mParticles = new (std::nothrow) DustParticle[size_t(mNumParticles)];
  if (mParticles == nullptr) return false;
  // The first generation is spread over its lives and starts visible.
  for (int32_t i = 0; i < mNumParticles; ++i) {
    DustParticle& p = mParticles[i];
    SpawnParticle(p);
    p.mLife *= Roll();
    p.mAlpha = mMaxAlpha;
  }
  // Half the largest sprite plus the farthest a particle can drift. With the defaults: 7.5 + 28.3
  // (the box corner) + 3 s * 4.36 m/s, about 48.9 m. With a fade radius set, the outer radius
  // takes the place of the drift, since particles beyond it respawn.
  mRadius = mSizeMax / 2.0f;
  if (mFadeStartRadius <= 0.0f) {
    mRadius += std::max(Length(mSpawnMin), Length(mSpawnMax)) +
               mLifeMax * std::max(Length(mVelocityMin), Length(mVelocityMax));
  } else {
    mRadius += mFadeEndRadius;
  }
  // Needs the final particle count, because the render data sizes its sorting heap from it.
  CreateRenderData();
  ActivateThread(0, kThreadFrame);
  Renderable::Activate(kHookOrder);
  return true;
}

void DustEffectClass::SpawnParticle(DustParticle& p) const {
  p.mPosition = FromBox(mSpawnMin, mSpawnMax);
  // In follow mode the box is laid out along the camera's right and its flattened forward axis,
  // and y stays the box's own height. Looking level down negative z with a follow distance of 10,
  // a drawn (2, 1, 5) lands at (2, 1, -15).
  if (IsFollowing()) {
    const VekMatrix& camera = FirstViewCamera();
    VekVector3 forward = -camera.GetZAxis();
    forward.y = 0.0f;
    const VekVector3 placed = camera.GetXAxis() * p.mPosition.x +
                              forward * (p.mPosition.z + mFollowCameraDistance);
    p.mPosition = VekVector3(placed.x, p.mPosition.y, placed.z);
  }
  p.mRed = p.mGreen = p.mBlue = 1.0f;
  p.mAlpha = 0.0f;
  p.mAge = 0.0f;
  p.mVelocity = FromBox(mVelocityMin, mVelocityMax);
  p.mSize = mSizeMin + Roll() * (mSizeMax - mSizeMin);
  p.mLife = mLifeMin + Roll() * (mLifeMax - mLifeMin);
  if (mSpawnSound.GetID() != 0) {
    VekVector3 at;
    if (SoundPosition(p.mPosition, at)) mSpawnSound.Play(&at, nullptr, false, false);
  }
}

// Many effects can share one particle, yet a spawn makes one sound, so the first listed effect of
// this type stands for them all.
bool DustEffectClass::SoundPosition(const VekVector3& particle, VekVector3& out) const {
  for (const DustEffect* effect : sDustEffects) {
    if (effect->GetClass() != this) continue;
    VekMatrix m = effect->GetMatrix();
    if (IsFollowing()) {
      const VekVector3 eye = FirstViewCamera().GetTranslation();
      // The effect's own translation was left by whichever camera drew it last; the copy takes the
      // first view's, which the particles are simulated around.
      m.SetTranslation(VekVector3(eye.x, m.GetTranslation().y, eye.z));
    }
    out = m.ApplyTransform(particle);
    return true;
  }
  return false;
}

bool DustEffectClass::Update(float dt) {
  VekVector3 offset(0.0f, 0.0f, 0.0f);
  if (IsFollowing()) {
    const VekVector3 eye = FirstViewCamera().GetTranslation();
    // Positions are relative to the camera, so its movement is subtracted: when it moves 2 m along
    // x, the particles shift by -2 and stay put in the world.
    offset = mPrevCameraPos - eye;
    // A jump (a cut, a respawn) carries the particles along instead of leaving them behind.
    if (SquaredLength(offset) > 100.0f) offset = VekVector3(0.0f, 0.0f, 0.0f);
    mPrevCameraPos = eye;
  }
  for (int32_t i = 0; i < mNumParticles && mParticles != nullptr; ++i) {
    // A particle that ends is replaced in its slot within the same frame, so the count stays
    // constant.
    if (!UpdateParticle(mParticles[i], dt, offset)) SpawnParticle(mParticles[i]);
  }
  return true;
}

bool DustEffectClass::UpdateParticle(DustParticle& p, float dt, const VekVector3& offset) const {
  p.mAge += dt;
  p.mLife -= dt;
  if (p.mLife < 0.0f) return false;
  p.mPosition = p.mPosition + p.mVelocity * dt + offset;
  // Age in seconds serves as the fade-in: with a maximum of 0.5, full alpha is reached half a
  // second after the spawn.
  p.mAlpha = std::min(p.mAge, mMaxAlpha);
  if (p.mLife < 1.0f) p.mAlpha = p.mAlpha * p.mLife * mMaxAlpha;
  if (mFadeStartRadius > 0.0f) {
    const float d = std::sqrt(p.mPosition.x * p.mPosition.x + p.mPosition.z * p.mPosition.z);
    if (d > mFadeStartRadius) {
      // Past the outer radius the particle respawns. This also keeps the division below from
      // meeting zero, as it is reached only when the outer radius exceeds the inner one. With
      // radii 20 and 30, a distance of 25 halves the alpha; height does not count.
      if (d > mFadeEndRadius) return false;
      p.mAlpha *= 1.0f - (d - mFadeStartRadius) / (mFadeEndRadius - mFadeStartRadius);
    }
  }
  return true;
}

void DustEffectClass::Render(const VekMatrix& matrix, float alpha, uint32_t) const {
  // The primitive is null before the first build and after a reflection pass, and then nothing is
  // drawn.
  if (mRenderData == nullptr || mRenderData->GetPrimitive() == nullptr) return;
  const VuvColor color(255, 255, 255, uint8_t(int32_t(alpha * 255.0f)));
  // The instance's flags stay with it: the particles draw with none.
  PatchRenderable::Draw(mRenderData->GetPrimitive(), mRenderData->GetShader(), matrix, color, 0);
}

void DustEffectClass::CreateRenderData() {
  if (mRenderData == nullptr) mRenderData = new (std::nothrow) DustEffectRenderData(this);
}

void DustEffectClass::DestroyRenderData() {
  delete mRenderData;
  mRenderData = nullptr;
}

void DustEffectClass::Reset() {
  // Types and effects go with the state's heap; what they hold of the global one goes here.
  for (DustEffectClass* type : sDustEffectClasses) {
    type->DestroyRenderData();
    delete[] type->mParticles;
    // Cleared so that a later destructor does not free the array twice and Update finds nothing to
    // step.
    type->mParticles = nullptr;
    type->DeactivateThread();
    type->Renderable::Deactivate();
  }
  sDustEffectClasses.Clear();
  sDustEffects.Clear();
}

void DustEffectClass::CreateClient() {
  // Effects leave their present world before Enter switches to the client one, and are activated
  // again inside it. The types below follow the same order.
  for (DustEffect* effect : sDustEffects) effect->Deactivate();
  ClientWorld::Enter();
  for (DustEffect* effect : sDustEffects) effect->Activate();
  ClientWorld::Leave();
  for (DustEffectClass* type : sDustEffectClasses) {
    // A type without particles has not been through Init, so it has no hook or task to move.
    if (type->mParticles == nullptr) continue;
    type->Renderable::Deactivate();
    type->DeactivateThread();
  }
  ClientWorld::Enter();
  for (DustEffectClass* type : sDustEffectClasses) {
    if (type->mParticles == nullptr) continue;
    type->Renderable::Activate(kHookOrder);
    type->ActivateThread(0, kThreadFrame);
  }
  ClientWorld::Leave();
}
