#include "rules/BoundaryManager.h"

#include <gtest/gtest.h>

#include <functional>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "render/VuvPath.h"
#include "support/ConfigChunkFile.h"
#include "support/LogCapture.h"

namespace {

const uint32_t kOther = VekHash("Other").Get();

// Writes a "bnd_" chunk with the writer's items and reads it into the boundary.
void ReadBoundary(const std::function<void(ChunkWriter&)>& items) {
  ReadConfigChunkFile("bnd_", "boundary", items,
                      [](VekFileChunk& chunk) { BoundaryManager::Read(chunk); });
}

// A "Boundary" scope naming these paths.
void Scope(ChunkWriter& w, std::initializer_list<const char*> paths) {
  w.BeginScope(BoundaryManager::kBoundary);
  for (const char* name : paths) w.Item(BoundaryManager::kPath, {ChunkWriter::Value::Word(VekHash(name).Get())});
  w.EndScope();
}

// A square path in X and Z with these corners, in the order that puts its inside on the
// non-positive side of the edges.
void Square(const char* name, float x0, float z0, float x1, float z1) {
  VuvPath::Add(VekHash(name).Get(), {{x0, 0.0f, z0}, {x0, 0.0f, z1}, {x1, 0.0f, z1}, {x1, 0.0f, z0}});
}

class RulesBoundary : public ::testing::Test {
 protected:
  void SetUp() override { BoundaryManager::Create(); }
  void TearDown() override {
    BoundaryManager::Destroy();
    VuvPath::ClearPaths();
  }
  static bool Out(float x, float z) { return BoundaryManager::IsOutOfBounds({x, 50.0f, z}); }
};

TEST_F(RulesBoundary, SquareInsideOutsideAndOnItsEdge) {
  Square("field", 0.0f, 0.0f, 10.0f, 10.0f);
  ReadBoundary([](ChunkWriter& w) { Scope(w, {"field"}); });
  struct Case {
    float x, z;
    bool out;
  };
  for (const Case c : {Case{5, 5, false}, Case{11, 5, true}, Case{10, 5, false}, Case{0, 0, false},
                       Case{5, -0.01f, true}, Case{-1, 11, true}}) {
    EXPECT_EQ(Out(c.x, c.z), c.out) << c.x << ", " << c.z;
  }
}

TEST_F(RulesBoundary, PointInsideEitherPolygonIsInBounds) {
  Square("west", 0.0f, 0.0f, 10.0f, 10.0f);
  Square("east", 5.0f, 0.0f, 20.0f, 10.0f);
  ReadBoundary([](ChunkWriter& w) {
    Scope(w, {"west"});
    Scope(w, {"east"});
  });
  EXPECT_EQ(BoundaryManager::Get()->GetPolygonCount(), 2);
  EXPECT_FALSE(Out(2, 5));
  EXPECT_FALSE(Out(7, 5));
  EXPECT_FALSE(Out(18, 5));
  EXPECT_TRUE(Out(21, 5));
}

TEST_F(RulesBoundary, NoPolygonMeansUnbounded) {
  EXPECT_FALSE(Out(1.0e6f, -1.0e6f));  // no chunk read
  VuvPath::Add(VekHash("empty").Get(), {});
  ReadBoundary([](ChunkWriter& w) {
    w.Item(BoundaryManager::kPath, {ChunkWriter::Value::Word(VekHash("empty").Get())});  // outside a scope
    w.Item(kOther, {1.0f});
    Scope(w, {"missing", "empty"});  // a path that does not exist, one without points
  });
  EXPECT_EQ(BoundaryManager::Get()->GetPolygonCount(), 0);
  EXPECT_FALSE(Out(1.0e6f, -1.0e6f));
}

TEST_F(RulesBoundary, VoiceOversOnlyForTheMainTeams) {
  LogCapture log;
  BoundaryManager::SetOutOfBoundsVoiceOverID(1, "tam_off_map");
  BoundaryManager::SetOutOfBoundsVoiceOverID(3, "vor_off_map");
  EXPECT_NE(BoundaryManager::GetOutOfBoundsVoiceOverID(1), 0u);
  EXPECT_EQ(BoundaryManager::GetOutOfBoundsVoiceOverID(3), 0u);
  EXPECT_TRUE(log.Contains("team 3"));
  BoundaryManager::PlayOutOfBoundsVoiceOver(0);
  EXPECT_TRUE(log.Contains("team 0"));
}

}  // namespace
