#pragma once
// A battle with one local player and the status display of his viewport, created, initialised
// and bound as the mission start-up does. Frames run the display's task body directly.

#include <gtest/gtest.h>

#include "tests/rules/BattleFixture.h"
#include "ui/StatusDisplay.h"
#include "ui/UIHooks.h"
#include "ui/elements/VuvInterfaceElement.h"

class StatusDisplayFixture : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    SpawnManager::sSession.localPlayers = 1;
    Side(1).AddClass(&trooper, 2);
    Side(1).SetUnitCount(2);
    Side(1).SetReinforcementCount(100);
    Side(2).AddClass(&trooper, 0);
    Side(2).SetUnitCount(0);
    Side(2).SetReinforcementCount(100);
    Post(1, 0.0f);
    Post(2, 50.0f);
    SpawnManager::InitialUpdate();
    player = Manager().FindPlayer(0);
    ASSERT_NE(player, nullptr);
    StatusDisplay::Create();
    StatusDisplay::InitBoth();
    StatusDisplay::Bind(0);
    display = StatusDisplay::Instance(0);
  }
  void TearDown() override {
    StatusDisplay::Destroy();
    UIHooks::Reset();
    BattleFixture::TearDown();
  }
  // Spawns the player with a unit of 100 health.
  GameObject& Spawn() {
    player->SetReady(true);
    EXPECT_TRUE(player->Spawn());
    GameObject& unit = *player->GetUnit()->GetGameObject();
    unit.SetMaxHealth(100.0f);
    unit.SetCurHealth(100.0f, false, nullptr);
    return unit;
  }
  // n frames of dt seconds of the display.
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) display->Update(dt);
  }

  BattleUnitClass trooper{"trooper"};
  Character* player = nullptr;
  StatusDisplay* display = nullptr;
};
