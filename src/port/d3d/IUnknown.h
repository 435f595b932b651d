#pragma once
// The graphics objects share the port layer's reference-counted root (port/IUnknown.h): the
// count starts at 0, the creator adds the first reference, and objects are made with
// `new (kBXMallocNew)` on the C allocator.

#include "port/IUnknown.h"

// Releases *object when it is set and clears it.
template <class T>
void BXSafeRelease(T*& object) {
  if (object) object->Release();
  object = nullptr;
}
