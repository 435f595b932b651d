/*
 * Follows written bytes from a lock to the GL upload: first the range arithmetic alone, then
 * buffers without GL, then a device buffer whose GL calls are counted. Writing locks add their
 * span to one range that nested locks share. The outermost unlock ends it, uploading the range
 * where GL is present and then emptying it, so locks and unlocks must balance.
 */
#include "port/d3d/BXIDirect3DVertexBuffer.h"

#include <gtest/gtest.h>

#include "tests/port/d3d/D3DDeviceFixture.h"
#include "tests/port/d3d/GLCallCount.h"
#include "support/LogCapture.h"

TEST(D3DVertexBuffer, WrittenRangeTable) {
  struct Case {
    const char* name;
    // Offset and size of each Add, in order.
    std::vector<std::pair<uint32_t, uint32_t>> adds;
    uint32_t start, length;
  };
  // The result is one span that covers all the adds, gaps included: 0 to 100 and 200 to 300 give a
  // length of 300. An empty add leaves even the start alone, so it stays 0 and not 10.
  const Case cases[] = {
      {"nothing", {}, 0, 0},
      {"one", {{40, 10}}, 40, 10},
      {"disjoint", {{0, 100}, {200, 100}}, 0, 300},
      {"backwards", {{200, 100}, {0, 100}}, 0, 300},
      {"inside", {{0, 300}, {100, 10}}, 0, 300},
      {"empty add", {{10, 0}}, 0, 0},
  };
  for (const Case& c : cases) {
    BXWrittenRange range;
    for (auto [offset, size] : c.adds) range.Add(offset, size);
    EXPECT_EQ(range.start, c.start) << c.name;
    EXPECT_EQ(range.length, c.length) << c.name;
  }
  // The range 100 to 400 is cut at 256, which leaves 156; one that starts at 300 has nothing left.
  EXPECT_EQ((BXWrittenRange{100, 300}.ClippedTo(256).length), 156u);
  EXPECT_EQ((BXWrittenRange{300, 10}.ClippedTo(256).length), 0u);
}

// Without a GL table the buffer keeps its system copy and its written range only.
TEST(D3DVertexBuffer, LockRangesWithoutGL) {
  auto* buffer = BXNew<IDirect3DVertexBuffer9>();
  ASSERT_TRUE(buffer->Create(1000, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED));
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(buffer->Lock(0, 100, &a, 0), D3D_OK);
  ASSERT_EQ(buffer->Lock(200, 100, &b, 0), D3D_OK);
  // Both locks point into the same system copy.
  EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 200);
  EXPECT_EQ(buffer->GetWrittenRange().length, 300u);
  EXPECT_EQ(buffer->Unlock(), D3D_OK);
  EXPECT_EQ(buffer->GetWrittenRange().length, 300u);  // kept until the outer unlock
  EXPECT_EQ(buffer->Unlock(), D3D_OK);
  EXPECT_EQ(buffer->GetWrittenRange().length, 0u);
  // Two locks were matched by two unlocks, so a third has nothing to close.
  EXPECT_EQ(buffer->Unlock(), BXERR_INVALIDCALL);

  // Read-only locks write nothing; Lock(0, 0) is the whole buffer; a size past the end is
  // cut there; an offset past the end is refused.
  ASSERT_EQ(buffer->Lock(0, 50, &a, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(buffer->GetWrittenRange().length, 0u);
  buffer->Unlock();
  ASSERT_EQ(buffer->Lock(0, 0, &a, 0), D3D_OK);
  EXPECT_EQ(buffer->GetWrittenRange().length, 1000u);
  buffer->Unlock();
  ASSERT_EQ(buffer->Lock(900, 500, &a, 0), D3D_OK);
  EXPECT_EQ(buffer->GetWrittenRange().length, 100u);
  buffer->Unlock();
  LogCapture log;
  // Any address that is not in the buffer will do; it shows that a refused lock leaves the
  // caller's pointer alone.
  void* untouched = &log;
  // The last valid offset is 999, so an offset equal to the size is refused already.
  EXPECT_EQ(buffer->Lock(1000, 4, &untouched, 0), BXERR_INVALIDCALL);
  EXPECT_EQ(untouched, &log);
  EXPECT_EQ(log.Count(), 1u);
  buffer->Release();
}

TEST(D3DVertexBuffer, IndexBufferLocks) {
  auto* indices = BXNew<IDirect3DIndexBuffer9>(64u, 0u, D3DFMT_INDEX32, D3DPOOL_MANAGED);
  EXPECT_EQ(indices->GetIndexSize(), 4u);
  void* data = nullptr;
  ASSERT_EQ(indices->Lock(8, 0, &data, 0), D3D_OK);
  // The returned pointer is the start of the data plus the offset.
  EXPECT_EQ(static_cast<const uint8_t*>(data) - indices->GetData(), 8);
  LogCapture log;
  EXPECT_EQ(indices->Lock(64, 0, &data, 0), BXERR_INVALIDCALL);
  indices->Release();
}

namespace {

using PortVertexBuffer = D3DDeviceFixture;

}  // namespace

TEST_F(PortVertexBuffer, UploadsOnceAtTheOuterUnlock) {
  IDirect3DVertexBuffer9* buffer = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(1000, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                       D3DPOOL_DEFAULT, &buffer),
            D3D_OK);
  // Counting starts after creation, so that the first allocation of the storage is not included.
  GLCallCount calls;
  void* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 100, &data, 0), D3D_OK);
  ASSERT_EQ(buffer->Lock(200, 100, &data, 0), D3D_OK);
  buffer->Unlock();
  EXPECT_EQ(calls.Of<&BXGLFunctions::BufferSubData>(), 0);
  buffer->Unlock();
  EXPECT_EQ(calls.Of<&BXGLFunctions::BufferSubData>(), 1);

  // Read-only locks upload nothing; a discard lock orphans the storage once.
  calls.Reset();
  ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  buffer->Unlock();
  EXPECT_EQ(calls.Total(), 0);
  ASSERT_EQ(buffer->Lock(0, 16, &data, D3DLOCK_DISCARD), D3D_OK);
  buffer->Unlock();
  // The discard lock makes new storage with BufferData, and the unlock then sends the written
  // bytes with BufferSubData.
  EXPECT_EQ(calls.Of<&BXGLFunctions::BufferData>(), 1);
  EXPECT_EQ(calls.Of<&BXGLFunctions::BufferSubData>(), 1);

  // The bound-object cache forgets the buffer's vertex array object with the buffer.
  buffer->Bind();
  // Shows that the cache does hold this buffer; otherwise the check for 0 below would prove
  // nothing.
  EXPECT_EQ(BXIDirect3DVertexBuffer::m_vaoBound, buffer->GetVertexArrayName());
  EXPECT_EQ(buffer->Release(), 0u);
  // GL may give a deleted name to a new object, and a stale entry would then make that object look
  // bound.
  EXPECT_EQ(BXIDirect3DVertexBuffer::m_vaoBound, 0u);
}
