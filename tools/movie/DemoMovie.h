#pragma once
// The demo's shell movie: a short looping clip (a light blue bar moving over a dark blue field, MPEG-4,
// 160 x 120) in one segment "shell_loop", and the "mcfg" record "shell_background" that plays it.

#include <cstdint>
#include <vector>

class ChunkWriter;

namespace movie_writer {

std::vector<uint8_t> DemoShellMovie();
void WriteDemoShellConfig(ChunkWriter& out);

}  // namespace movie_writer
