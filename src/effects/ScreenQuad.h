#pragma once
// ScreenQuad: what the full-screen effects (screen filter, blur, scope blur, motion blur) share
// to draw: a four-vertex triangle strip made for one draw, drawn at once in call order with
// the identity matrix (render flags 0x200) and released; the rectangle copy of the current
// view out of the back buffer; and device textures of the renderer's buffers wrapped for the
// shaders. An observer sees every quad and copy before it reaches the device, so tests read
// the geometry an effect asked for without a device.
//
// Vertex layouts (Vuv vertex-format words): 514 = x, y, z in clip space, u, v (20 bytes); 515 =
// x, y in pixels, z = 0, w = 1, u, v (24 bytes); 1027 = 515 with a second u, v (32 bytes).
// Corners come in strip order: top left, bottom left, top right, bottom right. Main thread only.

#include <cstdint>

#include "core/VuvColor.h"
#include "port/d3d/BXD3DTypes.h"

class IDirect3DTexture9;
class VuvTexture;
class pcVuvShader;

struct ScreenQuad {
  static constexpr uint32_t kClipFormat = 514;
  static constexpr uint32_t kScreenFormat = 515;
  static constexpr uint32_t kScreenFormat2 = 1027;
  static constexpr int kMaxFloats = 8;

  uint32_t format = kScreenFormat;
  float vertices[4][kMaxFloats] = {};
  const pcVuvShader* shader = nullptr;
  VuvColor colour{255, 255, 255, 255};

  // Floats of one vertex of a format: 5, 6 or 8; 0 for any other word.
  static int FloatsOf(uint32_t format);

  // Draws the quad once; nothing without a shader or with an unknown format.
  void Draw(pcVuvShader* drawWith) const;

  // The view's pixels as a screen quad's corners (u, v from the given corners of the first
  // pair; the second pair 0..1 when the format has one). The device places pre-transformed
  // corners from the view's own top left corner, so they run from (0, 0) to the view's size.
  static ScreenQuad OverView(uint32_t format, float u0, float v0, float u1, float v1);

  // A texture row v counted from the image's top, as the effects give their coordinates, on
  // the texture that is read: an image GL drew (a render target, a screen copy) has its first
  // row at the bottom, so there it is 1 - v; an uploaded image keeps v.
  static float Row(const VuvTexture* texture, float v);

  // Copies the back buffer's pixels inside the current view (extents truncated) onto a
  // rectangle of the texture's top level; nothing without a device or target.
  static void CopyView(IDirect3DTexture9* target, const RECT& to);

  // The shaders' view of a renderer buffer: a wrapper kept in the slot's cell, remade when the
  // slot's device texture changes; null when the slot has none. Release drops every wrapper
  // (at the effects' clean-up).
  static const VuvTexture* Buffer(uint32_t slot);
  static void ReleaseBuffers();
  // Width and height of a texture's top level; 0 for none.
  static void SizeOf(const VuvTexture* texture, float& width, float& height);

  // Sees each quad (shader, colour, vertices) before it is drawn, and each copy (its target
  // and rectangle).
  static inline void (*sQuadObserver)(const ScreenQuad& quad) = nullptr;
  static inline void (*sCopyObserver)(const IDirect3DTexture9* target, const RECT& to) = nullptr;
};
