#pragma once
// VuvTextElement: a UTF-16 text laid out with a font inside an optional box (scale, spacing,
// line spacing, alignment, line-break mode), kept as ready vertex data in the glyph cache.
// Layout happens when the text is set; a change of a layout setting empties the element until
// the text is set again. A layout keeps at most 80 lines and stages at most 512 glyphs; a line
// height below 1 counts as 1. Main thread only.

#include <cstdarg>
#include <cstdint>
#include <string>

#include "ui/elements/VuvGlyphCacheElement.h"

// 0 "none", 1 "word", 2 "none_reformat", 3 "word_reformat": 1 and 3 wrap at the box width,
// 2 and 3 measure runs of whitespace as one space.
using TextBreakT = int32_t;
// 0 "left", 1 "right", 2 "hcenter".
using TextHAlignT = int32_t;
// 0 "top", 1 "bottom", 2 "vcenter", 3 "baseline".
using TextVAlignT = int32_t;

class VuvTextElement : public VuvGlyphCacheElement {
 public:
  static constexpr int kMaxLines = 80;
  static constexpr int kMaxNarrow = 1023;

  explicit VuvTextElement(const char* name) : VuvGlyphCacheElement(name) {}
  VuvTextElement() = default;

  bool IsText() const override { return true; }
  // The laid-out rectangle grown by the margin.
  void CreateHotSpot(float margin) override;
  void RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) override;

  // Lays the text out; returns the UTF-16 units from the first kept line's start to the last
  // one's end.
  int SetText(const uint16_t* text);
  int SetText(const char* text);  // at most 1023 characters
  int SetTextFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int SetTextFormattedV(const char* format, va_list args);

  void SetTextScale(float sx, float sy);
  void SetIntercharacterSpacing(int16_t spacing);
  void SetTextBreak(TextBreakT mode);
  void SetTextAlign(TextHAlignT h, TextVAlignT v);
  void SetTextBox(uint16_t width, uint16_t height);
  void GetTextAlign(TextHAlignT& h, TextVAlignT& v) const;
  void GetTextBox(uint16_t& width, uint16_t& height) const;
  // The rectangle the laid-out text covers, in element space.
  void GetRect(float& x0, float& y0, float& x1, float& y1) const;

  // Layout results.
  // The text last set, as given (whatever the font could lay out of it).
  const std::u16string& GetText() const { return mText; }
  int32_t GetTotalAdvance() const { return mTotalAdvance; }
  uint16_t GetLineCount() const { return mLineCount; }
  uint16_t GetWidestLine() const { return mWidestLine; }

  uint16_t mBoxWidth = 0, mBoxHeight = 0;  // pixels; 0 unbounded
  float mScaleX = 1.0f, mScaleY = 1.0f;
  int16_t mLineSpacing = 0;
  int16_t mSpacing = 1;
  uint16_t mTabWidth = 0;  // 0: eight spaces

 private:
  int WriteCache(const uint16_t* text);
  void ChangeSetting();

  std::u16string mText;
  int32_t mTotalAdvance = 0;
  uint16_t mLineCount = 0;
  uint16_t mWidestLine = 0;
  TextBreakT mBreak = 1;
  TextHAlignT mHAlign = 0;
  TextVAlignT mVAlign = 0;
};
