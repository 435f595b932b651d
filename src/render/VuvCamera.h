#pragma once
// VuvCamera: the view of one scene. It holds the eye's world matrix (rows: right axis X, up
// axis Y, backward axis Z, eye position E; the camera looks along -Z, so a point in front of
// the eye has negative camera-space z and depth -z), the perspective frustum (near and far
// distances, unzoomed slopes tan(fov/2), zoom), and keeps the derived values current: zoomed
// slopes, their secants and cosines, the world box of the frustum and its outline seen from
// above. Culling answers -1 outside, 0 crossing, 1 inside.
//
// A plain value: copied freely, owns nothing, no shared state. Single-precision arithmetic.

#include <cstdint>

#include "core/VekBox.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class VuvCamera {
 public:
  static constexpr int kMaxXZPlanes = 5;

  // Zero matrices (not identity), zoom 1, near 2, far 600, 60-degree horizontal view, height
  // 0.75 of the width.
  VuvCamera();
  virtual ~VuvCamera() = default;
  VuvCamera(const VuvCamera&) = default;
  VuvCamera& operator=(const VuvCamera&) = default;

  // Every setter recomputes the slopes, secants, cosines, the frustum box and the outline.
  // SetMatrix with the matrix already set (a camera that did not move) finds them current.
  void SetMatrix(const VekMatrix& world);
  // near, far, horizontal field of view (radians), height / width ratio.
  void SetPerspective(float nearDist, float farDist, float fov, float aspect);
  void SetFOV(float fov, float aspect);
  // near, far, and the unzoomed width and height of the view at the near plane.
  void SetFrustum(float nearDist, float farDist, float width, float height);
  void SetNearFarPlane(float nearDist, float farDist);
  void SetZoom(float zoom);

  const VekMatrix& GetMatrix() const { return m_mWorld; }
  const VekMatrix& GetViewMatrix() const { return m_mView; }
  // near, far, and the zoomed width and height at the near plane.
  void GetFrustum(float& nearDist, float& farDist, float& width, float& height) const;
  // The unzoomed horizontal field of view in radians.
  float GetFOV() const;
  float GetNear() const { return m_fNear; }
  float GetFar() const { return m_fFar; }
  float GetZoom() const { return m_fZoom; }
  float GetSlopeX() const { return m_fSlopeX; }
  float GetSlopeY() const { return m_fSlopeY; }
  float GetTanHalfFovX() const { return m_fTanHalfFovX; }
  float GetTanHalfFovY() const { return m_fTanHalfFovY; }
  const VekBox& GetFrustumBox() const { return m_boxFrustum; }
  // Outline lines seen from above: x = normal x, y = offset, z = normal z; a point (px, pz)
  // is outside a line when px*x + pz*z + y > 0.
  int GetNumXZPlanes() const { return m_iNumXZPlanes; }
  const VekVector3& GetXZPlane(int i) const { return m_aXZPlane[i]; }

  // A negative far override keeps the camera's far distance.
  int ClassifyPoint(const VekVector3& point, float farOverride) const;
  int ClassifySphere(const VekVector3& centre, float radius, float farOverride) const;
  // Box in camera space: orientation rows are its axes in camera coordinates.
  int ClassifyBoxInternal(const VekMatrix& orientation, const VekVector3& centre,
                          const VekVector3& halfExtents) const;
  int ClassifyPoints(const VekVector3* points, int count) const;
  // -1 when the whole frustum lies where n.p >= d, else 0 (never 1).
  int ClassifyPlane(const VekVector3& normal, float d) const;
  // Only x and z of centre and half extents are read.
  int ClassifyXZBox(const VekVector3& centre, const VekVector3& halfExtents) const;
  // Camera-space point in front of the eye (z < 0) to projection space: z' is +1 at the near
  // distance and -1 at the far one; y' grows downwards.
  VekVector3 TransformCameraPointToProjectionSpace(const VekVector3& q) const;

 private:
  void UpdateSlopes();
  void UpdateMatrixAndFrustumDependents();
  // Adds the outline line through a and b; refused past kMaxXZPlanes.
  void AddXZPlane(const VekVector3& a, const VekVector3& b);

  VekMatrix m_mWorld;  // camera to world
  VekMatrix m_mView;   // world to camera (rigid inverse)
  float m_fNear = 2.0f;
  float m_fFar = 600.0f;
  float m_fTanHalfFovX = 0.0f;
  float m_fTanHalfFovY = 0.0f;
  float m_fZoom = 1.0f;
  float m_fSlopeX = 0.0f;
  float m_fSlopeY = 0.0f;
  float m_fSecX = 1.0f;
  float m_fSecY = 1.0f;
  float m_fCosX = 1.0f;
  float m_fCosY = 1.0f;
  VekBox m_boxFrustum{};
  VekVector3 m_aXZPlane[kMaxXZPlanes]{};
  int32_t m_iNumXZPlanes = 0;
  bool m_bWorldSet = false;  // m_mWorld came from SetMatrix, m_mView and the rest follow it
};
