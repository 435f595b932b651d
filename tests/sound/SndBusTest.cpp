// Buses: fades, gains through the tree, mute and solo records, lookups, parent records.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SoundFixture.h"
#include "core/VekHash.h"
#include "sound/snd/SndKeys.h"
#include "support/LogCapture.h"
#include "tools/sound/SoundConfigWriter.h"

namespace {

namespace K = Snd::Key;

// A bus record: its name, then the property records the caller writes.
struct BusRecord {
  const char* name;
  // By default it writes nothing, so a braced name alone makes a bus with a name record and no
  // other property.
  std::function<void(SoundConfigWriter&)> properties = [](SoundConfigWriter&) {};
};

class SndBusTest : public SoundEngineFixture {
 protected:
  // Writes all the buses into one configuration chunk, in list order, and loads it. A parent
  // record is looked up by hash when it is read, so a parent has to stand ahead of its children in
  // the list. A second call adds to the tree the first one left.
  void LoadBuses(const std::vector<BusRecord>& buses) {
    ChunkWriter out;
    SoundConfigWriter w(out);
    w.BeginConfig();
    for (const BusRecord& b : buses) {
      w.BeginObject(K::kTypeBus);
      w.Word(K::kName, VekHash(b.name).Get());
      b.properties(w);
      w.EndObject();
    }
    w.EndConfig();
    WithChunk(out, [](VekFileChunk& chunk) {
      Snd::EngineBase::LoadConfiguration(chunk, nullptr, true, nullptr, 0);
    });
  }
  static Snd::Bus* Find(const char* name) { return Snd::Bus::FindByHashID(VekHash(name).Get()); }
  // The lambda keeps the pointer, not the text, so the string must live until LoadBuses has
  // written the records.
  static std::function<void(SoundConfigWriter&)> Parent(const char* name) {
    return [name](SoundConfigWriter& w) { w.Word(K::kBusParent, VekHash(name).Get()); };
  }
  void TearDown() override {
    // The base teardown comes first because the flag is checked as it stands once the buses are
    // gone; left set, this static would carry over into the next test.
    SoundEngineFixture::TearDown();
    EXPECT_FALSE(Snd::Bus::smBusSolo);  // destroying the solo bus clears it
  }
};

TEST_F(SndBusTest, AFadeRampsTheFaderGainFromTheNextUpdate) {
  LoadBuses({{"fading"}});
  Snd::Bus* bus = Find("fading");
  ASSERT_NE(bus, nullptr);
  // Two seconds down to 0.5, from the fader's 1.0. The first update only shows the start level,
  // then each 0.5 s step is a quarter of the ramp: 0.5 * 0.25 = 0.125 less each time. The fifth
  // update reaches 0.5 and the sixth holds it.
  bus->Fade(2.0f, 0.5f, -1.0f);
  std::vector<float> gains;
  for (int i = 0; i < 6; ++i) {
    bus->Update(0.5f, false);
    gains.push_back(bus->GetFaderGain());
  }
  // Exact comparison works here because these gains are all sums of powers of two.
  EXPECT_EQ(gains, (std::vector<float>{1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.5f}));
  EXPECT_FLOAT_EQ(bus->GetFinalGain(), 0.5f);

  bus->Fade(0.0f, 0.2f, -1.0f);
  EXPECT_FLOAT_EQ(bus->GetFaderGain(), 0.5f);
  bus->Update(0.1f, false);
  EXPECT_FLOAT_EQ(bus->GetFaderGain(), 0.2f);  // duration 0 jumps at the next update
}

TEST_F(SndBusTest, AParentsGainReachesIdleDescendantsInTheSameCall) {
  LoadBuses({{"top"}, {"middle", Parent("top")}, {"leaf", Parent("middle")}});
  Snd::Bus* top = Find("top");
  Snd::Bus* leaf = Find("leaf");
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->GetParent(), Find("middle"));
  // No Update runs in this test, so the leaf's 1.0 * 0.5 * 0.4 = 0.2 has to come out of the
  // SetGain calls alone.
  Find("middle")->SetGain(0.5f, false);
  top->SetGain(0.4f, true);
  EXPECT_FLOAT_EQ(leaf->GetFinalGain(), 0.2f);
}

TEST_F(SndBusTest, AMuteRecordLocksTheGainAtZero) {
  LoadBuses({{"muted", [](SoundConfigWriter& w) {
                w.Float(K::kBusMute, 1.0f);
                w.Float(K::kBusGain, 0.8f);  // after the mute: ignored
              }}});
  Snd::Bus* bus = Find("muted");
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus->GetFlags() & Snd::Bus::kMuted, Snd::Bus::kMuted);
  bus->SetGain(1.0f, true);
  EXPECT_FLOAT_EQ(bus->GetFinalGain(), 0.0f);
}

TEST_F(SndBusTest, AfterASoloBusEveryBusNeitherSoloNorAboveOneIsMuted) {
  // The solo bus stands third so that both orders are covered: "other" is already loaded when the
  // solo record arrives, "later" is loaded after it.
  LoadBuses({{"group"},
             {"other"},
             {"solo", [](SoundConfigWriter& w) {
                w.Word(K::kBusParent, VekHash("group").Get());
                w.Float(K::kBusSolo, 1.0f);
              }},
             {"later"}});
  EXPECT_TRUE(Snd::Bus::smBusSolo);
  EXPECT_GT(Find("solo")->GetFinalGain(), 0.0f);
  EXPECT_GT(Find("group")->GetFinalGain(), 0.0f);  // above the solo bus
  EXPECT_EQ(Find("other")->GetFinalGain(), 0.0f);
  EXPECT_EQ(Find("later")->GetFinalGain(), 0.0f);
  EXPECT_GT(Snd::Bus::smRootBus->GetFinalGain(), 0.0f);
}

TEST_F(SndBusTest, LookupsTakeTheFirstInPreOrderAndFindTheRoot) {
  LoadBuses({{"branch"}, {"twin"}, {"inner"}});
  // A second "twin", attached under the earlier branch, is found first.
  LoadBuses({{"twin", Parent("branch")}});
  // A level by level search would meet the older twin first, as it lies directly under the root;
  // pre-order goes down into "branch" before it gets there.
  Snd::Bus* found = Find("twin");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetParent(), Find("branch"));
  EXPECT_EQ(Snd::Bus::FindByHashID(0x20FD0E45u), Snd::Bus::smRootBus);
  EXPECT_EQ(Snd::Bus::FindByHashID(VekHash("nobody").Get()), nullptr);
}

TEST_F(SndBusTest, AParentRecordThatNamesNoBusItselfOrItsSubBusLeavesTheBusWhereItWas) {
  LoadBuses({{"home"}, {"mover", Parent("home")}, {"below", Parent("mover")}});
  Snd::Bus* mover = Find("mover");
  ASSERT_NE(mover, nullptr);
  // An unknown name, the bus itself and its own child. The last two would close a loop, and a walk
  // up the parents would never reach the null above the root.
  for (const char* parent : {"nowhere", "mover", "below"}) {
    LogCapture log;
    ChunkWriter props;
    props.Begin("PROP");
    SoundConfigWriter(props).Word(K::kBusParent, VekHash(parent).Get());
    props.End();
    // The bare property chunk is read into the existing bus, so no second "mover" is made.
    WithChunk(props, [&](VekFileChunk& c) { mover->Read(c); });
    EXPECT_EQ(mover->GetParent(), Find("home")) << parent;
    EXPECT_EQ(Find("below")->GetParent(), mover) << parent;
    EXPECT_TRUE(log.Contains("stays where it was")) << parent;
  }
}

// A chain of parent records deeper than the tree takes: the bus that would lie too deep stays
// under the root with a warning, and the chain goes on from there.
TEST_F(SndBusTest, AParentRecordThatWouldNestTheBusTooDeepLeavesItWhereItWas) {
  std::vector<std::string> names;
  // All names are stored before any c_str() is taken below; growing the vector later could move
  // the strings and leave the records with dangling pointers.
  for (uint32_t i = 0; i < 2 * Snd::Bus::kMaxDepth + 4; ++i) names.push_back("chain" + std::to_string(i));
  std::vector<BusRecord> buses;
  buses.push_back({names[0].c_str()});
  for (size_t i = 1; i < names.size(); ++i) buses.push_back({names[i].c_str(), Parent(names[i - 1].c_str())});
  LogCapture log;
  LoadBuses(buses);
  uint32_t deepest = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    Snd::Bus* bus = Find(names[i].c_str());
    ASSERT_NE(bus, nullptr) << names[i];
    uint32_t depth = 0;
    for (Snd::Bus* p = bus->GetParent(); p; p = p->GetParent()) ++depth;
    deepest = std::max(deepest, depth);
    // Depth counts the parents, so a bus directly under the root has depth 1. With a limit of 32,
    // entry 31 lies at 32, entry 32 falls back to 1 and entry 67, the last, ends at 4.
    const uint32_t expected = uint32_t(i % Snd::Bus::kMaxDepth) + 1;
    EXPECT_EQ(depth, expected) << names[i];
  }
  EXPECT_EQ(deepest, Snd::Bus::kMaxDepth);
  // The chain of 68 breaks at entries 32 and 64, hence two warnings. The text spells out the
  // limit, so it has to change along with kMaxDepth.
  EXPECT_EQ(log.CountOf("more than 32 buses below the root"), 2);
}

}  // namespace
