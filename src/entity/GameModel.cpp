/*
 * Builds a game model from a chunk's children, files it by name hash and draws the level a caller
 * asks for. The children may come in any order, so reading only collects them; Complete then makes
 * the detail record, finds the skeleton and fills the gaps between levels. Render models and
 * skeletons are looked up by hash once, during the read, so they have to be loaded before the game
 * model that names them.
 */
#include "entity/GameModel.h"

#include <cstring>
#include <memory>
#include <strings.h>

#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VuvConsoleVar.h"
#include "entity/LodData.h"
#include "render/VuvCamera.h"
#include "render/VuvDebug.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/VuvSkeleton.h"

VekHashTable<GameModel::kTableSlots> GameModel::_HashTable;

namespace {

using vek::chunk::MakeTag;

constexpr uint32_t kTagName = MakeTag("NAME");
constexpr uint32_t kTagInfo = MakeTag("INFO");
// A tag's index is its level number, so "LOWD" has to stay at index 3, the value of kLowLevel.
constexpr uint32_t kTagLevels[4] = {MakeTag("LOD0"), MakeTag("LOD1"), MakeTag("LOD2"),
                                    MakeTag("LOWD")};

VuvConsoleVar<bool> gShowGameModelPolyCount("showpolycount", false);

// Reads a child's string: false with a warning when it has no terminator within the bound.
template <class Chunk>
bool ReadName(Chunk& child, char (&name)[GameModel::kMaxStringBytes], const char* tag) {
  if (child.ReadString(name, sizeof name) && !child.Failed()) return true;
  VEK_WARN("game model: \"%s\" string without a terminator within %u bytes, skipped", tag,
           GameModel::kMaxStringBytes);
  name[0] = '\0';
  return false;
}

}  // namespace

void GameModel::Read(VekFileChunk& chunk) { ReadChunk(chunk); }
void GameModel::Read(VekMemChunk& chunk) { ReadChunk(chunk); }

template <class Chunk>
void GameModel::ReadChunk(Chunk& chunk) {
  // The unique_ptr owns the model until the table has taken it, so a failed read, a duplicate name
  // or a refused Add deletes it. Among duplicates the model filed first stays.
  auto model = std::make_unique<GameModel>();
  if (!model->_Read(chunk)) return;
  if (Find(model->mNameHash)) return;  // a model of that name is filed already
  if (_HashTable.Add(model->mNameHash, model.get())) model.release();
}

template <class Chunk>
bool GameModel::_Read(Chunk& chunk) {
  char name[kMaxStringBytes] = {};
  bool named = false;
  bool sawInfo = false;  // an "INFO" was read whole
  bool sawLevel = false;  // a level chunk was met (one naming a missing model is said there)
  while (chunk.HasNextChild()) {
    auto child = chunk.ReadNextChild();
    const uint32_t id = child.GetId();
    if (id == kTagName) {
      // Read into a local buffer, so a faulty second "NAME" leaves the name already read intact,
      // while a good one replaces it.
      char text[kMaxStringBytes];
      if (!ReadName(child, text, "NAME")) continue;
      std::memcpy(name, text, sizeof name);
      named = true;
    } else if (id == kTagInfo) {
      // Both values go into locals first, so a short chunk leaves the members as they were.
      const uint32_t value = child.Read32();
      const float number = child.ReadFloat();
      if (child.Failed()) {
        VEK_WARN("game model: short \"INFO\" of %u bytes, skipped", child.GetSize());
        continue;
      }
      mInfoValue = value;
      mInfoFloat = number;
      sawInfo = true;
    } else {
      int level = 0;
      while (level < 4 && kTagLevels[level] != id) ++level;
      if (level == 4) continue;  // other children are skipped
      // Set before the string is read, so a level chunk that turns out faulty still holds back the
      // later warning that no model is named.
      sawLevel = true;
      char text[kMaxStringBytes];
      if (!ReadName(child, text, level == kLowLevel ? "LOWD" : "LODn")) continue;
      const uint32_t value = child.Read32();
      if (child.Failed()) {
        VEK_WARN("game model: short level chunk of %u bytes, skipped", child.GetSize());
        continue;
      }
      const VuvModel* model = VuvModel::Find(VekHash(text).Get());
      // A level whose model was never read draws nothing at that distance.
      if (!model) {
        VEK_WARN("game model \"%s\": its model \"%s\" is not loaded", named ? name : "", text);
      }
      // Stored even when the render model was not found, so GetLevelValue can be non-zero for a
      // level that loaded nothing.
      mLevelValues[level] = value;
      if (level == kLowLevel) {
        mLowModel = model;
      } else {
        mLevels[level] = model;
        // Follows the order of the chunks, not the level numbers: if "LOD2" comes before "LOD0"
        // and both are loaded, the "LOD2" model is the default. The low-detail model is not
        // considered.
        if (!mDefaultModel) mDefaultModel = model;
      }
    }
  }
  if (!named) {
    VEK_WARN("game model without \"NAME\", not filed");
    return false;
  }
  mNameHash = VekHash(name).Get();
  // Filed as before, its values left at 0: said, since the data meant to give them.
  if (!sawInfo) VEK_WARN("game model \"%s\" without \"INFO\": its values are 0", name);
  // Filed as it always was, but it draws nothing at any distance: said once.
  if (!mLevels[0] && !mLevels[1] && !mLevels[2] && !mLowModel && !sawLevel) {
    VEK_WARN("game model \"%s\" names no model (\"LOD0\" to \"LOD2\", \"LOWD\")", name);
  }
  Complete(name);
  return true;
}

void GameModel::Complete(const char* name) {
  // The record is made before the gaps are filled, so it sees null for absent levels. The prefix
  // test ignores case: "Coll_box" gets the NoLodData record too.
  if (strncasecmp(name, "coll_", 5) != 0) {
    mLodData = ModelLodData(1, mLevels[0], mLevels[1], mLevels[2], mLowModel);
  } else {
    mLodData = NoLodData();
  }
  mSkeleton = VuvSkeleton::Find(mNameHash);
  const VuvModel*(&m)[kLevelCount] = mLevels;
  // With only "LOD1" loaded, levels 0 and 2 become that model; with "LOD0" and "LOD2", level 1
  // takes the "LOD2" model. After these three lines either all levels are set or none is, and in
  // the latter case the loop gives all three the low-detail model.
  if (!m[0]) m[0] = m[1] ? m[1] : m[2];
  if (!m[1]) m[1] = m[2] ? m[2] : m[0];
  if (!m[2]) m[2] = m[1] ? m[1] : m[0];
  for (const VuvModel*& level : m) {
    if (!level) level = mLowModel;
  }
}

void GameModel::ClearAll() {
  for (int i = 0; i < kTableSlots; ++i) {
    // A zero key marks an empty slot. The models are deleted while the table still lists them;
    // Clear then drops the dangling pointers.
    if (_HashTable.KeyAt(i) != 0) delete static_cast<GameModel*>(_HashTable.ValueAt(i));
  }
  _HashTable.Clear();
}

const VuvModel* GameModel::GetLevel(int i) const {
  // mLevels has no entry 3, so the low-detail model is answered before the array is indexed.
  if (i == kLowLevel) return mLowModel;
  return (i >= 0 && i < kLevelCount) ? mLevels[i] : nullptr;
}

void GameModel::Render(uint8_t level, float alpha, const VekMatrix& matrix, const VuvPose* pose,
                       VuvColor colour, uint32_t flags, VuvShadingPose* shading) const {
  const VuvModel* m = GetLevel(level);
  // Also covers level numbers above 3, for which GetLevel returns null.
  if (!m) m = mLevels[0] ? mLevels[0] : (mLevels[1] ? mLevels[1] : mLevels[2]);
  if (!m) return;
  // An alpha of 0.5 turns 129 into 64, the fraction being cut off; 1 or more leaves the colour
  // unchanged.
  if (alpha < 1.0f) colour.a = static_cast<uint8_t>(static_cast<float>(colour.a) * alpha);
  m->Render(matrix, pose, colour, flags, shading);
  if (gShowGameModelPolyCount) {
    // The height depends on the level, 3 units apiece, which keeps the labels apart when two
    // levels are drawn at once.
    PrintDebugInfo(m, matrix.GetTranslation() + VekVector3{0.0f, 3.0f * level, 0.0f});
  }
}

void GameModel::PrintDebugInfo(const VuvModel* model, const VekVector3& position) {
  constexpr float kMaxDepth = 100.0f;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (model == nullptr || camera == nullptr) return;
  // Only for models in front of the camera and near it.
  const float depth = -camera->GetViewMatrix().ApplyTransform(position).z;
  // Written as a negation so that a NaN depth returns as well.
  if (!(depth > 0.0f && depth < kMaxDepth)) return;
  const VuvColor red(255, 0, 0, 255);
  const int vertices = model->GetVertexCount();
  if (vertices > 100) {
    VuvDebug::SetPrintfData(vertices <= 500 ? VuvColor::WHITE : vertices <= 1000 ? VuvColor::YELLOW : red, 0);
    VuvDebug::Printf3D(position, "V:%d", vertices);
  }
  const int segments = model->GetSegmentCount();
  if (segments > 2) {
    VuvDebug::SetPrintfData(segments <= 4 ? VuvColor::WHITE : segments <= 6 ? VuvColor::YELLOW : red, 0);
    // The offset grows with depth, 1.5 units at depth 50, so the segment label stays clear of the
    // vertex label when distance shrinks the gap on screen.
    VuvDebug::Printf3D(position + VekVector3{0.0f, 0.02f * depth + 0.5f, 0.0f}, "S:%d", segments);
  }
}
