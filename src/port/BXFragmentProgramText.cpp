/*
 * Turns a shader file's text into the program for one target configuration by plain text
 * replacement on a copy. Target placeholders are filled in for the eight samplers first, then the
 * lookups of projected samplers are rewritten.
 */
#include "port/BXFragmentProgramText.h"

#include <cstdio>
#include <string_view>

namespace {

// Replaces every occurrence of from, scanning left to right; replaced text is not scanned
// again.
void ReplaceAll(BXString& text, std::string_view from, std::string_view to) {
  size_t at = text.find(from.data(), 0, from.size());
  while (at != BXString::npos) {
    text.replace(at, from.size(), to.data(), to.size());
    // Resuming behind the inserted text keeps the loop finite even if the replacement contains the
    // search text.
    at = text.find(from.data(), at + to.size(), from.size());
  }
}

}  // namespace

const char* bxFragmentTargetName(uint32_t target) {
  switch (target) {
    case kBXTarget2D: return "2D";
    case kBXTarget3D: return "3D";
    case kBXTargetCube: return "CUBE";
    case kBXTargetRect: return "RECT";
    default: return "";
  }
}

BXString bxExpandFragmentProgram(const BXString& text, const BXPSTargetConfig& config) {
  BXString program = text;
  char from[16];
  char to[16];
  for (uint32_t i = 0; i < kBXSamplerCount; ++i) {
    // "%%%u" prints a literal percent sign and the digit: sampler 3 searches for "%3".
    std::snprintf(from, sizeof from, "%%%u", i);
    ReplaceAll(program, from, bxFragmentTargetName(config[i].target));
  }
  for (uint32_t i = 0; i < kBXSamplerCount; ++i) {
    if (!config[i].projected) continue;
    std::snprintf(from, sizeof from, "TEX t%u", i);
    std::snprintf(to, sizeof to, "TXP t%u", i);
    ReplaceAll(program, from, to);
  }
  return program;
}
