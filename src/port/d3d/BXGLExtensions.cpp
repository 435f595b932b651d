#include "port/d3d/BXGLExtensions.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "port/d3d/BXGL.h"

BXGLExtensions::Record BXGLExtensions::sGLExtensionTable[BXGL_EXTENSION_COUNT] = {
    {0, "GL_APPLE_vertex_array_range"},
    {0, "GL_APPLE_vertex_array_object"},
    {0, "GL_APPLE_element_array"},
    {0, "GL_APPLE_pixel_buffer"},
    {0, "GL_ARB_vertex_program"},
    {0, "GL_ARB_fragment_program"},
    {0, "GL_EXT_secondary_color"},
    {0, "GL_EXT_texture_compression_s3tc"},
    {0, "GL_EXT_texture_env_add"},
    {0, "GL_EXT_texture_lod_bias"},
    {0, "GL_EXT_texture_rectangle"},
    {0, "GL_EXT_stencil_two_side"},
    {0, "GL_ATI_array_rev_comps_in_4_bytes"},
    {0, "GL_ATI_text_fragment_shader"},
    {0, "GL_ATI_separate_stencil"},
    {0, "GL_NV_register_combiners"},
    {0, "GL_NV_register_combiners2"},
    {0, "GL_NV_texture_shader"},
    {0, "GL_NV_texture_shader2"},
    {0, "GL_NV_texture_shader3"},
};
int16_t BXGLExtensions::swOpenGLVersionMajor = 1;
int16_t BXGLExtensions::swOpenGLVersionMinor = 0;
uint32_t BXGLExtensions::sChipMaker = BXGLExtensions::kMakerNone;
bool BXGLExtensions::sSoftwareRasterizer = false;

namespace {

// The maker named by one string: its first 127 characters upper-cased (bytes from 0x80 up
// unchanged) and searched for "NVIDIA", then for "ATI". A plain substring test, so a name
// such as "Some Corporation" also reads as ATI.
uint32_t MakerOf(const char* text) {
  if (!text) return BXGLExtensions::kMakerNone;
  char upper[128];
  size_t n = 0;
  for (; n < sizeof upper - 1 && text[n]; ++n) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    upper[n] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  upper[n] = '\0';
  if (std::strstr(upper, "NVIDIA")) return BXGLExtensions::kMakerNVIDIA;
  if (std::strstr(upper, "ATI")) return BXGLExtensions::kMakerATI;
  return BXGLExtensions::kMakerNone;
}

// Whether a renderer string names a rasteriser that runs on the processor: a case-blind search
// for the names such drivers give themselves.
bool NamesSoftwareRasterizer(const char* renderer) {
  if (!renderer) return false;
  static constexpr const char* kNames[] = {"llvmpipe", "softpipe", "software rasterizer",
                                           "swiftshader", "software renderer", "gdi generic"};
  std::string lower(renderer);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char* name : kNames) {
    if (lower.find(name) != std::string::npos) return true;
  }
  return false;
}

// The decimal number at the start of text; 0 when there is none.
int16_t LeadingNumber(const char* text) {
  if (!text || *text < '0' || *text > '9') return 0;
  return static_cast<int16_t>(std::strtol(text, nullptr, 10));
}

}  // namespace

void BXGLExtensions::InitFromStrings(const char* version, const char* extensions,
                                     const char* vendor, const char* renderer) {
  // Major at the start, minor from the third character ("1.5 ATI-1.4.18" gives 1.5).
  swOpenGLVersionMajor = LeadingNumber(version);
  swOpenGLVersionMinor = version && std::strlen(version) > 2 ? LeadingNumber(version + 2) : 0;
  // A plain substring search: a name that begins a longer one is found with it.
  for (Record& record : sGLExtensionTable) {
    record.found = extensions && std::strstr(extensions, record.name) ? 1 : 0;
  }
  sSoftwareRasterizer = NamesSoftwareRasterizer(renderer);
  sChipMaker = kMakerNone;
  for (const char* text : {vendor, version, renderer}) {
    if (sChipMaker != kMakerNone) break;
    sChipMaker = MakerOf(text);
  }
}

void BXGLExtensions::Reset() {
  for (Record& record : sGLExtensionTable) record.found = 0;
  swOpenGLVersionMajor = 1;
  swOpenGLVersionMinor = 0;
  sChipMaker = kMakerNone;
  sSoftwareRasterizer = false;
}

bool BXGLExtensions::Init() {
  auto text = [](GLenum name) { return reinterpret_cast<const char*>(gGL.GetString(name)); };
  InitFromStrings(text(GL_VERSION), text(GL_EXTENSIONS), text(GL_VENDOR), text(GL_RENDERER));
  return true;
}
