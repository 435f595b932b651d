#pragma once
// Rumble: the two motor envelopes (a light and a heavy motor) of one player slot's pad. Game code
// starts an envelope through the input manager's front end; Update, once per frame, lets each
// motor wait out its delay, then lowers its strength by its decay and its duration by the time,
// and sends the strength to the pad while both are above zero. The envelope ends (state off)
// when both strengths or both durations have run out. Requests are taken with or without a pad;
// only Update needs a connected, enabled pad outside attract mode to move on.
//
// Main thread only.

#include <cstdint>

#include "view/rumble/RumbleDesc.h"

class VuvJoystick;

class Rumble {
 public:
  enum State : int32_t { kOff = 0, kRunning = 1, kIntermittent = 2 };
  // The heavy motor takes this share of a requested strength in the float forms.
  static constexpr float kHeavyScale = 0.7f;

  // The six floats: light duration, heavy duration, light strength, heavy strength, light delay,
  // heavy delay. No decay: the strengths hold until the durations run out.
  void SetConstantRumble(VuvJoystick* pad, float lightDuration, float heavyDuration,
                         float lightStrength, float heavyStrength, float lightDelay,
                         float heavyDelay);
  // The same, each strength falling to zero over its duration (a duration of 0 stops that motor
  // at once).
  void SetRumble(VuvJoystick* pad, float lightDuration, float heavyDuration, float lightStrength,
                 float heavyStrength, float lightDelay, float heavyDelay);
  // The same six floats with the two decays given.
  void SetRumbleAndDecay(VuvJoystick* pad, float lightDuration, float heavyDuration,
                         float lightStrength, float heavyStrength, float lightDelay,
                         float heavyDelay, float lightDecay, float heavyDecay);
  // Every field from the descriptor, strengths as given.
  void SetRumbleAndDecay(VuvJoystick* pad, const RumbleDesc& desc);
  // Off; delays and strengths 0; a pad gets both motors at 0 and one update.
  void StopAllRumble();
  // Off, only when the state is intermittent.
  void StopIntermittent();
  // One frame of t seconds. gameOver and attract come from the program.
  void Update(float t, bool gameOver, bool attract);

  State GetState() const { return mState; }
  VuvJoystick* GetPad() const { return mPad; }
  float GetLight() const { return mLight; }
  float GetHeavy() const { return mHeavy; }
  float GetLightDecay() const { return mLightDecay; }
  float GetHeavyDecay() const { return mHeavyDecay; }
  float GetLightDelay() const { return mLightDelay; }
  float GetHeavyDelay() const { return mHeavyDelay; }
  float GetLightDuration() const { return mLightDuration; }
  float GetHeavyDuration() const { return mHeavyDuration; }
  bool IsEnabled() const { return mEnabled; }
  void SetEnabled(bool on) { mEnabled = on; }

 private:
  void Start(VuvJoystick* pad, float lightDuration, float heavyDuration, float lightDelay,
             float heavyDelay);

  State mState = kOff;
  VuvJoystick* mPad = nullptr;
  float mHeavyDecay = 0.0f;
  float mLightDecay = 0.0f;
  float mLight = 0.0f;
  float mHeavy = 0.0f;
  float mLightDelay = 0.0f;
  float mHeavyDelay = 0.0f;
  float mHeavyDuration = 0.0f;
  float mLightDuration = 0.0f;
  bool mEnabled = true;
};
