#pragma once
// Pilots and owners for the tests of passenger seats and mounted turrets: a pilot is a position
// of its own body (a test game object) with the character of a player slot (below 0: a bot);
// it counts the exits and position changes its seat asks of it, leaves the seat on an exit and
// notes whether its view was in first person when the seat killed it.

#include <vector>

#include "rules/Character.h"
#include "support/TestGameObject.h"
#include "view/FirstPerson.h"

class TestPilot : public TestPosition {
 public:
  TestPilot(GameObject* body, int player)
      : TestPosition(body, &TestGameObject::DefaultClass().controls, player) {
    character.SetPlayerIndex(player);
    SetCharacter(&character);
  }
  bool ExitVehicle(bool, bool) override {
    ++exits;
    if (Controllable* seat = character.GetVehicle()) seat->SetPilot(nullptr);
    character.SetVehicle(nullptr);
    return true;
  }
  bool CyclePosition(bool forward) override {
    cycles.push_back(forward);
    return true;
  }
  void Kill() override {
    firstPersonAtKill = FirstPerson::IsActive(0);
    TestPosition::Kill();
  }
  void Enter(Controllable& seat) {
    character.SetVehicle(&seat);
    seat.SetPilot(this);
  }

  Character character;
  int exits = 0;
  std::vector<bool> cycles;
  bool firstPersonAtKill = true;
};

// Presses a button this turn (state 1), or sets an analogue value as a player's move does.
inline void Press(Controllable& c, int button) { c.GetButton(button).counter = 1; }
inline void SetAnalogue(Controllable& c, int i, float value) {
  c.GetSwitchButton(i).counter = 1;
  c.SetSwitch(value, i);
}
