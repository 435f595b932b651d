// korvalen_font: the build's font tool. "--system-image <out.cpp>" writes the built-in font
// image as a C++ array (rendered from DejaVu Sans Mono); "<out.lvl> name:size ..." writes a
// level file of "font" chunks rendered from DejaVu Sans (codes 32-126 and 160-255).

#include <cstdio>
#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "tools/chunk/ItemFields.h"
#include "tools/font/FontWriter.h"

namespace {

int SystemImage(const char* out) {
  std::vector<uint16_t> image;
  std::string error;
  if (!RasterizeSystemFontImage(kMonoFacePath, image, error)) {
    std::fprintf(stderr, "korvalen_font: %s\n", error.c_str());
    return 1;
  }
  FILE* f = std::fopen(out, "w");
  if (!f) {
    std::fprintf(stderr, "korvalen_font: cannot write %s\n", out);
    return 1;
  }
  std::fprintf(f, "// Made by korvalen_font from DejaVu Sans Mono; do not edit.\n#include <cstdint>\n");
  std::fprintf(f, "extern const uint16_t kKorvalenSystemFontImage[%zu];\n", image.size());
  std::fprintf(f, "const uint16_t kKorvalenSystemFontImage[%zu] = {\n", image.size());
  for (size_t i = 0; i < image.size(); ++i) {
    std::fprintf(f, "0x%04x,%s", image[i], i % 16 == 15 ? "\n" : "");
  }
  std::fprintf(f, "};\n");
  return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--system-image") return SystemImage(argv[2]);
  if (argc < 3) {
    std::fprintf(stderr, "usage: korvalen_font --system-image out.cpp | out.lvl name:size...\n");
    return 2;
  }
  ChunkWriter w;
  w.Begin("ucfb");
  for (int i = 2; i < argc; ++i) {
    const std::string item = argv[i];
    const size_t colon = item.find(':');
    int size = 0;
    if (colon == std::string::npos || colon == 0 ||
        !item_fields::ParseCount(item.substr(colon + 1), 1, int(kMaxFontPixelSize), &size)) {
      std::fprintf(stderr, "korvalen_font: \"%s\" is not name:size with a size of 1 to %u pixels\n",
                   item.c_str(), kMaxFontPixelSize);
      return 2;
    }
    FontDesc font;
    std::string error;
    if (!RasterizeFont(kSansFacePath, item.substr(0, colon), uint32_t(size), {{32, 126}, {160, 255}}, 256,
                       font, error)) {
      std::fprintf(stderr, "korvalen_font: %s\n", error.c_str());
      return 1;
    }
    WriteFont(w, font);
  }
  w.End();
  return w.Save(argv[1]) ? 0 : 1;
}
