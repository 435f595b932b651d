#include "platform/detail/MovieLibraries.h"

#include <dlfcn.h>

#include "core/VekError.h"

namespace platform_detail {

namespace {

#define KORVALEN_SONAME(library, major) "lib" #library ".so." KORVALEN_SONAME_MAJOR(major)
#define KORVALEN_SONAME_MAJOR(major) #major
#define KORVALEN_SONAME_OF(library, major) KORVALEN_SONAME(library, major)

// The file names of the versions the headers describe, opened in dependency order (each later
// library needs the ones before it).
enum Library { kavutil, kswresample, kswscale, kavcodec, kavformat, kLibraryCount };
constexpr const char* kFileNames[kLibraryCount] = {
    KORVALEN_SONAME_OF(avutil, LIBAVUTIL_VERSION_MAJOR),
    KORVALEN_SONAME_OF(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
    KORVALEN_SONAME_OF(swscale, LIBSWSCALE_VERSION_MAJOR),
    KORVALEN_SONAME_OF(avcodec, LIBAVCODEC_VERSION_MAJOR),
    KORVALEN_SONAME_OF(avformat, LIBAVFORMAT_VERSION_MAJOR),
};
#undef KORVALEN_SONAME_OF
#undef KORVALEN_SONAME_MAJOR
#undef KORVALEN_SONAME

bool Open(MovieLibraries& table) {
  void* handles[kLibraryCount] = {};
  for (int i = 0; i < kLibraryCount; ++i) {
    handles[i] = dlopen(kFileNames[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* why = dlerror();
      VEK_WARN("Movies cannot play: %s cannot be opened (%s)", kFileNames[i], why ? why : "no reason given");
      return false;
    }
  }
#define KORVALEN_MOVIE_FUNCTION_LOOKUP(library, name)                                           \
  table.name = reinterpret_cast<decltype(table.name)>(dlsym(handles[k##library], #name));          \
  if (!table.name) {                                                                             \
    VEK_WARN("Movies cannot play: %s has no function %s", kFileNames[k##library], #name);           \
    return false;                                                                                \
  }
  KORVALEN_MOVIE_FUNCTIONS(KORVALEN_MOVIE_FUNCTION_LOOKUP)
#undef KORVALEN_MOVIE_FUNCTION_LOOKUP
  // The handles stay open: decoders and their threads may still hold code of the libraries at
  // exit, and a movie opened later finds the table ready.
  return true;
}

}  // namespace

const MovieLibraries* LoadMovieLibraries() {
  static MovieLibraries table;
  static const bool opened = Open(table);
  return opened ? &table : nullptr;
}

bool MovieLibrariesMapped() {
  void* handle = dlopen(kFileNames[kavcodec], RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);  // drops only the reference this question took
  return true;
}

}  // namespace platform_detail
