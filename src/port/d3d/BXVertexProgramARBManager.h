#pragma once
// The ARB vertex program manager (GL_VERTEX_PROGRAM_ARB). The device makes one whenever the
// driver has ARB vertex programs.

#include "port/d3d/BXProgramManager.h"

class BXVertexProgramARBManager final : public BXProgramManager {
 public:
  BXVertexProgramARBManager();

  // Whether the driver has GL_ARB_vertex_program and its entry points.
  static bool IsHardwareSupported();

  // Compiles text unchanged; the program name, 0 when the driver rejects it. The new
  // program stays bound.
  uint32_t CreateShader(const BXString& text);
};
