// The light system's parameters: ambient and sun colours with their follow rules, the sun
// direction, the world shadow map and its projection, and the "Lighting.*" console commands
// that show and change them.

#include <cmath>
#include <cstdlib>

#include "core/VekError.h"
#include "core/VekMatrix.h"
#include "core/VekNumberText.h"
#include "core/VuvCommandConsole.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"

namespace {

constexpr float kDegree = 0.0174533f;  // radians per degree, as the console uses it

VuvColor Opaque(const VuvColor& c) { return {c.r, c.g, c.b, 255}; }
VuvColorValue ValueOf(const VuvColor& c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f}; }
VuvColorValue Opaque(const VuvColorValue& c) { return {c.r, c.g, c.b, 1.0f}; }

// Catches infinities too, which would pass a test for a positive squared length.
bool IsFinite(const VekVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Stores an accepted direction where the sun is read: here, in the device light and in the
// renderer's per-scene constants.
void StoreSunDirection(const VekVector3& direction) {
  // Expects a unit vector; the callers normalise or construct one. The shadow-map projection is
  // computed from _vSunlightDir, so this has to run before UpdateShadowMapTransform.
  VuvLight::_vSunlightDir = direction;
  VuvLight::_d3dSunLight.Direction = {direction.x, direction.y, direction.z};
  VuvRenderer::SetSunlightDirectionVector(direction);
}

}  // namespace

void VuvLight::SetAmbientColor(const VuvColor& color) {
  _colorAmbient = Opaque(color);
  if (!_bColorAmbientCharacterSet) {
    _colorAmbientCharacter = Opaque(color);
    // The directional ambient follows the character ambient rather than the world ambient itself,
    // so this test is nested. After SetCharacterAmbientColor, a new world ambient changes just the
    // world colour and, unless set, the vehicle colour.
    if (!_bColorDirectionalAmbientSet) {
      _colorvalueDirectionalAmbient[0] = ValueOf(color);
      _colorvalueDirectionalAmbient[1] = ValueOf(color);
    }
  }
  if (!_bColorAmbientVehicleSet) _colorAmbientVehicle = Opaque(color);
}

void VuvLight::SetCharacterAmbientColor(const VuvColor& color) {
  _colorAmbientCharacter = Opaque(color);
  _bColorAmbientCharacterSet = true;
  if (!_bColorDirectionalAmbientSet) {
    _colorvalueDirectionalAmbient[0] = ValueOf(color);
    _colorvalueDirectionalAmbient[1] = ValueOf(color);
  }
}

void VuvLight::SetVehicleAmbientColor(const VuvColor& color) {
  _colorAmbientVehicle = Opaque(color);
  _bColorAmbientVehicleSet = true;
}

void VuvLight::SetDirectionalAmbientColors(const VuvColorValue& top, const VuvColorValue& bottom) {
  _colorvalueDirectionalAmbient[0] = Opaque(top);
  _colorvalueDirectionalAmbient[1] = Opaque(bottom);
  _bColorDirectionalAmbientSet = true;
}

void VuvLight::SetShadowColor(const VuvColor& color) {
  _colorvalueShadow = ValueOf(color);
  _bColorShadowSet = true;
}

void VuvLight::SetSunlightColor(const VuvColor& color) {
  _colorSunlight = Opaque(color);
  _colorvalueSunlight = ValueOf(color);
  const VuvColorValue& v = _colorvalueSunlight;
  _d3dSunLight.Diffuse = {v.r, v.g, v.b, v.a};
  _d3dSunLight.Specular = _d3dSunLight.Diffuse;
  if (!_bColorShadowSet) _colorvalueShadow = _colorvalueSunlight;
}

void VuvLight::SetSunlightDirection(const VekVector3& direction) {
  const float l2 = SquaredLength(direction);
  // A zero vector has no direction and would leave the sun pointing nowhere.
  VEK_FAIL_COND(!IsFinite(direction) || !(l2 > 0.0f),
                "sun direction (%g, %g, %g) has no direction; kept the old one", direction.x,
                direction.y, direction.z);
  // A vector already close to unit length is stored unchanged, so handing back the current
  // direction does not alter it; (0, -2, 0) has l2 = 4 and becomes (0, -1, 0).
  StoreSunDirection(std::fabs(l2 - 1.0f) <= 0.0001f ? direction : Normalize(direction));
  if (_uiShadowMapHash != 0) UpdateShadowMapTransform();
}

void VuvLight::SetSunlightDirection(float fromVertical, float aboutVertical) {
  VEK_FAIL_COND(!std::isfinite(fromVertical) || !std::isfinite(aboutVertical),
                "sun angles (%g, %g) are not numbers; kept the old direction", fromVertical,
                aboutVertical);
  // Unit length by construction, so no normalising is needed: angle 0 gives (0, 1, 0), pi / 2
  // gives (-1, 0, 0) and pi gives (0, -1, 0). Turning about the vertical leaves y alone.
  const VekVector3 up(-std::sin(fromVertical), std::cos(fromVertical), 0.0f);
  StoreSunDirection(RotateY(up, aboutVertical));
  if (_uiShadowMapHash != 0) UpdateShadowMapTransform();
}

void VuvLight::SetShadowMap(uint32_t textureHash, float worldSize) {
  _uiShadowMapHash = textureHash;
  _pShadowMapTexture = textureHash != 0 ? VuvTexture::Find(textureHash) : nullptr;
  // Stored before the update, which divides by it. A hash of 0 drops the texture but leaves the
  // projection rows as they were. The enable switch is separate and not changed here.
  _fShadowMapScale = worldSize;
  if (textureHash != 0) UpdateShadowMapTransform();
}

void VuvLight::SetShadowMapOffset(float offsetX, float offsetZ) {
  _fShadowMapOffsetX = offsetX;
  _fShadowMapOffsetZ = offsetZ;
  // The offset is kept even without a map and takes effect when SetShadowMap selects one.
  if (_uiShadowMapHash != 0) UpdateShadowMapTransform();
}

void VuvLight::SetScreenSpaceShadowMap(VuvTexture* texture, const VekMatrix& m) {
  _pShadowMapTexture = texture;
  // A non-zero hash makes the setters for the sun direction and the offset recompute the rows as a
  // world projection, so this call has to come after them.
  _uiShadowMapHash = texture ? texture->GetName() : 0;
  // Points are row vectors, so P.U is P times column 0 of m, with the translation entering through
  // m(3, 0). Column 2, the depth, is not kept.
  _vShadowMapTransformU = VekVector4(m(0, 0), m(1, 0), m(2, 0), m(3, 0));
  _vShadowMapTransformV = VekVector4(m(0, 1), m(1, 1), m(2, 1), m(3, 1));
  _vShadowMapTransformW = VekVector4(m(0, 3), m(1, 3), m(2, 3), m(3, 3));
  VuvRenderer::pcSetShadowMapTransform(_vShadowMapTransformU, _vShadowMapTransformV,
                                       _vShadowMapTransformW);
}

void VuvLight::UpdateShadowMapTransform() {
  // The map size divides: a size that is not a positive number would make the rows infinite.
  VEK_FAIL_COND(!(_fShadowMapScale > 0.0f) || !std::isfinite(_fShadowMapScale),
                "shadow map size %g is not positive; projection unchanged", _fShadowMapScale);
  const float s = 1.0f / _fShadowMapScale;
  const VekVector3& d = _vSunlightDir;
  // Project along the sun onto the plane through the origin perpendicular to it.
  const VekVector3 u = (VekVector3(1.0f, 0.0f, 0.0f) - d * d.x) * s;
  const VekVector3 v = (VekVector3(0.0f, 0.0f, 1.0f) - d * d.z) * s;
  // The offset is in world units: with size 200 and offset 100 the last component is 0.5, which
  // puts the world origin halfway across the map in U.
  _vShadowMapTransformU = VekVector4(u, _fShadowMapOffsetX * s);
  _vShadowMapTransformV = VekVector4(v, _fShadowMapOffsetZ * s);
  _vShadowMapTransformW = VekVector4(0.0f, 0.0f, 0.0f, 1.0f);
  VuvRenderer::pcSetShadowMapTransform(_vShadowMapTransformU, _vShadowMapTransformV,
                                       _vShadowMapTransformW);
}

// ---- Console commands ----
// An argument text sets the value ("r g b" or "= r g b"; numbers not given are 0, each cut to
// its low 8 bits); with or without one, the command prints the current value.

namespace {

// Up to `count` numbers after an optional leading '='; the rest stay 0.
template <class T, class Read>
void ParseNumbers(const char* text, T* out, int count, Read read) {
  for (int i = 0; i < count; ++i) out[i] = T{};
  const char* p = text[0] == '=' ? text + 1 : text;
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    const T value = read(p, &end);
    // The read leaves end at its start when it finds no number, which stops the parse: "= 10 20"
    // gives 10 20 0, and "10,20" gives 10 0 0 because the comma is not skipped.
    if (end == p) break;
    out[i] = value;
    p = end;
  }
}

VuvColor ParseColor(const char* text) {
  long long v[3];
  ParseNumbers(text, v, 3, [](const char* p, char** end) { return std::strtoll(p, end, 10); });
  // Going through unsigned keeps the low bits of negative numbers well defined: 300 becomes 44 and
  // -1 becomes 255.
  auto low8 = [](long long x) { return static_cast<uint8_t>(static_cast<unsigned long long>(x)); };
  return {low8(v[0]), low8(v[1]), low8(v[2]), 255};
}

void PrintColor(VuvConsoleOutput* console, const char* name, const VuvColor& c) {
  if (console) console->Printf("%s = %d %d %d", name, c.r, c.g, c.b);
}
// Floats print as 255 times the value cut toward zero, low 8 bits.
void PrintColor(VuvConsoleOutput* console, const char* name, const VuvColorValue& v) {
  PrintColor(console, name, static_cast<VuvColor>(v));
}

int SetSunColorCallback(VuvConsoleOutput* console, uint32_t, const char* args) {
  if (args) VuvLight::SetSunlightColor(ParseColor(args));
  PrintColor(console, "Lighting.SunColor", VuvLight::_colorSunlight);
  return 0;
}

int SetShadowColorCallback(VuvConsoleOutput* console, uint32_t, const char* args) {
  if (args) VuvLight::SetShadowColor(ParseColor(args));
  PrintColor(console, "Lighting.ShadowColor", VuvLight::_colorvalueShadow);
  return 0;
}

int SetAmbientColorCallback(VuvConsoleOutput* console, uint32_t, const char* args) {
  if (args) VuvLight::SetAmbientColor(ParseColor(args));
  PrintColor(console, "Lighting.AmbientColor", VuvLight::_colorAmbient);
  return 0;
}

int SetTopAmbientColorCallback(VuvConsoleOutput* console, uint32_t, const char* args) {
  if (args) {
    // The setter takes both colours, so the bottom one is passed back as it is. Both count as set
    // from then on, and neither follows the ambient until InitSys clears the flag.
    VuvLight::SetDirectionalAmbientColors(ValueOf(ParseColor(args)),
                                          VuvLight::_colorvalueDirectionalAmbient[1]);
  }
  PrintColor(console, "Lighting.TopAmbientColor", VuvLight::_colorvalueDirectionalAmbient[0]);
  return 0;
}

int SetBottomAmbientColorCallback(VuvConsoleOutput* console, uint32_t, const char* args) {
  if (args) {
    VuvLight::SetDirectionalAmbientColors(VuvLight::_colorvalueDirectionalAmbient[0],
                                          ValueOf(ParseColor(args)));
  }
  PrintColor(console, "Lighting.BottomAmbientColor", VuvLight::_colorvalueDirectionalAmbient[1]);
  return 0;
}

int SetSunDirectionCallback(VuvConsoleOutput* console, uint32_t, const char* args) {
  if (args) {
    float angle[2] = {0.0f, 0.0f};
    vek_text::ReadFloats(args[0] == '=' ? args + 1 : args, angle, 2);
    // The console takes degrees and the setter radians: "180 0" points the sun straight down.
    VuvLight::SetSunlightDirection(angle[0] * kDegree, angle[1] * kDegree);
  }
  if (!console) return 0;
  const VekVector3& d = VuvLight::_vSunlightDir;
  // Near the vertical the heading is poorly defined, so a fixed 0 is printed. The limit of 0.999
  // is about 2.6 degrees, so a sun set at 2 degrees shows as 0.00.
  if (d.y > 0.999f) {
    console->Printf("Lighting.SunDirection = 0.00 0.00");
  } else if (d.y < -0.999f) {
    console->Printf("Lighting.SunDirection = 180.00 0.00");
  } else {
    // Inverts the angle form of SetSunlightDirection: d.y is the cosine of the first angle, and
    // the negations undo the minus on the sine. "90 0" stores about (-1, 0, 0), which gives 90
    // from acos(0) and 0 from atan2(0, 1). The heading comes back between -180 and 180, whatever
    // turn was typed.
    console->Printf("Lighting.SunDirection = %.2f %.2f", std::acos(d.y) / kDegree,
                    std::atan2(-d.z, -d.x) / kDegree);
  }
  return 0;
}

// These objects are constructed during static initialisation and tie each name to its callback,
// which reads the lighting statics only when it is run.
VuvCommandConsole gSetSunColorCallback("Lighting.SunColor", &SetSunColorCallback);
VuvCommandConsole gSetShadowColorCallback("Lighting.ShadowColor", &SetShadowColorCallback);
VuvCommandConsole gSetAmbientColorCallback("Lighting.AmbientColor", &SetAmbientColorCallback);
VuvCommandConsole gSetTopAmbientColorCallback("Lighting.TopAmbientColor",
                                              &SetTopAmbientColorCallback);
VuvCommandConsole gSetBottomAmbientColorCallback("Lighting.BottomAmbientColor",
                                                 &SetBottomAmbientColorCallback);
VuvCommandConsole gSetSunDirectionCallback("Lighting.SunDirection", &SetSunDirectionCallback);

}  // namespace
