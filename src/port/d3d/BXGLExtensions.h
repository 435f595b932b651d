#pragma once
// BXGLExtensions: what the device found out about the GL driver when it was created: the
// 20 extension records the engine asks about (found or not), the GL version, the maker
// of the graphics chip and whether the driver draws on the processor. Filled by Init with the device's context current, read only
// afterwards, and cleared when that device goes. Main thread only.

#include <cstdint>

enum BXGLEXTENSION : uint32_t {
  BXGL_APPLE_vertex_array_range = 0,
  BXGL_APPLE_vertex_array_object = 1,
  BXGL_APPLE_element_array = 2,
  BXGL_APPLE_pixel_buffer = 3,
  BXGL_ARB_vertex_program = 4,
  BXGL_ARB_fragment_program = 5,
  BXGL_EXT_secondary_color = 6,
  BXGL_EXT_texture_compression_s3tc = 7,
  BXGL_EXT_texture_env_add = 8,
  BXGL_EXT_texture_lod_bias = 9,
  BXGL_EXT_texture_rectangle = 10,
  BXGL_EXT_stencil_two_side = 11,
  BXGL_ATI_array_rev_comps_in_4_bytes = 12,
  BXGL_ATI_text_fragment_shader = 13,
  BXGL_ATI_separate_stencil = 14,
  BXGL_NV_register_combiners = 15,
  BXGL_NV_register_combiners2 = 16,
  BXGL_NV_texture_shader = 17,
  BXGL_NV_texture_shader2 = 18,
  BXGL_NV_texture_shader3 = 19,
  BXGL_EXTENSION_COUNT = 20,
};

class BXGLExtensions {
 public:
  struct Record {
    uint8_t found;
    char name[63];  // NUL-terminated
  };
  static_assert(sizeof(Record) == 64);

  // Chip makers: only kMakerNVIDIA changes what the port layer does.
  static constexpr uint32_t kMakerNone = 0;
  static constexpr uint32_t kMakerNVIDIA = 1;
  static constexpr uint32_t kMakerATI = 2;

  // Reads the current context's strings. Always true.
  static bool Init();
  // Back to what is known before any device: nothing found, version 1.0, no maker. The device
  // that filled the records calls it as it goes, so that code asking about the driver without
  // a device learns of none.
  static void Reset();
  // The same from given strings (null reads as empty): the version, the extension list and
  // the three strings that may name the maker, consulted in this order.
  static void InitFromStrings(const char* version, const char* extensions, const char* vendor,
                              const char* renderer);

  static bool IsExtensionAvailable(BXGLEXTENSION extension) {
    return extension < BXGL_EXTENSION_COUNT && sGLExtensionTable[extension].found != 0;
  }
  static uint32_t GetChipMaker() { return sChipMaker; }
  // True when the renderer string names a driver that rasterises on the processor (Mesa's
  // llvmpipe, softpipe and classic software rasteriser, and the like): every pixel of such a
  // device costs processor time, so the automatic settings draw less on it.
  static bool IsSoftwareRasterizer() { return sSoftwareRasterizer; }
  // Tests force a maker after the strings were read.
  static void SetChipMaker(uint32_t maker) { sChipMaker = maker; }

  static Record sGLExtensionTable[BXGL_EXTENSION_COUNT];
  static int16_t swOpenGLVersionMajor;  // 1 until Init
  static int16_t swOpenGLVersionMinor;

 private:
  static uint32_t sChipMaker;
  static bool sSoftwareRasterizer;
};
