/*
 * Copies the back buffer's pixels to memory row by row, turning GL's bottom-up image the right way
 * up.
 */
#include "port/d3d/BXGLReadBack.h"

#include "port/d3d/BXGL.h"
#include "port/d3d/BXGLBackBuffer.h"
#include "port/d3d/detail/BXGLScope.h"

bool BXGLReadBackBuffer(const BXGLBackBuffer* backBuffer, uint8_t* pixels, uint32_t pitch) {
  if (!backBuffer || !pixels) return false;
  const uint32_t width = backBuffer->GetWidth();
  const uint32_t height = backBuffer->GetHeight();
  if (pitch < width * 4) return false;
  BXScopedFramebuffer keep;
  gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, backBuffer->GetFramebuffer());
  // GL counts rows from the bottom.
  for (uint32_t y = 0; y < height; ++y) {
    // With height 480, GL row 0 lands in row 479 and GL row 479 in row 0.
    gGL.ReadPixels(0, static_cast<GLint>(y), static_cast<GLsizei>(width), 1, GL_RGBA,
                   GL_UNSIGNED_BYTE, pixels + size_t(height - 1 - y) * pitch);
  }
  return true;
}
