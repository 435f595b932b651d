#include "port/BXVertexShadersParser.h"

#include <string_view>

#include "port/detail/BXShaderTextScanner.h"

namespace {

constexpr std::string_view kTypeKeywords[] = {"arb"};
static_assert(std::size(kTypeKeywords) == kBXVSTypeCount);

// Indexed by the Direct3D vertex-element usage number; tried in this order.
constexpr std::string_view kUsageKeywords[] = {
    "position", "blendweight", "blendindices", "normal", "psize",  "texcoord", "tangent",
    "binormal", "tessfactor",  "positiont",    "color",  "fog",    "depth",    "sample",
};
static_assert(std::size(kUsageKeywords) == BXVSDecls::kUsageCount);

// The working values of one section while it is read.
struct BXVertexShaderClosure {
  BXVSType type = kBXVSTypeARB;
  BXVSDecls decls;
  std::span<const uint8_t> text;
};

// The working values of one declaration.
struct BXVertexShaderDeclClosure {
  uint32_t usage = 0;
  uint32_t index = 0;
};

// "dcl_" usage index sep "v" register sep; sets the entry when the whole declaration has
// matched, and otherwise leaves the position where it began.
bool Declaration(BXShaderTextScanner& scan, BXVSDecls& decls) {
  size_t start = scan.Position();
  BXVertexShaderDeclClosure decl;
  uint32_t reg = 0;
  if (scan.Keyword("dcl_")) {
    int usage = scan.FirstKeyword(kUsageKeywords);
    if (usage >= 0 && scan.Number(BXVSDecls::kIndexCount - 1, decl.index)) {
      decl.usage = uint32_t(usage);
      scan.Separator();
      if (scan.Literal("v") && scan.Number(BXVSDecls::kRegisterCount - 1, reg)) {
        scan.Separator();
        decls.reg[decl.usage][decl.index] = uint8_t(reg);
        return true;
      }
    }
  }
  scan.Rewind(start);
  return false;
}

}  // namespace

bool BXVertexShadersParser::Parse(std::span<const uint8_t> text) {
  BXShaderTextScanner scan(text);
  return scan.Sections(kTypeKeywords, [&](int type) {
    BXVertexShaderClosure section;
    section.type = BXVSType(type);
    while (Declaration(scan, section.decls)) {
    }
    section.text = scan.ProgramText();

    BXVSSource& slot = mSources[section.type];
    slot.text = BXShaderTextScanner::ToString(section.text);
    slot.decls = section.decls;
  });
}

bool bxParseVertexShaders(std::span<const uint8_t> text, BXVSSources& sources) {
  return BXVertexShadersParser(sources).Parse(text);
}

bool bxParseVertexShaders(const BXString& text, BXVSSources& sources) {
  return bxParseVertexShaders(BXShaderTextScanner::ToSpan(text), sources);
}
