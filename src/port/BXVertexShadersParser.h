#pragma once
// The grammar of vertex-shader text files ("shaders/VS_%08X.txt"). A file is one or more
// sections back to back from its first byte:
//
//   "*****" "arb" "*****" sep { declaration } text
//   declaration := "dcl_" usage index sep "v" register sep
//   usage       := "position" | "blendweight" | ... | "sample"  (the Direct3D usage numbers)
//   index       := digits, 0 to 15, directly after the usage keyword (required)
//   register    := digits, 0 to 13, directly after "v"
//
// Separators, keyword case and the program text are as in the pixel-shader grammar
// (BXPixelShadersParser.h). Usage keywords are tried in their numbering order and the first
// match is kept, so "positiont0" is "position" followed by a bad index. A declaration that
// fails anywhere ends the list and, with everything after it, becomes program text. Each
// section starts with nothing declared; a repeated usage and index keeps the later register.
// A read section is stored in slot 0, replacing what was there.

#include <cstdint>
#include <span>

#include "port/BXShaderSources.h"

class BXVertexShadersParser {
 public:
  explicit BXVertexShadersParser(BXVSSources& sources) : mSources(sources) {}

  // Parses the whole text into the sources; true only when the text was consumed to its end.
  bool Parse(std::span<const uint8_t> text);

 private:
  BXVSSources& mSources;
};

// Parses a vertex-shader file into sources, which the caller has default-constructed.
bool bxParseVertexShaders(std::span<const uint8_t> text, BXVSSources& sources);
bool bxParseVertexShaders(const BXString& text, BXVSSources& sources);
