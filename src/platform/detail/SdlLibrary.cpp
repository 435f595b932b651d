#include "platform/detail/SdlLibrary.h"

#include <dlfcn.h>

#include <atomic>

#include "core/VekError.h"

namespace platform_detail {

namespace {

// The file name every 2.x release of the library has kept (its interface only grows).
constexpr const char* kFileName = "libSDL2-2.0.so.0";

std::atomic<const SdlLibrary*> sLoaded{nullptr};

bool OpenSdlTable(SdlLibrary& table) {
  void* handle = dlopen(kFileName, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    VEK_WARN("No window, sound device or pad can open: %s cannot be opened (%s)", kFileName,
             why ? why : "no reason given");
    return false;
  }
#define KORVALEN_SDL_FUNCTION_LOOKUP(name)                                                     \
  table.name = reinterpret_cast<decltype(table.name)>(dlsym(handle, #name));                   \
  if (!table.name) {                                                                           \
    VEK_WARN("No window, sound device or pad can open: %s has no function %s", kFileName,      \
             #name);                                                                           \
    return false;                                                                              \
  }
  KORVALEN_SDL_FUNCTIONS(KORVALEN_SDL_FUNCTION_LOOKUP)
#undef KORVALEN_SDL_FUNCTION_LOOKUP
  // The handle stays open: the library's threads (audio, the desktop bus) may run its code
  // until the process ends.
  return true;
}

}  // namespace

const SdlLibrary* LoadSdl() {
  static SdlLibrary table;
  static const bool opened = OpenSdlTable(table);
  if (!opened) return nullptr;
  sLoaded.store(&table, std::memory_order_release);
  return &table;
}

const SdlLibrary* LoadedSdl() { return sLoaded.load(std::memory_order_acquire); }

const SdlLibrary& Sdl() {
  const SdlLibrary* table = LoadedSdl();
  VEK_ASSERT(table != nullptr);
  return *table;
}

}  // namespace platform_detail
