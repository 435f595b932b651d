#pragma once
// The back buffer the device draws into: a framebuffer object whose colour is a rectangle
// texture of the back buffer's size (the back-buffer surface's GL handle) and whose depth and
// stencil are the device's current depth-stencil surface. BXGLBackBufferWindow shows it in
// the game window: Present copies it into the window's framebuffer and swaps at once (swap
// interval 0). The image stays in the back buffer until the next clear, so what was shown
// can still be read after the swap.
//
// One back buffer at a time (m_pInstance), made by the device and deleted with it. Main
// thread only; the window's GL context stays current.

#include <cstdint>

#include "port/d3d/BXIDirect3DBaseTexture.h"

class BXIDirect3DSurface;
class BXWindow;
class PlatformWindow;

class BXGLBackBuffer {
 public:
  virtual ~BXGLBackBuffer();
  BXGLBackBuffer(const BXGLBackBuffer&) = delete;
  BXGLBackBuffer& operator=(const BXGLBackBuffer&) = delete;

  // Binds the back buffer's framebuffer with depthStencil attached (null: none).
  virtual bool SetAsDrawable(const BXIDirect3DSurface* depthStencil) const;
  virtual void Pause() = 0;
  virtual void Resume() = 0;

  // Gives the colour texture a new size (its contents are lost).
  void Resize(uint32_t width, uint32_t height);
  // Whether the framebuffer can be drawn into with depthStencil attached; logs why not.
  bool IsComplete(const BXIDirect3DSurface* depthStencil) const;

  bool IsFullscreen() const { return mFullscreen; }
  void SetFullscreen(bool fullscreen) { mFullscreen = fullscreen; }
  const BXGLTexture& GetTexture() const { return mTexture; }
  uint32_t GetFramebuffer() const { return mFramebuffer; }
  uint32_t GetWidth() const { return mWidth; }
  uint32_t GetHeight() const { return mHeight; }

  static BXGLBackBuffer* m_pInstance;

 protected:
  // Needs the GL table loaded and framebuffer objects available.
  BXGLBackBuffer(uint32_t width, uint32_t height, bool fullscreen);

 private:
  bool mFullscreen;
  uint32_t mWidth;
  uint32_t mHeight;
  BXGLTexture mTexture;
  uint32_t mFramebuffer = 0;
};

class BXGLBackBufferWindow : public BXGLBackBuffer {
 public:
  // Opens the window and its GL context, makes the context current, loads the GL table
  // and builds the back buffer. Null, with a warning saying why, when there is no window,
  // no GL context, a GL entry point is missing or GL has no framebuffer objects.
  static BXGLBackBufferWindow* Create(BXWindow* window, uint32_t width, uint32_t height,
                                      bool fullscreen);
  ~BXGLBackBufferWindow() override;

  // Records the full-screen state and makes the window's context current again.
  void SetWindow(BXWindow* window, bool fullscreen);
  // Copies the image into the window's framebuffer and swaps.
  void Present() const;
  void Pause() override {}
  void Resume() override {}

  PlatformWindow* GetPlatformWindow() const { return mWindow; }

 private:
  BXGLBackBufferWindow(PlatformWindow* window, uint32_t width, uint32_t height, bool fullscreen);

  PlatformWindow* mWindow;
};
