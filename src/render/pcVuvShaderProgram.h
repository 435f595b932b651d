#pragma once
// pcVuvVertexShader and pcVuvPixelShader: the handles of the programs that shader definitions
// carry per pass. The Direct3D bytecode in the level data is not run: its standard reflected
// CRC-32 names a text file of OpenGL programs, "shaders/VS_%08X.txt" or "shaders/PS_%08X.txt"
// under the current folder (the data folder), whose text goes to the port layer's shader
// object. Each handle holds one reference to that object (null when none was made: a
// vertex chunk without bytecode, or a missing file, which warns); the shader definition that
// read a handle owns it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class VekChunk;
class BXIDirect3DVertexShader;
class BXIDirect3DPixelShader;

namespace vuv::program {

// The most text read from a program file; longer files are cut.
inline constexpr uint32_t kMaxProgramText = 20476;

// The standard reflected CRC-32 of the bytecode (zlib's crc32).
uint32_t ProgramCrc(std::span<const uint8_t> bytecode);
// "shaders/VS_%08X.txt" or "shaders/PS_%08X.txt" for the CRC.
std::string ProgramFileName(bool vertex, uint32_t crc);
// The block the port layer's shader objects take: the CRC as a little-endian word, then at
// most kMaxProgramText bytes of the file's text and a NUL. False, with a warning, when the
// file cannot be opened or read.
bool ReadProgramBlock(bool vertex, uint32_t crc, std::vector<uint8_t>& block);
// The same block from a named file under the current folder, behind the given key.
bool ReadProgramFile(const std::string& name, uint32_t key, std::vector<uint8_t>& block);

}  // namespace vuv::program

class pcVuvVertexShader {
 public:
  pcVuvVertexShader() = default;
  ~pcVuvVertexShader();
  pcVuvVertexShader(const pcVuvVertexShader&) = delete;
  pcVuvVertexShader& operator=(const pcVuvVertexShader&) = delete;

  // Reads a "VS__" chunk (u32 n, n bytes of bytecode) into a new handle; n = 0 makes an empty
  // handle. Null for a truncated chunk.
  static pcVuvVertexShader* Read(VekChunk& chunk);
  BXIDirect3DVertexShader* GetShader() const { return mShader; }

 private:
  BXIDirect3DVertexShader* mShader = nullptr;
};

class pcVuvPixelShader {
 public:
  pcVuvPixelShader() = default;
  ~pcVuvPixelShader();
  pcVuvPixelShader(const pcVuvPixelShader&) = delete;
  pcVuvPixelShader& operator=(const pcVuvPixelShader&) = delete;

  // Reads a "PS__" chunk; unlike a vertex program, n = 0 still names a file (CRC 0).
  static pcVuvPixelShader* Read(VekChunk& chunk);
  BXIDirect3DPixelShader* GetShader() const { return mShader; }

 private:
  BXIDirect3DPixelShader* mShader = nullptr;
};
