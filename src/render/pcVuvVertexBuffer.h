#pragma once
// pcVuvVertexBuffer and pcVuvIndexBuffer: the renderer's shares of the device's vertex and
// index buffers. Loaded geometry goes into static buffers filled once (small static requests
// of one stride pack into buffers of at least 32 KB, static indices into buffers of at least
// 2048); per-frame geometry is appended to dynamic buffers that restart after every EndFrame
// with a discard lock. The registries hold one reference to every buffer until Cleanup at the
// end of the game state; Create hands the caller one more. Indices are 16-bit. Without a
// device a buffer has no device buffer and its locks give null. Main thread only.

#include <cstdint>

#include "core/VekRef.h"

class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;

class pcVuvVertexBuffer : public VekRef {
 public:
  static pcVuvVertexBuffer* Create(uint32_t count, uint32_t stride, bool isStatic, bool shared);
  // A write pointer for count vertices and their first vertex; null without a device buffer or
  // when the device lock fails.
  void* Lock(uint32_t count, uint32_t& startVertex);
  void Unlock();
  // Loaded vertex data in the device's order. On this little-endian machine the file order
  // is the device's order: words stay as stored and colours stay B, G, R, A (read as BGRA).
  static void Swap(void* data, uint32_t bytes, uint32_t stride, uint32_t formatFlags);
  // Every dynamic buffer restarts at its next lock; their reservations end.
  static void FlushAllDynamicVertexBuffers();
  // Device-reset callback: bit 1 before the reset (dynamic buffers drop their device buffers),
  // bit 2 after it (they make new ones).
  static void Reset(uint32_t flags);
  static void Init();
  static void Cleanup();

  uint32_t GetStride() const { return mStride; }
  uint32_t GetCapacity() const { return mCapacity; }
  uint32_t GetWritePosition() const { return mWritePosition; }
  bool IsStatic() const { return mStatic; }
  IDirect3DVertexBuffer9* GetDeviceBuffer() const { return mDeviceBuffer; }

 private:
  pcVuvVertexBuffer(uint32_t count, uint32_t stride, bool isStatic);
  ~pcVuvVertexBuffer() override;
  void MakeDeviceBuffer();

  uint32_t mStride;
  uint32_t mWritePosition = 0;
  uint32_t mCapacity;
  uint32_t mLockDepth = 0;
  uint32_t mReservedBytes = 0;
  bool mStatic;
  bool mRestart = false;
  IDirect3DVertexBuffer9* mDeviceBuffer = nullptr;
};

class pcVuvIndexBuffer : public VekRef {
 public:
  static pcVuvIndexBuffer* Create(uint32_t count, bool isStatic, bool shared);
  // A write pointer for count 16-bit indices and their first index; null without a device
  // buffer.
  uint16_t* Lock(uint32_t count, uint32_t& startIndex);
  void Unlock();
  static void FlushAllDynamicIndexBuffers();
  static void Reset(uint32_t flags);
  static void Init();
  static void Cleanup();

  uint32_t GetCapacity() const { return mCapacity; }
  // The indices the next lock can take without wrapping over what this frame already wrote
  // (a dynamic buffer restarts only at its next lock after EndFrame).
  uint32_t GetRoom() const { return !mStatic && mRestart ? mCapacity : mCapacity - mWritePosition; }
  IDirect3DIndexBuffer9* GetDeviceBuffer() const { return mDeviceBuffer; }

 private:
  pcVuvIndexBuffer(uint32_t count, bool isStatic, bool shared);
  ~pcVuvIndexBuffer() override;
  void MakeDeviceBuffer();

  uint32_t mWritePosition = 0;
  uint32_t mCapacity;
  bool mStatic;
  bool mShared;
  uint32_t mLockDepth = 0;
  bool mRestart = false;
  uint32_t mReserved = 0;
  IDirect3DIndexBuffer9* mDeviceBuffer = nullptr;
};
