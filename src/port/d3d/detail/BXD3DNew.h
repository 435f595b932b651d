#pragma once
// Making the graphics device's objects: on the C allocator, holding one reference (the
// caller's). The device cannot go on without its textures and surfaces, so a failed
// allocation ends the program.

#include <utility>

#include "core/VekError.h"
#include "port/IUnknown.h"

template <class T, class... Args>
T* BXD3DNew(Args&&... args) {
  T* made = BXNew<T>(std::forward<Args>(args)...);
  if (!made) VekFatal("out of memory for a graphics object of %zu bytes", sizeof(T));
  return made;
}
