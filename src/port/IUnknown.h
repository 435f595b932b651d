#pragma once
// IUnknown: the reference-counted root of the port layer's DirectX-style objects (graphics,
// input and sound), with the result codes they share.
//
// The count is unsigned 32-bit and starts at 0; the creator adds the first reference (BXNew
// does both). Releasing the last reference destroys the object through its virtual
// destructor and returns its C-allocator block: port-layer objects live outside the game
// heaps and are made with `new (kBXMallocNew)`. Identifiers are compared by their first
// 32-bit word only, as the callers expect. Main thread only, unless a class says otherwise.

#include <cstdint>
#include <utility>

#include "port/BXGuid.h"
#include "port/BXMallocNew.h"

using HRESULT = int32_t;

inline constexpr HRESULT kBX_OK = 0;
inline constexpr HRESULT kBX_E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT kBX_E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT kBX_E_CLASSNOTREG = HRESULT(0x80040154u);
inline constexpr HRESULT kBX_E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT kBX_E_FAIL = -1;

using GUID = _GUID;

inline bool BXSameId(const _GUID& a, const _GUID& b) { return a.Data1 == b.Data1; }

class IUnknown {
 public:
  virtual ~IUnknown() = default;

  uint32_t AddRef() { return ++m_RefCount; }
  // The count left; 0 means the object is gone. Releasing an object without references
  // destroys it as well.
  uint32_t Release() {
    if (m_RefCount > 1) return --m_RefCount;
    m_RefCount = 0;
    // The block starts at the most derived object, which need not be where this base lies.
    void* block = dynamic_cast<void*>(this);
    this->~IUnknown();
    operator delete(block, kBXMallocNew);
    return 0;
  }
  uint32_t RefCount() const { return m_RefCount; }

 protected:
  IUnknown() = default;
  IUnknown(const IUnknown&) = delete;
  IUnknown& operator=(const IUnknown&) = delete;

  uint32_t m_RefCount = 0;
};

// Makes a T on the C allocator holding one reference (the caller's); null when the
// allocation fails.
template <class T, class... Args>
T* BXNew(Args&&... args) {
  T* made = new (kBXMallocNew) T(std::forward<Args>(args)...);
  if (made) made->AddRef();
  return made;
}

// Makes a T (one reference) and hands it out through `out` as a T*, the type the caller
// casts the pointer back to; kBX_E_OUTOFMEMORY (out unchanged) when it cannot be made.
template <class T, class... Args>
HRESULT BXHandOut(void** out, Args&&... args) {
  T* made = BXNew<T>(std::forward<Args>(args)...);
  if (!made) return kBX_E_OUTOFMEMORY;
  *out = made;
  return kBX_OK;
}
