/*
 * Picks a random camera's level directions, turns quaternions by rotation vectors and packs small
 * meshes into vertex buffers. MakeMeshPrimitive chooses the vertex layout from the renderer's
 * geometry mode and has WriteMeshVertices fill it, so the two must agree on stride, format and
 * bounding box.
 */
#include "world/AmbientLife.h"

#include <cstring>

#include "core/VekBox.h"
#include "core/VekMath.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "view/CameraManager.h"

bool AmbientLife::RandomFlatView(FlatView& out) {
  const CameraManager& cameras = CameraManager::Instance();
  const int views = cameras.GetNumCameras();
  if (views <= 0) return false;
  const uint32_t pick = VekRandom::_Global.GetUInt32() % uint32_t(views);
  const VekMatrix& m = cameras.GetViewCamera(int(pick)).GetMatrix();
  const VekVector3 up(0.0f, 1.0f, 0.0f);
  out.position = m.GetTranslation();
  // With Z at (0, 0, 1) this gives right (1, 0, 0) and then forward (0, 0, -1), the way the camera
  // looks. A Z parallel to up makes the cross product zero, which the return value reports.
  out.right = Normalize(CrossProduct(up, m.GetZAxis()));
  out.forward = Normalize(CrossProduct(up, out.right));
  return SquaredLength(out.forward) > 0.0f;
}

void RotateByVector(VekQuaternion& q, const VekVector3& v) {
  const float a = Length(v);
  if (a <= 0.0001f) return;
  const VekVector3 n = v * (1.0f / a);
  float s = 0.0f;
  float c = 1.0f;
  // A quaternion takes half the angle: v = (0, pi, 0) gives (0, 1, 0, 0), half a turn about Y.
  VekMath::SinCos(&s, &c, 0.5f * a);
  q = q * VekQuaternion(n.x * s, n.y * s, n.z * s, c);
}

void AmbientLife::WriteMeshVertices(uint8_t* out, const MeshVertex* vertices, int count,
                                    float size, bool compressed) {
  // Light grey, opaque, in vertex byte order B, G, R, A.
  static constexpr uint8_t kColor[4] = {204, 204, 204, 255};
  const int stride = compressed ? 16 : 24;
  // Encode quantises against this shared box, so it must be set before the loop and equal the box
  // MakeMeshPrimitive gives the primitive.
  if (compressed) CompressedPos::SetBoundingBox(VekBox(-size, -size, -size, size, size, size));
  for (int i = 0; out != nullptr && i < count; ++i, out += stride) {
    const MeshVertex& v = vertices[i];
    if (compressed) {
      const int16_t pos[3] = {CompressedPos::Encode(v.position.x, 0),
                              CompressedPos::Encode(v.position.y, 1),
                              CompressedPos::Encode(v.position.z, 2)};
      // A coordinate of 0.5 becomes 1024; 16 and above would not fit an int16_t.
      const int16_t uv[2] = {int16_t(v.u * 2048.0f), int16_t(v.v * 2048.0f)};
      std::memcpy(out, pos, 6);
      // Bytes 6 and 7 are left unwritten, as the colour starts at 8.
      std::memcpy(out + 8, kColor, 4);
      std::memcpy(out + 12, uv, 4);
    } else {
      const float pos[3] = {v.position.x, v.position.y, v.position.z};
      const float uv[2] = {v.u, v.v};
      std::memcpy(out, pos, 12);
      std::memcpy(out + 12, kColor, 4);
      std::memcpy(out + 16, uv, 8);
    }
  }
}

pcVuvPrimitive* AmbientLife::MakeMeshPrimitive(int primitiveType, const MeshVertex* vertices,
                                               int count, float size) {
  const bool compressed = VuvRenderer::pcGetGeometryMode() != 0;
  const int stride = compressed ? 16 : 24;
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::Type(primitiveType), compressed ? 0x9282u : 0x282u,
                                                stride, count, 0, false);
  if (prim == nullptr) return nullptr;
  if (compressed) prim->SetBoundingBox(VekBox(-size, -size, -size, size, size, size));
  WriteMeshVertices(static_cast<uint8_t*>(prim->BeginVertexData()), vertices, count, size, compressed);
  prim->EndVertexData();
  return prim;
}
