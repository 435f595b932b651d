/*
 * Keeps a fixed array of debris pieces and the sphere they are placed and drawn by. AddChunk fills
 * the first free slot and refits the sphere at once; the manager's Update refits it on turns in
 * which a piece was moving. Whether a slot is in use is asked of the piece itself, so no count is
 * kept here, and both fitting and drawing skip dead slots.
 */
#include "entity/ChunkCluster.h"

#include <algorithm>
#include <iterator>

#include "core/VekByte.h"
#include "entity/GameModel.h"
#include "entity/LodData.h"
#include "entity/StencilShadow.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvStencilShadow.h"

ChunkCluster::ChunkCluster() : VuvSceneObject(&noloddata) {
  SetRenderRadius(1.0f);
  for (int i = 0; i < kChunkCount; ++i) mChunks[i].SetOwner(this, i);
}

ChunkCluster::~ChunkCluster() = default;

bool ChunkCluster::HasLiveChunk() const {
  return std::any_of(std::begin(mChunks), std::end(mChunks),
                     [](const Chunk& c) { return c.IsLive(); });
}

bool ChunkCluster::HasLiveStaticChunk() const {
  return std::any_of(std::begin(mChunks), std::end(mChunks), [](const Chunk& c) {
    return c.IsLive() && c.GetKind() == ChunkDescriptor::kStatic;
  });
}

void ChunkCluster::AddChunk(const ChunkDescriptor& d) {
  for (Chunk& chunk : mChunks) {
    if (chunk.IsLive()) continue;
    chunk.SetData(d);
    RecalculateCenterAndRadius();
    return;
  }
}

void ChunkCluster::ClearChunks() {
  Deactivate();
  for (Chunk& chunk : mChunks) chunk.ClearAll();
}

// Works in two passes because the reach of a piece can only be measured once the mean of the
// collision centres is known. Two pieces of radius 1 at x = 0 and x = 10 give centre 5 and reach 5
// + 1 + 1 = 7.
void ChunkCluster::RecalculateCenterAndRadius() {
  VekVector3 sum{0.0f, 0.0f, 0.0f};
  int live = 0;
  for (const Chunk& chunk : mChunks) {
    if (!chunk.IsLive()) continue;
    sum += chunk.GetGridEntry().GetCollisionCenter();
    ++live;
  }
  if (live == 0) return;
  const VekVector3 centre = sum / static_cast<float>(live);
  float radius = 0.0f;
  for (Chunk& chunk : mChunks) {
    if (!chunk.IsLive()) continue;
    const float reach =
        Length(chunk.GetGridEntry().GetCollisionCenter() - centre) + chunk.GetRadius() + 1.0f;
    // Two pieces 300 apart each reach at least 151 from their middle, so both are cleared and the
    // radius ends at 0.
    if (reach > kMaxReach) {
      chunk.ClearAll();
    } else {
      radius = std::max(radius, reach);
    }
  }
  SetRenderRadius(radius);
  SetRenderPos(centre);
}

void ChunkCluster::Render(uint8_t level, float alpha, uint32_t flags) {
  // Debris near the camera casts its stencil shadow along the sun.
  constexpr float kShadowReachSquared = 800.0f;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera != nullptr && VuvStencilShadow::GetShadowEnable()) {
    float nearDist = 0.0f, farDist = 0.0f, width = 0.0f, height = 0.0f;
    camera->GetFrustum(nearDist, farDist, width, height);
    const VekMatrix& view = camera->GetMatrix();
    // Measured from the point nearDist along the camera's negative Z axis, not from the camera
    // itself. The limit of 800 is a squared length, about 28 units.
    const VekVector3 q = GetRenderPos() - view.GetTranslation() + view.GetZAxis() * nearDist;
    if (SquaredLength(q) < kShadowReachSquared) {
      flags |= kFlagStencilShadow;
      entity_detail::CastSunStencilShadow(GetRenderPos(), GetRenderRadius(), nullptr);
    }
  }
  for (const Chunk& chunk : mChunks) {
    if (!chunk.IsLive() || !chunk.GetModel()) continue;
    float a = alpha * 255.0f;
    const float lifetime = chunk.GetLifetime();
    const float t = chunk.GetRestTimer();
    // The last seconds of a piece's life fade it out, a resting one's or, with the endless
    // allowance, a moving one's.
    if (t > lifetime - Chunk::kFadeTime) a *= (lifetime - t) * 0.5f;
    VuvColor colour = VuvColor::WHITE;
    colour.a = vek::ClampedByte(a);
    chunk.GetModel()->Render(level, 1.0f, chunk.GetMatrix(), chunk.GetPose(), colour, flags,
                             nullptr);
  }
}
