/*
 * Writes bytecode as a sized chunk and, under a name made from the bytecode's CRC, the matching
 * text file.
 */
#include "tools/render/ProgramChunkWriter.h"

#include <filesystem>
#include <fstream>

#include "tools/chunk/ChunkWriter.h"
#include "render/pcVuvShaderProgram.h"

void WriteProgramChunk(ChunkWriter& w, bool vertex, std::span<const uint8_t> bytecode) {
  w.Begin(vertex ? "VS__" : "PS__");
  w.U32(static_cast<uint32_t>(bytecode.size()));
  w.Bytes(bytecode);
  w.End();
}

bool WriteProgramFile(const std::string& folder, bool vertex, std::span<const uint8_t> bytecode,
                      const std::string& text) {
  std::error_code ignored;
  // An error here surfaces as a failed open below; a non-empty folder must bring its own trailing
  // separator.
  std::filesystem::create_directories(folder + "shaders", ignored);
  const std::string name =
      vuv::program::ProgramFileName(vertex, vuv::program::ProgramCrc(bytecode));
  std::ofstream out(folder + name, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}
