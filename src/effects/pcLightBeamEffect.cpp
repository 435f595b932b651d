// The platform half of the light beams: the static tables, the beam shader and the drawing of
// one beam body or omni halo for the current view, which also sets the source flare.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/VekMath.h"
#include "effects/LightBeam.h"
#include "effects/detail/EffectValues.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcLightBeamShader.h"

namespace {

// The tip's half circle: x pushed away from 0, y = sqrt(1 - x^2).
constexpr float kTipX[6] = {-0.888889f, -0.555556f, -0.222222f, 0.222222f, 0.555556f, 0.888889f};
// One brightness profile across the beam, shared by two rows: the six vertices near the source
// read the odd entries, the seven at the far end the even ones. Apart from the zeroed edges an
// entry is sqrt(1 - x^2) at its vertex, so entry 3 is 0.8 for x = -0.6 and entry 4 is 0.942809 for
// x = -1/3.
constexpr float kBeamAlpha[13] = {0.0f,      0.0f, 0.745356f, 0.8f,      0.942809f, 0.979796f, 1.0f,
                                  0.979796f, 0.942809f, 0.8f, 0.745356f, 0.0f,      0.0f};
// Three bands in one strip over vertices 0-2 (source), 3-8 (near row), 9-15 (far row) and 16-21
// (tip). The repeated 3, 9 and 15 make triangles without area that join the bands, so a change in
// the order RenderLightBeam puts its vertices needs new indices here.
constexpr uint16_t kBeamIndices[38] = {8,  7,  2,  6,  1,  5,  0,  4,  3,  3,  9,  9,  3,  10, 4,  11, 5,  12, 6,
                                       13, 7,  14, 8,  15, 15, 15, 21, 14, 20, 13, 19, 12, 18, 11, 17, 10, 16, 9};
constexpr int kBeamVertices = 22;
// The centre, 16 inner and 16 outer points. It also sizes the shared vertex buffer, which the 22
// vertices of a beam fit into.
constexpr int kHaloVertices = 33;

struct Tables {
  VekVector3 tip[6];
  VekVector3 halo[32];
  uint16_t haloIndices[66];
  Tables() {
    for (int i = 0; i < 6; ++i) tip[i] = VekVector3(kTipX[i], std::sqrt(1.0f - kTipX[i] * kTipX[i]), 0.0f);
    // The outer points sit half a step (11.25 degrees) after the inner ones, so the band between
    // the rings is made of staggered triangles.
    for (int k = 0; k < 16; ++k) {
      float s, c;
      VekMath::SinCos(&s, &c, float(k) * 0.39269909f);
      halo[k] = VekVector3(-s, c, 0.0f);
      VekMath::SinCos(&s, &c, (float(k) + 0.5f) * 0.39269909f);
      halo[16 + k] = VekVector3(-s, c, 0.0f);
    }
    int x = 0;
    // The inner disc as a strip round centre 0: 1, 2, 0, 3, 3, 4, 0, 5, 5, 6, 0 and so on.
    // Returning to 0 and doubling the odd index imitates a fan.
    for (uint16_t i : {1, 2, 0}) haloIndices[x++] = i;
    for (uint16_t k = 3; k <= 15; k += 2) {
      for (uint16_t i : {k, k, uint16_t(k + 1), uint16_t(0)}) haloIndices[x++] = i;
    }
    haloIndices[x++] = 1;
    // The band to the outer ring zigzags 1, 17, 2, 18 up to 16, 32, and the closing 1, 17 joins it
    // to its start. That fills the 66 entries: 3 + 28 + 1 + 32 + 2.
    for (uint16_t k = 1; k <= 16; ++k) {
      haloIndices[x++] = k;
      haloIndices[x++] = uint16_t(k + 16);
    }
    haloIndices[x++] = 1;
    haloIndices[x++] = 17;
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

uint8_t Truncated(float a) { return effect_values::ColorByte(a); }
uint8_t Rounded(float a) { return effect_values::ColorByte(std::floor(0.5f + a)); }

// The beam's vertex bytes in the layout of the geometry mode.
struct Vertices {
  bool compressed;
  alignas(4) std::array<uint8_t, kHaloVertices * sizeof(BeamVertex)> bytes{};
  uint32_t count = 0;

  // Finds the slot from count and doesn't check for room, so a shape may put at most
  // kHaloVertices. For the compressed layout CompressedPos must already have the shape's box.
  void Put(const VekVector3& p, const VuvColor& c) {
    uint8_t* at = bytes.data() + count * Stride();
    if (compressed) {
      auto* out = reinterpret_cast<BeamCompressedVertex*>(at);
      PutFlareVertex(out, p, c);
    } else {
      auto* out = reinterpret_cast<BeamVertex*>(at);
      PutFlareVertex(out, p, c);
    }
    ++count;
  }
  uint32_t Stride() const { return compressed ? sizeof(BeamCompressedVertex) : sizeof(BeamVertex); }
  uint32_t Format() const { return compressed ? BeamCompressedVertex::kFormat : BeamVertex::kFormat; }
};

}  // namespace

// The shader is made for the geometry mode of this moment, while RenderLightBeam reads the mode
// again per beam; a change of mode therefore needs a new PlatformInit.
void LightBeamEffect::PlatformInit() {
  (void)T();
  PlatformCleanup();
  const uint32_t format = VuvRenderer::pcGetGeometryMode() == 1 ? BeamCompressedVertex::kFormat : BeamVertex::kFormat;
  mShader = pcVuvShader::Create(pcLightBeamShader::s_uiRenderTypeHash, format, nullptr, 0, 0x10080, VuvColor::WHITE,
                                VuvColor::BLACK);
}

void LightBeamEffect::PlatformCleanup() {
  if (mShader) mShader->Release();
  mShader = nullptr;
}

// Culls the beam, sets its source flare, builds the vertices in a local buffer, reports the
// outcome and then draws through a temporary primitive. A positive mLength gives a beam body,
// otherwise a halo facing the camera.
void LightBeamEffect::RenderLightBeam(const LightBeam& beam, uint32_t flags) {
  if (sRenderObserver) sRenderObserver(beam, flags);
  Outcome outcome;
  auto report = [&] {
    if (sOutcomeObserver) sOutcomeObserver(beam, outcome);
  };
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const VuvColor& color = beam.mColor;
  const float A = float(color.a);
  if (camera == nullptr || color.a == 0 || beam.IsHiddenInView(int(SKRenderer::GetCurrentViewport()))) {
    return report();
  }
  float n, f, wn, hn;
  camera->GetFrustum(n, f, wn, hn);
  const VekVector3 C = camera->GetMatrix().GetTranslation();
  const VekMatrix& W = beam.GetWorldMatrix();
  const VekVector3 S = W.ApplyTransform(beam.mPosition);
  const float D2 = SquaredLength(S - C);
  if (beam.mMaxDistanceSq > 0.0f && D2 >= beam.mMaxDistanceSq) return report();
  const VekVector3 Sc = camera->GetViewMatrix().ApplyTransform(S);
  const float e = -Sc.z;
  const float L = beam.mLength;
  float rho;
  if (L > 0.0f) {
    const float lt = L + beam.mFadeLength;
    const float wf = 2.0f * std::max(beam.mFinalHalfWidth[0], beam.mFinalHalfWidth[1]);
    // A bound on the distance from the source to the beam's far corners without a square root: a +
    // b^2 / 2a is at least sqrt(a^2 + b^2). With lt = 4 and wf = 2 it gives 4.5 against 4.47.
    rho = lt > wf ? lt + 0.5f * wf * wf / lt : (wf > 0.0f ? wf + 0.5f * lt * lt / wf : 0.0f);
    if (rho + e <= n || e - rho >= f) return report();
  } else {
    rho = beam.mFinalHalfWidth[0] + beam.mFadeLength;
    if (e <= n || e - rho >= f) return report();
  }
  // wn and hn are the view's full size at the near distance, so half the width at depth e is wn *
  // e / 2n. With n = 1, wn = 2, e = 10 and Sc.x = 13, a rho of 2 is culled (22 > 20) and a rho of
  // 4 is kept.
  if (2.0f * n * (std::fabs(Sc.x) - rho) > wn * e || 2.0f * n * (std::fabs(Sc.y) - rho) > hn * e) return report();

  LensFlare& flare = beam.mLensFlare;
  const LightBeamEffect* self = s_pInstance;
  Vertices v{VuvRenderer::pcGetGeometryMode() == 1};
  VekBox box(gVectorZero, gVectorZero);
  VekMatrix M;
  // Returns from here on report kNothing; the culls above leave the outcome at its initial value.
  outcome.drawn = Drawn::kNothing;

  if (L > 0.0f) {
    const VekVector3 Y = W.ApplyRotation(beam.mDirection);
    // A beam without a direction has no axis to draw along.
    if (SquaredLength(Y) == 0.0f) return report();
    // X is square to both the line of sight and the beam's axis, which turns the flat body about
    // its axis to face the camera.
    const VekVector3 X = Normalize(CrossProduct(S - C, Y));
    const VekVector3 Z = CrossProduct(Y, X);
    float w0 = beam.mInitialHalfWidth[0], w1 = beam.mFinalHalfWidth[0];
    const float a = std::fabs(DotProduct(W.GetXAxis(), X)), b = std::fabs(DotProduct(W.GetZAxis(), X));
    // Half the width of an elliptical cross-section as seen along X. For the pair 3 and 4 it gives
    // 3 when X lies along the first axis and about 3.54 at 45 degrees.
    auto across = [&](const float* pair) { return std::sqrt(a * a * pair[0] * pair[0] + b * b * pair[1] * pair[1]); };
    if (beam.mInitialHalfWidth[0] != beam.mInitialHalfWidth[1]) w0 = across(beam.mInitialHalfWidth);
    if (beam.mFinalHalfWidth[0] != beam.mFinalHalfWidth[1]) w1 = across(beam.mFinalHalfWidth);
    const float t = DotProduct(C - S, Y);
    const float D = std::sqrt(D2);
    // Squared distance of the camera from the axis; the max keeps rounding from handing sqrt a
    // negative value.
    const float p2 = std::max(D2 - t * t, 0.0f);
    const float q = std::sqrt(p2) - n;
    const float cosA = D > w0 ? t / D : (w0 > 0.0f ? t / w0 : 0.0f);
    const float wc = (t <= 0.0f || w1 < w0) ? w0 : w0 + (w1 - w0) * t / L;

    // The source flare: full inside the cone round the axis, fading towards its edge.
    const VuvColor clear(color.r, color.g, color.b, 0);
    if (cosA <= 0.0f || beam.mFlareIntensity <= 0.0f) {
      flare.SetColor(clear);
      flare.SetSize(0.5f * w0);
    } else {
      const float k = beam.mFlareConeCos;
      // hi is at least 0.1 and lo at most half of k, so the division by hi - lo has a positive
      // divisor.
      const float lo = k > 0.5f ? 0.5f * k : 0.0f, hi = k > 0.1f ? k : 0.1f;
      if (cosA <= lo) {
        flare.SetColor(clear);
        flare.SetSize(0.5f * w0);
      } else {
        float g;
        // Two parabolas that meet at 0.5 where cosA is hi. With k = 0.8 (lo 0.4, hi 0.8), cosA 0.6
        // gives 0.125, 0.9 gives 0.875 and 1 gives 1.
        if (cosA <= hi) {
          const float s = (cosA - lo) / (hi - lo);
          g = 0.5f * s * s;
        } else {
          const float s = (1.0f - cosA) / (1.0f - hi);
          g = 1.0f - 0.5f * s * s;
        }
        const float reach = 2.0f * (L + beam.mFadeLength);
        if (D > reach) g *= reach / D;
        flare.SetColor(VuvColor(color.r, color.g, color.b, Rounded(beam.mFlareIntensity * A * g)));
        const float ratio = wc > 0.0f ? p2 / (wc * wc) : 4.0f;
        // On the axis the flare has half of w1; it shrinks to half of w0 at twice the beam's half
        // width from the axis, where ratio reaches 4.
        flare.SetSize(w1 > w0 && ratio < 4.0f ? 0.5f * w0 + 0.5f * (w1 - w0) * (1.0f - 0.25f * ratio) : 0.5f * w0);
      }
    }

    // The squared sine of the viewing angle: the body is strongest from the side and vanishes when
    // seen along its axis.
    float g2 = beam.mBeamIntensity * (1.0f - cosA * cosA);
    if (q < 0.0f) {
      g2 = 0.0f;
    } else if (q < wc) {
      g2 *= q / wc;
    }
    // Fades over the last tenth of the distance, since 0.81 is 0.9 squared. The factor is 1 /
    // 0.19, so it starts at 1, is 0.5 at 0.905 of the squared limit and ends at 0.
    if (beam.mMaxDistanceSq > 0.0f && D2 > 0.81f * beam.mMaxDistanceSq) {
      g2 *= 5.263156f * (1.0f - D2 / beam.mMaxDistanceSq);
    }
    if (A * g2 <= 0.0019607844f) return report();
    const float tip = beam.mFadeLength + (w1 - beam.mFadeLength) * std::fabs(cosA);
    const float ge = g2 * beam.mEndAlpha;
    const float wm = std::max(w0, w1);
    // Compressed positions are packed against this box, so it must enclose the vertices and be set
    // before the first Put.
    box = VekBox(-1.01f * wm, -0.01f, -1.0f, 1.01f * wm, 1.01f * (L + tip), 1.0f);
    if (v.compressed) CompressedPos::SetBoundingBox(box);
    for (int i = 0; i < 3; ++i) v.Put(VekVector3((-0.6f + 0.5999997f * float(i)) * w0, 0.0f, 0.0f), clear);
    for (int i = 0; i < 6; ++i) {
      v.Put(VekVector3((0.4f * float(i) - 1.0f) * w0, 0.2f * w0, 0.0f),
            VuvColor(color.r, color.g, color.b, Truncated(A * g2 * kBeamAlpha[2 * i + 1])));
    }
    for (int i = 0; i < 7; ++i) {
      v.Put(VekVector3((0.33333334f * float(i) - 1.0f) * w1, L, 0.0f),
            VuvColor(color.r, color.g, color.b, Truncated(A * ge * kBeamAlpha[2 * i])));
    }
    for (int i = 0; i < 6; ++i) v.Put(VekVector3(w1 * T().tip[i].x, L + tip * T().tip[i].y, 0.0f), clear);
    M = gMatrixIdentity;
    M.SetXAxis(X);
    M.SetYAxis(Y);
    M.SetZAxis(Z);
    M.SetTranslation(S);
    outcome.drawn = Drawn::kBody;
  } else {
    const float fw = beam.mFinalHalfWidth[0];
    const float ro = fw + beam.mFadeLength;
    const float ep = e - n;
    float h = 1.0f;
    if (ep < ro) {
      // The centre and inner ring are lifted fw towards the camera, so this keeps them from
      // crossing the near plane. It also returns before the division when there is no fade length
      // and ro equals fw. With fw = 2, ro = 4 and ep = 3, h is 0.5.
      if (ep < fw) return report();
      h = (ep - fw) / (ro - fw);
    }
    flare.SetColor(VuvColor(color.r, color.g, color.b, Rounded(beam.mFlareIntensity * A * h)));
    flare.SetSize(beam.mInitialHalfWidth[0]);
    const uint8_t ac = Rounded(beam.mBeamIntensity * A * h);
    if (ac == 0) return report();
    const uint8_t ar = Truncated(float(ac) * beam.mEndAlpha);
    box = VekBox(-1.01f * ro, -1.01f * ro, -1.01f * ro, 1.01f * ro, 1.01f * ro, 1.01f * ro);
    if (v.compressed) CompressedPos::SetBoundingBox(box);
    const VekVector3 lift(0.0f, 0.0f, fw);
    v.Put(lift, VuvColor(color.r, color.g, color.b, ac));
    for (int k = 0; k < 16; ++k) v.Put(T().halo[k] * fw + lift, VuvColor(color.r, color.g, color.b, ar));
    for (int k = 0; k < 16; ++k) v.Put(T().halo[16 + k] * ro, VuvColor(color.r, color.g, color.b, 0));
    M = camera->GetMatrix();
    M.SetTranslation(S);
    outcome.drawn = Drawn::kHalo;
  }

  outcome.vertexCount = v.count;
  outcome.format = v.Format();
  // Points into the local buffer, so an observer may read it only during the call.
  outcome.vertices = v.bytes.data();
  outcome.matrix = M;
  report();
  // Tested after the report, so observers get the finished vertices even without a shader.
  if (self == nullptr || self->mShader == nullptr) return;
  const bool body = outcome.drawn == Drawn::kBody;
  const uint16_t* indices = body ? kBeamIndices : T().haloIndices;
  const uint32_t indexCount = body ? 38 : 66;
  pcVuvPrimitive* prim =
      pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, v.Format(), v.Stride(), v.count, indexCount, false);
  if (prim == nullptr) return;
  prim->SetBoundingBox(box);
  void* out = prim->BeginVertexData();
  if (out != nullptr) std::memcpy(out, v.bytes.data(), size_t(v.count) * v.Stride());
  prim->EndVertexData();
  uint16_t* idx = prim->BeginIndexData();
  if (idx != nullptr) std::memcpy(idx, indices, indexCount * sizeof(uint16_t));
  prim->EndIndexData();
  if (out != nullptr && idx != nullptr) {
    VuvRenderer::pcRenderPrimitive(prim, self->mShader, M, VuvColor::WHITE, flags, nullptr, 0, nullptr, false);
  }
  prim->Release();
}
