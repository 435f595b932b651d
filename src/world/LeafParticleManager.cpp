/*
 * Hands out, updates and restarts the leaves of a fixed pool, and blows gusts past the cameras.
 * Each frame Update moves the active leaves and sets the cursor on an inactive one if there is
 * one, then counts towards the next gust. SendGust takes its leaves through the same GetFreeLeaf
 * that outside callers use, so both share one cursor. CreateClient moves a running manager, so it
 * has an effect only after Create.
 */
#include "world/LeafParticleManager.h"

#include <algorithm>

#include "collision/CollisionManager.h"
#include "collision/CollisionObjectType.h"
#include "core/VekRandom.h"
#include "view/CameraManager.h"
#include "world/ClientWorld.h"
#include "world/FogCloudWind.h"
#include "world/VuvTerrain.h"

LeafParticleManager* LeafParticleManager::sInstance = nullptr;

LeafParticleManager::LeafParticleManager() : mNextFree(&mLeaves[0]) {}

LeafParticleManager::~LeafParticleManager() { DeactivateThread(); }

bool LeafParticleManager::Create() {
  if (sInstance != nullptr) return false;
  sInstance = new LeafParticleManager();
  sInstance->ActivateThread(0, kThreadFrame);
  return true;
}

bool LeafParticleManager::Destroy() {
  if (sInstance == nullptr) return false;
  delete sInstance;
  sInstance = nullptr;
  return true;
}

bool LeafParticleManager::CreateClient() {
  if (sInstance == nullptr) return true;
  FallingLeafParticle* leaves = sInstance->mLeaves;
  for (int i = 0; i < kPoolSize; ++i) {
    // Taken out here and put back below under the client world; the second pass relies on IsActive
    // staying true across Deactivate.
    if (leaves[i].IsActive()) leaves[i].Deactivate();
  }
  ClientWorld::Enter();
  for (int i = 0; i < kPoolSize; ++i) {
    if (leaves[i].IsActive()) leaves[i].Activate();
  }
  ClientWorld::Leave();
  sInstance->DeactivateThread();
  ClientWorld::Enter();
  sInstance->ActivateThread(0, kThreadFrame);
  ClientWorld::Leave();
  return true;
}

FallingLeafParticle* LeafParticleManager::GetFreeLeaf() {
  if (sInstance == nullptr) return nullptr;
  FallingLeafParticle* leaf = sInstance->mNextFree;
  for (FallingLeafParticle& other : sInstance->mLeaves) {
    if (!other.IsActive() && &other != leaf) sInstance->mNextFree = &other;
  }
  return leaf;
}

void LeafParticleManager::AddWind(const VekVector3&, const VekVector3&, float, float) {}

bool LeafParticleManager::Update(float dt) {
  if (FallingLeafParticle::InFlight() == 0) {
    // No leaf flies (the usual frame): the walk would only leave the cursor on the last leaf.
    mNextFree = &mLeaves[kPoolSize - 1];
  } else {
    for (FallingLeafParticle& leaf : mLeaves) {
      if (leaf.IsActive()) leaf.Update(dt);  // a leaf at rest has nothing to update
      if (!leaf.IsActive()) mNextFree = &leaf;
    }
  }
  mGustTimer += dt;
  if (mGustTimer > kGustInterval) {
    // 0 views count as one.
    const int views = std::max(1, CameraManager::Instance().GetNumCameras());
    for (int view = 0; view < views; ++view) {
      // The timer is cleared only when a view sends its gust, so once 30 s have passed without a
      // leaf patch in range the search repeats each frame. The loop goes on after a success: two
      // views can start 40 leaves at once.
      if (SendGust(view)) mGustTimer = 0.0f;
    }
  }
  return true;
}

bool LeafParticleManager::SendGust(int view) {
  // A still fog has no wind direction: no gust.
  const VekVector3 W = Normalize(FogCloudWind::sWind);
  if (SquaredLength(W) == 0.0f) return false;
  const VekMatrix& camera = CameraManager::Instance().GetViewCamera(view).GetMatrix();
  const VekVector3 P = camera.GetTranslation();
  const VekVector3 Z = camera.GetZAxis();
  // The box reaches 30 m ahead, along -Z, and 30 m upwind. With the camera at the origin, Z = (0,
  // 0, 1) and W = (1, 0, 0) it spans -30 to 0 in x and z, and 0 to 1024 in y.
  const VekVector3 F = P - (Z + W) * 30.0f + VekVector3(0.0f, 1024.0f, 0.0f);
  const VekVector3 lo(std::min(P.x, F.x), std::min(P.y, F.y), std::min(P.z, F.z));
  const VekVector3 hi(std::max(P.x, F.x), std::max(P.y, F.y), std::max(P.z, F.z));
  GameObject* found[1] = {nullptr};
  if (CollisionManager::GetObjectsInRect(lo, hi, found, 1, nullptr, kCollisionLeafPatch) == 0) {
    return false;
  }
  for (int i = 0; i < kGustLeaves; ++i) {
    FallingLeafParticle* leaf = GetFreeLeaf();
    if (leaf == nullptr) continue;
    // Both offsets lie between 15 and 45, so the leaves start ahead and upwind and blow across the
    // view.
    const float a = 30.0f * (VekRandom::GetGlobalFloat() - 0.5f) + 30.0f;
    const float b = 30.0f * (VekRandom::GetGlobalFloat() - 0.5f) + 30.0f;
    VekVector3 S = P - Z * b - W * a;
    S.y = VuvTerrain::GetInterpolatedHeight(S.x, S.z) + 1.0f + VekRandom::GetGlobalFloat();
    leaf->RespawnLeaf(S, nullptr, FallingLeafParticle::kGround);
    leaf->AddWindVelocity(W * 5.0f);
    leaf->SetWind(W * 5.0f);
  }
  return true;
}
