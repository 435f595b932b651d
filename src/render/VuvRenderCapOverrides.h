#pragma once
// VuvRenderCapOverrides: the fields of the renderer's capability record that the
// device-capability file sets for the running adapter. Load reads the file (every override
// cleared first; an absent file leaves none), Apply copies the overridden fields into a
// record the renderer has filled with its defaults. Main thread only.

#include <cstdint>

// What the graphics hardware may be asked to do; the renderer fills it with its defaults.
struct RenderCapsT {
  uint32_t geometry;        // 0 uncompressed vertices, 1 compressed
  uint32_t pipeline;        // 0 fixed function, 1 shader model 1.1, 2 shader model 2.0
  uint32_t textureCaps;     // 0 uncompressed, 1 compressed
  uint32_t skinning;        // 0 software, 1 hardware
  uint32_t shadowVolume;    // 0 software, 1 mixed, 2 hardware
  uint32_t backBufferCopy;  // 0 stretch, 1 copy, 2 none
  bool cubemaps;
  bool volumemaps;
  uint32_t nonpow2textures;  // 0 never, 1 conditional, 2 always
};

class VuvRenderCapOverrides {
 public:
  // Clears the override flags and reads the file for the adapter's identifiers.
  static void _LoadVendorDeviceRenderCapOverrides(uint32_t vendorId = 0, uint32_t deviceId = 0);
  static void _ApplyVendorDeviceRenderCapOverrides(RenderCapsT& caps);

  static RenderCapsT _RenderCapOverrides;
  static bool _bOverride_geometry;
  static bool _bOverride_pipeline;
  static bool _bOverride_textureCaps;
  static bool _bOverride_skinning;
  static bool _bOverride_shadowVolume;
  static bool _bOverride_backBufferCopy;
  static bool _bOverride_cubemaps;
  static bool _bOverride_volumemaps;
  static bool _bOverride_nonpow2textures;
};
