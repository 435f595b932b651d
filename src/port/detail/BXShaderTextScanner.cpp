/*
 * Matches pieces of shader text at the reader's current position. Fixed text is compared in place
 * and skipped only when all of it matches, so a failed attempt costs nothing and the next
 * alternative can be tried from the same byte. Section headers are built from these matches, and
 * program text stops just before the next mark, where the following header is read.
 */
#include "port/detail/BXShaderTextScanner.h"

namespace {

constexpr std::string_view kSectionMark = "*****";

// Letter case folding of the C locale: only the ASCII capitals change.
uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c; }

}  // namespace

bool BXShaderTextScanner::Literal(std::string_view text) {
  if (text.size() > mReader.Remaining()) return false;
  const uint8_t* at = mReader.Current();
  for (size_t i = 0; i < text.size(); ++i) {
    if (at[i] != uint8_t(text[i])) return false;
  }
  mReader.Skip(text.size());
  return true;
}

bool BXShaderTextScanner::Keyword(std::string_view lowerCase) {
  if (lowerCase.size() > mReader.Remaining()) return false;
  const uint8_t* at = mReader.Current();
  for (size_t i = 0; i < lowerCase.size(); ++i) {
    if (Lower(at[i]) != uint8_t(lowerCase[i])) return false;
  }
  mReader.Skip(lowerCase.size());
  return true;
}

int BXShaderTextScanner::FirstKeyword(std::initializer_list<std::string_view> keywords) {
  return FirstKeyword(std::span<const std::string_view>(keywords.begin(), keywords.size()));
}

int BXShaderTextScanner::FirstKeyword(std::span<const std::string_view> keywords) {
  for (size_t i = 0; i < keywords.size(); ++i) {
    if (Keyword(keywords[i])) return int(i);
  }
  return -1;
}

// Digits past the limit are still consumed, so the whole run is read before the call fails; value
// is written only on success.
bool BXShaderTextScanner::Number(uint32_t max, uint32_t& value) {
  size_t digits = 0;
  bool inRange = true;
  uint32_t accumulated = 0;
  while (!mReader.AtEnd()) {
    uint8_t c = *mReader.Current();
    if (c < '0' || c > '9') break;
    mReader.Skip(1);
    ++digits;
    if (!inRange) continue;
    // accumulated * 10 + digit <= max, asked without computing the left side.
    uint32_t digit = c - '0';
    // With max 255 and 25 accumulated, digit 5 passes because (255 - 5) / 10 is 25, while digit 6
    // fails because (255 - 6) / 10 is 24. Testing digit > max first keeps the unsigned subtraction
    // from wrapping.
    if (digit > max || accumulated > (max - digit) / 10) {
      inRange = false;
      continue;
    }
    accumulated = accumulated * 10 + digit;
  }
  if (digits == 0 || !inRange) return false;
  value = accumulated;
  return true;
}

void BXShaderTextScanner::Separator() {
  while (!mReader.AtEnd()) {
    uint8_t c = *mReader.Current();
    if (c == ' ' || c == '\t' || c == '\n') {
      mReader.Skip(1);
    } else if (c == '\r') {
      mReader.Skip(1);
      // The result is ignored because a lone carriage return is a line end too.
      Literal("\n");
    } else if (Literal("//")) {
      // Through the next line end, or to the end of the text.
      while (!mReader.AtEnd()) {
        uint8_t d = mReader.U8();
        if (d == '\n') break;
        if (d == '\r') {
          Literal("\n");
          break;
        }
      }
    } else {
      return;
    }
  }
}

int BXShaderTextScanner::Header(std::span<const std::string_view> types) {
  size_t start = Position();
  if (Literal(kSectionMark)) {
    int type = FirstKeyword(types);
    if (type >= 0 && Literal(kSectionMark)) return type;
  }
  // The mark and even the keyword may have been consumed by now, so go back to the start.
  Rewind(start);
  return -1;
}

std::span<const uint8_t> BXShaderTextScanner::ProgramText() {
  std::string_view rest(reinterpret_cast<const char*>(mReader.Current()), mReader.Remaining());
  size_t length = rest.find(kSectionMark);
  if (length == std::string_view::npos) length = rest.size();
  return mReader.Span(length);
}
