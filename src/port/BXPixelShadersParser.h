#pragma once
// The grammar of pixel-shader text files ("shaders/PS_%08X.txt"). A file is one or more
// sections back to back from its first byte:
//
//   "*****" type "*****" sep { "tgtbegin" sep entry { entry } "tgtend" sep } text
//   type  := "arb" | "ati" | "d3d"                  (slot 0, 1, 2 of BXPSSources)
//   entry := sampler sep "=" sep target sep         sampler: digits, 0 to 7
//   target:= "2d" | "3d" | "cube" | "rect"
//   sep   := { line end | "//" comment | blank | tab }
//
// Keywords match in any letter case. Alternatives are tried in the listed order and the
// first match is kept. A target block that fails anywhere ends the list of blocks and, with
// everything after it, becomes program text; the text runs to the next "*****" (even inside
// a line) or the end. Each block gives one configuration: eight {2D, not projected}
// entries, each entry of the block setting its sampler's target.
//
// A section is stored in the slot of its type when it has been read (a later section of the
// same type replaces it), so the sections before a malformed header stay stored.

#include <cstdint>
#include <span>

#include "port/BXShaderSources.h"

class BXPixelShadersParser {
 public:
  explicit BXPixelShadersParser(BXPSSources& sources) : mSources(sources) {}

  // Parses the whole text into the sources. True only when the text was consumed to its
  // end; false for a text that does not begin with a section header or that stops at a
  // malformed one.
  bool Parse(std::span<const uint8_t> text);

 private:
  BXPSSources& mSources;
};

// Parses a pixel-shader file into sources, which the caller has default-constructed.
bool bxParsePixelShaders(std::span<const uint8_t> text, BXPSSources& sources);
bool bxParsePixelShaders(const BXString& text, BXPSSources& sources);
