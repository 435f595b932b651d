/*
 * Builds suns from the config and generates the geometry of their disc, halo, star, ghost rings
 * and flare-out squares. A SunFlare is both class and effect: BuildClass fills one in and
 * activates it, which links it into the manager's list. The manager then walks that list in two
 * places, RenderSky for the sun and halo and Render for the finishing part. Sizes and positions
 * come from SunDistance and the current camera, so they belong to the view being drawn.
 * ScreenSquare and PlanCapture work out which screen pixels round the sun to copy and where they
 * land in a texture.
 */
#include "effects/SunFlare.h"

#include <algorithm>
#include <cmath>

#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekMath.h"
#include "effects/EffectKeys.h"
#include "effects/LensFlare.h"
#include "effects/detail/EffectItems.h"
#include "effects/detail/EffectValues.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "world/VuvWater.h"

namespace {

using effect_values::ColorByte;

constexpr uint32_t kSunAngles = 0xad544418;
constexpr uint32_t kFlareOutMaxSize = 0x4d609778;
constexpr uint32_t kFlareOutCount = 0xe453be48;
constexpr uint32_t kDiscVisible = 0xe3c8d91e;
// Each halo stop has the same shape: a radius followed by a colour, read by the loop in
// BuildClass.
constexpr uint32_t kHaloStop[3] = {0x9ebe759f, 0x5671ac28, 0x59b407ce};
constexpr uint32_t kStarColor = 0xb9baa468;
constexpr uint32_t kStarSize = 0xacaaecac;

constexpr float kDistanceScale = 0.00833f;
// Pixel rectangles are ints: coordinates stay well inside them.
constexpr float kMaxPixel = 1073741824.0f;
constexpr float kPi = 3.14159265f;

// A colour from values[first..first + 2] and, when present, values[first + 3].
VuvColor ReadColor(const VekConfig& config, uint32_t first) {
  const uint32_t n = config.GetCount();
  // The caller must have checked for first + 3 values. With first = 1, four values give an opaque
  // colour and a fifth is the alpha.
  return VuvColor(ColorByte(config.GetFloat(first)), ColorByte(config.GetFloat(first + 1)),
                  ColorByte(config.GetFloat(first + 2)), n >= first + 4 ? ColorByte(config.GetFloat(first + 3)) : 255);
}

// One ghost ring: centre factor, radii (r0 in units of f z for the third), colours, segments.
struct Ghost {
  // Multiplies the sun's x and y: with the sun at (4, 2), -0.5 puts the ring at (-2, -1), across
  // the screen centre, while a factor above 1 puts it beyond the sun.
  float k;
  // Multiplied by the depth when emitted, so a ring keeps its size on screen whatever the
  // distance.
  float r0, r1, r2;
  bool scaled;  // the radii grow with the falloff f (ring 3)
  uint8_t c[3][3];
  bool alpha[3];  // the colour's alpha is B (else 0)
  int segments;
};
constexpr Ghost kGhosts[13] = {
    {-0.3f, 0, 0.015f, 0.02f, false, {{27, 54, 13}, {13, 27, 13}, {13, 27, 27}}, {true, true, false}, 6},
    {-0.34f, 0, 0.005f, 0.01f, false, {{108, 54, 54}, {54, 54, 54}, {54, 54, 108}}, {true, true, false}, 5},
    {-0.5f, 0.06f, 0.0825f, 0.1f, true, {{27, 13, 54}, {20, 27, 10}, {54, 13, 0}}, {false, true, false}, 20},
    {-0.775f, 0, 0.01f, 0.02f, false, {{13, 20, 13}, {13, 20, 13}, {13, 20, 13}}, {true, true, false}, 6},
    {-0.825f, 0, 0.02f, 0.04f, false, {{20, 34, 20}, {20, 34, 20}, {20, 34, 20}}, {true, true, false}, 8},
    {-0.895f, 0, 0.01825f, 0.0375f, false, {{20, 34, 20}, {20, 34, 20}, {27, 40, 27}}, {true, true, false}, 8},
    {-0.95f, 0, 0.015f, 0.03f, false, {{13, 20, 13}, {13, 20, 13}, {13, 20, 13}}, {true, true, false}, 7},
    {0.3f, 0, 0.004f, 0.008f, false, {{136, 68, 27}, {108, 68, 13}, {0, 0, 0}}, {true, true, true}, 5},
    {0.2f, 0, 0.025f, 0.04f, false, {{68, 0, 0}, {54, 13, 0}, {0, 0, 0}}, {true, true, true}, 6},
    {0.125f, 0, 0.015f, 0.025f, false, {{61, 54, 0}, {27, 54, 0}, {0, 0, 0}}, {true, true, true}, 6},
    {1.7f, 0, 0.015f, 0.02f, false, {{0, 13, 81}, {0, 0, 68}, {0, 0, 68}}, {true, true, false}, 6},
    {1.53f, 0, 0.0145f, 0.0175f, false, {{34, 0, 81}, {0, 0, 68}, {0, 0, 68}}, {true, true, false}, 5},
    {1.62f, 0, 0.02f, 0.0225f, false, {{20, 27, 68}, {13, 20, 54}, {0, 0, 0}}, {true, true, false}, 7},
};

}  // namespace

// ---- SunFlare ----

SunFlare::SunFlare(const SunFlare& other)
    : SKEffectClass(),
      SKEffectObject(),
      mDiscSize(other.mDiscSize),
      mDiscColor(other.mDiscColor),
      mSunDirection(other.mSunDirection),
      mHasDirection(other.mHasDirection),
      mFlareOutMaxSize(other.mFlareOutMaxSize),
      mFlareOutCount(other.mFlareOutCount),
      mFlareOutAlpha(other.mFlareOutAlpha),
      mHaloRadius{other.mHaloRadius[0], other.mHaloRadius[1], other.mHaloRadius[2]},
      mHaloColor{other.mHaloColor[0], other.mHaloColor[1], other.mHaloColor[2]},
      mStarColor(other.mStarColor),
      mStarSize(other.mStarSize),
      mDiscVisible(other.mDiscVisible) {
  // Members left out of the initialiser list, mNode among them, are not copied, so the copy is in
  // no manager's list until ActivateEffect links it.
  SunFlare::MakeTexture();
}

SKEffectObject* SunFlare::BuildEffect() const {
  auto* copy = new SunFlare(*this);
  // The copy joins the manager's list here, so it is already active when the caller receives it.
  copy->ActivateEffect();
  return copy;
}

void SunFlare::ActivateEffect() {
  // Being linked is what counts as active; the test keeps one node from being added twice.
  if (mNode.IsLinked()) return;
  SunFlareEffect* manager = SunFlareEffect::s_pInstance;
  if (manager == nullptr) return;
  manager->mFlares.Add(&mNode, this);
  SKEffectObject::ActivateEffect();
}

void SunFlare::DeactivateEffect() {
  if (!mNode.IsLinked()) return;
  // The node's own record of its list is used, so this needs no lookup of the manager.
  mNode.GetOwner()->Remove(&mNode);
  SKEffectObject::DeactivateEffect();
}

float SunFlare::SunDistance() {
  float d;
  // The far scene counts only when it reaches past the start of the near scene's fade; otherwise
  // the camera's far plane decides. The factor 0.9 keeps the sun inside the chosen range: a range
  // of 1000 gives 900, and 5000 gives 4500, held to 2000.
  if (SKRenderer::GetFarSceneRange() > SKRenderer::GetNearSceneFadeStart()) {
    d = 0.9f * SKRenderer::GetFarSceneRange();
  } else {
    const VuvCamera* camera = VuvRenderer::GetCamera();
    // The defaults stand when there is no camera, giving a distance of 900.
    float n = 1.0f, f = 1000.0f, w, h;
    if (camera != nullptr) camera->GetFrustum(n, f, w, h);
    d = 0.9f * f;
  }
  return std::min(d, 2000.0f);
}

VekVector3 SunFlare::GetPosition() const {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const VekVector3 eye = camera != nullptr ? camera->GetMatrix().GetTranslation() : VekVector3(0.0f, 0.0f, 0.0f);
  // Measured from the eye, so moving the camera never brings the sun closer.
  return eye + mSunDirection * SunDistance();
}

float SunFlare::GetSize() const {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const float zoom = camera != nullptr && camera->GetZoom() > 0.0f ? camera->GetZoom() : 1.0f;
  // A disc size of 2 at distance 2000 gives 33.32 at zoom 1 and 16.66 at zoom 2. Scaling with
  // distance keeps the apparent size steady when SunDistance changes.
  return mDiscSize * SunDistance() * kDistanceScale / zoom;
}

template <class V>
void SunFlare::EmitSunAndHalo(V*& out, const VekVector3& P, float s, float R) const {
  // The output pointer is passed by reference from one emit call to the next, so the caller must
  // provide room for the halo and for the disc.
  LensFlare::EmitRing(out, P, 0.0f, mHaloRadius[0] * s, mHaloRadius[1] * s, mHaloRadius[2] * s, mHaloColor[0],
                      mHaloColor[1], mHaloColor[2], 30, 0.0f, 0.0f);
  if (mDiscVisible) {
    // With the inner radii at 0 and one colour throughout, the ring becomes a plain filled disc of
    // radius R.
    LensFlare::EmitRing(out, P, 0.0f, 0.0f, 0.0f, R, mDiscColor, mDiscColor, mDiscColor, 30, 0.0f, 0.0f);
  }
}

template <class V>
void SunFlare::EmitSunRings(V*& out, const VekVector3& P, float, float u, float v) const {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const float D = SunDistance();
  const float d = 0.0037f * D;
  const float S = mStarSize * d;
  // The brightest channel of the disc colour sets the strength of both the star and the ghosts, so
  // a dim sun has weak flares.
  const float m = float(std::max({mDiscColor.r, mDiscColor.g, mDiscColor.b}));
  const VekMatrix proj = VuvRenderer::GetProjectionMatrix();
  const float px = P.z != 0.0f ? P.x * proj.GetXAxis().x / P.z : 0.0f;
  const float py = P.z != 0.0f ? P.y * proj.GetYAxis().y / P.z : 0.0f;
  // Falloff from the sun's projected position: 1 at the screen centre, 0.5 at the middle of an
  // edge, 0 at a corner and beyond. With f = 0.5 and m = 200, B is 100.
  const float f = std::max(0.0f, 1.0f - 0.5f * (px * px + py * py));
  const uint8_t B = ColorByte(std::floor(f * m + 0.5f));

  // The star: two triangles, each a fan of three round P, bright at P.
  const float theta = (kPi * P.x + 2.0f * kPi * P.y) / P.z + 0.33333f * kPi * S;
  const float phi = 1.047187f - theta;
  const float A = S * (1.0f + f) * m * 0.5f * 0.05f * 0.1f;
  auto corners = [&](float angle, float ax, float ay, VekVector3 (&t)[3]) {
    float sn, cs;
    VekMath::SinCos(&sn, &cs, angle);
    // Cosine and sine of 120 degrees: the angle-sum formulas give the other two corners from a
    // single SinCos call.
    constexpr float kC = -0.5f, kS = 0.866f;
    t[0] = P + VekVector3(ax * cs, ay * sn, 0.0f);
    t[1] = P + VekVector3(ax * (cs * kC - sn * kS), ay * (sn * kC + cs * kS), 0.0f);
    t[2] = P + VekVector3(ax * (cs * kC + sn * kS), ay * (sn * kC - cs * kS), 0.0f);
  };
  VekVector3 t1[3], t2[3];
  // Unequal x and y factors stretch the first triangle upwards and the second sideways.
  corners(theta, A, 2.0f * A, t1);
  corners(phi, 2.5f * A, A, t2);
  const VuvColor clear(0, 0, 0, 0);
  // Read as a strip, each group gives three triangles that share P. The repeated corners make
  // triangles without area, which join the two stars and whatever follows without drawing anything
  // between.
  const VekVector3* star[13] = {&t1[0], &t1[1], &P, &t1[2], &t1[0], &t1[0], &t2[0],
                                &t2[0], &t2[1], &P, &t2[2], &t2[0], &t2[0]};
  // Compares addresses, not positions, so just the entries that point to P itself get the star
  // colour.
  for (const VekVector3* at : star) PutFlareVertex(out, *at, at == &P ? mStarColor : clear, u, v);

  // The halo ring: full looking straight at the sun, gone at the edge of the field of view.
  const float c = VekMath::Cos(0.5f * (camera != nullptr ? camera->GetFOV() : 1.5f));
  // The camera looks along its negative Z axis, hence the minus sign; dd is the cosine of the
  // angle between the view and the sun.
  float dd = camera != nullptr ? -DotProduct(camera->GetMatrix().GetZAxis(), mSunDirection) : 1.0f;
  // A sun behind the camera is treated as lying on the edge of the field of view, which makes q 0.
  if (dd < 0.0f) dd = c;
  // With c = 0.75 and dd = 0.875, q is 0.5. The test on c avoids dividing by zero when the field
  // of view is 0.
  const float q = c < 1.0f ? std::max(0.0f, (dd - c) / (1.0f - c)) : 1.0f;
  SunFlareEffect* manager = SunFlareEffect::s_pInstance;
  float factor = 35.0f * d;
  if (manager != nullptr) {
    // The first draw that finds 0 stores its factor in the manager, and later draws by any sun
    // reuse it, so the ring does not change size when SunDistance does. At distance 2000 the
    // stored value is 35 x 7.4 = 259.
    if (manager->mHaloRingFactor == 0.0f) manager->mHaloRingFactor = factor;
    factor = manager->mHaloRingFactor;
  }
  constexpr uint8_t kA0 = 0, kA1 = 72;
  // Alpha is 0 at the centre, highest at q x factor and 0 again at three times that radius, so q
  // shrinks the ring and fades it together.
  LensFlare::EmitRing(out, P, 0.0f, 0.0f, q * factor, 3.0f * q * factor, VuvColor(255, 255, 255, ColorByte(q * kA0)),
                      VuvColor(255, 255, 255, ColorByte(q * kA1)), VuvColor(255, 255, 255, 0), 30, u, v);

  // The ghost rings on the line from the sun through the screen centre.
  const float z = P.z;
  for (const Ghost& g : kGhosts) {
    const float grow = g.scaled ? 1.0f + f : 1.0f;
    // For the scaled ring with f = 0.5 and z = 10, the radii are 0.3, 1.2375 and 1.5: the inner
    // one follows f, the outer two 1 + f.
    const float r0 = g.scaled ? g.r0 * f * z : g.r0 * z;
    VuvColor col[3];
    // B as alpha fades the ghosts as the sun nears a corner of the screen.
    for (int k = 0; k < 3; ++k) col[k] = VuvColor(g.c[k][0], g.c[k][1], g.c[k][2], g.alpha[k] ? B : 0);
    LensFlare::EmitRing(out, VekVector3(g.k * P.x, g.k * P.y, z), 0.0f, r0, g.r1 * grow * z, g.r2 * grow * z, col[0],
                        col[1], col[2], g.segments, u, v);
  }
}

template <class V>
void SunFlare::EmitFlareOuts(std::vector<V>& out, const VekVector3& P, float R, const Rect& rect, float F, int count,
                             uint8_t alpha) {
  // Also covers a negative count from the config, and keeps the divisions below from meeting zero.
  if (count <= 0) return;
  // Half sizes grow evenly from just above R to F: R = 10, F = 50 and count 4 give 20, 30, 40 and
  // 50.
  const float step = (F - R) / float(count);
  float s = R;
  for (int i = 0; i < count; ++i) {
    s += step;
    const float t = 1.0f - float(i) / float(count);
    // The cube makes the outer squares fade fast: alpha 200 with count 4 gives 200, 84.4, 25 and
    // 3.1.
    const float a = float(alpha) * t * t * t;
    // Alpha only falls from here on, so the remaining squares can be dropped together.
    if (a < 3.0f) break;
    const VuvColor white(255, 255, 255, uint8_t(a));
    const size_t at = out.size();
    out.resize(at + 6);
    // Taken again after each resize, because growing the vector may move its storage.
    V* w = out.data() + at;
    // Two triangles sharing a diagonal. The rectangle's bottom goes to the lower y, as texture
    // rows count downwards while y counts upwards.
    PutFlareVertex(w, VekVector3(P.x - s, P.y - s, P.z), white, rect.left, rect.bottom);
    PutFlareVertex(w, VekVector3(P.x + s, P.y - s, P.z), white, rect.right, rect.bottom);
    PutFlareVertex(w, VekVector3(P.x + s, P.y + s, P.z), white, rect.right, rect.top);
    PutFlareVertex(w, VekVector3(P.x - s, P.y - s, P.z), white, rect.left, rect.bottom);
    PutFlareVertex(w, VekVector3(P.x + s, P.y + s, P.z), white, rect.right, rect.top);
    PutFlareVertex(w, VekVector3(P.x - s, P.y + s, P.z), white, rect.left, rect.top);
  }
}

void SunFlare::ScreenSquare(const VekVector3& P, float R, float (&square)[4]) {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) {
    // An empty square, which PlanCapture turns down.
    square[0] = square[1] = square[2] = square[3] = 0.0f;
    return;
  }
  const VekVector3 a = VuvRenderer::TransformProjectionPointToScreenSpace(
      camera->TransformCameraPointToProjectionSpace(P + VekVector3(-R, -R, 0.0f)));
  const VekVector3 b = VuvRenderer::TransformProjectionPointToScreenSpace(
      camera->TransformCameraPointToProjectionSpace(P + VekVector3(R, R, 0.0f)));
  // Order is left, top, right, bottom. Screen y runs downwards, so the top comes from the upper
  // corner b and the bottom from the lower corner a.
  square[0] = a.x, square[1] = b.y, square[2] = b.x, square[3] = a.y;
}

bool SunFlare::PlanCapture(const float (&square)[4], const float (&viewport)[4], float tw, float th, float sx,
                           float sy, Capture& c) {
  float left = square[0], top = square[1], right = square[2], bottom = square[3];
  const float vl = viewport[0], vt = viewport[1], vr = viewport[2], vb = viewport[3];
  // Nothing to copy when the square lies wholly outside the viewport; touching an edge counts as
  // outside. The contents of c are meaningful only when the result is true.
  if (right <= vl || left >= vr || bottom <= vt || top >= vb) return false;
  const float w = right - left, h = bottom - top;
  c.square[0] = left, c.square[1] = top, c.square[2] = right, c.square[3] = bottom;
  if (tw < w || th < h) {
    if (w > h) {
      sx *= tw / w;
    } else {
      sy *= th / h;
    }
  }
  // dw and dh are the right and bottom edges of the destination, not its size. A square from x -20
  // to 80 at scale 0.5 in a viewport starting at 0 copies source 0 to 80 into destination 10 to
  // 50, so the visible part keeps its place.
  float dw = w * sx, dh = h * sy, ox = 0.0f, oy = 0.0f;
  if (left < vl) ox += sx * (vl - left), left = vl;
  if (right > vr) dw -= sx * (right - vr), right = vr;
  if (top < vt) oy += sy * (vt - top), top = vt;
  if (bottom > vb) dh -= sy * (bottom - vb), bottom = vb;
  const float src[4] = {left, top, right, bottom}, dst[4] = {ox, oy, dw, dh};
  // A square that is no number or beyond every pixel (a disc of no measure) has no rectangle.
  for (int k = 0; k < 4; ++k) {
    // Written as a negated less-than so that NaN fails as well; it must come before the
    // conversions to int32_t, which are undefined for such values.
    if (!(std::fabs(src[k]) < kMaxPixel && std::fabs(dst[k]) < kMaxPixel)) return false;
  }
  for (int k = 0; k < 4; ++k) {
    c.source[k] = int32_t(std::trunc(src[k]));
    c.destination[k] = int32_t(std::trunc(dst[k]));
    c.clipped[k] = src[k];
  }
  // Truncation can empty a thin rectangle: 10.2 to 10.9 becomes 10 to 10.
  if (c.source[0] >= c.source[2] || c.source[1] >= c.source[3]) return false;
  if (c.destination[0] >= c.destination[2] || c.destination[1] >= c.destination[3]) return false;
  // Covers the whole square, clipped or not, in texture units: 128 pixels at scale 1 in a 256-wide
  // texture end at 0.5.
  c.rect = Rect{0.0f, 0.0f, w * sx / tw, h * sy / th};
  return true;
}

// The template bodies are in a source file, so other sources can link only to the instantiations
// listed here; another vertex type needs its own lines.
template void SunFlare::EmitSunRings(FlareVertex*&, const VekVector3&, float, float, float) const;
template void SunFlare::EmitSunRings(FlareCompressedVertex*&, const VekVector3&, float, float, float) const;
template void SunFlare::EmitSunAndHalo(FlareVertex*&, const VekVector3&, float, float) const;
template void SunFlare::EmitSunAndHalo(FlareCompressedVertex*&, const VekVector3&, float, float) const;
template void SunFlare::EmitFlareOuts(std::vector<FlareVertex>&, const VekVector3&, float, const Rect&, float, int,
                                      uint8_t);
template void SunFlare::EmitFlareOuts(std::vector<FlareCompressedVertex>&, const VekVector3&, float, const Rect&,
                                      float, int, uint8_t);

// ---- SunFlareEffect ----

SunFlareEffect::SunFlareEffect() : SKEffectManager(kManagerRows[kManagerSunFlare]) {}

SunFlareEffect::~SunFlareEffect() { Cleanup(); }

SKEffectClass* SunFlareEffect::BuildClass(VekConfig& config) const {
  auto* sun = new SunFlare();
  while (effect_items::NextFiniteItem(config, "sun flare")) {
    const uint32_t key = config.GetKey();
    const uint32_t n = config.GetCount();
    uint32_t need = 1;
    if (key == effect_keys::kColor || key == kStarColor) need = 3;
    // A halo stop needs its radius and three colour values; its alpha is optional.
    if (key == kHaloStop[0] || key == kHaloStop[1] || key == kHaloStop[2]) need = 4;
    if (n < need) {
      VEK_WARN("sun flare: item 0x%08x with %u values (needs %u) skipped", key, n, need);
      continue;
    }
    const float f = config.GetFloat(0);
    switch (key) {
      case effect_keys::kSize: sun->mDiscSize = f; break;
      case effect_keys::kColor: sun->mDiscColor = ReadColor(config, 0); break;
      case kSunAngles: {
        float sa, ca, sb, cb;
        VekMath::SinCos(&sa, &ca, f * 0.0174533f);
        VekMath::SinCos(&sb, &cb, (n >= 2 ? config.GetFloat(1) : 0.0f) * 0.0174533f);
        // Angles are in degrees. A first angle of 0 points straight down, 180 straight up, and 90
        // with a second angle of 0 gives (1, 0, 0).
        sun->mSunDirection = VekVector3(sa * cb, -ca, sa * sb);
        sun->mHasDirection = true;
        // Only the first direction counts: once the flag is set, later suns leave the water's
        // highlight alone. The water takes the direction away from the sun.
        if (!VuvWater::m_bSetSpecularDirection) {
          VuvWater::m_vSpecularDirection = sun->mSunDirection * -1.0f;
          VuvWater::m_bSetSpecularDirection = true;
        }
        break;
      }
      case kFlareOutMaxSize: sun->mFlareOutMaxSize = f; break;
      case kFlareOutCount:
        sun->mFlareOutCount = effect_values::ToInt(f);
        if (sun->mFlareOutCount > SunFlare::kMaxFlareOuts) {
          VEK_WARN("sun flare: FlareOutCount %d held to %d", sun->mFlareOutCount, SunFlare::kMaxFlareOuts);
          sun->mFlareOutCount = SunFlare::kMaxFlareOuts;
        }
        break;
      case kDiscVisible: sun->mDiscVisible = effect_values::ToInt(f) != 0; break;
      case kStarColor: sun->mStarColor = ReadColor(config, 0); break;
      case kStarSize: sun->mStarSize = f; break;
      default:
        for (int k = 0; k < 3; ++k) {
          // An array element cannot be a convenient case per stop here, so the loop compares all
          // three; an unknown key matches none and changes nothing.
          if (key != kHaloStop[k]) continue;
          sun->mHaloRadius[k] = f;
          sun->mHaloColor[k] = ReadColor(config, 1);
        }
        break;
    }
  }
  // Without angles the sun stands against the renderer's sunlight (which travels from it).
  if (!sun->mHasDirection) {
    const VekVector3 light = Normalize(VuvRenderer::GetSunlightDirection());
    // A light without length gives no direction, so the sun keeps its default one.
    if (SquaredLength(light) > 0.0f) sun->mSunDirection = light * -1.0f;
  }
  // Linked only after all items are read, so the list never holds a half-configured sun. The null
  // result means the caller gets no class to keep.
  sun->ActivateEffect();
  return nullptr;
}

void SunFlareEffect::Render(uint32_t flags) const {
  // The finishing part is left out of reflections; RenderSky passes its flags on instead and
  // leaves that choice to each sun.
  if (flags & kReflectionPass) return;
  for (auto it = mFlares.Begin(); it != mFlares.End(); ++it) it->RenderFinished();
}

void SunFlareEffect::RenderSky(uint32_t flags) const {
  for (auto it = mFlares.Begin(); it != mFlares.End(); ++it) it->RenderSunAndHalo(flags);
}

SunSkyRenderable SunSkyRenderable::s_SunSkyRenderable;

void SunSkyRenderable::Render(uint32_t flags) const {
  // This renderable is a static object and can exist while there is no manager, hence the test.
  if (SunFlareEffect::s_pInstance != nullptr) SunFlareEffect::s_pInstance->RenderSky(flags);
}
