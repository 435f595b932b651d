#pragma once
// What the shader tests share: the block a shader object is made from, a count of the GL
// program names alive (the table's entries wrapped), a plain-GL drawing scope, and the few
// GL entry points only the tests call.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/PlatformWindow.h"
#include "port/d3d/BXGL.h"

// The block {32-bit little-endian key, text, NUL} the renderer hands to a shader object.
inline std::vector<uint8_t> ShaderBlock(uint32_t key, const std::string& text) {
  std::vector<uint8_t> block = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16),
                                uint8_t(key >> 24)};
  block.insert(block.end(), text.begin(), text.end());
  block.push_back(0);
  return block;
}

// While it lives, program names made and deleted through the GL table are counted.
class ProgramNameCount {
 public:
  ProgramNameCount() {
    sGen = gGL.GenProgramsARB;
    sDelete = gGL.DeleteProgramsARB;
    sAlive = 0;
    sMade = 0;
    sDeleteCalls = 0;
    gGL.GenProgramsARB = &Gen;
    gGL.DeleteProgramsARB = &Delete;
  }
  ~ProgramNameCount() {
    gGL.GenProgramsARB = sGen;
    gGL.DeleteProgramsARB = sDelete;
  }
  ProgramNameCount(const ProgramNameCount&) = delete;
  ProgramNameCount& operator=(const ProgramNameCount&) = delete;

  // Names made minus names deleted.
  int Alive() const { return sAlive; }
  // Names made, whether or not the driver took the program given them.
  int Made() const { return sMade; }
  int DeleteCalls() const { return sDeleteCalls; }

 private:
  static void APIENTRY Gen(GLsizei n, GLuint* names) {
    sGen(n, names);
    sAlive += n;
    sMade += n;
  }
  static void APIENTRY Delete(GLsizei n, const GLuint* names) {
    ++sDeleteCalls;
    for (GLsizei i = 0; i < n; ++i) sAlive -= names[i] != 0;
    sDelete(n, names);
  }

  static inline decltype(gGL.GenProgramsARB) sGen = nullptr;
  static inline decltype(gGL.DeleteProgramsARB) sDelete = nullptr;
  static inline int sAlive = 0;
  static inline int sMade = 0;
  static inline int sDeleteCalls = 0;
};

// Entry points that only the tests call, looked up from the current context.
struct TestGL {
  decltype(&::glIsEnabled) IsEnabled;
  PFNGLVERTEXATTRIB4FARBPROC VertexAttrib4fARB;
  PFNGLGETPROGRAMIVARBPROC GetProgramivARB;

  static const TestGL& Get() {
    static const TestGL table = {
        reinterpret_cast<decltype(&::glIsEnabled)>(PlatformWindow::GetGLProcAddress("glIsEnabled")),
        reinterpret_cast<PFNGLVERTEXATTRIB4FARBPROC>(
            PlatformWindow::GetGLProcAddress("glVertexAttrib4fARB")),
        reinterpret_cast<PFNGLGETPROGRAMIVARBPROC>(
            PlatformWindow::GetGLProcAddress("glGetProgramivARB")),
    };
    return table;
  }
};

// Plain GL drawing into the current target, in clip coordinates: everything that would
// change a flat quad is switched off and the matrices are identity; all is put back after.
// Program enables are left to the test.
class PlainDrawScope {
 public:
  PlainDrawScope() {
    gGL.PushAttrib(GL_ALL_ATTRIB_BITS);
    for (GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE,
                       GL_LIGHTING, GL_FOG, GL_SCISSOR_TEST, GL_TEXTURE_2D, GL_TEXTURE_3D,
                       GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE}) {
      gGL.Disable(cap);
    }
    for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}) {
      gGL.MatrixMode(mode);
      gGL.PushMatrix();
      gGL.LoadIdentity();
    }
  }
  ~PlainDrawScope() {
    for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}) {
      gGL.MatrixMode(mode);
      gGL.PopMatrix();
    }
    gGL.PopAttrib();
  }
  PlainDrawScope(const PlainDrawScope&) = delete;
  PlainDrawScope& operator=(const PlainDrawScope&) = delete;

  // A quad over the whole viewport, every corner with texture coordinate (s, t).
  static void FullQuad(float s = 0.5f, float t = 0.5f) {
    gGL.Begin(GL_QUADS);
    for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
      gGL.TexCoord2f(s, t);
      gGL.Vertex3f(x, y, 0.0f);
    }
    gGL.End();
  }
};
