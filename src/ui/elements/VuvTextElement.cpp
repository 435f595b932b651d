/*
 * Breaks a text into lines, aligns them in the box and stages the printable glyphs. The narrow and
 * formatted entry points convert down to the UTF-16 SetText, which stores the text and runs
 * WriteCache; that measures and breaks lines in one pass, then places glyphs in a second. The
 * totals it leaves feed GetRect, and through it CreateHotSpot. Each layout setter first drops the
 * old layout through ChangeSetting, so settings belong before the text.
 */
#include "ui/elements/VuvTextElement.h"

#include <algorithm>
#include <cstdio>

#include "core/VekUnicode.h"
#include "ui/elements/VuvHotSpot.h"

namespace {

constexpr uint16_t kNewline = 10, kTab = 9, kSpace = 32;

// Halves go up for values from zero upward: 2.5 gives 3.
int Round(float v) { return int(v + 0.5f); }

// A half-open range of text indices with its measured width in pixels.
struct Line {
  int start = 0, end = 0, width = 0;
};

}  // namespace

// Leaves mText alone, so GetText still returns the text while the layout results read zero.
void VuvTextElement::ChangeSetting() {
  mTotalAdvance = 0;
  mLineCount = 0;
  mWidestLine = 0;
  Clear();
}

void VuvTextElement::SetTextScale(float sx, float sy) {
  ChangeSetting();
  mScaleX = sx;
  mScaleY = sy;
}
void VuvTextElement::SetIntercharacterSpacing(int16_t spacing) {
  ChangeSetting();
  mSpacing = spacing;
}
void VuvTextElement::SetTextBreak(TextBreakT mode) {
  ChangeSetting();
  mBreak = mode & 3;
}
void VuvTextElement::SetTextAlign(TextHAlignT h, TextVAlignT v) {
  ChangeSetting();
  mHAlign = h & 3;
  mVAlign = v & 3;
}
void VuvTextElement::SetTextBox(uint16_t width, uint16_t height) {
  ChangeSetting();
  mBoxWidth = width;
  mBoxHeight = height;
}
void VuvTextElement::GetTextAlign(TextHAlignT& h, TextVAlignT& v) const {
  h = mHAlign;
  v = mVAlign;
}
void VuvTextElement::GetTextBox(uint16_t& width, uint16_t& height) const {
  width = mBoxWidth;
  height = mBoxHeight;
}

int VuvTextElement::SetText(const uint16_t* text) {
  mText.clear();
  for (const uint16_t* p = text; p != nullptr && *p != 0; ++p) mText.push_back(static_cast<char16_t>(*p));
  return WriteCache(text);
}

int VuvTextElement::SetText(const char* text) {
  uint16_t wide[kMaxNarrow + 1] = {};
  if (text) VekUnicode::ustrncnv(wide, text, kMaxNarrow);
  // Zeroed explicitly so that a text cut at kMaxNarrow characters still has an end.
  wide[kMaxNarrow] = 0;
  return SetText(wide);
}

int VuvTextElement::SetTextFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = SetTextFormattedV(format, args);
  va_end(args);
  return n;
}

int VuvTextElement::SetTextFormattedV(const char* format, va_list args) {
  char narrow[kMaxNarrow + 1] = {};
  if (format) std::vsnprintf(narrow, sizeof narrow, format, args);
  return SetText(narrow);
}

void VuvTextElement::GetRect(float& x0, float& y0, float& x1, float& y1) const {
  const float w = mLineCount < 2 ? float(mTotalAdvance) : float(mWidestLine);
  const float h = mFont ? float(Round(mScaleY * float(mFont->GetHeight())) * mLineCount) : 0.0f;
  const float bw = mBoxWidth, bh = mBoxHeight;
  // In a box 100 wide, a centred text 40 wide gets x0 = 30 and, below, x1 = 70.
  x0 = mHAlign == 1 ? bw - w : mHAlign == 2 ? bw * 0.5f - w * 0.5f : 0.0f;
  switch (mVAlign) {
    case 1: y0 = bh - h; break;
    case 2: y0 = bh * 0.5f - h * 0.5f; break;
    case 3: y0 = mFont ? -float(Round(mScaleY * float(mFont->GetDescent()))) : 0.0f; break;
    default: y0 = 0.0f;
  }
  x1 = x0 + w;
  y1 = y0 + h;
}

void VuvTextElement::CreateHotSpot(float margin) {
  if (!mHotSpot) mHotSpot = new VuvHotSpot();
  float x0, y0, x1, y1;
  GetRect(x0, y0, x1, y1);
  mHotSpot->SetRect(x0 - margin, y0 - margin, x1 + margin, y1 + margin);
}

void VuvTextElement::RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) {
  if (colour.a == 0) return;
  VuvGlyphCacheElement::RenderUsingContext(matrix, colour);
}

int VuvTextElement::WriteCache(const uint16_t* text) {
  mTotalAdvance = 0;
  mLineCount = 0;
  mWidestLine = 0;
  if (!mFont) return 0;
  Begin();
  if (!text || !text[0]) {
    End();
    return 0;
  }
  const VuvFont& F = *mFont;
  const float sx = mScaleX, sy = mScaleY;
  const int S = mSpacing;
  const int BW = mBoxWidth, BH = mBoxHeight;
  const VuvFont::Glyph* space = F.FindGlyph(kSpace);
  const int spaceAdvance = space ? Round(float(space->advance) * sx) : 0;
  // Distance between tab stops. With a space advance of 5 and spacing 1 it is 48, so a tab at x =
  // 50 steps 46 to reach 96. Without a space glyph or a set width it is 0 and tabs take no room.
  const int T = mTabWidth ? mTabWidth : (space ? 8 * (spaceAdvance + S) : 0);
  // Kept at 1 or more because BH is divided by it below.
  const int LH = std::max(1, Round(sy * float(F.GetHeight())) + mLineSpacing);
  // Lines that fit: a box 50 high with 12-pixel lines holds 4, and a box lower than one line still
  // gets one. The cap that follows keeps the indices inside lines[].
  int K = BH == 0 ? kMaxLines : (LH < BH ? BH / LH : 1);
  K = std::min(K, int(kMaxLines));
  const bool wrap = mBreak == 1 || mBreak == 3;
  const bool reformat = mBreak == 2 || mBreak == 3;
  const bool bottom = mVAlign == 1;

  Line lines[kMaxLines];
  int closed = 0;
  int widest = 0;
  bool stopped = false;
  auto closeLine = [&](int start, int end, int width) {
    lines[closed % K] = {start, end, width};
    ++closed;
    widest = std::max(widest, width);
    if (closed >= K && !bottom) stopped = true;
  };

  int x = 0;
  int lineStart = -1;       // -1: the line has not started
  bool toNextWord = false;  // after a break at a word's end: whitespace is dropped
  int breakAt = -1, breakWidth = 0;
  int wordStart = -1, wordStartWidth = 0;
  bool prevWhite = true;
  int n = 0;
  for (; text[n]; ++n) {
    const uint16_t c = text[n];
    bool white = false;
    int a = 0, step = 0;
    if (c == kNewline) {
      white = true;
    } else if (c == kTab) {
      white = true;
      a = step = T ? T - (x % T) : 0;
    } else if (const VuvFont::Glyph* g = F.FindGlyph(c)) {
      a = Round(float(g->advance) * sx);
      step = a + S;
      white = !F.IsPrintingChar(c);
    }
    if (reformat && white) {
      // prevWhite starts true, so whitespace at the start of the text is dropped here too.
      if (prevWhite) continue;  // a run of whitespace measures as its first character
      a = space ? spaceAdvance : LH / 2;
      step = a + S;
    }
    // Added even after the layout has stopped, which is why the loop runs on to the end of the
    // text.
    mTotalAdvance += step;
    if (stopped) {
      prevWhite = white;
      continue;
    }
    if (c == kNewline) {
      // A newline on a line that has not started closes an empty line, which still takes up a
      // line's height.
      closeLine(lineStart >= 0 ? lineStart : n, n, lineStart >= 0 ? x : 0);
      lineStart = -1;
      toNextWord = false;
      x = 0;
      breakAt = wordStart = -1;
      prevWhite = true;
      continue;
    }
    if (toNextWord) {
      if (white) {
        prevWhite = true;
        continue;
      }
      toNextWord = false;
    }
    if (lineStart < 0) lineStart = n;
    if (white && !prevWhite) {
      breakAt = n;
      breakWidth = x;
    }
    if (!white && prevWhite) {
      wordStart = n;
      wordStartWidth = x;
    }
    // Tests the bare advance without the spacing after it, so a glyph ending exactly at the box
    // edge fits. Requiring n > lineStart leaves at least one character on a line, even one wider
    // than the box.
    if (wrap && BW != 0 && x + a > BW && n > lineStart) {
      if (breakAt >= 0) {
        closeLine(lineStart, breakAt, breakWidth);
        // With BW 60 and every character 9 wide plus spacing 1, "aaa bbbb" overflows at the third
        // b: "aaa" closes with width 30, and x drops from 60 to 20, the width of the two b's moved
        // down.
        if (wordStart > breakAt) {  // the word under way moves down
          lineStart = wordStart;
          x -= wordStartWidth;
          wordStartWidth = 0;
        } else {
          lineStart = -1;
          toNextWord = true;
          x = 0;
        }
        breakAt = -1;
      } else {
        // No word has ended on this line, so it is cut just before the current character.
        closeLine(lineStart, n, x);
        lineStart = n;
        x = 0;
        wordStart = white ? -1 : n;
        wordStartWidth = 0;
      }
      if (toNextWord && white) {
        prevWhite = true;
        continue;
      }
      if (lineStart < 0) lineStart = n;
    }
    x += step;
    prevWhite = white;
  }
  // A text ending in a newline gets no extra empty line. Once stopped, another close would wrap
  // round the ring and overwrite the first line.
  if (lineStart >= 0 && !stopped) closeLine(lineStart, n, x);

  const int count = std::min(closed, K);
  mLineCount = uint16_t(count);
  mWidestLine = uint16_t(std::min(widest, 0xFFFF));
  int y = 0;
  switch (mVAlign) {
    case 1: y = BH - LH * count; break;
    case 2: y = (BH - LH * count) / 2; break;
    case 3: y = -Round(sy * float(F.GetDescent())); break;
    default: y = 0;
  }
  const int first = closed - count;
  bool full = false;
  for (int l = first; l < closed && !full; ++l) {
    const Line& line = lines[l % K];
    int px = mHAlign == 1 ? BW - line.width : mHAlign == 2 ? (BW - line.width) / 2 : 0;
    const int origin = px;
    for (int i = line.start; i < line.end; ++i) {
      const uint16_t c = text[i];
      if (c == kTab) {
        // Stops count from the line's own origin, as in the measuring pass: origin 10, px 25 and T
        // 48 give 58.
        if (T) px = origin + ((px - origin) / T + 1) * T;
        continue;
      }
      const VuvFont::Glyph* g = F.FindGlyph(c);
      if (!g) continue;
      const int a = Round(float(g->advance) * sx);
      if (F.IsPrintingChar(c)) {
        if (BW != 0 && px + a > BW) break;  // the rest of the line would cross the box
        if (!AddGlyph(*g, px, y, sx, sy)) {
          full = true;  // the staging area is full: what is staged stays
          break;
        }
      }
      px += a + S;
    }
    y += LH;
  }
  End();
  return count ? lines[(closed - 1) % K].end - lines[first % K].start : 0;
}
