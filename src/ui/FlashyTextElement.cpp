/*
 * Draws a text that unfolds in timed phases, with an optional bar behind it. StartFlashiness
 * rewinds the phases and hands the element to FlashyTextManager, which calls Advance until it
 * returns true. Rendering changes no phase: it reads mPhase and mPhaseTimer to place the bar,
 * cursor and text, and all quads go through the one scratch element mQuad.
 */
#include "ui/FlashyTextElement.h"

#include <algorithm>

#include "core/VekHash.h"
#include "ui/FlashyTextManager.h"

namespace {

constexpr uint32_t kCursorTexture = VekHash("cursor").Get();
constexpr uint32_t kHeaderMiddleTexture = VekHash("headerbuttonmid").Get();

}  // namespace

void FlashyTextElement::Init() { mQuad.Init(); }

void FlashyTextElement::Cleanup() {
  mQuad.Cleanup();
  VuvTextElement::Cleanup();
}

void FlashyTextElement::StartFlashiness() {
  mPhaseTimer = 0.0f;
  mPhase = 0;
  FlashyTextManager::Start(*this);
}

void FlashyTextElement::SetBackground(uint32_t left, uint32_t middle, uint32_t right) {
  // Turning the bar off clears only the flag; the old textures and margins stay stored.
  if (left == 0) {
    mFlags &= uint8_t(~kBackground);
    return;
  }
  mBackground[0] = left;
  mBackground[1] = middle;
  mBackground[2] = right;
  mFlags |= kBackground;
}

void FlashyTextElement::SetBackgroundSize(int8_t a, int8_t b, int8_t c, int8_t d) {
  mMargins[0] = int8_t(a - 2);
  mMargins[1] = int8_t(b + 1);
  mMargins[2] = int8_t(c + 4);
  mMargins[3] = int8_t(d + 3);
}

// Time left over from one phase counts towards the next, so a long step can pass several. With no
// first delay, a step of 0.12 passes phase 0 and the 0.1 of phase 1 and leaves 0.02 in phase 2.
bool FlashyTextElement::Advance(float dt) {
  mPhaseTimer += dt;
  while (mPhase < kFinished) {
    const float length = mPhase == 0 ? mFirstPhaseTime : kPhaseTimes[mPhase];
    if (mPhaseTimer < length) break;
    mPhaseTimer -= length;
    ++mPhase;
  }
  return mPhase >= kFinished;
}

// Caps are squares of side s, the bar's height. For a text of 100 by 20 with zero margins and no
// extra width, the caps lie at 0 to 20 and 100 to 120 with the middle from 20 to 100. Halfway
// through phase 1 the length is 50, so the right cap starts at 50.
int FlashyTextElement::BarQuads(float left, float top, float right, float bottom,
                                Quad out[3]) const {
  if (!(mFlags & kBackground) || mPhase == 0) return 0;
  const float w = right - left;
  const float h = bottom - top;
  const float ml = mMargins[0], mt = mMargins[1], mr = mMargins[2], mb = mMargins[3];
  // The right margin widens the bar on both sides: it moves the start left by mr and adds 2 * mr
  // to the length. The bottom margin does the same for the height.
  const float x = left + ml - mr;
  const float y = top + mt - mb;
  float length = float(mExtraWidth) + 2.0f * mr + (mWidthOverride != 0 ? float(mWidthOverride) : w);
  const float s = h + 2.0f * mb;
  if (mPhase == 1) length *= mPhaseTimer / kPhaseTimes[1];
  const bool flip = (mFlags & kFlipRightCap) != 0;
  if (!(mFlags & kMirror)) {
    out[0] = {mBackground[0], x, y, x + s, y + s};
    out[1] = {mBackground[1], x + s, y, x + length, y + s};
    out[2] = flip ? Quad{mBackground[2], x + length, y + s, x + length + s, y}
                  : Quad{mBackground[2], x + length, y, x + length + s, y + s};
  } else {
    // Mirroring keeps every piece in its place and only swaps its x corners, which turns the
    // texture round.
    out[0] = {mBackground[0], x + s, y, x, y + s};
    out[1] = {mBackground[1], x + length, y, x + s, y + s};
    out[2] = flip ? Quad{mBackground[2], x + length + s, y + s, x + length, y}
                  : Quad{mBackground[2], x + length + s, y, x + length, y + s};
  }
  return 3;
}

// The bar is dimmed to grey unless it uses the header texture or the text is selected; the
// incoming alpha is kept either way.
VuvColor FlashyTextElement::BarColor(const VuvColor& colour) const {
  if (mBackground[1] != kHeaderMiddleTexture && mTextStyle != kStyleSelected) {
    return VuvColor(150, 150, 150, colour.a);
  }
  return colour;
}

VuvColor FlashyTextElement::TextColor(const VuvColor& colour) const {
  // Only phase 5 fades: 0.075 seconds into its 0.15 the alpha is 127. In the other phases the
  // factor is full.
  const uint8_t alpha =
      mPhase == 5 ? uint8_t(std::min(255.0f, 255.0f * mPhaseTimer / kPhaseTimes[5])) : 255;
  VuvColor text = mTextColor;
  if (!(mFlags & kBackground) && mTextStyle == kStyleSelected) {
    // Green follows the incoming alpha: 100 gives 170, while 255 would give 356 and is held at 255
    // to fit the byte.
    const float g = std::min(255.0f, 1.2f * float(colour.a) + 50.0f);
    text = VuvColor(255, uint8_t(g), 100, 255);
  }
  return colour * (text * VuvColor(255, 255, 255, alpha));
}

void FlashyTextElement::RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) {
  float left, top, right, bottom;
  GetRect(left, top, right, bottom);
  const float w = right - left;
  const float h = bottom - top;
  // The box keeps its right edge when an override widens it: for a text 100 wide and an override
  // of 150, everything moves 50 to the left.
  if (mFlags & kRightJustify) {
    const float width = mWidthOverride != 0 ? float(mWidthOverride) : w;
    left -= width - w;
    right -= width - w;
  }
  auto drawQuad = [&](const Quad& quad, const VuvColor& tint) {
    mQuad.SetTexture(quad.texture);
    mQuad.SetRect(quad.x0, quad.y0, quad.x1, quad.y1);
    mQuad.RenderUsingContext(matrix, tint);
  };
  Quad bar[3];
  const int pieces = BarQuads(left, top, right, bottom, bar);
  const VuvColor barColor = BarColor(colour);
  for (int i = 0; i < pieces; ++i) drawQuad(bar[i], barColor);
  if (mPhase == 2 || mPhase == 3) {
    // The cursor waits at the left edge in phase 2 and crosses the text's width in phase 3. It is
    // h wide, which makes it square.
    const float f = mPhase == 2 ? 0.0f : mPhaseTimer / kPhaseTimes[3];
    const float cx = left + f * w;
    drawQuad({kCursorTexture, cx, top, cx + h, bottom}, colour);
  }
  if (mPhase < 4) return;
  // In phase 4 the y axis is scaled by s, and the origin moves by half the missing height: with h
  // 20 and s 0.5 that is 5 units. From phase 5 on, s is 1 and the matrix stays as given.
  const float s = mPhase == 4 ? mPhaseTimer / kPhaseTimes[4] : 1.0f;
  VekMatrix grown = matrix;
  for (int column = 0; column < 3; ++column) grown(1, column) *= s;
  grown(3, 1) -= 0.5f * (1.0f - s) * h;
  VuvTextElement::RenderUsingContext(grown, TextColor(colour));
}
