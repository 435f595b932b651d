#pragma once
// VuvParticleRenderer: the particle renderer. Placeholder until the renderer is built: set-up
// logs once that it is missing; the particles submitted are kept (up to kKept, the rest
// dropped) until ClearSubmitted, so that their submitters can be checked; nothing is drawn.

#include <cstdint>

#include "core/VekVector3.h"
#include "core/VuvColor.h"

// The kind of a submitted particle; a streak is a particle of kind 4 at one end and one of
// kind 5 at the other.
enum ParticleInfoType : int32_t {
  PARTICLE_BILLBOARD = 0,
  PARTICLE_STREAK_HEAD = 4,
  PARTICLE_STREAK_TAIL = 5,
};

// How the particles of a texture blend: 0 normal, 1 additive, 2 blur.
enum VuvBlendMode : int32_t { VUV_BLEND_NORMAL = 0, VUV_BLEND_ADDITIVE = 1, VUV_BLEND_BLUR = 2 };

class VuvParticleRenderer {
 public:
  static constexpr int kKept = 4096;

  // One submitted particle with the texture and blend mode selected for it.
  struct Submitted {
    uint32_t texture;
    VuvBlendMode blend;
    ParticleInfoType kind;
    VekVector3 position;
    VuvColor color;
    float size;
    float rotation;
    int8_t flags;
  };

  static void Init();
  static void Cleanup();

  // The box of what is about to be submitted (world).
  static void SubmitBounds(const VekVector3& min, const VekVector3& max);
  // Selects the texture (name hash) and blend mode of the particles submitted next.
  static void SubmitTexture(uint32_t texture, VuvBlendMode blend);
  static void SubmitParticle(ParticleInfoType kind, const VekVector3& position, const VuvColor& color,
                             float size, float rotation, int8_t flags);

  static int SubmittedCount();
  static const Submitted& GetSubmitted(int i);
  static const VekVector3& GetBoundsMin();
  static const VekVector3& GetBoundsMax();
  static void ClearSubmitted();
};
