#include "view/Tracker.h"

#include "view/Trackable.h"

namespace {

Tracker sTrackers[Tracker::kMaxPlayers];

}  // namespace

Tracker* Tracker::GetTracker(int player) {
  return player >= 0 && player < kMaxPlayers ? &sTrackers[player] : nullptr;
}

int Tracker::GetPlayer() const { return static_cast<int>(this - sTrackers); }

void Tracker::SetFirstPersonView(int player, bool on) {
  Tracker* tracker = GetTracker(player);
  if (tracker == nullptr) return;
  tracker->mWish = on;
  const int mode = tracker->mFollowed ? tracker->mFollowed->GetFirstPersonMode() : 0;
  if (mode != 1 && mode != 2) tracker->mFirstPerson = on;
}

void Tracker::Cleanup() {
  for (Tracker& tracker : sTrackers) {
    if (tracker.mFollowed != nullptr) tracker.mFollowed->mTracker = nullptr;
    tracker = Tracker{};
  }
}

Trackable::~Trackable() {
  if (mTracker != nullptr && mTracker->mFollowed == this) mTracker->mFollowed = nullptr;
}

void Trackable::Track(int player) {
  Tracker* tracker = Tracker::GetTracker(player);
  if (tracker == nullptr || tracker->mFollowed == this) return;
  if (tracker->mFollowed != nullptr) tracker->mFollowed->mTracker = nullptr;
  if (mTracker != nullptr) mTracker->mFollowed = nullptr;
  tracker->mFollowed = this;
  mTracker = tracker;
  const int mode = GetFirstPersonMode();
  tracker->mFirstPerson = mode == 2 || (mode != 1 && tracker->mWish);
}

bool Trackable::IsFirstPersonView() const {
  if (mTracker == nullptr) return false;
  const int mode = GetFirstPersonMode();
  if (mode == 2) return true;
  if (mode == 1) return false;
  return mTracker->mFirstPerson;
}

bool Trackable::RenderTrackable(unsigned int) const { return !IsFirstPersonView(); }
