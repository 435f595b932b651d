#pragma once
// Region kinds of the renderer built on VuvRegion, each made by a factory registered under a
// type-name prefix:
//  - ReflectionRegion ("reflection"): an area whose floor mirrors the scene; it keeps the
//    mirror plane (the face at the negative end of its row 1) and the reflection matrix.
//    Sphere, plane and unknown shapes have no floor: their plane stays zero, their matrix
//    the identity, and they are never drawn as mirrors.
//  - ShadowRegion ("shadow"): an area where lighting is darkened or tinted, with a
//    directional factor, a colour and top and bottom colours read from the type text
//    ("shadow directional=0.3 ambient=0.5 color=10,20,30 colortop=... colorbottom=...").
// Both keep a list of all regions and a list of those visible in the current view, filled by
// their users with _IsVisible (the camera's test with a 25-unit margin). Main thread only.

#include <vector>

#include "core/VuvColor.h"
#include "render/VuvRegion.h"
#include "render/VuvRegionFactory.h"

class VuvCamera;

class ReflectionRegion : public VuvRegion {
 public:
  static constexpr float VISIBLE_RADIUS_TWEAK = 25.0f;

  explicit ReflectionRegion(const VuvRegionDesc& desc);
  ~ReflectionRegion() override;

  void _UpdateReflectionMatrix();
  bool _IsVisible(const VuvCamera* camera) const;
  // False for regions without a plane: they are never drawn as mirrors.
  bool IsMirror() const { return m_bMirror; }
  const VekVector4& GetPlane() const { return m_plane; }
  const VekMatrix& GetReflectionMatrix() const { return m_mReflection; }

  static std::vector<ReflectionRegion*> s_List;
  static std::vector<ReflectionRegion*> s_VisibleList;

 private:
  VekVector4 m_plane{0.0f, 0.0f, 0.0f, 0.0f};  // normal x, y, z and w
  VekMatrix m_mReflection;
  bool m_bMirror = false;
};

class ShadowRegion : public VuvRegion {
 public:
  ShadowRegion(const VuvRegionDesc& desc, const char* type);
  ~ShadowRegion() override;

  bool _IsVisible(const VuvCamera* camera) const;
  // How far a sphere of radius r around p lies inside the region: 0 outside, 1 deep inside,
  // a linear ramp across the band of width 2r around the surface (it may dip to 0 or below
  // near a cylinder's rim, which counts as outside). Unknown shapes give 0.
  float _GetIntersectionFactor(const VekVector3& p, float r) const;
  float GetDirectional() const { return m_fDirectional; }
  const VuvColor& GetColor() const { return m_color; }
  const VuvColorValue& GetColorTop() const { return m_colorTop; }
  const VuvColorValue& GetColorBottom() const { return m_colorBottom; }

  static std::vector<ShadowRegion*> s_List;
  static std::vector<ShadowRegion*> s_VisibleList;

 private:
  float m_fDirectional = 0.0f;
  VuvColor m_color{0, 0, 0, 0};
  VuvColorValue m_colorTop{0, 0, 0, 0};
  VuvColorValue m_colorBottom{0, 0, 0, 0};
};

class ReflectionRegionFactory : public VuvRegionFactory {
 public:
  ReflectionRegionFactory() : VuvRegionFactory("reflection") {}
  int Create(const VuvRegionDesc& desc, const char* type) override;
};

class ShadowRegionFactory : public VuvRegionFactory {
 public:
  ShadowRegionFactory() : VuvRegionFactory("shadow") {}
  int Create(const VuvRegionDesc& desc, const char* type) override;
};
