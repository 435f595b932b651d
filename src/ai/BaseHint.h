#pragma once
// BaseHint and the six hint kinds: points the level places to tell the AI where to snipe
// (SnipeHint), patrol round a post (PatrolHint), take cover (CoverHint), jet-jump (JetJumpHint),
// lay mines (MinefieldHint) and land flyers (LandHint). The level loader makes one per "Hint"
// chunk; HintManager files them in its grid and answers the helpers' requests. Hints live for one
// game state and are never removed one by one.
//
// Create and Clone take every hint from the "BaseHint" memory pool (kPoolBlocks by default;
// HintManager::Initialize sizes it) and Destroy gives it back; they return null once the pool has
// no free block, so a full pool drops further hints of the level.
//
// A meta hint (RegionRadius above 0) stands for a ring of four hints round it (Clone), linked by
// their next-hint pointers; a minefield keeps its radius instead. Reserving or unreserving one
// hint of a ring does it to the whole ring. The grid entry's data word is the type bit, so grid
// queries filter kinds by their mask.

#include <cstdint>

#include "ai/ReserveManager.h"
#include "collision/TreeGridObject.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class CommandPost;
class GameObject;

class BaseHint : public TreeGridObject {
 public:
  // The kinds by the level's TYPE digit order (the loader's numbering).
  enum Kind : int { kSnipe, kPatrol, kCover, kJetJump, kMinefield, kLand };
  // The type bits of the kinds (a request may name several).
  enum Type : int32_t {
    kTypeSnipe = 1, kTypePatrol = 2, kTypeCover = 4, kTypeJetJump = 8, kTypeMinefield = 16,
    kTypeLand = 32,
  };
  static constexpr int kPoolBlocks = 350;

  // Property keys of the level data (hashes).
  static constexpr uint32_t kKeyPrimaryStance = 0xBF0F1CD1u;
  static constexpr uint32_t kKeySecondaryStance = 0x92C05A59u;
  static constexpr uint32_t kKeyCommandPost = 0x844CCDB4u;
  static constexpr uint32_t kKeyRegionRadius = 0x0DBA4CB3u;
  static constexpr uint32_t kKeyMode = 0xEC6EE012u;

  // A new hint of that kind placed at matrix; null when the pool is full or the kind unknown.
  static BaseHint* Create(Kind kind, const VekMatrix& matrix, uint32_t nameHash);
  // Blocks of the hint pool not in use (0 before the pool is sized).
  static int FreeBlocks();
  // Sizes the pool (kPoolBlocks unless a script set a count) / forgets it with the state.
  static void InitPool();
  static void ResetPool();

  // Gives a hint made by Create or Clone back to the pool.
  static void Destroy(BaseHint* hint);
  virtual ~BaseHint() = default;

  // A hint of the same kind copying this one's settings and reservation, at position facing
  // along direction (its Z axis), with no next hint; null when the pool is full.
  virtual BaseHint* Clone(const VekVector3& position, const VekVector3& direction) const;
  // The linked post: null for snipe, cover and jet-jump hints and once the carrier is dead.
  virtual const CommandPost* GetCommandPost() const { return nullptr; }

  // One level property (unknown keys ignored; a malformed number leaves it unchanged).
  void SetProperty(uint32_t nameHash, const char* value);

  const VekMatrix& GetMatrix() const { return mMatrix; }
  VekVector3 GetPosition() const { return mMatrix.GetTranslation(); }
  VekVector3 GetForward() const { return mMatrix.GetZAxis(); }
  int32_t GetType() const { return mType; }
  Kind GetKind() const { return mKind; }
  uint32_t GetNameHash() const { return mNameHash; }
  int32_t GetMode() const { return mMode; }
  uint8_t GetPrimaryStanceBits() const { return mPrimaryStance; }
  uint8_t GetSecondaryStanceBits() const { return mSecondaryStance; }
  uint8_t GetSidestepBits() const { return mSidestep; }
  bool IsMetaHint() const { return mMeta; }
  bool IsMeta() const { return mMeta; }
  int GetMetaType() const { return mType; }
  float GetMetaRadius() const { return mMetaRadius; }
  void SetNextHint(const BaseHint* next) { mNext = next; }
  const BaseHint* GetNextHint() const { return mNext; }
  // The post as the level named it, whatever its carrier's state.
  const CommandPost* GetLinkedPost() const { return mPost; }
  void SetLinkedPost(const CommandPost* post) { mPost = post; }

  // The whole ring.
  void Reserve(const GameObject* object) const;
  void Unreserve(const GameObject* object) const;
  // This hint only.
  void SetReserveDelay(const GameObject* object, float delay) const;
  bool IsReserved(int team) const;
  const ReserveObject& GetReservation() const { return mReservation; }

  // A stance (Controllable height 0-2) the primary / secondary bits allow, drawn until one is
  // allowed; a side-step direction (0 or 1); whether any side step is allowed.
  int GetRandomPrimaryStance() const;
  int GetRandomSecondaryStance() const;
  int GetRandomSidestep() const;
  bool HasSidestep() const { return mSidestep != 0; }

 protected:
  BaseHint(Kind kind, const VekMatrix& matrix, uint32_t nameHash);
  // A snipe-kind hint at the origin (for stand-ins that derive from the base).
  BaseHint();

 private:
  VekMatrix mMatrix;
  uint32_t mNameHash;
  Kind mKind;
  int32_t mType;
  int32_t mMode = 0;
  uint8_t mPrimaryStance = 1;
  uint8_t mSecondaryStance = 1;
  uint8_t mSidestep = 0;
  const CommandPost* mPost = nullptr;
  bool mMeta = false;
  float mMetaRadius = -1.0f;
  const BaseHint* mNext = nullptr;
  mutable ReserveObject mReservation;
};

// The kinds linked to a post return it while its carrier lives.
class PostHint : public BaseHint {
 public:
  const CommandPost* GetCommandPost() const override;

 protected:
  using BaseHint::BaseHint;
};

class SnipeHint : public BaseHint {
 public:
  SnipeHint(const VekMatrix& matrix, uint32_t nameHash) : BaseHint(kSnipe, matrix, nameHash) {}
};
class PatrolHint : public PostHint {
 public:
  PatrolHint(const VekMatrix& matrix, uint32_t nameHash) : PostHint(kPatrol, matrix, nameHash) {}
};
class CoverHint : public BaseHint {
 public:
  CoverHint(const VekMatrix& matrix, uint32_t nameHash) : BaseHint(kCover, matrix, nameHash) {}
};
class JetJumpHint : public BaseHint {
 public:
  JetJumpHint(const VekMatrix& matrix, uint32_t nameHash) : BaseHint(kJetJump, matrix, nameHash) {}
};
class MinefieldHint : public PostHint {
 public:
  MinefieldHint(const VekMatrix& matrix, uint32_t nameHash)
      : PostHint(kMinefield, matrix, nameHash) {}
};
class LandHint : public PostHint {
 public:
  LandHint(const VekMatrix& matrix, uint32_t nameHash) : PostHint(kLand, matrix, nameHash) {}
};
