#pragma once
// CableRibbon: the thin camera-facing ribbons that tow cables and grappling hooks are drawn
// with. A builder fills one Ribbon (a triangle strip of two vertices per sample, in the plain
// 24-byte layout or the compressed 16-byte one the geometry mode asks for) and hands it to
// Submit, which makes a one-frame primitive, draws it with the cable's shader and releases it.
// Tests and benchmarks put their own submission in sSubmit and read the vertex bytes there.
// The shared shader of each kind comes from CreateShader ("Particle", one texture) and goes
// with ReleaseShader. Main thread only.

#include <cstddef>
#include <cstdint>

#include "core/VekBox.h"
#include "core/VekVector3.h"

class pcVuvShader;

struct CableRibbon {
  static constexpr uint32_t kPlainFormat = 0x282;
  static constexpr uint32_t kCompressedFormat = 0x9282;
  static constexpr uint32_t kPlainStride = 24;
  static constexpr uint32_t kCompressedStride = 16;
  static constexpr uint32_t kDrawFlags = 0x1000010;
  static constexpr uint32_t kShaderFlags = 0x10004;
  // The longest strip: a hook's 80 segments.
  static constexpr uint32_t kMaxVertices = 2 * (80 + 1);

  // One texture coordinate pair.
  struct TexCoord {
    float u, v;
  };
  // The four corners in order (0, 0), (0, 1), (1, 0), (1, 1): even samples take the first two,
  // odd samples the last two.
  static const TexCoord kTexCoords[4];

  // The layout of the ribbon being built, its box and its vertex bytes.
  bool compressed = false;
  VekBox box;
  uint32_t vertexCount = 0;
  uint8_t bytes[kMaxVertices * kPlainStride];  // only the first vertexCount vertices are written

  uint32_t Format() const { return compressed ? kCompressedFormat : kPlainFormat; }
  uint32_t Stride() const { return compressed ? kCompressedStride : kPlainStride; }
  // Starts a ribbon in the renderer's geometry mode (0 plain, else compressed); a compressed
  // ribbon also sets the renderer's compressed-position frame to the box.
  void Begin(const VekBox& ribbonBox);
  // Appends one vertex: position, texture coordinate, colour R, G, B and alpha. Vertices past
  // kMaxVertices are dropped.
  void Add(const VekVector3& p, const TexCoord& uv, const uint8_t (&rgb)[3], uint8_t alpha);

  // Draws a finished ribbon with the shader (through sSubmit).
  static void Submit(const CableRibbon& ribbon, pcVuvShader* shader);
  // The submission in force: by default a primitive for the renderer.
  static void SubmitToRenderer(const CableRibbon& ribbon, pcVuvShader* shader);
  static inline void (*sSubmit)(const CableRibbon& ribbon, pcVuvShader* shader) = &SubmitToRenderer;

  // The cables' shader of the "Particle" kind with one texture hash (the hash must outlive it);
  // null when the kind is not registered.
  static pcVuvShader* CreateShader(const uint32_t* textureHash);
  // Drops one reference to the shader and clears the pointer.
  static void ReleaseShader(pcVuvShader*& shader);

  // The camera's axes: X, Y (up) and the view direction (-Z); the identity's without a camera.
  static VekVector3 CameraX();
  static VekVector3 CameraY();
  static VekVector3 ViewDirection();
  // The geometry mode is not 0: ribbons are built compressed.
  static bool CompressedMode();
};
