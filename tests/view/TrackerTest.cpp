#include "CameraFixture.h"
#include "view/FirstPersonHooks.h"

// From a soldier in first person (wish set, mode 0) to a vehicle that forces third person: the
// soldier's first person ends and the wish stays; back on the soldier it is on again.
TEST_F(CameraTest, TheFollowedObjectsModeDecidesFirstPerson) {
  Target soldier, vehicle;
  vehicle.mode = 1;
  soldier.Track(0);
  Tracker::SetFirstPersonView(0, true);
  Tracker& record = *Tracker::GetTracker(0);
  EXPECT_TRUE(record.IsFirstPerson());
  EXPECT_TRUE(soldier.IsFirstPersonView());
  EXPECT_TRUE(FirstPerson::IsActive(0));

  vehicle.Track(0);
  EXPECT_EQ(soldier.switchedOff, 1);
  EXPECT_EQ(soldier.GetTracker(), nullptr);
  EXPECT_TRUE(record.GetFirstPersonWish());
  EXPECT_FALSE(record.IsFirstPerson());
  EXPECT_FALSE(FirstPerson::IsActive(0));
  EXPECT_EQ(Manager().GetChaseCamera(0).GetFollowed(), &vehicle);
  Tracker::SetFirstPersonView(0, true);  // the class decides: nothing
  EXPECT_EQ(vehicle.switchedOn, 0);

  soldier.Track(0);
  EXPECT_EQ(soldier.switchedOn, 2);
  EXPECT_TRUE(FirstPerson::IsActive(0));

  // A class that forces first person keeps the stored wish as it is.
  Target cockpit;
  cockpit.mode = 2;
  Tracker::SetFirstPersonView(0, false);
  cockpit.Track(0);
  EXPECT_TRUE(record.IsFirstPerson());
  Tracker::SetFirstPersonView(0, false);
  Tracker::SetFirstPersonView(0, true);
  EXPECT_FALSE(record.GetFirstPersonWish());

  // Following nothing forgets the wish: the next unit starts in third person.
  soldier.Track(0);
  Tracker::SetFirstPersonView(0, true);
  EXPECT_TRUE(record.GetFirstPersonWish());
  Tracker::SetTrackable(nullptr, 0);
  EXPECT_FALSE(record.GetFirstPersonWish());
  EXPECT_EQ(Manager().GetChaseCamera(0).GetFollowed(), nullptr);
  soldier.Track(0);
  EXPECT_FALSE(soldier.IsFirstPersonView());
}

// Records are per player slot and per world; the host world of a network game moves no camera;
// players without a local view get records and no camera; negative slots are ignored.
TEST_F(CameraTest, RecordsFollowTheWorldsAndOnlyTheDisplayingWorldMovesCameras) {
  Target unit, other;
  EXPECT_EQ(Tracker::GetTracker(-1), nullptr);
  EXPECT_EQ(Tracker::GetTracker(Tracker::kMaxPlayers), nullptr);
  Tracker::SetTrackable(&unit, -1);
  EXPECT_EQ(unit.GetTracker(), nullptr);

  static bool client = false;
  CameraHooks::isNetworkPlay = [] { return true; };
  CameraHooks::isClientWorld = [] { return client; };
  unit.Track(0);
  EXPECT_EQ(Tracker::GetTracker(0)->GetFollowed(), &unit);
  EXPECT_EQ(Manager().GetChaseCamera(0).GetFollowed(), nullptr);  // host world

  Tracker::EnterClient();
  client = true;
  EXPECT_EQ(Tracker::GetTracker(0)->GetFollowed(), nullptr);  // the client's own record
  other.Track(0);
  EXPECT_EQ(Manager().GetChaseCamera(0).GetFollowed(), &other);
  EXPECT_EQ(Tracker::GetTracker(0)->GetPlayer(), 0);
  Tracker::LeaveClient();
  client = false;
  EXPECT_EQ(Tracker::GetTracker(0)->GetFollowed(), &unit);

  CameraHooks::isNetworkPlay = nullptr;
  Target remote;
  remote.Track(7);  // no local view
  EXPECT_EQ(Tracker::GetTracker(7)->GetFollowed(), &remote);
  EXPECT_EQ(Tracker::GetTracker(7)->GetPlayer(), 7);
  EXPECT_EQ(Manager().GetChaseCamera(0).GetFollowed(), &other);

  // The end of a state clears every record of both worlds and the objects' links.
  Tracker::Cleanup();
  EXPECT_EQ(unit.GetTracker(), nullptr);
  EXPECT_EQ(other.GetTracker(), nullptr);
  Tracker::EnterClient();
  EXPECT_EQ(Tracker::GetTracker(0)->GetFollowed(), nullptr);
  Tracker::LeaveClient();
}

// In split screen the soldier of player 0 in first person is hidden in view 0 and drawn in
// view 1; a destroyed object leaves no record pointing at it.
TEST_F(CameraTest, AFirstPersonBodyIsHiddenOnlyInItsOwnView) {
  Manager().SetNumCameras(2);
  Target a;
  a.Track(0);
  EXPECT_TRUE(a.RenderTrackable(0));
  Tracker::SetFirstPersonView(0, true);
  SKRenderer::SetCurrentViewport(0);
  EXPECT_FALSE(a.RenderTrackable(0));
  SKRenderer::SetCurrentViewport(1);
  EXPECT_TRUE(a.RenderTrackable(0));
  {
    Target b;
    b.Track(1);
    EXPECT_EQ(Manager().GetChaseCamera(1).GetFollowed(), &b);
  }
  EXPECT_EQ(Tracker::GetTracker(1)->GetFollowed(), nullptr);
  EXPECT_EQ(Manager().GetChaseCamera(1).GetFollowed(), nullptr);
}

// In a mission without first person the view button changes nothing.
TEST_F(CameraTest, WithoutFirstPersonTheWishIsRefused) {
  Target soldier;
  soldier.Track(0);
  FirstPersonHooks::firstPersonEnabled = [] { return false; };
  Tracker::SetFirstPersonView(0, true);
  FirstPersonHooks::Reset();
  EXPECT_FALSE(Tracker::GetTracker(0)->IsFirstPerson());
  EXPECT_EQ(soldier.switchedOn, 0);
  EXPECT_FALSE(FirstPerson::IsActive(0));
}
