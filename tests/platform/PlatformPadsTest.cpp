/*
 * Runs the pad layer on virtual pads and checks the values, keys and attachment states it reports.
 * The id from AttachVirtual sets values and detaches, an index from 0 to Count() - 1 serves Open
 * and GetKey, and an opened PlatformPad is read for as long as the test holds it. A value set on a
 * virtual pad is read back after Update(). Init and Shutdown enclose each test, so pads don't
 * carry over.
 */
#include "platform/PlatformPads.h"

#include <gtest/gtest.h>

namespace {

class PlatformPadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PlatformPads::Init());
    PlatformPads::Update();
    // The tests use fixed indices and exact counts, which an attached pad would shift. After a
    // skip here the test body doesn't run but TearDown does, so Init keeps its matching Shutdown.
    if (PlatformPads::Count() != 0) GTEST_SKIP() << "physical game pads are attached";
  }
  void TearDown() override { PlatformPads::Shutdown(); }

  // Each pad gets the same vendor and product, so two keys can differ only by location. The result
  // is the pad's id, negative on failure.
  static int Attach(const char* name, bool rumble = false) {
    PlatformPads::VirtualPad pad;
    pad.name = name;
    pad.vendor = 0x1234;
    pad.product = 0x5678;
    pad.axes = 3;
    pad.hats = 1;
    pad.buttons = 2;
    pad.rumble = rumble;
    return PlatformPads::AttachVirtual(pad);
  }
};

TEST_F(PlatformPadsTest, ValuesAreTheEnginesRawUnits) {
  const int id = Attach("Pad");
  ASSERT_GE(id, 0);
  std::unique_ptr<PlatformPad> pad = PlatformPads::Open(0);
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->Name(), "Pad");
  EXPECT_EQ(pad->AxisCount(), 3);
  EXPECT_EQ(pad->HatCount(), 1);
  EXPECT_EQ(pad->ButtonCount(), 2);

  struct AxisCase {
    int16_t system;
    int raw;
  };
  // The signed 16-bit range maps onto 0 to 255 in steps of 256: (-1 + 32768) / 256 gives 127 and
  // (0 + 32768) / 256 gives 128, so rest lies just above the middle.
  for (const AxisCase& c : {AxisCase{-32768, 0}, AxisCase{-1, 127}, AxisCase{0, 128},
                            AxisCase{32767, 255}}) {
    PlatformPads::SetVirtualAxis(id, 1, c.system);
    PlatformPads::Update();
    EXPECT_EQ(pad->AxisValue(1), c.raw) << c.system;
  }
  for (int direction = 0; direction <= PlatformPad::kHatCentred; ++direction) {
    PlatformPads::SetVirtualHat(id, 0, direction);
    PlatformPads::Update();
    EXPECT_EQ(pad->HatValue(0), direction);
  }
  PlatformPads::SetVirtualButton(id, 1, true);
  PlatformPads::Update();
  EXPECT_EQ(pad->ButtonValue(0), 0);
  EXPECT_EQ(pad->ButtonValue(1), 1);
  // Elements the pad does not have read as released.
  EXPECT_EQ(pad->AxisValue(3), 0);
  // 0 is a hat direction of its own, so a missing hat has to read as centred instead.
  EXPECT_EQ(pad->HatValue(-1), PlatformPad::kHatCentred);
  EXPECT_EQ(pad->ButtonValue(2), 0);
}

TEST_F(PlatformPadsTest, KeysAreStableAndUnpluggedPadsNoticeIt) {
  const int first = Attach("Pad A");
  const int second = Attach("Pad B", /*rumble=*/true);
  ASSERT_EQ(PlatformPads::Count(), 2);
  PlatformPadKey a, b, again;
  ASSERT_TRUE(PlatformPads::GetKey(0, &a));
  ASSERT_TRUE(PlatformPads::GetKey(1, &b));
  EXPECT_FALSE(PlatformPads::GetKey(2, &again));
  EXPECT_EQ(a.vendor, 0x1234u);
  EXPECT_EQ(a.product, 0x5678u);
  EXPECT_NE(a.location, b.location);  // no path: the hash of each pad's own identifier

  std::unique_ptr<PlatformPad> padA = PlatformPads::Open(0);
  std::unique_ptr<PlatformPad> padB = PlatformPads::Open(1);
  EXPECT_FALSE(padA->OpenForceFeedback());
  EXPECT_FALSE(padA->HasVibration());
  EXPECT_TRUE(padB->OpenForceFeedback());  // a rumbling joystick counts as vibrating
  EXPECT_TRUE(padB->HasVibration());
  padB->CloseForceFeedback();
  EXPECT_FALSE(padB->HasVibration());

  // Detaching the first pad moves Pad B from index 1 to 0, which is why the pad attached next is
  // looked up at index 1.
  ASSERT_TRUE(PlatformPads::DetachVirtual(first));
  EXPECT_FALSE(padA->IsAttached());
  EXPECT_TRUE(padB->IsAttached());
  EXPECT_EQ(PlatformPads::Count(), 1);
  ASSERT_GE(Attach("Pad A"), 0);  // plugged in again: the same key
  ASSERT_TRUE(PlatformPads::GetKey(1, &again));
  EXPECT_EQ(again.location, a.location);
  EXPECT_FALSE(padA->IsAttached());  // the old handle stays unplugged
  padA.reset();
  padB.reset();
  PlatformPads::DetachVirtual(second);
}

}  // namespace
