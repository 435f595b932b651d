/*
 * Plays a timed rumble on a pad's light and heavy motors. A setter stores the pad, delays,
 * durations, strengths and decay rates and puts the state to running; Update then has to be called
 * with the elapsed time, and it waits out each delay, fades the strength and passes it to the pad
 * until both motors are done. Starting another rumble replaces the current one.
 */
#include "view/input/Rumble.h"

#include "view/input/VuvJoystick.h"

void Rumble::Start(VuvJoystick* pad, float lightDuration, float heavyDuration, float lightDelay,
                   float heavyDelay) {
  mState = kRunning;
  mPad = pad;
  mLightDuration = lightDuration;
  mHeavyDuration = heavyDuration;
  mLightDelay = lightDelay;
  mHeavyDelay = heavyDelay;
}

void Rumble::SetConstantRumble(VuvJoystick* pad, float lightDuration, float heavyDuration,
                               float lightStrength, float heavyStrength, float lightDelay,
                               float heavyDelay) {
  SetRumbleAndDecay(pad, lightDuration, heavyDuration, lightStrength, heavyStrength, lightDelay,
                    heavyDelay, 0.0f, 0.0f);
}

// Fades linearly by deriving the decay from strength and duration: a light strength of 0.8 over 2
// s loses 0.4 per second.
void Rumble::SetRumble(VuvJoystick* pad, float lightDuration, float heavyDuration,
                       float lightStrength, float heavyStrength, float lightDelay,
                       float heavyDelay) {
  // A motor without a duration has nothing to fade over: it stays still (no division by 0).
  const bool light = lightDuration > 0.0f, heavy = heavyDuration > 0.0f;
  SetRumbleAndDecay(pad, lightDuration, heavyDuration, light ? lightStrength : 0.0f,
                    heavy ? heavyStrength : 0.0f, lightDelay, heavyDelay,
                    light ? lightStrength / lightDuration : 0.0f,
                    heavy ? heavyStrength / heavyDuration : 0.0f);
  // Called after the start so that the new pad is the one that gets the zeros.
  if (!light && !heavy) StopAllRumble();
}

void Rumble::SetRumbleAndDecay(VuvJoystick* pad, float lightDuration, float heavyDuration,
                               float lightStrength, float heavyStrength, float lightDelay,
                               float heavyDelay, float lightDecay, float heavyDecay) {
  Start(pad, lightDuration, heavyDuration, lightDelay, heavyDelay);
  mLight = lightStrength;
  mHeavy = heavyStrength * kHeavyScale;
  mLightDecay = lightDecay;
  mHeavyDecay = heavyDecay;
}

void Rumble::SetRumbleAndDecay(VuvJoystick* pad, const RumbleDesc& desc) {
  Start(pad, desc.lightDuration, desc.heavyDuration, desc.lightDelay, desc.heavyDelay);
  mLight = desc.lightStrength;
  // Taken as stored: unlike the other overload, this one does not apply kHeavyScale.
  mHeavy = desc.heavyStrength;
  mLightDecay = desc.lightDecay;
  mHeavyDecay = desc.heavyDecay;
}

void Rumble::StopAllRumble() {
  mState = kOff;
  mLightDelay = mHeavyDelay = 0.0f;
  mLight = mHeavy = 0.0f;
  // The motors get their zeros. (The pad is not read again here: its state goes through the
  // journal once per frame, and its motors do nothing on this platform.)
  if (mPad != nullptr) {
    mPad->SetLightEngine(0.0f);
    mPad->SetHeavyEngine(0.0f);
  }
}

// A running rumble is left to finish.
void Rumble::StopIntermittent() {
  if (mState == kIntermittent) mState = kOff;
}

void Rumble::Update(float t, bool gameOver, bool attract) {
  if (gameOver) {
    mLightDelay = mHeavyDelay = 0.0f;
    mLight = mHeavy = 0.0f;
  }
  // The timers stand still while this returns, so a rumble interrupted by a disconnect resumes
  // where it stopped.
  if (mPad == nullptr || !mPad->IsConnected() || !mEnabled || attract) return;
  if (mState == kRunning) {
    mLightDelay -= t;
    mHeavyDelay -= t;
    // The turn that ends the delay charges its whole t to the fade: a delay of 0.02 with t = 0.05
    // already takes 0.05 off the duration.
    if (mLightDelay <= 0.0f) {
      mLight -= t * mLightDecay;
      mLightDuration -= t;
      if (mLight > 0.0f && mLightDuration > 0.0f) mPad->SetLightEngine(mLight);
    }
    if (mHeavyDelay <= 0.0f) {
      mHeavy -= t * mHeavyDecay;
      mHeavyDuration -= t;
      if (mHeavy > 0.0f && mHeavyDuration > 0.0f) mPad->SetHeavyEngine(mHeavy);
    }
    // Strengths and durations are tested as pairs, so the state stays running while one motor is
    // still waiting or fading.
    if ((mLight <= 0.0f && mHeavy <= 0.0f) || (mLightDuration <= 0.0f && mHeavyDuration <= 0.0f)) {
      mState = kOff;
    }
  } else if (mState == kOff) {
    mLightDelay = mHeavyDelay = 0.0f;
    mLight = mHeavy = 0.0f;
  }
}
