/*
 * Fills the global table gGL through the platform's loader and answers queries about it. Load
 * works on a local table and copies it to gGL only when no required entry is missing, so a failure
 * leaves gGL empty rather than half filled. sLoaded records the outcome, and the queries give
 * false or 0 until Load succeeds.
 */
#include "port/d3d/BXGL.h"

#include <cstdlib>
#include <cstring>

#include "core/VekError.h"
#include "platform/PlatformWindow.h"

BXGLFunctions gGL;

namespace {
bool sLoaded = false;
}  // namespace

bool BXGL::Load() {
  BXGLFunctions table;
  const char* missing = nullptr;
// The lookups go on after a miss, but only the first missing name is kept for the warning.
#define BXGL_LOAD(name)                                                                     \
  table.name =                                                                              \
      reinterpret_cast<decltype(table.name)>(PlatformWindow::GetGLProcAddress("gl" #name)); \
  if (!table.name && !missing) missing = "gl" #name;
  BXGL_FUNCTIONS(BXGL_LOAD)
  BXGL_DRAW_FUNCTIONS(BXGL_LOAD)
#undef BXGL_LOAD
  if (missing) {
    VEK_WARN("the GL driver has no %s", missing);
    gGL = BXGLFunctions{};
    sLoaded = false;
    return false;
  }
#define BXGL_LOAD_OPTIONAL(name)                                                      \
  table.name = reinterpret_cast<decltype(table.name)>(                                \
      PlatformWindow::GetGLProcAddress("gl" #name));
  BXGL_PROGRAM_FUNCTIONS(BXGL_LOAD_OPTIONAL)
  BXGL_OPTIONAL_DRAW_FUNCTIONS(BXGL_LOAD_OPTIONAL)
#undef BXGL_LOAD_OPTIONAL
  // The loader hands out an entry for any name; the ranged parameter calls are used only
  // where the driver lists their extension.
  const char* extensions = reinterpret_cast<const char*>(table.GetString(GL_EXTENSIONS));
  // A null extension string counts as the extension not being listed.
  if (!extensions || !std::strstr(extensions, "GL_EXT_gpu_program_parameters")) {
    table.ProgramEnvParameters4fvEXT = nullptr;
    table.ProgramLocalParameters4fvEXT = nullptr;
  }
  gGL = table;
  sLoaded = true;
  return true;
}

bool BXGL::IsLoaded() { return sLoaded; }

bool BXGL::HasProgramFunctions() {
  bool all = sLoaded;
#define BXGL_FOUND(name) all = all && gGL.name != nullptr;
  BXGL_PROGRAM_FUNCTIONS(BXGL_FOUND)
#undef BXGL_FOUND
  return all;
}

int BXGL::Version() {
  if (!sLoaded) return 0;
  const char* text = reinterpret_cast<const char*>(gGL.GetString(GL_VERSION));
  if (!text) return 0;
  char* end = nullptr;
  const long major = std::strtol(text, &end, 10);
  // "2.1.0" stops the first parse at the dot with major 2, then reads minor 1, giving 21. Text
  // that doesn't start with a number, such as "OpenGL ES 3.0", gives 0.
  if (end == text || *end != '.') return 0;
  const long minor = std::strtol(end + 1, nullptr, 10);
  return static_cast<int>(major * 10 + minor);
}
