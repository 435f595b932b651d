/*
 * Loads named paths, each a row of positions and rotations, from chunk data into one static list
 * that owns them. Both ReadData overloads run the same template: ReadAll picks out the path chunks
 * and _Read fills one path, which joins the list only if it is accepted, so a bad path does not
 * stop the others. Reading adds to the list; ClearPaths destroys the paths, and pointers from Find
 * or Add end with them.
 */
#include "render/VuvPath.h"

#include <cmath>

#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"

VuvPath::List VuvPath::_PathList;

namespace {
using vek::chunk::MakeTag;
constexpr uint32_t kRecordBytes = 28;  // position x, y, z; rotation w, x, y, z
}  // namespace

VuvPath::~VuvPath() = default;

// A linear search in load order: of two paths with the same name hash, the earlier one is
// returned. Null means no match.
VuvPath* VuvPath::List::Find(uint32_t nameHash) const {
  for (const std::unique_ptr<VuvPath>& path : mPaths) {
    if (path->mName == nameHash) return path.get();
  }
  return nullptr;
}

void VuvPath::ReadData(VekFileChunk& chunk) { ReadAll(chunk); }
void VuvPath::ReadData(VekMemChunk& chunk) { ReadAll(chunk); }

void VuvPath::ClearPaths() { _PathList.mPaths.clear(); }

const VuvPath* VuvPath::Add(uint32_t nameHash, std::vector<VekVector3> points) {
  auto path = std::make_unique<VuvPath>();
  path->mName = nameHash;
  path->mNumPoints = static_cast<int32_t>(points.size());
  path->mRotations.assign(points.size(), VekQuaternion());
  // Moved last, because the count and the rotations above are still taken from the size of points.
  path->mPositions = std::move(points);
  _PathList.mPaths.push_back(std::move(path));
  return _PathList.mPaths.back().get();
}

template <class Chunk>
void VuvPath::ReadAll(Chunk& chunk) {
  while (chunk.HasNextChild()) {
    Chunk child = chunk.ReadNextChild();
    if (child.GetId() != MakeTag("path")) continue;
    auto path = std::make_unique<VuvPath>();
    if (path->_Read(child)) _PathList.mPaths.push_back(std::move(path));
  }
}

template <class Chunk>
bool VuvPath::_Read(Chunk& chunk) {
  bool named = false;
  bool pointsGiven = false;  // a "PNTS" child was met
  char name[256] = "";
  while (chunk.HasNextChild()) {
    Chunk c = chunk.ReadNextChild();
    const uint32_t id = c.GetId();
    if (id == MakeTag("NAME")) {
      named = true;
      if (c.ReadString(name, sizeof name) == nullptr) {
        VEK_WARN("VuvPath: a path name without terminator; path skipped");
        return false;
      }
      mName = VekHash(name).Get();
    } else if (id == MakeTag("INFO")) {
      mNumPoints = c.Read16();
      mInfoValue = c.Read16();
      mInfoFlags = static_cast<uint16_t>(c.Read16());
      if (c.Failed()) {
        VEK_WARN("VuvPath: \"INFO\" is shorter than 6 bytes; path skipped");
        return false;
      }
    } else if (id == MakeTag("PNTS")) {
      pointsGiven = true;
      // The count comes from "INFO", so that chunk has to precede "PNTS". A count of zero or less
      // is reported, but the path is kept without points.
      if (mNumPoints <= 0) {
        VEK_ERROR("This path has zero points.");
        mNumPoints = 0;
        continue;
      }
      // Dividing the size avoids a product that could overflow. Three points need 84 bytes: 83 /
      // 28 gives 2 and the path is refused, while surplus bytes are ignored.
      if (c.GetSize() / kRecordBytes < static_cast<uint32_t>(mNumPoints)) {
        VEK_WARN("VuvPath: \"PNTS\" holds %u bytes, fewer than %d points of 28; path skipped",
                 c.GetSize(), mNumPoints);
        return false;
      }
      mPositions.assign(static_cast<size_t>(mNumPoints), gVectorZero);
      mRotations.assign(static_cast<size_t>(mNumPoints), VekQuaternion());
      for (int i = 0; i < mNumPoints; ++i) {
        VekVector3& p = mPositions[static_cast<size_t>(i)];
        p.x = c.ReadFloat();
        p.y = c.ReadFloat();
        p.z = c.ReadFloat();
        VekQuaternion& q = mRotations[static_cast<size_t>(i)];
        q.w = c.ReadFloat();
        q.x = c.ReadFloat();
        q.y = c.ReadFloat();
        q.z = c.ReadFloat();
        // Spawns, the play-area boundary and tree lines are placed from these values: one
        // that is not a number would put them nowhere.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) ||
            !std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
            !std::isfinite(q.z)) {
          VEK_WARN("VuvPath: point %d of path \"%s\" is not a number; path skipped", i, name);
          return false;
        }
      }
    }
  }
  // Nothing finds a path without a name: it is kept, as it always was, but said.
  if (!named) VEK_WARN("VuvPath: a path without \"NAME\": nothing can find it");
  // Points are kept only when "PNTS" gave them; a count without records leaves none.
  if (mPositions.size() != static_cast<size_t>(mNumPoints)) {
    if (!pointsGiven) {
      VEK_WARN("VuvPath: path \"%s\" announces %d points and no \"PNTS\" gives them; it has "
               "none",
               name, mNumPoints);
    }
    // The stored points decide the final count, so a loop up to mNumPoints stays inside both
    // arrays: 5 announced without records becomes 0.
    mNumPoints = static_cast<int32_t>(mPositions.size());
  }
  return true;
}
