#include "collision/CollisionMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CollisionTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempFile.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionMeshCache.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"

namespace {

using collision_test::VectorNear;
using TriList = CollisionMesh::TriList;

// A square of side 2 * half at height y in the X-Z plane, facing up: four vertices appended
// to v, one quad (wound so that its front side is +Y) appended to polygons.
void AddFloorQuad(CollisionMeshSource& s, float cx, float y, float cz, float half) {
  const uint16_t base = static_cast<uint16_t>(s.vertices.size());
  s.vertices.emplace_back(cx - half, y, cz - half);
  s.vertices.emplace_back(cx - half, y, cz + half);
  s.vertices.emplace_back(cx + half, y, cz + half);
  s.vertices.emplace_back(cx + half, y, cz - half);
  s.polygons.push_back({base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)});
}

// A row of count unit floor quads along X at y = 0, centred at x = 0.5, 1.5, ...
CollisionMeshSource FloorRow(const std::string& name, int count) {
  CollisionMeshSource s{name, {}, {}};
  for (int i = 0; i < count; ++i) AddFloorQuad(s, i + 0.5f, 0.0f, 0.5f, 0.5f);
  return s;
}

std::vector<uint8_t> Bytes(const CollisionMeshImage& image) {
  ChunkWriter w;
  WriteCollisionMesh(w, image);
  return w.Data();
}

bool ReadBytes(const std::vector<uint8_t>& bytes) {
  VekMemChunk chunk(bytes.data(), bytes.size());
  return CollisionMesh::Read(chunk);
}

bool ReadImage(const CollisionMeshImage& image) { return ReadBytes(Bytes(image)); }

class CollisionMeshFixture : public ::testing::Test {
 protected:
  void SetUp() override { CollisionMesh::ClearAll(); }
  void TearDown() override { CollisionMesh::ClearAll(); }
};

using CollisionMeshRead = CollisionMeshFixture;
using CollisionMeshRay = CollisionMeshFixture;
using CollisionMeshQuery = CollisionMeshFixture;
using CollisionMeshStats = CollisionMeshFixture;

TEST_F(CollisionMeshRead, LoadsAFixtureAndRegistersItByName) {
  // Two floor quads and a wall quad: a tree of two inner nodes and three leaves.
  CollisionMeshSource s = FloorRow("Bunker", 2);
  const uint16_t b = static_cast<uint16_t>(s.vertices.size());
  s.vertices.emplace_back(0.0f, 0.0f, 1.0f);
  s.vertices.emplace_back(0.0f, 2.0f, 1.0f);
  s.vertices.emplace_back(2.0f, 2.0f, 1.0f);
  s.polygons.push_back({b, uint16_t(b + 1), uint16_t(b + 2)});
  const CollisionMeshImage image = BuildCollisionMesh(s);
  ASSERT_EQ(image.innerCount, 2u);
  ASSERT_EQ(image.leafCount, 3u);

  ASSERT_TRUE(ReadImage(image));
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash("bunker").Get());  // names fold case
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(CollisionMesh::Count(), 1u);
  EXPECT_EQ(mesh->GetVertexCount(), 11u);
  EXPECT_EQ(mesh->GetNodeCount(), 5);
  EXPECT_TRUE(VectorNear(mesh->GetBoxMin(), VekVector3(0.0f, 0.0f, 0.0f)));
  EXPECT_TRUE(VectorNear(mesh->GetBoxMax(), VekVector3(2.0f, 2.0f, 1.0f)));

  // The records in pre-order: root, inner node over the two quads, quad, quad, triangle.
  EXPECT_FALSE(mesh->GetNode(0)->IsLeaf());
  EXPECT_EQ(mesh->GetNode(0)->link, 4u);
  EXPECT_FALSE(mesh->GetNode(1)->IsLeaf());
  EXPECT_EQ(mesh->GetNode(1)->link, 3u);
  for (int i : {2, 3, 4}) EXPECT_TRUE(mesh->GetNode(i)->IsLeaf()) << i;
  EXPECT_EQ(mesh->GetNode(4)->count, 3);
  const uint16_t* tri = mesh->GetLeafIndices(*mesh->GetNode(4));
  EXPECT_EQ(tri[0], 8);
  EXPECT_EQ(tri[1], 9);
  EXPECT_EQ(tri[2], 10);
}

TEST_F(CollisionMeshRead, ReadsFromAFile) {
  ChunkWriter w;
  WriteCollisionMesh(w, BuildCollisionMesh(FloorRow("filed", 3)));
  TempFile tmp;
  ASSERT_TRUE(w.Save(tmp.Path()));
  VekFile file;
  ASSERT_TRUE(file.Open(tmp.c_str()));
  VekFileChunk chunk(&file);
  ASSERT_TRUE(CollisionMesh::Read(chunk));
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash("filed").Get());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetNodeCount(), 5);
}

TEST_F(CollisionMeshRead, LeafIndicesAfterTheFirstAreStoredFromTheLast) {
  CollisionMeshSource s{"order", {}, {}};
  for (int i = 0; i < 10; ++i) s.vertices.emplace_back(float(i), 0.0f, float(i % 2));
  s.polygons.push_back({4, 7, 8, 9});
  CollisionMeshImage image = BuildCollisionMesh(s);
  // Written raw as 4, 7, 8, 9 (the writer would store the polygon's order otherwise).
  ChunkWriter w;
  w.Begin("coll");
  w.Chunk("NAME", std::string("order"));
  WriteCollisionMeshInfo(w, image);
  WriteCollisionMeshPositions(w, image);
  w.Begin("TREE");
  w.Begin("LEAF");
  w.U8(4);                                   // vertex count
  w.Bytes(image.tree[0].box, 6);             // box
  for (uint16_t i : {4, 7, 8, 9}) w.U16(i);  // indices as stored
  w.End();
  w.End();
  w.End();
  ASSERT_TRUE(ReadBytes(w.Data()));
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash("order").Get());
  ASSERT_NE(mesh, nullptr);
  const uint16_t* p = mesh->GetLeafIndices(*mesh->GetNode(0));
  EXPECT_EQ(std::vector<uint16_t>(p, p + 4), (std::vector<uint16_t>{4, 9, 8, 7}));
}

TEST_F(CollisionMeshRead, ADuplicateNameKeepsTheFirstMesh) {
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(FloorRow("twin", 1))));
  const CollisionMesh* first = CollisionMesh::Find(VekHash("twin").Get());
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(FloorRow("twin", 3))));
  EXPECT_EQ(CollisionMesh::Find(VekHash("twin").Get()), first);
  EXPECT_EQ(first->GetVertexCount(), 4u);
  EXPECT_EQ(CollisionMesh::Count(), 1u);
}

TEST_F(CollisionMeshRead, PositionsBeforeInfoReadNothing) {
  const CollisionMeshImage image = BuildCollisionMesh(FloorRow("early", 1));
  ChunkWriter w;
  w.Begin("coll");
  w.Chunk("NAME", std::string("early"));
  WriteCollisionMeshPositions(w, image);  // no count known yet: nothing read
  WriteCollisionMeshInfo(w, image);
  w.End();
  ASSERT_TRUE(ReadBytes(w.Data()));
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash("early").Get());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetVertexCount(), 0u);
  EXPECT_FALSE(mesh->HasTree());
}

// Each case spoils a good three-quad mesh; the mesh must be refused with a warning naming the
// fault, and nothing registered.
struct MalformedCase {
  const char* name;
  const char* warning;
  std::function<std::vector<uint8_t>(CollisionMeshImage&)> build;
};

std::vector<uint8_t> Written(CollisionMeshImage& image) { return Bytes(image); }

const MalformedCase kMalformed[] = {
    {"LeafOfTwoVertices", "leaf of 2 vertices",
     [](CollisionMeshImage& im) {
       im.tree[2].indices.resize(2);  // a polygon needs three vertices
       im.indexCount -= 2;
       return Written(im);
     }},
    {"MoreIndicesThanAnnounced", "more than the 11 indices",
     [](CollisionMeshImage& im) {
       im.indexCount -= 1;
       return Written(im);
     }},
    {"MoreRecordsThanAnnounced", "more than the 4 records",
     [](CollisionMeshImage& im) {
       im.leafCount -= 1;
       return Written(im);
     }},
    {"VertexIndexOutOfRange", "vertex index 12 out of 12",
     [](CollisionMeshImage& im) {
       im.tree.back().indices[1] = 12;
       return Written(im);
     }},
    {"IndexBeyondShortPositions", "vertex index 8 out of 8",
     [](CollisionMeshImage& im) {
       im.vertices.resize(8);  // "INFO" and "POSI" agree on 8, the last quad uses 8 to 11
       im.vertexCount = 8;
       return Written(im);
     }},
    {"PositionsShorterThanCount", "\"POSI\" holds 144 bytes",
     [](CollisionMeshImage& im) {
       im.vertexCount += 1;
       return Written(im);
     }},
    // Geometry must be numbers within a bound far beyond any level: one vertex that is not
    // would carry into every object that touches the mesh, and a box whose extent overflows
    // decodes no record box.
    {"VertexNotANumber", "vertex 5 at (nan, 0, 1) is not within 1e+06 units",
     [](CollisionMeshImage& im) {
       im.vertices[5].x = std::nanf("");
       return Written(im);
     }},
    {"VertexBeyondTheBound", "vertex 0 at",
     [](CollisionMeshImage& im) {
       im.vertices[0].y = -3.0e7f;
       return Written(im);
     }},
    {"BoxInfinite", "box (0, 0, 0)-(3, inf, 1) is not within",
     [](CollisionMeshImage& im) {
       im.boxMax.y = HUGE_VALF;
       return Written(im);
     }},
    {"BoxExtentOverflows", "box (-3e+38, 0, 0)-(3, 0, 1) is not within",
     [](CollisionMeshImage& im) {
       im.boxMin.x = -3.0e38f;  // finite, but the extent to its maximum is not
       return Written(im);
     }},
    {"TreeBeforeInfo", "\"TREE\" before \"INFO\"",
     [](CollisionMeshImage& im) {
       ChunkWriter w;
       w.Begin("coll");
       w.Chunk("NAME", im.name);
       WriteCollisionMeshTree(w, im);
       WriteCollisionMeshInfo(w, im);
       WriteCollisionMeshPositions(w, im);
       w.End();
       return w.Data();
     }},
    {"OversizeRecordCount", "more than \"TREE\"",
     [](CollisionMeshImage& im) {
       im.innerCount = 0xFFFFFFF0u;  // would wrap a 32-bit block size
       return Written(im);
     }},
    {"OversizeIndexCount", "more than \"TREE\"",
     [](CollisionMeshImage& im) {
       im.indexCount = 0x80000000u;
       return Written(im);
     }},
    {"InnerNodeMissingSecondChild", "without its second child",
     [](CollisionMeshImage& im) {
       im.tree.pop_back();
       return Written(im);
     }},
    {"InnerNodeWithUnknownFirstChild", "without its first child",
     [](CollisionMeshImage& im) {
       im.innerCount = 1;  // counts the small tree can hold
       im.leafCount = 0;
       im.indexCount = 0;
       ChunkWriter w;
       w.Begin("coll");
       w.Chunk("NAME", im.name);
       WriteCollisionMeshInfo(w, im);
       WriteCollisionMeshPositions(w, im);
       w.Begin("TREE");
       w.Begin("NODE");
       w.Bytes(im.tree[0].box, 6);
       w.End();
       w.Chunk("JUNK");  // no record where the first child belongs
       w.End();
       w.End();
       return w.Data();
     }},
    {"TruncatedLeafIndices", "\"LEAF\" indices are truncated",
     [](CollisionMeshImage& im) {
       im.innerCount = 0;  // counts the small tree can hold
       im.leafCount = 1;
       im.indexCount = 4;
       ChunkWriter w;
       w.Begin("coll");
       w.Chunk("NAME", im.name);
       WriteCollisionMeshInfo(w, im);
       WriteCollisionMeshPositions(w, im);
       w.Begin("TREE");
       w.Begin("LEAF");
       w.U8(4);  // four indices announced, three present
       w.Bytes(im.tree[2].box, 6);
       for (uint16_t i : {0, 3, 2}) w.U16(i);
       w.End();
       w.End();
       w.End();
       return w.Data();
     }},
    {"TruncatedNodeBox", "\"NODE\" is truncated",
     [](CollisionMeshImage& im) {
       im.innerCount = 1;
       im.leafCount = 0;
       im.indexCount = 0;
       ChunkWriter w;
       w.Begin("coll");
       w.Chunk("NAME", im.name);
       WriteCollisionMeshInfo(w, im);
       w.Begin("TREE");
       w.Begin("NODE");
       w.Bytes(im.tree[0].box, 5);  // one box byte short
       w.End();
       w.Begin("JUNK");  // room for the announced record
       w.Zeros(32);
       w.End();
       w.End();
       w.End();
       return w.Data();
     }},
    {"TruncatedInfo", "\"INFO\" is truncated",
     [](CollisionMeshImage& im) {
       ChunkWriter w;
       w.Begin("coll");
       w.Chunk("NAME", im.name);
       w.Begin("INFO");
       w.U32(im.vertexCount);
       w.U32(im.innerCount);  // the rest is missing
       w.End();
       w.End();
       return w.Data();
     }},
    {"TruncatedFile", "malformed child chunk",
     [](CollisionMeshImage& im) {
       ChunkWriter w;
       WriteCollisionMesh(w, im);
       // The outer size still claims the cut bytes: cut the tree and shrink the outer size
       // by as much, so the "TREE" header's size runs past its parent.
       const size_t cut = 10;
       const uint32_t outer = uint32_t(w.Size() - 8 - cut);
       w.Truncate(w.Size() - cut);
       w.PatchU32(4, outer);
       return w.Data();
     }},
    {"UnterminatedName", "name missing its end",
     [](CollisionMeshImage& im) {
       ChunkWriter w;
       w.Begin("coll");
       w.Begin("NAME");
       w.Bytes("abc", 3);  // no NUL
       w.End();
       WriteCollisionMeshInfo(w, im);
       w.End();
       return w.Data();
     }},
    {"NoName", "without a name",
     [](CollisionMeshImage& im) {
       ChunkWriter w;
       w.Begin("coll");
       WriteCollisionMeshInfo(w, im);
       WriteCollisionMeshPositions(w, im);
       WriteCollisionMeshTree(w, im);
       w.End();
       return w.Data();
     }},
};

TEST_F(CollisionMeshRead, MalformedMeshesAreRefused) {
  for (const MalformedCase& c : kMalformed) {
    SCOPED_TRACE(c.name);
    CollisionMesh::ClearAll();
    CollisionMeshImage image = BuildCollisionMesh(FloorRow("bad", 3));
    ASSERT_EQ(image.indexCount, 12u);
    ASSERT_EQ(image.innerCount + image.leafCount, 5u);
    const std::vector<uint8_t> bytes = c.build(image);
    // An exact-size copy, so the sanitizer sees any read past the data.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    LogCapture log;
    VekMemChunk chunk(exact.get(), bytes.size());
    EXPECT_FALSE(CollisionMesh::Read(chunk));
    EXPECT_TRUE(log.Contains(c.warning)) << (log.Count() ? log.Entries()[0].line : "no warning");
    EXPECT_EQ(CollisionMesh::Count(), 0u);
    EXPECT_EQ(CollisionMesh::Find(VekHash("bad").Get()), nullptr);
  }
}

TEST_F(CollisionMeshRead, TreeDepthIsBounded) {
  // A chain of inner nodes deeper than any walk may recurse.
  CollisionMeshSource s{"deep", {}, {}};
  s.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  s.polygons.push_back({0, 1, 2});
  CollisionMeshImage image = BuildCollisionMesh(s);
  const CollisionMeshRecord leaf = image.tree[0];
  image.tree.clear();
  const int depth = CollisionMesh::kMaxDepth + 1;
  for (int i = 0; i < depth; ++i) image.tree.push_back(CollisionMeshRecord{});
  for (int i = 0; i <= depth; ++i) image.tree.push_back(leaf);
  image.innerCount = depth;
  image.leafCount = depth + 1;
  image.indexCount = 3 * (depth + 1);
  LogCapture log;
  EXPECT_FALSE(ReadImage(image));
  EXPECT_TRUE(log.Contains("deeper than"));
}

TEST_F(CollisionMeshRay, BoundingBoxTestDoesNotLookAtPolygons) {
  // A ray from below meets the floor quad's box but only the polygon's back side.
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(FloorRow("floor", 1))));
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash("floor").Get());
  const VekVector3 up(0.0f, 1.0f, 0.0f);
  EXPECT_TRUE(mesh->RayTest(VekVector3(0.5f, -1.0f, 0.5f), up, 2.0f));
  EXPECT_EQ(mesh->RayHit(VekVector3(0.5f, -1.0f, 0.5f), up, 2.0f), 1.0f);
  // From the front it hits, half way down the ray, with the face normal.
  VekVector3 n;
  EXPECT_FLOAT_EQ(mesh->RayHit(VekVector3(0.5f, 1.0f, 0.5f), -up, 2.0f, &n), 0.5f);
  EXPECT_TRUE(VectorNear(n, up));
  EXPECT_NE(CollisionMesh::sDrawThisLeaf, nullptr);
}

TEST_F(CollisionMeshRay, ARayParallelToAPolygonNeverHitsIt) {
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(FloorRow("flat", 2))));
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash("flat").Get());
  // In the polygon's own plane, across both quads.
  EXPECT_EQ(mesh->RayHit(VekVector3(-1.0f, 0.0f, 0.5f), gVectorUnitX, 4.0f), 1.0f);
}

TEST_F(CollisionMeshRay, TheNearerOfTwoLeavesIsReportedWhicheverChildComesFirst) {
  for (bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst);
    CollisionMesh::ClearAll();
    CollisionMeshSource s{"stack", {}, {}};
    // A quad at y = 2 and a larger one at y = 0, the ray comes down from above.
    if (nearFirst) AddFloorQuad(s, 0.0f, 2.0f, 0.0f, 1.0f);
    AddFloorQuad(s, 0.0f, 0.0f, 0.0f, 3.0f);
    if (!nearFirst) AddFloorQuad(s, 0.0f, 2.0f, 0.0f, 1.0f);
    ASSERT_TRUE(ReadImage(BuildCollisionMesh(s)));
    const CollisionMesh* mesh = CollisionMesh::Find(VekHash("stack").Get());
    EXPECT_FLOAT_EQ(mesh->RayHit(VekVector3(0.2f, 4.0f, 0.1f), -gVectorUnitY, 8.0f), 0.25f);
    // Beside the small quad only the large one is hit.
    EXPECT_FLOAT_EQ(mesh->RayHit(VekVector3(2.5f, 4.0f, 0.1f), -gVectorUnitY, 8.0f), 0.5f);
  }
}

TEST(CollisionMeshRayBox, EntryPlaneTest) {
  const VekVector3 lo(0.0f, 0.0f, 0.0f);
  const VekVector3 hi(1.0f, 1.0f, 1.0f);
  VekVector3 p;
  // From inside: a hit at the origin.
  EXPECT_TRUE(CollisionMesh::_RayTestAABB({0.5f, 0.5f, 0.5f}, gVectorUnitX, 0.1f, lo, hi, &p));
  EXPECT_TRUE(VectorNear(p, {0.5f, 0.5f, 0.5f}));
  // Entering through the x = 0 face.
  EXPECT_TRUE(CollisionMesh::_RayTestAABB({-1.0f, 0.5f, 0.5f}, gVectorUnitX, 2.0f, lo, hi, &p));
  EXPECT_TRUE(VectorNear(p, {0.0f, 0.5f, 0.5f}));
  // Too short, pointing away, passing beside, and parallel outside.
  EXPECT_FALSE(CollisionMesh::_RayTestAABB({-1.0f, 0.5f, 0.5f}, gVectorUnitX, 0.9f, lo, hi, &p));
  EXPECT_FALSE(CollisionMesh::_RayTestAABB({-1.0f, 0.5f, 0.5f}, -gVectorUnitX, 5.0f, lo, hi, &p));
  EXPECT_FALSE(CollisionMesh::_RayTestAABB({-1.0f, 1.5f, 0.5f}, gVectorUnitX, 5.0f, lo, hi, &p));
  EXPECT_FALSE(CollisionMesh::_RayTestAABB({0.5f, 1.5f, 0.5f}, gVectorUnitX, 5.0f, lo, hi, &p));
}

TEST_F(CollisionMeshQuery, BoxQueryGathersTheLeavesItMeetsInTreeOrder) {
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(FloorRow("row", 8))));
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash("row").Get());
  auto list = std::make_unique<TriList>();
  // The box covers quads 2 to 4 (x from 2.2 to 4.8): three polygons, lowest x first.
  mesh->GetTriHits({3.5f, 0.0f, 0.5f}, 1.0f, {2.2f, -0.5f, 0.0f}, {4.8f, 0.5f, 1.0f}, *list,
                   nullptr);
  ASSERT_EQ(list->GetPolygonCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->GetPolygonVertexCount(i), 4);
    EXPECT_FLOAT_EQ(list->GetPolygonVertices(i)[0].x, float(2 + i)) << i;
  }
  // A box away from the mesh empties the list.
  mesh->GetTriHits({}, 1.0f, {20.0f, 0.0f, 0.0f}, {21.0f, 1.0f, 1.0f}, *list, nullptr);
  EXPECT_TRUE(list->IsEmpty());
}

TEST_F(CollisionMeshQuery, TheListStopsAtItsPolygonAndVertexLimits) {
  // 150 triangles: the list keeps 99 (100 triangles would make 300 vertices).
  CollisionMeshSource tris{"tris", {}, {}};
  for (int i = 0; i < 150; ++i) {
    const uint16_t b = uint16_t(tris.vertices.size());
    tris.vertices.emplace_back(float(i), 0.0f, 0.0f);
    tris.vertices.emplace_back(float(i), 0.0f, 1.0f);
    tris.vertices.emplace_back(float(i) + 1.0f, 0.0f, 0.0f);
    tris.polygons.push_back({b, uint16_t(b + 1), uint16_t(b + 2)});
  }
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(tris)));
  // 80 quads: 74 quads make 296 vertices, the 75th would reach 300.
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(FloorRow("quads", 80))));

  auto list = std::make_unique<TriList>();
  const VekVector3 lo(-1.0f, -1.0f, -1.0f);
  const VekVector3 hi(200.0f, 1.0f, 2.0f);
  CollisionMesh::Find(VekHash("tris").Get())->GetTriHits({}, 1.0f, lo, hi, *list, nullptr);
  EXPECT_EQ(list->GetPolygonCount(), 99);
  EXPECT_EQ(list->GetVertexCount(), 297);
  EXPECT_FLOAT_EQ(list->GetPolygonVertices(98)[0].x, 98.0f);

  CollisionMesh::Find(VekHash("quads").Get())->GetTriHits({}, 1.0f, lo, hi, *list, nullptr);
  EXPECT_EQ(list->GetPolygonCount(), 74);
  EXPECT_EQ(list->GetVertexCount(), 296);
}

TEST_F(CollisionMeshQuery, ALeafOfMoreThan100VerticesIsUsedWithItsFirst100) {
  // A 120-gon on a circle of radius 20 in the X-Z plane, facing up.
  CollisionMeshSource s{"disc", {}, {{}}};
  for (int i = 0; i < 120; ++i) {
    const float a = -2.0f * 3.14159265f * float(i) / 120.0f;
    s.vertices.emplace_back(20.0f * std::cos(a), 0.0f, 20.0f * std::sin(a));
    s.polygons[0].push_back(uint16_t(i));
  }
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(s)));
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash("disc").Get());
  EXPECT_EQ(mesh->GetNode(0)->count, 120);
  auto list = std::make_unique<TriList>();
  mesh->GetTriHits({}, 1.0f, {-30.0f, -1.0f, -30.0f}, {30.0f, 1.0f, 30.0f}, *list, nullptr);
  ASSERT_EQ(list->GetPolygonCount(), 1);
  EXPECT_EQ(list->GetPolygonVertexCount(0), 100);
  EXPECT_TRUE(VectorNear(list->GetPolygonVertices(0)[99], s.vertices[99]));
  // The ray walk takes the same 100: a ray through the part cut off misses.
  EXPECT_LT(mesh->RayHit({0.0f, 1.0f, 0.0f}, -gVectorUnitY, 2.0f), 1.0f);
  const VekVector3 cut = (s.vertices[110] + s.vertices[111]) * 0.5f * 0.99f;
  EXPECT_EQ(mesh->RayHit(cut + VekVector3(0.0f, 1.0f, 0.0f), -gVectorUnitY, 2.0f), 1.0f);
}

TEST_F(CollisionMeshQuery, SoldierCacheServesLeavesNearWhereTheyWereGathered) {
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(FloorRow("street", 20))));
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash("street").Get());
  auto list = std::make_unique<TriList>();
  auto cache = std::make_unique<CollisionMeshCache>();
  const VekVector3 none(0.0f, 0.0f, 0.0f);  // the query box is not used with a cache

  // Radius 2 at x = 10: the sphere of 3.3 meets quads 6 to 13.
  mesh->GetTriHits({10.0f, 0.5f, 0.5f}, 2.0f, none, none, *list, cache.get());
  EXPECT_EQ(list->GetPolygonCount(), 8);
  EXPECT_FLOAT_EQ(list->GetPolygonVertices(0)[0].x, 6.0f);
  EXPECT_EQ(cache->mEntries[0].count, 8);
  EXPECT_EQ(cache->mEntries[0].mesh, mesh);

  // 1.2 further (within 0.65 * 2): the same leaves, no new entry.
  mesh->GetTriHits({11.2f, 0.5f, 0.5f}, 2.0f, none, none, *list, cache.get());
  EXPECT_EQ(list->GetPolygonCount(), 8);
  EXPECT_FLOAT_EQ(list->GetPolygonVertices(0)[0].x, 6.0f);
  EXPECT_EQ(cache->mEntries[1].count, 0);

  // 1.4 away: the emptiest entry (entry 1) is filled from a fresh walk.
  mesh->GetTriHits({11.4f, 0.5f, 0.5f}, 2.0f, none, none, *list, cache.get());
  EXPECT_FLOAT_EQ(list->GetPolygonVertices(0)[0].x, 8.0f);
  EXPECT_EQ(cache->mEntries[1].count, 7);
  EXPECT_FLOAT_EQ(cache->mEntries[1].centre.x, 11.4f);

  // After the meshes are cleared, a cache entry is never served again.
  CollisionMesh::ClearAll();
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(FloorRow("street", 2))));
  const CollisionMesh* fresh = CollisionMesh::Find(VekHash("street").Get());
  fresh->GetTriHits({1.0f, 0.5f, 0.5f}, 2.0f, none, none, *list, cache.get());
  EXPECT_EQ(list->GetPolygonCount(), 2);
}

class TextCapture : public VuvConsoleOutput {
 public:
  void Print(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

TEST_F(CollisionMeshStats, KeepsTheTenLargestTrees) {
  // Meshes of 1 to 10 quads: tree sizes grow with the count.
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(ReadImage(BuildCollisionMesh(FloorRow("mesh" + std::to_string(i), i + 1))));
  }
  auto sizeOf = [](int quads) { return (2 * quads - 1) * 12 + quads * 4 * 2; };
  const CollisionMesh::TopEntry* top = CollisionMesh::GetTopCollision();
  EXPECT_STREQ(top[0].name, "mesh1");
  EXPECT_EQ(top[0].size, sizeOf(2));

  // An eleventh tree smaller than all ten changes nothing; a larger one replaces the smallest.
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(FloorRow("small", 1))));
  EXPECT_STREQ(top[0].name, "mesh1");
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(FloorRow("a_very_long_mesh_name_of_forty_chars", 20))));
  EXPECT_STREQ(top[0].name, "mesh2");
  EXPECT_STREQ(top[9].name, "a_very_long_mesh_name_of_forty_");  // 31 characters
  EXPECT_EQ(top[9].size, sizeOf(20));

  TextCapture out;
  CollisionMesh::PrintTop10(&out);
  ASSERT_EQ(out.lines.size(), 10u);
  EXPECT_EQ(out.lines[0], "a_very_long_mesh_name_of_forty_ " + std::to_string(sizeOf(20)) + "\n");
  EXPECT_EQ(out.lines[9], "mesh2 " + std::to_string(sizeOf(3)) + "\n");
  // The same through the console command.
  TextCapture console;
  EXPECT_EQ(VuvCommandConsole::Process(&console, "showtopcollision"), 1);
  EXPECT_EQ(console.lines, out.lines);

  CollisionMesh::ClearAll();
  EXPECT_EQ(top[9].size, 0);
}

// The crate fixture: a closed box of 12 triangles, one leaf each, read back with every leaf's
// indices in polygon order (the writer stores them first, then last to second).
TEST_F(CollisionMeshRead, BoxFixtureRoundTripsItsLeavesAndTreeSize) {
  const CollisionMeshSource source =
      BoxMeshSource("crate", VekVector3(-1.0f, 0.0f, -1.0f), VekVector3(1.0f, 2.0f, 1.0f));
  ASSERT_EQ(source.polygons.size(), 12u);
  const CollisionMeshImage image = BuildCollisionMesh(source);
  ASSERT_EQ(image.leafCount, 12u);
  ASSERT_EQ(image.innerCount, 11u);
  ASSERT_EQ(image.indexCount, 36u);
  ASSERT_TRUE(ReadImage(image));
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash("crate").Get());
  ASSERT_NE(mesh, nullptr);
  std::vector<std::vector<uint16_t>> leaves;
  for (int i = 0; i < mesh->GetNodeCount(); ++i) {
    const CollisionTreeNode& node = *mesh->GetNode(i);
    if (!node.IsLeaf()) continue;
    const uint16_t* p = mesh->GetLeafIndices(node);
    leaves.emplace_back(p, p + node.count);
  }
  EXPECT_EQ(leaves, source.polygons);
  // Records keep 32-bit links into their arrays, so the block statistic is the record and
  // index sizes of "INFO": (A + B) x 12 + I x 2.
  EXPECT_EQ(CollisionMesh::GetTopCollision()[9].size, (11 + 12) * 12 + 36 * 2);
  EXPECT_STREQ(CollisionMesh::GetTopCollision()[9].name, "crate");
}

TEST_F(CollisionMeshRay, BoxFixtureRaysInsideOnlyMeetTheBox) {
  ASSERT_TRUE(ReadImage(BuildCollisionMesh(
      BoxMeshSource("crate", VekVector3(-1.0f, 0.0f, -1.0f), VekVector3(1.0f, 2.0f, 1.0f)))));
  const CollisionMesh* mesh = CollisionMesh::Find(VekHash("crate").Get());
  // Wholly inside: the box test answers at once, no polygon is reached.
  const VekVector3 inside(0.0f, 1.0f, 0.0f);
  EXPECT_TRUE(mesh->RayTest(inside, gVectorUnitX, 0.5f));
  EXPECT_EQ(mesh->RayHit(inside, gVectorUnitX, 0.5f), 1.0f);
  // From outside each face is met from the front with its outward normal.
  struct Case {
    VekVector3 origin;
    VekVector3 dir;
    VekVector3 normal;
  };
  const Case cases[] = {
      {{-3.0f, 1.0f, 0.2f}, gVectorUnitX, {-1.0f, 0.0f, 0.0f}},
      {{3.0f, 1.0f, 0.2f}, -gVectorUnitX, {1.0f, 0.0f, 0.0f}},
      {{0.2f, 4.0f, 0.3f}, -gVectorUnitY, {0.0f, 1.0f, 0.0f}},
      {{0.2f, -2.0f, 0.3f}, gVectorUnitY, {0.0f, -1.0f, 0.0f}},
      {{0.3f, 1.0f, 3.0f}, -gVectorUnitZ, {0.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.normal.x << c.normal.y << c.normal.z);
    VekVector3 n;
    EXPECT_NEAR(mesh->RayHit(c.origin, c.dir, 4.0f, &n), 0.5f, 1e-5f);
    EXPECT_TRUE(VectorNear(n, c.normal));
  }
}

TEST_F(CollisionMeshRay, TwoLeafFixtureReportsTheNearerLeaf) {
  for (bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst);
    CollisionMesh::ClearAll();
    const CollisionMeshImage image = BuildCollisionMesh(
        nearFirst ? TwoLeafMeshSource("pair", 3.0f, 1.0f, 2.0f)
                  : TwoLeafMeshSource("pair", 1.0f, 3.0f, 2.0f));
    ASSERT_EQ(image.innerCount, 1u);
    ASSERT_EQ(image.leafCount, 2u);
    ASSERT_TRUE(ReadImage(image));
    const CollisionMesh* mesh = CollisionMesh::Find(VekHash("pair").Get());
    VekVector3 n;
    EXPECT_NEAR(mesh->RayHit(VekVector3(0.5f, 5.0f, 0.5f), -gVectorUnitY, 10.0f, &n), 0.2f, 1e-5f);
    EXPECT_TRUE(VectorNear(n, gVectorUnitY));
  }
}

}  // namespace
