#include "render/pcVuvShaderProgram.h"

#include <zlib.h>

#include <cstdio>

#include "core/VekChunk.h"
#include "core/VekError.h"
#include "core/VekPath.h"
#include "port/d3d/BXIDirect3DPixelShader.h"
#include "port/d3d/BXIDirect3DVertexShader.h"

namespace vuv::program {

uint32_t ProgramCrc(std::span<const uint8_t> bytecode) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB a call; chunk sizes are 32-bit, so one call does.
  crc = crc32(crc, bytecode.data(), static_cast<uInt>(bytecode.size()));
  return static_cast<uint32_t>(crc);
}

std::string ProgramFileName(bool vertex, uint32_t crc) {
  char name[32];
  std::snprintf(name, sizeof name, vertex ? "shaders/VS_%08X.txt" : "shaders/PS_%08X.txt", crc);
  return name;
}

bool ReadProgramBlock(bool vertex, uint32_t crc, std::vector<uint8_t>& block) {
  return ReadProgramFile(ProgramFileName(vertex, crc), crc, block);
}

bool ReadProgramFile(const std::string& name, uint32_t key, std::vector<uint8_t>& block) {
  const std::string path = VekPath::ResolveCase(name.c_str());
  std::FILE* file = std::fopen(path.c_str(), "rb");
  VEK_FAIL_COND_V(!file, false, "shader program file %s is missing", name.c_str());
  block.assign(4 + kMaxProgramText + 1, 0);
  for (int i = 0; i < 4; ++i) block[size_t(i)] = static_cast<uint8_t>(key >> (8 * i));
  const size_t got = std::fread(block.data() + 4, 1, kMaxProgramText, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  VEK_FAIL_COND_V(failed, false, "shader program file %s cannot be read", name.c_str());
  block.resize(4 + got + 1);  // the text and its NUL
  return true;
}

namespace {

// The bytecode of a program chunk; false for a truncated chunk.
bool ReadBytecode(VekChunk& chunk, std::vector<uint8_t>& bytecode) {
  const uint32_t n = chunk.Read32();
  VEK_FAIL_COND_V(chunk.Failed() || n > chunk.GetSize() - 4, false,
                  "shader program chunk of %u bytes holds no %u bytes of bytecode", chunk.GetSize(),
                  n);
  bytecode.resize(n);
  return n == 0 || chunk.ReadData(bytecode.data(), n);
}

// A new handle for a program chunk: its port object, with one reference, made from the
// program's file (none without a file, or for a vertex chunk without bytecode); null for a
// truncated chunk.
template <class Handle, class Shader>
Handle* ReadHandle(VekChunk& chunk, bool vertex, Shader*& shader) {
  std::vector<uint8_t> bytecode;
  if (!ReadBytecode(chunk, bytecode)) return nullptr;
  auto* handle = new Handle;
  std::vector<uint8_t> block;
  if ((!vertex || !bytecode.empty()) && ReadProgramBlock(vertex, ProgramCrc(bytecode), block)) {
    shader = BXNew<Shader>(std::span<const uint8_t>(block));
  }
  return handle;
}

}  // namespace

}  // namespace vuv::program

pcVuvVertexShader::~pcVuvVertexShader() {
  if (mShader) mShader->Release();
}

pcVuvVertexShader* pcVuvVertexShader::Read(VekChunk& chunk) {
  BXIDirect3DVertexShader* shader = nullptr;
  pcVuvVertexShader* handle = vuv::program::ReadHandle<pcVuvVertexShader>(chunk, true, shader);
  if (handle) handle->mShader = shader;
  return handle;
}

pcVuvPixelShader::~pcVuvPixelShader() {
  if (mShader) mShader->Release();
}

pcVuvPixelShader* pcVuvPixelShader::Read(VekChunk& chunk) {
  BXIDirect3DPixelShader* shader = nullptr;
  pcVuvPixelShader* handle = vuv::program::ReadHandle<pcVuvPixelShader>(chunk, false, shader);
  if (handle) handle->mShader = shader;
  return handle;
}
