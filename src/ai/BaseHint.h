#pragma once
// BaseHint: an AI hint placed by the level (sniping spots, patrol points, cover, jet jumps,
// minefields, landing spots). Hints come from one memory pool; a meta hint stands for a ring
// of hints around its position and makes them with Clone.
// Placeholder until the AI is built: the pool has no blocks, so no hint is made.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class BaseHint {
 public:
  // The hint classes a level names by a one-digit type text.
  enum Kind : int { kSnipe, kPatrol, kCover, kJetJump, kMinefield, kLand };

  virtual ~BaseHint();

  // A new hint of that kind at matrix; null when the hint pool has no free block.
  static BaseHint* Create(Kind kind, const VekMatrix& matrix, uint32_t nameHash);
  // Blocks of the hint pool not in use.
  static int FreeBlocks();

  // Sets one property from level data (count, stance bits, command post, radius, mode).
  virtual void SetProperty(uint32_t nameHash, const char* value);
  virtual bool IsMeta() const { return false; }
  virtual int GetMetaType() const { return 0; }
  virtual float GetMetaRadius() const { return 0.0f; }
  virtual VekVector3 GetPosition() const { return VekVector3(0.0f, 0.0f, 0.0f); }
  // A sub-hint of this meta hint at position, facing along the unit vector facing.
  virtual BaseHint* Clone(const VekVector3& position, const VekVector3& facing);
  // Links this hint to the next hint of its chain.
  void SetNextHint(BaseHint* next) { mNext = next; }
  BaseHint* GetNextHint() const { return mNext; }

 private:
  BaseHint* mNext = nullptr;
};
