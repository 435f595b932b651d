/*
 * Keeps the drawn image in an off-screen framebuffer and shows it by copying it to the window's
 * own framebuffer. Create has to make the window's context current and load the GL table before
 * the constructor runs, since the constructor already makes GL objects. Drawing then goes through
 * SetAsDrawable, and Present blits and swaps. Setting m_pInstance is left to the caller; the
 * destructor clears it.
 */
#include "port/d3d/BXGLBackBuffer.h"

#include <cstring>

#include "core/VekError.h"
#include "platform/PlatformWindow.h"
#include "port/BXWindow.h"
#include "port/d3d/BXGL.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/detail/BXGLScope.h"

BXGLBackBuffer* BXGLBackBuffer::m_pInstance = nullptr;

BXGLBackBuffer::BXGLBackBuffer(uint32_t width, uint32_t height, bool fullscreen)
    : mFullscreen(fullscreen), mWidth(width), mHeight(height) {
  mTexture.bindTarget = GL_TEXTURE_RECTANGLE;
  mTexture.imageTarget = GL_TEXTURE_RECTANGLE;
  gGL.GenTextures(1, &mTexture.name);
  // Allocates the image before it is attached below; the texture name then stays the same for
  // life, so later resizes need no new attachment.
  Resize(width, height);
  {
    BXScopedTextureBinding bind(GL_TEXTURE_RECTANGLE, mTexture.name);
    // Rectangle textures have no mipmaps and cannot repeat, so only plain filters and clamping are
    // valid.
    gGL.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGL.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGL.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGL.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  BXScopedFramebuffer keep;
  gGL.GenFramebuffers(1, &mFramebuffer);
  gGL.BindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
  gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE,
                           mTexture.name, 0);
}

BXGLBackBuffer::~BXGLBackBuffer() {
  // A back buffer that is not the registered one must not clear another's registration.
  if (m_pInstance == this) m_pInstance = nullptr;
  gGL.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gGL.DeleteFramebuffers(1, &mFramebuffer);
  gGL.DeleteTextures(1, &mTexture.name);
}

void BXGLBackBuffer::Resize(uint32_t width, uint32_t height) {
  mWidth = width;
  mHeight = height;
  BXScopedTextureBinding bind(GL_TEXTURE_RECTANGLE, mTexture.name);
  // Null pixels allocate storage with undefined contents, so a clear or a full redraw must come
  // first.
  gGL.TexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
}

bool BXGLBackBuffer::SetAsDrawable(const BXIDirect3DSurface* depthStencil) const {
  gGL.BindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
  D3DDepthStencilSurface::AttachToBoundFramebuffer(depthStencil);
  return true;
}

bool BXGLBackBuffer::IsComplete(const BXIDirect3DSurface* depthStencil) const {
  // Only the binding is put back on return; depthStencil stays attached to this framebuffer, so
  // the caller must bind again with the surface it wants.
  BXScopedFramebuffer keep;
  SetAsDrawable(depthStencil);
  const GLenum status = gGL.CheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    VEK_ERROR("the %ux%u back buffer's framebuffer is incomplete (status 0x%x)", mWidth, mHeight,
              status);
    return false;
  }
  return true;
}

// ---- in a window ----

BXGLBackBufferWindow::BXGLBackBufferWindow(PlatformWindow* window, uint32_t width, uint32_t height,
                                           bool fullscreen)
    : BXGLBackBuffer(width, height, fullscreen), mWindow(window) {}

BXGLBackBufferWindow* BXGLBackBufferWindow::Create(BXWindow* window, uint32_t width,
                                                   uint32_t height, bool fullscreen) {
  PlatformWindow* system = window ? window->GetWindowPtr() : nullptr;
  if (!system) {
    VEK_ERROR("no window to draw into");
    return nullptr;
  }
  if (!system->MakeContextCurrent()) {
    VEK_ERROR("the window has no GL context");
    return nullptr;
  }
  if (!BXGL::Load()) return nullptr;
  const char* extensions = reinterpret_cast<const char*>(gGL.GetString(GL_EXTENSIONS));
  // Framebuffer objects are core from GL 3.0, so a version of 21, say, needs the extension; a null
  // list counts as lacking it.
  if (BXGL::Version() < 30 &&
      !(extensions && std::strstr(extensions, "GL_ARB_framebuffer_object"))) {
    VEK_ERROR("the GL driver has no framebuffer objects");
    return nullptr;
  }
  // Swaps never wait for the display; a driver that refuses is not an error.
  system->SetSwapInterval(0);
  return new BXGLBackBufferWindow(system, width, height, fullscreen);
}

BXGLBackBufferWindow::~BXGLBackBufferWindow() = default;

void BXGLBackBufferWindow::SetWindow(BXWindow*, bool fullscreen) {
  // The window is fixed at construction; the argument is not used.
  SetFullscreen(fullscreen);
  mWindow->MakeContextCurrent();
}

void BXGLBackBufferWindow::Present() const {
  BXScopedFramebuffer keep;
  GLint enabled = 0;
  gGL.GetIntegerv(GL_SCISSOR_TEST, &enabled);
  if (enabled) gGL.Disable(GL_SCISSOR_TEST);  // a blit is clipped by the scissor box
  gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, GetFramebuffer());
  gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  const GLint width = static_cast<GLint>(GetWidth());
  const GLint height = static_cast<GLint>(GetHeight());
  // Equal boxes make this a one-to-one copy without scaling or flipping.
  gGL.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  mWindow->SwapBuffers();
  if (enabled) gGL.Enable(GL_SCISSOR_TEST);
}
