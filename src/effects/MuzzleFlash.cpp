/*
 * Draws each muzzle flash as a streak and a billboard, in two successive Render calls. AddFlash
 * fills the current one of two buffers; Render draws that one bright and the previous one at about
 * half alpha, then swaps them, so a flash is seen once more, fainter, before its buffer is reused.
 * Init and Destroy create and delete the shared renderer.
 */
#include "effects/MuzzleFlash.h"

#include <cmath>
#include <new>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "render/VuvCamera.h"
#include "render/VuvParticleRenderer.h"
#include "render/VuvRenderer.h"

namespace {

const uint32_t kStreakTexture = VekHash("muzzleflashstreak").Get();
const uint32_t kFlashTexture = VekHash("muzzleflash").Get();

void SubmitBoundsAround(const VekVector3& p) {
  const VekVector3 margin{50.0f, 50.0f, 50.0f};
  VuvParticleRenderer::SubmitBounds(p - margin, p + margin);
}

// Streaks seen end-on lose up to 30 % of their alpha.
float Fade(const VekMatrix& camera, const VekVector3& direction) {
  return 1.0f - 0.3f * std::fabs(DotProduct(camera.GetZAxis(), direction));
}

}  // namespace

bool MuzzleFlash::Init() {
  if (sMuzzleFlashRenderer != nullptr) return false;
  sMuzzleFlashRenderer = new (std::nothrow) MuzzleFlashRenderer();
  if (sMuzzleFlashRenderer == nullptr) return false;
  sMuzzleFlashRenderer->Activate(MuzzleFlashRenderer::kRenderOrder);
  return true;
}

bool MuzzleFlash::Destroy() {
  if (sMuzzleFlashRenderer == nullptr) return false;
  delete sMuzzleFlashRenderer;
  sMuzzleFlashRenderer = nullptr;
  return true;
}

bool MuzzleFlashRenderer::AddFlash(const Flash& flash) {
  // A full buffer refuses the flash. The owner is kept as a pointer to a position that both draws
  // read, so it must stay valid until the second.
  if (flash.owner == nullptr || mCurrentCount >= kMaxFlashes) return false;
  mFlashes[mCurrentBuffer][mCurrentCount++] = flash;
  return true;
}

void MuzzleFlashRenderer::Render(uint32_t) const {
  if (mCurrentCount == 0 && mPreviousCount == 0) return;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const VekMatrix& view = camera != nullptr ? camera->GetMatrix() : gMatrixIdentity;
  const int current = mCurrentBuffer;
  const int previous = 1 - current;
  const struct {
    int buffer;
    int count;
    float alphaScale;  // of the streak
    bool halved;       // the billboard's alpha
  } passes[] = {{current, mCurrentCount, 255.0f, false}, {previous, mPreviousCount, 128.0f, true}};

  VuvParticleRenderer::SubmitTexture(kStreakTexture, VuvBlendMode_Additive);
  for (const auto& pass : passes) {
    for (int i = 0; i < pass.count; ++i) {
      const Flash& f = mFlashes[pass.buffer][i];
      // A unit direction along the view axis fades to 0.7: int(178.5) = 178 in the first call and
      // int(89.6) = 89 in the next.
      const uint8_t alpha = static_cast<uint8_t>(static_cast<int>(Fade(view, f.direction) * pass.alphaScale));
      if (alpha == 0) continue;
      const VuvColor color(f.color, alpha);
      const VekVector3 p = *f.owner;
      SubmitBoundsAround(p);
      // The streak opens 0.15 wide, reaches streakWidth at half its length and keeps it to the
      // end.
      VuvParticleRenderer::SubmitParticle(PARTICLE_STREAK_START, p, color, 0.15f, 0.0f, -1);
      VuvParticleRenderer::SubmitParticle(PARTICLE_STREAK_POINT, p + f.direction * (f.streakLength * 0.5f), color,
                                          f.streakWidth, 0.5f, -1);
      VuvParticleRenderer::SubmitParticle(PARTICLE_STREAK_END, p + f.direction * f.streakLength, color,
                                          f.streakWidth, 1.0f, -1);
    }
  }
  // The billboards get their own loop over both buffers, so each texture is submitted once instead
  // of switching for each flash.
  VuvParticleRenderer::SubmitTexture(kFlashTexture, VuvBlendMode_Additive);
  for (const auto& pass : passes) {
    for (int i = 0; i < pass.count; ++i) {
      const Flash& f = mFlashes[pass.buffer][i];
      const VekVector3 p = *f.owner;
      SubmitBoundsAround(p);
      const VuvColor color(f.color, pass.halved ? uint8_t(f.color.a >> 1) : f.color.a);
      VuvParticleRenderer::SubmitParticle(PARTICLE_QUAD, p, color, f.size, 1.0f, -1);
    }
  }
  // The older buffer has now been drawn twice and becomes the one to fill; a zero count is enough
  // to empty it.
  mCurrentBuffer = previous;
  mPreviousCount = mCurrentCount;
  mCurrentCount = 0;
}
