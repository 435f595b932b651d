// The send list of one update: keys by distance, direction and kind, the 32 lowest kept in
// order of arrival, two views interleaved, carriers always listed, dependencies ahead of their
// owner, promotion of starved objects, the byte budgets and the soldiers' level of detail.

#include "net/game/NetSendList.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "entity/GameHooks.h"
#include "support/TestGameObject.h"

namespace {

// A replicated kind with an entity type, a position, a pilot flag and objects it depends on.
class Sent : public TestGameObject {
 public:
  Sent(int type, float x, float z, bool piloted = false) : mType(type), mPiloted(piloted) {
    matrix.SetTranslation(VekVector3{x, 0.0f, z});
  }
  int GetEntityType() const override { return mType; }
  void AddSends(void (*add)(GameObject*, int), int index) override {
    for (GameObject* d : dependencies) add(d, index);
  }
  bool piloted() const { return mPiloted; }
  std::vector<GameObject*> dependencies;

 private:
  int mType;
  bool mPiloted;
};

bool IdleUnlessPiloted(const GameObject* object) {
  return !static_cast<const Sent*>(object)->piloted();
}

class NetGameSendList : public ::testing::Test {
 protected:
  Sent* Make(int type, float x, float z, bool piloted = false) {
    objects.push_back(std::make_unique<Sent>(type, x, z, piloted));
    return objects.back().get();
  }
  static std::vector<GameObject*> Listed(const NetSendList& list) {
    std::vector<GameObject*> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.At(i));
    return out;
  }
  std::vector<std::unique_ptr<Sent>> objects;
};

TEST_F(NetGameSendList, KeysWeighDistanceDirectionAndKind) {
  NetSendList list(IdleUnlessPiloted);
  list.BeginView({0.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 2.0f});  // looking along +z
  struct Case {
    const char* what;
    int type;
    float x, z;
    bool piloted;
    float key;  // -1: not sent
  };
  const Case cases[] = {
      {"soldier within 1", 1, 0.5f, 0.5f, false, 0.0f},
      {"soldier 150 ahead", 1, 0.0f, 150.0f, false, 150.0f},
      {"soldier 60 behind", 1, 0.0f, -60.0f, false, 180.0f},
      {"soldier 150 behind", 1, 0.0f, -150.0f, false, 450.0f},
      {"soldier 10 aside", 1, 10.0f, 0.0f, false, 20.0f},
      {"soldier beyond 200", 1, 0.0f, 250.0f, false, 500.0f},
      {"mine at 34", 8, 0.0f, 34.0f, false, 34.0f},
      {"mine at 36", 8, 0.0f, 36.0f, false, -1.0f},
      {"empty hover", 7, 0.0f, 100.0f, false, 200.0f},
      {"piloted hover", 7, 0.0f, 100.0f, true, 60.0f},
      {"piloted flyer", 2, 0.0f, 100.0f, true, 30.0f},
      {"idle armed building at 60", 14, 0.0f, 60.0f, false, -1.0f},
      {"manned armed building at 60", 14, 0.0f, 60.0f, true, 60.0f},
      {"plain building", 16, 0.0f, 5.0f, false, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(list.Key(Make(c.type, c.x, c.z, c.piloted)), c.key, 1e-3f);
  }
  // Lower keys first: 150 ahead before 60 behind.
  Sent* ahead = Make(1, 0.0f, 150.0f);
  Sent* behind = Make(1, 0.0f, -60.0f);
  list.AddSend(behind);
  list.AddSend(ahead);
  EXPECT_EQ(Listed(list), (std::vector<GameObject*>{ahead, behind}));
}

// Without a pilot an object counts as idle only a second of mission time after its time
// stamp: a hover that has just been built is weighed as one in use, the same hover a second
// later as an idle one; an idle armed building is not sent beyond 50.
TEST_F(NetGameSendList, AnEmptyObjectIsIdleOneSecondAfterItsTimeStamp) {
  static float sNow = 0.0f;
  GameHooks::missionTime = [] { return sNow; };
  sNow = 5.0f;
  Sent* hover = Make(7, 0.0f, 100.0f);
  Sent* building = Make(14, 0.0f, 60.0f);
  NetSendList list;
  list.BeginView({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
  struct Case {
    float now;
    float hoverKey;
    float buildingKey;
  } cases[] = {
      {5.0f, 60.0f, 60.0f},
      {5.9f, 60.0f, 60.0f},
      {6.0f, 200.0f, -1.0f},
  };
  for (const Case& c : cases) {
    sNow = c.now;
    EXPECT_NEAR(list.Key(hover), c.hoverKey, 1e-3f) << c.now;
    EXPECT_NEAR(list.Key(building), c.buildingKey, 1e-3f) << c.now;
  }
  GameHooks::missionTime = nullptr;
}

TEST_F(NetGameSendList, TheThirtyTwoLowestKeysStayInOrderOfArrival) {
  NetSendList list;
  list.BeginView({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
  std::vector<GameObject*> expected;
  // 40 soldiers, two at each distance from 40 down to 21: the nearest 32 stay, ties in order.
  for (int d = 40; d > 20; --d) {
    for (int twin = 0; twin < 2; ++twin) list.AddSend(Make(1, 0.0f, float(d)));
  }
  for (int i = 39; i >= 8; i -= 2) {
    expected.push_back(objects[size_t(i - 1)].get());
    expected.push_back(objects[size_t(i)].get());
  }
  EXPECT_EQ(Listed(list), expected);
}

TEST_F(NetGameSendList, TwoViewsInterleaveAndAShareKeepsItsBetterRank) {
  NetSendList list;
  Sent* a = Make(1, 0.0f, 10.0f);
  Sent* b = Make(1, 0.0f, 20.0f);
  Sent* shared = Make(1, 0.0f, 30.0f);
  Sent* c = Make(1, 500.0f, 5.0f);
  list.BeginView({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
  for (Sent* o : {a, b, shared}) list.AddSend(o);  // first view: a, b, shared
  list.BeginSecondView({500.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
  for (Sent* o : {c, shared}) list.AddSend(o);  // second view: c, shared (rank 1)
  list.Finish(nullptr, 0);
  // a, c, b, shared (the second view's rank 1 beats the first's 2).
  EXPECT_EQ(Listed(list), (std::vector<GameObject*>{a, c, b, shared}));
}

TEST_F(NetGameSendList, CarriersAreAlwaysListedAndDependenciesGoAhead) {
  NetSendList list;
  Sent* pilot = Make(1, 0.0f, 9000.0f);
  Sent* passenger = Make(1, 0.0f, 9000.0f);
  Sent* hover = Make(7, 0.0f, 10.0f);
  hover->dependencies = {pilot, passenger};
  Sent* near = Make(1, 0.0f, 5.0f);
  Sent* carrier = Make(11, 3000.0f, 0.0f);  // a command post's carrier far away
  list.BeginView({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
  list.AddSend(near);
  list.AddSend(hover);
  list.AddSend(carrier);  // too far to be scored
  EXPECT_EQ(list.Count(), 2);
  const GameObject* carriers[] = {carrier};
  list.Finish(carriers, 1);
  // Each dependency goes in just before the vehicle: the last one named ends up first.
  EXPECT_EQ(Listed(list), (std::vector<GameObject*>{near, passenger, pilot, hover, carrier}));
}

TEST_F(NetGameSendList, StarvedObjectsClimbAfterThreeMisses) {
  NetSendList list;
  list.BeginView({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
  for (int d = 1; d <= 12; ++d) list.AddSend(Make(1, 0.0f, float(d * 10)));
  std::map<const GameObject*, int> ages;
  ages[objects[10].get()] = 4;  // left out four times
  ages[objects[11].get()] = 3;  // three is not enough
  ages[objects[9].get()] = 4;   // as old, but later in the list than the first found
  list.Promote([&](const GameObject* o) { return ages.count(o) ? ages[o] : 0; });
  EXPECT_EQ(list.At(6), objects[9].get());
  EXPECT_EQ(list.At(8), objects[10].get());
  EXPECT_EQ(list.At(11), objects[11].get());

  // A starved vehicle takes what it depends on along: its pilot, just behind it, goes ahead of
  // it again; a dependency already ahead of position 6 stays where it is.
  NetSendList vehicles;
  std::vector<GameObject*> order;
  for (int i = 0; i < 7; ++i) order.push_back(Make(1, 0.0f, float(i)));
  Sent* pilot = Make(1, 0.0f, 20.0f);
  Sent* hover = Make(7, 0.0f, 20.0f, true);
  hover->dependencies = {order[2], pilot};
  order.push_back(pilot);
  order.push_back(hover);
  vehicles.Assign(order.data(), int(order.size()));
  vehicles.Promote([&](const GameObject* o) { return o == hover ? 4 : 0; });
  const std::vector<GameObject*> promoted{order[0], order[1], order[2], order[3], order[4],
                                          order[5], pilot,    hover,    order[6]};
  EXPECT_EQ(Listed(vehicles), promoted);

  struct Budget {
    bool lan, problems;
    int bytes;
  };
  for (const Budget& b : {Budget{false, false, 800}, Budget{true, false, 1600},
                          Budget{true, true, 0}}) {
    EXPECT_EQ(NetSendList::ByteBudget(b.lan, b.problems), b.bytes);
  }
}

TEST_F(NetGameSendList, TheOwnSoldierAndThreeNearTheFrontGoAtFullPrecision) {
  NetSoldierLod lod({0.0f, 0.0f, 20.0f});
  EXPECT_EQ(lod.Level(true, {500.0f, 0.0f, 0.0f}), 1);
  EXPECT_EQ(lod.Level(false, {0.0f, 50.0f, 40.0f}), 1);  // height does not count
  EXPECT_EQ(lod.Level(false, {30.0f, 0.0f, 20.0f}), 0);  // 30 away
  EXPECT_EQ(lod.Level(false, {1.0f, 0.0f, 21.0f}), 1);
  EXPECT_EQ(lod.Level(false, {-1.0f, 0.0f, 19.0f}), 1);
  EXPECT_EQ(lod.Level(false, {0.0f, 0.0f, 20.0f}), 0);  // a fourth near soldier
  EXPECT_EQ(lod.Level(true, {0.0f, 0.0f, 20.0f}), 1);   // the own one still is
}

}  // namespace
