// The "coll" chunk reader of CollisionMesh. Children in file order:
//   "NAME"  text: the registry key is its VekHash
//   "NODE"  text, ignored
//   "INFO"  u32 vertices, u32 inner nodes, u32 leaves, u32 indices, 6 floats: the mesh box
//   "POSI"  vertices * 3 floats
//   "TREE"  "NODE" (6 box bytes) and "LEAF" (u8 n, 6 box bytes, n u16 indices) children, a
//           flat depth-first pre-order sequence
// A leaf's indices are stored first vertex first, then the others from the last back to the
// second, so the reader puts the second value read at the polygon's end.

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <limits>
#include <vector>

#include "collision/CollisionMesh.h"
#include "collision/LevelGeometry.h"
#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"

namespace {

using collision::kMaxLevelGeometry;
using collision::LevelCoordinateOk;
using vek::chunk::MakeTag;

constexpr uint32_t kTagName = MakeTag("NAME");
constexpr uint32_t kTagNode = MakeTag("NODE");
constexpr uint32_t kTagInfo = MakeTag("INFO");
constexpr uint32_t kTagPosi = MakeTag("POSI");
constexpr uint32_t kTagTree = MakeTag("TREE");
constexpr uint32_t kTagLeaf = MakeTag("LEAF");

constexpr uint32_t kRecordBytes = 12;
constexpr uint32_t kIndexBytes = 2;
// The least chunk bytes one record takes in "TREE": a header and its six box bytes.
constexpr uint32_t kMinRecordChunk = vek::chunk::kHeaderSize + 6;

}  // namespace

class CollisionMeshReader {
 public:
  explicit CollisionMeshReader(CollisionMesh& mesh) : mMesh(mesh) {}

  bool ReadAll(VekMemChunk& chunk);

 private:
  bool ReadInfo(VekMemChunk& chunk);
  bool ReadPositions(VekMemChunk& chunk);
  bool ReadTree(VekMemChunk& chunk);
  // The next subtree of the "TREE" sequence: its record index, -1 when the next child is
  // missing or no tree record, -2 after a refusal (already reported).
  int ReadSubtree(VekMemChunk& tree, int depth);
  bool CheckIndices() const;

  CollisionMesh& mMesh;
  bool mHaveInfo = false;
  bool mHaveTree = false;
  uint32_t mVertexCount = 0;  // announced by "INFO"
  uint32_t mInnerCount = 0;
  uint32_t mLeafCount = 0;
  uint32_t mIndexCount = 0;
  size_t mNextRecord = 0;
  size_t mNextIndex = 0;
};

bool CollisionMeshReader::ReadAll(VekMemChunk& chunk) {
  char text[CollisionMesh::kStringSize];
  while (chunk.HasNextChild()) {
    VekMemChunk child = chunk.ReadNextChild();
    VEK_FAIL_COND_V(!child.IsValid(), false, "collision mesh: malformed child chunk");
    switch (child.GetId()) {
      case kTagName: {
        const char* name = child.ReadString(text, sizeof text);
        VEK_FAIL_COND_V(name == nullptr || child.Failed(), false,
                        "collision mesh: name missing its end or longer than %d bytes",
                        CollisionMesh::kStringSize - 1);
        mMesh.mNameHash = VekHash(name).Get();
        std::memset(CollisionMesh::sCurrentCollision, 0, sizeof CollisionMesh::sCurrentCollision);
        std::strncpy(CollisionMesh::sCurrentCollision, name, CollisionMesh::kNameSize - 1);
        break;
      }
      case kTagNode:
        break;  // the source node's name: not used
      case kTagInfo:
        if (!ReadInfo(child)) return false;
        break;
      case kTagPosi:
        if (!ReadPositions(child)) return false;
        break;
      case kTagTree:
        if (!ReadTree(child)) return false;
        break;
      default:
        break;
    }
  }
  VEK_FAIL_COND_V(chunk.Failed(), false, "collision mesh \"%s\": chunk ends early",
                  CollisionMesh::sCurrentCollision);
  VEK_FAIL_COND_V(mMesh.mNameHash == 0, false, "collision mesh without a name refused");
  // Kept, as it always was, but a mesh without "INFO" has no polygons to collide with.
  if (!mHaveInfo) {
    VEK_WARN("collision mesh \"%s\" without \"INFO\": it has no polygons",
             CollisionMesh::sCurrentCollision);
  }
  // The same when the tree that "INFO" announces is missing.
  if (mHaveInfo && !mHaveTree && uint64_t(mInnerCount) + mLeafCount > 0) {
    VEK_WARN("collision mesh \"%s\" without \"TREE\": it has no polygons",
             CollisionMesh::sCurrentCollision);
  }
  return CheckIndices();
}

bool CollisionMeshReader::ReadInfo(VekMemChunk& chunk) {
  mVertexCount = chunk.Read32();
  mInnerCount = chunk.Read32();
  mLeafCount = chunk.Read32();
  mIndexCount = chunk.Read32();
  VekVector3 lo, hi;
  lo.x = chunk.ReadFloat();
  lo.y = chunk.ReadFloat();
  lo.z = chunk.ReadFloat();
  hi.x = chunk.ReadFloat();
  hi.y = chunk.ReadFloat();
  hi.z = chunk.ReadFloat();
  VEK_FAIL_COND_V(chunk.Failed(), false, "collision mesh \"%s\": \"INFO\" is truncated",
                  CollisionMesh::sCurrentCollision);
  for (int a = 0; a < 3; ++a) {
    VEK_FAIL_COND_V(!LevelCoordinateOk(lo[a]) || !LevelCoordinateOk(hi[a]), false,
                    "collision mesh \"%s\": \"INFO\" box (%g, %g, %g)-(%g, %g, %g) is not "
                    "within %g units",
                    CollisionMesh::sCurrentCollision, double(lo.x), double(lo.y), double(lo.z),
                    double(hi.x), double(hi.y), double(hi.z), double(kMaxLevelGeometry));
  }
  mMesh.mBoxMin = lo;
  mMesh.mBoxMax = hi;
  mHaveInfo = true;
  return true;
}

bool CollisionMeshReader::ReadPositions(VekMemChunk& chunk) {
  // Before "INFO" the count is 0 and nothing is read.
  const uint64_t bytes = uint64_t(mVertexCount) * 12u;
  VEK_FAIL_COND_V(bytes > chunk.Remaining(), false,
                  "collision mesh \"%s\": \"POSI\" holds %zu bytes, %" PRIu32
                  " vertices need %" PRIu64,
                  CollisionMesh::sCurrentCollision, chunk.Remaining(), mVertexCount, bytes);
  std::vector<VekVector3> vertices(mVertexCount);
  for (VekVector3& v : vertices) {
    v.x = chunk.ReadFloat();
    v.y = chunk.ReadFloat();
    v.z = chunk.ReadFloat();
  }
  VEK_FAIL_COND_V(chunk.Failed(), false, "collision mesh \"%s\": \"POSI\" is truncated",
                  CollisionMesh::sCurrentCollision);
  for (size_t i = 0; i < vertices.size(); ++i) {
    const VekVector3& v = vertices[i];
    VEK_FAIL_COND_V(!LevelCoordinateOk(v.x) || !LevelCoordinateOk(v.y) || !LevelCoordinateOk(v.z),
                    false,
                    "collision mesh \"%s\": vertex %zu at (%g, %g, %g) is not within %g units",
                    CollisionMesh::sCurrentCollision, i, double(v.x), double(v.y), double(v.z),
                    double(kMaxLevelGeometry));
  }
  mMesh.mVertices = std::move(vertices);
  return true;
}

bool CollisionMeshReader::ReadTree(VekMemChunk& chunk) {
  VEK_FAIL_COND_V(!mHaveInfo, false, "collision mesh \"%s\": \"TREE\" before \"INFO\"",
                  CollisionMesh::sCurrentCollision);
  VEK_FAIL_COND_V(mHaveTree, false, "collision mesh \"%s\": a second \"TREE\"",
                  CollisionMesh::sCurrentCollision);
  // Counts are checked against what the chunk can hold before anything is allocated.
  const uint64_t records = uint64_t(mInnerCount) + mLeafCount;
  VEK_FAIL_COND_V(records > chunk.GetSize() / kMinRecordChunk ||
                      uint64_t(mIndexCount) > chunk.GetSize() / kIndexBytes,
                  false,
                  "collision mesh \"%s\": \"INFO\" announces %" PRIu64 " records and %" PRIu32
                  " indices, more than \"TREE\" (%" PRIu32 " bytes) can hold",
                  CollisionMesh::sCurrentCollision, records, mIndexCount, chunk.GetSize());
  mHaveTree = true;

  // Statistics of the largest trees: the smallest entry gives way to a larger tree.
  const uint64_t block = records * kRecordBytes + uint64_t(mIndexCount) * kIndexBytes;
  const int32_t size =
      static_cast<int32_t>(std::min<uint64_t>(block, std::numeric_limits<int32_t>::max()));
  CollisionMesh::TopEntry* top = CollisionMesh::mTopCollision;
  if (size > top[0].size) {
    std::memcpy(top[0].name, CollisionMesh::sCurrentCollision, CollisionMesh::kNameSize);
    top[0].size = size;
    std::stable_sort(top, top + CollisionMesh::kTopCount,
                     [](const CollisionMesh::TopEntry& a, const CollisionMesh::TopEntry& b) {
                       return a.size < b.size;
                     });
  }

  mMesh.mNodes.assign(records, CollisionTreeNode{});
  mMesh.mIndices.assign(mIndexCount, 0);
  mNextRecord = 0;
  mNextIndex = 0;
  const int root = ReadSubtree(chunk, 0);
  if (root == -2) return false;
  if (root < 0) {
    mMesh.mNodes.clear();  // no tree: the mesh has no polygons
    mMesh.mIndices.clear();
    if (records > 0) {
      VEK_WARN("collision mesh \"%s\": \"TREE\" holds none of the %" PRIu64
               " records of \"INFO\": it has no polygons",
               CollisionMesh::sCurrentCollision, records);
    }
    return true;
  }
  if (mNextRecord < records) {
    // A sequence that ends early keeps the subtree it holds; the polygons past it are lost.
    VEK_WARN("collision mesh \"%s\": \"TREE\" holds %zu of the %" PRIu64
             " records of \"INFO\"; the polygons of the rest are lost",
             CollisionMesh::sCurrentCollision, mNextRecord, records);
  }
  mMesh.mNodes.resize(mNextRecord);
  mMesh.mIndices.resize(mNextIndex);
  return true;
}

int CollisionMeshReader::ReadSubtree(VekMemChunk& tree, int depth) {
  const char* name = CollisionMesh::sCurrentCollision;
  if (!tree.HasNextChild()) return -1;
  VekMemChunk child = tree.ReadNextChild();
  VEK_FAIL_COND_V(!child.IsValid(), -2, "collision mesh \"%s\": malformed tree chunk", name);
  const uint32_t id = child.GetId();
  if (id != kTagNode && id != kTagLeaf) return -1;
  VEK_FAIL_COND_V(depth >= CollisionMesh::kMaxDepth, -2,
                  "collision mesh \"%s\": tree deeper than %d", name, CollisionMesh::kMaxDepth);
  VEK_FAIL_COND_V(mNextRecord >= mMesh.mNodes.size(), -2,
                  "collision mesh \"%s\": tree holds more than the %zu records announced", name,
                  mMesh.mNodes.size());
  const int index = static_cast<int>(mNextRecord++);
  CollisionTreeNode record{};

  if (id == kTagNode) {
    child.ReadData(record.box, sizeof record.box);
    VEK_FAIL_COND_V(child.Failed(), -2, "collision mesh \"%s\": \"NODE\" is truncated", name);
    mMesh.mNodes[index] = record;
    const int first = ReadSubtree(tree, depth + 1);
    if (first == -2) return -2;
    VEK_FAIL_COND_V(first != index + 1, -2,
                    "collision mesh \"%s\": inner node without its first child", name);
    const int second = ReadSubtree(tree, depth + 1);
    if (second == -2) return -2;
    VEK_FAIL_COND_V(second < 0, -2, "collision mesh \"%s\": inner node without its second child",
                    name);
    mMesh.mNodes[index].link = static_cast<uint32_t>(second);
    return index;
  }

  const uint8_t n = child.Read8();
  child.ReadData(record.box, sizeof record.box);
  VEK_FAIL_COND_V(child.Failed(), -2, "collision mesh \"%s\": \"LEAF\" is truncated", name);
  VEK_FAIL_COND_V(n < 3, -2, "collision mesh \"%s\": leaf of %d vertices refused", name, int(n));
  VEK_FAIL_COND_V(mNextIndex + n > mMesh.mIndices.size(), -2,
                  "collision mesh \"%s\": tree holds more than the %zu indices announced", name,
                  mMesh.mIndices.size());
  uint16_t* indices = mMesh.mIndices.data() + mNextIndex;
  indices[0] = static_cast<uint16_t>(child.Read16());
  for (int k = n - 1; k >= 1; --k) indices[k] = static_cast<uint16_t>(child.Read16());
  VEK_FAIL_COND_V(child.Failed(), -2, "collision mesh \"%s\": \"LEAF\" indices are truncated",
                  name);
  record.link = static_cast<uint32_t>(mNextIndex);
  record.count = n;
  record.leaf = 1;
  mNextIndex += n;
  mMesh.mNodes[index] = record;
  return index;
}

bool CollisionMeshReader::CheckIndices() const {
  const size_t vertices = mMesh.mVertices.size();
  for (const CollisionTreeNode& node : mMesh.mNodes) {
    if (!node.IsLeaf()) continue;
    const uint16_t* indices = mMesh.GetLeafIndices(node);
    for (int k = 0; k < node.count; ++k) {
      VEK_FAIL_COND_V(indices[k] >= vertices, false,
                      "collision mesh \"%s\": vertex index %d out of %zu vertices",
                      CollisionMesh::sCurrentCollision, int(indices[k]), vertices);
    }
  }
  return true;
}

bool CollisionMesh::Read(VekMemChunk& chunk) {
  auto mesh = std::make_unique<CollisionMesh>();
  CollisionMeshReader reader(*mesh);
  if (!reader.ReadAll(chunk)) return false;
  if (Find(mesh->mNameHash) != nullptr) return true;  // the first mesh of a name stays
  if (!_HashTable.Add(mesh->mNameHash, mesh.get())) return false;
  sMeshes.push_back(std::move(mesh));
  return true;
}

bool CollisionMesh::Read(VekFileChunk& chunk) {
  VEK_FAIL_COND_V(!chunk.IsValid(), false, "collision mesh: invalid chunk");
  std::vector<uint8_t> image(size_t(chunk.GetSize()) + vek::chunk::kHeaderSize);
  if (!chunk.GetChunkData(image.data(), image.size())) return false;
  VekMemChunk memory(image.data(), image.size());
  return Read(memory);
}
