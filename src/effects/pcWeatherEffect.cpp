// The platform half of the weather: the precipitation's shader, its cell primitive and the
// sweep that draws the cell over the grid in front of the view.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/VekByte.h"
#include "core/VekHash.h"
#include "core/VekMath.h"
#include "core/VekRandom.h"
#include "effects/EffectVertexColor.h"
#include "effects/WeatherEffect.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcVuvShader.h"
#include "view/CameraManager.h"
#include "world/VuvTerrain.h"

namespace weather_draw {

// The format value selects the byte layout in PutVertex and the stride in StrideOf, so a new or
// changed format needs both updated together.
constexpr uint32_t kStreakFormat = 130;
constexpr uint32_t kStreakCompressedFormat = 4226;
constexpr uint32_t kQuadFormat = 642;
constexpr uint32_t kQuadCompressedFormat = 37506;
constexpr uint32_t kShaderFlags = 0x10004;
constexpr uint32_t kUntexturedShader = VekHash("Rain").Get();
constexpr uint32_t kTexturedShader = VekHash("Particle").Get();
// Fog-cloud tile indices stay well inside an int.
constexpr float kMaxTileIndex = 1073741824.0f;

VekVector3 Min3(const VekVector3& a, const VekVector3& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
VekVector3 Max3(const VekVector3& a, const VekVector3& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

bool Compressed(uint32_t format) { return format == kStreakCompressedFormat || format == kQuadCompressedFormat; }

// One vertex of the cell primitive: position, colour, and (quads) texture coordinates.
uint8_t* PutVertex(uint8_t* out, uint32_t format, const VekVector3& p, const VuvColor& color, float u, float v) {
  const bool quad = format == kQuadFormat || format == kQuadCompressedFormat;
  // The compressed branch encodes positions against the box last given to
  // CompressedPos::SetBoundingBox, so callers set that box before the first vertex. The returned
  // pointer lies just past the vertex, which lets calls chain; the advance of 12, 16 or 24 bytes
  // has to equal StrideOf for the same format.
  if (Compressed(format)) {
    const int16_t q[3] = {CompressedPos::Encode(p.x, 0), CompressedPos::Encode(p.y, 1), CompressedPos::Encode(p.z, 2)};
    std::memcpy(out, q, 6);
    // The two zero bytes fill the slot after the three 16-bit coordinates and put the colour at
    // offset 8.
    out[6] = out[7] = 0;
    WriteVertexColor(out + 8, color);
    if (quad) {
      const int16_t t[2] = {CompressedTexCoord::Encode(u), CompressedTexCoord::Encode(v)};
      std::memcpy(out + 12, t, 4);
      return out + 16;
    }
    return out + 12;
  }
  const float f[3] = {p.x, p.y, p.z};
  std::memcpy(out, f, 12);
  WriteVertexColor(out + 12, color);
  if (quad) {
    const float t[2] = {u, v};
    std::memcpy(out + 16, t, 8);
    return out + 24;
  }
  return out + 16;
}

// The camera-manager view drawn through this camera: its game camera's velocity.
VekVector3 CameraVelocity(const VuvCamera* camera) {
  // The view is found by comparing camera addresses, so a copy of a view's camera does not match.
  // A camera that matches no view, or a view without an active game camera, yields zero velocity,
  // and streaks then follow wind and fall speed alone.
  CameraManager& cameras = CameraManager::Instance();
  for (int i = 0; i < cameras.GetNumCameras() && i < CameraManager::kMaxViews; ++i) {
    if (&cameras.GetViewCamera(i) != camera) continue;
    const GameCamera* game = cameras.GetActiveCamera(i);
    return game != nullptr ? game->GetVelocity() : gVectorZero;
  }
  return gVectorZero;
}

}  // namespace weather_draw

namespace wd = weather_draw;

// The default case is what serves the compressed quad format, whose vertex is 16 bytes.
uint32_t PrecipitationEffect::StrideOf(uint32_t format) {
  switch (format) {
    case wd::kStreakFormat: return 16;
    case wd::kStreakCompressedFormat: return 12;
    case wd::kQuadFormat: return 24;
    default: return 16;
  }
}

// Any earlier shader is released first, so this can be called again after the type, texture or
// particle size changes. The vertex format follows the geometry mode, and Render makes the same
// choice when it builds the primitive.
void PrecipitationEffect::PlatformInit() {
  PlatformCleanup();
  const bool compressed = VuvRenderer::pcGetGeometryMode() != 0;
  if (mType == 1) {
    mShader = pcVuvShader::Create(wd::kUntexturedShader, compressed ? wd::kStreakCompressedFormat : wd::kStreakFormat, nullptr, 0,
                                  wd::kShaderFlags, VuvColor::WHITE, VuvColor::BLACK);
    if (mShader != nullptr) mShader->SetData(mParticleSize, 1.0f);
  } else {
    const uint32_t texture = mTextureHash;
    mShader = pcVuvShader::Create(wd::kTexturedShader, compressed ? wd::kQuadCompressedFormat : wd::kQuadFormat, &texture, 1,
                                  wd::kShaderFlags, VuvColor::WHITE, VuvColor::BLACK);
  }
}

void PrecipitationEffect::PlatformCleanup() {
  if (mShader != nullptr) mShader->Release();
  mShader = nullptr;
}

// Writes n particles relative to the cell's centre, two vertices each for streaks and four for
// quads, so the buffer must hold that many strides. The quad axes are the camera's own, which
// turns the quads towards the view and ties the result to the current frame.
void PrecipitationEffect::WriteVertices(uint8_t* out, int n, uint32_t format, const VekVector3& streak,
                                        const VekVector3& axisX, const VekVector3& axisY) const {
  const float h = mCellSize * 0.5f;
  const VekVector3 half(h, h, h);
  for (int i = 0; i < n; ++i) {
    const PrecipitationData& p = mParticles[size_t(i)];
    const VuvColor head(mColor.r, mColor.g, mColor.b, vek::FractionByte(p.alpha));
    // Maps a position component of 0 to -h and 1 to +h. With a cell size of 10, 0.25 becomes -2.5.
    const VekVector3 centre = p.position * mCellSize - half;
    if (mType == 1) {
      const VuvColor tail(mColor.r, mColor.g, mColor.b, 0);
      out = wd::PutVertex(out, format, centre, head, 0.0f, 0.0f);
      // The tail has zero alpha, so the line fades out away from the head. It marks where the
      // particle was mStreakTime earlier as seen from the moving camera, hence the drift is
      // subtracted.
      out = wd::PutVertex(out, format, centre + streak + p.drift * (-mStreakTime), tail, 0.0f, 0.0f);
      continue;
    }
    float s = 0.0f, c = 1.0f;
    VekMath::SinCos(&s, &c, 6.2831855f * p.rotationPhase);
    const float q = mParticleSize;
    // The offsets a and b are perpendicular half diagonals of length q * sqrt(2), so mParticleSize
    // is half the quad's edge. At phase 0, a is (-q, +q) and b is (+q, +q) along the two axes, and
    // the four vertices run round the outline: lower right, lower left, upper left, upper right.
    const VekVector3 a = axisY * (q * (s + c)) + axisX * (q * (s - c));
    const VekVector3 b = axisY * (q * (c - s)) + axisX * (q * (s + c));
    out = wd::PutVertex(out, format, centre - a, head, 1.0f, 1.0f);
    out = wd::PutVertex(out, format, centre - b, head, 0.0f, 1.0f);
    out = wd::PutVertex(out, format, centre + a, head, 0.0f, 0.0f);
    out = wd::PutVertex(out, format, centre + b, head, 1.0f, 0.0f);
  }
}

// Culls one cell against the range camera, works out its fade and draws the shared primitive
// there. The distance is the caller's and may be a weighted depth instead of the true one, so far
// and fadeStart must be on the same scale.
void PrecipitationEffect::DrawCell(pcVuvPrimitive* prim, const VuvCamera& range, int ix, int iy, int iz,
                                   float distance, float far, float fadeStart, float fadeFactor) const {
  const float h = mCellSize * 0.5f;
  const VekVector3 centre((float(ix) + 0.5f) * mCellSize, (float(iy) + 0.5f) * mCellSize,
                          (float(iz) + 0.5f) * mCellSize);
  const VekMatrix& view = range.GetViewMatrix();
  if (range.ClassifyBoxInternal(view, view.ApplyTransform(centre), VekVector3(h, h, h)) == -1) return;
  uint8_t alpha = mColor.a;
  if (distance > fadeStart) {
    // Alpha falls linearly from full at fadeStart to zero at far. With far 100 and fadeStart 66
    // the factor is 1/34, so a cell at 83 gets half of mColor.a.
    alpha = vek::ClampedByte(fadeFactor * float(mColor.a) * (far - distance));
  }
  // The observer is told before the primitive and shader are tested, so it also sees cells for
  // which nothing can be drawn.
  if (sCellObserver) sCellObserver(CellDraw{ix, iy, iz, distance, alpha});
  if (prim == nullptr || mShader == nullptr) return;
  // A translation is enough, because WriteVertices already built the cell around the origin with
  // the camera's orientation.
  VekMatrix matrix = gMatrixIdentity;
  matrix.SetTranslation(centre);
  VuvColor color = mColor;
  color.a = alpha;
  VuvRenderer::pcRenderPrimitive(prim, mShader, matrix, color, 0, nullptr, 0, nullptr, false);
}

// Builds one cell of particles for the current camera, then sweeps it over the grid cells within
// range. The sweep still runs without a primitive, so the observer and the recorded mLast values
// do not depend on the build succeeding.
void PrecipitationEffect::Render(uint32_t flags) const {
  if (flags & kReflectionPass) return;
  if (mParticles.empty()) return;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  const int most = mType == 1 ? kMaxStreaks : kMaxQuads;
  const float wanted = std::ceil(mCurrentDensity);
  // Rounding up lets any positive density show at least one particle: 2.3 gives 3. The cap matters
  // for quads because their indices are 16-bit, so kMaxQuads must keep 4 * n within 65536.
  const int n = wanted > 0.0f ? int(std::min({wanted, float(mParticles.size()), float(most)})) : 0;
  const VekMatrix& M = camera->GetMatrix();
  const VekVector3 X = M.GetXAxis(), Y = M.GetYAxis(), Z = M.GetZAxis(), T = M.GetTranslation();
  const float cell = mCellSize, h = cell * 0.5f;

  // The cell primitive, built once and drawn at every cell.
  pcVuvPrimitive* prim = nullptr;
  if (n > 0) {
    const bool compressed = VuvRenderer::pcGetGeometryMode() != 0;
    VekVector3 streak = gVectorZero;
    VekBox box;
    uint32_t format = 0;
    if (mType == 1) {
      VekVector3 v = wd::CameraVelocity(camera);
      // The camera's velocity is scaled in view space, sideways and along the view separately,
      // then turned back to world space. With both scales at 1 the round trip would change nothing
      // and is skipped.
      if (mCameraCrossScale != 1.0f || mCameraAxialScale != 1.0f) {
        VekVector3 local = camera->GetViewMatrix().ApplyRotation(v);
        local = VekVector3(local.x * mCameraCrossScale, local.y * mCameraCrossScale, local.z * mCameraAxialScale);
        v = M.ApplyRotation(local);
      }
      VekVector3 wind = WindEffect::CurrentWind();
      // The wind's vertical part is replaced by the fall speed. With a still camera, no horizontal
      // wind, a fall speed of 10 and a streak time of 0.05, the tail sits 0.5 above the head.
      wind.y = -mFallSpeed;
      streak = (v - wind) * mStreakTime;
      const float length = Length(streak);
      // Limits the shared part of the streak to one cell length, which also bounds the primitive's
      // box at high camera speeds.
      if (length > cell) streak = streak * (cell / length);
      mLastStreak = streak;
      // The box is the union of the cell and the cell shifted by the streak, widened for drift. It
      // relies on drift components staying within mDriftSpeed, since compressed positions are
      // encoded against this box.
      const float e = h + std::fabs(mDriftSpeed * mStreakTime);
      box = VekBox(VekVector3(-e, -e, -e), VekVector3(e, e, e));
      box.min = wd::Min3(box.min, VekVector3(-e, -e, -e) + streak);
      box.max = wd::Max3(box.max, VekVector3(e, e, e) + streak);
      format = compressed ? wd::kStreakCompressedFormat : wd::kStreakFormat;
      prim = pcVuvPrimitive::Create(pcVuvPrimitive::kLineList, format, StrideOf(format), uint32_t(2 * n), 0, false);
    } else {
      // A quad's corner reaches sqrt(2) times mParticleSize from its centre at any rotation, so
      // the cell grows by that much.
      const float e = h + mParticleSize * 1.414214f;
      box = VekBox(VekVector3(-e, -e, -e), VekVector3(e, e, e));
      format = compressed ? wd::kQuadCompressedFormat : wd::kQuadFormat;
      // Each quad takes four strip indices and each join between quads two more, giving 6 * n - 2;
      // three quads need 16.
      prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, format, StrideOf(format), uint32_t(4 * n),
                                    uint32_t(6 * n - 2), false);
    }
    if (prim != nullptr) {
      prim->SetBoundingBox(box);
      // This must come before WriteVertices, which encodes compressed positions against the shared
      // box.
      if (wd::Compressed(format)) CompressedPos::SetBoundingBox(box);
      void* vertices = prim->BeginVertexData();
      if (vertices != nullptr) WriteVertices(static_cast<uint8_t*>(vertices), n, format, streak, X, Y);
      prim->EndVertexData();
      bool written = vertices != nullptr;
      if (mType == 0) {
        uint16_t* indices = prim->BeginIndexData();
        if (indices != nullptr) {
          for (int k = 0; k < n; ++k) {
            const uint16_t first = uint16_t(4 * k);
            // Repeating the last index and the next quad's first one makes zero-area triangles
            // that join the quads in one strip: 0 1 3 2, 2 4, 4 5 7 6. The order 0 1 3 2 is needed
            // because the vertices run round the outline, while a strip zigzags.
            if (k > 0) {
              *indices = indices[-1];
              ++indices;
              *indices++ = first;
            }
            *indices++ = first;
            *indices++ = uint16_t(first + 1);
            *indices++ = uint16_t(first + 3);
            *indices++ = uint16_t(first + 2);
          }
        }
        prim->EndIndexData();
        written = written && indices != nullptr;
      }
      // A primitive with an unfilled buffer is dropped so that it is never drawn; DrawCell accepts
      // the null.
      if (!written) {
        prim->Release();
        prim = nullptr;
      }
    }
  }

  // The range camera: the view's frustum cut at the precipitation's range.
  float nearDist = 0.0f, farDist = 0.0f, width = 0.0f, height = 0.0f;
  camera->GetFrustum(nearDist, farDist, width, height);
  const float zoom = camera->GetZoom();
  // The planes are changed on a copy, leaving the view's own camera as it was.
  VuvCamera range(*camera);
  // Both planes shift with the zoom, so the depth between them stays mRange - nearDist. With near
  // 1, range 50 and zoom 2 they are 2 and 51.
  float F = nearDist * (zoom - 1.0f) + mRange;
  range.SetNearFarPlane(nearDist * zoom, F);
  bool shadowed = false;
  for (RainShadowRegion* region : mRainShadows) {
    // Visibility is settled against the normal range, before the far plane is moved out below.
    region->UpdateVisibility(&range);
    shadowed = shadowed || region->visible;
  }
  if (shadowed) {
    // Tripling the limit matches the triple cost of open steps in the sweep. If F is 50 and x
    // steps are 10 deep, open cells cost 30 each against 150 and still end after five, while steps
    // out of covered cells cost 10, so precipitation beyond a cover can be reached.
    F *= 3.0f;
    range.SetNearFarPlane(nearDist * zoom, F);
  }
  // Taken after the tripling, so the fade keeps its proportion to whichever depth scale is in use.
  // F must not be zero, as the factor divides by 0.34 * F.
  const float fadeStart = 0.66f * F;
  const float fadeFactor = 1.0f / (F - fadeStart);
  mLastFar = F;
  mLastFadeStart = fadeStart;

  // The cells the range's box touches, each axis walked away from the camera.
  const VekBox& frustum = range.GetFrustumBox();
  const float inverse = mInverseCellSize;
  struct Walk {
    int first, step, count;
    int At(int i) const { return first + step * i; }
  };
  // Floor keeps negative coordinates in the right cell: with a cell size of 10, -3 to 25 gives
  // cells -1 to 2, a count of 4. The camera looks along -Z, so a positive Z component means depth
  // grows towards lower indices and the walk starts at the high end.
  auto walk = [&](float lo, float hi, float zAxis) {
    const int a = int(std::floor(lo * inverse)), b = int(std::floor(hi * inverse));
    const int count = std::max(0, b - a + 1);
    return zAxis > 0.0f ? Walk{b, -1, count} : Walk{a, 1, count};
  };
  const Walk wx = walk(frustum.min.x, frustum.max.x, Z.x);
  const Walk wy = walk(frustum.min.y, frustum.max.y, Z.y);
  const Walk wz = walk(frustum.min.z, frustum.max.z, Z.z);
  // Depth of a cell's centre along the view direction, positive in front of the camera.
  auto depth = [&](int ix, int iy, int iz) {
    const VekVector3 centre((float(ix) + 0.5f) * cell, (float(iy) + 0.5f) * cell, (float(iz) + 0.5f) * cell);
    return DotProduct(T - centre, Z);
  };

  if (!shadowed) {
    for (int j = 0; j < wy.count; ++j) {
      for (int i = 0; i < wx.count; ++i) {
        for (int k = 0; k < wz.count; ++k) {
          const float d = depth(wx.At(i), wy.At(j), wz.At(k));
          // Cells at or past F would have faded to zero alpha, so they are skipped.
          if (d >= F) continue;
          DrawCell(prim, range, wx.At(i), wy.At(j), wz.At(k), d, F, fadeStart, fadeFactor);
        }
      }
    }
  } else if (wx.count > 0 && wy.count > 0 && wz.count > 0) {
    // Front to back: depth across open cells counts three times, across covered cells once.
    const float ax = cell * std::fabs(Z.x), ay = cell * std::fabs(Z.y), az = cell * std::fabs(Z.z);
    const float d0 = depth(wx.At(0), wy.At(0), wz.At(0));
    struct Record {
      float distance;
      bool open;
    };
    // One row of cells along z is kept for the previous x step and one for the current, which is
    // all the depth rule looks back on.
    std::vector<Record> previous(size_t(wz.count)), current(size_t(wz.count));
    for (int j = 0; j < wy.count; ++j) {
      const float base = d0 + ay * float(j);
      // The seeds stand for open cells just outside the layer, one step back, so the first row and
      // column come out as base plus three times their x and z steps. Each y layer starts afresh
      // from base, so cover does not carry from one layer to another.
      for (int k = 0; k < wz.count; ++k) previous[size_t(k)] = {base + 3.0f * az * float(k) - 3.0f * ax, true};
      for (int i = 0; i < wx.count; ++i) {
        Record left{base + 3.0f * ax * float(i) - 3.0f * az, true};
        bool near = false;
        for (int k = 0; k < wz.count; ++k) {
          const Record up = previous[size_t(k)];
          float d = 0.0f;
          // A step from an open neighbour costs three times its depth, one from a covered
          // neighbour costs it once. A covered neighbour is preferred over an open one, and the
          // nearer of two covered ones wins. Leaving a covered cell at 30 with ax 10 gives 40,
          // where an open one would give 60.
          if (left.open && up.open) {
            d = std::max(left.distance + 3.0f * az, up.distance + 3.0f * ax);
          } else if (left.open) {
            d = up.distance + ax;
          } else if (up.open) {
            d = left.distance + az;
          } else {
            d = std::min(left.distance + az, up.distance + ax);
          }
          Record& here = current[size_t(k)];
          // A cell counts as open unless a visible region is found to cover it, so cells out of
          // range or outside the view stay open.
          here = {d, true};
          if (d < F) {
            near = true;
            const int ix = wx.At(i), iy = wy.At(j), iz = wz.At(k);
            const VekVector3 centre((float(ix) + 0.5f) * cell, (float(iy) + 0.5f) * cell,
                                    (float(iz) + 0.5f) * cell);
            const VekMatrix& view = range.GetViewMatrix();
            bool covered = false;
            if (range.ClassifyBoxInternal(view, view.ApplyTransform(centre), VekVector3(h, h, h)) != -1) {
              for (const RainShadowRegion* region : mRainShadows) {
                if (region->visible && region->DoesAABoxIntersect(centre, VekVector3(h, h, h))) {
                  covered = true;
                  break;
                }
              }
            }
            if (covered) {
              // Nothing is drawn in a covered cell, but its record passes the cheaper depth on to
              // its neighbours.
              here.open = false;
            } else {
              DrawCell(prim, range, ix, iy, iz, d, F, fadeStart, fadeFactor);
            }
          }
          left = here;
        }
        // The old row's values need no clearing, as each entry of current is written before it is
        // read.
        std::swap(previous, current);
        // When the whole row is at or past F, all its cells are open, so every cell of the next
        // row takes at least their depth and none could come back into range.
        if (!near) break;
      }
    }
  }
  if (prim != nullptr) prim->Release();
}

// ---- Fog clouds ----

void FogCloudEffect::PlatformInit() {
  // A later configuration keeps the first shader (and its texture).
  if (mShader != nullptr) return;
  const bool compressed = VuvRenderer::pcGetGeometryMode() != 0;
  const uint32_t texture = mTextureHash;
  mShader = pcVuvShader::Create(wd::kTexturedShader, compressed ? wd::kQuadCompressedFormat : wd::kQuadFormat,
                                &texture, 1, wd::kShaderFlags, VuvColor::WHITE, VuvColor::BLACK);
}

// Clearing the pointer lets the next PlatformInit create a shader again, which it needs to pick up
// a changed mTextureHash.
void FogCloudEffect::PlatformCleanup() {
  if (mShader != nullptr) mShader->Release();
  mShader = nullptr;
}

// Lays one tile of clouds out repeatedly over the world's x-z plane and emits camera-facing quads
// for those near the view. The early returns leave the index list empty, which Render takes as
// nothing to draw.
FogCloudEffect::Built FogCloudEffect::Build(const VuvCamera& camera, float t, uint32_t format) const {
  Built built;
  const VekMatrix& M = camera.GetMatrix();
  const VekVector3 T = M.GetTranslation(), X = M.GetXAxis(), Y = M.GetYAxis(), Z = M.GetZAxis();
  float nearDist = 0.0f, farDist = 0.0f, width = 0.0f, height = 0.0f;
  camera.GetFrustum(nearDist, farDist, width, height);
  const float w = nearDist > 0.0f ? width / nearDist : 0.0f, h = nearDist > 0.0f ? height / nearDist : 0.0f;
  // The four corner directions share one length, so a single factor makes them unit vectors, and
  // the ranges below are true distances along the rays.
  const float kk = 1.0f / std::sqrt(w * w + h * h + 1.0f);
  const VekVector3 corners[4] = {(-Z + X * w + Y * h) * kk, (-Z + X * w - Y * h) * kk, (-Z - X * w - Y * h) * kk,
                                 (-Z - X * w + Y * h) * kk};
  VekBox box(T - Z * mNearRange, T - Z * mNearRange);
  auto grow = [&box](const VekVector3& p) {
    box.min = wd::Min3(box.min, p);
    box.max = wd::Max3(box.max, p);
  };
  // The centre ray needs its own point, because corner points at the same distance reach less far
  // ahead.
  grow(T - Z * mFarRange);
  for (const VekVector3& d : corners) {
    grow(T + d * mNearRange);
    grow(T + d * mFarRange);
  }
  // This is half the diagonal of a cloud. The first widening keeps clouds whose centre is just
  // outside the view but whose quad reaches in; the second, for bounds, covers the corners of
  // quads centred at the edge of the box.
  const float margin = mSize * 0.7071f;
  box.min = box.min - VekVector3(margin, margin, margin);
  box.max = box.max + VekVector3(margin, margin, margin);
  built.bounds = VekBox(box.min - VekVector3(margin, margin, margin), box.max + VekVector3(margin, margin, margin));
  const float fx0 = std::floor(box.min.x * mInverseTileSize), fx1 = std::floor(box.max.x * mInverseTileSize);
  const float fz0 = std::floor(box.min.z * mInverseTileSize), fz1 = std::floor(box.max.z * mInverseTileSize);
  // A box that is no number, lies beyond what a tile index holds, or covers more tiles than
  // the primitive could hold one cloud each for (a range or a size out of all measure) is not
  // walked: nothing is drawn.
  const float tiles = (fx1 - fx0 + 1.0f) * (fz1 - fz0 + 1.0f);
  const bool indexable = std::fabs(fx0) < wd::kMaxTileIndex && std::fabs(fx1) < wd::kMaxTileIndex &&
                         std::fabs(fz0) < wd::kMaxTileIndex && std::fabs(fz1) < wd::kMaxTileIndex;
  // The comparison is negated so that a NaN count is rejected too, and the test precedes the casts
  // because an out-of-range float has no valid int value.
  if (!indexable || !(tiles <= float(kMaxQuads))) return built;
  const int x0 = int(fx0), x1 = int(fx1), z0 = int(fz0), z1 = int(fz1);

  float ox = std::fmod(t * mVelocity.x, mTileSize), oz = std::fmod(t * mVelocity.z, mTileSize);
  // fmod keeps the sign of its first argument, so negative drift is lifted into the tile: with
  // tile size 100, velocity -3 and time 50, -50 becomes 50.
  if (ox < 0.0f) ox += mTileSize;
  if (oz < 0.0f) oz += mTileSize;
  // Wraps the rotation, counted in half turns, to between -1 and 1; 2.5 half turns become 0.5.
  float r = std::fmod(mRotation * t + 1.0f, 2.0f) - 1.0f;
  if (r < -1.0f) r += 2.0f;
  // With these, e below runs from -1 at the near range to 1 at the far range over squared
  // distance. For ranges 10 and 50, m is 1300 and g is 1/1200, so a cloud at distance 30 has e of
  // -1/3 and keeps 8/9 of its alpha.
  const float m = (mNearRange * mNearRange + mFarRange * mFarRange) * 0.5f;
  const float g = 2.0f / (mFarRange * mFarRange - mNearRange * mNearRange);

  // The product is formed in 64 bits so that a large mCount cannot wrap before it is capped.
  const uint64_t worst = uint64_t(mCount) * uint64_t(std::max(0, x1 - x0 + 1)) * uint64_t(std::max(0, z1 - z0 + 1));
  built.worstQuads = uint32_t(std::min<uint64_t>(worst, kMaxQuads));
  if (built.worstQuads == 0) return built;
  const uint32_t stride = PrecipitationEffect::StrideOf(format);
  if (wd::Compressed(format)) CompressedPos::SetBoundingBox(built.bounds);

  // The constant seed gives the same layout on each call, so clouds move only through drift and
  // spin. Each cloud uses up the same number of draws in the same order; adding, removing or
  // reordering one would rearrange the clouds.
  VekRandom layout(kSeed);
  const float half = mSize * 0.5f;
  uint32_t quads = 0;
  // More clouds than 16-bit counts hold are left out: the walk ends when the buffers are full.
  for (uint32_t cloud = 0; cloud < mCount && quads < kMaxQuads; ++cloud) {
    const float u1 = layout.GetFloat(), u2 = layout.GetFloat(), u3 = layout.GetFloat();
    const uint32_t turn = layout.Step();
    layout.Step();
    const float sign = (turn & (1u << 20)) != 0 ? -1.0f : 1.0f;
    float x = mTileSize * u1 + ox, z = mTileSize * u2 + oz;
    // The tile position and the drift each add at most one tile, so a single subtraction wraps the
    // sum.
    if (x > mTileSize) x -= mTileSize;
    if (z > mTileSize) z -= mTileSize;
    float p = sign * r + 2.0f * u3;
    if (p > 1.0f) p -= 2.0f;
    float s = 0.0f, c = 1.0f;
    VekMath::SinCos(&s, &c, 3.1415927f * p);
    // A and B are the half diagonals of the rotated quad, both mSize * 0.7071 long, which is the
    // margin used for the box.
    const VekVector3 A = Y * (half * (c - s)) - X * (half * (c + s));
    const VekVector3 B = X * (half * (c - s)) + Y * (half * (c + s));
    for (int i = x0; i <= x1; ++i) {
      const float px = float(i) * mTileSize + x;
      if (!(px >= box.min.x && px < box.max.x)) continue;
      for (int j = z0; j <= z1; ++j) {
        const float pz = float(j) * mTileSize + z;
        if (!(pz >= box.min.z && pz < box.max.z)) continue;
        // Each cloud rides mHeight above the terrain under its own centre, so its height changes
        // as it drifts.
        const VekVector3 P(px, VuvTerrain::GetInterpolatedHeight(px, pz) + mHeight, pz);
        if (!(P.y >= box.min.y && P.y < box.max.y)) continue;
        const float e = g * (SquaredLength(P - T) - m);
        const float q = e * e;
        // Rejects clouds outside the two ranges. Equal ranges make g infinite and q infinite or
        // NaN, which fails here as well, so no cloud is drawn.
        if (!(q < 1.0f)) continue;
        // This leaves only the z loop, but later tiles stop here too and the cloud loop ends by
        // its own condition. Testing before the write keeps the quad count within kMaxQuads.
        if (quads >= kMaxQuads) break;
        const uint8_t alpha = vek::ClampedByte((1.0f - q) * float(mColor.a));
        if (sCloudObserver) sCloudObserver(P, alpha);
        const VuvColor color(mColor.r, mColor.g, mColor.b, alpha);
        const size_t at = built.vertices.size();
        built.vertices.resize(at + 4 * stride);
        // The pointer is taken after the resize, which may move the storage.
        uint8_t* out = built.vertices.data() + at;
        out = wd::PutVertex(out, format, P + A, color, 0.0f, 0.0f);
        out = wd::PutVertex(out, format, P + B, color, 1.0f, 0.0f);
        out = wd::PutVertex(out, format, P - A, color, 1.0f, 1.0f);
        wd::PutVertex(out, format, P - B, color, 0.0f, 1.0f);
        const uint16_t v = uint16_t(4 * quads);
        // Joins the quads with zero-area triangles, as in the precipitation's strip.
        if (quads > 0) {
          built.indices.push_back(built.indices.back());
          built.indices.push_back(v);
        }
        built.indices.insert(built.indices.end(), {v, uint16_t(v + 1), uint16_t(v + 3), uint16_t(v + 2)});
        ++quads;
      }
    }
  }
  built.vertexCount = 4 * quads;
  return built;
}

// Rebuilds the clouds for the current camera and time on each call. One format value goes to both
// Build and the primitive, so the copied bytes match the stride.
void FogCloudEffect::Render(uint32_t flags) const {
  if (flags & PrecipitationEffect::kReflectionPass) return;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  const uint32_t format = VuvRenderer::pcGetGeometryMode() != 0 ? wd::kQuadCompressedFormat : wd::kQuadFormat;
  const Built built = Build(*camera, GetTime(), format);
  if (built.indices.size() <= 2 || mShader == nullptr) return;
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, format,
                                                PrecipitationEffect::StrideOf(format), built.vertexCount,
                                                uint32_t(built.indices.size()), false);
  if (prim == nullptr) return;
  prim->SetBoundingBox(built.bounds);
  void* vertices = prim->BeginVertexData();
  if (vertices != nullptr) std::memcpy(vertices, built.vertices.data(), built.vertices.size());
  prim->EndVertexData();
  uint16_t* indices = prim->BeginIndexData();
  if (indices != nullptr) std::memcpy(indices, built.indices.data(), built.indices.size() * sizeof(uint16_t));
  prim->EndIndexData();
  // Both buffers have to be filled for a draw; the primitive is released either way.
  if (vertices != nullptr && indices != nullptr) {
    // The vertices are already in world space and carry the clouds' colour and fade, hence the
    // identity matrix and white.
    VuvRenderer::pcRenderPrimitive(prim, mShader, gMatrixIdentity, VuvColor::WHITE, 0x1000000, nullptr, 0, nullptr,
                                   false);
  }
  prim->Release();
}
