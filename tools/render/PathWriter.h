#pragma once
// "PATH" chunks as VuvPath::ReadData reads them: one "path" child per path with "NAME" (the
// name and a NUL), "INFO" (point count, a signed and an unsigned 16-bit value) and "PNTS"
// (per point 28 bytes: position x, y, z, then rotation w, x, y, z, all floats).

#include <array>
#include <string>
#include <vector>

class ChunkWriter;

struct PathPointDesc {
  std::array<float, 3> position{};
  std::array<float, 4> rotation{1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
};

struct PathDesc {
  std::string name;
  std::vector<PathPointDesc> points;
};

// One "path" chunk.
void WritePath(ChunkWriter& w, const PathDesc& path);
// The top-level "PATH" chunk holding the paths.
void WritePaths(ChunkWriter& w, const std::vector<PathDesc>& paths);
