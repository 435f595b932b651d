#pragma once
// VuvElementHandles: the checked handle table through which scripts hold interface elements.
// A script never sees an element's address: it gets an opaque value that names a slot of this
// table and the slot's generation. Resolving a value checks both, so a handle of an element
// that is gone (deleted, or its state torn down), a forged value or a value of another kind
// resolves to null and is never dereferenced.
//
// An element gets its slot the first time a handle is asked for and gives it back when it is
// destroyed; Reset makes every handle handed out so far stale at once (the end of a state,
// whose elements may leave without their destructors). Main thread only.

#include <cstdint>

class VuvInterfaceElement;

class VuvElementHandles {
 public:
  VuvElementHandles() = delete;

  // The element's handle, giving it a slot if it has none; null for a null element.
  static void* Get(VuvInterfaceElement* element);
  // The live element a handle names; null for a stale, forged or null value.
  static VuvInterfaceElement* Resolve(const void* handle);
  // Frees the element's slot (its destructor calls this); nothing when it holds none.
  static void Release(VuvInterfaceElement* element);
  // Every handle handed out so far becomes stale; the elements keep living, without slots.
  static void Reset();
  // Slots that name a live element.
  static uint32_t LiveCount();
};
