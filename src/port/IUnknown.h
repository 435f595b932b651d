#pragma once
// IUnknown: the reference-counted root of the port layer's interface objects. The count is
// unsigned 32-bit and starts at 0; the creator adds the first reference. Releasing the last
// reference destroys the object through its virtual destructor and returns its C-allocator
// block (port-layer objects are made with `new (kBXMallocNew)`). Main thread only.

#include <cstdint>

#include "port/BXMallocNew.h"

class IUnknown {
 public:
  virtual ~IUnknown() = default;

  uint32_t AddRef() { return ++m_RefCount; }
  // The count left; 0 means the object is gone. Releasing an object without references
  // destroys it as well.
  uint32_t Release() {
    if (m_RefCount > 1) return --m_RefCount;
    m_RefCount = 0;
    BXMallocDelete(this);
    return 0;
  }

 protected:
  IUnknown() = default;
  IUnknown(const IUnknown&) = delete;
  IUnknown& operator=(const IUnknown&) = delete;

  uint32_t m_RefCount = 0;
};
