/*
 * Builds mirror and shadow areas from region descriptions and answers whether a camera may see
 * them. A constructor derives once what drawing needs, a mirror plane with its reflection matrix
 * or colours parsed from the type text, then enters the region in its class's static list; the
 * destructor takes it out of both lists. The factories hand ownership to
 * vuv::detail::CreatedRegions(), so the static lists hold plain pointers that own nothing. Both
 * _IsVisible methods share one test by shape.
 */
#include "render/ReflectionRegion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "core/VekByte.h"
#include "core/VekNumberText.h"
#include "render/VuvCamera.h"
#include "render/detail/RegionStore.h"

std::vector<ReflectionRegion*> ReflectionRegion::s_List;
std::vector<ReflectionRegion*> ReflectionRegion::s_VisibleList;
std::vector<ShadowRegion*> ShadowRegion::s_List;
std::vector<ShadowRegion*> ShadowRegion::s_VisibleList;

namespace {

template <class T>
void Unlink(std::vector<T*>& list, T* item) {
  // An item that is not listed is passed over, which is the normal case for a region outside the
  // current view and for lists that SKRenderer has already cleared.
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

// Whether the camera may see the region, enlarged by the margin.
bool RegionVisible(const VuvRegion& region, const VuvCamera* camera) {
  if (!camera) return false;
  constexpr float m = ReflectionRegion::VISIBLE_RADIUS_TWEAK;
  const VekMatrix& t = region.GetTransform();
  const VekVector4& s = region.GetSize();
  const VekMatrix& view = camera->GetViewMatrix();
  const VekVector3 grown(s.x + m, s.y + m, s.z + m);
  switch (region.GetShape()) {
    case VuvRegion::REGION_SPHERE:
      return camera->ClassifySphere(t.GetTranslation(), s.w + m, -1.0f) != -1;
    case VuvRegion::REGION_BOX:
    case VuvRegion::REGION_CYLINDER: {
      // Box and cylinder are tested in the region's own axes, so its rotation goes into the
      // matrix; the cases below pass the view matrix alone, which leaves their extents along the
      // world axes.
      const VekMatrix inCamera = t * view;
      return camera->ClassifyBoxInternal(inCamera, inCamera.GetTranslation(), grown) != -1;
    }
    case VuvRegion::REGION_PLANE:
      return camera->ClassifyPlane(t.GetZAxis(), s.w + m) != -1;
    case VuvRegion::REGION_AABOX:
    case VuvRegion::REGION_CYLINDER_Y:
      return camera->ClassifyBoxInternal(view, view.ApplyTransform(t.GetTranslation()), grown) != -1;
    case VuvRegion::REGION_CYLINDER_X:
      // s.y is the extent along the cylinder's axis and s.x the one across it, so the axis decides
      // which slot takes s.y: x 4 and y 10 become (10, 4, 4) plus the margin here and (4, 4, 10)
      // plus the margin for Z.
      return camera->ClassifyBoxInternal(view, view.ApplyTransform(t.GetTranslation()),
                                         VekVector3(s.y + m, s.x + m, s.x + m)) != -1;
    case VuvRegion::REGION_CYLINDER_Z:
      return camera->ClassifyBoxInternal(view, view.ApplyTransform(t.GetTranslation()),
                                         VekVector3(s.x + m, s.x + m, s.y + m)) != -1;
    default:
      return false;
  }
}

// Values outside 0 to 255 on either side become full, so -5 gives 255 and not 0.
uint8_t ByteOf(int value) { return value >= 0 && value <= 255 ? uint8_t(value) : 255; }
float UnitOf(int value) { return value >= 0 && value <= 255 ? float(value) / 255.0f : 1.0f; }

// "%d,%d,%d": all three, or all zero.
void ReadTriple(const char* text, int out[3]) {
  const char* p = text;
  // p moves past each comma as it is tested, and a part that fails stops the chain: "10,20" ends
  // as 0,0,0, not as 10,20,0.
  const bool read = vek_text::ReadInt(p, out[0]) && *p++ == ',' && vek_text::ReadInt(p, out[1]) && *p++ == ',' &&
                    vek_text::ReadInt(p, out[2]);
  if (!read) out[0] = out[1] = out[2] = 0;
}

}  // namespace

ReflectionRegion::ReflectionRegion(const VuvRegionDesc& desc) : VuvRegion(desc) {
  switch (m_eShape) {
    case REGION_BOX:
    case REGION_CYLINDER:
    case REGION_AABOX:
    case REGION_CYLINDER_X:
    case REGION_CYLINDER_Y:
    case REGION_CYLINDER_Z: {
      const VekVector3& normal = m_mTransform.GetYAxis();
      // The floor lies one extent below the centre along row 1: centre y 10 and size y 4 with an
      // upright unit normal give floor y 6 and w = -6, so that points on the floor satisfy n . p +
      // w = 0.
      const VekVector3 floor = m_mTransform.GetTranslation() - normal * m_vSize.y;
      m_plane = VekVector4(normal, -DotProduct(normal, floor));
      break;
    }
    default:
      break;
  }
  _UpdateReflectionMatrix();
  s_List.push_back(this);
}

ReflectionRegion::~ReflectionRegion() {
  Unlink(s_List, this);
  Unlink(s_VisibleList, this);
}

void ReflectionRegion::_UpdateReflectionMatrix() {
  const float a = m_plane.x, b = m_plane.y, c = m_plane.z, d = m_plane.w;
  const float n2 = a * a + b * b + c * c;
  m_mReflection.Reset();
  // A zero plane mirrors nothing: the identity, and never drawn as a mirror.
  m_bMirror = n2 > 0.0f;
  if (!m_bMirror) return;
  // Dividing by the squared length makes the plane's scale irrelevant. For the plane (0, 1, 0,
  // -6), r(1, 1) is -1 and r(3, 1) is 12, so a point at height 7 maps to -7 + 12 = 5. Row 3 holds
  // the translation.
  const float k = 1.0f / n2;
  VekMatrix& r = m_mReflection;
  r(0, 0) = k * (-a * a + b * b + c * c);
  r(0, 1) = r(1, 0) = -2.0f * k * a * b;
  r(0, 2) = r(2, 0) = -2.0f * k * a * c;
  r(1, 1) = k * (a * a - b * b + c * c);
  r(1, 2) = r(2, 1) = -2.0f * k * b * c;
  r(2, 2) = k * (a * a + b * b - c * c);
  r(3, 0) = -2.0f * k * a * d;
  r(3, 1) = -2.0f * k * b * d;
  r(3, 2) = -2.0f * k * c * d;
}

bool ReflectionRegion::_IsVisible(const VuvCamera* camera) const {
  return RegionVisible(*this, camera);
}

ShadowRegion::ShadowRegion(const VuvRegionDesc& desc, const char* type) : VuvRegion(desc) {
  float ambient = 1.0f;
  const char* params = type ? std::strchr(type, ' ') : nullptr;
  const std::string text = params ? params + 1 : "";
  size_t start = 0;
  while (start < text.size()) {
    if (text[start] == ' ') {
      ++start;
      continue;
    }
    const size_t end = std::min(text.find(' ', start), text.size());
    const std::string token = text.substr(start, end - start);
    start = end;
    const size_t equals = token.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    const std::string key = token.substr(0, equals);
    const char* value = token.c_str() + equals + 1;
    static const char* const kNames[] = {"directional", "ambient", "color", "colortop",
                                         "colorbottom"};
    int which = -1;
    for (int i = 0; i < 5 && which < 0; ++i) {
      // A key may be shortened and written in either case; the first name it begins wins, so "col"
      // means color and "colort" means colortop.
      if (key.size() <= std::strlen(kNames[i]) &&
          strncasecmp(key.c_str(), kNames[i], key.size()) == 0) {
        which = i;
      }
    }
    int rgb[3];
    switch (which) {
      case 0:
        if (!vek_text::SetFloat(value, m_fDirectional)) m_fDirectional = 0.0f;
        break;
      case 1:
        if (!vek_text::SetFloat(value, ambient)) ambient = 1.0f;
        break;
      case 2:
        ReadTriple(value, rgb);
        m_color = {ByteOf(rgb[0]), ByteOf(rgb[1]), ByteOf(rgb[2]), 255};
        break;
      case 3:
      case 4: {
        ReadTriple(value, rgb);
        VuvColorValue& target = which == 3 ? m_colorTop : m_colorBottom;
        target = {UnitOf(rgb[0]), UnitOf(rgb[1]), UnitOf(rgb[2]), 1.0f};
        break;
      }
      default:
        break;
    }
  }
  // The low 8 bits of the integer part of 255 f. An ambient far below 0 makes 255 f larger than
  // an int holds: every float that large is a multiple of 256, so its low bits are 0.
  auto alphaOf = [](float f) { return static_cast<uint8_t>(vek::WholePartOrZero(255.0f * f) & 0xFF); };
  // Ambient becomes the alpha of a tint: 0.5 gives 127 over the given colour or black, 1.25
  // without a colour gives white at 63, and 2 or more white at 255. A given colour with an ambient
  // of 1 or more keeps alpha 255.
  if (m_color.r || m_color.g || m_color.b) {
    if (ambient < 1.0f) m_color.a = alphaOf(1.0f - ambient);
  } else if (ambient < 1.0f) {
    m_color.a = alphaOf(1.0f - ambient);
  } else if (ambient > 1.0f) {
    m_color = {255, 255, 255, 255};
    if (ambient < 2.0f) m_color.a = alphaOf(ambient - 1.0f);
  }
  const VuvColorValue fromByte = {m_color.r / 255.0f, m_color.g / 255.0f, m_color.b / 255.0f,
                                  m_color.a / 255.0f};
  const VuvColorValue zero = {0, 0, 0, 0};
  if (m_colorTop == zero) m_colorTop = fromByte;
  if (m_colorBottom == zero) m_colorBottom = fromByte;
  s_List.push_back(this);
}

ShadowRegion::~ShadowRegion() {
  Unlink(s_List, this);
  Unlink(s_VisibleList, this);
}

bool ShadowRegion::_IsVisible(const VuvCamera* camera) const { return RegionVisible(*this, camera); }

int ReflectionRegionFactory::Create(const VuvRegionDesc& desc, const char*) {
  vuv::detail::CreatedRegions().push_back(std::make_unique<ReflectionRegion>(desc));
  return 1;
}

int ShadowRegionFactory::Create(const VuvRegionDesc& desc, const char* type) {
  vuv::detail::CreatedRegions().push_back(std::make_unique<ShadowRegion>(desc, type));
  return 1;
}
