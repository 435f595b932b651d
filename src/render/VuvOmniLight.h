#pragma once
// VuvOmniLight: a point light of the light system, made and activated by world objects
// (placed lights, holograms, muzzle and explosion flashes, effects), which own it. It keeps
// its sphere, its colour and the device record the drawing paths hand to the device for
// every lighting state that holds it: a point light whose quadratic attenuation makes its
// intensity equal its colour at half its radius.
//
// A view mask hides the light in chosen views; a flag keeps it out of the lighting of
// vertex-lit (static) geometry. Main thread only.

#include <cstdint>

#include "core/VekSphere.h"
#include "core/VuvColor.h"
#include "port/d3d/BXD3DStates.h"
#include "render/VuvLight.h"

class VuvOmniLight final : public VuvLight {
 public:
  // Flag bit: the light takes no part in lighting states of static geometry.
  static constexpr uint32_t kNotForStaticLighting = 0x1;
  static constexpr uint32_t kFlagMask = 0xFFFFFF;  // flags are 24 bits

  // Centre (0, 0, 0), radius 0, black.
  VuvOmniLight();
  // Every derived field computed; view mask and flags 0; not active.
  VuvOmniLight(const VekSphere& sphere, const VuvColor& color);

  // Colour floats, the device Diffuse, Specular and Range from the colour and current radius.
  void SetColor(const VuvColor& color);
  // The radius and inverse radius (and the device Position again); the device Diffuse,
  // Specular and Range keep the old radius until the next SetColor.
  void SetRadius(float radius);
  void SetPosition(const VekVector3& position);

  const VekSphere& GetSphere() const { return m_sphere; }
  const VekVector3& GetPosition() const { return m_sphere.GetCenter(); }
  float GetRadius() const { return m_sphere.w; }
  const VuvColorValue& GetColor() const { return m_colorvalue; }
  // 1 / radius; the largest float when the radius is not above 0.
  float GetInverseRadius() const { return m_fInverseRadius; }

  // Bit v set hides the light in view v.
  uint8_t GetViewMask() const { return m_uiViewMask; }
  void SetViewMask(uint8_t mask) { m_uiViewMask = mask; }
  uint32_t GetFlags() const { return m_uiFlags; }
  void SetFlags(uint32_t flags) { m_uiFlags = flags & kFlagMask; }

  // The light as the device takes it (world space, point light).
  D3DLIGHT9 m_d3dLight = {};

  // A black light of radius 0 at the origin, never activated.
  static VuvOmniLight Black;

 private:
  VekSphere m_sphere;  // centre x, y, z and radius w (world units)
  VuvColorValue m_colorvalue = {0.0f, 0.0f, 0.0f, 1.0f};  // colour bytes / 255, alpha 1
  float m_fInverseRadius = 0.0f;
  uint8_t m_uiViewMask = 0;
  uint32_t m_uiFlags = 0;  // 24 bits
};
