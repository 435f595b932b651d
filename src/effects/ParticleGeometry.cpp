// ParticleGeometry's drawing: one rebuilt particle to the billboard cache, straight to the
// particle renderer, or as a model.

#include <cmath>

#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleSystem.h"
#include "render/VuvModel.h"
#include "render/VuvParticleRenderer.h"

namespace {

// The particle renderer's record kind of each geometry type (Spark submits its own three).
constexpr uint32_t kKindOfType[] = {PARTICLE_QUAD,       PARTICLE_STREAK_POINT, PARTICLE_QUAD, PARTICLE_ATLAS_QUAD,
                                    8,                   PARTICLE_AXIS_QUAD,    PARTICLE_QUAD};
// Marks the table entry drawn as a model. Render compares against it to leave the particle
// renderer's texture and blur settings alone for such types.
constexpr uint32_t kKindModel = 8;
static_assert(sizeof(kKindOfType) / sizeof(kKindOfType[0]) == ParticleGeometry::kSpark + 1);

// box[0] is the minimum corner and box[1] the maximum. A point on a face counts as inside, and a
// coordinate that is not a number fails the test.
bool Inside(const VekVector3& p, const VekVector3* box) {
  return p.x >= box[0].x && p.y >= box[0].y && p.z >= box[0].z && p.x <= box[1].x && p.y <= box[1].y &&
         p.z <= box[1].z;
}

}  // namespace

// Relies on the size multiplier, level of detail and box that ParticleSystem::PrepareForRender
// left for this instance. Although const, it clears setupPending, so the order of calls matters.
void ParticleGeometry::Render(const Particle& particle, bool last) const {
  // A transparent streak point is not skipped here, since it may be the one that opens or closes
  // the trail.
  if (type != kStreak && !(particle.color.a > 0.0f)) return;
  if (type == kParticle && particle.size < ParticleSystem::GetMinParticleSize()) return;

  uint32_t kind = (type >= 0 && type <= kSpark) ? kKindOfType[type] : PARTICLE_QUAD;
  if (type == kStreak && last) kind = PARTICLE_STREAK_END;
  const VuvBlendMode blend = static_cast<VuvBlendMode>(blendMode);
  // Runs for the first particle that passes the tests above, so an emitter whose particles all
  // fail them changes no texture.
  if (setupPending) {
    if (kind != kKindModel) {
      if (type == kParticle) {
        ParticleSystem::SetupParticleCache(nameHash, blend, blurLength, blurStepCount);
      } else {
        // The flush submits the cache's own texture, so it must come before SubmitTexture or it
        // would replace the one set here.
        ParticleSystem::FlushParticleCache();
        VuvParticleRenderer::SubmitTexture(nameHash, blend);
        VuvParticleRenderer::SetBlurParams(blurLength, blurStepCount);
      }
    }
    setupPending = false;
    // The first point of a trail opens it; a trail of one particle draws nothing.
    if (kind == PARTICLE_STREAK_POINT) kind = PARTICLE_STREAK_START;
    if (kind == PARTICLE_STREAK_END) return;
  }

  VuvColorValue color = particle.color;
  const float alpha = particle.color.a;
  // Averages alpha with 1 - (1 - alpha)^2, which lifts the middle and keeps 0 and 1: 0.5 gives
  // (0.5 + 0.75) / 2 = 0.625. Blur then doubles that to 1.25, capped at 1.
  color.a = (alpha + 1.0f - (1.0f - alpha) * (1.0f - alpha)) * 0.5f;
  if (blendMode == kBlur) color.a = std::fmin(color.a * 2.0f, 1.0f);
  if (type != kStreak) color.a *= ParticleSystem::GetLodAlpha(particle.lodGroup);
  // Reads the untouched particle.color, because the outputs overwrite the copy.
  if (particle.hsv) HSVtoRGB(&color.r, &color.g, &color.b, particle.color.r, particle.color.g, particle.color.b);

  if (!Inside(particle.position, ParticleSystem::GetBoundingBox())) return;

  // Kept for the model path, which takes its colour in the normal channel order.
  const VuvColorValue straight = color;
  if (ParticleSystem::ReversedColorBytes()) color = {straight.a, straight.b, straight.g, straight.r};

  const float multiplier = ParticleSystem::GetSizeMultiplier();
  // 0xff, meaning no frame, becomes -1, the same value FlushParticleCache passes.
  const signed char frame = static_cast<signed char>(particle.frame);
  switch (type) {
    // Three streak records run from the tail to the particle. With speed 10, sparkLength 0.1 and
    // multiplier 1.3 they lie 1.3, 0.65 and 0 units behind it. The argument that holds the
    // rotation elsewhere carries 0, 0.5 and 1 here.
    case kSpark: {
      const float size = particle.size * multiplier;
      const VekVector3 v = particle.velocity * (sparkLength * multiplier);
      const VuvColor bytes = static_cast<VuvColor>(color);
      VuvParticleRenderer::SubmitParticle(PARTICLE_STREAK_START, particle.position - v, bytes, size, 0.0f, frame);
      VuvParticleRenderer::SubmitParticle(PARTICLE_STREAK_POINT, particle.position - v * 0.5f, bytes, size, 0.5f,
                                          frame);
      VuvParticleRenderer::SubmitParticle(PARTICLE_STREAK_END, particle.position, bytes, size, 1.0f, frame);
      break;
    }
    case kGeometry: {
      if (model == nullptr || particle.record == nullptr) break;
      const float c = std::cos(particle.rotation), s = std::sin(particle.rotation);
      const float size = particle.size;
      // A turn about Y, in radians, with uniform scale: each axis vector has length size. The
      // billboard size multiplier is not applied to models.
      const VekMatrix local({size * c, 0.0f, -size * s}, {0.0f, size, 0.0f}, {size * s, 0.0f, size * c},
                            gVectorZero);
      VekMatrix world = local * particle.record->mMatrix;
      // The position is already in world space, so it replaces the translation that came with the
      // record's matrix.
      world.SetTranslation(particle.position);
      const uint32_t flags = blendMode == kAdditive ? 0x800001u : blendMode == kBlur ? 0x41u : 0x1u;
      model->Render(world, nullptr, static_cast<VuvColor>(straight), flags, nullptr);
      break;
    }
    case kParticle:
      ParticleSystem::CacheParticle(particle.position, color, particle.size * multiplier, particle.rotation);
      break;
    default:
      VuvParticleRenderer::SubmitParticle(static_cast<ParticleInfoType>(kind), particle.position,
                                          static_cast<VuvColor>(color), particle.size * multiplier,
                                          particle.rotation, frame);
      break;
  }
}
