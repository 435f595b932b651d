// korvalen_movie OUTPUT: writes the demo's shell movie file.

#include <iostream>

#include "tools/movie/DemoMovie.h"
#include "tools/movie/MovieWriter.h"

// A leading dash counts as a request for usage, so an option such as --help never becomes the name
// of an output file.
int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: korvalen_movie OUTPUT\n";
    return 1;
  }
  const std::vector<uint8_t> movie = movie_writer::DemoShellMovie();
  if (movie.empty() || !movie_writer::SaveFile(argv[1], movie)) {
    std::cerr << "korvalen_movie: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
