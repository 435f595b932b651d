#pragma once
// NetSendList: which objects an update to one destination carries, and in what order. Candidates
// near the destination's view are scored by horizontal distance (behind counts three times,
// sideways twice) times a weight by kind and use; the 32 lowest keys stay, ties in order of
// arrival. A second local view's list is interleaved with the first, an object in both keeping
// its better rank; command-post carriers are always added; what an object depends on (pilots,
// passengers) is placed ahead of it; at most 63 entries remain. Objects whose records did not
// fit climb to positions 6 and 8 after more than three updates, taking what they depend on along
// ahead of them. Lives for one objects-block write; main thread only.

#include <cstdint>
#include <functional>

#include "core/VekVector3.h"

class GameObject;

class NetSendList {
 public:
  static constexpr int kScored = 32;
  static constexpr int kMaxSend = 63;
  static constexpr int kCapacity = 256;
  static constexpr float kRadius = 400.0f;  // candidates within this of the view centre

  // Whether an object counts as idle. The default: no seat piloted, and at least a second of
  // mission time since the object's time stamp (GameObject::GetCreationTime).
  using IdleTest = bool (*)(const GameObject* object);

  explicit NetSendList(IdleTest idle = nullptr);

  // Starts the list of a view: its centre and its axis (forward is the axis without height).
  void BeginView(const VekVector3& center, const VekVector3& axis);
  // Sets the first view's list aside and starts the second local player's.
  void BeginSecondView(const VekVector3& center, const VekVector3& axis);
  // Scores the object and inserts it; objects of kinds never sent, or too far for their kind,
  // are left out.
  void AddSend(GameObject* object);
  // The key AddSend would give the object; negative when it is not sent.
  float Key(const GameObject* object) const;
  // Merges the views, appends the carriers (in post order), places dependencies ahead of their
  // objects and caps the list at 63.
  void Finish(const GameObject* const* carriers, int carrierCount);
  // Inserts object before position index unless it is among the first index entries already;
  // later copies are cleared; what the object depends on is placed ahead of it in turn.
  void AddSendBefore(GameObject* object, int index);
  // Starts from a finished send order (the objects block promotes within it).
  void Assign(GameObject* const* list, int count);
  // Moves the first entry from p on whose age is the largest (and above 3) to p, for p = 6
  // then 8 (the second pass only when the first moved one); what the moved entry depends on
  // is placed ahead of it again, so a client never reads a vehicle before its new pilot.
  // ageOf answers -1 for an entry without a slot.
  void Promote(const std::function<int(const GameObject*)>& ageOf);

  int Count() const { return mCount; }
  GameObject* At(int i) const { return i >= 0 && i < mCount ? mList[i] : nullptr; }

  // The byte budget of the object records: 800, 1600 on a LAN, 0 under comm problems.
  static int ByteBudget(bool lan, bool commProblems);

 private:
  void Squeeze(int keep);
  static void AddSendBeforeCurrent(GameObject* object, int index);

  IdleTest mIdle;
  GameObject* mList[kCapacity] = {};
  float mScores[kScored] = {};
  int mCount = 0;
  int mFirstCount = 0;
  bool mGuest = false;
  VekVector3 mCenter{0.0f, 0.0f, 0.0f};
  VekVector3 mFront{0.0f, 0.0f, 1.0f};
  static NetSendList* sCurrent;  // the list the dependency hooks insert into
};

// The net level of detail of soldier records in one update: the destination's own soldier and
// the first three others near the point 20 units ahead of the view travel at full precision.
class NetSoldierLod {
 public:
  static constexpr int kMaxNear = 3;
  static constexpr float kNearSquared = 625.0f;  // within 25, horizontally
  explicit NetSoldierLod(const VekVector3& frontPoint) : mFront(frontPoint) {}
  int Level(bool destinationsOwn, const VekVector3& position);

 private:
  VekVector3 mFront;
  int mNearCount = 0;
};
