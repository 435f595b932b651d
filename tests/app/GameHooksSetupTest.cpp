#include "app/detail/GameHooksSetup.h"

#include <gtest/gtest.h>

#include <iterator>

#include "ai/AIUtil.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "render/VuvSceneManager.h"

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
  VuvSceneManager::sInstance = previousScene;
}

}  // namespace
