#pragma once
// The one writer of effect vertex colours, in the device layer's byte order: a vertex colour is
// a Direct3D colour word, bytes blue, green, red, alpha (the device reads them as BGRA), or,
// while the port layer reports "GL_ATI_array_rev_comps_in_4_bytes" (that device reads the four
// bytes of a colour in reverse), alpha, red, green, blue. Main thread only.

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
    out[0] = c.a, out[1] = c.r, out[2] = c.g, out[3] = c.b;
  } else {
    out[0] = c.b, out[1] = c.g, out[2] = c.r, out[3] = c.a;
  }
}
