// The capture display: the flag split between the two colours, the contested blink, a client's
// flag from the host's capture record, and what the player's own post shows.

#include "ui/CaptureDisplay.h"

#include <gtest/gtest.h>

#include "net/game/AtleastOnce.h"
#include "net/transport/NetPktGroup.h"
#include "view/CameraManager.h"
#include "tests/ui/MapDisplayFixture.h"

namespace {

class UiCaptureDisplay : public MapDisplayFixture {
 protected:
  void SetUp() override {
    MapDisplayFixture::SetUp();
    MapPost(1, -20.0f, 0.0f);
    MapPost(2, 20.0f, 0.0f);
    Start();
    CaptureDisplay::Create();
    CaptureDisplay::InitBoth();
    CaptureDisplay::Bind(0);
    capture = CaptureDisplay::Instance(0);
    Spawn();
    capture->Update(0.05f);  // binds the player
    ASSERT_EQ(capture->GetBoundCharacter(), player);
  }
  void TearDown() override {
    CaptureDisplay::Destroy();
    MapDisplayFixture::TearDown();
  }
  float Height(const VuvBitmapElement& part) const {
    float x0, y0, x1, y1;
    part.GetRect(x0, y0, x1, y1);
    return y1 - y0;
  }

  CaptureDisplay* capture = nullptr;
};

}  // namespace

TEST_F(UiCaptureDisplay, TheFlagSplitsBetweenTheNeutralAndTheSidesColour) {
  const VuvColor neutral = Side(1).GetColor(0), ours = Side(1).GetColor(1), theirs = Side(1).GetColor(2);
  struct Case {
    const char* name;
    int kind;  // 1 capture, 2 neutralize
    int team, contesting;
    float f, time;
    float top;
    VuvColor topColour, bottomColour;
  };
  const Case cases[] = {
      {"neutralizing an enemy post", 2, 2, 0, 0.25f, 0.0f, 16.0f, neutral, theirs},
      {"capturing a neutral post", 1, 1, 0, 0.75f, 0.0f, 16.0f, neutral, ours},
      {"contested, first half second", 1, 1, 2, 0.75f, 0.2f, 16.0f, theirs, ours},
      {"contested, second half second", 1, 1, 2, 0.75f, 0.7f, 16.0f, neutral, ours},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gMapTestNow = c.time;
    capture->ApplyRecord(c.kind, c.team, c.contesting, c.f);
    EXPECT_TRUE(capture->GetGroup().mVisible);
    EXPECT_FLOAT_EQ(Height(capture->mTopPart), c.top);
    EXPECT_FLOAT_EQ(Height(capture->mBottomPart), 64.0f - c.top);
    EXPECT_EQ(capture->mTopPart.mColor, c.topColour);
    EXPECT_EQ(capture->mBottomPart.mColor, c.bottomColour);
  }
  capture->ApplyRecord(0, 0, 0, 0.0f);
  EXPECT_FALSE(capture->GetGroup().mVisible);
}

// The display as the mission start-up makes it: both parts of the flag are drawn with a drop
// shadow, so it reads on a light picture.
TEST_F(UiCaptureDisplay, BothPartsOfTheFlagCarryADropShadow) {
  EXPECT_EQ(capture->mTopPart.mShadow, 1u);
  EXPECT_EQ(capture->mBottomPart.mShadow, 1u);
}

TEST_F(UiCaptureDisplay, AClientsFlagComesFromTheHostsRecord) {
  // The host writes the record in its bits (2-bit kind, teams, 6-bit progress) and the client
  // reads it back and shows it.
  NetPktGroup group;
  group.BeginWrite();
  CaptureDisplayRecord sent;
  sent.kind = 1;
  sent.team = 1;
  sent.contesting = 0;
  sent.ratio = 0.5f;
  WriteCaptureDisplay(group, sent);
  group.EndWrite();
  group.BeginRead();
  const CaptureDisplayRecord got = ReadCaptureDisplay(group);
  capture->ApplyRecord(static_cast<int>(got.kind), static_cast<int>(got.team), static_cast<int>(got.contesting),
                       got.ratio);
  EXPECT_NEAR(capture->GetTopFraction(), 1.0f - 32.0f / 63.0f, 1e-6f);
}

TEST_F(UiCaptureDisplay, RecordsWithoutABoundPlayerAreIgnored) {
  CaptureDisplay::EnableViewport(0, false);
  capture->ApplyRecord(1, 1, 0, 0.5f);
  EXPECT_FALSE(capture->GetGroup().mVisible);
}

// In two views the flag is drawn at three quarters of its single-view size.
TEST_F(UiCaptureDisplay, TwoViewsDrawTheFlagAtThreeQuarters) {
  const float one = capture->GetGroup().mMatrix.GetXAxis().x;
  ASSERT_GT(one, 0.0f);
  CaptureDisplay::Destroy();
  CameraManager::Instance().SetNumCameras(2);
  CaptureDisplay::Create();
  CaptureDisplay::InitBoth();
  CaptureDisplay::Bind(0);
  capture = CaptureDisplay::Instance(0);
  EXPECT_FLOAT_EQ(capture->GetGroup().mMatrix.GetXAxis().x, 0.75f * one);
  CameraManager::Instance().SetNumCameras(0);
}
