#pragma once
// The one writer of effect vertex colours: four bytes red, green, blue, alpha, or alpha, blue,
// green, red while the port layer reports "GL_ATI_array_rev_comps_in_4_bytes" (that device
// reads the four bytes of a colour in reverse). Main thread only.

#include <cstdint>

#include "core/VuvColor.h"
#include "port/d3d/BXGLExtensions.h"

// Whether colour bytes go to the device reversed.
inline bool VertexColorReversed() {
  return BXGLExtensions::IsExtensionAvailable(BXGL_ATI_array_rev_comps_in_4_bytes);
}

// The colour's bytes at out[0..3] in the device's order.
inline void WriteVertexColor(uint8_t* out, const VuvColor& c) {
  if (VertexColorReversed()) {
    out[0] = c.a, out[1] = c.b, out[2] = c.g, out[3] = c.r;
  } else {
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
  }
}
