#pragma once
// Fonts made by the project's font writer for the interface tests: DejaVu Sans rendered with
// FreeType, read back through VuvFont::Read.

#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "tools/font/FontWriter.h"
#include "ui/elements/VuvFont.h"

// A font of the given codes at a pixel size (writer-made, not yet read).
inline FontDesc MakeFontDesc(const std::string& name, uint32_t size,
                             const CodeRanges& codes = {{32, 126}, {160, 255}}) {
  FontDesc font;
  std::string error;
  RasterizeFont(kSansFacePath, name, size, codes, 256, font, error);
  return font;
}

// The "font" chunk of a description.
inline std::vector<uint8_t> FontChunk(const FontDesc& font) {
  ChunkWriter w;
  WriteFont(w, font);
  return w.Data();
}

// Reads a description into the registry as a level load would.
inline void LoadFont(const FontDesc& font) {
  const std::vector<uint8_t> bytes = FontChunk(font);
  VekMemChunk chunk(bytes.data(), bytes.size());
  VuvFont::Read(chunk);
}
