/*
 * Ranks the objects near a view and turns the ranking into a send order. BeginView fixes the
 * centre and front that Key measures from, and AddSend keeps mList and mScores sorted side by
 * side. Finish then merges, appends and expands mList without moving mScores, so AddSend needs a
 * new BeginView afterwards. Objects name their dependencies through a callback that carries no
 * list, so it finds the one to insert into in sCurrent.
 */
#include "net/game/NetSendList.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/VekMatrix.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"

NetSendList* NetSendList::sCurrent = nullptr;

namespace {

// Idle: no seat piloted, and a second of mission time since the object's time stamp (built,
// or a building destroyed or respawned).
bool IdleObject(const GameObject* object) {
  for (const Controllable* seat : object->GetControllables()) {
    if (seat->GetPilot() != nullptr) return false;
  }
  return GameHooks::MissionTime() - object->GetCreationTime() >= 1.0f;
}

// The weight rule of an entity type: whether it is sent and by how much its key grows.
enum class Rule { kNever, kFarDoubles, kVehicle, kNearOnly, kBuilding };
// An unlisted type falls to kNever, which only keeps it out of AddSend; AddSendBefore inserts what
// it is given without asking the rule.
Rule RuleOf(int type) {
  switch (type) {
    case 1: case 4: case 5: case 6: return Rule::kFarDoubles;
    case 2: case 3: case 7: case 12: case 13: return Rule::kVehicle;
    case 8: case 9: case 11: case 18: return Rule::kNearOnly;
    case 10: case 14: case 17: return Rule::kBuilding;
    default: return Rule::kNever;
  }
}

}  // namespace

NetSendList::NetSendList(IdleTest idle) : mIdle(idle ? idle : IdleObject) {}

void NetSendList::BeginView(const VekVector3& center, const VekVector3& axis) {
  mCenter = center;
  VekVector3 front{axis.x, 0.0f, axis.z};
  const float length = std::sqrt(front.x * front.x + front.z * front.z);
  // A vertical axis has no horizontal length, so +z replaces a division by zero. An axis of (3, 9,
  // 4) gives (0.6, 0, 0.8).
  mFront = length > 0.0f ? VekVector3{front.x / length, 0.0f, front.z / length}
                         : VekVector3{0.0f, 0.0f, 1.0f};
  mCount = 0;
}

void NetSendList::BeginSecondView(const VekVector3& center, const VekVector3& axis) {
  // The first view's list waits at entries 32 onward.
  std::copy(mList, mList + mCount, mList + kScored);
  // Must be taken before BeginView zeroes mCount.
  mFirstCount = mCount;
  mGuest = true;
  BeginView(center, axis);
}

float NetSendList::Key(const GameObject* object) const {
  const VekVector3& at = object->GetMatrix().GetTranslation();
  const VekVector3 d{at.x - mCenter.x, 0.0f, at.z - mCenter.z};
  const float r2 = d.x * d.x + d.z * d.z;
  float w = 1.0f;
  const int type = object->GetEntityType();
  switch (RuleOf(type)) {
    case Rule::kNever:
      return -1.0f;
    case Rule::kFarDoubles:
      if (r2 > 40000.0f) w = 2.0f;
      break;
    case Rule::kVehicle:
      w = mIdle(object) ? 2.0f : type == 2 ? 0.3f : 0.6f;
      break;
    case Rule::kNearOnly:
      if (r2 > 1225.0f) return -1.0f;
      break;
    case Rule::kBuilding:
      if (mIdle(object)) {
        if (r2 > 2500.0f) return -1.0f;
      } else if (r2 > 40000.0f) {
        w = 2.0f;
      }
      break;
  }
  float s = 0.0f;
  if (r2 > 1.0f) {
    // f runs along the front, l to either side. With the front at +z, an offset of 10 sideways and
    // 30 ahead scores 30 + 20 = 50; 30 behind instead scores 90 + 20 = 110.
    float f = d.x * mFront.x + d.z * mFront.z;
    if (f < 0.0f) f *= -3.0f;
    const float l = std::fabs(d.x * mFront.z - d.z * mFront.x);
    s = f + 2.0f * l;
  }
  return s * w;
}

void NetSendList::AddSend(GameObject* object) {
  if (object == nullptr) return;
  const float key = Key(object);
  if (key < 0.0f) return;
  int pos = 0;
  while (pos < mCount && mScores[pos] <= key) ++pos;
  // A full list stays at 32, so the shift overwrites its last entry; a key no lower than the other
  // 32 gives pos 32 and is not stored.
  if (mCount < kScored) ++mCount;
  for (int i = mCount - 1; i > pos; --i) {
    mList[i] = mList[i - 1];
    mScores[i] = mScores[i - 1];
  }
  if (pos < kScored) {
    mList[pos] = object;
    mScores[pos] = key;
  }
}

void NetSendList::Squeeze(int keep) {
  int out = 0;
  for (int i = 0; i < mCount && out < keep; ++i) {
    if (mList[i] != nullptr) mList[out++] = mList[i];
  }
  mCount = out;
}

void NetSendList::Finish(const GameObject* const* carriers, int carrierCount) {
  if (mGuest) {
    GameObject* second[kScored];
    const int secondCount = mCount;
    std::copy(mList, mList + secondCount, second);
    GameObject* first[kScored];
    std::copy(mList + kScored, mList + kScored + mFirstCount, first);
    for (int j = 0; j < secondCount; ++j) {
      for (int i = 0; i < mFirstCount; ++i) {
        if (first[i] != second[j] || first[i] == nullptr) continue;
        // At equal ranks the first view keeps the object.
        if (j < i) {
          first[i] = nullptr;  // the second view ranks it better
        } else {
          second[j] = nullptr;
        }
      }
    }
    const int pairs = std::max(mFirstCount, secondCount);
    for (int i = 0; i < pairs; ++i) {
      mList[2 * i] = i < mFirstCount ? first[i] : nullptr;
      mList[2 * i + 1] = i < secondCount ? second[i] : nullptr;
    }
    // One past the last slot used: 3 first and 1 second entries end at slot 4, and max(1, 4) + 1 =
    // 5. Two empty lists give 0.
    mCount = std::max(2 * (secondCount - 1) + 1, 2 * (mFirstCount - 1)) + 1;
    Squeeze(kMaxSend);
    mGuest = false;
  }
  NetSendList* const previous = sCurrent;
  sCurrent = this;
  for (int c = 0; c < carrierCount; ++c) {
    if (carriers[c] != nullptr && mCount < kCapacity - 1) {
      AddSendBefore(const_cast<GameObject*>(carriers[c]), mCount);
    }
  }
  // mCount can grow while this runs. A dependency inserted at i pushes its object to i + 1, where
  // the loop asks it again; the dependency is then among the earlier entries and is refused.
  for (int i = 0; i < mCount; ++i) {
    if (mList[i] != nullptr) mList[i]->AddSends(&NetSendList::AddSendBeforeCurrent, i);
  }
  sCurrent = previous;
  Squeeze(kMaxSend);
}

void NetSendList::AddSendBeforeCurrent(GameObject* object, int index) {
  if (sCurrent != nullptr) sCurrent->AddSendBefore(object, index);
}

void NetSendList::AddSendBefore(GameObject* object, int index) {
  if (object == nullptr || index < 0 || index > mCount || mCount >= kCapacity) return;
  for (int i = 0; i < index; ++i) {
    if (mList[i] == object) return;
  }
  // Runs from the end so that no entry is overwritten before it moves. Inserting C at 1 in A, B, C
  // gives A, C, B, null; the hole counts in mCount until a Squeeze.
  for (int i = mCount; i > index; --i) mList[i] = mList[i - 1] == object ? nullptr : mList[i - 1];
  mList[index] = object;
  ++mCount;
  NetSendList* const previous = sCurrent;
  sCurrent = this;
  object->AddSends(&NetSendList::AddSendBeforeCurrent, index);
  sCurrent = previous;
}

void NetSendList::Assign(GameObject* const* list, int count) {
  mCount = std::clamp(count, 0, int(kCapacity));
  std::copy(list, list + mCount, mList);
}

void NetSendList::Promote(const std::function<int(const GameObject*)>& ageOf) {
  for (int p : {6, 8}) {
    int best = -1;
    int bestAge = 3;
    for (int i = p; i < mCount; ++i) {
      const int age = mList[i] ? ageOf(mList[i]) : -1;
      // Strictly greater, so the earliest of equal ages wins: ages 0, 5, 4, 5 from position 6 pick
      // position 7.
      if (age > bestAge) {
        bestAge = age;
        best = i;
      }
    }
    if (best < 0) break;
    GameObject* const moved = mList[best];
    for (int i = best; i > p; --i) mList[i] = mList[i - 1];
    mList[p] = moved;
    // A pilot behind his promoted vehicle would be read after the seat that names him.
    NetSendList* const previous = sCurrent;
    sCurrent = this;
    moved->AddSends(&NetSendList::AddSendBeforeCurrent, p);
    sCurrent = previous;
  }
  // WriteObjects uses each entry without a null test, so cleared copies must go.
  Squeeze(kCapacity);
}

// WriteObjects compares the bytes already written with the budget before each record, so the
// record that crosses it still goes out whole.
int NetSendList::ByteBudget(bool lan, bool commProblems) {
  if (commProblems) return 0;
  return lan ? 1600 : 800;
}

int NetSoldierLod::Level(bool destinationsOwn, const VekVector3& position) {
  if (destinationsOwn) return 1;
  const float dx = position.x - mFront.x;
  const float dz = position.z - mFront.z;
  // Places go in call order. The bound is strict: offsets of 15 and 20 sum to exactly 625 and get
  // level 0.
  if (mNearCount < kMaxNear && dx * dx + dz * dz < kNearSquared) {
    ++mNearCount;
    return 1;
  }
  return 0;
}
