#pragma once
// Colours as they are passed around the engine: VuvColor, four bytes red, green, blue,
// alpha in that order (the layout vertex colours and debug lines are built from), and
// VuvColorValue, four floats in 0.0-1.0. Both carry the same named constants; the byte
// constants of the six hues use 223 and 32 where the float constants are pure (1 and 0).
// Plain values: no ownership, no state.

#include <cstddef>
#include <cstdint>

#include "core/VekByte.h"

struct VuvColor {
  // Default construction leaves the bytes as they are (value-initialisation zeroes them).
  VuvColor() = default;
  constexpr VuvColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
      : r(red), g(green), b(blue), a(alpha) {}
  // The colour's red, green and blue with another alpha.
  constexpr VuvColor(const VuvColor& color, uint8_t alpha)
      : r(color.r), g(color.g), b(color.b), a(alpha) {}
  VuvColor(const VuvColor&) = default;
  VuvColor& operator=(const VuvColor&) = default;

  // Channel by channel, the product scaled back to 0-255 and rounded, in single precision.
  VuvColor operator*(const VuvColor& other) const {
    return {Modulate(r, other.r), Modulate(g, other.g), Modulate(b, other.b), Modulate(a, other.a)};
  }
  // Channel by channel a * (1 - t) + b * t, rounded, in single precision.
  static VuvColor Interpolate(const VuvColor& from, const VuvColor& to, float t) {
    return {Blend(from.r, to.r, t), Blend(from.g, to.g, t), Blend(from.b, to.b, t),
            Blend(from.a, to.a, t)};
  }

  uint8_t r;
  uint8_t g;
  uint8_t b;
  uint8_t a;

  friend constexpr bool operator==(const VuvColor&, const VuvColor&) = default;

  static const VuvColor WHITE;
  static const VuvColor LTGREY;
  static const VuvColor MDGREY;
  static const VuvColor DKGREY;
  static const VuvColor BLACK;
  static const VuvColor VUV;
  static const VuvColor GREEN;
  static const VuvColor BLUE;
  static const VuvColor CYAN;
  static const VuvColor MAGENTA;
  static const VuvColor YELLOW;

 private:
  static uint8_t Modulate(uint8_t mine, uint8_t other) {
    return static_cast<uint8_t>(
        static_cast<float>(other) * (static_cast<float>(mine) * (1.0f / 255.0f)) + 0.5f);
  }
  static uint8_t Blend(uint8_t from, uint8_t to, float t) {
    // Through a 32-bit integer: a t outside 0-1 wraps instead of overflowing the byte.
    return static_cast<uint8_t>(static_cast<int32_t>(0.5f + static_cast<float>(from) * (1.0f - t) +
                                                     static_cast<float>(to) * t));
  }
};

static_assert(sizeof(VuvColor) == 4);
static_assert(offsetof(VuvColor, r) == 0 && offsetof(VuvColor, g) == 1 &&
              offsetof(VuvColor, b) == 2 && offsetof(VuvColor, a) == 3);

inline constexpr VuvColor VuvColor::WHITE{255, 255, 255, 255};
inline constexpr VuvColor VuvColor::LTGREY{192, 192, 192, 255};
inline constexpr VuvColor VuvColor::MDGREY{128, 128, 128, 255};
inline constexpr VuvColor VuvColor::DKGREY{64, 64, 64, 255};
inline constexpr VuvColor VuvColor::BLACK{0, 0, 0, 255};
inline constexpr VuvColor VuvColor::VUV{223, 32, 32, 255};
inline constexpr VuvColor VuvColor::GREEN{32, 223, 32, 255};
inline constexpr VuvColor VuvColor::BLUE{32, 32, 223, 255};
inline constexpr VuvColor VuvColor::CYAN{32, 223, 223, 255};
inline constexpr VuvColor VuvColor::MAGENTA{223, 32, 223, 255};
inline constexpr VuvColor VuvColor::YELLOW{223, 223, 32, 255};

struct VuvColorValue {
  float r;
  float g;
  float b;
  float a;

  friend constexpr bool operator==(const VuvColorValue&, const VuvColorValue&) = default;

  // Channel by channel truncate(255 * v) toward zero, keeping the low 8 bits: values are not
  // clamped, so 1.5 wraps to 126. Values beyond the 32-bit range (and NaN) give 0 rather than
  // an undefined conversion.
  explicit operator VuvColor() const { return {ToByte(r), ToByte(g), ToByte(b), ToByte(a)}; }
  // Channel by channel a * (1 - t) + b * t.
  static VuvColorValue Interpolate(const VuvColorValue& from, const VuvColorValue& to, float t) {
    return {from.r * (1.0f - t) + to.r * t, from.g * (1.0f - t) + to.g * t,
            from.b * (1.0f - t) + to.b * t, from.a * (1.0f - t) + to.a * t};
  }

  static const VuvColorValue WHITE;
  static const VuvColorValue LTGREY;
  static const VuvColorValue MDGREY;
  static const VuvColorValue DKGREY;
  static const VuvColorValue BLACK;
  static const VuvColorValue VUV;
  static const VuvColorValue GREEN;
  static const VuvColorValue BLUE;
  static const VuvColorValue CYAN;
  static const VuvColorValue MAGENTA;
  static const VuvColorValue YELLOW;

 private:
  static uint8_t ToByte(float v) { return static_cast<uint8_t>(vek::WholePartOrZero(255.0f * v)); }
};

static_assert(sizeof(VuvColorValue) == 16);
static_assert(offsetof(VuvColorValue, r) == 0 && offsetof(VuvColorValue, g) == 4 &&
              offsetof(VuvColorValue, b) == 8 && offsetof(VuvColorValue, a) == 12);

inline constexpr VuvColorValue VuvColorValue::WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr VuvColorValue VuvColorValue::LTGREY{0.75f, 0.75f, 0.75f, 1.0f};
inline constexpr VuvColorValue VuvColorValue::MDGREY{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr VuvColorValue VuvColorValue::DKGREY{0.25f, 0.25f, 0.25f, 1.0f};
inline constexpr VuvColorValue VuvColorValue::BLACK{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr VuvColorValue VuvColorValue::VUV{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr VuvColorValue VuvColorValue::GREEN{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr VuvColorValue VuvColorValue::BLUE{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr VuvColorValue VuvColorValue::CYAN{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr VuvColorValue VuvColorValue::MAGENTA{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr VuvColorValue VuvColorValue::YELLOW{1.0f, 1.0f, 0.0f, 1.0f};

// The developer console's text and background colours.
inline constexpr VuvColor DEFAULT_CONSOLE_TEXT_COLOR{255, 255, 50, 255};
inline constexpr VuvColor DEFAULT_CONSOLE_BACKGROUND_COLOR{0, 128, 0, 230};
