#pragma once
// The "SHDR" shader definitions as pcVuvShaderDef reads them (layout in
// render/shaders/pcVuvShaderDefFormat.h), from a description. Counts default to the sizes of
// the described lists; tests set them to build malformed definitions.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ChunkWriter;

struct ShaderDefProgram {
  std::vector<uint8_t> bytecode;  // its CRC-32 names the text file
  std::string text;               // the program file's text ("!!ARBvp1.0 ...")
};

struct ShaderDefPass {
  uint32_t flags = 0;
  std::vector<std::pair<uint32_t, uint32_t>> vertex;  // (lighting variant, vertex program)
  int64_t pixel = -1;                                 // pixel program; -1 none
};

struct ShaderDefState {
  uint32_t index = 0;
  std::vector<ShaderDefPass> passes;
  int64_t numPasses = -1;  // -1: passes.size()
};

struct ShaderDefPipe {
  uint32_t pipeline = 1;
  std::vector<ShaderDefProgram> vertexPrograms;
  std::vector<ShaderDefProgram> pixelPrograms;
  std::vector<ShaderDefState> states;
  int64_t numStates = -1;  // -1: one past the highest state index given
  int64_t numVertex = -1;  // -1: vertexPrograms.size()
  int64_t numPixel = -1;   // -1: pixelPrograms.size()
};

struct ShaderDef {
  std::string renderType;  // "Normal"
  std::string name;        // "normal_shader.xml"
  uint32_t wanted = 1;     // the pipeline wanted on level-2 hardware
  uint8_t support = 0x3F;  // vertex-format support fields
  std::vector<ShaderDefPipe> pipes;
};

// One "SHDR" chunk.
void WriteShaderDef(ChunkWriter& w, const ShaderDef& def);
// Writes every program's text under "<folder>shaders/" by the CRC-32 of its bytecode; false
// when a file cannot be written.
bool WriteShaderDefPrograms(const std::string& folder, const ShaderDef& def);
