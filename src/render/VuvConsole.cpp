/*
 * Keeps the ring of console lines and places their texts on screen. PrintMsg turns the current
 * input slot into a message slot and moves the input on, so printing discards a half-typed line.
 * ResetLineDisplay derives every row's place from m_iCurLine and m_iNumLines and has to run after
 * either changes.
 */
#include "render/VuvConsole.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/VuvCommandConsole.h"

VuvConsole* VuvConsole::sInstance = nullptr;
const VuvColor VuvConsole::DEFAULT_CONSOLE_TEXT_COLOR = {255, 255, 50, 255};
const VuvColor VuvConsole::DEFAULT_CONSOLE_BACKGROUND_COLOR = {0, 128, 0, 230};

namespace {
constexpr int kMaxCopied = VuvConsole::kLineLength - 1;  // characters a slot takes
constexpr float kLeftMargin = 30.0f;
}  // namespace

VuvConsole::VuvConsole(const Rect& background) : m_background(background) {
  ResetLineDisplay(false);
}

void VuvConsole::PrintMsg(const char* text) {
  // A long message is printed a slot at a time; the loop stands for printing the remainder.
  while (text) {
    m_iCurLine = (m_iCurLine + 1) % kNumLines;
    // One of the twelve slots is the input line, so at most eleven hold messages; after that the
    // oldest becomes the input line.
    if (m_iNumLines < kNumLines - 1) ++m_iNumLines;
    m_iInputLength = 0;
    m_aacLine[m_iCurLine][0] = '\0';
    ResetLineDisplay(false);

    const int slot = m_iCurLine == 0 ? kNumLines - 1 : m_iCurLine - 1;
    const size_t length = std::strlen(text);
    // 150 characters fill three slots with 69, 69 and 12. An empty message still takes one line.
    const size_t taken = length >= size_t(kLineLength) ? size_t(kMaxCopied) : length;
    std::memset(m_aacLine[slot], 0, kLineLength);
    std::memcpy(m_aacLine[slot], text, taken);
    std::memcpy(m_aLineText[slot].text, m_aacLine[slot], kLineLength);
    ResetLineDisplay(false);
    text = taken < length ? text + taken : nullptr;
  }
}

void VuvConsole::PrintfMsg(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  PrintMsg(buffer);
}

void VuvConsole::SetMode(uint32_t mode) {
  if (mode == kModeHidden) {
    m_bInputMode = false;
    m_uiMode = kModeHidden;
    return;
  }
  // The lock blocks showing only; hiding has already returned above.
  if (m_bModeLocked) return;
  m_bInputMode = true;
  VuvCommandConsole::ClearTabs();
  m_iInputLength = 0;
  m_aacLine[m_iCurLine][0] = '\0';
  ResetLineDisplay(false);
  m_uiMode = kModeText;
}

void VuvConsole::ResetLineDisplay(bool showInput) {
  // With top 0 and bottom 480 a row is 37 pixels high: the input stands at 441, the newest message
  // at 404.
  const float height = std::ceil((m_background.bottom - 36.0f - m_background.top) / kNumLines);
  const float base = m_background.bottom - 2.0f;
  for (int k = 1; k <= m_iNumLines; ++k) {
    TextElement& element = m_aLineText[(m_iCurLine - k + kNumLines) % kNumLines];
    element.x = kLeftMargin;
    element.y = base - height * static_cast<float>(k + 1);
  }
  TextElement& input = m_aLineText[m_iCurLine];
  input.x = kLeftMargin;
  input.y = base - height;
  input.text[0] = '>';
  // At most 69 characters, so prompt, text and terminator fit the element's 72 bytes.
  const size_t typed = showInput ? strnlen(m_aacLine[m_iCurLine], kLineLength - 1) : 0;
  std::memcpy(input.text + 1, m_aacLine[m_iCurLine], typed);
  input.text[1 + typed] = '\0';
}
