#pragma once
// VuvElementBatch: the interface screen's neighbouring flat pictures (bitmaps and the glyph
// pages of texts) reach the device in one draw while they share the "interface" shader's
// texture, blend and drop shadow. Each run's vertices are placed by their element's matrix and
// carry its colour, so the run is drawn as the elements one after the other would be: in the
// same order, over one another as before. A run with drop shadows takes only elements whose
// pictures and shadows lie apart and which share one alpha (each shadow then darkens what it
// did alone). Any other drawing ends the run first: the screen's walk ends it before an element
// that draws otherwise, and the screen's drawing ends it at its end.
//
// Without a device, with rendering off, or where the kind draws by programs, every element
// draws alone as before. Main thread only.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VuvColor.h"

class pcInterfaceShader;

namespace VuvElementBatch {

// A vertex as the elements keep them: position in element space and texture coordinates.
struct Corner {
  float x, y, z, u, v;
};

// Adds triangles (a list, three corners each) drawn with the shader's textures, flags and drop
// shadow, placed by the matrix and tinted by the colour. False when they cannot join a run
// (the caller draws them itself; the run in progress has been drawn).
bool Add(const pcInterfaceShader& shader, const VekMatrix& matrix, const VuvColor& colour,
         const Corner* corners, uint32_t count);
// Draws the run in progress, if any.
void Flush();

// Whether elements are gathered at all (on by default; a test draws a screen both ways).
inline bool sEnabled = true;
// The runs drawn since the program started and the elements they held.
inline uint64_t sRunsDrawn = 0;
inline uint64_t sElementsDrawn = 0;

}  // namespace VuvElementBatch
