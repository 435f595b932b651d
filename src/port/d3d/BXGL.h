#pragma once
// BXGL: the one table of OpenGL entry points the port layer calls. Every entry point, the
// OpenGL 1.1 ones included, is looked up through the platform window's GL loader when the
// device's context is made current, so nothing links against a GL library and tests can
// replace an entry with a wrapper that counts its calls (keeping the original to forward to).
//
// This header is the only one that includes the GL headers; it belongs to src/port/ and to
// the few renderer files that make a direct GL call. Main thread only, with the device's
// context current.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

// The entry points, by their name without the "gl" prefix.
#define BXGL_FUNCTIONS(X)                                                                    \
  X(GetString) X(GetIntegerv) X(GetFloatv) X(GetError) X(Enable) X(Disable) X(Clear)         \
  X(ClearColor) X(ClearDepth) X(ClearStencil) X(ColorMask) X(DepthMask) X(StencilMask)       \
  X(Viewport) X(DepthRange) X(Flush) X(Finish) X(ReadPixels) X(ReadBuffer) X(DrawBuffer)     \
  X(PixelStorei) X(GenTextures) X(DeleteTextures) X(BindTexture) X(TexImage2D)              \
  X(TexSubImage2D) X(TexParameteri) X(TexParameterf) X(TexParameterfv) X(GetTexParameteriv) \
  X(GetTexParameterfv) X(TexEnvi) X(PushAttrib) X(PopAttrib) X(PushClientAttrib)             \
  X(PopClientAttrib) X(MatrixMode) X(LoadMatrixf) X(LoadIdentity) X(PushMatrix)              \
  X(PopMatrix) X(Begin) X(End) X(Color4ub) X(TexCoord2f) X(Vertex3f) X(ActiveTexture)       \
  X(TexImage3D) X(CompressedTexImage2D) X(CompressedTexSubImage2D) X(CompressedTexImage3D)  \
  X(GenFramebuffers) X(DeleteFramebuffers) X(BindFramebuffer) X(FramebufferTexture2D)       \
  X(FramebufferRenderbuffer) X(CheckFramebufferStatus) X(GenRenderbuffers)                  \
  X(DeleteRenderbuffers) X(BindRenderbuffer) X(RenderbufferStorage) X(BlitFramebuffer)

// ARB vertex and fragment programs: optional, loaded when the driver has them (null
// otherwise); the program managers are made only when they are there.
#define BXGL_PROGRAM_FUNCTIONS(X)                                                        \
  X(GenProgramsARB) X(DeleteProgramsARB) X(BindProgramARB) X(ProgramStringARB)           \
  X(ProgramEnvParameter4fvARB) X(ProgramLocalParameter4fvARB)

// The state, array and draw calls of the draw pipeline.
#define BXGL_DRAW_FUNCTIONS(X)                                                           \
  X(TexEnvf) X(TexEnvfv) X(TexGeni) X(TexGenfv) X(Fogf) X(Fogfv) X(Fogi) X(Hint)         \
  X(BlendFunc) X(BlendEquation) X(DepthFunc) X(AlphaFunc) X(StencilFunc) X(StencilOp)    \
  X(CullFace) X(FrontFace) X(PolygonMode) X(ShadeModel) X(PolygonOffset) X(LightModelfv) \
  X(LightModeli) X(Lightfv) X(Lightf) X(Materialfv) X(Materialf) X(ColorMaterial)        \
  X(ClipPlane) X(Color4f) X(ClientActiveTexture) X(EnableClientState)                    \
  X(DisableClientState) X(VertexPointer) X(NormalPointer) X(ColorPointer)                \
  X(SecondaryColorPointer) X(TexCoordPointer) X(DrawArrays) X(DrawRangeElements)         \
  X(GenBuffers) X(DeleteBuffers) X(BindBuffer) X(BufferData) X(BufferSubData)            \
  X(GenVertexArrays) X(DeleteVertexArrays) X(BindVertexArray) X(GetLightfv)              \
  X(GetMaterialfv)

// Optional: vertex-attribute arrays of vertex programs, two-sided stencil (either
// extension's entry points), program parameters set a range in one call (null unless the
// driver lists GL_EXT_gpu_program_parameters) and separate colour and alpha blend factors.
#define BXGL_OPTIONAL_DRAW_FUNCTIONS(X)                                                  \
  X(EnableVertexAttribArrayARB) X(DisableVertexAttribArrayARB) X(VertexAttribPointerARB) \
  X(ActiveStencilFaceEXT) X(StencilOpSeparateATI) X(StencilFuncSeparateATI)              \
  X(ProgramEnvParameters4fvEXT) X(ProgramLocalParameters4fvEXT) X(BlendFuncSeparate)

struct BXGLFunctions {
#define BXGL_MEMBER(name) decltype(&::gl##name) name = nullptr;
  BXGL_FUNCTIONS(BXGL_MEMBER)
  BXGL_PROGRAM_FUNCTIONS(BXGL_MEMBER)
  BXGL_DRAW_FUNCTIONS(BXGL_MEMBER)
  BXGL_OPTIONAL_DRAW_FUNCTIONS(BXGL_MEMBER)
#undef BXGL_MEMBER
};

// The table every port-layer GL call goes through.
extern BXGLFunctions gGL;

namespace BXGL {
// Fills the table from the current context's driver. False (with a warning naming the
// first missing entry) when an entry point cannot be found; the table is then left empty.
bool Load();
bool IsLoaded();
// Whether every entry point of BXGL_PROGRAM_FUNCTIONS was found.
bool HasProgramFunctions();
// The GL version of the current context as major * 10 + minor (0 when unknown).
int Version();
}  // namespace BXGL
