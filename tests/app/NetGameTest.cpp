// The network game's per-player turn records: the host turn a player boarded a vehicle and the
// newest update turn his machine acknowledged, which together hold his exit back.

#include <gtest/gtest.h>

#include <cstdint>

#include "net/game/NetGame.h"

namespace {

class AppNetGame : public ::testing::Test {
 protected:
  void SetUp() override {
    NetGame::Reset();
    NetGame::sJoystickIndexHook = nullptr;
    netEnabled = false;  // the single-player clock: each submitted turn is the host's next
  }
  void TearDown() override {
    NetGame::Reset();
    NetGame::sJoystickIndexHook = nullptr;
  }

  static void RunTurns(int turns) {
    for (int i = 0; i < turns; ++i) {
      NetGame::SubmitMove(1);
      NetGame::IsTurnReady();
      NetGame::FinishTurn();
    }
  }
};

// Boarding at host turn 100: the exit waits until an acknowledged update reaches turn 111.
TEST_F(AppNetGame, ExitWaitsForAnUpdateMoreThanTenTurnsAfterBoarding) {
  RunTurns(100);
  NetGame::SetEnterVehicleTurn(4);
  EXPECT_EQ(NetGame::GetEnterVehicleTurn(4), 100u);
  struct Case {
    uint32_t acked;
    bool canExit;
  };
  for (const Case& c : {Case{0, false}, Case{100, false}, Case{110, false}, Case{111, true},
                        Case{500, true}}) {
    SCOPED_TRACE(c.acked);
    NetGame::SetAckedUpdateTurn(4, c.acked);
    EXPECT_EQ(NetGame::CanExitVehicle(4), c.canExit);
  }
  // An acknowledgement that arrives late does not take the newest one back.
  NetGame::SetAckedUpdateTurn(4, 105);
  EXPECT_EQ(NetGame::GetAckedUpdateTurn(4), 500u);
  // Boarding again starts the wait again; other players are not touched.
  RunTurns(450);
  NetGame::SetEnterVehicleTurn(4);
  EXPECT_FALSE(NetGame::CanExitVehicle(4));
  EXPECT_EQ(NetGame::GetEnterVehicleTurn(5), 0u);
  EXPECT_EQ(NetGame::GetAckedUpdateTurn(5), 0u);

  NetGame::Reset();
  EXPECT_EQ(NetGame::GetEnterVehicleTurn(4), 0u);
  EXPECT_EQ(NetGame::GetAckedUpdateTurn(4), 0u);
}

// A player of this machine needs no acknowledgement: he has seen every turn the host made.
TEST_F(AppNetGame, ALocalPlayerLeavesElevenTurnsAfterBoarding) {
  NetGame::sJoystickIndexHook = [](int player) { return player == 1 ? 0 : -1; };
  RunTurns(30);
  for (int slot : {1, 2}) NetGame::SetEnterVehicleTurn(slot);
  RunTurns(10);
  EXPECT_FALSE(NetGame::CanExitVehicle(1));
  RunTurns(1);
  EXPECT_TRUE(NetGame::CanExitVehicle(1));
  EXPECT_FALSE(NetGame::CanExitVehicle(2));  // played elsewhere: waits for his machine
  NetGame::sJoystickIndexHook = nullptr;
  EXPECT_FALSE(NetGame::CanExitVehicle(1));
}

// Slots outside the table record nothing and are never held back.
TEST_F(AppNetGame, SlotsOutsideTheTableAreIgnored) {
  RunTurns(20);
  for (int slot : {-1, NetGame::kMaxPlayers, 1000}) {
    SCOPED_TRACE(slot);
    NetGame::SetEnterVehicleTurn(slot);
    NetGame::SetAckedUpdateTurn(slot, 5);
    EXPECT_EQ(NetGame::GetEnterVehicleTurn(slot), 0u);
    EXPECT_EQ(NetGame::GetAckedUpdateTurn(slot), 0u);
    EXPECT_TRUE(NetGame::CanExitVehicle(static_cast<unsigned int>(slot)));
  }
}

}  // namespace
