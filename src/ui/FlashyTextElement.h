#pragma once
// FlashyTextElement: a text element that introduces itself: after a delay a backing bar (left
// cap, stretched middle, right cap) sweeps open, a square cursor runs across the text, the
// text grows from a line to its full height and fades in. Phases 0 (the delay) to 5 run while
// the element is in the flashy-text manager's run list; phase 6 is finished, which a new
// element already is. Destroying a running element takes it out of the run list.
//
// The bar and the cursor are textured quads drawn through a scratch bitmap element of its own.
// Main thread only.

#include <cstdint>

#include "core/VekList.h"
#include "core/VuvColor.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvTextElement.h"

class FlashyTextElement : public VuvTextElement {
 public:
  enum Flags : uint8_t {
    kBackground = 2,
    kRightJustify = 4,
    kMirror = 8,
    kFlipRightCap = 16,
  };
  static constexpr int kPhaseCount = 7;
  static constexpr int kFinished = 6;
  static constexpr TextStyleT kStyleSelected = 2;
  // Seconds of phases 1 to 5 (phase 0 is the element's own delay).
  static constexpr float kPhaseTimes[kPhaseCount] = {0.0f, 0.1f, 0.05f, 0.05f, 0.15f, 0.15f, 0.0f};

  // One textured quad of the bar or the cursor: corners as drawn (x0 > x1 mirrors the
  // texture left to right, y0 > y1 upside down).
  struct Quad {
    uint32_t texture;
    float x0, y0, x1, y1;
  };

  explicit FlashyTextElement(const char* name) : VuvTextElement(name) {}
  FlashyTextElement() = default;

  bool IsFlashyText() const override { return true; }
  void RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) override;
  // The drawing resources of the bar (the scratch bitmap's shader); Cleanup also releases the
  // text's glyphs.
  void Init();
  void Cleanup() override;

  // Rewinds to phase 0 and joins the run list (once).
  void StartFlashiness();
  // Left cap, middle and right cap texture hashes; a left of 0 turns the bar off.
  void SetBackground(uint32_t left, uint32_t middle, uint32_t right);
  // The bar's margins from the script's four values: (a - 2, b + 1, c + 4, d + 3).
  void SetBackgroundSize(int8_t a, int8_t b, int8_t c, int8_t d);
  // One update of the run: the timer moves on and whole phases pass; true once finished.
  bool Advance(float dt);

  int GetPhase() const { return mPhase; }
  float GetPhaseTimer() const { return mPhaseTimer; }
  const int8_t* GetMargins() const { return mMargins; }
  bool IsRunning() const { return mRunLink.IsLinked(); }
  // The bar's pieces for the text's rectangle in the current phase (none with the bar off or
  // in phase 0); returns the count written (at most 3).
  int BarQuads(float left, float top, float right, float bottom, Quad out[3]) const;
  // The bar's colour for the incoming colour.
  VuvColor BarColor(const VuvColor& colour) const;
  // The colour the text is drawn in for the incoming colour.
  VuvColor TextColor(const VuvColor& colour) const;

  // Written directly by the script functions.
  VuvColor mTextColor = VuvColor::WHITE;
  float mFirstPhaseTime = 0.0f;  // seconds of phase 0
  uint16_t mWidthOverride = 0;
  uint8_t mExtraWidth = 0;
  uint8_t mFlags = 0;

 private:
  friend class FlashyTextManager;
  VekList<FlashyTextElement>::Node mRunLink;
  float mPhaseTimer = 0.0f;
  int mPhase = kFinished;
  uint32_t mBackground[3] = {};
  int8_t mMargins[4] = {};  // left, top, right, bottom
  VuvBitmapElement mQuad;   // draws the bar's pieces and the cursor
};
