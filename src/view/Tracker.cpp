/*
 * Keeps a two-way link between a player's record and the object it follows: mFollowed and mTracker
 * are changed together, so an object has at most one record. GetTracker picks records from the
 * array sInstances points at, which EnterClient and LeaveClient switch. The new link is in place
 * before the camera manager is told. An object's destructor cuts both directions, so no record is
 * left pointing at a dead object.
 */
#include "view/Tracker.h"

#include "render/SKRenderer.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/FirstPerson.h"
#include "view/FirstPersonHooks.h"
#include "view/Trackable.h"

namespace {

Tracker sHostInstances[Tracker::kMaxPlayers];
Tracker sClientInstances[Tracker::kMaxPlayers];
Tracker* sInstances = sHostInstances;

// The record's first-person state as it would be with that object followed.
bool FirstPersonWith(const Trackable* object, bool wish) {
  // With nothing followed the mode counts as 0, so the wish alone decides.
  const int mode = object ? object->GetFirstPersonMode() : 0;
  if (mode == 2) return true;
  if (mode == 1) return false;
  return wish;
}

}  // namespace

Tracker* Tracker::GetTracker(int player) {
  return player >= 0 && player < kMaxPlayers ? &sInstances[player] : nullptr;
}

int Tracker::GetPlayer() const {
  // Only the address tells which array holds the record, so a client record finds its slot even
  // while the host array is current: &sClientInstances[7] gives 7.
  const Tracker* base = this >= sClientInstances && this < sClientInstances + kMaxPlayers
                            ? sClientInstances
                            : sHostInstances;
  return static_cast<int>(this - base);
}

bool Tracker::IsFirstPerson() const { return FirstPersonWith(mFollowed, mWish); }

void Tracker::SetTrackable(Trackable* object, int player) {
  Tracker* record = GetTracker(player);
  if (record == nullptr) return;
  if (Trackable* old = record->mFollowed) {
    // Must run while mFollowed is still the old object, because that object's mode takes part in
    // the answer.
    if (record->IsFirstPerson()) old->SetFirstPersonView(player, false);
    old->mTracker = nullptr;
  }
  // An object followed by another record moves to this one; the other lets go.
  if (object != nullptr && object->mTracker != nullptr && object->mTracker != record) {
    object->mTracker->mFollowed = nullptr;
  }
  record->mFollowed = object;
  if (object != nullptr) object->mTracker = record;
  const int view = CameraHooks::JoystickIndex(player);
  if (view >= 0 && CameraHooks::DisplayingWorld()) CameraManager::Instance().Chase(object, view);
  // The wish survives a change from one object to the next, so the new one opens in first person
  // at once unless its mode is 1; here only a null object forgets it.
  if (object == nullptr) record->mWish = false;
  if (object != nullptr && record->IsFirstPerson()) object->SetFirstPersonView(player, true);
}

void Tracker::SetDeathTrackable(Trackable* object, int player, Character* killer) {
  Tracker* record = GetTracker(player);
  if (record == nullptr) return;
  if (record->mFollowed != nullptr) record->mFollowed->mTracker = nullptr;
  if (object != nullptr && object->mTracker != nullptr && object->mTracker != record) {
    object->mTracker->mFollowed = nullptr;
  }
  record->mFollowed = object;
  if (object != nullptr) object->mTracker = record;
  const int view = CameraHooks::JoystickIndex(player);
  if (view >= 0 && CameraHooks::DisplayingWorld()) {
    CameraManager::Instance().TrackDeath(object, view, killer);
  }
}

void Tracker::RemoveTrackable(Trackable* object) {
  if (object == nullptr) return;
  int count = CameraHooks::PlayerCount();
  // Keeps the loop inside the 50-record array whatever count the hook gives.
  if (count > kMaxPlayers) count = kMaxPlayers;
  for (int i = 0; i < count; ++i) {
    if (sInstances[i].mFollowed == object) sInstances[i].mFollowed = nullptr;
  }
  // A record beyond the players counted (or of the other world) must not keep a dangling link.
  if (object->mTracker != nullptr && object->mTracker->mFollowed == object) {
    object->mTracker->mFollowed = nullptr;
  }
  object->mTracker = nullptr;
}

void Tracker::SetFirstPersonView(int player, bool on) {
  Tracker* record = GetTracker(player);
  if (record == nullptr) return;
  const int mode = record->mFollowed ? record->mFollowed->GetFirstPersonMode() : 0;
  // A forced mode drops the request before the wish is stored, so the earlier wish applies again
  // once an object without a forced mode is followed.
  if (mode == 1 || mode == 2) return;
  if (on && !FirstPersonHooks::Enabled()) return;  // a mission without first person
  record->mWish = on;
  if (record->mFollowed != nullptr) record->mFollowed->SetFirstPersonView(player, on);
}

void Tracker::EnterClient() { sInstances = sClientInstances; }
void Tracker::LeaveClient() { sInstances = sHostInstances; }

void Tracker::Cleanup() {
  for (Tracker* records : {sHostInstances, sClientInstances}) {
    for (int i = 0; i < kMaxPlayers; ++i) {
      Tracker& record = records[i];
      // The object's link goes too, so that a later destruction finds nothing to undo.
      if (record.mFollowed != nullptr && record.mFollowed->mTracker == &record) {
        record.mFollowed->mTracker = nullptr;
      }
      record = Tracker{};
    }
  }
}

Trackable::~Trackable() {
  // The derived part is already destroyed here, so this relies on RemoveTrackable touching only
  // the links and calling no virtual method of the object.
  if (mTracker != nullptr) Tracker::RemoveTrackable(this);
  CameraManager::Instance().ForgetTrackable(this);
}

void Trackable::Track(int player) { Tracker::SetTrackable(this, player); }

void Trackable::TrackDeath(int player, Character* killer) {
  Tracker::SetDeathTrackable(this, player, killer);
}

void Trackable::SetFirstPersonView(int player, bool on) {
  if (!CameraHooks::DisplayingWorld()) return;
  const int view = CameraHooks::JoystickIndex(player);
  if (view >= 0) FirstPerson::Activate(static_cast<unsigned int>(view), on);
}

bool Trackable::IsFirstPersonView() const {
  return mTracker != nullptr && mTracker->IsFirstPerson();
}

bool Trackable::RenderTrackable(unsigned int player) const {
  if (mTracker == nullptr || !mTracker->IsFirstPerson()) return true;
  const int view = CameraHooks::JoystickIndex(static_cast<int>(player));
  // A player shown in view 1 has the body skipped while viewport 1 draws and drawn while viewport
  // 0 does; a negative view never hides it.
  return view < 0 || SKRenderer::GetCurrentViewport() != static_cast<uint32_t>(view);
}
