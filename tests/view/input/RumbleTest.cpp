// A pad's two motor envelopes: how each request form sets them, and how the frame's update
// runs them down (on a virtual pad, whose motors do nothing on this platform).

#include "tests/view/input/InputTestFixture.h"
#include "view/input/Rumble.h"

namespace {

class RumbleEnvelope : public InputTest {
 protected:
  // The pad has to be attached before the devices open, and one frame passes before slot 0 is
  // asked for it. The tests build their own Rumble objects and call Update with chosen steps, so
  // the fixture's frame leaves their numbers alone.
  void SetUp() override {
    InputTest::SetUp();
    // A skip raised in the base SetUp returns only from that function, so this one has to look for
    // it before going on.
    if (IsSkipped()) return;
    AttachPad("Pad");
    StartDevices();
    Frame();
    pad = VuvInputManager::GetJoystick(0);
    // A fatal failure in SetUp keeps the test body from running, so the tests use pad without
    // checking it.
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(pad->IsConnected());
  }
  VuvJoystick* pad = nullptr;
};

TEST_F(RumbleEnvelope, EachFormSetsStrengthsAndDecaysAsItSays) {
  struct Case {
    const char* form;
    void (*start)(Rumble&, VuvJoystick*);
    // Expected right after the request, before any Update.
    float light, heavy, lightDecay, heavyDecay;
  };
  // Fading: light falls at 1.0 / 0.5 s = 2.0 per second and heavy at 1.0 / 2.0 s = 0.5, where the
  // reduced strength would have given 0.35. Decays given: heavy is 0.5 x 0.7 = 0.35, and its decay
  // stays 4.0.
  const Case cases[] = {
      {"constant: the heavy motor takes 0.7 of its strength, no decay",
       [](Rumble& r, VuvJoystick* p) { r.SetConstantRumble(p, 1.0f, 1.0f, 0.5f, 1.0f, 0, 0); },
       0.5f, 0.7f, 0.0f, 0.0f},
      {"fading: each strength over its duration, taken before the 0.7",
       [](Rumble& r, VuvJoystick* p) { r.SetRumble(p, 0.5f, 2.0f, 1.0f, 1.0f, 0, 0); },
       1.0f, 0.7f, 2.0f, 0.5f},
      {"decays given",
       [](Rumble& r, VuvJoystick* p) {
         r.SetRumbleAndDecay(p, 1.0f, 1.0f, 0.25f, 0.5f, 0, 0, 3.0f, 4.0f);
       },
       0.25f, 0.35f, 3.0f, 4.0f},
      {"descriptor: strengths as given",
       [](Rumble& r, VuvJoystick* p) {
         // The descriptor names the heavy decay before the light one, so 4.0, 3.0 comes back as
         // light 3.0 and heavy 4.0.
         r.SetRumbleAndDecay(p, RumbleDesc{0.25f, 0.5f, 4.0f, 3.0f, 0, 0, 1.0f, 1.0f});
       },
       0.25f, 0.5f, 3.0f, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    Rumble rumble;
    c.start(rumble, pad);
    EXPECT_EQ(rumble.GetState(), Rumble::kRunning);
    EXPECT_EQ(rumble.GetPad(), pad);
    EXPECT_FLOAT_EQ(rumble.GetLight(), c.light);
    EXPECT_FLOAT_EQ(rumble.GetHeavy(), c.heavy);
    EXPECT_FLOAT_EQ(rumble.GetLightDecay(), c.lightDecay);
    EXPECT_FLOAT_EQ(rumble.GetHeavyDecay(), c.heavyDecay);
  }
}

// Light 1.0 over 0.5 s after a 0.25 s delay, in frames of 0.125 s: still through the delay,
// then 2.0 per second down to nothing, and the envelope ends.
TEST_F(RumbleEnvelope, AFadingMotorWaitsOutItsDelayThenFallsToNothing) {
  Rumble rumble;
  // The heavy motor gets neither time nor strength, so the light one alone decides when the
  // envelope ends.
  rumble.SetRumble(pad, 0.5f, 0.0f, 1.0f, 0.0f, 0.25f, 0.0f);
  // The first frame only shortens the delay to 0.125 s. The second uses up the rest and already
  // takes off a full 2.0 x 0.125 = 0.25; the fourth falling frame, after the loop, reaches zero.
  const float expected[] = {1.0f, 0.75f, 0.5f, 0.25f};
  for (float light : expected) {
    rumble.Update(0.125f, false, false);
    EXPECT_EQ(rumble.GetState(), Rumble::kRunning);
    EXPECT_FLOAT_EQ(rumble.GetLight(), light);
  }
  rumble.Update(0.125f, false, false);
  EXPECT_EQ(rumble.GetState(), Rumble::kOff);
  rumble.Update(0.125f, false, false);
  EXPECT_EQ(rumble.GetLight(), 0.0f);
}

TEST_F(RumbleEnvelope, AZeroDurationStopsThatMotorAtOnce) {
  Rumble rumble;
  // A strength divided by a zero duration has no usable decay, so the light motor loses both,
  // while the heavy one keeps the envelope running.
  rumble.SetRumble(pad, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(rumble.GetLight(), 0.0f);
  EXPECT_EQ(rumble.GetLightDecay(), 0.0f);
  EXPECT_FLOAT_EQ(rumble.GetHeavy(), 0.7f);
  EXPECT_EQ(rumble.GetState(), Rumble::kRunning);
  // On the same envelope, the 0.7 left by the first request has to go once both durations are
  // zero.
  rumble.SetRumble(pad, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(rumble.GetState(), Rumble::kOff);
  EXPECT_EQ(rumble.GetHeavy(), 0.0f);
}

TEST_F(RumbleEnvelope, TheMatchsEndSilencesARunningEnvelope) {
  Rumble rumble;
  rumble.SetConstantRumble(pad, 5.0f, 5.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  // Both motors have 5 s to run, so 0.1 s could not end them; the second argument does.
  rumble.Update(0.1f, true, false);
  EXPECT_LE(rumble.GetLight(), 0.0f);
  EXPECT_LE(rumble.GetHeavy(), 0.0f);
  EXPECT_EQ(rumble.GetState(), Rumble::kOff);
}

// Without a connected pad, with rumble switched off or in attract mode the envelope keeps still.
TEST_F(RumbleEnvelope, NoPadADisabledRumbleAndAttractModeKeepItStill) {
  struct Case {
    const char* what;
    bool withPad, enabled, attract;
  };
  const Case cases[] = {
      {"no pad", false, true, false},
      {"disabled", true, false, false},
      {"attract mode", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rumble rumble;
    rumble.SetEnabled(c.enabled);
    rumble.SetRumble(c.withPad ? pad : nullptr, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f);
    // An update that ran would cut the delays to 0.25 s. The request itself is stored in full even
    // with a null pad or rumble disabled.
    rumble.Update(0.25f, false, c.attract);
    EXPECT_EQ(rumble.GetLightDelay(), 0.5f);
    EXPECT_EQ(rumble.GetLight(), 1.0f);
    EXPECT_EQ(rumble.GetState(), Rumble::kRunning);
  }
}

TEST_F(RumbleEnvelope, StopAllClearsAndStopIntermittentLeavesARunningEnvelope) {
  Rumble rumble;
  rumble.SetRumble(pad, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f);
  rumble.StopIntermittent();
  EXPECT_EQ(rumble.GetState(), Rumble::kRunning);
  rumble.StopAllRumble();
  EXPECT_EQ(rumble.GetState(), Rumble::kOff);
  EXPECT_EQ(rumble.GetLight(), 0.0f);
  EXPECT_EQ(rumble.GetHeavy(), 0.0f);
  EXPECT_EQ(rumble.GetLightDelay(), 0.0f);
}

}  // namespace
