/*
 * Sizes each proxy's scene sphere around the shadow of its model and keeps the proxies on a doubly
 * linked list. BuildData works out length, centre and radius, which Render later passes to the
 * visibility test. AddToScene2 and RemoveFromScene2 walk the list and change scene state, not
 * membership.
 */
#include "render/VuvShadowProxy.h"

#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvStencilShadow.h"

VuvShadowProxy::~VuvShadowProxy() { Unlink(); }

float VuvShadowProxy::ShadowLength(float t, float height, const VekVector3& sun) {
  // A t of 1 means no ground was met, so the height decides: height 6 with sun.y -0.75 gives 10 +
  // 8 = 18. At -0.5 both formulas agree, and the second keeps a low sun from stretching the shadow
  // without bound.
  if (t == 1.0f) return sun.y < -0.5f ? 10.0f + height / -sun.y : 2.0f * height + 10.0f;
  // 500 is the ray length BuildData uses, so t = 0.1 gives 50 plus 2 to pass the ground.
  return 500.0f * t + 2.0f;
}

void VuvShadowProxy::BuildData(const VuvModel* model, const VekMatrix& world, float, const VekVector3&) {
  if (model == nullptr || !model->HasStencilShadow()) return;
  const VekVector3 s = VuvRenderer::GetSunlightDirection();
  const VekVector3& min = model->GetBoxMin();
  const VekVector3& max = model->GetBoxMax();
  float t = 0.0f;
  for (int i = 0; i < 8; ++i) {
    // Bits 4, 2 and 1 of i select max x, y and z: i = 5 is (max.x, min.y, max.z).
    const VekVector3 corner((i & 4) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 1) ? max.z : min.z);
    const VekVector3 c = world.ApplyTransform(corner);
    const float r = s_terrainRayHit ? s_terrainRayHit(c, c + s * 500.0f, 0.05f, 5.0f) : 1.0f;
    if (r <= 1.0f && r > t) t = r;
  }
  mLength = ShadowLength(t, max.y - min.y, s);
  mCentre = world.ApplyTransform((min + max) * 0.5f);
  mRadius = Length((max - min) * 0.5f);
  SetRenderPos(mCentre + s * (mLength / 2.0f));
  // With length 40 and radius 5, the sphere sits 20 along the sun with radius 25.
  SetRenderRadius(mLength / 2.0f + mRadius);
  m_uiRenderFlags &= ~SCENEOBJECT_ORIENTEDBOX;
  Activate();
  mModel = model;
  mMatrix = &world;
  // Built again (a building killed or respawned): listed once, at the end.
  Unlink();
  Link();
}

void VuvShadowProxy::Render(uint8_t, float, uint32_t flags) {
  if (!VuvStencilShadow::GetShadowEnable() || (flags & 0x200000) != 0) return;
  if (mModel == nullptr || mModel->GetStencilShadow() == nullptr) return;
  const int v = VuvStencilShadow::ShadowVolumeVisibilityTest(mCentre, mRadius, mLength);
  if (v == 0) return;
  VuvRenderer::SetStencilShadowZFail(v == 2);
  VuvRenderer::SetStencilShadowLength(mLength);
  mModel->GetStencilShadow()->Render(mMatrix, nullptr, nullptr, true);
  VuvRenderer::SetStencilShadowZFail(true);
}

void VuvShadowProxy::Link() {
  mPrevItem = s_last;
  mNextItem = nullptr;
  if (s_last != nullptr) s_last->mNextItem = this;
  else s_first = this;
  s_last = this;
  mListed = true;
}

void VuvShadowProxy::Unlink() {
  // An unlisted proxy has two null links; going on would null s_first and s_last and lose the
  // list.
  if (!mListed) return;
  if (mPrevItem != nullptr) mPrevItem->mNextItem = mNextItem;
  else s_first = mNextItem;
  if (mNextItem != nullptr) mNextItem->mPrevItem = mPrevItem;
  else s_last = mPrevItem;
  mNextItem = mPrevItem = nullptr;
  mListed = false;
}

void VuvShadowProxy::Reset() {
  while (s_first != nullptr) s_first->Unlink();
}

void VuvShadowProxy::AddToScene2() {
  for (VuvShadowProxy* p = s_first; p != nullptr; p = p->mNextItem) p->Activate();
}

void VuvShadowProxy::RemoveFromScene2() {
  for (VuvShadowProxy* p = s_first; p != nullptr; p = p->mNextItem) p->Deactivate();
}

int VuvShadowProxy::GetListCount() {
  int n = 0;
  for (const VuvShadowProxy* p = s_first; p != nullptr; p = p->mNextItem) ++n;
  return n;
}
