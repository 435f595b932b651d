#pragma once
// Reading back the image last presented: the back buffer's framebuffer keeps it until the
// next frame's first clear. Main thread only, device context current.

#include <cstdint>

class BXGLBackBuffer;

// Copies the whole back buffer into pixels, top row first, each pixel the bytes red, green,
// blue, alpha, rows pitch bytes apart (at least width * 4). False without a back buffer.
bool BXGLReadBackBuffer(const BXGLBackBuffer* backBuffer, uint8_t* pixels, uint32_t pitch);
