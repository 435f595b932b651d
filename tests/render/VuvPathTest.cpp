/*
 * Checks how VuvPath reads paths from chunk data and finds them again by hashed name. ReadPaths
 * wraps the children a test writes in one PATH chunk and hands the bytes to VuvPath::ReadData,
 * which adds to the static _PathList that the tests then count and search. Because that list
 * outlives a single read, it has to be cleared between tests and between table cases. One test
 * follows well-formed paths, the other a table of malformed ones with the list count and warning
 * expected of each.
 */
#include "render/VuvPath.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "tools/render/PathWriter.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"

namespace {

// Reads a "PATH" chunk of the children the function adds, from a buffer of exactly its bytes.
void ReadPaths(const std::function<void(ChunkWriter&)>& children) {
  ChunkWriter w;
  w.Begin("PATH");
  children(w);
  w.End();
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  VuvPath::ReadData(chunk);
}

uint32_t H(const char* name) { return VekHash(name).Get(); }

class Paths : public ::testing::Test {
 protected:
  void SetUp() override { VuvPath::ClearPaths(); }
  void TearDown() override { VuvPath::ClearPaths(); }
};

}  // namespace

TEST_F(Paths, ReadAndFoundByName) {
  PathPointDesc a{{1, 2, 3}, {1, 0, 0, 0}};
  PathPointDesc b{{4, 5, 6}, {0.5f, 0.5f, 0.5f, 0.5f}};
  ReadPaths([&](ChunkWriter& w) {
    WritePath(w, {"boundary", {a, b}});
    // A chunk of another kind between two paths must be skipped by its size, or the paths after it
    // would be lost.
    w.Begin("junk");
    w.U32(7);
    w.End();
    WritePath(w, {"boundary", {b}});  // the same name again: the first is found
    WritePath(w, {"spawn", {b}});
  });
  // Both "boundary" paths are kept, so the count is 2 + 1 = 3; a duplicate name hides the later
  // path from Find but does not drop it.
  EXPECT_EQ(VuvPath::_PathList.GetCount(), 3);
  const VuvPath* p = VuvPath::_PathList.Find(H("boundary"));
  ASSERT_NE(p, nullptr);
  // Two points identify the first "boundary", as the second one has a single point.
  ASSERT_EQ(p->GetNumPoints(), 2);
  EXPECT_EQ(p->GetPointPosition(1)->y, 5.0f);
  // Rotation bytes (w, x, y, z) = (1, 0, 0, 0): the identity.
  const VekQuaternion* q = p->GetPointRotation(0);
  EXPECT_EQ(q->w, 1.0f);
  EXPECT_EQ(q->x, 0.0f);
  EXPECT_EQ(q->y, 0.0f);
  EXPECT_EQ(q->z, 0.0f);
  EXPECT_EQ(p->GetPointRotation(1)->x, 0.5f);
  EXPECT_NE(VuvPath::_PathList.Find(H("spawn")), nullptr);
  EXPECT_EQ(VuvPath::_PathList.Find(H("nothing")), nullptr);

  VuvPath::ClearPaths();
  EXPECT_EQ(VuvPath::_PathList.Find(H("boundary")), nullptr);
  EXPECT_EQ(VuvPath::_PathList.Find(H("spawn")), nullptr);
}

TEST_F(Paths, MalformedPathsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(ChunkWriter&)> children;
    // For a refused path this is 0: nothing half-read may stay in the list.
    int count;         // paths listed after reading
    // Null means that the log is not checked for this case.
    const char* warning;
  };
  const auto info = [](ChunkWriter& w, int16_t n) {
    w.Begin("INFO");
    w.S16(n);
    w.S16(0);
    w.U16(0);
    w.End();
  };
  const Case cases[] = {
      {"no path children", [](ChunkWriter& w) { w.Begin("NAME"); w.String("x"); w.End(); }, 0, nullptr},
      {"short PNTS",
       [&](ChunkWriter& w) {
         w.Begin("path");
         info(w, 3);
         w.Begin("PNTS");
         // INFO announces 3 points of 7 floats, 21 in all, but only 14 follow.
         for (int i = 0; i < 2 * 7; ++i) w.F32(1.0f);  // two of the three records
         w.End();
         w.End();
       },
       0, "fewer than 3 points"},
      {"name without terminator",
       [](ChunkWriter& w) {
         w.Begin("path");
         w.Begin("NAME");
         w.Bytes("abc", 3);
         w.End();
         w.End();
       },
       0, "without terminator"},
      {"a rotation that is not a number",
       [&](ChunkWriter& w) {
         w.Begin("path");
         info(w, 2);
         w.Begin("PNTS");
         for (int i = 0; i < 7; ++i) w.F32(1.0f);
         for (int i = 0; i < 6; ++i) w.F32(1.0f);
         // Float 14 of 14, so point 0 is valid and the warning must name point 1. No NAME chunk
         // was written, hence the empty name in the message.
         w.F32(std::numeric_limits<float>::quiet_NaN());  // the second point's rotation z
         w.End();
         w.End();
       },
       0, "point 1 of path \"\" is not a number"},
      {"a position beyond the floats",
       [&](ChunkWriter& w) {
         w.Begin("path");
         w.Begin("NAME");
         w.String("edge");
         w.End();
         info(w, 1);
         w.Begin("PNTS");
         w.F32(std::numeric_limits<float>::infinity());
         for (int i = 0; i < 6; ++i) w.F32(0.0f);
         w.End();
         w.End();
       },
       0, "point 0 of path \"edge\" is not a number"},
      {"PNTS before INFO",
       [](ChunkWriter& w) {
         w.Begin("path");
         w.Begin("PNTS");
         w.F32(1.0f);
         w.End();
         w.End();
       },
       1, "This path has zero points."},
  };
  for (const Case& c : cases) {
    // The fixture clears only around the whole test, so each case needs its own clean list for its
    // count.
    VuvPath::ClearPaths();
    LogCapture log;
    ReadPaths(c.children);
    EXPECT_EQ(VuvPath::_PathList.GetCount(), c.count) << c.what;
    if (c.warning) {
      EXPECT_TRUE(log.Contains(c.warning)) << c.what;
    }
    if (c.count == 1) {
      // The path was given no name, so it is looked up under hash 0.
      EXPECT_EQ(VuvPath::_PathList.Find(0)->GetNumPoints(), 0) << c.what;
      EXPECT_EQ(log.SeverityOf(c.warning), int(VuvWarning::kError)) << c.what;
    }
  }
}
