/*
 * Keeps a Direct3D point light record in step with a sphere and a colour. The brightness and range
 * sent to the device are worked out from both, which is why the constructor sets the radius before
 * the colour.
 */
#include "render/VuvOmniLight.h"

#include <limits>

VuvOmniLight VuvOmniLight::Black;

VuvOmniLight::VuvOmniLight() : VuvOmniLight(VekSphere(0.0f, 0.0f, 0.0f, 0.0f), VuvColor::BLACK) {}

VuvOmniLight::VuvOmniLight(const VekSphere& sphere, const VuvColor& color) : m_sphere(sphere) {
  m_d3dLight.Type = D3DLIGHT_POINT;
  m_d3dLight.Falloff = 1.0f;
  m_d3dLight.Attenuation2 = 1.0f;
  SetRadius(sphere.w);
  SetColor(color);
}

void VuvOmniLight::SetColor(const VuvColor& color) {
  m_colorvalue = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f};
  // Attenuation 1 / d^2 scaled by (R / 2)^2: the colour itself at half the radius.
  const float half = m_sphere.w * 0.5f;
  // With radius 10 the scale is 25: a full red channel goes out as 25 and Range as 250, and the
  // 1/25 attenuation at distance 5 brings red back to 1.
  const float scale = half * half;
  const D3DCOLORVALUE lit = {m_colorvalue.r * scale, m_colorvalue.g * scale,
                             m_colorvalue.b * scale, 1.0f};
  m_d3dLight.Diffuse = lit;
  m_d3dLight.Specular = lit;
  m_d3dLight.Range = m_sphere.w * scale;
}

void VuvOmniLight::SetRadius(float radius) {
  m_sphere.w = radius;
  m_d3dLight.Position = {m_sphere.x, m_sphere.y, m_sphere.z};
  m_fInverseRadius = radius > 0.0f ? 1.0f / radius : std::numeric_limits<float>::max();
}

void VuvOmniLight::SetPosition(const VekVector3& position) {
  m_sphere.x = position.x;
  m_sphere.y = position.y;
  m_sphere.z = position.z;
  m_d3dLight.Position = {position.x, position.y, position.z};
}
