#pragma once
// IUnknown: the reference-counted root of the port layer's DirectX-style objects, with the
// identifier record and the result codes they share.
//
// Objects start with one reference; the last Release deletes the object through its
// virtual destructor. They live on the C allocator, outside the game heaps (a failed
// allocation makes the new-expression yield null). Identifiers are compared by their first
// 32-bit word only, as the callers expect.

#include <cstddef>
#include <cstdint>
#include <utility>

using HRESULT = int32_t;

inline constexpr HRESULT kBX_OK = 0;
inline constexpr HRESULT kBX_E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT kBX_E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT kBX_E_CLASSNOTREG = HRESULT(0x80040154u);
inline constexpr HRESULT kBX_E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT kBX_E_FAIL = -1;

struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using GUID = _GUID;

inline bool BXSameId(const _GUID& a, const _GUID& b) { return a.Data1 == b.Data1; }

class IUnknown {
 public:
  IUnknown() = default;
  virtual ~IUnknown() = default;
  IUnknown(const IUnknown&) = delete;
  IUnknown& operator=(const IUnknown&) = delete;

  uint32_t AddRef() { return ++mRefCount; }
  // Drops one reference; at zero the object deletes itself. Returns the references left.
  uint32_t Release();
  uint32_t RefCount() const { return mRefCount; }

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

 private:
  uint32_t mRefCount = 1;
};

// Makes a T (one reference) and hands it out through `out` as a T*, the type the caller
// casts the pointer back to; kBX_E_OUTOFMEMORY (out unchanged) when it cannot be made.
template <class T, class... Args>
HRESULT BXHandOut(void** out, Args&&... args) {
  T* made = new T(std::forward<Args>(args)...);
  if (!made) return kBX_E_OUTOFMEMORY;
  *out = made;
  return kBX_OK;
}
