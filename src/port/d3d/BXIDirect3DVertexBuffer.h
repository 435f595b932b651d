#pragma once
// Vertex and index buffers. A vertex buffer is a GL buffer object with a system copy that
// locks hand out: what is written between the first lock and the outermost unlock is
// uploaded once, as one range, at that unlock. A discard lock of a dynamic buffer orphans
// the GL storage (glBufferData without data), so draws already queued keep the old
// contents while the new ones are written. Each vertex buffer owns one vertex array object,
// bound through the shared bound-object cache (m_vaoBound), which forgets an object when its
// buffer is destroyed.
//
// An index buffer is memory from the C allocator that locks hand out and the engine writes
// through (it need not unlock), with a GL element buffer object behind it: every lock for
// writing joins the written range, and the draw that reads the buffer next uploads that range
// (the whole buffer at its first draw) before drawing from the buffer object. Each vertex
// buffer remembers which index buffer its vertex array object holds, so that repeated draws
// from one pair bind nothing. Both are reference counted (count 0 after construction).
// Without a loaded GL table a buffer keeps its system copy only (nothing is uploaded). Main
// thread only.

#include <cstdint>
#include <unordered_map>

#include "port/IUnknown.h"
#include "port/d3d/BXD3DTypes.h"

inline constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
inline constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
inline constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
inline constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
inline constexpr uint32_t D3DRTYPE_VERTEXBUFFER = 6;
inline constexpr uint32_t D3DRTYPE_INDEXBUFFER = 7;

// The bytes written since the last upload: the union of the ranges locked for writing.
struct BXWrittenRange {
  uint32_t start = 0;
  uint32_t length = 0;  // 0: nothing written

  void Add(uint32_t offset, uint32_t size);
  // The range cut at limit bytes; empty when it starts at or past the limit.
  BXWrittenRange ClippedTo(uint32_t limit) const;
};

class BXIDirect3DIndexBuffer;

class BXIDirect3DVertexBuffer : public IUnknown {
 public:
  ~BXIDirect3DVertexBuffer() override;

  // Makes the system copy and, with a GL table, the buffer object and its vertex array
  // object. False (with a warning) when it was made already or the memory cannot be had.
  bool Create(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool);

  // A pointer to the bytes [offset, offset + size) of the buffer (offset 0 and size 0: the
  // whole buffer; a size past the end is cut there). Refused, *data unwritten, when the
  // offset lies at or past the end. Unless flags has D3DLOCK_READONLY the range joins the
  // written range; D3DLOCK_DISCARD of a dynamic buffer orphans the GL storage first.
  HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
  // The outermost unlock uploads the written range. Refused when nothing is locked.
  HRESULT Unlock();

  uint32_t GetLength() const { return mLength; }
  uint32_t GetUsage() const { return mUsage; }
  uint32_t GetFVF() const { return mFVF; }
  D3DPOOL GetPool() const { return mPool; }
  bool IsDynamic() const { return (mUsage & D3DUSAGE_DYNAMIC) != 0; }
  const uint8_t* GetData() const { return mData; }
  uint32_t GetBufferName() const { return mBuffer; }
  uint32_t GetVertexArrayName() const { return mVertexArray; }
  const BXWrittenRange& GetWrittenRange() const { return mWritten; }
  uint32_t GetLockDepth() const { return mLockDepth; }

  // Binds this buffer's vertex array object (through the cache) and its buffer object.
  void Bind() const;
  // After Bind: makes indices the element buffer of this buffer's vertex array object unless
  // it holds it already, and uploads what was written to them since their last draw.
  void BindIndices(BXIDirect3DIndexBuffer& indices) const;
  // Binds a vertex array object unless the cache says it is bound already.
  static void BindVertexArray(uint32_t name);
  static uint32_t m_vaoBound;

 private:
  uint32_t mUsage = 0;
  D3DPOOL mPool = D3DPOOL_DEFAULT;
  uint32_t mLength = 0;
  uint32_t mFVF = 0;
  uint32_t mLockDepth = 0;
  BXWrittenRange mWritten;
  uint8_t* mData = nullptr;
  uint32_t mBuffer = 0;
  uint32_t mVertexArray = 0;
  // The serial of the index buffer the vertex array object holds (0: none). Serials are never
  // reused, unlike GL names, so a destroyed index buffer's successor is bound afresh.
  mutable uint64_t mIndicesHeld = 0;
};

class IDirect3DVertexBuffer9 : public BXIDirect3DVertexBuffer {};

class BXIDirect3DIndexBuffer : public IUnknown {
 public:
  // format: D3DFMT_INDEX16 or D3DFMT_INDEX32; the data are zeroed.
  BXIDirect3DIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool);
  ~BXIDirect3DIndexBuffer() override;

  // Pointer arithmetic on the data, with the vertex buffer's range rules. Unless flags has
  // D3DLOCK_READONLY the range joins the written range, which the next draw uploads.
  HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
  HRESULT Unlock() { return D3D_OK; }

  D3DFORMAT GetFormat() const { return mFormat; }
  uint32_t GetLength() const { return mLength; }
  uint32_t GetIndexSize() const { return mFormat == D3DFMT_INDEX32 ? 4 : 2; }
  const uint8_t* GetData() const { return mData; }
  uint32_t GetBufferName() const { return mBuffer; }
  uint64_t GetSerial() const { return mSerial; }
  const BXWrittenRange& GetWrittenRange() const { return mWritten; }

  // With a GL table and the element buffer bound: makes the buffer object (with all the
  // indices) at the first call, later uploads the written range. False without GL.
  bool Upload();

  // The lowest and highest of count indices from startIndex, as a draw found them, kept for
  // buffers without D3DUSAGE_DYNAMIC until a lock for writing reaches the range.
  struct Extent {
    uint32_t lowest;
    uint32_t highest;
  };
  const Extent* FindExtent(uint32_t startIndex, uint32_t count) const;
  void KeepExtent(uint32_t startIndex, uint32_t count, Extent extent);

 private:
  D3DFORMAT mFormat;
  uint32_t mUsage;
  D3DPOOL mPool;
  uint32_t mLength;
  uint8_t* mData = nullptr;
  uint32_t mBuffer = 0;
  uint64_t mSerial;
  BXWrittenRange mWritten;
  std::unordered_map<uint64_t, Extent> mExtents;  // by startIndex << 32 | count
};

class IDirect3DIndexBuffer9 : public BXIDirect3DIndexBuffer {
 public:
  using BXIDirect3DIndexBuffer::BXIDirect3DIndexBuffer;
};
