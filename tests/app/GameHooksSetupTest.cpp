#include "app/detail/GameHooksSetup.h"

#include <gtest/gtest.h>

#include <iterator>

#include "ai/AIUtil.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "render/VuvSceneManager.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/SpawnManager.h"

namespace {

// The network game's world switch reaches the scene manager through the program's hooks, and
// only in a network session.
TEST(AppGameHooksSetup, ClientWorldSwitchReachesTheSceneManager) {
  VuvSceneManager* const previousScene = VuvSceneManager::sInstance;
  const bool previousEnabled = netEnabled;
  InstallGameHooks();
  {
    VuvSceneManager scene;
    struct Step {
      bool networking;
      void (*call)();
      bool clientWorld;  // the scene's flag after the call
    };
    const Step steps[] = {
        {true, NetGame::CreateClient, false}, {true, NetGame::EnterClient, true},
        {true, NetGame::LeaveClient, false},  {false, NetGame::EnterClient, false},
        {false, NetGame::LeaveClient, false}, {true, NetGame::EnterClient, true},
        {false, NetGame::LeaveClient, true},  {false, NetGame::CreateClient, true},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
      SCOPED_TRACE(i);
      netEnabled = steps[i].networking;
      steps[i].call();
      EXPECT_EQ(scene.IsClientWorld(), steps[i].clientWorld);
    }
  }
  netEnabled = previousEnabled;
  NetGame::Reset();
  GameHooks::Reset();
  AIUtil::SetHooks({});
  NetGame::sSceneEnterClientHook = nullptr;
  NetGame::sSceneCreateClientHook = nullptr;
  NetGame::sGameWorldHooks = {};
  VuvSceneManager::sInstance = previousScene;
}

// In a network session the client world gets its own spawn manager and bonus manager, which
// are current while the client world is entered; without one the host's serve both worlds.
TEST(AppGameHooksSetup, TheClientWorldHasItsOwnRuleManagers) {
  const bool previousEnabled = netEnabled;
  InstallGameHooks();
  for (const bool networking : {false, true}) {
    SCOPED_TRACE(networking);
    netEnabled = networking;
    SpawnManager::Create();
    PlanetaryBonusManager::Create();
    SpawnManager* const host = SpawnManager::Instance();
    PlanetaryBonusManager* const hostBonus = PlanetaryBonusManager::Get();
    NetGame::CreateClient();
    NetGame::EnterClient();
    EXPECT_EQ(SpawnManager::Instance() != host, networking);
    EXPECT_EQ(PlanetaryBonusManager::Get() != hostBonus, networking);
    EXPECT_NE(PlanetaryBonusManager::Get(), nullptr);
    NetGame::LeaveClient();
    EXPECT_EQ(SpawnManager::Instance(), host);
    EXPECT_EQ(PlanetaryBonusManager::Get(), hostBonus);
    NetGame::DestroyClient();
    NetGame::EnterClient();
    EXPECT_EQ(PlanetaryBonusManager::Get(), networking ? nullptr : hostBonus);
    NetGame::LeaveClient();
    PlanetaryBonusManager::Destroy();
    SpawnManager::Destroy();
  }
  netEnabled = previousEnabled;
  NetGame::Reset();
  GameHooks::Reset();
  AIUtil::SetHooks({});
  NetGame::sSceneEnterClientHook = nullptr;
  NetGame::sSceneCreateClientHook = nullptr;
  NetGame::sGameWorldHooks = {};
}

}  // namespace
