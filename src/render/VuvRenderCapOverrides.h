#pragma once
// VuvRenderCapOverrides: the fields of the renderer's capability record that the
// device-capability file sets for the running adapter. Load reads the file (every override
// cleared first; an absent file leaves none), Apply copies the overridden fields into a
// record the renderer has filled with its defaults. Main thread only.

#include <cstdint>

#include "render/VuvRenderer.h"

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
