#pragma once
// RumbleDesc: one rumble request as a whole envelope, the form the rumble regions build and the
// input manager's front end takes. Strengths are 0 .. 1 and are used as given (no scaling of the
// heavy motor); decays are strength per second; delays and durations are seconds.

struct RumbleDesc {
  float lightStrength = 0.0f;
  float heavyStrength = 0.0f;
  float heavyDecay = 0.0f;
  float lightDecay = 0.0f;
  float lightDelay = 0.0f;
  float heavyDelay = 0.0f;
  float heavyDuration = 0.0f;
  float lightDuration = 0.0f;
};
