#include "app/detail/GameHooksSetup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ai/AIUtil.h"
#include "ai/CombatUtil.h"
#include "ai/PlayerController.h"
#include "ai/ControllerManager.h"
#include "ai/agents/UnitAgent.h"
#include "ai/agents/UnitHoldAgent.h"
#include "ai/helpers/InterruptHelper.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "entity/ControllableClass.h"
#include "net/transport/NetPktGroup.h"
#include "port/BXSystemInfo.h"
#include "render/VuvAutoSettings.h"
#include "render/pcVuvDeviceEnumerator.h"
#include "rules/StatsManager.h"
#include "rules/TeamManager.h"
#include "script/LuaScript.h"
#include "tests/ai/AIUnitFixture.h"
#include "tests/ai/PathTestWorld.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetSetup.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/CharacterRoster.h"
#include "rules/PlayerStats.h"
#include "app/CommandLineSettings.h"
#include "app/PlayerProfile.h"
#include "rules/PlayerPrefs.h"
#include "app/Skarnel.h"
#include "ui/PauseMenu.h"
#include "ui/SpawnDisplay.h"
#include "ui/ToolTipsDisplay.h"
#include "ui/UIHooks.h"
#include "view/CameraManager.h"
#include "core/Thread.h"
#include "core/VekTimeBase.h"
#include "effects/SKEffect.h"
#include "effects/ScreenFilterEffect.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "render/VuvRenderer.h"
#include "sound/GameChat.h"
#include "sound/GameSound.h"
#include "sound/snd/SndEngine.h"
#include "view/CameraHooks.h"
#include "view/input/SKInputManager.h"

namespace {

// The tool tips keep their seen flags in the profile of view 0's player: the flags are read when
// the display starts, a tip seen is written into byte 827 + its type, and the record's CRC is
// taken again (so it is marked for saving); the second mode byte hides every tip.
TEST(AppGameHooksSetup, TheToolTipsKeepTheirFlagsInTheFirstPlayersProfile) {
  InstallGameHooks();
  PlayerProfile::ResetAllProfiles();
  PlayerPrefs::InitAll();
  const uint16_t name[] = {'A', 'n', 'n', 0};
  PlayerProfile::tProfile& profile = *PlayerProfile::GetProfile(1);
  profile.InitProfile(name);
  profile.online.toolTipsSeen[3] = 1;
  profile.online.toolTipsSeen[4] = 1;  // a board tip, offered however often it was read
  profile.UpdateProfCRC();
  profile.dirty = 0;
  PlayerPrefs::SetProfile(PlayerPrefs::FindByViewport(0), "Ann");
  CameraManager::Instance().SetNumCameras(1);
  ToolTipsDisplay::Create();
  ToolTipsDisplay::Init();
  ToolTipsDisplay& tips = *ToolTipsDisplay::Instance();
  EXPECT_FALSE(ToolTipsDisplay::IsToolTipAlive(3));
  EXPECT_TRUE(ToolTipsDisplay::IsToolTipAlive(4));
  EXPECT_TRUE(ToolTipsDisplay::IsToolTipAlive(12));
  ToolTipsDisplay::UpdateToolTipStatus(12, true);
  for (int i = 0; i < 30; ++i) tips.Update(0.05f);
  ToolTipsDisplay::CloseCurrentTipNow();
  EXPECT_EQ(profile.online.toolTipsSeen[12], 1);
  EXPECT_EQ(profile.crc, profile.ComputeCRC());
  EXPECT_EQ(profile.dirty, 1);
  ToolTipsDisplay::Destroy();

  profile.online.toolTipsAutomatic = 1;
  ToolTipsDisplay::Create();
  ToolTipsDisplay::Init();
  EXPECT_FALSE(ToolTipsDisplay::IsToolTipAlive(3));
  ToolTipsDisplay::Destroy();

  ToolTipsDisplay::sProfileHook = nullptr;
  GameHooks::Reset();
  PlayerProfile::ResetAllProfiles();
  PlayerPrefs::InitAll();
  CameraManager::Instance().SetNumCameras(0);
  Thread::Reset();
}

// Voice chat asks the program: the settings' voice switch silences a participant's sending,
// its team is its player's character's (none without a battle), and nothing is scheduled for
// another player offline. The sound engine's open finds the current profile's speakers.
TEST(AppGameHooksSetup, VoiceChatAndTheSoundEngineAskTheProgramsSettings) {
  InstallGameHooks();
  PlayerProfile::ResetAllProfiles();
  const bool savedVoice = g_EnableVoice;
  {
    PlayerChat participant;
    g_EnableVoice = false;
    participant.SetSendPreset(PlayerChat::kEveryone);
    EXPECT_EQ(participant.GetSendPreset(), PlayerChat::kNobody);
    g_EnableVoice = true;
    participant.SetSendPreset(PlayerChat::kEveryone);
    EXPECT_EQ(participant.GetSendPreset(), PlayerChat::kEveryone);
  }
  g_EnableVoice = savedVoice;
  ASSERT_NE(PlayerChat::characterTeam, nullptr);
  EXPECT_EQ(PlayerChat::characterTeam(0), -1);  // no battle loaded
  ASSERT_NE(Chat::ConfigTransport::canSchedule, nullptr);
  EXPECT_FALSE(Chat::ConfigTransport::canSchedule(1));  // offline
  ASSERT_NE(GameSoundHooks::profileSpeakerConfig, nullptr);
  PlayerProfile::SetCurProfile(0);
  EXPECT_EQ(GameSoundHooks::profileSpeakerConfig(), nullptr);  // a record nobody logged in with
  const uint16_t name[] = {'A', 'n', 'n', 0};
  PlayerProfile::GetProfile(0)->InitProfile(name);
  EXPECT_EQ(GameSoundHooks::profileSpeakerConfig(), &PlayerProfile::GetProfile(0)->sound.speakerConfig);
  PlayerProfile::SetCurProfile(-1);
  EXPECT_EQ(GameSoundHooks::profileSpeakerConfig(), nullptr);
  PlayerProfile::ResetAllProfiles();
  GameHooks::Reset();
  GameSoundHooks::Reset();
}

// A scheduled voice configuration message waits 1 to 6 s before its first send, drawn from the
// network game's generator: the draw advances that generator by two steps and the delay is
// 1 + 5 u, u taken from the upper halves of both steps.
TEST(AppGameHooksSetup, VoiceChatResendDelaysComeFromTheNetworkGamesGenerator) {
  InstallGameHooks();
  auto* const savedCanSchedule = Chat::ConfigTransport::canSchedule;
  Chat::ConfigTransport::canSchedule = [](int) { return true; };  // as in a session with player 5
  const uint32_t savedState = NetSetup::RandomState();
  const uint32_t savedOwn = Chat::ConfigTransport::sRandomState;
  auto step = [](uint32_t x) { return x * 1664525u + 1013904223u; };
  for (const uint32_t seed : {0x00000000u, 0x12345678u, 0xFFFFFFFFu}) {
    NetSetup::RandomState() = seed;
    const uint32_t a = step(seed), b = step(a);
    const uint32_t r = (b & 0xFFFF0000u) | (a >> 16);
    const float expected = 1.0f + 5.0f * (float(r >> 9) / 8388608.0f);
    Chat::ConfigTransport transport;
    transport.MsgSchedule(Chat::Config::kTeam, 5);
    EXPECT_EQ(transport.GetTimeToSend(), expected) << seed;
    EXPECT_EQ(NetSetup::RandomState(), b) << seed;
    EXPECT_TRUE(transport.GetPending(Chat::Config::kTeam).Exists(5));
  }
  EXPECT_EQ(Chat::ConfigTransport::sRandomState, savedOwn);  // the transport's own state is not used
  NetSetup::RandomState() = savedState;
  Chat::ConfigTransport::canSchedule = savedCanSchedule;
  GameHooks::Reset();
  GameSoundHooks::Reset();
}

// Offline, the spawn screen's side icons switch sides as the mission's flags allow: sides may
// be switched and metagame rules are off.
TEST(AppGameHooksSetup, TheSpawnScreensSideRuleFollowsTheMissionsFlags) {
  InstallGameHooks();
  struct Case {
    bool canSwitch, metagame, allowed;
  };
  for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
    Skarnel::mbCanSwitchSides = c.canSwitch;
    Skarnel::mbMetagameRules = c.metagame;
    EXPECT_EQ(SpawnDisplay::CanSwitchSides(), c.allowed) << c.canSwitch << c.metagame;
  }
  Skarnel::mbCanSwitchSides = false;
  Skarnel::mbMetagameRules = false;
  UIHooks::Reset();
  GameHooks::Reset();
}

// Spawn protection is the session's: a client or replica host takes the seconds the host's
// launch message gave it, whatever its own command line said; a host keeps its "/spawn".
TEST(AppGameHooksSetup, SpawnProtectionIsTheSessionsSetting) {
  InstallGameHooks();
  const int commandLine = gCommandLine.gSpawnInvicibility;
  const int session = gSpawnInvicibility;
  gCommandLine.gSpawnInvicibility = 0;
  gSpawnInvicibility = 9;  // as the host's launch message leaves it
  EXPECT_EQ(GameHooks::SpawnInvincibility(), 9);
  gCommandLine.gSpawnInvicibility = 4;
  gSpawnInvicibility = 4;  // a host: the command line's value, copied at start
  EXPECT_EQ(GameHooks::SpawnInvincibility(), 4);
  gCommandLine.gSpawnInvicibility = commandLine;
  gSpawnInvicibility = session;
  GameHooks::Reset();
}

// Friendly fire and the AI's difficulty offline follow the first player's profile, once one is
// in use: an empty slot (a new process's zeros, or one reset) leaves friendly fire to the
// session's rule and the difficulty at the preferences' default.
TEST(AppGameHooksSetup, TeamDamageAndDifficultyComeFromTheFirstProfileOnlyWhenItIsInUse) {
  InstallGameHooks();
  const int standard = int(gCommandLine.PlayerPrefs.gDefaultDifficulty);
  PlayerProfile::tProfile& first = *PlayerProfile::GetProfile(0);
  first = PlayerProfile::tProfile{};  // as a new process holds it
  EXPECT_EQ(GameHooks::ProfileTeamDamage(), -1);
  EXPECT_EQ(AIUtil::GetDifficultyPreference(), standard);
  PlayerProfile::ResetAllProfiles();
  EXPECT_EQ(GameHooks::ProfileTeamDamage(), -1);
  EXPECT_EQ(AIUtil::GetDifficultyPreference(), standard);
  const uint16_t name[] = {'A', 'n', 'n', 0};
  first.InitProfile(name);
  first.game.teamDamage = 40;
  first.game.difficulty = uint8_t(standard == 3 ? 1 : 3);
  EXPECT_EQ(GameHooks::ProfileTeamDamage(), 40);
  EXPECT_EQ(AIUtil::GetDifficultyPreference(), standard == 3 ? 1 : 3);
  // A network game's difficulty is the first local player's preference record's, whatever the
  // profile holds; the mission's skill levels follow it.
  PlayerPrefs::InitAll();
  PlayerPrefs::GetRecord(PlayerPrefs::FindByViewport(0))->difficulty = 1;
  first.game.difficulty = 3;
  const bool inShell = netInShell;
  netInShell = false;  // a mission runs: the session's current setting counts
  netEnabled = true;
  EXPECT_EQ(AIUtil::GetDifficultyPreference(), 1);
  CombatUtil::SetAISkill(0, 0);
  EXPECT_EQ(CombatUtil::gPlayerSkillLevel, CombatUtil::EASY_PLAYER_DIFFICULTY);
  EXPECT_EQ(CombatUtil::gEnemySkillLevel, CombatUtil::EASY_ENEMY_DIFFICULTY);
  netEnabled = false;
  EXPECT_EQ(AIUtil::GetDifficultyPreference(), 3);
  netInShell = inShell;
  PlayerPrefs::InitAll();
  CombatUtil::gPlayerSkillLevel = CombatUtil::MEDIUM_PLAYER_DIFFICULTY;
  CombatUtil::gEnemySkillLevel = CombatUtil::MEDIUM_ENEMY_DIFFICULTY;
  CombatUtil::SetAIAimValues();
  PlayerProfile::ResetAllProfiles();
  UIHooks::Reset();
  GameHooks::Reset();
  AIUtil::SetHooks({});
}

// The game's rumble requests reach the local player's slot through the hooks the program
// installs, each caller's values in its request form; a bot's (no local pad) reach nothing.
TEST(AppGameHooksSetup, TheGamesRumbleRequestsReachTheLocalPlayersSlot) {
  InstallGameHooks();
  SKInputManager::Reset();
  struct Case {
    const char* caller;
    void (*request)(int player);
    float light, heavy, lightDuration, heavyDuration, lightDecay, heavyDecay;
  };
  const Case cases[] = {
      // Recoil: lengths light 0.2 and heavy 0.25, strengths heavy 0.5 and light 0.3, decays.
      {"a rifle's recoil",
       [](int p) { GameHooks::rumbleAndDecay(p, {0.2f, 0.25f, 0.5f, 0.3f, 0.0f, 0.0f, 1.5f, 2.0f}); },
       0.3f, 0.35f, 0.2f, 0.25f, 1.5f, 2.0f},
      // A blast's shake (strength 1, length 0.5) at a radius effect of 5/6: fading.
      {"a grenade 3 m away",
       [](int p) {
         const float f = 5.0f / 6.0f;
         GameHooks::rumbleFade(p, {0.5f * f, 0.5f * f * 1.2f, f, f, 0.0f, 0.0f});
       },
       5.0f / 6.0f, 0.7f * 5.0f / 6.0f, 0.5f * 5.0f / 6.0f, 0.6f * 5.0f / 6.0f, 2.0f,
       1.0f / 0.6f},
      {"a walker's footfall",
       [](int p) { GameHooks::rumbleFade(p, {0.4f, 0.5f, 0.8f, 0.2f, 0.0f, 0.0f}); }, 0.2f, 0.56f,
       0.4f, 0.5f, 0.5f, 1.6f},
      {"a flyer's crash",
       [](int p) { GameHooks::rumbleFade(p, {0.6f, 0.3f, 0.4f, 1.5f, 0.0f, 0.0f}); }, 1.5f, 0.28f,
       0.6f, 0.3f, 2.5f, 0.4f / 0.3f},
      {"damage",
       [](int p) { GameHooks::rumble(p, {0.5f, 0.5f / 1.2f, 0.5f, 1.0f, 0.0f, 0.0f}); }, 1.0f,
       0.35f, 0.5f, 0.5f / 1.2f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    SKInputManager::StopAllRumble();
    c.request(1);  // a bot's
    EXPECT_EQ(SKInputManager::GetRumble(0).GetState(), Rumble::kOff);
    c.request(0);
    const Rumble& r = SKInputManager::GetRumble(0);
    EXPECT_EQ(r.GetState(), Rumble::kRunning);
    EXPECT_FLOAT_EQ(r.GetLight(), c.light);
    EXPECT_FLOAT_EQ(r.GetHeavy(), c.heavy);
    EXPECT_FLOAT_EQ(r.GetLightDuration(), c.lightDuration);
    EXPECT_FLOAT_EQ(r.GetHeavyDuration(), c.heavyDuration);
    EXPECT_FLOAT_EQ(r.GetLightDecay(), c.lightDecay);
    EXPECT_FLOAT_EQ(r.GetHeavyDecay(), c.heavyDecay);
  }
  SKInputManager::Reset();
  GameHooks::Reset();
  AIUtil::SetHooks({});
}

}  // namespace

// A hit's flash reaches the screen filter of the controller's view: red, at once (no fade-in),
// with the hit's duration, fade-out and alpha; a controller without a view gets none.
TEST(AppGameHooksSetup, AHitFlashTintsTheControllersView) {
  InstallGameHooks();
  VekTimeBase clock;
  VuvRenderer::SetTimeBase(&clock);
  SKEffect::InitAll(false);
  ASSERT_NE(GameHooks::hitFlash, nullptr);
  GameHooks::hitFlash(1, 0.3f, 0.3f, 300);
  GameHooks::hitFlash(2, 0.3f, 0.3f, 100);  // no such view: ignored
  const ScreenFilterEffect::Filter* view0 = ScreenFilterEffect::s_pInstance->GetFilter(0);
  const ScreenFilterEffect::Filter* view1 = ScreenFilterEffect::s_pInstance->GetFilter(1);
  EXPECT_EQ(view0->state, ScreenFilterEffect::kOff);
  EXPECT_EQ(view1->state, ScreenFilterEffect::kFadingIn);
  EXPECT_EQ(view1->colour, VuvColor(223, 32, 32, 255));
  EXPECT_EQ(view1->texture, VekHash("white").Get());
  EXPECT_EQ(view1->fadeInEnd, view1->start);
  EXPECT_FLOAT_EQ(view1->end - view1->start, 0.3f);
  EXPECT_FLOAT_EQ(view1->fadeOutStart, view1->start);
  for (int frame = 0; frame < 12; ++frame) {
    clock.AdvanceTime(1.0f / 30.0f);
    Thread::UpdateAll(1.0f / 30.0f, true, false);
  }
  EXPECT_EQ(view1->state, ScreenFilterEffect::kOff);
  SKEffect::CleanupAll();
  Thread::Reset();
  VuvRenderer::SetTimeBase(nullptr);
  NetGame::Reset();
  GameHooks::Reset();
  AIUtil::SetHooks({});
}

// Each player of a split screen has his own pause menu: the one whose menu is open sends the
// empty move, the other plays on, whichever of the two opened his.
TEST(AppGameHooksSetup, OnlyThePlayerWhosePauseMenuIsOpenSendsTheEmptyMove) {
  InstallGameHooks();
  CameraManager::Instance().SetNumCameras(2);
  PauseMenu::Init(2);
  ASSERT_NE(NetGame::sFrameHooks.isMoveBlocked, nullptr);
  for (int view = 0; view < 2; ++view) {
    EXPECT_FALSE(NetGame::sFrameHooks.isMoveBlocked(view)) << view;
    PauseMenu::Instance(view)._SetPaused(true);
    EXPECT_TRUE(NetGame::sFrameHooks.isMoveBlocked(view)) << view;
    EXPECT_FALSE(NetGame::sFrameHooks.isMoveBlocked(1 - view)) << view;
    PauseMenu::Instance(view)._SetPaused(false);
  }
  PauseMenu::Reset();
  CameraManager::Instance().SetNumCameras(0);
  SKInputManager::Reset();
  Thread::Reset();
  NetGame::Reset();
  UIHooks::Reset();
  GameHooks::Reset();
  AIUtil::SetHooks({});
}

// Between two turns of a network game the views blend both turns' cameras by how far the frame
// lies between them; a locked frame shows the turn as it is.
TEST(AppGameHooksSetup, TheCameraInterpolatorBlendsByTheNetworkGamesTurnRatio) {
  InstallGameHooks();
  const bool locked = netFrameLock;
  netFrameLock = false;
  NetGame::SetTurnRatio(0.25f);
  EXPECT_FLOAT_EQ(CameraHooks::TurnRatio(), 0.25f);
  netFrameLock = true;
  NetGame::SetTurnRatio(0.25f);
  EXPECT_FLOAT_EQ(CameraHooks::TurnRatio(), 0.0f);
  netFrameLock = locked;
  NetGame::Reset();
  CameraHooks::Reset();
  GameHooks::Reset();
  AIUtil::SetHooks({});
}

// Alone, the current profile's options reach the game: auto-aim, heroes (not in a historical or
// metagame battle) and the first player's difficulty; a network game's heroes are its session's.
TEST(AppGameHooksSetup, TheProfilesOptionsReachTheGame) {
  InstallGameHooks();
  PlayerProfile::ResetAllProfiles();
  PlayerPrefs::InitAll();
  const uint16_t name[] = {'A', 'n', 'n', 0};
  PlayerProfile::tProfile& profile = *PlayerProfile::GetProfile(0);
  profile.InitProfile(name);
  ASSERT_TRUE(PlayerProfile::SetCurProfile(0));
  struct Case {
    uint8_t autoAim, heroes;
    bool historical, metagame;
    bool aims, heroesOn;
  };
  const Case cases[] = {
      {1, 1, false, false, true, true},
      {0, 0, false, false, false, false},
      {0, 1, true, false, false, false},
      {1, 1, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.autoAim) << int(c.heroes) << c.historical << c.metagame);
    profile.game.autoAim = c.autoAim;
    profile.game.heroes = c.heroes;
    Skarnel::mbHistoricalRules = c.historical;
    Skarnel::mbMetagameRules = c.metagame;
    ASSERT_NE(PlayerController::GetHooks().profileAutoAim, nullptr);
    EXPECT_EQ(PlayerController::GetHooks().profileAutoAim(), c.aims);
    ASSERT_NE(PlanetaryBonusManager::sHeroesEnabled, nullptr);
    EXPECT_EQ(PlanetaryBonusManager::sHeroesEnabled(), c.heroesOn);
  }
  Skarnel::mbHistoricalRules = Skarnel::mbMetagameRules = false;
  netEnabled = true;
  netHeroesEnabled = true;
  profile.game.heroes = 0;
  EXPECT_TRUE(PlanetaryBonusManager::sHeroesEnabled());
  netEnabled = false;
  netHeroesEnabled = false;
  PlayerPrefs::GetRecord(PlayerPrefs::FindByViewport(0))->difficulty = 3;
  EXPECT_EQ(PlayerStats::sDifficulty(), 3);
  PlayerPrefs::GetRecord(PlayerPrefs::FindByViewport(0))->difficulty = 9;  // clamped
  EXPECT_EQ(PlayerStats::sDifficulty(), 3);
  PlayerProfile::ResetAllProfiles();
  PlayerPrefs::InitAll();
  GameHooks::Reset();
  AIUtil::SetHooks({});
  PlayerController::SetHooks({});
  PlanetaryBonusManager::sHeroesEnabled = nullptr;
  PlayerStats::sDifficulty = nullptr;
  PlayerProfile::SetCurProfile(-1);
}

namespace {

// The AI's questions with the program's hooks: units in a test world of the path finder.
class AppGameHooksAI : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    TeamManager::Init();
    now = 10.0f;
    InstallGameHooks();
    GameHooks::missionTime = [] { return now; };
  }
  void TearDown() override {
    gPreVision = false;
    InterruptHelper::SetQuestions({});
    UnitRandomAgent::sBumped = nullptr;
    StatsManager::sIsLAN = nullptr;
    GameHooks::Reset();
    UIHooks::Reset();
    AIUtil::SetHooks({});
    TeamManager::Init();
    PathTestWorld::TearDown();
  }
  // One AI update: the post-vision pass, then the pre-vision pass.
  static void Pass(UnitAgent& agent) {
    gPreVision = false;
    agent.Update(0.5f, true);
    gPreVision = true;
    agent.Update(0.5f, false);
    gPreVision = false;
  }
  static inline float now = 0.0f;
};

// The class settings of SettledUnit's driver.
ControllableClass gUnitSettings;

// A driver position whose class settings are gUnitSettings, as a soldier's or a vehicle's are
// its definition's.
class SettledPosition : public TestPosition {
 public:
  using TestPosition::TestPosition;
  const ControllableClass* GetControllableClass() const override { return &gUnitSettings; }
  ControllableClass* GetControllableClass() override { return &gUnitSettings; }
};

class SettledUnit : public AIUnit {
 public:
  SettledUnit()
      : AIUnit("EntitySoldier", [](GameObject* owner) -> std::unique_ptr<TestPosition> {
          return std::make_unique<SettledPosition>(owner, &TestGameObject::DefaultClass().controls,
                                                   -1);
        }) {}
};

// An agent that lets every seen enemy interrupt it and runs nothing of its own.
class OpenAgent : public UnitAgent {
 public:
  explicit OpenAgent(UnitController* c) : UnitAgent(c) {}
  void EnterState() override {}
  void ExitState() override {}
  void UpdateStatePostVision(float) override {}
  bool SeeEnemyInterrupt(const GameObject*) const override { return true; }
};

// A unit whose class clears the reaction flag keeps its command when it sees an enemy; one whose
// class keeps the flag engages.
TEST_F(AppGameHooksAI, TheReactionFlagOfTheUnitsClassGatesItsInterrupts) {
  for (bool reacts : {true, false}) {
    SCOPED_TRACE(reacts);
    gUnitSettings.reactionFlag = reacts;
    SettledUnit unit;
    AIUnit enemy;
    enemy.Place(VekVector3{20, 0, 0});
    UnitController& ctrl = *unit.controller;
    ctrl.ForceCommand(UnitCmdInfo(CmdInfo::kWait));
    ctrl.FSMUpdate(0.0f, false);  // the wait is current
    OpenAgent agent(&ctrl);
    ctrl.SetVisibleObject(&enemy, VekVector3{20, 0, 0});
    EXPECT_EQ(agent.RunInterruptHelper(), reacts);
    EXPECT_EQ(ctrl.GetQueueCount() > 0 && ctrl.GetQueued(0).command == CmdInfo::kCombat, reacts);
  }
  gUnitSettings.reactionFlag = true;
}

// A random walk whose unit keeps bumping into things (the path follower's sidestep side is set)
// takes a new goal at every update; once clear, it keeps its goal until 3 s have passed.
TEST_F(AppGameHooksAI, ARandomWalkThatKeepsBumpingTakesANewGoalEveryUpdate) {
  AIUnit unit;
  unit.Place(VekVector3{0, 0, 0});
  UnitRandomAgent agent(unit.controller.get());
  Pass(agent);
  ASSERT_EQ(agent.GetCurrentState(), UnitRandomAgent::kWalk);
  for (int i = 0; i < 3; ++i) {
    now += 0.5f;
    unit.Unit().aiPushSide = int8_t(i % 2 == 0 ? 1 : -1);
    Pass(agent);
    EXPECT_EQ(agent.GetMoveTime(), now) << i;
  }
  const float lastGoal = now;
  unit.Unit().aiPushSide = 0;
  now += 0.5f;
  Pass(agent);
  EXPECT_EQ(agent.GetMoveTime(), lastGoal);
}

// The host's statistics challenge goes out only in a session that is not on the local network,
// and the client reads it with the update's next field in step.
TEST(AppGameHooksSetup, OnlineStatisticsRunOutsideALocalNetworkSession) {
  InstallGameHooks();
  PlayerStats::CreateAll(1);
  StatsManager::Init();
  struct Case {
    int connectType;  // 0 link, 1 LAN, 2 online
    int challenged;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}}) {
    SCOPED_TRACE(c.connectType);
    NetComm::SetConnectType(c.connectType);
    NetPktGroup host;
    host.WriteBits(5, 3);                        // the field before
    StatsManager::WriteStatsChallenge(0, host);  // as the host's update to player 0 writes it
    host.WriteBits(0x2D, 7);                     // the field after
    NetPktGroup client(host.Bytes());
    EXPECT_EQ(client.ReadBits(3), 5u);
    ASSERT_TRUE(StatsManager::ReadStatsChallenge(client));
    EXPECT_EQ(StatsManager::IsChallengePending(), c.challenged == 1);
    EXPECT_EQ(client.ReadBits(7), 0x2Du);
    EXPECT_FALSE(client.Failed());
  }
  StatsManager::Init();
  NetComm::SetConnectType(2);
  PlayerStats::DestroyAll();
  StatsManager::sIsLAN = nullptr;
  GameHooks::Reset();
  UIHooks::Reset();
  AIUtil::SetHooks({});
}

// A human's running score on the host lands in his destination's record, from where the pings
// and the lobby read it; a bot's score, a single machine's and a client world's reach nothing.
TEST(AppGameHooksSetup, AHostsPlayerScoreReachesHisDestinationsRecord) {
  InstallGameHooks();
  PlayerStats::CreateAll(4);
  CharacterRoster::human = [](int index) { return index == 3; };  // slot 3 is player 3
  CharacterRoster::team = [](int) { return 1; };
  const bool wasEnabled = netEnabled;
  netEnabled = true;
  for (int slot : {2, 3}) {
    NetComm::SetPLKills(slot, 0);
    NetComm::SetPLDeaths(slot, 0);
    NetComm::SetPLCommandPostPoints(slot, 0);
  }
  PlayerStats& human = *PlayerStats::Get(3);
  human.AddKill(0);
  human.AddKill(1);
  EXPECT_EQ(NetComm::GetPLKills(3), 2);
  human.AddAllyKill(2);  // three kills, one of them an ally's: 3 - 2
  EXPECT_EQ(NetComm::GetPLKills(3), 1);
  human.AddDeath(0);
  human.AddDeath(1);
  EXPECT_EQ(NetComm::GetPLDeaths(3), 2);
  human.AddCommandPostPoints(2);
  human.AddCommandPostPoints(1);
  EXPECT_EQ(NetComm::GetPLCommandPostPoints(3), 3);

  PlayerStats::Get(2)->AddKill(0);  // a bot
  EXPECT_EQ(NetComm::GetPLKills(2), 0);
  Thread::EnterClient();
  human.AddKill(0);  // the client copy only shows
  Thread::LeaveClient();
  netEnabled = false;
  human.AddKill(0);  // a single machine
  EXPECT_EQ(NetComm::GetPLKills(3), 1);

  netEnabled = wasEnabled;
  NetComm::SetPLKills(3, 0);
  NetComm::SetPLDeaths(3, 0);
  NetComm::SetPLCommandPostPoints(3, 0);
  PlayerStats::DestroyAll();
  CharacterRoster::Reset();
  GameHooks::Reset();
  UIHooks::Reset();
  AIUtil::SetHooks({});
}

// The console's "hardware" tells the display adapter the renderer found and the processor
// clock the automatic settings measured, or before that the one the system reports.
TEST(AppGameHooksSetup, TheConsolesHardwareCommandTellsTheMachine) {
  InstallProgramHooks();
  struct Output : VuvConsoleOutput {
    void Print(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
  };
  const int savedSpeed = VuvAutoSettings::_ProcessorSpeed;
  const bool savedAthlon = VuvAutoSettings::_bAthlon;
  const auto& adapters = pcVuvDeviceEnumerator::GetAdapters();
  char vendor[32], device[32];
  std::snprintf(vendor, sizeof vendor, "Vendor Id 0x%X\n",
                adapters.empty() ? 0u : adapters.front().vendorId);
  std::snprintf(device, sizeof device, "Device Id 0x%X\n",
                adapters.empty() ? 0u : adapters.front().deviceId);
  for (bool athlon : {false, true}) {
    VuvAutoSettings::_ProcessorSpeed = 2000;
    VuvAutoSettings::_bAthlon = athlon;
    char speed[64];
    if (athlon) {
      std::snprintf(speed, sizeof speed, "Processor Speed 2000 Mhz (Athlon ~%d Mhz)\n",
                    VuvAutoSettings::GetEffectiveProcessorSpeed());
    } else {
      std::snprintf(speed, sizeof speed, "Processor Speed 2000 Mhz\n");
    }
    Output out;
    EXPECT_EQ(VuvCommandConsole::Process(&out, "hardware"), 1);
    EXPECT_EQ(out.lines, (std::vector<std::string>{vendor, device, speed}));
  }
  VuvAutoSettings::_ProcessorSpeed = 0;
  VuvAutoSettings::_bAthlon = false;
  Output out;
  EXPECT_EQ(VuvCommandConsole::Process(&out, "hardware"), 1);
  ASSERT_EQ(out.lines.size(), 3u);
  EXPECT_EQ(out.lines[2],
            "Processor Speed " + std::to_string(BXSystemInfo::GetCPUClockSpeed()) + " Mhz\n");
  VuvAutoSettings::_ProcessorSpeed = savedSpeed;
  VuvAutoSettings::_bAthlon = savedAthlon;
  VuvCommandConsole::SetHardwareQuery(nullptr);
  Thread::SetHooks({});
  LuaScript::SetHooks({});
  GameHooks::Reset();
  UIHooks::Reset();
  AIUtil::SetHooks({});
}

}  // namespace
