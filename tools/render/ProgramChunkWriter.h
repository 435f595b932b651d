#pragma once
// The program chunks of shader definitions as pcVuvVertexShader and pcVuvPixelShader read
// them: "VS__" or "PS__" holding u32 n, then n bytes of bytecode; and the text file that the
// bytecode's CRC-32 names under a data folder.

#include <cstdint>
#include <span>
#include <string>

class ChunkWriter;

// A "VS__" (vertex) or "PS__" (pixel) chunk of the bytecode.
void WriteProgramChunk(ChunkWriter& w, bool vertex, std::span<const uint8_t> bytecode);
// Writes text to "<folder>shaders/VS_%08X.txt" (or "PS_") for the bytecode's CRC-32,
// making the "shaders" folder; false when the file cannot be written.
bool WriteProgramFile(const std::string& folder, bool vertex, std::span<const uint8_t> bytecode,
                      const std::string& text);
