/*
 * Reads pixel-shader text by recursive descent over one shared scanner position. Parse gives the
 * scanner a callback for section bodies; it gathers target blocks through TargetBlock, which calls
 * TargetEntry, then takes the program text and fills the type's slot. A helper that fails rewinds
 * to where it began, so the characters it tried can still be read as program text.
 */
#include "port/BXPixelShadersParser.h"

#include <string_view>

#include "port/detail/BXShaderTextScanner.h"

namespace {

// In the order of BXPSType, because the index of the matching keyword is cast to that type.
constexpr std::string_view kTypeKeywords[] = {"arb", "ati", "d3d"};
static_assert(std::size(kTypeKeywords) == kBXPSTypeCount);

constexpr std::string_view kTargetKeywords[] = {"2d", "3d", "cube", "rect"};
constexpr uint32_t kTargets[] = {kBXTarget2D, kBXTarget3D, kBXTargetCube, kBXTargetRect};
static_assert(std::size(kTargetKeywords) == std::size(kTargets));

// The working values of one section while it is read.
struct BXPixelShaderClosure {
  BXPSType type = kBXPSTypeARB;
  BXVector<BXPSTargetConfig> configs;
  std::span<const uint8_t> text;
};

// The working values of one target block.
struct BXPixelShaderTargetConfigClosure {
  BXPSTargetConfig config;
  uint32_t sampler = 0;
  uint32_t target = kBXTarget2D;
};

// entry := sampler sep "=" sep target sep; sets the sampler's target in the block.
bool TargetEntry(BXShaderTextScanner& scan, BXPixelShaderTargetConfigClosure& block) {
  size_t start = scan.Position();
  if (scan.Number(kBXSamplerCount - 1, block.sampler)) {
    scan.Separator();
    if (scan.Literal("=")) {
      scan.Separator();
      int target = scan.FirstKeyword(kTargetKeywords);
      if (target >= 0) {
        scan.Separator();
        block.target = kTargets[target];
        // "3 = cube" makes config[3].target kBXTargetCube; a sampler named twice in a block keeps
        // its last target.
        block.config[block.sampler].target = block.target;
        return true;
      }
    }
  }
  scan.Rewind(start);
  return false;
}

// "tgtbegin" sep entry { entry } "tgtend" sep; a block that fails leaves the position where
// it began.
bool TargetBlock(BXShaderTextScanner& scan, BXPSTargetConfig& config) {
  size_t start = scan.Position();
  BXPixelShaderTargetConfigClosure block;
  if (scan.Keyword("tgtbegin")) {
    scan.Separator();
    size_t entries = 0;
    while (TargetEntry(scan, block)) ++entries;
    // A block without entries is refused, so "tgtbegin tgtend" falls through to the rewind.
    if (entries > 0 && scan.Keyword("tgtend")) {
      scan.Separator();
      // Copied only once the block is closed, so a broken block never reaches the caller's config.
      config = block.config;
      return true;
    }
  }
  scan.Rewind(start);
  return false;
}

}  // namespace

bool BXPixelShadersParser::Parse(std::span<const uint8_t> text) {
  BXShaderTextScanner scan(text);
  return scan.Sections(kTypeKeywords, [&](int type) {
    BXPixelShaderClosure section;
    section.type = BXPSType(type);
    BXPSTargetConfig config;
    while (TargetBlock(scan, config)) section.configs.push_back(config);
    section.text = scan.ProgramText();

    BXPSSource& slot = mSources[section.type];
    slot.text = BXShaderTextScanner::ToString(section.text);
    // The section's own list is moved in, replacing rather than extending what an earlier section
    // of this type left.
    slot.configs = std::move(section.configs);
  });
}

bool bxParsePixelShaders(std::span<const uint8_t> text, BXPSSources& sources) {
  return BXPixelShadersParser(sources).Parse(text);
}

bool bxParsePixelShaders(const BXString& text, BXPSSources& sources) {
  return bxParsePixelShaders(BXShaderTextScanner::ToSpan(text), sources);
}
