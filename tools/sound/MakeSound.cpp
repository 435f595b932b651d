// korvalen_sound OUTPUT common: writes the demo's common bank file.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/sound/DemoSound.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[2]) != "common") {
    std::cerr << "usage: korvalen_sound OUTPUT common\n";
    return 2;
  }
  const std::vector<uint8_t> bytes = demo_sound::CommonBank();
  const std::filesystem::path path = argv[1];
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::cerr << "korvalen_sound: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
