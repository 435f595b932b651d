#include "render/pcVuvVertexBuffer.h"

#include <gtest/gtest.h>

// Without a device the buffers keep their sharing accounts and no device buffers.
class RenderBuffers : public ::testing::Test {
 protected:
  void SetUp() override { pcVuvVertexBuffer::Init(); }
  void TearDown() override { pcVuvVertexBuffer::Cleanup(); }
};

TEST_F(RenderBuffers, SmallStaticRequestsShareOneBuffer) {
  pcVuvVertexBuffer* a = pcVuvVertexBuffer::Create(100, 32, true, true);
  pcVuvVertexBuffer* b = pcVuvVertexBuffer::Create(100, 32, true, true);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetCapacity(), 1024u);  // 32768 bytes of stride 32
  EXPECT_EQ(a->GetRefCount(), 3);      // the registry's and the two callers'
  pcVuvVertexBuffer* exact = pcVuvVertexBuffer::Create(1024, 32, true, true);
  EXPECT_NE(exact, a);  // 824 vertices left in the first: no room
  EXPECT_EQ(exact->GetCapacity(), 1024u);
  // The newest buffer is asked first.
  pcVuvVertexBuffer* small = pcVuvVertexBuffer::Create(10, 32, true, true);
  EXPECT_EQ(small, a);
  pcVuvVertexBuffer* dynamic = pcVuvVertexBuffer::Create(100, 32, false, true);
  EXPECT_EQ(dynamic->GetCapacity(), 100u);  // no minimum for dynamic buffers
  uint32_t start = 0;
  EXPECT_EQ(a->Lock(10, start), nullptr);  // no device buffer
  a->Unlock();                             // nothing locked: nothing happens
  for (pcVuvVertexBuffer* buffer : {a, b, exact, small, dynamic}) buffer->Release();
}
