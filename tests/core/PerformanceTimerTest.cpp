/*
 * Checks the performance timer's measuring, nesting, drawing and console switches on a clock the
 * tests move by hand, so every percentage and text can be worked out exactly. A test brackets
 * spans with Start and Stop, advances the clock between them, then calls DrawAndReset, which turns
 * the totals into lines and zeroes them for the next frame. The timer registry, the disabled
 * groups and the display switches are static and shared by the whole process, so the fixture
 * resets them around each test. Lines are read back only after a DrawAndReset.
 */
#include "core/PerformanceTimer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/VekClock.h"
#include "core/VuvCommandConsole.h"
#include "support/LogCapture.h"

namespace {

// Timers measure on a manual clock; each test starts from an empty first-use order with the
// timer lines on and the frame-rate read-out off.
class CorePerformanceTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    VekClock::Install(&mClock);
    PerformanceTimer::Cleanup();
    PerformanceTimer::DrawAndReset();  // forget totals of timers other tests left running
    PerformanceTimer::SetTimersEnabled(true);
    PerformanceTimer::SetFrameRateEnabled(false);
  }
  // The clock goes last: mClock dies with the fixture, so its address must not stay installed
  // beyond this point.
  void TearDown() override {
    PerformanceTimer::SetTimersEnabled(false);
    PerformanceTimer::SetFrameRateEnabled(false);
    PerformanceTimer::Cleanup();
    VekClock::Install(nullptr);
  }

  // Copies the texts of the latest DrawAndReset, so a test must draw first; a second draw replaces
  // what this returns.
  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < PerformanceTimer::LineCount(); ++i) lines.push_back(PerformanceTimer::GetLine(i).text);
    return lines;
  }

  // In microseconds. The tests depend on differences from this start, not on the start itself.
  VekManualClock mClock{1000000};
};

TEST_F(CorePerformanceTimer, NestedTimersReportTheirShareOfTheFrame) {
  PerformanceTimer inner("Inner");  // created first, but first started inside Outer
  PerformanceTimer outer("Outer", 0, 0.0f, VuvColor::CYAN);
  PerformanceTimer after("After");

  outer.Start();
  mClock.Advance(2000);
  inner.Start();
  mClock.Advance(5000);
  inner.Stop();
  mClock.Advance(3000);
  outer.Stop();
  after.Start();
  mClock.Advance(1000);
  after.Stop();
  // A parent's total includes its children: 2000 + 5000 + 3000, of which Inner has the middle
  // 5000.
  EXPECT_EQ(outer.Total(), 10000u);
  EXPECT_EQ(inner.Parent(), &outer);
  // Outer had stopped before After started, so nothing was running to become its parent.
  EXPECT_EQ(after.Parent(), nullptr);

  // A line holds the share, the call count and the name, with one more space before the name per
  // nesting level. Inner's 5 ms make 15 % and After's 1 ms makes 3 %.
  PerformanceTimer::DrawAndReset();
  // 10 ms of a 33.3 ms frame is 30 %.
  EXPECT_EQ(Lines(), (std::vector<std::string>{" 30.0%   1 Outer", " 15.0%   1  Inner", "  3.0%   1 After"}));
  EXPECT_EQ(PerformanceTimer::GetLine(0).colour, VuvColor::CYAN);
  EXPECT_EQ(PerformanceTimer::GetLine(1).indent, 1);
  EXPECT_FLOAT_EQ(PerformanceTimer::GetLine(1).percent, 15.0f);
  // Read after the draw, when Total is already zero: Seconds keeps the time of the frame just
  // drawn.
  EXPECT_FLOAT_EQ(outer.Seconds(), 0.01f);

  // The reset: totals and counts start again, the order stays.
  EXPECT_EQ(outer.Total(), 0u);
  EXPECT_EQ(outer.CallCount(), 0);
  // A frame without any calls still draws all three timers, in the order of their first use.
  PerformanceTimer::DrawAndReset();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"  0.0%   0 Outer", "  0.0%   0  Inner", "  0.0%   0 After"}));
}

TEST_F(CorePerformanceTimer, CallsInOneFrameAddUp) {
  PerformanceTimer timer("Twice");
  for (uint64_t span : {1000u, 2330u}) {
    timer.Start();
    mClock.Advance(span);
    timer.Stop();
    // The gap lies outside Start and Stop and must not count: with the gap between the two calls
    // the total would be 3830 instead of 3330.
    mClock.Advance(500);
  }
  EXPECT_EQ(timer.CallCount(), 2);
  EXPECT_EQ(timer.Total(), 3330u);
  PerformanceTimer::DrawAndReset();
  // 3.33 ms of a 33.3 ms frame.
  EXPECT_EQ(Lines(), (std::vector<std::string>{" 10.0%   2 Twice"}));
}

TEST_F(CorePerformanceTimer, DisabledGroupsHideTheirSubtrees) {
  PerformanceTimer render("Render", 2);
  PerformanceTimer shadows("Shadows", 0);  // nested under a group-2 timer
  PerformanceTimer sound("Sound", 0);
  // The clock stands still here, so every share is 0.0 % and only the presence of a line and its
  // call count matter.
  auto frame = [&] {
    render.Start();
    shadows.Start();
    shadows.Stop();
    render.Stop();
    sound.Start();
    sound.Stop();
    PerformanceTimer::DrawAndReset();
  };

  PerformanceTimer::DisableGroup(2);
  PerformanceTimer::DisableGroup(2);
  frame();
  // Shadows is in group 0, which is not disabled; it disappears because its parent Render is
  // hidden.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"  0.0%   1 Sound"}));

  PerformanceTimer::EnableGroup(5);  // not disabled: nothing changes
  EXPECT_TRUE(PerformanceTimer::IsGroupDisabled(2));
  PerformanceTimer::EnableGroup(2);  // one entry was kept, so one enable shows the group
  EXPECT_FALSE(PerformanceTimer::IsGroupDisabled(2));
  frame();
  EXPECT_EQ(Lines().size(), 3u);

  // The console commands read a group number.
  LogCapture log;
  PerformanceTimer::DisableGroupCommand("2");
  EXPECT_TRUE(PerformanceTimer::IsGroupDisabled(2));
  PerformanceTimer::EnableGroupCommand(" 2");
  EXPECT_FALSE(PerformanceTimer::IsGroupDisabled(2));
  PerformanceTimer::DisableGroupCommand("two");
  EXPECT_TRUE(log.Contains("disablegroup needs a group number"));
  PerformanceTimer::EnableGroupCommand(nullptr);
  EXPECT_TRUE(log.Contains("enablegroup needs a group number"));
}

TEST_F(CorePerformanceTimer, DisabledGroupListIsBounded) {
  LogCapture log;
  // Distinct numbers fill the list exactly. 999 must lie outside this range, or the refusal below
  // would not be reached.
  for (int g = 100; g < 100 + PerformanceTimer::kDisabledGroupCapacity; ++g) PerformanceTimer::DisableGroup(g);
  EXPECT_EQ(log.Count(), 0u);
  PerformanceTimer::DisableGroup(999);
  EXPECT_FALSE(PerformanceTimer::IsGroupDisabled(999));
  EXPECT_TRUE(log.Contains("cannot disable group 999"));
}

TEST_F(CorePerformanceTimer, FullRegistryRefusesWithAWarning) {
  // Timers living outside this test may already hold places, so the filling starts from the
  // present count, not from zero.
  int before = PerformanceTimer::RegisteredCount();
  std::vector<std::unique_ptr<PerformanceTimer>> timers;
  for (int i = before; i < PerformanceTimer::kCapacity; ++i) {
    // A T, the longest int with its sign (11 characters) and the terminator need 13 bytes.
    char name[16];
    std::snprintf(name, sizeof name, "T%d", i);
    timers.push_back(std::make_unique<PerformanceTimer>(name));
  }
  EXPECT_EQ(PerformanceTimer::RegisteredCount(), PerformanceTimer::kCapacity);

  LogCapture log;
  PerformanceTimer extra("Extra");
  EXPECT_FALSE(extra.IsRegistered());
  EXPECT_TRUE(log.Contains("performance timer Extra refused"));
  // It still measures, but is never drawn and never becomes a parent.
  PerformanceTimer& last = *timers.back();
  // Extra is running when last starts, so a registered timer in its place would become the parent.
  extra.Start();
  last.Start();
  mClock.Advance(100);
  last.Stop();
  extra.Stop();
  EXPECT_EQ(extra.Total(), 100u);
  EXPECT_EQ(last.Parent(), nullptr);
  PerformanceTimer::DrawAndReset();
  for (const std::string& line : Lines()) EXPECT_EQ(line.find("Extra"), std::string::npos);

  // The reference last points into this vector and must not be used from here on. Extra gains no
  // place by the clearing, so the count falls back to exactly the earlier one.
  timers.clear();  // destroyed timers leave the registry
  EXPECT_EQ(PerformanceTimer::RegisteredCount(), before);
  PerformanceTimer again("Again");
  EXPECT_TRUE(again.IsRegistered());
}

// A destroyed timer leaves no dangling parent or order entry behind.
TEST_F(CorePerformanceTimer, DestroyedParentLeavesNoTrace) {
  // Declared outside the block so that it outlives the parent it was nested under.
  PerformanceTimer child("Child");
  {
    PerformanceTimer parent("Parent");
    parent.Start();
    child.Start();
    mClock.Advance(3333);
    child.Stop();
    parent.Stop();
  }
  EXPECT_EQ(child.Parent(), nullptr);
  PerformanceTimer::DrawAndReset();
  // Child is now drawn at top level, without the extra space, and keeps its 3333 microseconds.
  EXPECT_EQ(Lines(), (std::vector<std::string>{" 10.0%   1 Child"}));
}

TEST_F(CorePerformanceTimer, LinesFlashAboveTheirThreshold) {
  PerformanceTimer timer("Heavy", 0, 50.0f);
  timer.Start();
  mClock.Advance(20000);  // 60 %
  timer.Stop();
  PerformanceTimer::DrawAndReset();
  EXPECT_EQ(Lines()[0], " 60.0%   1 Heavy ***");
  // Starts at 1 because the heavy frame itself was the first of the kFlashFrames flashing draws;
  // the later ones flash although their share is zero.
  for (int frame = 1; frame < PerformanceTimer::kFlashFrames; ++frame) {
    PerformanceTimer::DrawAndReset();
    ASSERT_EQ(Lines()[0], "  0.0%   0 Heavy ***") << "frame " << frame;
  }
  PerformanceTimer::DrawAndReset();
  EXPECT_EQ(Lines()[0], "  0.0%   0 Heavy");
}

TEST_F(CorePerformanceTimer, TimerLinesOffDrawsNothing) {
  PerformanceTimer timer("Hidden");
  timer.Start();
  timer.Stop();
  PerformanceTimer::SetTimersEnabled(false);
  PerformanceTimer::DrawAndReset();
  EXPECT_EQ(PerformanceTimer::LineCount(), 0);
  EXPECT_EQ(timer.CallCount(), 0);  // reset all the same
}

// With the timer lines off, starting and stopping reads no clock and adds no time; a span
// started while they were off adds nothing when they come on before its Stop.
TEST_F(CorePerformanceTimer, TimersReadTheClockOnlyWhileTheLinesAreOn) {
  // Each read moves the time on by 10, so a measured Start and Stop pair adds exactly 10, and the
  // read count reveals any needless access.
  struct CountingClock final : VekClock {
    uint64_t Microseconds() override {
      ++reads;
      return now += 10;
    }
    uint64_t now = 0;
    int reads = 0;
  } counting;
  VekClock::Install(&counting);
  PerformanceTimer timer("Quiet");
  PerformanceTimer::SetTimersEnabled(false);
  for (int i = 0; i < 100; ++i) {
    timer.Start();
    timer.Stop();
  }
  EXPECT_EQ(counting.reads, 0);
  EXPECT_EQ(timer.Total(), 0u);
  EXPECT_EQ(timer.CallCount(), 100);

  timer.Start();
  PerformanceTimer::SetTimersEnabled(true);
  timer.Stop();
  EXPECT_EQ(timer.Total(), 0u);
  timer.Start();
  timer.Stop();
  // Only the last pair read the clock, so the Stop of the span begun while the lines were off read
  // nothing either.
  EXPECT_EQ(counting.reads, 2);
  EXPECT_EQ(timer.Total(), 10u);
  // The counting clock is a local, so it has to be replaced before it goes out of scope and
  // TearDown runs.
  VekClock::Install(&mClock);
}

TEST_F(CorePerformanceTimer, FrameTimeBar) {
  struct Case {
    uint64_t frameMicroseconds;
    const char* bar;
    VuvColor colour;
  };
  // The bar grows by one mark per sixtieth of a second. 33333 is just short of two sixtieths and
  // still has to show two marks, so cutting off the fraction of an exact division would fail.
  const VuvColor green{0, 255, 0, 192}, yellow{255, 255, 0, 192}, orange{255, 64, 0, 255};
  const Case cases[] = {
      {5000, "", green},                 // 120 fps
      {16667, "o", green},               // 60 fps
      {33333, "oo", yellow},             // 30 fps
      {50000, "ooo", orange},            // 20 fps
      {2000000, "ooooooooooooooo", orange},  // capped at 15
  };
  PerformanceTimer::SetFrameRateEnabled(true);
  PerformanceTimer::Init();
  // There is no new Init between cases: each draw measures only the time since the one before.
  for (const Case& c : cases) {
    mClock.Advance(c.frameMicroseconds);
    PerformanceTimer::DrawAndReset();
    EXPECT_STREQ(PerformanceTimer::FrameTimeText(), c.bar) << c.frameMicroseconds;
    EXPECT_EQ(PerformanceTimer::FrameTimeColour(), c.colour) << c.frameMicroseconds;
  }
}

TEST_F(CorePerformanceTimer, FrameRateReadOutOncePerSecond) {
  PerformanceTimer::SetFrameRateEnabled(true);
  PerformanceTimer::Init();
  // 59 frames take 983353 microseconds, just under a second; the sixtieth brings 1000020, and 60
  // frames over that time round to 60.00.
  for (int frame = 0; frame < 59; ++frame) {
    mClock.Advance(16667);
    PerformanceTimer::DrawAndReset();
  }
  EXPECT_STREQ(PerformanceTimer::FrameRateText(), "");  // not a second yet
  mClock.Advance(16667);
  PerformanceTimer::DrawAndReset();
  EXPECT_STREQ(PerformanceTimer::FrameRateText(), " 60.00 fps");
  for (int frame = 0; frame < 20; ++frame) {
    mClock.Advance(50000);
    PerformanceTimer::DrawAndReset();
  }
  // The count restarts with each read-out; counted from Init, 80 frames in two seconds would read
  // 40.00.
  EXPECT_STREQ(PerformanceTimer::FrameRateText(), " 20.00 fps");
}

TEST_F(CorePerformanceTimer, ConsoleEntriesSwitchTheDisplay) {
  ASSERT_TRUE(VuvCommandConsole::Process(nullptr, "profile 1"));
  EXPECT_TRUE(PerformanceTimer::TimersEnabled());
  ASSERT_TRUE(VuvCommandConsole::Process(nullptr, "debugmenu.framerate 1"));
  EXPECT_TRUE(PerformanceTimer::FrameRateEnabled());
  ASSERT_TRUE(VuvCommandConsole::Process(nullptr, "disablegroup 7"));
  EXPECT_TRUE(PerformanceTimer::IsGroupDisabled(7));
  ASSERT_TRUE(VuvCommandConsole::Process(nullptr, "enablegroup 7"));
  EXPECT_FALSE(PerformanceTimer::IsGroupDisabled(7));
  {
    // A number beyond an int names no group, not the one it would wrap round to (2^32 + 7).
    LogCapture log;
    VuvCommandConsole::Process(nullptr, "disablegroup 4294967303");
    // Too long even for a 64-bit integer, so reading into a wider type and then checking the range
    // is not enough by itself.
    VuvCommandConsole::Process(nullptr, "disablegroup -99999999999999999999");
    EXPECT_FALSE(PerformanceTimer::IsGroupDisabled(7));
    EXPECT_EQ(log.CountOf("disablegroup needs a group number"), 2);
  }
  VuvCommandConsole::Process(nullptr, "profile 0");
  // The short name reaches the same switch as debugmenu.framerate above.
  VuvCommandConsole::Process(nullptr, "framerate 0");
  EXPECT_FALSE(PerformanceTimer::TimersEnabled());
  EXPECT_FALSE(PerformanceTimer::FrameRateEnabled());
}

}  // namespace
