// Client prediction and smoothing: the turns Predict runs from the newest update to the client
// turn and the flags each sees (recorded by an object on the turn list, which also makes a
// one-off effect only in local turns), the half-second limit per call, the minimal local step,
// and the smoothing filters chosen by jump size, kind and owner.

#include "net/game/NetPredict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Thread.h"
#include "core/VekQuaternion.h"
#include "core/VekValues.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"

namespace netpredict_test {

// What one simulated turn saw.
struct Seen {
  uint32_t turn;
  float dt;
  bool local, lastLocal, update, lastUpdate;
};

// An object on the turn list that records every turn and makes its one-off effect (a count)
// only in a local turn, as sound starts and muzzle flashes do.
class Recorder : public Thread {
 public:
  bool Update(float dt) override {
    seen.push_back({NetGame::GetTurnNumber(), dt, netIsLocalTurn, netIsLastLocalTurn, netIsUpdateTurn,
                    netIsLastUpdateTurn});
    if (netIsLocalTurn) ++effects;
    if (VekValues::Get(kValuesLow)->SuspendCount() > 0 &&
        VekValues::Get(kValuesHigh)->SuspendCount() > 0) {
      ++checksPaused;
    }
    return true;
  }
  std::vector<Seen> seen;
  int effects = 0;
  int checksPaused = 0;  // turns in which the host-turn and team value checks were suspended
};

VekMatrix At(float x, float z = 0.0f) {
  VekMatrix m;
  m.GetTranslation() = VekVector3{x, 0.0f, z};
  return m;
}

}  // namespace netpredict_test

using namespace netpredict_test;

class NetPrediction : public ::testing::Test {
 protected:
  void SetUp() override {
    Thread::Reset();
    NetGame::Reset();
    netEnabled = true;
    netOnClient = true;  // the client world is current
    netTurnsPerSecond = 20;
    netSecondsPerTurn = 0.05f;
    MAX_PREDICT_STEPS = (netTurnsPerSecond + 1) / 2;
    netCurMaxPlayers = 1;
    clientPlayingMask = 1;
    recorder.ActivateThread(0, kThreadTurnMain);
  }
  void TearDown() override {
    recorder.DeactivateThread();
    netEnabled = false;
    netOnClient = false;
    NetGame::Reset();
    Thread::Reset();
  }
  static void Turns(uint32_t update, uint32_t predictLocal, uint32_t client) {
    NetTurns().updateTurnNumber = update;
    NetTurns().predictLocalTurnNumber = predictLocal;
    NetTurns().clientTurnNumber = client;
  }
  Recorder recorder;
};

// Without a session nothing runs and nothing changes; with the client turn at the update's turn
// nothing runs either and the flags end true.
TEST_F(NetPrediction, NothingToPredict) {
  netEnabled = false;
  Turns(5, 5, 9);
  netIsLocalTurn = false;
  EXPECT_TRUE(NetGame::Predict());
  EXPECT_FALSE(netIsLocalTurn);
  EXPECT_EQ(NetTurns().updateTurnNumber, 5u);
  EXPECT_TRUE(recorder.seen.empty());

  netEnabled = true;
  netIsLocalTurn = netIsLastLocalTurn = false;
  Turns(9, 9, 9);
  EXPECT_TRUE(NetGame::Predict());
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_TRUE(netIsLocalTurn && netIsLastLocalTurn && netIsUpdateTurn && netIsLastUpdateTurn);
}

// An update for turn 20 while turn 22 is the first not yet shown: turns 20 and 21 are simulated
// again without their one-off effects, 21 is the last update turn, 22 to 24 are local and 24 the
// last local turn; the turn number counts up and ends at the client turn.
TEST_F(NetPrediction, TheFlagsAroundAnUpdate) {
  Turns(20, 22, 25);
  EXPECT_TRUE(NetGame::Predict());
  const std::vector<Seen> expected = {
      {20, 0.05f, false, false, true, false}, {21, 0.05f, false, false, true, true},
      {22, 0.05f, true, false, true, false},  {23, 0.05f, true, false, true, false},
      {24, 0.05f, true, true, true, false},
  };
  ASSERT_EQ(recorder.seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Seen& s = recorder.seen[i];
    const Seen& e = expected[i];
    EXPECT_EQ(s.turn, e.turn);
    EXPECT_FLOAT_EQ(s.dt, e.dt);
    EXPECT_EQ(s.local, e.local) << s.turn;
    EXPECT_EQ(s.lastLocal, e.lastLocal) << s.turn;
    EXPECT_EQ(s.update, e.update) << s.turn;
    EXPECT_EQ(s.lastUpdate, e.lastUpdate) << s.turn;
  }
  EXPECT_EQ(recorder.effects, 3);
  // Value checks of host turns and teams pause in every predicted turn and resume after.
  EXPECT_EQ(recorder.checksPaused, 5);
  EXPECT_EQ(VekValues::Get(kValuesLow)->SuspendCount(), 0);
  EXPECT_EQ(VekValues::Get(kValuesHigh)->SuspendCount(), 0);
  EXPECT_EQ(VekValues::Get(kValuesFull)->SuspendCount(), 0);
  EXPECT_EQ(NetGame::GetTurnNumber(), 25u);
  EXPECT_EQ(NetTurns().predictLocalTurnNumber, 25u);
  EXPECT_FLOAT_EQ(NetPredict::GetRenderTime(), 0.05f * 25.0f);

  // The next frame without a newer update continues: one new local turn, one effect.
  recorder.seen.clear();
  NetTurns().clientTurnNumber = 26;
  EXPECT_TRUE(NetGame::Predict());
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_TRUE(recorder.seen[0].local && recorder.seen[0].lastLocal);
  EXPECT_EQ(recorder.effects, 4);
}

// Fifteen turns behind at 20 turns a second: the first call runs ten and returns false (no
// frame drawn), the next continues from the eleventh.
TEST_F(NetPrediction, HalfASecondOfTurnsACall) {
  Turns(100, 100, 115);
  EXPECT_FALSE(NetGame::Predict());
  EXPECT_EQ(recorder.seen.size(), 10u);
  EXPECT_EQ(recorder.seen.back().turn, 109u);
  EXPECT_TRUE(NetGame::Predict());
  ASSERT_EQ(recorder.seen.size(), 15u);
  EXPECT_EQ(recorder.seen[10].turn, 110u);
  EXPECT_EQ(recorder.effects, 15);
}

// A call that only simulates again turns already shown ends with a local step of 0.0001 s.
TEST_F(NetPrediction, ReSimulatedTurnsEndWithAMinimalLocalStep) {
  Turns(30, 33, 33);
  EXPECT_TRUE(NetGame::Predict());
  ASSERT_EQ(recorder.seen.size(), 4u);
  EXPECT_FALSE(recorder.seen[2].local);
  EXPECT_FLOAT_EQ(recorder.seen[3].dt, 0.0001f);
  EXPECT_TRUE(recorder.seen[3].local);
  EXPECT_FALSE(recorder.seen[3].update);
  EXPECT_EQ(recorder.effects, 1);
}

// ---- smoothing ----

class NetSmoothing : public ::testing::Test {
 protected:
  void SetUp() override {
    NetGame::sJoystickIndexHook = [](int player) { return player == 7 ? 0 : -1; };
    netIsLocalTurn = netIsLastUpdateTurn = true;
    time = 1.0f;
    NetPredict::SetRenderTime(time);
    info = SmoothInfo{};
    info.owner = 3;  // a remote player's object
  }
  void TearDown() override {
    NetGame::sJoystickIndexHook = nullptr;
    netIsLocalTurn = netIsLastUpdateTurn = true;
  }
  // One predicted local turn of 0.05 s with the simulated matrix m.
  void Turn(const VekMatrix& m, float nearDistance = 10.0f, float farDistance = 200.0f) {
    time += 0.05f;
    NetPredict::SetRenderTime(time);
    info.SetMat(m, nearDistance, farDistance);
  }
  float Shown() const { return info.GetRenderMatrix().GetTranslation().x; }

  SmoothInfo info;
  float time = 0.0f;
};

// A soldier 250 units away is shown there at once; 12 units is filtered a quarter of the way;
// a walker or flyer (far 100) jumping 150 is shown at once. Once four turns are shown the near
// limit decides: 12 units are filtered even for a local player's soldier and a vehicle, while
// 2 units are filtered for a remote soldier and taken as they are for a local one.
TEST_F(NetSmoothing, JumpsAreShownAtOnceOrFiltered) {
  constexpr int kLocal = 7;
  constexpr int kRemote = 3;
  struct Case {
    const char* what;
    int kind;
    float jump;
    float farDistance;
    float shown;
    int owner = kRemote;
    bool settled = false;  // four turns shown at the start before the jump
  };
  const Case cases[] = {
      {"soldier 250", SmoothInfo::kSoldier, 250.0f, 200.0f, 250.0f},
      {"soldier 12", SmoothInfo::kSoldier, 12.0f, 200.0f, 3.0f},
      {"walker 150", SmoothInfo::kWalker, 150.0f, 100.0f, 150.0f},
      {"flyer 150", SmoothInfo::kVehicle, 150.0f, 100.0f, 150.0f},
      {"local soldier 12, settled", SmoothInfo::kSoldier, 12.0f, 200.0f, 3.0f, kLocal, true},
      {"local soldier 2, settled", SmoothInfo::kSoldier, 2.0f, 200.0f, 2.0f, kLocal, true},
      {"remote soldier 2, settled", SmoothInfo::kSoldier, 2.0f, 200.0f, 0.5f, kRemote, true},
      {"vehicle 12, settled", SmoothInfo::kVehicle, 12.0f, 200.0f, 3.0f, kRemote, true},
  };
  for (const Case& c : cases) {
    info = SmoothInfo{};
    info.owner = c.owner;
    info.kind = c.kind;
    info.ResetMat(At(0.0f));
    for (int i = 0; c.settled && i < 3; ++i) Turn(At(0.0f));
    Turn(At(c.jump), 10.0f, c.farDistance);
    EXPECT_NEAR(Shown(), c.shown, 1e-4f) << c.what;
  }
}

// Right after a reset the first three turns are filtered whatever the kind; from the fourth a
// remote vehicle is shown between its last shown place and a quarter second ahead of its
// simulated one.
TEST_F(NetSmoothing, ThreeFilteredTurnsThenTheVehicleLookAhead) {
  info.kind = SmoothInfo::kVehicle;
  info.velocity = VekVector3{8.0f, 0.0f, 0.0f};
  info.ResetMat(At(0.0f));
  float expected = 0.0f;
  for (int i = 0; i < 3; ++i) {
    Turn(At(4.0f));
    expected += 0.25f * (4.0f - expected);
    EXPECT_NEAR(Shown(), expected, 1e-4f) << i;
  }
  Turn(At(4.0f));
  const float f = 0.05f / (0.05f + 0.25f);
  EXPECT_NEAR(Shown(), expected + f * (4.0f + 2.0f - expected), 1e-4f);
}

// A local player's object: the last update turn arms a correction toward what was shown (a
// difference of 0.01 units or less clears it), and the following local turns apply it over
// 0.25 s of render time.
TEST_F(NetSmoothing, TheLocalCorrection) {
  info.owner = 7;
  info.ResetMat(At(0.0f));
  for (int i = 0; i < 4; ++i) Turn(At(0.0f));
  // The newer update put the object 2 units on; the turn shown last is simulated again.
  netIsLocalTurn = false;
  info.SetMat(At(2.0f), 10.0f, 200.0f);
  EXPECT_NEAR(info.correctionTime, 0.25f, 1e-6f);
  EXPECT_NEAR(info.correction.x, -2.0f, 1e-6f);
  netIsLocalTurn = true;
  Turn(At(2.0f));
  EXPECT_NEAR(Shown(), 2.0f - 2.0f * 0.05f / 0.25f, 1e-4f);
  for (int i = 0; i < 4; ++i) {
    Turn(At(2.0f));
    EXPECT_NEAR(Shown(), 1.6f, 1e-4f) << i;  // each turn shifted by d x 0.05 / 0.25
  }
  Turn(At(2.0f));
  EXPECT_NEAR(Shown(), 2.0f, 1e-4f);
  EXPECT_NEAR(info.correctionTime, 0.0f, 1e-5f);

  info.correctionTime = 0.2f;
  netIsLocalTurn = false;
  info.SetMat(At(2.005f), 10.0f, 200.0f);
  EXPECT_EQ(info.correctionTime, 0.0f);
}

// The render matrix is the entry pushed for the render time, or the newest when none is; at 10
// turns a second the filter's rotation fraction is 1: the shown rotation is the simulated one.
TEST_F(NetSmoothing, TheRenderMatrixAndAFullRotationAtTenTurnsASecond) {
  info.ResetMat(At(0.0f));
  Turn(At(1.0f));
  const float shown = Shown();
  NetPredict::SetRenderTime(time + 1.0f);  // the object was not smoothed in the newest turn
  EXPECT_EQ(Shown(), shown);
  SmoothInfo empty;
  EXPECT_EQ(empty.GetRenderMatrix().GetTranslation().x, 0.0f);

  info = SmoothInfo{};
  info.owner = 3;
  info.ResetMat(At(0.0f));
  time += 0.1f;  // the step of 10 turns a second
  NetPredict::SetRenderTime(time);
  const VekQuaternion turned(0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f));  // a radian about y
  info.SetMat(VekMatrix(turned, VekVector3{1.0f, 0.0f, 0.0f}), 10.0f, 200.0f);
  const VekQuaternion q(info.GetRenderMatrix());
  EXPECT_NEAR(std::fabs(q.x * turned.x + q.y * turned.y + q.z * turned.z + q.w * turned.w), 1.0f, 1e-4f);
}
