/*
 * Builds, configures, copies and reserves the AI's hint points, all held in one shared memory
 * pool. The pool has to be sized by InitPool first, because Create refuses when no block is free;
 * Clone goes through Create and so obeys the same limit. SetProperty then turns level text into
 * fields, and the random stance and side-step draws rely on the bit masks it stores. Reservations
 * follow the next-hint links, so hints joined in a ring are taken and released together.
 */
#include "ai/BaseHint.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ai/AIUtil.h"
#include "core/MemoryPool.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "entity/GameObject.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"

namespace {

// One pool serves all kinds, so its count limits them together rather than each kind by itself.
MemoryPool gPool("BaseHint");

// Every kind has the same layout; the pool's blocks fit the largest.
constexpr size_t kBlockSize = sizeof(SnipeHint) > sizeof(PatrolHint) ? sizeof(SnipeHint)
                                                                      : sizeof(PatrolHint);
// The block size is worked out from two kinds only; this stops the build if another kind outgrows
// it, instead of letting its constructor write past the block.
static_assert(sizeof(CoverHint) <= kBlockSize && sizeof(JetJumpHint) <= kBlockSize &&
              sizeof(MinefieldHint) <= kBlockSize && sizeof(LandHint) <= kBlockSize);

// Indexed by Kind, so the order must follow that enum: kCover is 2 and finds kTypeCover. The
// assertion below checks the length, not the order.
const int32_t kTypeOfKind[] = {BaseHint::kTypeSnipe,   BaseHint::kTypePatrol,
                               BaseHint::kTypeCover,   BaseHint::kTypeJetJump,
                               BaseHint::kTypeMinefield, BaseHint::kTypeLand};
static_assert(std::size(kTypeOfKind) == BaseHint::kLand + 1, "one type bit per kind");

// Takes a full-size block whatever T is and constructs the hint in place; a failed allocation is
// passed on as null.
template <class T>
BaseHint* Make(const VekMatrix& matrix, uint32_t nameHash) {
  void* block = gPool.Allocate(kBlockSize);
  return block != nullptr ? ::new (block) T(matrix, nameHash) : nullptr;
}

// Whole-text numbers: digits only up to the end (spaces around allowed).
bool ParseInt(const char* text, long* out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  // strtol sets errno on failure but does not clear it on success, so an old ERANGE would reject a
  // good number.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // "12 " is accepted as 12, while "12a" fails here and leaves *out untouched.
  if (*end != 0) return false;
  *out = v;
  return true;
}

bool ParseFloat(const char* text, float* out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(text, &end);
  // strtof also reads "inf" and "nan"; the finite check keeps them out of the hint's fields.
  if (end == text || errno == ERANGE || !std::isfinite(v)) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != 0) return false;
  *out = v;
  return true;
}

// Draws lo..hi until the drawn bit is allowed; bits must allow one of them.
int DrawAllowed(uint8_t bits, int hi) {
  // Without an allowed bit in 0..hi the loop below would never end, so 0 is returned. For hi = 2
  // the mask is 7. With bits 5, a drawn 1 is thrown away and only 0 or 2 comes out.
  if ((bits & ((1u << (hi + 1)) - 1u)) == 0) return 0;
  for (;;) {
    const int v = AIUtil::GetRandomInt(0, hi);
    if (bits & (1u << v)) return v;
  }
}

}  // namespace

// The kind indexes the table unchecked; the derived classes each pass a constant.
BaseHint::BaseHint(Kind kind, const VekMatrix& matrix, uint32_t nameHash)
    : TreeGridObject(kTypeOfKind[kind]),
      mMatrix(matrix),
      mNameHash(nameHash),
      mKind(kind),
      mType(kTypeOfKind[kind]) {}

BaseHint::BaseHint() : TreeGridObject(kTypeSnipe), mNameHash(0), mKind(kSnipe), mType(kTypeSnipe) {
  mMatrix.Reset();
}

// A pool already built is left alone, and a count set beforehand is kept.
void BaseHint::InitPool() {
  if (gPool.IsBuilt()) return;
  gPool.SetBlockSize(uint32_t(kBlockSize));
  if (gPool.GetCount() == 0) gPool.SetCount(kPoolBlocks);
}

void BaseHint::ResetPool() { gPool.Reset(); }

int BaseHint::FreeBlocks() {
  // A count a script set may be any 32-bit number: the difference is taken unsigned and held
  // to what an int says, so a huge count means room, never none.
  const uint32_t count = gPool.GetCount();
  const uint32_t inUse = gPool.GetInUse();
  // The comparison avoids unsigned wrap-around: 5 in use of a count of 3 gives 0, not 4294967294.
  const uint32_t free = inUse < count ? count - inUse : 0u;
  return free > uint32_t(INT32_MAX) ? INT32_MAX : int(free);
}

BaseHint* BaseHint::Create(Kind kind, const VekMatrix& matrix, uint32_t nameHash) {
  if (FreeBlocks() <= 0) return nullptr;
  switch (kind) {
    case kSnipe: return Make<SnipeHint>(matrix, nameHash);
    case kPatrol: return Make<PatrolHint>(matrix, nameHash);
    case kCover: return Make<CoverHint>(matrix, nameHash);
    case kJetJump: return Make<JetJumpHint>(matrix, nameHash);
    case kMinefield: return Make<MinefieldHint>(matrix, nameHash);
    case kLand: return Make<LandHint>(matrix, nameHash);
  }
  return nullptr;
}

// The destructor must run before the block goes back, and it is virtual, so the derived kind is
// ended properly. The pointer must have come from this pool.
void BaseHint::Destroy(BaseHint* hint) {
  if (hint == nullptr) return;
  hint->~BaseHint();
  gPool.Free(hint);
}

BaseHint* BaseHint::Clone(const VekVector3& position, const VekVector3& direction) const {
  // Builds axes with z along the direction and x level: direction (0,0,1) gives x = (1,0,0) and y
  // = (0,1,0).
  const VekVector3 z = AIUtil::GetSafeNormal(direction);
  const VekVector3 x = AIUtil::GetSafeNormal(CrossProduct(VekVector3{0.0f, 1.0f, 0.0f}, z));
  const VekVector3 y = CrossProduct(z, x);
  BaseHint* copy = Create(mKind, VekMatrix(x, y, z, position), mNameHash);
  if (copy == nullptr) return nullptr;
  // The next link is not copied: the copy would point into a ring it is not part of, and Reserve's
  // walk from it would never come back to its start. The meta flag is copied, so a clone of a meta
  // hint reports itself as meta too.
  copy->mMode = mMode;
  copy->mPrimaryStance = mPrimaryStance;
  copy->mSecondaryStance = mSecondaryStance;
  copy->mSidestep = mSidestep;
  copy->mPost = mPost;
  copy->mMeta = mMeta;
  copy->mMetaRadius = mMetaRadius;
  copy->mReservation = mReservation;
  return copy;
}

// Cases that fail to parse break out to the shared warning at the end; the others return.
void BaseHint::SetProperty(uint32_t nameHash, const char* value) {
  long n = 0;
  switch (nameHash) {
    case kKeyPrimaryStance:
      if (!ParseInt(value, &n)) break;
      // Zero or a negative number keeps the current stance. 5 allows stances 0 and 2; 8 has none
      // of the three bits and becomes 1.
      if (n > 0) {
        // Only the three stance bits mean anything; a value allowing none would leave the
        // stance draws nothing to find.
        mPrimaryStance = uint8_t(n & 7);
        if (mPrimaryStance == 0) {
          VEK_WARN("hint primary stance %ld allows no stance: standing", n);
          mPrimaryStance = 1;
        }
      }
      return;
    case kKeySecondaryStance:
      if (!ParseInt(value, &n)) break;
      // One number packs two masks: the low three bits are stances, the next two side steps. 13
      // gives stances 5 and side step 1; 24 sets side step 3 and leaves the stances as they were.
      if ((n & 7) != 0) mSecondaryStance = uint8_t(n & 7);
      mSidestep = uint8_t((n >> 3) & 3);
      return;
    case kKeyCommandPost:
      // An empty name keeps the present link, whereas a name looked up without a post manager
      // clears it.
      if (value == nullptr || value[0] == 0) return;
      mPost = CommandPostManager::sInstance != nullptr
                  ? CommandPostManager::sInstance->FindPost(value)
                  : nullptr;
      return;
    case kKeyRegionRadius: {
      float r = 0.0f;
      if (!ParseFloat(value, &r)) break;
      mMetaRadius = r;
      if (r > 0.0f) mMeta = true;
      return;
    }
    case kKeyMode:
      if (!ParseInt(value, &n)) break;
      // Mode 3 is stored as 0; other values are kept as given.
      mMode = n == 3 ? 0 : int32_t(n);
      return;
    default:
      return;
  }
  VEK_WARN("hint property 0x%08X: malformed number \"%s\" ignored", nameHash,
           value != nullptr ? value : "");
}

// Starts with this hint and follows the links until they end or return here, so a lone hint is
// handled once. Links must do one or the other, or the walk does not stop. It is const because the
// reservation is mutable, letting holders of const hints reserve them.
void BaseHint::Reserve(const GameObject* object) const {
  const BaseHint* h = this;
  do {
    h->mReservation.Reserve(object);
    h = h->mNext;
  } while (h != nullptr && h != this);
}

void BaseHint::Unreserve(const GameObject* object) const {
  const BaseHint* h = this;
  do {
    h->mReservation.Unreserve(object);
    h = h->mNext;
  } while (h != nullptr && h != this);
}

// The object is ignored and 0 is passed on in its place; ring neighbours keep their own delay.
void BaseHint::SetReserveDelay(const GameObject*, float delay) const {
  mReservation.SetReserveDelay(0, delay);
}

bool BaseHint::IsReserved(int team) const { return mReservation.IsReserved(team); }

int BaseHint::GetRandomPrimaryStance() const { return DrawAllowed(mPrimaryStance, 2); }
int BaseHint::GetRandomSecondaryStance() const { return DrawAllowed(mSecondaryStance, 2); }
// With no side step allowed this gives 0, which is also a valid direction, so HasSidestep has to
// be asked first.
int BaseHint::GetRandomSidestep() const { return DrawAllowed(mSidestep, 1); }

// The carrier is checked on each call, so the answer can change while the link stays. A post
// without a carrier gives null as well.
const CommandPost* PostHint::GetCommandPost() const {
  const CommandPost* post = GetLinkedPost();
  if (post == nullptr) return nullptr;
  const GameObject* carrier = post->GetCarrier();
  return carrier != nullptr && carrier->IsAlive() ? post : nullptr;
}
