/*
 * Runs the shared program manager on the vertex program target; its support check wants the entry
 * points as well as the extension.
 */
#include "port/d3d/BXVertexProgramARBManager.h"

#include "port/d3d/BXGL.h"
#include "port/d3d/BXGLExtensions.h"

BXVertexProgramARBManager::BXVertexProgramARBManager()
    : BXProgramManager(GL_VERTEX_PROGRAM_ARB) {}

bool BXVertexProgramARBManager::IsHardwareSupported() {
  return BXGLExtensions::IsExtensionAvailable(BXGL_ARB_vertex_program) &&
         BXGL::HasProgramFunctions();
}

uint32_t BXVertexProgramARBManager::CreateShader(const BXString& text) {
  return LoadProgram(text);
}
