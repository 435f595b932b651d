#pragma once
// Helpers the ambient birds and fish share: the type draw and the camera of a random view with
// its flat directions. Both draw on the global generator only, never on the simulation's.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekRandom.h"
#include "core/VekVector3.h"

class pcVuvPrimitive;

// q x (n sin(a/2), cos(a/2)) for the rotation vector v = a n: a turn by |v| radians about v,
// seen in q's own frame. Turns of 0.0001 radians or less leave q as it is.
void RotateByVector(VekQuaternion& q, const VekVector3& v);

namespace AmbientLife {

// The type for a draw r among n types: the first t with r <= t/n (accumulated in single
// precision); -1 when n is 0.
inline int ChooseType(float r, int n) {
  float sum = 0.0f;
  const float step = n > 0 ? 1.0f / float(n) : 0.0f;
  for (int t = 1; t <= n; ++t) {
    sum += step;
    if (r <= sum) return t - 1;
  }
  return -1;
}

// A camera's position with its right and flat forward directions (the horizontal part of its
// view along -Z).
struct FlatView {
  VekVector3 position;
  VekVector3 right;
  VekVector3 forward;
};

// The camera of a random view (one 32-bit draw modulo the view count). False, and no draw,
// without a view; false too for a camera looking straight up or down, which has no flat
// forward direction (the draw is made).
bool RandomFlatView(FlatView& out);

// A vertex of the birds' and fish's meshes: position and texture coordinates, in the
// creature's frame; every vertex is light grey, opaque.
struct MeshVertex {
  VekVector3 position;
  float u, v;
};

// The vertices in the renderer's form at out: float ones (24 bytes: position, colour, u, v) or
// compressed ones (16 bytes: positions quantised in the box -size .. size, u and v in units of
// 1/2048), every colour light grey and opaque in the byte order B, G, R, A.
void WriteMeshVertices(uint8_t* out, const MeshVertex* vertices, int count, float size,
                       bool compressed);

// A new primitive (one reference, to the caller) of the primitive type holding the vertices:
// float vertices (0x282) when the renderer's geometry mode is 0, compressed ones (0x9282)
// within the box -size .. size otherwise. Null when the renderer gives none.
pcVuvPrimitive* MakeMeshPrimitive(int primitiveType, const MeshVertex* vertices, int count,
                                  float size);

}  // namespace AmbientLife
