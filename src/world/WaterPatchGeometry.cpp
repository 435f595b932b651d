/*
 * Builds the vertex and index bytes of the water's flat grid, the ocean grid and the ring and wake
 * bands. The grids check their size, take a zeroed mesh with its strip from NewMesh and fill it
 * point by point; the rings first collect RingPoints, which RingWriter turns into bytes. Both go
 * through VertexWriter and the Write helpers, so the order of the calls for one vertex is its
 * layout and must add up to the mesh's stride.
 */
#include "world/WaterPatchGeometry.h"

#include <cmath>
#include <cstring>

#include "core/VekByte.h"
#include "core/VekMath.h"
#include "render/pcVuvVertexFormat.h"

namespace {

// Writes the fields of one vertex in turn.
class VertexWriter {
 public:
  explicit VertexWriter(uint8_t* at) : mAt(at) {}
  void F32(float v) { Put(&v, 4); }
  void S16(int16_t v) { Put(&v, 2); }
  void U8(uint8_t v) { Put(&v, 1); }
  void Skip(size_t n) { mAt += n; }

 private:
  void Put(const void* data, size_t n) {
    std::memcpy(mAt, data, n);  // the device reads the machine's order
    mAt += n;
  }
  uint8_t* mAt;
};

void WritePosition(VertexWriter& v, const VekVector3& p, const VekBox& box, bool compressed) {
  if (!compressed) {
    v.F32(p.x);
    v.F32(p.y);
    v.F32(p.z);
    return;
  }
  v.S16(WaterPatchGeometry::CompressPosition(p.x, box.min.x, box.max.x));
  v.S16(WaterPatchGeometry::CompressPosition(p.y, box.min.y, box.max.y));
  v.S16(WaterPatchGeometry::CompressPosition(p.z, box.min.z, box.max.z));
  v.Skip(2);  // not written
}

void WriteNormal(VertexWriter& v, const VekVector3& n, bool compressed) {
  if (!compressed) {
    v.F32(n.x);
    v.F32(n.y);
    v.F32(n.z);
    return;
  }
  // The packed normal is stored z, y, x, the reverse of the float form; up (0, 1, 0) becomes 127,
  // 255, 127.
  v.U8(WaterPatchGeometry::CompressNormal(n.z));
  v.U8(WaterPatchGeometry::CompressNormal(n.y));
  v.U8(WaterPatchGeometry::CompressNormal(n.x));
  v.Skip(1);  // not written
}

void WriteUV(VertexWriter& v, float u, float t, bool compressed) {
  if (!compressed) {
    v.F32(u);
    v.F32(t);
    return;
  }
  v.S16(CompressedTexCoord::Encode(u));
  v.S16(CompressedTexCoord::Encode(t));
}

WaterPatchMesh NewMesh(uint32_t nx, uint32_t nz, uint32_t format, uint32_t stride, const VekBox& box) {
  WaterPatchMesh mesh;
  mesh.format = format;
  mesh.stride = stride;
  mesh.vertexCount = nx * nz;
  mesh.vertices.assign(size_t(nx) * nz * stride, 0);
  mesh.indices = WaterPatchGeometry::GridIndices(nx, nz);
  mesh.box = box;
  return mesh;
}

}  // namespace

bool WaterPatchGeometry::IsGrid(uint32_t nx, uint32_t nz) {
  // 65536 points is the most that 16-bit indices reach, the last being 65535. The product is taken
  // in 64 bits so that huge sides can't wrap past the test.
  return nx >= 2 && nz >= 2 && uint64_t(nx) * nz <= 65536;
}

std::vector<uint16_t> WaterPatchGeometry::GridIndices(uint32_t nx, uint32_t nz) {
  std::vector<uint16_t> indices;
  if (!IsGrid(nx, nz)) return indices;
  indices.reserve(2 * size_t(nz) * (nx - 1) + 2 * size_t(nx - 2));
  for (uint32_t i = 0; i + 1 < nx; ++i) {
    for (uint32_t j = 0; j < nz; ++j) {
      indices.push_back(uint16_t(i * nz + j));
      indices.push_back(uint16_t((i + 1) * nz + j));
    }
    // Repeats the last index of this strip and the first of the next. For 3 x 2 points the result
    // is 0 2 1 3, 3 2, 2 4 3 5: the triangles across the join have no area, and the even count
    // keeps the winding of the next row.
    if (i + 2 < nx) {
      indices.push_back(uint16_t((i + 1) * nz + nz - 1));
      indices.push_back(uint16_t((i + 1) * nz));
    }
  }
  return indices;
}

int16_t WaterPatchGeometry::CompressPosition(float p, float min, float max) {
  // In a box from 0 to 1, 0.25 gives 16383.75 - 32767.5 and is cut to -16383. The clamp comes
  // before the cast, as a float beyond the integer's range has no defined conversion. A flat
  // ocean's height axis has no extent and gives 0.
  const float step = (max - min) / 65535.0f;
  if (!(step > 0.0f)) return 0;
  const float q = (p - min) * (1.0f / step) - 32767.5f;
  if (!(q > -32767.0f)) return -32767;  // NaN too
  if (q > 32767.0f) return 32767;
  return int16_t(int32_t(q));
}

uint8_t WaterPatchGeometry::CompressNormal(float c) {
  const float b = 127.5f * (1.0f + c);
  if (!(b > 0.0f)) return 0;
  return b >= 255.0f ? 255 : uint8_t(b);
}

WaterPatchMesh WaterPatchGeometry::StaticPatch(uint32_t nx, uint32_t nz, float metersPerPatch, bool compressed) {
  if (!IsGrid(nx, nz)) return {};
  // The box reaches 1 cm past the patch, since x and z are summed step by step and rounding may
  // carry the last point slightly over the edge. Its height of 1 keeps the y axis from being
  // empty.
  const VekBox box(0.0f, 0.0f, 0.0f, metersPerPatch + 0.01f, 1.0f, metersPerPatch + 0.01f);
  WaterPatchMesh mesh = compressed ? NewMesh(nx, nz, kCompressedWaterFormat, kCompressedWaterStride, box)
                                   : NewMesh(nx, nz, kWaterFormat, kWaterStride, box);
  const float stepX = metersPerPatch / float(nx - 1);
  const float stepZ = metersPerPatch / float(nz - 1);
  const VekVector3 up(0.0f, 1.0f, 0.0f);
  float x = 0.0f;
  for (uint32_t i = 0; i < nx; ++i) {
    float z = 0.0f;
    for (uint32_t j = 0; j < nz; ++j) {
      VertexWriter v(mesh.vertices.data() + size_t(i * nz + j) * mesh.stride);
      WritePosition(v, VekVector3(x, 0.0f, z), box, compressed);
      WriteNormal(v, up, compressed);
      WriteUV(v, float(i) / float(nx - 1), float(j) / float(nz - 1), compressed);
      z += stepZ;
    }
    x += stepX;
  }
  return mesh;
}

WaterPatchMesh WaterPatchGeometry::OceanPatch(const OceanSurface& s, uint32_t sizeX, uint32_t sizeZ,
                                              uint32_t step, bool compressed) {
  if (step == 0 || sizeX == 0 || sizeZ == 0) return {};
  // Counts the points the loops below visit: 65 with step 4 gives 17, at 0, 4 .. 64. The last
  // point lies on the patch's edge only when step divides size - 1.
  const uint32_t nx = (sizeX - 1) / step + 1;
  const uint32_t nz = (sizeZ - 1) / step + 1;
  if (!IsGrid(nx, nz) || s.positions == nullptr || s.normals == nullptr || s.foam == nullptr) return {};
  const VekVector3 min(0.0f, s.floor, 0.0f);
  const VekBox box(min, min + VekVector3(s.metersPerPatch + 0.001f, s.height, s.metersPerPatch + 0.001f));
  WaterPatchMesh mesh = compressed ? NewMesh(nx, nz, kCompressedOceanFormat, kCompressedOceanStride, box)
                                   : NewMesh(nx, nz, kOceanFormat, kOceanStride, box);
  uint8_t* out = mesh.vertices.data();
  for (uint32_t i = 0; i < sizeX; i += step) {
    for (uint32_t j = 0; j < sizeZ; j += step) {
      const size_t n = size_t(j) + size_t(i) * s.pointsZ;
      const VekVector3& p = s.positions[n];
      VertexWriter v(out);
      const VekVector3 position(s.metersPerPatch * p.x, box.min.y + p.y * (box.max.y - box.min.y),
                                s.metersPerPatch * p.z);
      WritePosition(v, position, box, compressed);
      WriteNormal(v, s.normals[n], compressed);
      // White with the foam as alpha, always red, green, blue, alpha.
      v.U8(255);
      v.U8(255);
      v.U8(255);
      v.U8(s.foam[n]);
      WriteUV(v, p.x, p.z, compressed);
      out += mesh.stride;
    }
  }
  return mesh;
}

namespace {

constexpr int kRingSamples = 40;
constexpr float kRingTwoPi = 6.2831855f;
constexpr float kRingFaintest = 1.0f / 255.0f;


// One band vertex of a ring: position, the frame of the distortion rings, white with alpha, u, v.
struct RingPoint {
  VekVector3 position;
  float s = 0.0f, c = 0.0f;  // the sample's sine and cosine
  float alpha = 0.0f;
  float u = 0.0f, v = 0.0f;
};

class RingWriter {
 public:
  explicit RingWriter(const WaterPatchGeometry::RingShape& ring) : mRing(ring) {
    mInner = ring.radius - (ring.distortion ? 1.0f : 0.35f);
    const float width = ring.distortion ? 1.5f : 0.7f;
    mOuter = ring.radius + (ring.distortion ? 0.5f : 0.35f);
    if (mInner < 0.0f) {
      // A young ring's band would reach past its centre: the inner edge stops there and mCut takes
      // the lost share of the width, so the texture is cut and not squeezed. A distortion ring of
      // radius 0.4 has its inner edge at -0.6, which gives mCut 0.4 and an inner v of 0.6.
      mCut = -mInner / width;
      mInner = 0.0f;
    }
  }
  // The inner or outer vertex of sample i.
  RingPoint Point(int i, bool outer, float u, float alpha) const {
    float s = 0.0f, c = 0.0f;
    VekMath::SinCos(&s, &c, kRingTwoPi * float(i) / float(kRingSamples));
    const float r = outer ? mOuter : mInner;
    RingPoint p;
    p.position = mRing.centre + VekVector3(r * c, 0.01f, r * s);
    p.s = s;
    p.c = c;
    p.alpha = alpha;
    p.u = u;
    p.v = outer ? 0.0f : 1.0f - mCut;
    return p;
  }
  WaterPatchMesh Mesh(const std::vector<RingPoint>& points) const {
    WaterPatchMesh mesh;
    const bool d = mRing.distortion, z = mRing.compressed;
    mesh.format = d ? (z ? WaterPatchGeometry::kCompressedDistortionFormat : WaterPatchGeometry::kDistortionFormat)
                    : (z ? WaterPatchGeometry::kCompressedRingFormat : WaterPatchGeometry::kRingFormat);
    mesh.stride = d ? (z ? WaterPatchGeometry::kCompressedDistortionStride : WaterPatchGeometry::kDistortionStride)
                    : (z ? WaterPatchGeometry::kCompressedRingStride : WaterPatchGeometry::kRingStride);
    mesh.vertexCount = uint32_t(points.size());
    mesh.vertices.assign(points.size() * mesh.stride, 0);
    mesh.box = mRing.box;
    for (size_t i = 0; i < points.size(); ++i) {
      const RingPoint& p = points[i];
      VertexWriter v(mesh.vertices.data() + i * mesh.stride);
      WritePosition(v, p.position, mesh.box, z);
      if (d) {
        WriteNormal(v, VekVector3(0.0f, 1.0f, 0.0f), z);
        WriteNormal(v, VekVector3(-p.s, 0.0f, p.c), z);   // tangent, along the circle
        WriteNormal(v, VekVector3(-p.c, 0.0f, -p.s), z);  // binormal, toward the centre
      }
      // White; the alpha's byte last (red, green, blue, alpha).
      v.U8(255);
      v.U8(255);
      v.U8(255);
      // A wake's weight near its direction of travel can pass 1 (the slow wake's 2 - k
      // factor): it is opaque, as no byte holds more.
      v.U8(vek::FractionByte(p.alpha));
      WriteUV(v, p.u, p.v, z);
    }
    return mesh;
  }

 private:
  const WaterPatchGeometry::RingShape& mRing;
  float mInner = 0.0f, mOuter = 0.0f, mCut = 0.0f;
};

}  // namespace

bool WaterPatchGeometry::RingAlpha(float duration, float age, float& alpha) {
  const float t = age / duration;
  // Rises to 1 over the first 15% of the life and falls to 0 at its end. The peak alpha grows with
  // the duration: 1.5 s reaches 0.375, 3 s reaches 0.75, and longer rings are held at 0.75.
  const float fade = t < 0.15f ? t * (1.0f / 0.15f) : (1.0f - t) * (1.0f / 0.85f);
  // Also refuses a negative age and the NaN of a zero age over a zero duration; alpha is then left
  // as it was.
  if (!(fade >= 0.0f)) return false;
  alpha = std::min(fade * (0.75f * duration / 3.0f), 0.75f);
  return true;
}

WaterPatchMesh WaterPatchGeometry::Ring(const RingShape& ring) {
  float alpha = 0.0f;
  if (!RingAlpha(ring.duration, ring.age, alpha)) return {};
  const RingWriter writer(ring);
  std::vector<RingPoint> points;
  // One sample more than the circle has: sample 40 lies on sample 0 but needs its own vertices,
  // with u at 10 where the first has 0.
  for (int k = 0; k <= kRingSamples; ++k) {
    points.push_back(writer.Point(k, false, 0.25f * float(k), alpha));
    points.push_back(writer.Point(k, true, 0.25f * float(k), alpha));
  }
  return writer.Mesh(points);
}

WaterPatchMesh WaterPatchGeometry::WakeRing(const RingShape& ring, const VekVector3& velocity) {
  float alpha = 0.0f;
  if (!RingAlpha(ring.duration, ring.age, alpha)) return {};
  const float length = Length(velocity);
  if (length < 1.5f) {
    if (!(length > 0.0f)) return {};
    alpha *= length * (2.0f / 3.0f);
  }
  const float horizontal = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
  const float k = horizontal * (2.0f / 3.0f);
  float dx = 1.0f, dz = 0.0f, a = 150.0f;
  if (horizontal > 0.01f) {
    dx = velocity.x / horizontal;
    dz = velocity.z / horizontal;
    a = 1.5f / horizontal;
  }
  // Lowest at k = 1, a horizontal speed of 1.5: there q is 0.4 and alpha keeps 0.4 / 1.4, about
  // 29%, while at k = 0 it keeps about 81%.
  const float q = 4.0f * (k - 1.0f) * (k - 1.0f) + 0.4f;
  alpha *= q / (1.0f + q);
  if (alpha <= kRingFaintest) return {};
  float weight[kRingSamples];
  for (int i = 0; i < kRingSamples; ++i) {
    float s = 0.0f, c = 0.0f;
    VekMath::SinCos(&s, &c, kRingTwoPi * float(i) / float(kRingSamples));
    const float d = c * dx + s * dz;
    // d is the cosine between the sample and the direction of travel. At k = 0 the weight is equal
    // all round, and up to k = 1 it is greatest straight ahead. Above that it peaks where d = 1 /
    // k, so k = 2 gives two arms 60 degrees to either side. Both forms agree at k = 1.
    float w = k > 1.0f ? 1.0f - a * (1.0f - k * d) * (1.0f - k * d)
                       : (2.0f - k) * (1.0f - (k * (1.0f - d)) * (k * (1.0f - d)));
    w *= alpha;
    // Set to exactly 0, because the walks below take 0 as the mark of a gap.
    weight[i] = w <= kRingFaintest ? 0.0f : w;
  }
  // Start at the last gap before the ring first reappears, so every visible arc is walked whole.
  int start = kRingSamples - 1;
  int lastGap = -1;
  for (int i = 0; i < kRingSamples; ++i) {
    if (weight[i] == 0.0f) {
      lastGap = i;
    } else if (lastGap >= 0) {
      start = lastGap;
      break;
    }
  }
  const RingWriter writer(ring);
  std::vector<RingPoint> points;
  float u = 0.25f * float(start - 20);
  bool previousVisible = false;
  int previous = start;
  RingPoint lastOuter;
  for (int j = 0; j <= kRingSamples; ++j) {
    const int i = (start + j) % kRingSamples;
    // The start counts as visible even at weight 0, so the first arc opens on its transparent edge
    // and lastOuter is set before a bridge needs it.
    const bool visible = j == 0 || weight[i] != 0.0f;
    if (visible && j > 0 && !previousVisible) {
      // A bridge of zero-area triangles that starts the next arc on a transparent edge.
      points.push_back(lastOuter);
      const RingPoint inner = writer.Point(previous, false, u - 0.25f, weight[previous]);
      points.push_back(inner);
      points.push_back(inner);
      points.push_back(writer.Point(previous, true, u - 0.25f, weight[previous]));
    }
    // The gap sample right after an arc is written too, closing the arc at alpha 0. Samples deeper
    // in a gap are skipped and leave u where it was, so the texture runs on from arc to arc.
    if (visible || previousVisible) {
      points.push_back(writer.Point(i, false, u, weight[i]));
      lastOuter = writer.Point(i, true, u, weight[i]);
      points.push_back(lastOuter);
      u += 0.25f;
    }
    previousVisible = visible;
    previous = i;
  }
  return writer.Mesh(points);
}
