// The scope display: its show condition as a table, and frames of the scope going up, zooming,
// swapping its picture and going down, heard through the sounds it asks for.

#include "ui/ScopeDisplay.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "effects/ScopeBlurEffect.h"

namespace {

std::vector<uint32_t> gPlayed;

}  // namespace

TEST(UIScope, TheScopeShowsOnlyForAFirstPersonZoomBeyondOne) {
  struct Case {
    const char* name;
    bool chase, alive, zoomed, firstPerson;
    float zoom;
    bool shown;
  };
  const Case cases[] = {
      {"zoomed in first person", true, true, true, true, 2.0f, true},
      {"a camera zoom of exactly 1", true, true, true, true, 1.0f, false},
      {"third person", true, true, true, false, 2.0f, false},
      {"not zoomed", true, true, false, true, 2.0f, false},
      {"dead", true, false, true, true, 2.0f, false},
      {"a free or death camera", false, true, true, true, 2.0f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScopeDisplay::ScopeCondition(c.chase, c.alive, c.zoomed, c.firstPerson, c.zoom), c.shown) << c.name;
  }
}

class UIScopeFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    gPlayed.clear();
    GameSoundControllable::sPlayObserver = [](const GameSoundControllable& voice) {
      gPlayed.push_back(voice.GetPlayingID());
    };
    ScopeDisplay::Create();
    ScopeDisplay::InitBoth();
    ScopeDisplay::Bind(0);
    scope = ScopeDisplay::Instance(0);
    scope->mSounds.SetAmbientID("scope_ambient");
    scope->mSounds.SetZoomInID("scope_in");
    scope->mSounds.SetZoomOutID("scope_out");
  }
  void TearDown() override {
    ScopeDisplay::Destroy();
    GameSoundControllable::sPlayObserver = nullptr;
    ScopeBlurEffect::m_alpha[0] = 0;
    Thread::Reset();
  }
  int Plays(const char* name) const {
    int n = 0;
    for (uint32_t id : gPlayed) n += id == VekHash(name).Get() ? 1 : 0;
    return n;
  }
  ScopeDisplay* scope = nullptr;
};

// Up: the ambient loop and one zoom-in sound, the blur on, the weapon's picture on all four
// quarters. A zoom growing over frames sounds nothing more; after a frame without change a
// shrinking zoom sounds the zoom-out once. Another weapon's picture replaces it at once.
TEST_F(UIScopeFrames, TheScopeComesUpZoomsAndSwapsItsPicture) {
  const uint32_t rifleScope = VekHash("rifle_scope").Get(), sniperScope = VekHash("sniper_scope").Get();
  scope->Step(true, 2.0f, true, rifleScope);
  EXPECT_TRUE(ScopeDisplay::IsScoped(0));
  EXPECT_FALSE(ScopeDisplay::IsScoped(1));
  EXPECT_EQ(ScopeBlurEffect::m_alpha[0], 255u);
  EXPECT_EQ(Plays("scope_ambient"), 1);
  EXPECT_EQ(Plays("scope_in"), 1);
  EXPECT_TRUE(scope->GetGroup().mVisible);
  for (const VuvBitmapElement& quarter : scope->mQuarters) EXPECT_EQ(quarter.GetTextureHash(), rifleScope);
  float u0, v0, u1, v1;
  scope->mQuarters[3].GetTexCoords(u0, v0, u1, v1);
  EXPECT_EQ(u0, 1.0f);  // the fourth quarter is mirrored both ways
  EXPECT_EQ(v0, 1.0f);

  for (float zoom : {2.5f, 3.0f, 3.5f, 3.5f}) scope->Step(true, zoom, true, rifleScope);
  EXPECT_EQ(Plays("scope_in"), 1);
  EXPECT_FALSE(scope->IsZooming());
  for (float zoom : {3.0f, 2.5f}) scope->Step(true, zoom, true, rifleScope);
  EXPECT_EQ(Plays("scope_out"), 1);
  EXPECT_TRUE(scope->IsZooming());

  scope->Step(true, 2.5f, true, sniperScope);
  for (const VuvBitmapElement& quarter : scope->mQuarters) EXPECT_EQ(quarter.GetTextureHash(), sniperScope);
  // A weapon without a picture keeps the blur and sounds but shows nothing.
  scope->Step(true, 2.5f, true, 0);
  EXPECT_FALSE(scope->GetGroup().mVisible);
  EXPECT_TRUE(ScopeDisplay::IsScoped(0));
}

// Death while scoped takes the scope down the same frame: the zoom-out sound, the ambient loop
// stopped, the blur off and the picture hidden.
TEST_F(UIScopeFrames, TheScopeGoesDownWhenThePlayerDies) {
  scope->Step(true, 2.0f, true, VekHash("rifle_scope").Get());
  ASSERT_TRUE(scope->GetGroup().mVisible);
  scope->Step(false, 2.0f, true, VekHash("rifle_scope").Get());
  EXPECT_FALSE(ScopeDisplay::IsScoped(0));
  EXPECT_EQ(Plays("scope_out"), 1);
  EXPECT_FALSE(scope->mSounds.voices[ScopeDisplay::BinocularSound::kAmbient].IsPlaying());
  EXPECT_EQ(ScopeBlurEffect::m_alpha[0], 0u);
  EXPECT_FALSE(scope->GetGroup().mVisible);
}
