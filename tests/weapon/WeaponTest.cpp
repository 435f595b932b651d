#include "weapon/Weapon.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/PerformanceTimer.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "render/VuvModel.h"
#include "support/LogCapture.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

// A weapon kind for the state machine: one shot per update while the trigger is down and the
// weapon is loaded and cool.
class ShotWeapon : public Weapon {
 public:
  using Weapon::Weapon;
  bool Update(float dt) override {
    mShotThisUpdate = false;
    return Weapon::Update(dt);
  }
  int shots = 0;

 protected:
  bool CheckFire() override { return Trigger() > 0 && GetNumBullets() > 0 && !mOverheated; }
  void EnterFire() override {
    Weapon::EnterFire();
    mClipFill -= mCurClass->clipPerShot;
    mHeat += mCurClass->heatPerShot;
    mShotThisUpdate = true;
    ++shots;
  }
  bool FireDone() override { return !mShotThisUpdate; }

 private:
  bool mShotThisUpdate = false;
};

// A kind that enters a fire state that is done at once while the trigger stays down.
class BouncingWeapon : public Weapon {
 public:
  using Weapon::Weapon;

 protected:
  bool CheckFire() override { return true; }
};

class ShotWeaponClass : public WeaponClass {
 public:
  using WeaponClass::WeaponClass;
  Weapon* Build(const WeaponDesc& desc) override { return new ShotWeapon(this, desc); }
};

class WeaponStates : public ::testing::Test {
 protected:
  void SetUp() override {
    WeaponClass::UnlinkAll();
    mRifle = new ShotWeaponClass("WeaponCannonClass", VekHash("rifle").Get());
    mRifle->SetProperty(0x7BFF9EC9, "30");  // RoundsPerClip
    mRifle->fireEmptySound.SetID("click");
  }
  void TearDown() override {
    Thread::Reset();
    MemoryPool::DestroyAll();
    WeaponClass::UnlinkAll();
    GameHooks::Reset();
  }
  ShotWeapon* Arm(ArmedObject& unit, int clips) {
    auto* w = static_cast<ShotWeapon*>(unit.position.Arm(*mRifle, clips));
    w->Select();
    return w;
  }
  // Holds the trigger through the 30 rounds of the clip, lets go, and waits out the reload
  // (0.6 s): the weapon reloads from its store and is idle with a full clip again.
  static void FireTheClipAndReload(ArmedObject& unit, ShotWeapon* w) {
    unit.position.trigger = 2;
    for (int i = 0; i < 30; ++i) w->Update(0.0f);
    EXPECT_EQ(w->shots, 30);
    EXPECT_EQ(w->GetNumBullets(), 0);
    unit.position.trigger = -2;
    w->Update(0.1f);
    EXPECT_EQ(w->GetState(), Weapon::kReload);
    for (int i = 0; i < 6; ++i) w->Update(0.1f);
    EXPECT_EQ(w->GetState(), Weapon::kIdle);
    EXPECT_EQ(w->GetNumBullets(), 30);
  }
  ShotWeaponClass* mRifle = nullptr;
};

TEST_F(WeaponStates, FourClipsOfThirtyFireReloadAndRefill) {
  ArmedObject unit;
  ShotWeapon* w = Arm(unit, 4);
  EXPECT_EQ(w->GetNumBullets(), 30);
  EXPECT_EQ(w->GetNumReserveBullets(), 90);
  FireTheClipAndReload(unit, w);
  EXPECT_EQ(w->GetNumReserveBullets(), 60);
}

// A store of clips whose rounds are more than an int counts reads as unlimited, never as a
// wrapped negative count: the emptied clip reloads, and the weapon is not taken for empty.
TEST_F(WeaponStates, AStoreBeyondAnIntsCountReloads) {
  ArmedObject unit;
  ShotWeapon* w = Arm(unit, 2000000000);  // 30 rounds a clip: 6e10 rounds
  EXPECT_EQ(w->GetNumBullets(), 30);
  EXPECT_EQ(w->GetNumReserveBullets(), Weapon::kUnlimitedRounds);
  EXPECT_EQ(w->GetTotalNumBullets(), Weapon::kUnlimitedRounds);
  FireTheClipAndReload(unit, w);
}

TEST_F(WeaponStates, ReloadAccounting) {
  struct Case {
    const char* name;
    int clips;
    float fill, reserve;          // set before the reload
    bool player, unlimitedAmmo;   // owner and console variable
    float wantFill, wantReserve;  // after it
  };
  const Case cases[] = {
      {"half clip goes back, one clip comes out", 4, 0.5f, 3.0f, false, false, 1.0f, 2.5f},
      {"a reserve of half a clip", 4, 0.0f, 0.5f, false, false, 0.5f, 0.0f},
      {"unlimited reserve refills", WeaponDesc::kUnlimitedClips, 0.0f, Weapon::kUnlimitedReserve,
       false, false, 1.0f, Weapon::kUnlimitedReserve},
      {"unlimitedammo for a player", 4, 0.5f, 3.0f, true, true, 1.0f, 3.0f},
      {"unlimitedammo is not the AI's", 4, 0.5f, 3.0f, false, true, 1.0f, 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static bool sUnlimited;
    sUnlimited = c.unlimitedAmmo;
    GameHooks::isUnlimitedAmmo = [] { return sUnlimited; };
    ArmedObject unit(c.player ? 0 : -1);
    ShotWeapon* w = Arm(unit, c.clips);
    w->SetClipFill(c.fill);
    w->SetReserveClips(c.reserve);
    unit.position.reload = 1;
    w->Update(0.1f);
    unit.position.reload = 0;
    ASSERT_EQ(w->GetState(), Weapon::kReload);
    for (int i = 0; i < 7; ++i) w->Update(0.1f);
    EXPECT_EQ(w->GetState(), Weapon::kIdle);
    EXPECT_FLOAT_EQ(w->GetClipFill(), c.wantFill);
    EXPECT_FLOAT_EQ(w->GetReserveClips(), c.wantReserve);
  }
}

TEST_F(WeaponStates, UnlimitedClipNeverReloadsAndEmptyWaits) {
  mRifle->SetProperty(0x7BFF9EC9, "0");
  ArmedObject unit;
  ShotWeapon* w = Arm(unit, 1);
  unit.position.trigger = 2;
  for (int i = 0; i < 50; ++i) w->Update(0.1f);
  EXPECT_EQ(w->shots, 50);
  EXPECT_EQ(w->GetNumBullets(), Weapon::kUnlimitedRounds);

  // One clip and no reserve: empty after it, and it stays empty.
  mRifle->SetProperty(0x7BFF9EC9, "2");
  ShotWeapon* last = Arm(unit, 1);
  for (int i = 0; i < 4; ++i) last->Update(0.1f);
  EXPECT_EQ(last->shots, 2);
  EXPECT_EQ(last->GetState(), Weapon::kEmpty);
}

TEST_F(WeaponStates, HeatOverheatsAndRecovers) {
  mRifle->heatPerShot = 0.3f;
  mRifle->heatRecoverRate = 0.5f;
  mRifle->heatThreshold = 0.2f;
  mRifle->overheatSound.SetID("hiss");
  mRifle->overheatSoundPitch = 0.5f;
  ArmedObject unit;
  ShotWeapon* w = Arm(unit, 4);
  unit.position.trigger = 2;
  for (int i = 0; i < 4; ++i) w->Update(0.0f);
  EXPECT_FLOAT_EQ(w->GetHeat(), 1.2f);
  w->Update(0.0f);
  EXPECT_TRUE(w->IsOverheated());
  EXPECT_EQ(w->GetState(), Weapon::kOverheated);
  const float r0 = 0.2f / 1.2f;  // overheated at 0.5, then the same update eases it by the heat
  EXPECT_NEAR(w->GetSoundSlot(Weapon::kSlotMain).GetPitch(), (1.0f - r0) * 0.5f + r0, 1e-5f);
  w->Update(1.0f);  // heat 0.7: still hot, no shot
  EXPECT_EQ(w->shots, 4);
  // The overheat sound's pitch: ((1 - r) x 0.5 + r) with r = threshold / heat.
  const float r = 0.2f / 0.7f;
  EXPECT_NEAR(w->GetSoundSlot(Weapon::kSlotMain).GetPitch(), (1.0f - r) * 0.5f + r, 1e-5f);
  EXPECT_EQ(w->GetState(), Weapon::kOverheated);
  w->Update(1.1f);  // heat 0.15: cool again
  EXPECT_FALSE(w->IsOverheated());
  EXPECT_EQ(w->GetState(), Weapon::kIdle);
  EXPECT_EQ(w->shots, 4);
  w->Update(0.0f);
  EXPECT_EQ(w->shots, 5);
}

TEST_F(WeaponStates, TheEmptyClickIsForPlayersOnly) {
  for (int player : {0, -1}) {
    ArmedObject unit(player);
    ShotWeapon* w = Arm(unit, 4);
    w->SetHeat(2.0f);
    w->Update(0.0f);
    ASSERT_EQ(w->GetState(), Weapon::kOverheated);
    unit.position.trigger = 1;
    w->Update(0.0f);
    EXPECT_EQ(w->GetSoundSlot(Weapon::kSlotShot).GetPlayingID() != 0, player == 0) << player;
  }
}

TEST_F(WeaponStates, DeselectDuringReloadStartsItOver) {
  ArmedObject unit;
  ShotWeapon* w = Arm(unit, 4);
  w->SetClipFill(0.0f);
  w->Update(0.1f);
  w->Update(0.3f);
  ASSERT_EQ(w->GetState(), Weapon::kReload);
  EXPECT_GT(w->GetStateTimer(), 0.0f);
  w->Deselect();
  EXPECT_EQ(w->GetStateTimer(), 0.0f);
  w->Update(0.3f);  // not selected: no progress is finished
  w->Select();
  EXPECT_EQ(w->GetState(), Weapon::kReload);
}

TEST_F(WeaponStates, SkipCarriesOnlyTheLastSkippedTurn) {
  ArmedObject unit;  // an AI's unit
  ShotWeapon* w = Arm(unit, 4);
  w->SetClipFill(0.0f);
  w->Update(0.0f);
  ASSERT_EQ(w->GetState(), Weapon::kReload);
  w->SetSkip(true);
  w->Update(0.1f);
  w->Update(0.2f);
  EXPECT_EQ(w->GetStateTimer(), 0.0f);
  w->SetSkip(false);
  w->Update(0.1f);
  EXPECT_FLOAT_EQ(w->GetStateTimer(), 0.3f);

  // A player's weapon ignores the throttle.
  ArmedObject player(0);
  ShotWeapon* p = Arm(player, 4);
  p->SetClipFill(0.0f);
  p->Update(0.0f);
  p->SetSkip(true);
  p->Update(0.1f);
  EXPECT_FLOAT_EQ(p->GetStateTimer(), 0.1f);
}

// The "Weapon Update" timer measures each turn a weapon is updated in the turn's task pass, not
// the turns the skip throttle leaves out of an AI's weapon.
TEST_F(WeaponStates, TheWeaponTimerMeasuresItsTurns) {
  const PerformanceTimer* timer = PerformanceTimer::Find("Weapon Update");
  ASSERT_NE(timer, nullptr);
  ArmedObject bot;
  ShotWeapon* w = Arm(bot, 4);
  ArmedObject player(0);
  ShotWeapon* p = Arm(player, 4);
  const int before = timer->CallCount();
  Thread::UpdateAll(0.1f, false, false);
  w->SetSkip(true);
  p->SetSkip(true);  // a player's weapon ignores the throttle
  Thread::UpdateAll(0.1f, false, false);
  Thread::UpdateAll(0.1f, false, false);
  EXPECT_EQ(timer->CallCount() - before, 2 + 1 + 1);
}

TEST_F(WeaponStates, ABouncingKindIsStoppedWithAWarning) {
  LogCapture log;
  WeaponDesc desc;
  BouncingWeapon w(mRifle, desc);
  w.Select();
  w.Update(0.1f);
  EXPECT_TRUE(log.Contains("state changes"));
  EXPECT_EQ(log.Count(), 1u);
}

}  // namespace

namespace {

TEST_F(WeaponStates, ZoomStepsAndContinuousZoom) {
  struct Case {
    const char* name;
    float levels[2], factors[2], rate;
    bool presses[3];  // the zoomed flags after three presses
  };
  const Case cases[] = {
      {"two levels", {2, 4}, {2, 4}, 0, {true, true, false}},
      {"equal levels", {2, 2}, {2, 2}, 0, {true, false, true}},
      {"continuous", {1, 4}, {1, 4}, 1, {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WeaponClass* d = mRifle->Derive(VekHash(c.name).Get());
    for (int i = 0; i < 2; ++i) {
      d->zoomLevels[i] = c.levels[i];
      d->zoomTurnFactors[i] = c.factors[i];
    }
    d->zoomRate = c.rate;
    ArmedObject unit;
    Weapon* w = unit.position.Arm(*d, 1);
    bool zoomed = false;
    for (bool want : c.presses) {
      zoomed = w->CycleZoom(zoomed);
      EXPECT_EQ(zoomed, want);
    }
  }
  // Levels 1 and 4, factors 1 and 4: at zoom 4 the factor is 1 + 1 x 4.
  WeaponClass* d = mRifle->Derive(VekHash("scope").Get());
  d->zoomLevels[1] = 4.0f;
  d->zoomTurnFactors[1] = 4.0f;
  d->zoomRate = 10.0f;
  ArmedObject unit;
  Weapon* w = unit.position.Arm(*d, 1);
  w->UpdateZoom(1.0f, 1.0f);
  EXPECT_EQ(w->GetZoom(), 4.0f);
  EXPECT_FLOAT_EQ(w->GetZoomTurnFactor(), 5.0f);
  // Equal levels: no division, the first level's factor.
  d->zoomLevels[1] = 1.0f;
  w->UpdateZoom(1.0f, 1.0f);
  EXPECT_EQ(w->GetZoomTurnFactor(), 1.0f);
}

TEST_F(WeaponStates, AShotStartsTheFlashAndSelectShowsNone) {
  static float sNow = 10.0f;
  GameHooks::missionTime = [] { return sNow; };
  mRifle->flashLength = 0.3f;
  ArmedObject unit;
  ShotWeapon* w = Arm(unit, 1);
  EXPECT_LT(w->GetFlashEndTime(), sNow);
  w->SignalFire();
  EXPECT_FLOAT_EQ(w->GetFlashEndTime(), 10.3f);
  EXPECT_TRUE(w->GetFired());
}

// Drawing: the detailed model in first person; the flash at the muzzle, full for the first half
// of its length and then fading; no flash for a shadow-only colour or right after Select.
TEST_F(WeaponStates, DrawingTheModelAndTheFlash) {
  static std::vector<std::pair<const VuvModel*, VuvColor>> sDrawn;
  static std::vector<VekMatrix> sAt;
  sDrawn.clear();
  sAt.clear();
  VuvModel::sRenderObserver = [](const VuvModel& m, const VekMatrix& at, VuvColor colour, uint32_t) {
    sDrawn.push_back({&m, colour});
    sAt.push_back(at);
  };
  static float sNow = 10.0f;
  GameHooks::missionTime = [] { return sNow; };
  VuvModel model, detailed, flash;
  mRifle->model = &model;
  mRifle->highResModel = &detailed;
  mRifle->flashModel = &flash;
  mRifle->flashModelScale = 2.0f;
  mRifle->flashLength = 0.3f;
  mRifle->firePointOffset = VekVector3{0.0f, 0.0f, 1.0f};
  ArmedObject unit;
  ShotWeapon* w = Arm(unit, 4);
  VekMatrix at;
  at.Reset();
  at.SetTranslation(VekVector3{3.0f, 0.0f, 0.0f});
  const VuvColor white(255, 255, 255, 255);

  w->Render(at, white, 0, true);  // just selected: no flash
  ASSERT_EQ(sDrawn.size(), 1u);
  EXPECT_EQ(sDrawn[0].first, &detailed);
  EXPECT_EQ(w->GetMuzzleMatrix().GetTranslation(), (VekVector3{3.0f, 0.0f, 1.0f}));

  w->SignalFire();  // the flash ends at 10.3
  struct Case {
    float now;
    int alpha;  // -1: no flash drawn
  };
  const Case cases[] = {{10.0f, 255}, {10.15f, 255}, {10.225f, 127}, {10.3f, -1}};
  for (const Case& c : cases) {
    sDrawn.clear();
    sAt.clear();
    sNow = c.now;
    w->Render(at, white, 0, false);
    ASSERT_GE(sDrawn.size(), 1u);
    EXPECT_EQ(sDrawn[0].first, &model);
    if (c.alpha < 0) {
      EXPECT_EQ(sDrawn.size(), 1u) << c.now;
      continue;
    }
    ASSERT_EQ(sDrawn.size(), 2u) << c.now;
    EXPECT_EQ(sDrawn[1].first, &flash);
    EXPECT_NEAR(sDrawn[1].second.a, c.alpha, 1) << c.now;
    // Along the owner's Z (no aimer), scaled, at the muzzle.
    EXPECT_EQ(sAt[1].GetZAxis(), (VekVector3{0.0f, 0.0f, 2.0f}));
    EXPECT_EQ(sAt[1].GetTranslation(), (VekVector3{3.0f, 0.0f, 1.0f}));
  }
  sDrawn.clear();
  sNow = 10.0f;
  w->SignalFire();
  w->Render(at, VuvColor(255, 255, 255, 0), 0, false);  // the shadow pass: the model alone
  EXPECT_EQ(sDrawn.size(), 1u);
  w->SetHidden(true);
  sDrawn.clear();
  w->Render(at, white, 0, false);
  EXPECT_TRUE(sDrawn.empty());
  VuvModel::sRenderObserver = nullptr;
}

}  // namespace
