/*
 * Hands out space in Direct3D vertex and index buffers and tracks the buffers in registries.
 * Create reserves room in a shared buffer or makes a new one; the reservation is only a count, and
 * Lock decides where the data lands and moves the write position on. The flush functions mark
 * dynamic buffers to start again and end their reservations, while the Reset functions drop and
 * remake device buffers around a device reset. Init registers those callbacks, so it has to come
 * before the first reset, and it empties the registries first.
 */
#include "render/pcVuvVertexBuffer.h"

#include <algorithm>
#include <vector>

#include "core/VekError.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DVertexBuffer.h"
#include "render/VuvRenderer.h"

namespace {

constexpr uint32_t kStaticUsage = D3DUSAGE_WRITEONLY;
constexpr uint32_t kDynamicUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
constexpr uint32_t kMinStaticBytes = 32768;
constexpr uint32_t kMinStaticIndices = 2048;

// The shared buffers of one stride, newest first.
struct StrideList {
  uint32_t stride;
  std::vector<pcVuvVertexBuffer*> buffers;
};

struct Registries {
  std::vector<StrideList> staticByStride;
  std::vector<StrideList> dynamicByStride;
  std::vector<pcVuvVertexBuffer*> nonShared;
  std::vector<pcVuvIndexBuffer*> staticIndices;
  std::vector<pcVuvIndexBuffer*> dynamicIndices;
};

// Made at the first call, so it does not depend on the order in which static objects are
// initialised.
Registries& Lists() {
  static Registries* lists = new Registries;  // lives for the run
  return *lists;
}

// Finds the list of a stride or adds an empty one. Adding can move the table's entries, so a
// reference from an earlier call on the same table must not be kept across a call with a new
// stride.
std::vector<pcVuvVertexBuffer*>& ListFor(std::vector<StrideList>& table, uint32_t stride) {
  for (StrideList& list : table) {
    if (list.stride == stride) return list.buffers;
  }
  table.push_back({stride, {}});
  return table.back().buffers;
}

template <class T>
void PushFront(std::vector<T*>& list, T* item) {
  list.insert(list.begin(), item);
}

// The stride tables are already split into static and dynamic, but the non-shared list mixes both,
// hence the test there.
template <class Fn>
void ForEachDynamicVertexBuffer(Fn fn) {
  for (StrideList& list : Lists().dynamicByStride) {
    for (pcVuvVertexBuffer* b : list.buffers) fn(b);
  }
  for (pcVuvVertexBuffer* b : Lists().nonShared) {
    if (!b->IsStatic()) fn(b);
  }
}

}  // namespace

// ---- vertex buffers ----

pcVuvVertexBuffer::pcVuvVertexBuffer(uint32_t count, uint32_t stride, bool isStatic)
    : mStride(stride), mCapacity(count), mStatic(isStatic) {
  mRefState = kNewState;
  MakeDeviceBuffer();
}

pcVuvVertexBuffer::~pcVuvVertexBuffer() {
  // An open lock is ended before the device buffer is released.
  if (mDeviceBuffer && mLockDepth > 0) mDeviceBuffer->Unlock();
  BXSafeRelease(mDeviceBuffer);
}

void pcVuvVertexBuffer::MakeDeviceBuffer() {
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  if (!device || mCapacity == 0 || mStride == 0) return;
  // Managed buffers are restored by Direct3D after a device reset. Default-pool buffers must be
  // released before one, which is why Reset walks the dynamic buffers alone.
  if (device->CreateVertexBuffer(mCapacity * mStride, mStatic ? kStaticUsage : kDynamicUsage, 0,
                                 mStatic ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT,
                                 &mDeviceBuffer) != D3D_OK) {
    VEK_WARN("a vertex buffer of %u x %u bytes could not be made", mCapacity, mStride);
    mDeviceBuffer = nullptr;
  }
}

pcVuvVertexBuffer* pcVuvVertexBuffer::Create(uint32_t count, uint32_t stride, bool isStatic,
                                             bool shared) {
  // The division tests the product without forming it, so count * stride below cannot wrap round
  // 32 bits.
  VEK_FAIL_COND_V(stride == 0 || count > 0xFFFFFFFFu / stride, nullptr,
                  "vertex buffer of %u x %u bytes refused", count, stride);
  const uint32_t bytes = count * stride;
  pcVuvVertexBuffer* made;
  if (!shared) {
    made = new pcVuvVertexBuffer(count, stride, isStatic);
    PushFront(Lists().nonShared, made);
  } else {
    std::vector<pcVuvVertexBuffer*>& list =
        ListFor(isStatic ? Lists().staticByStride : Lists().dynamicByStride, stride);
    // The first buffer with enough unreserved bytes wins. Reservations of static buffers are not
    // taken back, while those of dynamic buffers end at a flush or a reset.
    for (pcVuvVertexBuffer* b : list) {
      if (b->mReservedBytes + bytes <= b->mCapacity * b->mStride) {
        b->mReservedBytes += bytes;
        b->AddRef();
        return b;
      }
    }
    // With a stride of 32 a small static request makes a buffer of 1024 vertices; 100 vertices
    // then reserve 3200 bytes and leave 29568 for later requests. Rounding down still fits the
    // request, since its size is a whole number of strides below 32768.
    const uint32_t capacity = isStatic && bytes < kMinStaticBytes ? kMinStaticBytes / stride : count;
    made = new pcVuvVertexBuffer(capacity, stride, isStatic);
    PushFront(list, made);
  }
  made->mReservedBytes = bytes;
  made->AddRef();  // the caller's; the registry keeps the first
  return made;
}

void* pcVuvVertexBuffer::Lock(uint32_t count, uint32_t& startVertex) {
  if (!mDeviceBuffer) return nullptr;
  uint32_t flags = D3DLOCK_NOSYSLOCK;
  if (!mStatic) {
    flags = D3DLOCK_NOOVERWRITE;
    // With a capacity of 1000 and a write position of 900, a lock of 200 vertices starts again at
    // 0. The discard flag gives fresh storage, so draws still reading the old data are not
    // disturbed; the no-overwrite flag promises that only unused space is written.
    if (mRestart || mWritePosition + count > mCapacity) {
      mRestart = false;
      mWritePosition = 0;
      flags = D3DLOCK_DISCARD;
    }
  }
  void* data = nullptr;
  if (mDeviceBuffer->Lock(mWritePosition * mStride, count * mStride, &data, flags) != D3D_OK) {
    return nullptr;
  }
  // Depth, start and write position change only after the device lock succeeded, so a failed lock
  // uses up no space.
  ++mLockDepth;
  startVertex = mWritePosition;
  mWritePosition += count;
  return data;
}

void pcVuvVertexBuffer::Unlock() {
  if (mLockDepth == 0 || !mDeviceBuffer) return;
  mDeviceBuffer->Unlock();
  --mLockDepth;
}

void pcVuvVertexBuffer::Swap(void*, uint32_t, uint32_t, uint32_t) {}

// Only marks the buffers: the write position stays until the next Lock, which does the discard.
// Reservations drop to 0 at once, so Create can share the buffers out again.
void pcVuvVertexBuffer::FlushAllDynamicVertexBuffers() {
  ForEachDynamicVertexBuffer([](pcVuvVertexBuffer* b) {
    b->mRestart = true;
    b->mReservedBytes = 0;
  });
}

void pcVuvVertexBuffer::Reset(uint32_t flags) {
  ForEachDynamicVertexBuffer([flags](pcVuvVertexBuffer* b) {
    if (flags & 1) BXSafeRelease(b->mDeviceBuffer);
    // Also gives a device buffer to a dynamic buffer that has none because it was made without a
    // device.
    if ((flags & 2) && !b->mDeviceBuffer) b->MakeDeviceBuffer();
    b->mWritePosition = 0;
    b->mReservedBytes = 0;
  });
}

void pcVuvVertexBuffer::Init() {
  // Cleaning up first keeps a second Init from registering the callback twice.
  Cleanup();
  VuvRenderer::pcRegisterResetFunction(&pcVuvVertexBuffer::Reset);
}

// Drops the registries' references only. A buffer that a caller still holds lives on, but flushes
// and resets no longer reach it.
void pcVuvVertexBuffer::Cleanup() {
  VuvRenderer::pcUnregisterResetFunction(&pcVuvVertexBuffer::Reset);
  Registries& r = Lists();
  for (pcVuvVertexBuffer* b : r.nonShared) b->Release();
  r.nonShared.clear();
  for (std::vector<StrideList>* table : {&r.dynamicByStride, &r.staticByStride}) {
    for (StrideList& list : *table) {
      for (pcVuvVertexBuffer* b : list.buffers) b->Release();
    }
    table->clear();
  }
}

// ---- index buffers ----

pcVuvIndexBuffer::pcVuvIndexBuffer(uint32_t count, bool isStatic, bool shared)
    : mCapacity(count), mStatic(isStatic), mShared(shared) {
  mRefState = kNewState;
  MakeDeviceBuffer();
}

pcVuvIndexBuffer::~pcVuvIndexBuffer() { BXSafeRelease(mDeviceBuffer); }

void pcVuvIndexBuffer::MakeDeviceBuffer() {
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  if (!device || mCapacity == 0) return;
  if (device->CreateIndexBuffer(mCapacity * 2, mStatic ? kStaticUsage : kDynamicUsage,
                                D3DFMT_INDEX16, mStatic ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT,
                                &mDeviceBuffer) != D3D_OK) {
    VEK_WARN("an index buffer of %u indices could not be made", mCapacity);
    mDeviceBuffer = nullptr;
  }
}

pcVuvIndexBuffer* pcVuvIndexBuffer::Create(uint32_t count, bool isStatic, bool shared) {
  // Keeps the byte size, two per index, within 32 bits.
  VEK_FAIL_COND_V(count > 0x7FFFFFFFu, nullptr, "index buffer of %u indices refused", count);
  std::vector<pcVuvIndexBuffer*>& list = isStatic ? Lists().staticIndices : Lists().dynamicIndices;
  for (pcVuvIndexBuffer* b : list) {
    // Unlike vertex buffers, shared and non-shared index buffers sit in the same list, so sharing
    // is checked for each buffer.
    if (b->mShared && b->mReserved + count <= b->mCapacity) {
      b->mReserved += count;
      b->AddRef();
      return b;
    }
  }
  const uint32_t capacity = isStatic && shared && count < kMinStaticIndices ? kMinStaticIndices : count;
  auto* made = new pcVuvIndexBuffer(capacity, isStatic, shared);
  made->mReserved = count;
  PushFront(list, made);
  made->AddRef();
  return made;
}

uint16_t* pcVuvIndexBuffer::Lock(uint32_t count, uint32_t& startIndex) {
  if (!mDeviceBuffer) return nullptr;
  // Only a dynamic buffer goes back to 0; a static one keeps appending, so loaded indices are not
  // written over.
  if (!mStatic && (mRestart || mWritePosition + count > mCapacity)) {
    mRestart = false;
    mWritePosition = 0;
  }
  void* data = nullptr;
  if (mDeviceBuffer->Lock(mWritePosition * 2, count * 2, &data, 0) != D3D_OK) return nullptr;
  ++mLockDepth;
  startIndex = mWritePosition;
  mWritePosition += count;
  return static_cast<uint16_t*>(data);
}

void pcVuvIndexBuffer::Unlock() {
  if (mLockDepth == 0 || !mDeviceBuffer) return;
  --mLockDepth;
}

void pcVuvIndexBuffer::FlushAllDynamicIndexBuffers() {
  for (pcVuvIndexBuffer* b : Lists().dynamicIndices) {
    b->mRestart = true;
    b->mReserved = 0;
  }
}

void pcVuvIndexBuffer::Reset(uint32_t flags) {
  for (pcVuvIndexBuffer* b : Lists().dynamicIndices) {
    if (flags & 1) BXSafeRelease(b->mDeviceBuffer);
    if ((flags & 2) && !b->mDeviceBuffer) b->MakeDeviceBuffer();
    b->mWritePosition = 0;
    b->mReserved = 0;
  }
}

void pcVuvIndexBuffer::Init() {
  Cleanup();
  VuvRenderer::pcRegisterResetFunction(&pcVuvIndexBuffer::Reset);
}

void pcVuvIndexBuffer::Cleanup() {
  VuvRenderer::pcUnregisterResetFunction(&pcVuvIndexBuffer::Reset);
  for (std::vector<pcVuvIndexBuffer*>* list : {&Lists().dynamicIndices, &Lists().staticIndices}) {
    for (pcVuvIndexBuffer* b : *list) b->Release();
    list->clear();
  }
}
