#include "weapon/WeaponCannon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/UnitController.h"
#include "core/VekHash.h"
#include "effects/SKEffectClass.h"
#include "support/RecordingEffect.h"
#include "core/Thread.h"
#include "entity/GameHooks.h"
#include "sound/GameSoundControllable.h"
#include "support/LogCapture.h"
#include "weapon/Aimer.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceShell.h"
#include "rules/Character.h"
#include "rules/TeamManager.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

// Ordnance that records the shots asked of it and builds nothing.
class ShotRecorder : public OrdnanceClass {
 public:
  ShotRecorder() : OrdnanceClass("OrdnanceBulletClass", VekHash("recorder").Get()) {}
  Ordnance* Build(const OrdnanceDesc& desc) override {
    shots.push_back(desc);
    times.push_back(now);
    return nullptr;
  }
  std::vector<OrdnanceDesc> shots;
  std::vector<float> times;
  float now = 0.0f;
};

constexpr uint32_t kShotDelay = 0xD9356908;
constexpr uint32_t kCannonSalvoCount = 0x9260EA63;
constexpr uint32_t kShotsPerSalvo = 0x03B38558;
constexpr uint32_t kSalvoDelay = 0xD76F37DB;
constexpr uint32_t kMaxPressedTime = 0x2819FFA0;
constexpr uint32_t kCannonRoundsPerClip = 0x7BFF9EC9;
constexpr uint32_t kPatternCount = 0xA4DFAFC0;
constexpr uint32_t kPatternPitchYaw = 0xA4120AA8;
constexpr uint32_t kTriggerSingle = 0xED9D56DB;

class Cannons : public ::testing::Test {
 protected:
  void SetUp() override {
    WeaponClass::UnlinkAll();
    OrdnanceClass::UnlinkAll();
    mRecorder = new ShotRecorder;
    mRifle = new WeaponCannonClass(VekHash("cannon").Get());
    mRifle->ordnance = mRecorder;
    mRifle->SetProperty(kCannonRoundsPerClip, "100");
  }
  void TearDown() override {
    Thread::Reset();
    MemoryPool::DestroyAll();
    WeaponClass::UnlinkAll();
    OrdnanceClass::UnlinkAll();
    GameHooks::Reset();
    WeaponCannon::sIsLocalTurn = nullptr;
    WeaponCannon::sCreateOrdnanceEvent = nullptr;
  }
  WeaponCannon* Arm(ArmedObject& unit, WeaponCannonClass& definition) {
    auto* w = static_cast<WeaponCannon*>(unit.position.Arm(definition, 10));
    w->Select();
    return w;
  }
  // Runs updates of dt for a time, the recorder stamping each shot with the update's start.
  void Run(Weapon* w, float dt, float seconds) {
    for (float t = 0.0f; t < seconds - 1e-5f; t += dt) {
      mRecorder->now = mClock;
      w->Update(dt);
      mClock += dt;
    }
  }
  ShotRecorder* mRecorder = nullptr;
  WeaponCannonClass* mRifle = nullptr;
  float mClock = 0.0f;
};

TEST_F(Cannons, BurstsOfSalvos) {
  mRifle->SetProperty(kCannonSalvoCount, "3");
  mRifle->SetProperty(kShotsPerSalvo, "2");
  mRifle->SetProperty(kSalvoDelay, "0.1");
  mRifle->SetProperty(kShotDelay, "1.0");
  ArmedObject unit;
  WeaponCannon* w = Arm(unit, *mRifle);
  unit.position.trigger = 2;
  Run(w, 0.05f, 1.25f);
  ASSERT_EQ(mRecorder->shots.size(), 6u);
  const float want[6] = {0.0f, 0.0f, 0.1f, 0.1f, 0.2f, 0.2f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(mRecorder->times[size_t(i)], want[i], 1e-4f) << i;
  // The shot delay runs once the burst's last salvo delay is spent: 1.0 s from 0.3 s.
  Run(w, 0.05f, 0.1f);
  ASSERT_EQ(mRecorder->shots.size(), 8u);
  EXPECT_NEAR(mRecorder->times[6], 1.3f, 0.051f);

  // Salvos due at 0, 0.02 and 0.04 all fall in one update of 0.05 s.
  mRifle->SetProperty(kSalvoDelay, "0.02");
  mRifle->SetProperty(kShotsPerSalvo, "1");
  WeaponCannon* fast = Arm(unit, *mRifle);
  mRecorder->shots.clear();
  fast->Update(0.05f);
  EXPECT_EQ(mRecorder->shots.size(), 3u);
}

// A SalvoCount read from a level's class chunk is held within 0 to 63 (the salvos left the
// weapon's state carries), with a warning: a huge count with no salvo delay fires one burst of
// 63 salvos, not the most one update allows.
TEST_F(Cannons, ASalvoCountFromDataIsHeldWithinWhatTheStateCarries) {
  struct Case {
    const char* text;
    int count;
  } cases[] = {{"7", 7}, {"63", 63}, {"64", 63}, {"2147483647", 63}, {"99999999999", 63}, {"0x7fffffff", 63},
               {"-5", 0}};
  LogCapture log;
  int type = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string name = "salvo_gun_" + std::to_string(type++);
    ReadClassChunk<WeaponClass>("wpnc", {Base("cannon"), Type(name), Prop(kCannonSalvoCount, c.text),
                                         Prop(kSalvoDelay, "0"), Prop(kShotDelay, "1")});
    auto* gun = static_cast<WeaponCannonClass*>(WeaponClass::Find(VekHash(name.c_str()).Get()));
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->salvoCount, c.count);
    ArmedObject unit;
    WeaponCannon* w = Arm(unit, *gun);
    unit.position.trigger = 2;
    mRecorder->shots.clear();
    w->Update(0.05f);
    EXPECT_EQ(mRecorder->shots.size(), size_t(c.count));
  }
  EXPECT_EQ(log.CountOf("SalvoCount"), 5);
}

// The shots of a salvo and the pairs of a shot pattern read from a class chunk are held within
// what a salvo can fire and a pattern can list, with a warning: a huge count neither spins the
// fire loop of a gun whose clip never empties nor asks for memory no pattern fills.
TEST_F(Cannons, ShotCountsFromDataAreHeldWithinWhatASalvoFires) {
  struct Case {
    uint32_t key;
    const char* text;
    int shots;    // shots per salvo read
    int pattern;  // pattern pairs read
  } cases[] = {{kShotsPerSalvo, "4", 4, 0},
               {kShotsPerSalvo, "2147483647", WeaponCannonClass::kMaxShotsPerSalvo, 0},
               {kShotsPerSalvo, "-3", 0, 0},
               {kPatternCount, "3", 1, 3},
               {kPatternCount, "2147483647", 1, WeaponCannonClass::kMaxShotPattern}};
  LogCapture log;
  int type = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string name = "shot_gun_" + std::to_string(type++);
    ReadClassChunk<WeaponClass>("wpnc", {Base("cannon"), Type(name), Prop(c.key, c.text),
                                         Prop(kShotDelay, "1")});
    auto* gun = static_cast<WeaponCannonClass*>(WeaponClass::Find(VekHash(name.c_str()).Get()));
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->shotsPerSalvo, c.shots);
    ASSERT_EQ(gun->shotPatternCount, c.pattern);
    ArmedObject unit;
    WeaponCannon* w = Arm(unit, *gun);
    unit.position.trigger = 2;
    mRecorder->shots.clear();
    w->Update(0.05f);
    EXPECT_LE(mRecorder->shots.size(), size_t(WeaponCannonClass::kMaxShotsPerSalvo));
  }
  EXPECT_EQ(log.CountOf("ShotsPerSalvo"), 2);
  EXPECT_EQ(log.CountOf("ShotPatternCount"), 1);
}

// Each later salvo of a spaced-out burst sounds again and restarts the fire loop; the salvos of
// a burst without a salvo delay sound once.
TEST_F(Cannons, SpacedSalvosSoundAgain) {
  static std::vector<uint32_t> sPlays;
  GameSoundControllable::sPlayObserver = [](const GameSoundControllable& voice) {
    sPlays.push_back(voice.GetPlayingID());
  };
  mRifle->fireSound.SetID("bang");
  mRifle->fireLoopSound.SetID("whirr");
  mRifle->SetProperty(kCannonSalvoCount, "3");
  mRifle->SetProperty(kShotDelay, "1.0");
  const uint32_t bang = mRifle->fireSound.GetID(), whirr = mRifle->fireLoopSound.GetID();
  struct Case {
    const char* salvoDelay;
    long sounds;  // plays of each of the two sounds
  };
  for (const Case& c : {Case{"0.1", 3}, Case{"0", 1}}) {
    SCOPED_TRACE(c.salvoDelay);
    mRifle->SetProperty(kSalvoDelay, c.salvoDelay);
    mRecorder->shots.clear();
    ArmedObject unit;
    Arm(unit, *mRifle);
    sPlays.clear();
    unit.position.trigger = 1;
    for (int turn = 0; turn < 5; ++turn) Thread::UpdateAll(0.05f, false, false);
    EXPECT_EQ(mRecorder->shots.size(), 3u);
    EXPECT_EQ(std::count(sPlays.begin(), sPlays.end(), bang), c.sounds);
    EXPECT_EQ(std::count(sPlays.begin(), sPlays.end(), whirr), c.sounds);
  }
  GameSoundControllable::sPlayObserver = nullptr;
}

TEST_F(Cannons, ChargedShotsFireOnReleaseWithTheirStrength) {
  mRifle->SetProperty(kMaxPressedTime, "2.0");
  mRifle->SetProperty(kShotDelay, "1.0");
  for (float held : {1.0f, 3.0f}) {
    ArmedObject unit;
    WeaponCannon* w = Arm(unit, *mRifle);
    mRecorder->shots.clear();
    unit.position.trigger = 1;
    w->Update(0.0f);
    unit.position.trigger = 2;
    for (float t = 0.0f; t < held - 1e-4f; t += 0.5f) w->Update(0.5f);
    EXPECT_TRUE(mRecorder->shots.empty());
    unit.position.trigger = -1;
    w->Update(0.1f);
    ASSERT_EQ(mRecorder->shots.size(), 1u) << held;
    EXPECT_FLOAT_EQ(mRecorder->shots[0].charge, held >= 2.0f ? 1.0f : 0.5f);
  }
}

// While it charges, the weapon's ordnance speed and gravity blend from one charge level to the
// next by the charge fraction; past the last threshold the last level holds, and out of the
// charge the first level's values stand.
TEST_F(Cannons, ChargeLevelsBlendTheOrdnancesSpeedAndGravity) {
  auto* shell = new OrdnanceShellClass(VekHash("charged shell").Get());
  shell->velocity = 10.0f;
  shell->gravity = -5.0f;
  shell->SetProperty(0x8316F444, "0.5");  // "NextCharge": a level above half charge
  auto* top = static_cast<OrdnanceShellClass*>(shell->GetNextCharge());
  ASSERT_NE(top, shell);
  top->velocity = 30.0f;
  top->gravity = -15.0f;
  mRifle->ordnance = shell;
  mRifle->SetProperty(kMaxPressedTime, "2.0");
  ArmedObject unit;
  WeaponCannon* w = Arm(unit, *mRifle);
  EXPECT_FLOAT_EQ(w->GetOrdnanceVelocity(), 10.0f);
  unit.position.trigger = 1;
  w->Update(0.0f);
  ASSERT_EQ(w->GetState(), Weapon::kCharge);
  unit.position.trigger = 2;
  struct Step {
    float dt, velocity, gravity;
  };
  const Step steps[] = {{0.5f, 20.0f, -10.0f},   // a quarter: halfway to the next level
                        {0.5f, 30.0f, -15.0f},   // at the threshold: the next level itself
                        {1.0f, 30.0f, -15.0f}};  // past it, the last level holds
  for (const Step& s : steps) {
    w->Update(s.dt);
    ASSERT_EQ(w->GetState(), Weapon::kCharge);
    EXPECT_FLOAT_EQ(w->GetOrdnanceVelocity(), s.velocity);
    EXPECT_FLOAT_EQ(w->GetOrdnanceGravity(), s.gravity);
  }
}

// The charge sound starts at its charge pitch and slides to its own as the charge fills; each
// shot of a player's weapon rumbles with the charge rumble added, an AI's does not.
TEST_F(Cannons, ChargePitchAndRecoilRumble) {
  static int sRumbles;
  static float sValues[8];
  sRumbles = 0;
  GameHooks::rumbleAndDecay = [](int, const float (&values)[8]) {
    ++sRumbles;
    std::copy(values, values + 8, sValues);
  };
  mRifle->SetProperty(kMaxPressedTime, "2.0");
  mRifle->SetProperty(kShotDelay, "1.0");
  mRifle->chargeSound.SetID("hum");
  mRifle->chargeSoundPitch = 0.5f;
  for (int i = 0; i < 8; ++i) mRifle->recoilRumble[i] = float(i + 1);
  for (int player : {0, -1}) {
    ArmedObject unit(player);
    WeaponCannon* w = Arm(unit, *mRifle);
    sRumbles = 0;
    unit.position.trigger = 1;
    w->Update(0.0f);
    ASSERT_EQ(w->GetState(), Weapon::kCharge);
    EXPECT_FLOAT_EQ(w->GetSoundSlot(Weapon::kSlotMain).GetPitch(), 0.5f);
    unit.position.trigger = 2;
    w->Update(1.0f);  // half charged: halfway from 0.5 to 1.0
    EXPECT_FLOAT_EQ(w->GetSoundSlot(Weapon::kSlotMain).GetPitch(), 0.75f);
    const float heavy = w->GetChargeRumble(0), light = w->GetChargeRumble(1);
    unit.position.trigger = -1;
    w->Update(0.05f);
    ASSERT_EQ(mRecorder->shots.size(), 1u);
    mRecorder->shots.clear();
    if (player < 0) {
      EXPECT_EQ(sRumbles, 0);
      continue;
    }
    ASSERT_EQ(sRumbles, 1);
    const float want[8] = {3, 4, 1 + heavy, light + 2, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(sValues[i], want[i]) << i;
  }
  GameHooks::rumbleAndDecay = nullptr;
}

// While it charges the weapon draws its charge-up effect at the muzzle, made on the first
// drawing and brightening with the charge; after the shot the drawing stops it and the next
// update tells it to finish and lets it go. Deselecting a charging weapon does so at once.
TEST_F(Cannons, TheChargeUpEffectBrightensAtTheMuzzleAndStopsWithTheShot) {
  RecordingEffectClass glow;
  mRifle->chargeUpEffect = &glow;
  mRifle->firePointOffset = VekVector3{0.0f, 0.0f, 2.0f};
  mRifle->SetProperty(kMaxPressedTime, "2.0");
  ArmedObject unit(0);
  WeaponCannon* w = Arm(unit, *mRifle);
  VekMatrix at = gMatrixIdentity;
  at.SetTranslation(VekVector3{1.0f, 0.0f, 0.0f});
  w->Render(at, VuvColor(255, 255, 255, 255), 0, false);
  EXPECT_EQ(glow.GetBuiltCount(), 0);  // idle: no effect
  unit.position.trigger = 1;
  w->Update(0.0f);
  unit.position.trigger = 2;
  w->Update(1.0f);
  ASSERT_EQ(w->GetState(), Weapon::kCharge);
  w->Render(at, VuvColor(255, 255, 255, 255), 0, false);
  w->Render(at, VuvColor(255, 255, 255, 255), 0, false);
  ASSERT_EQ(glow.GetBuiltCount(), 1);  // one effect for the whole charge
  const RecordingEffectObject* effect = glow.GetBuilt(0);
  EXPECT_TRUE(effect->IsOwnerDrawn());
  EXPECT_EQ(effect->GetDrawCount(), 2);
  EXPECT_EQ(VekVector3(effect->GetMatrix().GetTranslation()), (VekVector3{1.0f, 0.0f, 2.0f}));
  EXPECT_FLOAT_EQ(effect->GetEmitterColor()[0], 0.5f);  // half charged
  EXPECT_FLOAT_EQ(effect->GetEmitterColor()[3], 0.5f);
  unit.position.trigger = -1;
  w->Update(0.05f);
  ASSERT_NE(w->GetState(), Weapon::kCharge);
  w->Render(at, VuvColor(255, 255, 255, 255), 0, false);
  EXPECT_FALSE(effect->IsActive());
  EXPECT_EQ(w->GetChargeEffect(), effect);  // kept until the update
  EXPECT_EQ(effect->GetFlags() & SKEffectObject::kFinishing, 0u);
  w->Update(0.05f);
  EXPECT_EQ(w->GetChargeEffect(), nullptr);
  // Let go for good: told to finish, so that it ends and its instance is taken back.
  EXPECT_NE(effect->GetFlags() & SKEffectObject::kFinishing, 0u);

  unit.position.trigger = 1;
  for (int i = 0; i < 40 && w->GetState() != Weapon::kCharge; ++i) w->Update(0.05f);
  ASSERT_EQ(w->GetState(), Weapon::kCharge);
  w->Render(at, VuvColor(255, 255, 255, 255), 0, false);
  ASSERT_NE(w->GetChargeEffect(), nullptr);
  const SKEffectObject* second = w->GetChargeEffect();
  w->Deselect();
  EXPECT_NE(second->GetFlags() & SKEffectObject::kFinishing, 0u);
  EXPECT_EQ(w->GetChargeEffect(), nullptr);
  Thread::UpdateAll(0.05f, true, false);  // the frame pass ends it
  EXPECT_FALSE(second->IsActive());
  mRifle->chargeUpEffect = nullptr;
}

// A cannon holds a lock while its lock target exists: its shot carries the target and body.
// Once the target is gone the weapon is not locked and its shot carries neither.
TEST_F(Cannons, AShotCarriesTheLockOnlyWhileTheTargetExists) {
  mRifle->SetProperty(kShotDelay, "1.0");
  ArmedObject unit;
  WeaponCannon* w = Arm(unit, *mRifle);
  EXPECT_FALSE(w->IsLocked());
  auto* target = new TestGameObject;
  w->SetLockTarget(target, 3);
  EXPECT_TRUE(w->IsLocked());
  unit.position.trigger = 1;
  Run(w, 0.05f, 0.05f);
  ASSERT_EQ(mRecorder->shots.size(), 1u);
  EXPECT_EQ(mRecorder->shots[0].target, target);
  EXPECT_EQ(mRecorder->shots[0].targetBody, 3);

  delete target;
  EXPECT_FALSE(w->IsLocked());
  unit.position.trigger = 0;
  Run(w, 0.05f, 2.0f);  // the shot delay runs out
  unit.position.trigger = 1;
  Run(w, 0.05f, 0.05f);
  ASSERT_EQ(mRecorder->shots.size(), 2u);
  EXPECT_EQ(mRecorder->shots[1].target, nullptr);
  EXPECT_EQ(mRecorder->shots[1].targetBody, -1);
}

TEST_F(Cannons, PatternCyclesAndTheSniperSpreadsByDistance) {
  mRifle->SetProperty(kPatternCount, "3");
  mRifle->SetProperty(kPatternPitchYaw, "0 10");
  mRifle->SetProperty(kPatternPitchYaw, "0 20");
  mRifle->SetProperty(kPatternPitchYaw, "0 30");
  ArmedObject unit;
  WeaponCannon* w = Arm(unit, *mRifle);
  for (int i = 0; i < 4; ++i) w->Fire();
  ASSERT_EQ(mRecorder->shots.size(), 4u);
  const float yaws[4] = {10, 20, 30, 10};
  for (int i = 0; i < 4; ++i) {
    const VekVector3& d = mRecorder->shots[size_t(i)].direction;
    EXPECT_NEAR(std::atan2(d.x, d.z), yaws[i] * 0.017453292f, 1e-4f) << i;
  }

  // An AI sniper 30 m from its target.
  WeaponCannonClass* sniper = static_cast<WeaponCannonClass*>(mRifle->Derive(VekHash("sniper").Get()));
  sniper->SetProperty(kTriggerSingle, "1");
  sniper->zoomLevels[1] = 8.0f;
  ArmedObject shooter;
  ArmedObject target;
  target.object.matrix.Reset();
  target.object.matrix.SetTranslation(VekVector3(0.0f, 0.0f, 30.0f));
  shooter.position.SetTarget(&target.object);
  WeaponCannon* s = Arm(shooter, *sniper);
  s->SetYawSpreadFactor(2.0f);
  EXPECT_FLOAT_EQ(s->GetYawSpread(), 2.0f * 0.0499f);
}

// A shot leaves upright on its fire point's own frame: a gun whose joint sits a quarter turn
// rolled on its mount throws its pattern's pitch sideways in the world, not down.
TEST_F(Cannons, TheShotStandsOnTheFirePointsFrame) {
  mRifle->SetProperty(kPatternCount, "1");
  mRifle->SetProperty(kPatternPitchYaw, "10 0");
  ArmedObject unit;
  unit.object.matrix.Reset();
  AimerClass joint;
  const float half = std::sqrt(0.5f);
  joint.restRot = VekQuaternion(0.0f, 0.0f, half, half);  // a quarter turn about Z
  Aimer aimer(&joint, &unit.position, &unit.object.matrix);
  WeaponDesc desc;
  desc.owner = &unit.position;
  desc.aimer = &aimer;
  desc.trigger = &unit.position.trigger;
  desc.reload = &unit.position.reload;
  desc.ammunition = 10;
  Weapon* w = mRifle->Build(desc);
  ASSERT_NE(w, nullptr);
  unit.position.weapons.push_back(w);
  w->Select();
  unit.position.trigger = 1;
  Run(w, 0.05f, 0.05f);
  ASSERT_FALSE(mRecorder->shots.empty());
  for (const OrdnanceDesc& shot : mRecorder->shots) {
    const VekVector3& d = shot.direction;
    EXPECT_NEAR(d.y, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(d.x), std::sin(10.0f * 0.017453292f), 1e-4f);
    EXPECT_NEAR(d.z, std::cos(10.0f * 0.017453292f), 1e-4f);
  }
  for (Weapon* weapon : unit.position.weapons) delete weapon;  // before its aimer
  unit.position.weapons.clear();
}

TEST_F(Cannons, NetworkRolesDecideWhereTheShotIsMade) {
  struct Case {
    const char* name;
    bool network, client, localTurn;
    bool event, built, flash;
  };
  const Case cases[] = {
      {"no network", false, false, false, false, true, true},
      {"host", true, false, false, true, true, false},
      {"client, local turn", true, true, true, false, true, true},
      {"client, other turn", true, true, false, false, false, false},
  };
  static int sEvents;
  static bool sNetwork, sClient, sLocal;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sEvents = 0;
    sNetwork = c.network;
    sClient = c.client;
    sLocal = c.localTurn;
    GameHooks::isNetworkPlay = [] { return sNetwork; };
    GameHooks::isClientWorld = [] { return sClient; };
    WeaponCannon::sIsLocalTurn = [] { return sLocal; };
    WeaponCannon::sCreateOrdnanceEvent = [](OrdnanceClass*, const OrdnanceDesc&) { ++sEvents; };
    ArmedObject unit;
    WeaponCannon* w = Arm(unit, *mRifle);
    mRecorder->shots.clear();
    EXPECT_TRUE(w->Fire());
    EXPECT_EQ(sEvents, c.event ? 1 : 0);
    EXPECT_EQ(mRecorder->shots.size(), c.built ? 1u : 0u);
    EXPECT_EQ(w->GetMuzzleFlashes(), c.flash ? 1 : 0);
  }
}

TEST_F(Cannons, AShotDelayOfZeroIsFloored) {
  mRifle->SetProperty(kShotDelay, "0");
  mRifle->SetProperty(kCannonRoundsPerClip, "0");  // unlimited: nothing else ends the fire
  EXPECT_FLOAT_EQ(mRifle->shotDelay, WeaponCannonClass::kMinShotDelay);
  ArmedObject unit;
  WeaponCannon* w = Arm(unit, *mRifle);
  unit.position.trigger = 2;
  w->Update(0.1f);  // returns, with a burst every 0.01 s
  EXPECT_GE(mRecorder->shots.size(), 10u);
  EXPECT_LE(mRecorder->shots.size(), 11u);
}

// A shot without a lock tells the AI riders of what the firing channel's target handle holds
// (what a human's targeting picked) that they are shot at; a pick on the other channel, or none,
// tells nobody.
TEST_F(Cannons, AnUnlockedShotWarnsTheAIRidersOfTheFiringChannelsPick) {
  struct Case {
    const char* name;
    int pickChannel;  // -1: nothing picked
    bool told;
  };
  const Case cases[] = {
      {"picked on the firing channel", 0, true},
      {"picked on the other channel", 1, false},
      {"nothing picked", -1, false},
  };
  TeamManager::Init();
  for (const Case& c : cases) {
    ArmedObject shooter(0);  // a human
    Character who;
    who.Init(1, "shooter", 0);
    shooter.position.SetCharacter(&who);
    TestGameObject target;
    target.SetTeam(2);
    TestPosition& rider = target.AddDriver(-1);
    UnitController listener(&rider);
    rider.AddController(&listener, false);
    if (c.pickChannel >= 0) shooter.position.SetChannelTarget(c.pickChannel, &target, -1);
    auto* w = static_cast<WeaponCannon*>(shooter.position.Arm(*mRifle, 10, 0));
    w->Select();
    shooter.position.GetButton(0).counter = 1;
    const size_t shots = mRecorder->shots.size();
    w->Update(0.05f);
    const bool fired = mRecorder->shots.size() > shots;
    const bool told = listener.IsDamaged();
    rider.AddController(nullptr, false);
    ASSERT_TRUE(fired) << c.name;
    EXPECT_EQ(mRecorder->shots.back().target, nullptr) << c.name;  // no lock
    EXPECT_EQ(told, c.told) << c.name;
  }
  TeamManager::Init();
}

}  // namespace
