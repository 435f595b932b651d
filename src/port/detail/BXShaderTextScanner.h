#pragma once
// The lexical pieces that the pixel- and vertex-shader grammars share, over the core byte
// reader on the text's span: nothing is read outside the span and no terminator is looked
// for. Every match either consumes what it matched or leaves the position where it was;
// a grammar rule that fails part-way rewinds to its own start with Rewind.
//
// Matching is exact and without blank skipping; keywords match in any letter case (the
// keyword is given in lower case), marks and single characters match exactly.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "core/ByteReader.h"
#include "port/BXString.h"

class BXShaderTextScanner {
 public:
  explicit BXShaderTextScanner(std::span<const uint8_t> text) : mReader(text) {}

  size_t Position() const { return mReader.Position(); }
  void Rewind(size_t position) { mReader.Seek(position); }
  bool AtEnd() const { return mReader.AtEnd(); }

  // The exact bytes of text.
  bool Literal(std::string_view text);
  // The keyword in any letter case.
  bool Keyword(std::string_view lowerCase);
  // The first of the keywords, in the order given, that matches here: its index, or -1.
  // The first match is taken; nothing later is tried if what follows it fails.
  int FirstKeyword(std::initializer_list<std::string_view> keywords);
  int FirstKeyword(std::span<const std::string_view> keywords);

  // A run of decimal digits whose value is at most max. Digits are accumulated without
  // overflow: a run of any length above max fails as max + 1 does. On failure the
  // position is unspecified; the caller rewinds.
  bool Number(uint32_t max, uint32_t& value);

  // Zero or more line ends ("\r", "\n", "\r\n"), comments ("//" through the next line end
  // or to the end of the text), blanks and tabs. Always matches.
  void Separator();

  // A section header: "*****", one of the type keywords, "*****", with nothing between.
  // The keyword's index, or -1 with the position unchanged.
  int Header(std::span<const std::string_view> types);

  // Program text: every byte from here up to, not including, the next "*****" or the end.
  std::span<const uint8_t> ProgramText();

  // A whole file of sections back to back from the first byte: for each header, the
  // separator after it is skipped and section(type index) reads the rest of the section,
  // ending with its ProgramText. True when the text ends after a section, false at the
  // first malformed header (the sections before it have been read).
  template <class Section>
  bool Sections(std::span<const std::string_view> types, Section&& section) {
    for (;;) {
      int type = Header(types);
      if (type < 0) return false;
      Separator();
      section(type);
      if (AtEnd()) return true;
    }
  }

  // A text's bytes as a port-layer string.
  static BXString ToString(std::span<const uint8_t> text) {
    return BXString(reinterpret_cast<const char*>(text.data()), text.size());
  }
  static std::span<const uint8_t> ToSpan(const BXString& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  }

 private:
  ByteReader mReader;
};
