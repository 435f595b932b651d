// The source records: distance gains, speaker gains, pan, Doppler, play control, weighted
// choice, the transport's reported state and the interpolation of room parameters.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "SoundFixture.h"
#include "core/VekHash.h"
#include "support/LogCapture.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSource.h"
#include "sound/snd/SndSpace.h"
#include "tools/sound/SoundConfigWriter.h"

namespace {

using Snd::GainMatrix;

// Listener 0 in use at the origin, facing +Z with +X to its right.
class SndSourceTest : public ::testing::Test {
 protected:
  // The listener is a static engine object shared by all tests, so it is pointed at vectors of
  // this fixture and the speaker configuration is saved. The tests can then move the source, the
  // listener's factors or the configuration without building an engine.
  void SetUp() override {
    listener.SetInUse(true);
    listener.position = &origin;
    listener.velocity = &still;
    listener.right = {1.0f, 0.0f, 0.0f};
    savedConfig = Snd::EngineBase::smSpeakerConfig;
  }
  // The listener holds pointers to origin and still, which end with the fixture, so it has to go
  // back to smNullVector here or the next user of listener 0 would read dead memory. The distance
  // factor, configuration and elapsed time are changed by single tests and are reset here for all
  // of them.
  void TearDown() override {
    listener.SetInUse(false);
    listener.position = &Snd::Globals::smNullVector;
    listener.velocity = &Snd::Globals::smNullVector;
    listener.distanceFactor = 1.0f;
    Snd::EngineBase::smSpeakerConfig = savedConfig;
    Snd::EngineBase::smTimeElapsed = 0.0f;
  }
  // A source of full distance gain at `relative` from the listener.
  Snd::Source3D Near(VekVector3 relative) {
    // The source reads props through this pointer, so the distances set after construction still
    // count. With a minimum distance of 100, the sources the tests place 10 to 14 units away keep
    // full distance gain, and only the direction shapes the speaker gains. Listener, relative
    // position and distance are filled in by hand, so no listener search is needed.
    Snd::Source3D s(&props);
    props.minDistance = 100.0f;
    props.muteDistance = props.maxDistance = 200.0f;
    s.listener = &listener;
    s.relativePosition = relative;
    s.distance = Length(relative);
    return s;
  }
  Snd::Listener& listener = Snd::EngineBase::smListeners[0];
  VekVector3 origin{0.0f, 0.0f, 0.0f};
  VekVector3 still{0.0f, 0.0f, 0.0f};
  Snd::Source3D::Properties props;
  uint32_t savedConfig = 3;
};

TEST_F(SndSourceTest, DistanceGainFollowsRollInLinearFallOffAndRollOff) {
  struct Case {
    float rollOff, d, gain;
  };
  // Roll-in rises up to 2, so d = 1 gives 1 / 2. Between 2 and 5 the gain is full. From 5 to 40 it
  // falls in a line: (40 - 22.5) / 35 = 0.5. The last case has roll-off 1, and its 1/12 is that
  // 0.5 divided by 1 + 10 x 0.5 = 6.
  const Case cases[] = {{0, 1, 0.5f},     {0, 3, 1.0f}, {0, 22.5f, 0.5f}, {0, 40, 0.0f},
                        {0, 45, 0.0f},    {1, 22.5f, 1.0f / 12.0f}};
  for (const Case& c : cases) {
    Snd::Source3D::Properties p;
    p.rollInDistance = 2.0f;
    p.minDistance = 5.0f;
    p.muteDistance = p.maxDistance = 40.0f;
    p.rollOff = c.rollOff;
    Snd::Source3D s(&p);
    s.listener = &listener;  // roll-off factor 10
    s.distance = c.d;
    // Starts at a value no case expects, so a call that left the gain unwritten would fail the
    // check.
    float gain = -1.0f;
    s.CalculateGain(gain);
    EXPECT_NEAR(gain, c.gain, 1e-6f) << "d = " << c.d << ", roll-off " << c.rollOff;
  }
}

TEST_F(SndSourceTest, AMaxDistanceBelowTheMuteDistanceGivesSilenceNotANegativeGain) {
  Snd::Source3D::Properties p;
  p.minDistance = 5.0f;
  p.maxDistance = 20.0f;
  p.muteDistance = 40.0f;
  Snd::Source3D s(&p);
  s.listener = &listener;
  // 30 is past the maximum distance but short of the mute distance, so muting alone does not cover
  // it. A line falling from 5 to 20 would go on to (20 - 30) / 15 = -0.67 here, hence the need for
  // a floor at 0.
  s.distance = 30.0f;
  float gain = -1.0f;
  s.CalculateGain(gain);
  EXPECT_EQ(gain, 0.0f);
  s.listener = nullptr;  // no listener in use: the search reports the largest distance
  s.distance = FLT_MAX;
  s.CalculateGain(gain);
  EXPECT_EQ(gain, 0.0f);
}

TEST_F(SndSourceTest, SpeakerGainsOfSourcesRightBehindAndInFrontByConfiguration) {
  // A is the gain to spread over the four speaker entries, S the separate fifth one, and H an even
  // half of A. Even entries belong to the left and odd ones to the right, as the cases at +10 and
  // -10 on x show.
  constexpr float A = 0.8f, S = 0.25f, H = 0.5f * A;
  struct Case {
    uint32_t config;
    VekVector3 at;
    float m[4];
  };
  // Configuration 1 puts the full gain in the first two entries even for a source on the right,
  // and configuration 2 splits it a quarter to three quarters. Behind the listener, configuration
  // 3 halves the gain (0.4 each), while configuration 4 uses 0.7071 on both sides, whose squares
  // add up to 1.
  const Case cases[] = {
      {1, {10, 0, 0}, {A, A, 0, 0}},           {2, {10, 0, 0}, {0.25f * A, 0.75f * A, 0.25f * A, 0.75f * A}},
      {3, {10, 0, 0}, {0, A, 0, A}},           {3, {0, 0, -10}, {H, H, H, H}},
      {3, {0, 0, 10}, {H, H, H, H}},           {5, {10, 0, 0}, {0, A, 0, A}},
      {6, {-10, 0, 0}, {A, 0, A, 0}},          {7, {10, 0, 0}, {0, A, 0, A}},
      {4, {10, 0, 0}, {0, A, 0, 0}},           {4, {0, 0, -10}, {0.7071f * A, 0.7071f * A, 0, 0}},
  };
  for (const Case& c : cases) {
    Snd::EngineBase::smSpeakerConfig = c.config;
    Snd::Source3D s = Near(c.at);
    GainMatrix m;
    s.CalculateGain(A, S, m);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(m[i], c.m[i], 0.01f) << "configuration " << c.config << " entry " << i;
    // The fifth gain is passed through whatever the direction or configuration, so it is compared
    // exactly.
    EXPECT_EQ(m[4], S);
  }
}

TEST_F(SndSourceTest, TheSurroundPhaseFlipsWhenThePanAngleJumpsAcrossPi) {
  Snd::EngineBase::smSpeakerConfig = 4;
  Snd::Source3D s = Near({10, 0, -10});  // behind on the right: angle pi/4
  GainMatrix m;
  // The phase flag is kept in the source between calls, so both positions have to go through the
  // same source: this call leaves the angle that the next one is compared with.
  s.CalculateGain(1.0f, 0.0f, m);
  EXPECT_FALSE(s.flags & Snd::Source3D::kPhaseInverted);
  const float right = m[1];
  s.relativePosition = {-10, 0, -10};  // behind on the left: 7 pi/4, a jump of 3 pi/2
  s.CalculateGain(1.0f, 0.0f, m);
  // The flipped phase keeps the left-behind source the mirror of the right-behind one instead
  // of jumping to negative gains.
  EXPECT_TRUE(s.flags & Snd::Source3D::kPhaseInverted);
  EXPECT_NEAR(m[0], right, 0.01f);
  EXPECT_GT(m[1], 0.0f);
}

TEST_F(SndSourceTest, PanSharesTheGainBetweenLeftAndRight) {
  Snd::Source2D s;
  GainMatrix m;
  s.pan = -1.0f;
  s.CalculateGain(0.8f, 0.1f, m);
  EXPECT_FLOAT_EQ(m[0], 0.8f);
  EXPECT_FLOAT_EQ(m[1], 0.0f);
  EXPECT_FLOAT_EQ(m[2], 0.8f);
  EXPECT_FLOAT_EQ(m[3], 0.0f);
  EXPECT_FLOAT_EQ(m[4], 0.1f);
  // Only the side the source is panned away from is turned down, by 1 - |pan|: the left gets 0.8 x
  // 0.5 = 0.4 and the right stays at 0.8. The front and rear pairs get the same values.
  s.pan = 0.5f;
  s.CalculateGain(0.8f, 0.1f, m);
  EXPECT_FLOAT_EQ(m[0], 0.4f);
  EXPECT_FLOAT_EQ(m[1], 0.8f);
  EXPECT_FLOAT_EQ(m[2], 0.4f);
  EXPECT_FLOAT_EQ(m[3], 0.8f);
}

TEST_F(SndSourceTest, DopplerIsOneWhenApproachingFastAndFallsWhenReceding) {
  VekVector3 at{100.0f, 0.0f, 0.0f};
  VekVector3 velocity{-200.0f, 0.0f, 0.0f};
  Snd::Source3D s(&props);
  s.position = &at;
  s.velocity = &velocity;
  s.listener = &listener;
  EXPECT_FLOAT_EQ(s.CalculatePitch(), 1.0f);
  // The source follows the vector by pointer, so a new velocity takes effect without setting it
  // again. Receding at 34.4 against a speed of sound of 344 gives (344 - 34.4) / 344 = 0.9.
  velocity = {34.4f, 0.0f, 0.0f};
  EXPECT_NEAR(s.CalculatePitch(), 0.9f, 1e-5f);
  listener.distanceFactor = 0.0f;  // no speed of sound: no shift, no division by zero
  EXPECT_FLOAT_EQ(s.CalculatePitch(), 1.0f);
  props.flags &= ~Snd::Source3D::Properties::kDoppler;
  // With the speed of sound back, the same velocity would give 0.9 again, so the 1 expected next
  // can only come from the cleared flag.
  listener.distanceFactor = 1.0f;
  EXPECT_FLOAT_EQ(s.CalculatePitch(), 1.0f);
}

// The shift follows the receding speed down to the lowest positive factor, which a source
// receding at the speed of sound or faster keeps; an approaching one rises without a top of its
// own (the voice bounds the rate it plays at).
TEST_F(SndSourceTest, DopplerStaysAPositiveShift) {
  VekVector3 at{1000.0f, 0.0f, 0.0f};
  VekVector3 velocity{0.0f, 0.0f, 0.0f};
  Snd::Source3D s(&props);
  s.position = &at;
  s.velocity = &velocity;
  s.listener = &listener;
  struct Case {
    const char* what;
    float receding;  // units per second away from the listener
    float dopplerFactor;
    float expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The expected shift is (344 - receding x Doppler factor) / 344: 258 gives 86 / 344 = 0.25, and
  // approaching at 34.4 with factor 20 gives (344 + 688) / 344 = 3. At 344 this reaches 0 and at
  // 688 it would be -1, so both are held at kMinDoppler.
  const Case cases[] = {
      {"receding at a tenth of the speed of sound", 34.4f, 1.0f, 0.9f},
      {"receding at half the speed of sound", 172.0f, 1.0f, 0.5f},
      {"receding at three quarters of the speed of sound", 258.0f, 1.0f, 0.25f},
      {"receding at the speed of sound", 344.0f, 1.0f, Snd::Source3D::kMinDoppler},
      {"receding at twice the speed of sound", 688.0f, 1.0f, Snd::Source3D::kMinDoppler},
      {"approaching at a tenth of the speed of sound, Doppler factor 20", -34.4f, 20.0f, 3.0f},
      {"approaching with a huge Doppler factor", -100.0f, 1000.0f, (344.0f + 100.0f * 1000.0f) / 344.0f},
      {"a Doppler factor that is not a number", 34.4f, nan, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    velocity = {c.receding, 0.0f, 0.0f};
    listener.dopplerFactor = c.dopplerFactor;
    EXPECT_NEAR(s.CalculatePitch(), c.expected, 1e-5f);
  }
  // TearDown does not reset this factor, and the last case leaves it not a number, which would
  // switch off the shift in later tests.
  listener.dopplerFactor = 1.0f;
}

TEST_F(SndSourceTest, PitchFromDataIsFiniteAndBounded) {
  struct Case {
    const char* what;
    float value;
    float expected;
  };
  // Out of range and not finite are handled differently: a finite value is clamped to 0 or
  // kMaxPitch without a warning, while infinity becomes 0, not the maximum, and is logged.
  const Case cases[] = {
      {"an octave up", 2.0f, 2.0f},
      {"negative", -1.0f, 0.0f},
      {"the largest float", FLT_MAX, Snd::Source::kMaxPitch},
      {"infinite", std::numeric_limits<float>::infinity(), 0.0f},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t bytes[4];
    std::memcpy(bytes, &c.value, 4);
    Snd::PropertyRecord r{Snd::Key::kPitch, 1, bytes};
    Snd::Source source;
    // A new capture for each case keeps a warning from one value from counting for the next.
    LogCapture log;
    EXPECT_TRUE(source.Read(r));
    EXPECT_EQ(source.pitch, c.expected);
    EXPECT_EQ(log.Contains("not a finite number"), !std::isfinite(c.value));
  }
}

TEST_F(SndSourceTest, FloatsBecomeUnsignedCountsWithoutUndefinedConversions) {
  struct Case {
    float value;
    uint32_t expected;
  };
  // Fractions are cut off, not rounded. 4294967040 is the largest float below 2^32 and still
  // converts exactly; from 2^32 on the result stays at UINT32_MAX. Negative values and NaN give 0,
  // since casting them directly would be undefined.
  const Case cases[] = {
      {0.0f, 0u}, {0.99f, 0u}, {1.0f, 1u}, {44100.7f, 44100u}, {-5.0f, 0u},
      {4294967040.0f, 4294967040u}, {4294967296.0f, UINT32_MAX}, {3.4e38f, UINT32_MAX},
      {std::numeric_limits<float>::quiet_NaN(), 0u}, {-std::numeric_limits<float>::infinity(), 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(Snd::FloatToUnsigned(c.value), c.expected) << c.value;
}

TEST_F(SndSourceTest, AMinimumIntervalRefusesPlaysUntilItHasPassed) {
  Snd::SourceTransportControl c;
  c.minInterval = 2.0f;
  // With an interval of 2, the play at 0 is allowed, the one at 1 refused, and the one at 2
  // allowed because exactly 2 has passed. The refusal at 1 must not restart the interval, or only
  // 1 would have passed by then.
  const bool expected[] = {true, false, true};
  for (int t = 0; t < 3; ++t) {
    Snd::EngineBase::smTimeElapsed = float(t);
    EXPECT_EQ(c.DeterminePlaySource(false), expected[t]) << "time " << t;
  }
}

TEST_F(SndSourceTest, WeightsBecomeThresholdsAndAllZeroChoosesTheLast) {
  Snd::ObjectWeightList list;
  list.Add(1, 1.0f, 0, 0);
  list.Add(2, 1.0f, 0, 0);
  list.Add(3, 2.0f, 0, 0);
  list.Finish();
  // A threshold is the share of the total weight that comes after its entry: (4 - 1) / 4 = 0.75,
  // (4 - 2) / 4 = 0.5, and 0 for the last.
  EXPECT_FLOAT_EQ(list.GetThreshold(0), 0.75f);
  EXPECT_FLOAT_EQ(list.GetThreshold(1), 0.5f);
  EXPECT_FLOAT_EQ(list.GetThreshold(2), 0.0f);
  // Slot 0 is spare: the objects are numbered from 1 because GetObject returns 0 for an empty
  // list.
  int counts[4] = {};
  for (int i = 0; i < 400; ++i) ++counts[list.GetObject()];
  EXPECT_GT(counts[3], counts[1]);  // twice the weight
  EXPECT_GT(counts[1], 0);
  EXPECT_GT(counts[2], 0);

  Snd::ObjectWeightList zero;
  for (uintptr_t id = 1; id <= 3; ++id) zero.Add(id, 0.0f, 0, 0);
  zero.Finish();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(zero.GetObject(), 3u);
  Snd::ObjectWeightList empty;
  EXPECT_EQ(empty.GetObject(), 0u);
}

TEST_F(SndSourceTest, APendingStopReportsStoppedWhileTheCurrentStateIsPlaying) {
  Snd::SourceTransport t;
  t.SetPlayState(Snd::SourceTransport::kPlaying);
  // A request leaves the current state alone and is only pending. GetPlayState prefers the pending
  // state until kReportCurrent is set.
  t.RequestPlayState(Snd::SourceTransport::kStopped);
  EXPECT_EQ(t.GetPlayState(), Snd::SourceTransport::kStopped);
  EXPECT_EQ(t.GetCurrentPlayState(), Snd::SourceTransport::kPlaying);
  t.flags |= Snd::SourceTransport::kReportCurrent;
  EXPECT_EQ(t.GetPlayState(), Snd::SourceTransport::kPlaying);
}

TEST_F(SndSourceTest, RoomParametersMoveFivePercentATickTowardsTheirTarget) {
  Snd::Space& space = Snd::Space::smDefaultSpace;
  // The default space is static, so its value is put back at the end for the tests that follow.
  const float savedRoom = space.params[2];
  space.params[2] = 1.0f;  // the room gain the listener's space asks for
  Snd::SourceI3DL2Interpolated room;
  room.current.params[2] = 0.0f;
  room.Update(&space, origin, true);
  EXPECT_TRUE(room.interpolating & 1);
  EXPECT_FLOAT_EQ(room.target.params[2], 1.0f);
  EXPECT_NEAR(room.current.params[2], 0.05f, 1e-6f);
  room.Update(&space, origin, true);
  // Each tick covers 5% of what is left, not of the whole way: 0.05 + 0.05 x (1 - 0.05) = 0.0975.
  EXPECT_NEAR(room.current.params[2], 0.0975f, 1e-6f);
  room.Update(&space, origin, false);  // no interpolation: stops at once
  EXPECT_FALSE(room.interpolating & 1);
  space.params[2] = savedRoom;
}

// A bus that ducks another: "effects" playing pulls "music" down by half over 1 s and lets it
// back over 2 s.
class SndSourceBusTest : public SoundEngineFixture {
 protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    LoadMusicAndDuckingEffectsBuses();
    music = Snd::Bus::FindByHashID(VekHash("music").Get());
    effects = Snd::Bus::FindByHashID(VekHash("effects").Get());
    // The buses must be found before effects is dereferenced below. A fatal failure in SetUp also
    // keeps the test body from running with null buses.
    ASSERT_TRUE(music && effects);
    ASSERT_EQ(effects->GetDuckTarget(), music);
  }
  // Ticks the whole bus tree from the root, then reads the fader, so the result is the gain after
  // dt has been applied.
  float Step(float dt) {
    Snd::Bus::smRootBus->Update(dt, false);
    return music->GetFaderGain();
  }
  Snd::Bus* music = nullptr;
  Snd::Bus* effects = nullptr;
};

TEST_F(SndSourceBusTest, ADuckTargetFadesOnTheFirstPlayingSourceAndBackAfterTheLast) {
  Snd::SourceBus first, second;
  Snd::SourceTransport a, b;
  first.SetBus(effects);
  second.SetBus(effects);
  first.Play(a);
  // The transport states are set by hand here. Each first Play gets its transport before it reads
  // as playing, and each Stop while it still does.
  a.SetPlayState(Snd::SourceTransport::kPlaying);
  EXPECT_FLOAT_EQ(Step(0.5f), 1.0f);  // a new ramp shows its start first
  EXPECT_FLOAT_EQ(Step(0.5f), 0.75f);
  second.Play(b);  // a second source starts no new ramp
  b.SetPlayState(Snd::SourceTransport::kPlaying);
  EXPECT_FLOAT_EQ(Step(0.5f), 0.5f);
  second.Play(b);  // playing already: not counted again
  first.Stop(a);
  a.SetPlayState(Snd::SourceTransport::kStopped);
  EXPECT_FLOAT_EQ(Step(1.0f), 0.5f);  // one still plays
  // The last playing source ends, so the way back starts: from 0.5 to 1 over 2 s is 0.25 a second,
  // again with the start shown first. Had the repeated Play been counted, one source would remain
  // and music would stay at 0.5.
  second.Stop(b);
  EXPECT_FLOAT_EQ(Step(1.0f), 0.5f);
  EXPECT_FLOAT_EQ(Step(1.0f), 0.75f);
  EXPECT_FLOAT_EQ(Step(1.0f), 1.0f);
}

}  // namespace
