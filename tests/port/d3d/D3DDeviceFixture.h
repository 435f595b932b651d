#pragma once
// A graphics device on the test program's own X server: a 64x64 windowed back buffer with a
// D24S8 depth-stencil surface, made fresh for each test and released at its end. Also reads
// pixels back from drawn surfaces in Direct3D's coordinates (row 0 at the top).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "port/BXWindow.h"
#include "port/d3d/BXGL.h"
#include "port/d3d/BXGLBackBuffer.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "support/PresentParameters.h"
#include "support/XvfbServer.h"

using Rgba = std::array<uint8_t, 4>;

class D3DDeviceFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t kSize = 64;

  void SetUp() override {
    if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
    XvfbServer& server = XvfbServer::Shared();
    ASSERT_TRUE(server.Running()) << server.Error();
    window = std::make_unique<BXWindow>(800, 600, true);
    d3d = Direct3DCreate9(32);
    D3DPRESENT_PARAMETERS parameters = TestPresentParameters(kSize, kSize);
    ASSERT_EQ(d3d->CreateDevice(0, 1, window.get(), 0, &parameters, &device), D3D_OK);
    ASSERT_NE(device, nullptr);
  }

  void TearDown() override {
    if (device) {
      EXPECT_EQ(device->Release(), 0u);
    }
    device = nullptr;
    if (d3d) d3d->Release();
    d3d = nullptr;
    window.reset();
  }

  BXIDirect3DSurface* BackBuffer() const { return device->GetBackBufferSurface(); }

  std::unique_ptr<BXWindow> window;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;

 public:
  // The framebuffer a drawn surface is read through: the back buffer's or a level's.
  static GLuint FramebufferOf(const BXIDirect3DSurface* surface) {
    if (auto* target = dynamic_cast<const D3DRenderTargetSurface*>(surface)) {
      return target->GetFramebuffer();
    }
    return BXGLBackBuffer::m_pInstance->GetFramebuffer();
  }

  // The pixel at (x, y) of a drawn surface, y counted from the top.
  static Rgba ReadPixel(const BXIDirect3DSurface* surface, int x, int y) {
    Rgba pixel{};
    ReadFrom(FramebufferOf(surface), x, static_cast<int>(surface->GetHeight()) - 1 - y, GL_RGBA,
             pixel.data());
    return pixel;
  }

  // Every pixel of a drawn surface in one read, rows from the top (x + y * width).
  static std::vector<Rgba> ReadSurface(const BXIDirect3DSurface* surface) {
    const int w = static_cast<int>(surface->GetWidth()), h = static_cast<int>(surface->GetHeight());
    std::vector<Rgba> bottomUp(static_cast<size_t>(w) * static_cast<size_t>(h));
    GLint previous = 0;
    gGL.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, FramebufferOf(surface));
    gGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gGL.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    std::vector<Rgba> rows(bottomUp.size());
    for (int y = 0; y < h; ++y) {
      std::copy_n(bottomUp.begin() + static_cast<ptrdiff_t>(h - 1 - y) * w, w,
                  rows.begin() + static_cast<ptrdiff_t>(y) * w);
    }
    return rows;
  }

  static uint8_t ReadStencil(const BXIDirect3DSurface* surface, int x, int y) {
    uint8_t value = 0;
    ReadFrom(FramebufferOf(surface), x, static_cast<int>(surface->GetHeight()) - 1 - y,
             GL_STENCIL_INDEX, &value);
    return value;
  }

  static void ReadFrom(GLuint framebuffer, int x, int glY, GLenum format, void* out) {
    GLint previous = 0;
    gGL.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gGL.ReadPixels(x, glY, 1, 1, format, GL_UNSIGNED_BYTE, out);
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  }
};
