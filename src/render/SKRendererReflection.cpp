// The front end's planar reflections: registration of the frame's reflections, the screen
// regions their surfaces cover, their visibility, the mirror matrix and the cameras a
// reflection is drawn with.

#include <algorithm>
#include <cmath>

#include "render/ReflectionClip.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"

namespace {

constexpr float kHuge = 3.4028235e38f;

SKRenderer::ReflectionT sReflections[SKRenderer::kMaxFrameReflections];
uint32_t sReflectionCount = 0;

// The crossing of edge a -> b with z = k.
VekVector3 CrossZ(const VekVector3& a, const VekVector3& b, float k) {
  // s is the fraction of the way from a to b: a.z = 1, b.z = 5 and k = 2 give 0.25. ClipLoop asks
  // only when the ends lie on different sides, so the divisor is not zero.
  const float s = (a.z - k) / (a.z - b.z);
  VekVector3 p = a * (1.0f - s) + b * s;
  p.z = k;
  return p;
}

// The crossing of edge a -> b with p[c] = k z.
VekVector3 CrossSlope(const VekVector3& a, const VekVector3& b, int c, float k) {
  const float s = (a[c] - k * a.z) / ((a[c] - b[c]) - k * (a.z - b.z));
  VekVector3 p;
  const int other = 1 - c;
  p.z = (1.0f - s) * a.z + s * b.z;
  p[c] = k * p.z;
  p[other] = (1.0f - s) * a[other] + s * b[other];
  return p;
}

// The shared loop walk: codes 1 below, 2 above; crossings ordered by the sign of the edge's
// change in the tested value.
template <class Value, class Cross>
bool ClipLoop(VekVector3* out, int& outCount, const VekVector3* in, int n, Value value, float lo, float hi,
              Cross cross) {
  int codes[32];
  bool any = false;
  for (int i = 0; i < n; ++i) {
    codes[i] = value(in[i], lo) < 0.0f ? 1 : value(in[i], hi) > 0.0f ? 2 : 0;
    any = any || codes[i] != 0;
  }
  // False means nothing was cut and out is untouched, so the caller goes on with its input; a loop
  // wholly beyond one plane returns true with outCount 0.
  if (!any) return false;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    if (codes[i] == 0) out[count++] = in[i];
    // The differing bits name the planes crossed: 0 ^ 1 meets lo only, 1 ^ 2 = 3 meets both, and
    // two ends beyond the same plane add nothing.
    const int x = codes[i] ^ codes[j];
    if (x == 0) continue;
    const bool rising = value(in[i], 0.0f) - value(in[j], 0.0f) < 0.0f;
    // An edge through both planes must emit its crossings in travel order, or the output loop
    // would fold over itself.
    const float first = rising ? lo : hi, second = rising ? hi : lo;
    const int firstBit = rising ? 1 : 2, secondBit = rising ? 2 : 1;
    if (x & firstBit) out[count++] = cross(in[i], in[j], first);
    if (x & secondBit) out[count++] = cross(in[i], in[j], second);
  }
  outCount = count;
  return true;
}

}  // namespace

bool ClipLoopToZPlanes(VekVector3* out, int& outCount, const VekVector3* in, int n, float lo, float hi) {
  if (n <= 0 || n > 32) return false;
  return ClipLoop(out, outCount, in, n, [](const VekVector3& p, float k) { return p.z - k; }, lo, hi, CrossZ);
}

bool ClipLoopToFrustumPlanes(VekVector3* out, int& outCount, const VekVector3* in, int n, int component,
                             float lo, float hi) {
  if (n <= 0 || n > 32 || component < 0 || component > 1) return false;
  // With k 0 the value is the component itself, so the crossing order follows p[c]'s change.
  return ClipLoop(
      out, outCount, in, n, [component](const VekVector3& p, float k) { return p[component] - k * p.z; }, lo, hi,
      [component](const VekVector3& a, const VekVector3& b, float k) { return CrossSlope(a, b, component, k); });
}

void SKRenderer::BeginReflectionRegistration() { sReflectionCount = 0; }

// Returns a 1-based number, leaving 0 free for no reflection, or 0xFFFFFFFF when the table is
// full. The id is kept in a byte, so kMaxFrameReflections must not exceed 255.
uint32_t SKRenderer::RegisterReflection(Renderable* owner, const VekVector4& plane, uint32_t flags) {
  if (sReflectionCount >= kMaxFrameReflections) return 0xFFFFFFFFu;
  ReflectionT& r = sReflections[sReflectionCount];
  r.owner = owner;
  r.plane = plane;
  // An inverted box marks a region without points: AddReflectionObject sees min.x > max.x and
  // seeds it, and UpdateReflectionVisibility rejects it.
  r.regionMin = VekVector3(kHuge, kHuge, kHuge);
  r.regionMax = VekVector3(-kHuge, -kHuge, -kHuge);
  r.id = static_cast<uint8_t>(sReflectionCount + 1);
  r.flags = flags;
  return ++sReflectionCount;
}

uint32_t SKRenderer::GetFrameReflectionCount() { return sReflectionCount; }

const SKRenderer::ReflectionT* SKRenderer::GetFrameReflection(uint32_t index) {
  return index < sReflectionCount ? &sReflections[index] : nullptr;
}

// Widens the region by the visible part of the box's bottom face. x and y are stored on a -1 to 1
// screen scale, z as depth; objects sharing an id add to one region.
void SKRenderer::AddReflectionObject(uint8_t id, const VekBox& box, bool flat) {
  if (!flat || id == 0 || id > sReflectionCount) return;
  ReflectionT& r = sReflections[id - 1];
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  float n, f, w, h;
  camera->GetFrustum(n, f, w, h);
  if (n <= 0.0f || w <= 0.0f || h <= 0.0f) return;
  const VekMatrix& view = camera->GetViewMatrix();
  // A 4-point loop grows by at most 2 points per clip: three clips fit in 32 points.
  VekVector3 scratch[32];
  VekVector3* loop = scratch;
  int count = 4;
  const VekVector3 corners[4] = {{box.min.x, box.min.y, box.min.z},
                                 {box.max.x, box.min.y, box.min.z},
                                 {box.max.x, box.min.y, box.max.z},
                                 {box.min.x, box.min.y, box.max.z}};
  for (int i = 0; i < 4; ++i) {
    loop[i] = view.ApplyTransform(corners[i]);
    loop[i].z = -loop[i].z;
  }
  const float sx = w / (2.0f * n), sy = h / (2.0f * n);
  // Depth is clipped first: it leaves z >= n > 0, which the slope planes and the division by z
  // below rely on.
  for (int step = 0; step < 3; ++step) {
    // Each pass writes behind the loop it reads, keeping the input intact: loops of at most 4, 6,
    // 8 and 10 points end at 28 of the 32.
    VekVector3* next = loop + count;
    int nextCount = 0;
    const bool clipped = step == 0   ? ClipLoopToZPlanes(next, nextCount, loop, count, n, f)
                         : step == 1 ? ClipLoopToFrustumPlanes(next, nextCount, loop, count, 0, -sx, sx)
                                     : ClipLoopToFrustumPlanes(next, nextCount, loop, count, 1, -sy, sy);
    if (!clipped) continue;
    if (nextCount == 0) return;
    loop = next;
    count = nextCount;
  }
  for (int i = 0; i < count; ++i) {
    // With n = 1 and w = 2, a point at x = 3 and depth 6 lands at 3 * 2 / (2 * 6) = 0.5.
    const VekVector3 p(loop[i].x * 2.0f * n / (w * loop[i].z), loop[i].y * 2.0f * n / (h * loop[i].z), loop[i].z);
    const bool empty = r.regionMin.x > r.regionMax.x;
    for (int k = 0; k < 3; ++k) {
      if (empty) {
        r.regionMin[k] = r.regionMax[k] = p[k];
      } else if (p[k] < r.regionMin[k]) {
        r.regionMin[k] = p[k];
      } else if (p[k] > r.regionMax[k]) {
        r.regionMax[k] = p[k];
      }
    }
  }
}

// Needs the regions complete, so it runs after the frame's objects were added. Hidden entries stay
// in place with id 0, which keeps the other indices valid.
uint32_t SKRenderer::UpdateReflectionVisibility(float nearDist, float farDist) {
  uint32_t visible = 0;
  for (uint32_t i = 0; i < sReflectionCount; ++i) {
    ReflectionT& r = sReflections[i];
    const bool seen = r.regionMin.x < 1.0f && r.regionMax.x > -1.0f && r.regionMin.y < 1.0f &&
                      r.regionMax.y > -1.0f && r.regionMin.z < farDist && r.regionMax.z > nearDist;
    if (seen) {
      ++visible;
    } else {
      r.id = 0;
    }
  }
  return visible;
}

// Maps p to p - 2k(N.p + d)N for row vectors, N being (a, b, c). k divides out the normal's
// squared length, so the plane need not be normalised, but N must not be zero. For (0, 1, 0, -2),
// the plane y = 2, y is negated and 4 added: 5 goes to -1.
VekMatrix SKRenderer::ReflectionMatrix(const VekVector4& plane) {
  const float a = plane.x, b = plane.y, c = plane.z, d = plane.w;
  const float k = 1.0f / (a * a + b * b + c * c);
  VekMatrix m = gMatrixIdentity;
  m.SetXAxis(k * (-a * a + b * b + c * c), -2 * k * a * b, -2 * k * a * c, 0);
  m.SetYAxis(-2 * k * a * b, k * (a * a - b * b + c * c), -2 * k * b * c, 0);
  m.SetZAxis(-2 * k * a * c, -2 * k * b * c, k * (a * a + b * b - c * c), 0);
  m.SetTranslation(-2 * k * a * d, -2 * k * b * d, -2 * k * c * d, 1);
  return m;
}

// Sets R to the mirrored camera and N to one fitted around the region. With the eye on or behind
// the plane it returns false, R is the plain camera and N is untouched. The region must hold a
// point, since lo.z becomes N's near distance.
bool SKRenderer::FitReflectionCameras(const ReflectionT& r, const VuvCamera& cam0, float cullDistance, VuvCamera& R,
                                      VuvCamera& N) {
  const VekVector3 P = cam0.GetMatrix().GetTranslation();
  const VekVector4& pl = r.plane;
  if (pl.x * P.x + pl.y * P.y + pl.z * P.z + pl.w <= 0.0f) {
    R.SetMatrix(cam0.GetMatrix());
    return false;
  }
  R.SetMatrix(cam0.GetMatrix() * ReflectionMatrix(pl));
  float n, f, w, h;
  cam0.GetFrustum(n, f, w, h);
  const float sx = w / (2.0f * n), sy = h / (2.0f * n);
  const VekVector3& lo = r.regionMin;
  const VekVector3& hi = r.regionMax;
  if (lo.x <= -0.9f && hi.x >= 0.9f && lo.y <= -0.9f && hi.y >= 0.9f) {
    N.SetMatrix(R.GetMatrix());
    N.SetFrustum(lo.z, cullDistance, 2.0f * sx * lo.z, 2.0f * sy * lo.z);
    return true;
  }
  const float hw = sx * (hi.x - lo.x) / 2.0f, hh = sy * (hi.y - lo.y) / 2.0f;
  const float cx = sx * (hi.x + lo.x) / 2.0f, cy = sy * (hi.y + lo.y) / 2.0f;
  // The camera looks along -Z, so this aims it at the region's centre. Z's z part is positive, so
  // neither cross product below can vanish.
  const VekVector3 Z = Normalize(VekVector3(-cx, -cy, 1.0f));
  VekVector3 X, Y;
  if (hw > hh) {
    Y = Normalize(CrossProduct(Z, gVectorUnitX));
    X = CrossProduct(Y, Z);
  } else {
    X = Normalize(CrossProduct(gVectorUnitY, Z));
    Y = CrossProduct(Z, X);
  }
  VekMatrix F = gMatrixIdentity;
  F.SetXAxis(X);
  F.SetYAxis(Y);
  F.SetZAxis(Z);
  F.SetTranslation(gVectorZero);
  // The corner farthest from the screen centre stretches the far distance along the tilted axis.
  // With sx = 1, x from 0 to 1 and cy = 0, the factor is 1.5 / 1.118 = 1.34.
  const float ex = std::fabs(hi.x) > std::fabs(lo.x) ? hi.x : lo.x;
  const float ey = std::fabs(hi.y) > std::fabs(lo.y) ? hi.y : lo.y;
  const VekVector3 corner(sx * ex, sy * ey, -1.0f);
  // F tilts in the camera's own space before R places it in the world; the other order would tilt
  // about the world axes.
  N.SetMatrix(F * R.GetMatrix());
  N.SetFrustum(lo.z, cullDistance * -DotProduct(corner, Z), 2.0f * hw * lo.z, 2.0f * hh * lo.z);
  return true;
}
