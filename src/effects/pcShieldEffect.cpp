// The platform half of the shields: class meshes, each shield's shader, and the drawing.

#include <cmath>
#include <cstring>

#include "core/VekError.h"
#include "core/VekMath.h"
#include "effects/EffectVertexColor.h"
#include "effects/ShieldEffect.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcShieldShader.h"

namespace {

constexpr uint32_t kShieldRenderType = 0x337519b0;
constexpr float kColumnStep = 0.19634954f;  // pi / 16
constexpr float kSphereRingStep = 0.2617994f;  // pi / 12
constexpr float kDomeRingStep = 0.1308997f;    // pi / 24
// Both poles count as rings: 12 steps of 15 degrees span the 180.
constexpr int kSphereRings = 13;
// From 22.5 degrees below the equator (ring 0) to the top (ring 15), in steps of 7.5 degrees.
constexpr int kDomeRings = 16;
// 32 steps round and the seam once more: column 32 lies on column 0 but carries its own texture
// coordinate.
constexpr int kMeshColumns = 33;
static_assert(kMeshColumns == int(ShieldMesh::kColumns));

// One vertex in a layout: position, unit normal, colour (fixed) or texture coordinates.
struct Writer {
  uint32_t format;
  // Moves on by one stride with each Put, without a check for the end; Build sizes the buffer
  // beforehand.
  uint8_t* out;

  void Put(const VekVector3& p, const VekVector3& n, const VuvColor& color, float u, float v) {
    if (format == ShieldMesh::kCompressedFormat) {
      // Encoded against the box last given to CompressedPos. Bytes 6, 7 and 11 are skipped and
      // keep the zeros Build filled in; the normal is stored in the order z, y, x.
      int16_t q[3] = {CompressedPos::Encode(p.x, 0), CompressedPos::Encode(p.y, 1), CompressedPos::Encode(p.z, 2)};
      std::memcpy(out, q, 6);
      out[8] = NormalByte(n.z);
      out[9] = NormalByte(n.y);
      out[10] = NormalByte(n.x);
      const int16_t t[2] = {CompressedTexCoord::Encode(u), CompressedTexCoord::Encode(v)};
      std::memcpy(out + 12, t, 4);
      out += 16;
      return;
    }
    const float f[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
    std::memcpy(out, f, 24);
    if (format == ShieldMesh::kFixedFormat) {
      WriteVertexColor(out + 24, color);
      out += 28;
    } else {
      const float t[2] = {u, v};
      std::memcpy(out + 24, t, 8);
      out += 32;
    }
  }
  // Maps -1..1 to 0..255 and cuts the fraction, so 0 becomes 127. The negated test also sends a
  // NaN to 0 instead of into the cast.
  static uint8_t NormalByte(float n) {
    const float b = (n + 1.0f) * 127.5f;
    if (!(b > 0.0f)) return 0;
    if (b >= 255.0f) return 255;
    return uint8_t(b);
  }
};

// Must agree with the bytes Writer::Put moves on by: 24 for position and normal plus 4 of colour
// or 8 of texture coordinates, or 16 packed.
uint32_t StrideOf(uint32_t format) {
  switch (format) {
    case ShieldMesh::kFixedFormat: return 28;
    case ShieldMesh::kCompressedFormat: return 16;
    default: return 32;
  }
}

// The dome's texture wave around its columns.
float Wave(int k) {
  // The angle is taken in whole multiples (1, 2, 3 and 5), so the wave meets itself at the seam.
  // The weights add up to 1, which keeps it within -1..1.
  const float a = float(k) * kColumnStep;
  return 0.3f * std::cos(2.0f * a + 4.5867257f) + 0.4f * std::cos(a + 1.3194689f) +
         0.2f * std::cos(3.0f * a + 3.5814157f) + 0.1f * std::cos(5.0f * a + 0.43982297f);
}

// The shader as the shield kind, or null when it is none (or missing).
pcShieldShader* AsShield(pcVuvShader* shader) {
  // The hash is compared first because the static_cast checks nothing itself.
  if (shader == nullptr || shader->GetRenderTypeHash() != pcShieldShader::s_uiRenderTypeHash) return nullptr;
  return static_cast<pcShieldShader*>(shader);
}

}  // namespace

// Writes the vertices ring by ring, then the strip's indices. For the compressed format it also
// leaves CompressedPos set to this mesh's box.
ShieldMesh ShieldMesh::Build(bool dome, float r, float h, uint32_t format) {
  ShieldMesh mesh;
  mesh.format = format;
  mesh.stride = StrideOf(format);
  float sinK[kMeshColumns], cosK[kMeshColumns];
  for (int k = 0; k < kMeshColumns; ++k) VekMath::SinCos(&sinK[k], &cosK[k], float(k) * kColumnStep);
  const int rings = dome ? kDomeRings : kSphereRings;
  const bool fixed = format == kFixedFormat;
  if (dome) {
    mesh.box = VekBox(VekVector3(-r, -h * std::sin(0.39269909f), -r) * 1.01f, VekVector3(r, h, r) * 1.01f);
  } else if (fixed) {
    // The fixed mesh has its axis along z, the others along y, because PlatformRender turns z
    // towards the camera on the fixed path.
    mesh.box = VekBox(-r, -r, -h, r, r, h);
  } else {
    mesh.box = VekBox(-r, -h, -r, r, h, r);
  }
  if (format == kCompressedFormat) CompressedPos::SetBoundingBox(mesh.box);

  mesh.vertices.assign(size_t(rings) * kMeshColumns * mesh.stride, 0);
  Writer w{format, mesh.vertices.data()};
  for (int j = 0; j < rings; ++j) {
    const float angle = dome ? float(j - 3) * kDomeRingStep : float(j) * kSphereRingStep;
    const float s = VekMath::Sin(angle), c = VekMath::Cos(angle);
    for (int k = 0; k < kMeshColumns; ++k) {
      if (dome) {
        // s: the elevation's sine, c its cosine.
        const float l = std::sqrt(c * c * h * h + s * s * r * r);
        const VekVector3 p(r * c * cosK[k], h * s, r * c * sinK[k]);
        // Normal of an ellipsoid, where r and h change places against the position; dividing by l
        // makes it unit length. At 45 degrees with r = 2 and h = 1 it is (0.447, 0.894) in the
        // column's plane, steeper than the position (1.414, 0.707).
        const VekVector3 n = VekVector3(h * c * cosK[k], r * s, h * c * sinK[k]) * (1.0f / l);
        // The top ring gets no wave, so v is 0 there in each column; below it v wavers by up to
        // 0.08.
        const float a = j < kDomeRings - 1 ? 0.08f : 0.0f;
        w.Put(p, n, VuvColor::WHITE, float(k) / 8.0f, 1.0f + a * Wave(k) - float(j) / 15.0f);
        continue;
      }
      const float l = std::sqrt(s * s * h * h + c * c * r * r);
      if (fixed) {
        // Alpha is the sixth power of the sine: 0 at the poles, 31 at 45 degrees and 255 at the
        // equator. With the axis along the view, that leaves the middle clear and the rim opaque.
        const float e = 1.0f - c * c;
        const VuvColor rim(255, 255, 255, uint8_t(255.0f * e * e * e));
        w.Put(VekVector3(r * s * cosK[k], r * s * sinK[k], h * c),
              VekVector3(h * s * cosK[k], h * s * sinK[k], r * c) * (1.0f / l), rim, 0.0f, 0.0f);
      } else {
        w.Put(VekVector3(r * s * cosK[k], h * c, r * s * sinK[k]),
              VekVector3(h * s * cosK[k], r * c, h * s * sinK[k]) * (1.0f / l), VuvColor::WHITE, float(k) / 16.0f,
              float(j) / 12.0f);
      }
    }
  }

  // One strip, column by column, alternating down and up.
  std::vector<uint16_t>& x = mesh.indices;
  auto pair = [&](int j, int c) {
    x.push_back(uint16_t(kMeshColumns * j + c));
    x.push_back(uint16_t(kMeshColumns * j + c + 1));
  };
  const int last = rings - 1;
  // Even columns run from ring 0 to the last: column 0 begins 0, 1, 33, 34, 66, 67. Odd columns
  // come back, so the strip needs no jump between them.
  for (int c = 0; c < kMeshColumns - 1; ++c) {
    if (c % 2 == 0) {
      for (int j = 0; j <= last; ++j) pair(j, c);
      continue;
    }
    // The last ring is a pole in both shapes, so one new index there is enough: the triangle it
    // makes with the two before has no area.
    x.push_back(uint16_t(kMeshColumns * last + c + 1));
    for (int j = last - 1; j >= 1; --j) pair(j, c);
    x.push_back(uint16_t(c));
    if (dome) {
      // The turn at the bottom ring, which is no pole, repeats the next column's first index.
      x.push_back(uint16_t(c + 1));
      if (c != kMeshColumns - 2) x.push_back(uint16_t(c + 1));
    }
  }
  // Finishes the sphere's column 31 at ring 0; the dome has already added this index in the loop.
  if (!dome) x.push_back(uint16_t(kMeshColumns - 1));
  return mesh;
}

// The class mesh and each shield's shader both take their format from here, so they match as long
// as pipeline and geometry mode stay the same between the two PlatformInit calls.
uint32_t ShieldEffectClass::MeshFormat() const {
  if (VuvRenderer::pcGetRenderCaps().pipeline == 0 && dome == 0) return ShieldMesh::kFixedFormat;
  return VuvRenderer::pcGetGeometryMode() != 0 ? ShieldMesh::kCompressedFormat : ShieldMesh::kPlainFormat;
}

// mMesh is set only once both buffers are filled. After a failure it is left as it was, and a
// class without a mesh has its shields skipped by PlatformRender.
void ShieldEffectClass::PlatformInit() {
  const ShieldMesh mesh = ShieldMesh::Build(dome != 0, radius, height, MeshFormat());
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, mesh.format, mesh.stride,
                                                mesh.VertexCount(), uint32_t(mesh.indices.size()), true);
  if (prim == nullptr) {
    VEK_WARN("shield class: no mesh could be made");
    return;
  }
  prim->SetBoundingBox(mesh.box);
  void* vertices = prim->BeginVertexData();
  if (vertices != nullptr) std::memcpy(vertices, mesh.vertices.data(), mesh.vertices.size());
  prim->EndVertexData();
  uint16_t* indices = prim->BeginIndexData();
  if (indices != nullptr) std::memcpy(indices, mesh.indices.data(), mesh.indices.size() * sizeof(uint16_t));
  prim->EndIndexData();
  if (vertices == nullptr || indices == nullptr) {
    VEK_WARN("shield class: its mesh could not be written");
    prim->Release();
    return;
  }
  mMesh = prim;
  mBox = mesh.box;
}

void ShieldEffectClass::PlatformCleanup() {
  if (mMesh != nullptr) mMesh->Release();
  mMesh = nullptr;
}

void ShieldEffect::PlatformInit() {
  const uint32_t format = mClass.MeshFormat();
  const uint32_t word = format == ShieldMesh::kFixedFormat ? 0x100A0 : 0x100A4;
  const uint32_t texture = mClass.texture;
  mShader = pcVuvShader::Create(kShieldRenderType, format, &texture, 1, word, mClass.color, mClass.secondColor);
  if (pcShieldShader* shield = AsShield(mShader)) {
    shield->m_afParams[2] = mClass.viewAngleFactor;
    shield->m_afParams[3] = 0.0f;
  }
  mDomeViewAngle = mClass.viewAngleFactor;
}

void ShieldEffect::PlatformCleanup() {
  if (mShader != nullptr) mShader->Release();
  mShader = nullptr;
}

void ShieldEffect::PlatformRender(const VekMatrix& m, uint8_t, uint32_t flags) {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  const VekVector3 eye = camera->GetMatrix().GetTranslation();
  const float r = mClass.radius;
  // Tests against the sphere of the class radius, whatever the height.
  const bool inside = SquaredLength(eye - m.GetTranslation()) < r * r;
  Drawn drawn{m, 0.0f, 0.0f, 0.0f};
  if (mClass.UsesFixedPath()) {
    // Facing the camera: the sphere's axis along the view, its rim opaque by vertex alpha.
    const float s = Length(m.GetXAxis());
    // Takes the camera's axes, scaled by the length of the shield's x axis, and puts the shield's
    // position in place of the camera's.
    drawn.matrix = camera->GetMatrix();
    drawn.matrix.SetXAxis(drawn.matrix.GetXAxis() * s);
    drawn.matrix.SetYAxis(drawn.matrix.GetYAxis() * s);
    drawn.matrix.SetZAxis(drawn.matrix.GetZAxis() * s);
    drawn.matrix.SetTranslation(m.GetTranslation());
    drawn.viewAngle = inside ? kViewAngleFactorFirstPerson : 0.0f;
  } else {
    const float zoom = camera->GetZoom();
    // These fade limits are static and shared by the shield shaders, so they are set again for the
    // current camera's zoom before each draw on this path.
    pcShieldShader::s_fFadeStart = zoom * SKRenderer::GetNearSceneFadeStart();
    pcShieldShader::s_fFadeEnd = zoom * SKRenderer::GetNearSceneFadeEnd();
    const float scroll = mAge * mClass.scrollSpeed;
    // Keeps the fraction alone, so 2.75 becomes 0.75 and the offset stays small however old the
    // shield is.
    drawn.u = scroll - std::trunc(scroll);
    if (mClass.dome == 1) {
      // A level of 1 leaves the texture in place; lower levels shift it, up to a whole texture at
      // 0.
      drawn.v = 1.0f - mLevel;
      drawn.viewAngle = mDomeViewAngle;
    } else {
      drawn.viewAngle = inside ? kViewAngleFactorFirstPerson : mClass.viewAngleFactor;
    }
  }
  // Runs before the shader and mesh are checked, so it also sees shields that end up undrawn.
  if (sDrawObserver) sDrawObserver(*this, drawn);
  pcShieldShader* shader = AsShield(mShader);
  if (shader == nullptr || mClass.GetMesh() == nullptr) {
    // Once per class: its shields stay undrawn.
    if (!mClass.mWarnedUndrawn) {
      VEK_WARN("shields of a class without %s are not drawn", shader == nullptr ? "a shield shader" : "a mesh");
    }
    mClass.mWarnedUndrawn = true;
    return;
  }
  shader->m_afParams[0] = drawn.u;
  shader->m_afParams[1] = drawn.v;
  shader->m_afParams[2] = drawn.viewAngle;
  shader->m_afParams[3] = 0.0f;
  VuvRenderer::pcRenderPrimitive(const_cast<pcVuvPrimitive*>(mClass.GetMesh()), mShader, drawn.matrix,
                                 VuvColor::WHITE, flags, nullptr, 0, nullptr, false);
}

const VuvLodData ShieldEffect::sLodData = [] {
  VuvLodData d;
  d.costs[0] = d.costs[1] = d.costs[2] = 1;
  d.costs[3] = 0;
  d.mask = 0x1;
  d.lodClass = 2;
  d.flags = 3;
  d.distance = 500.0f;
  return d;
}();
