#pragma once
// The map displays' battle (MapDisplayFixture) with a post a side and the team display of
// viewport 0 created, initialised and bound as the mission's post-load step does.

#include "tests/ui/MapDisplayFixture.h"
#include "ui/TeamDisplay.h"

class TeamDisplayFixture : public MapDisplayFixture {
 protected:
  void SetUp() override {
    MapDisplayFixture::SetUp();
    MapPost(1, -20.0f, 0.0f);
    MapPost(2, 20.0f, 0.0f);
    Start();
    TeamDisplay::Create();
    TeamDisplay::InitBoth();
    TeamDisplay::Bind(0);
    team = TeamDisplay::Instance(0);
  }
  void TearDown() override {
    TeamDisplay::Destroy();
    team = nullptr;
    MapDisplayFixture::TearDown();
  }

  TeamDisplay* team = nullptr;
};
