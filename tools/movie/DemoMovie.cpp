#include "tools/movie/DemoMovie.h"

#include "core/VekHash.h"
#include "tools/movie/MovieConfigWriter.h"
#include "tools/movie/MovieWriter.h"

namespace movie_writer {

std::vector<uint8_t> DemoShellMovie() {
  ClipSpec spec;
  spec.width = 160;
  spec.height = 120;
  spec.frames = 60;
  spec.fps = 30;
  spec.codec = Codec::kMpeg4;
  // The bar is a lighter blue, never the white of the shell's texts, which it passes under.
  spec.paint = MovingBar(20, 30, 90, 80, 110, 190);
  return WriteMovie("shell", {{"shell_loop", EncodeClip(spec)}});
}

void WriteDemoShellConfig(ChunkWriter& out) {
  MovieConfigWriter m(out);
  m.Begin();
  m.BeginRecord("shell_background");
  m.Word(MovieConfigWriter::kName, VekHash("shell_background").Get());
  m.Word(MovieConfigWriter::kMovie, VekHash("shell").Get());
  m.Float(MovieConfigWriter::kFadeInTime, 0.5f);
  m.Segments({{"shell_loop", 1.0f, 0.0f}});
  m.EndRecord();
  m.End();
}

}  // namespace movie_writer
