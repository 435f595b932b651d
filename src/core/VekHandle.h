#pragma once
// VekHandle<T>: a weak reference to a handled object (T derives from VekHandled): the object's
// pointer and the handle id it had when the handle was set. A default handle is {null, 0}.
//
// Resolving: the handle yields its pointer while the object is live and still carries the
// recorded id; otherwise it reads null, and the non-const Get clears it to {null, 0}. A
// destroyed object's id becomes 0 and a new object at the same address receives a new id, so
// a stale handle never resolves to a different object. Liveness is asked of the registry of
// live objects (VekHandled::IsLive) before the id is read, so a handle to freed memory is
// never dereferenced.
//
// The serial stays readable (its low bit picks the turn parity of half-rate updates). Main
// thread only.

#include <cstdint>
#include <type_traits>

#include "core/VekHandled.h"

template <class T>
class VekHandle {
 public:
  constexpr VekHandle() = default;
  // Handle to object (null gives the empty handle).
  VekHandle(T* object) { Set(object); }  // NOLINT: implicit, as a pointer assignment reads
  // A handle to T converts to a handle to const T.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  VekHandle(const VekHandle<U>& other) : mPointer(other.GetRawPointer()), mSerial(other.GetSerial()) {}

  VekHandle& operator=(T* object) {
    Set(object);
    return *this;
  }

  void Set(T* object) {
    mPointer = object;
    mSerial = object != nullptr ? Base(object)->GetHandleId() : 0;
  }
  void Clear() {
    mPointer = nullptr;
    mSerial = 0;
  }

  // The object, or null (and the handle cleared) when it is gone.
  T* Get() {
    if (mPointer != nullptr && !Valid()) Clear();
    return mPointer;
  }
  // The object, or null when it is gone; leaves the handle as it is.
  T* Get() const { return mPointer != nullptr && Valid() ? mPointer : nullptr; }
  T* operator->() { return Get(); }
  T* operator->() const { return Get(); }
  explicit operator bool() { return Get() != nullptr; }
  explicit operator bool() const { return Get() != nullptr; }

  // The stored fields as they are, without resolving.
  T* GetRawPointer() const { return mPointer; }
  uint32_t GetSerial() const { return mSerial; }

  friend bool operator==(const VekHandle& a, const VekHandle& b) {
    return a.mPointer == b.mPointer && a.mSerial == b.mSerial;
  }

 private:
  // Implicit derived-to-base conversion: pointer arithmetic only, valid on a stale pointer
  // for a non-virtual base, where a static_cast would not be.
  static const VekHandled* Base(const T* object) { return object; }
  bool Valid() const {
    const VekHandled* base = Base(mPointer);
    return VekHandled::IsLive(base) && base->GetHandleId() == mSerial;
  }

  T* mPointer = nullptr;
  uint32_t mSerial = 0;
};
