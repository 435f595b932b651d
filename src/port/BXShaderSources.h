#pragma once
// What a shader text file holds once parsed: the program sources of a pixel-shader file
// (one slot per program type, each with the texture-target configurations it is compiled
// for) and of a vertex-shader file (the ARB vertex program and the input declarations that
// bind vertex-element usages to program input registers). The parsers of
// BXPixelShadersParser.h and BXVertexShadersParser.h fill them; the shader objects compile
// them. Strings and arrays live on the C allocator like the rest of the port layer.

#include <array>
#include <cstdint>
#include <span>

#include "port/BXString.h"
#include "port/BXVector.h"

// Program type of a pixel-shader section; also the index of its slot in BXPSSources and of
// the device's program manager for that type.
enum BXPSType : uint32_t {
  kBXPSTypeARB = 0,  // "arb": ARB fragment program
  kBXPSTypeATI = 1,  // "ati": ATI text fragment shader (parsed and kept, never compiled here)
  kBXPSTypeD3D = 2,  // "d3d": Direct3D (parsed and kept, never compiled)
};
inline constexpr uint32_t kBXPSTypeCount = 3;

// Program type of a vertex-shader section: the ARB vertex program is the only one.
enum BXVSType : uint32_t {
  kBXVSTypeARB = 0,
};
inline constexpr uint32_t kBXVSTypeCount = 1;

// OpenGL texture targets a sampler can name.
inline constexpr uint32_t kBXTarget2D = 0x0DE1;
inline constexpr uint32_t kBXTarget3D = 0x806F;
inline constexpr uint32_t kBXTargetCube = 0x8513;
inline constexpr uint32_t kBXTargetRect = 0x84F5;

// Texture target of one sampler.
struct BXPSTgtCfg {
  uint32_t target = kBXTarget2D;  // one of the four kBXTarget values
  bool projected = false;         // lookups are projective (never set from the file)

  bool operator==(const BXPSTgtCfg&) const = default;
};

// One target configuration: the entries of samplers 0 to 7.
inline constexpr uint32_t kBXSamplerCount = 8;
using BXPSTargetConfig = std::array<BXPSTgtCfg, kBXSamplerCount>;

// One pixel-shader program source: the text exactly as written in the file and the target
// configurations of its target blocks in file order.
struct BXPSSource {
  BXString text;
  BXVector<BXPSTargetConfig> configs;
};
using BXPSSources = std::array<BXPSSource, kBXPSTypeCount>;

// Input declarations of a vertex program: per vertex-element usage (the Direct3D
// numbering, 0 "position" to 13 "sample") and usage index (0 to 15), the input register
// (0 to 13) that receives it, or kNotDeclared. A new value has nothing declared.
struct BXVSDecls {
  static constexpr uint32_t kUsageCount = 14;
  static constexpr uint32_t kIndexCount = 16;
  static constexpr uint32_t kRegisterCount = 14;
  static constexpr uint8_t kNotDeclared = 255;

  BXVSDecls() {
    for (auto& row : reg) row.fill(kNotDeclared);
  }
  bool operator==(const BXVSDecls&) const = default;

  std::array<std::array<uint8_t, kIndexCount>, kUsageCount> reg;  // [usage][index]
};

// One vertex-shader program source: its text and declarations.
struct BXVSSource {
  BXString text;
  BXVSDecls decls;
};
using BXVSSources = std::array<BXVSSource, kBXVSTypeCount>;

// The block the renderer hands to a shader object: the 32-bit little-endian key (the CRC-32
// of the shader's bytecode), then the file's text, which ends at its first NUL or at the end
// of the block.
struct BXShaderBlock {
  uint32_t key = 0;
  std::span<const uint8_t> text;  // inside the block
  bool complete = false;          // false when the block is shorter than its key
};
BXShaderBlock bxReadShaderBlock(std::span<const uint8_t> data);
