#pragma once
// Scope guards for the GL state that the textures, surfaces and the device touch outside the
// device's own state: a texture binding on the active unit, the pixel-unpacking state and
// the framebuffer bindings. Each saves the value on entry and puts it back on exit, so the
// device's bindings are undisturbed. Main thread, device context current.
//
// Texture bindings are saved by value rather than with the attribute stack: popping
// GL_TEXTURE_BIT also restores the parameters of the textures bound at the push, which
// would undo a parameter set inside the scope on a texture that was already bound.

#include "port/d3d/BXGL.h"

class BXScopedTextureBinding {
 public:
  BXScopedTextureBinding(GLenum target, GLuint name) : mTarget(target) {
    GLint previous = 0;
    gGL.GetIntegerv(BindingOf(target), &previous);
    mPrevious = static_cast<GLuint>(previous);
    gGL.BindTexture(target, name);
  }
  ~BXScopedTextureBinding() { gGL.BindTexture(mTarget, mPrevious); }
  BXScopedTextureBinding(const BXScopedTextureBinding&) = delete;
  BXScopedTextureBinding& operator=(const BXScopedTextureBinding&) = delete;

  static GLenum BindingOf(GLenum target) {
    switch (target) {
      case GL_TEXTURE_RECTANGLE:
        return GL_TEXTURE_BINDING_RECTANGLE;
      case GL_TEXTURE_CUBE_MAP:
        return GL_TEXTURE_BINDING_CUBE_MAP;
      case GL_TEXTURE_3D:
        return GL_TEXTURE_BINDING_3D;
      default:
        return GL_TEXTURE_BINDING_2D;
    }
  }

 private:
  GLenum mTarget;
  GLuint mPrevious = 0;
};

// Tightly packed rows from client memory: level copies keep exactly pitch bytes per row.
class BXScopedUnpack {
 public:
  BXScopedUnpack() {
    gGL.PushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gGL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gGL.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    gGL.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    gGL.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    gGL.PixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
    gGL.PixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  }
  ~BXScopedUnpack() { gGL.PopClientAttrib(); }
  BXScopedUnpack(const BXScopedUnpack&) = delete;
  BXScopedUnpack& operator=(const BXScopedUnpack&) = delete;
};

// The draw and read framebuffer bindings.
class BXScopedFramebuffer {
 public:
  BXScopedFramebuffer() {
    gGL.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mDraw);
    gGL.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &mRead);
  }
  ~BXScopedFramebuffer() {
    gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(mDraw));
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(mRead));
  }
  BXScopedFramebuffer(const BXScopedFramebuffer&) = delete;
  BXScopedFramebuffer& operator=(const BXScopedFramebuffer&) = delete;

 private:
  GLint mDraw = 0;
  GLint mRead = 0;
};
