#pragma once
// IUnknown: the reference-counted root of every Direct3D-style object of the port layer.
// The count starts at 0: the creator adds the first reference, and the release that brings
// the count to 0 deletes the object through its virtual destructor. Port-layer objects live
// in the C allocator, outside the game heaps, whatever heap is current. Main thread only.

#include <cstddef>
#include <cstdint>

class IUnknown {
 public:
  IUnknown() = default;
  virtual ~IUnknown() = default;
  IUnknown(const IUnknown&) = delete;
  IUnknown& operator=(const IUnknown&) = delete;

  // Returns the new count.
  uint32_t AddRef() { return ++mRefCount; }
  // Returns the new count; the object is gone when it is 0.
  uint32_t Release();
  uint32_t RefCount() const { return mRefCount; }

  // Storage from the C allocator; an allocation that fails ends the program.
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;

 private:
  uint32_t mRefCount = 0;
};

// Releases *object when it is set and clears it.
template <class T>
void BXSafeRelease(T*& object) {
  if (object) object->Release();
  object = nullptr;
}
