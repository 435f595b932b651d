#pragma once
// VekAngle: a direction in a plane kept as the cosine and sine of its angle, so that turns
// compose and double without trigonometry. The default is angle 0 (cosine 1, sine 0).

struct VekAngle {
  float cosine = 1.0f;
  float sine = 0.0f;

  constexpr VekAngle() = default;
  constexpr VekAngle(float c, float s) : cosine(c), sine(s) {}

  float GetCos() const { return cosine; }
  float GetSin() const { return sine; }

  // The angle doubled: (cos² - sin², 2 sin cos).
  VekAngle Double() const {
    return {cosine * cosine - sine * sine, 2.0f * sine * cosine};
  }
};

static_assert(sizeof(VekAngle) == 2 * sizeof(float));
