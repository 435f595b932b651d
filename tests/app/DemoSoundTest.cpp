// The demo's sound data as the program loads it: each state's start reads the "snd_"
// configuration of "core.lvl" (five buses, a bank), the mission adds its own bank and the
// samples its external-data bank names from the common bank file; each state's clean-up
// destroys them all.

#include <gtest/gtest.h>

#include <filesystem>

#include "HeadlessGame.h"
#include "app/GameState.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "core/Thread.h"
#include "core/VekClock.h"
#include "core/VekHash.h"
#include "core/VekStateFolder.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "script/LuaCallbacks.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndSampleBankBase.h"
#include "support/TempFolder.h"
#include "tools/sound/DemoSound.h"

namespace {

using Snd::SampleBankBase;

bool HasSample(const char* name) {
  return SampleBankBase::AllBanksFindSampleByHashID(VekHash(name).Get(), false) != nullptr;
}

int BusesFound() {
  int n = 0;
  for (uint32_t id : demo_sound::kBuses) n += Snd::Bus::FindByHashID(id) != nullptr;
  return n;
}

class AppDemoSound : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(KORVALEN_DEMO_DATA);
    ResetHeadlessGame(clock);
    VekStateFolder::Set(temp.Path().c_str());
    ShellLoop::InstallScriptHooks();
    GameHooks::missionTime = Skarnel::GetMissionTime;
    GameHooks::playerInputs = NetGame::GetJoystick;
  }
  void TearDown() override {
    if (GameState::GetState() != 0) {
      GameState::SetState(0);
      GameState::Update();
    }
    VekStateFolder::Set(nullptr);
    VekClock::Install(nullptr);
    GameHooks::Reset();
    GameState::Reset();
    NetGame::Reset();
    Thread::Reset();
    Skarnel::SetNextMission(nullptr);
    Lua_Callbacks::SetHooks(Lua_Callbacks::Hooks{});
    std::filesystem::current_path(previous);
  }
  void Enter(uint32_t state) {
    GameState::SetState(state);
    clock.Advance(16667);
    GameState::Update();
    ASSERT_EQ(GameState::GetState(), state);
  }

  std::filesystem::path previous;
  VekManualClock clock{1000000};
  TempFolder temp;
};

TEST_F(AppDemoSound, EachStateLoadsItsSoundAndItsCleanUpDestroysIt) {
  ASSERT_NO_FATAL_FAILURE(Enter(GameState::kShellHash));
  EXPECT_TRUE(Snd::EngineBase::smOpened);
  EXPECT_EQ(BusesFound(), 5);
  for (const char* s : demo_sound::kCoreSamples) EXPECT_TRUE(HasSample(s)) << s;
  for (const char* s : demo_sound::kMissionSamples) EXPECT_FALSE(HasSample(s)) << s;

  Skarnel::SetNextMission("demo");
  ASSERT_NO_FATAL_FAILURE(Enter(GameState::kMissionHash));
  EXPECT_EQ(BusesFound(), 5);
  EXPECT_EQ(Snd::Bus::smRootBus->GetSubBusCount(), 5u);  // the shell's were destroyed
  for (const char* s : demo_sound::kCoreSamples) EXPECT_TRUE(HasSample(s)) << s;
  for (const char* s : demo_sound::kMissionSamples) EXPECT_TRUE(HasSample(s)) << s;
  for (const char* s : demo_sound::kMissionCommonSamples) EXPECT_TRUE(HasSample(s)) << s;
  EXPECT_FALSE(HasSample("common_wind"));  // not named by the mission

  GameState::SetState(0);
  clock.Advance(16667);
  GameState::Update();
  EXPECT_EQ(BusesFound(), 0);
  EXPECT_EQ(SampleBankBase::GetBankCount(), 0u);
  EXPECT_EQ(Snd::Bus::smRootBus->GetSubBusCount(), 0u);
}

}  // namespace
