#include "world/PropLayer.h"

#include <cmath>
#include <memory>

#include "core/VekError.h"
#include "core/VekMemChunk.h"
#include "render/VuvLodData.h"
#include "world/PropFormat.h"
#include "world/PropGenerator.h"
#include "world/PropModel.h"

namespace {
constexpr float kFullTurn = 6.1415f;  // the placement's rotation range (not quite 2 pi)
}

void PropLayer::Read(VekMemChunk& block) {
  mCellStride = 1;
  mNumModels = 0;
  mObjectsPerCell = 1;
  mMaxDist = 1.0f;
  const uint32_t warnings = VuvWarning::GetWarningCount();
  while (block.HasNextChild()) {
    VekMemChunk child = block.ReadNextChild();
    if (!child.IsValid()) break;
    propkey::Item item;
    if (!propkey::ReadBlockItem(child, item)) continue;
    if (item.key == propkey::kMesh) {
      VekMemChunk modelBlock;
      if (!propkey::NextBlock(block, modelBlock)) {
        VEK_WARN("props: a Mesh item without its block");
        break;
      }
      if (mNumModels >= kMaxModels) {
        VEK_WARN("props: more than %d models in a layer; the rest are ignored", kMaxModels);
        continue;
      }
      auto model = std::make_unique<PropModelMesh>();
      model->Read(modelBlock);
      if (model->mKind == kPropKindNone) {
        VEK_WARN("props: a model block with no File, grasspatch or leafpatch; skipped");
        continue;
      }
      mMaxDist = std::fmax(mMaxDist, model->mMaxDist);
      mModels[mNumModels++] = PropGenerator::AdoptModel(std::move(model));
    } else if (item.key == propkey::kCellSpacing && item.count >= 1) {
      const float v = child.ReadFloat();
      // Held to what a layer can mean before any cast: NaN or a negative spacing means nothing
      // (the item is left out), a huge one has no integer (one cell in 512 is as sparse as a
      // layer gets), a tiny one would plant thousands of collision objects in one cell (16 is
      // as dense as it gets). The objects per cell change only with a spacing below 1: a later
      // item of 1 or more keeps what an earlier one set.
      if (std::isnan(v) || v < 0.0f) {
        VEK_WARN("props: a CellSpacing of %g is left out", double(v));
        continue;
      }
      if (v >= float(kMaxCellStride + 1)) {
        VEK_WARN("props: a CellSpacing of %g is held to %d", double(v), kMaxCellStride);
        mCellStride = kMaxCellStride;
        continue;
      }
      mCellStride = int32_t(v);
      if (mCellStride == 0) {
        mCellStride = 1;
        if (v > 0.0f && v < 1.0f / float(kMaxObjectsPerCell)) {
          VEK_WARN("props: a CellSpacing of %g is held to 1/%d", double(v), kMaxObjectsPerCell);
          mObjectsPerCell = kMaxObjectsPerCell;
        } else if (v > 0.0f) {
          mObjectsPerCell = int32_t(1.0f / v);
        }
      }
    }
  }
  if (mNumModels == 0 && VuvWarning::GetWarningCount() == warnings) {
    VEK_WARN("props: a layer without a Mesh; nothing is planted in it");
  }
  // The weights become a cumulative distribution.
  float sum = 0.0f;
  for (int i = 0; i < mNumModels; ++i) sum += mModels[i]->mFrequency;
  const float k = sum != 0.0f ? 1.0f / sum : 1.0f;
  float acc = 0.0f;
  for (int i = 0; i < mNumModels; ++i) {
    acc = std::fmaf(k, mModels[i]->mFrequency, acc);
    mModels[i]->mFrequency = acc;
  }
  auto record = std::make_unique<VuvLodData>();
  record->costs[0] = record->costs[1] = record->costs[2] = record->costs[3] = 0;
  record->mask = 7;
  record->lodClass = -1;
  record->flags = 0;
  record->distance = kClusterHalfDiagonal + mMaxDist;
  mLodData = PropGenerator::AdoptLodData(std::move(record));
}

PropModel* PropLayer::Place(int lx, int lz, int half, float w, float& x, float& z, float& rotation) const {
  if (mNumModels == 0) return nullptr;
  const int s = mCellStride;
  if (s > 1 && (lx % s > 0 || lz % s > 0)) return nullptr;
  const float r = PropGenerator::GetRand();
  PropModel* model = nullptr;
  for (int i = 0; i < mNumModels; ++i) {
    if (mModels[i]->mFrequency >= r) {
      model = mModels[i];
      break;
    }
  }
  if (model == nullptr) return nullptr;
  const float a = PropGenerator::GetRand();
  const float b = PropGenerator::GetRand();
  const float c = PropGenerator::GetRand();
  const float fs = float(s);
  x = w * (0.9f * (a * fs) + ((float(lx - half) + 0.5f) - 0.45f * fs));
  z = w * (0.9f * (b * fs) + ((float(lz - half) + 0.5f) - 0.45f * fs));
  rotation = kFullTurn * c;
  return model;
}

PropObject* PropLayer::CreateObject(int lx, int lz, int half, float w) const {
  float x = 0.0f, z = 0.0f, rotation = 0.0f;
  PropModel* model = Place(lx, lz, half, w, x, z, rotation);
  return model != nullptr ? model->CreateObject(x, z, rotation) : nullptr;
}

void PropLayer::CreateCollisionObjects(int lx, int lz, int half, float w) const {
  float x = 0.0f, z = 0.0f, rotation = 0.0f;
  if (PropModel* model = Place(lx, lz, half, w, x, z, rotation)) model->CreateCollisionObject(x, z, rotation);
}
