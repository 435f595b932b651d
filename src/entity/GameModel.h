#pragma once
// GameModel: the render models that show one object at several levels of detail (three levels
// and a low-detail model), with the level-of-detail record the scene's manager reads and the
// skeleton of the same name. Level files carry one "gmod" chunk per game model; Read files the
// result by name hash in _HashTable, where geometry definitions find their models.
//
// The table owns the models it holds; ClearAll deletes them at the end of a state, after the
// definitions that point at them are gone. The render models and the skeleton belong to the
// renderer's tables. Main thread only.

#include <cstdint>

#include "core/VekHashTable.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/VuvLodData.h"

#include <cstdint>

class VekFileChunk;
class VekMemChunk;
class VuvModel;
class VuvPose;
class VuvShadingPose;
class VuvSkeleton;

class GameModel {
 public:
  static constexpr int kTableSlots = 1024;
  // Strings of a "gmod" chunk, terminator included.
  static constexpr uint32_t kMaxStringBytes = 256;
  static constexpr int kLevelCount = 3;
  static constexpr int kLowLevel = 3;  // the level number of the low-detail model

  GameModel() = default;
  virtual ~GameModel() = default;
  GameModel(const GameModel&) = delete;
  GameModel& operator=(const GameModel&) = delete;

  // Reads a "gmod" chunk into a new model and files it under its name hash, unless a model of
  // that name is filed already or the chunk names none (the new model is then dropped).
  // A child whose string has no terminator within 256 bytes, or a short "INFO" or level
  // child, is skipped with a warning.
  static void Read(VekFileChunk& chunk);
  static void Read(VekMemChunk& chunk);
  // The model filed under the name hash, or null.
  static GameModel* Find(uint32_t nameHash) { return _HashTable.FindAs<GameModel>(nameHash); }
  // Deletes the filed models and empties the table.
  static void ClearAll();

  // Draws one level (3: the low-detail model; a missing level falls back to 0, 1, 2) with the
  // colour's alpha scaled by alpha below 1. A model without render models draws nothing.
  virtual void Render(uint8_t level, float alpha, const VekMatrix& matrix, const VuvPose* pose,
                      VuvColor colour, uint32_t flags, VuvShadingPose* shading) const;
  // The vertex and segment count labels of a render model at a position (console variable
  // "showpolycount") on the debug overlay, for a position in front of the camera within 100.
  static void PrintDebugInfo(const VuvModel* model, const VekVector3& position);

  uint32_t GetNameHash() const { return mNameHash; }
  uint32_t GetInfoValue() const { return mInfoValue; }
  float GetInfoFloat() const { return mInfoFloat; }
  // The value read after the name of level i (3: the low-detail model).
  uint32_t GetLevelValue(int i) const { return (i >= 0 && i < 4) ? mLevelValues[i] : 0; }
  // The first of levels 0, 1, 2 found while reading; null when none was.
  const VuvModel* GetVuvModel() const { return mDefaultModel; }
  // Level 0..2, 3 for the low-detail model; null out of range.
  const VuvModel* GetLevel(int i) const;
  const VuvModel* GetLowModel() const { return mLowModel; }
  // A definition's low-resolution model key replaces it for every user of the game model.
  void SetLowModel(const VuvModel* model) { mLowModel = model; }
  const VuvLodData& GetLodData() const { return mLodData; }
  const VuvSkeleton* GetSkeleton() const { return mSkeleton; }

  static VekHashTable<kTableSlots> _HashTable;

 private:
  template <class Chunk>
  static void ReadChunk(Chunk& chunk);
  template <class Chunk>
  bool _Read(Chunk& chunk);
  // Level-of-detail record, skeleton and the missing levels, once the children are read.
  void Complete(const char* name);

  uint32_t mNameHash = 0;
  uint32_t mInfoValue = 0;
  float mInfoFloat = 0.0f;
  uint32_t mLevelValues[4] = {};  // levels 0, 1, 2 and the low-detail model
  const VuvModel* mDefaultModel = nullptr;
  const VuvModel* mLevels[kLevelCount] = {};
  const VuvModel* mLowModel = nullptr;
  VuvLodData mLodData;
  const VuvSkeleton* mSkeleton = nullptr;
};
