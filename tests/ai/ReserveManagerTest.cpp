#include "ai/ReserveManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/ControllerManager.h"
#include "ai/PlayerController.h"
#include "entity/GameHooks.h"
#include "support/LogCapture.h"
#include "support/TestGameObject.h"

namespace {

class AiReserve : public ::testing::Test {
 protected:
  void SetUp() override {
    ReserveManager::Init();
    now = 50.0f;
    GameHooks::missionTime = [] { return now; };
  }
  void TearDown() override {
    ReserveManager::Reset();
    GameHooks::Reset();
  }
  static TestGameObject& Unit(std::vector<std::unique_ptr<TestGameObject>>& list, int team) {
    list.push_back(std::make_unique<TestGameObject>());
    list.back()->SetTeam(team);
    return *list.back();
  }
  static inline float now = 0.0f;
};

// A refresh keeps one entry with the new time; an entry lapses 3.0 s after its last refresh;
// a claim whose reserver is gone disappears at the next look.
TEST_F(AiReserve, RefreshesExpiryAndDeadHandles) {
  std::vector<std::unique_ptr<TestGameObject>> units;
  TestGameObject& seat = Unit(units, 0);
  TestGameObject& a = Unit(units, 1);
  using RM = ReserveManager;
  EXPECT_TRUE(RM::Reserve(&seat, &a, RM::kVehicleSeat));
  now = 52.0f;
  EXPECT_TRUE(RM::Reserve(&seat, &a, RM::kVehicleSeat));
  EXPECT_EQ(RM::GetCount(), 1);
  now = 54.9f;
  EXPECT_TRUE(RM::IsReservedBy(&seat, &a, RM::kVehicleSeat));
  EXPECT_FALSE(RM::IsReservedBy(&seat, &a, RM::kEnemy));
  now = 55.0f;
  EXPECT_FALSE(RM::IsReservedBy(&seat, &a, RM::kVehicleSeat));
  EXPECT_EQ(RM::GetCount(), 0);

  {
    TestGameObject gone;
    gone.SetTeam(1);
    RM::Reserve(&seat, &gone, RM::kVehicleSeat);
    EXPECT_EQ(RM::GetReservationCountForObject(&seat, 1, RM::kVehicleSeat), 1);
  }
  EXPECT_EQ(RM::GetReservationCountForObject(&seat, 1, RM::kVehicleSeat), 0);
  EXPECT_EQ(RM::GetCount(), 0);
}

// Two seats, one claimed by a friend, one driven by a human: none open. Claims of another team
// or type do not count; the result never drops below 0.
class TwoSeats : public TestGameObject {
 public:
  int GetReservableSlots(int) const override { return 2; }
};

TEST_F(AiReserve, OpenSeatsCountClaimsAndHumans) {
  std::vector<std::unique_ptr<TestGameObject>> units;
  TwoSeats vehicle;
  vehicle.AddDriver();
  TestGameObject& friendA = Unit(units, 1);
  TestGameObject& friendB = Unit(units, 1);
  TestGameObject& enemy = Unit(units, 2);
  using RM = ReserveManager;
  EXPECT_EQ(RM::GetOpenReservableSlots(&vehicle, 1, RM::kVehicleSeat), 2);
  RM::Reserve(&vehicle, &friendA, RM::kVehicleSeat);
  RM::Reserve(&vehicle, &enemy, RM::kVehicleSeat);
  RM::Reserve(&vehicle, &friendB, RM::kRepairTarget);
  EXPECT_EQ(RM::GetOpenReservableSlots(&vehicle, 1, RM::kVehicleSeat), 1);
  ControllerManager::Init();
  PlayerController human(vehicle.driver.get());
  vehicle.driver->AddController(&human, false);
  EXPECT_EQ(RM::GetOpenReservableSlots(&vehicle, 1, RM::kVehicleSeat), 0);
  RM::Reserve(&vehicle, &friendB, RM::kVehicleSeat);
  EXPECT_EQ(RM::GetOpenReservableSlots(&vehicle, 1, RM::kVehicleSeat), 0);
  // Repair claims do not count the human.
  EXPECT_EQ(RM::GetOpenReservableSlots(&vehicle, 1, RM::kRepairTarget), 1);
  ControllerManager::RemoveController(&human);
  vehicle.driver->AddController(nullptr, false);
  ControllerManager::Reset();
}

// A walk that removes an entry examines the entry moved into its slot: two stale entries in a
// row both go in one query, and the live ones stay counted.
TEST_F(AiReserve, RemovalDuringAWalkExaminesTheMovedEntry) {
  std::vector<std::unique_ptr<TestGameObject>> units;
  TestGameObject& target = Unit(units, 0);
  std::vector<TestGameObject*> r;
  for (int i = 0; i < 4; ++i) r.push_back(&Unit(units, 1));
  using RM = ReserveManager;
  RM::Reserve(&target, r[0], RM::kEnemy);  // stale later
  RM::Reserve(&target, r[1], RM::kEnemy);
  now = 51.0f;
  RM::Reserve(&target, r[2], RM::kEnemy);
  RM::Reserve(&target, r[3], RM::kEnemy);
  now = 53.5f;  // the first two are 3.5 s old, the last two 2.5 s
  EXPECT_EQ(RM::GetReservationCountForObject(&target, 1, RM::kEnemy), 2);
  EXPECT_EQ(RM::GetCount(), 2);
  EXPECT_TRUE(RM::IsReservedBy(&target, r[3], RM::kEnemy));
  EXPECT_TRUE(RM::IsReservedBy(&target, r[2], RM::kEnemy));
}

// A query whose answer is the first entry still walks the rest: a claim that lapsed or whose
// reserver is gone behind it is cleared by that look, whichever query looks.
TEST_F(AiReserve, EveryLookWalksTheWholeListPastItsAnswer) {
  using RM = ReserveManager;
  struct Case {
    const char* query;
    bool expired;  // the stale entry lapsed (else its reserver is gone)
  };
  const Case cases[] = {{"IsReservedBy", true}, {"IsReservedBy", false}, {"Reserve", true},
                        {"Reserve", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + (c.expired ? " lapsed" : " gone"));
    RM::Reset();
    std::vector<std::unique_ptr<TestGameObject>> units;
    TestGameObject& target = Unit(units, 0);
    TestGameObject& holder = Unit(units, 1);
    now = 50.0f;
    RM::Reserve(&target, &holder, RM::kEnemy);
    std::unique_ptr<TestGameObject> stale = std::make_unique<TestGameObject>();
    stale->SetTeam(1);
    RM::Reserve(&target, stale.get(), RM::kEnemy);
    ASSERT_EQ(RM::GetCount(), 2);
    if (c.expired) {
      now = 52.0f;
      RM::Reserve(&target, &holder, RM::kEnemy);  // the holder's claim is refreshed, not the other
      now = 53.5f;
    } else {
      stale.reset();
    }
    if (std::string(c.query) == "IsReservedBy") {
      EXPECT_TRUE(RM::IsReservedBy(&target, &holder, RM::kEnemy));
    } else {
      EXPECT_TRUE(RM::Reserve(&target, &holder, RM::kEnemy));
    }
    EXPECT_EQ(RM::GetCount(), 1);
  }
}

// Sixty live claims fill the list: the 61st is refused with a warning; once entries lapse, a
// new claim is taken.
TEST_F(AiReserve, TheSixtyFirstClaimIsRefused) {
  std::vector<std::unique_ptr<TestGameObject>> units;
  TestGameObject& reserver = Unit(units, 1);
  for (int i = 0; i < ReserveManager::kMaxEntries; ++i) {
    ASSERT_TRUE(ReserveManager::Reserve(&Unit(units, 0), &reserver, ReserveManager::kEnemy));
  }
  TestGameObject& extra = Unit(units, 0);
  {
    LogCapture log;
    EXPECT_FALSE(ReserveManager::Reserve(&extra, &reserver, ReserveManager::kEnemy));
    EXPECT_TRUE(log.Contains("full"));
  }
  EXPECT_EQ(ReserveManager::GetCount(), ReserveManager::kMaxEntries);
  now = 53.0f;
  EXPECT_TRUE(ReserveManager::Reserve(&extra, &reserver, ReserveManager::kEnemy));
  EXPECT_EQ(ReserveManager::GetCount(), 1);
}

}  // namespace
