// Writes a record file with the engine's writer, and beside it the plain payload the file
// should decode to, for check_record_file.py to compare with its own zlib reader.
//
// Usage: record_sample <record file> <payload file>
// The values come from a fixed generator: mixed sizes up to 2,048 bytes, some repetitive,
// some incompressible, enough of them to fill many blocks.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/VekFileZ.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <record file> <payload file>\n", argv[0]);
    return 2;
  }
  VekFileZ file;
  if (!file.Open(argv[1], false)) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  std::FILE* plain = std::fopen(argv[2], "wb");
  if (!plain) {
    std::fprintf(stderr, "cannot create %s\n", argv[2]);
    return 1;
  }

  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const int sizes[] = {4, 8, 2048, 1, 1000, 2047, 12, 2048, 333, 1500, 4, 4, 4, 2048, 700};
  std::vector<uint8_t> value;
  for (int round = 0; round < 8; ++round) {
    for (int n : sizes) {
      value.resize(static_cast<size_t>(n));
      bool repetitive = (round + n) % 3 == 0;
      for (int i = 0; i < n; ++i) {
        value[static_cast<size_t>(i)] = repetitive ? static_cast<uint8_t>(i % 7) : static_cast<uint8_t>(next());
      }
      file.WriteData(value.data(), n);
      std::fwrite(value.data(), 1, value.size(), plain);
    }
  }
  file.Close();
  return std::fclose(plain) == 0 ? 0 : 1;
}
