#pragma once
// VuvConsole: the developer console's text display. A ring of twelve 70-character lines; the
// slot at m_iCurLine is the input line (a ">" prompt and what is typed), the printed messages
// stand above it, newest lowest. Messages longer than 69 characters continue on further
// lines. Each slot has a text element placed by ResetLineDisplay inside the background
// rectangle; the interface elements that would draw them belong to the interface layer, so
// here an element is its text and its position in screen pixels.
//
// The program never creates a console (sInstance stays null) and every user tests the
// pointer; the class serves whoever sets one up. Main thread only.

#include <cstdint>

#include "core/VuvColor.h"
#include "core/VuvConsoleOutput.h"

class VuvConsole : public VuvConsoleOutput {
 public:
  static constexpr int kNumLines = 12;
  static constexpr int kLineLength = 70;  // bytes per slot, terminator included
  static constexpr uint32_t kModeText = 1;
  static constexpr uint32_t kModeHidden = 2;

  // A slot's text element: its text and its top-left corner in pixels.
  struct TextElement {
    char text[kLineLength + 2];  // ">" and the input line's text fit
    float x;
    float y;
  };
  // The background's rectangle in pixels.
  struct Rect {
    float left, top, right, bottom;
  };

  explicit VuvConsole(const Rect& background);

  // Appends a message; null does nothing.
  void PrintMsg(const char* text);
  // Formats into 2048 bytes (longer text is cut at 2047 characters) and prints it.
  void PrintfMsg(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // 2 hides the console; any other value, unless locked, shows it with an empty input line.
  void SetMode(uint32_t mode);
  // Places the elements; the input line shows its text only with showInput.
  void ResetLineDisplay(bool showInput);

  // Command replies arrive here.
  void Print(const char* text) override { PrintMsg(text); }

  void SetModeLocked(bool locked) { m_bModeLocked = locked; }
  uint32_t GetMode() const { return m_uiMode; }
  bool IsInputMode() const { return m_bInputMode; }
  int GetCurLine() const { return m_iCurLine; }
  int GetNumLines() const { return m_iNumLines; }
  const char* GetLine(int slot) const { return m_aacLine[slot]; }
  const TextElement& GetLineText(int slot) const { return m_aLineText[slot]; }

  static VuvConsole* sInstance;
  static const VuvColor DEFAULT_CONSOLE_TEXT_COLOR;
  static const VuvColor DEFAULT_CONSOLE_BACKGROUND_COLOR;

 private:
  char m_aacLine[kNumLines][kLineLength] = {};
  int m_iCurLine = 0;
  int m_iInputLength = 0;
  int m_iNumLines = 0;
  uint32_t m_uiMode = kModeText;
  bool m_bModeLocked = false;
  bool m_bInputMode = false;
  Rect m_background;
  TextElement m_aLineText[kNumLines] = {};
};
