// korvalen_sound OUTPUT common|music: writes the demo's common bank file or its music stream file.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/sound/DemoSound.h"

// Builds the chosen sound file in memory and writes it to the output path, creating parent
// directories as needed. Exits with 2 on bad arguments and 1 on a failed write.
int main(int argc, char** argv) {
  const std::string kind = argc == 3 ? argv[2] : "";
  if (kind != "common" && kind != "music") {
    std::cerr << "usage: korvalen_sound OUTPUT common|music\n";
    return 2;
  }
  const std::vector<uint8_t> bytes = kind == "common" ? demo_sound::CommonBank() : demo_sound::MusicStreamFile();
  const std::filesystem::path path = argv[1];
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Catches a failed open too, including one caused by a directory that could not be created.
  if (!out) {
    std::cerr << "korvalen_sound: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
