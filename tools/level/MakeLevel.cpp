// korvalen_level: builds one level file from the command line, for the demo data and for
// trying the loader by hand.
//
//   korvalen_level OUTPUT.lvl ITEM...
//
// Items, in file order:
//   script:NAME=FILE.lua    a "scr_" chunk named NAME whose body is the Lua source in FILE
//   sublevels               opens the "lvl_" chunk of sub-levels
//   sublevel:NAME           opens a sub-level named NAME (inside "lvl_")
//   end                     closes the innermost open sub-level or "lvl_" chunk
// Missing folders of OUTPUT are created. Exit status 0 on success, 1 with a message on
// standard error otherwise; an OUTPUT starting with "-" ("--help") prints the usage.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "level/LevelWriter.h"

namespace {

bool ReadText(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // No output name may start with "-": "--help" and mistyped options print the usage
  // instead of becoming a file of that name.
  if (argc < 2 || argv[1][0] == '-') {
    std::cerr << "usage: korvalen_level OUTPUT.lvl [script:NAME=FILE | sublevels | "
                 "sublevel:NAME | end]...\n";
    return 1;
  }
  LevelWriter writer;
  enum class Open { kSubLevels, kSubLevel };
  std::vector<Open> open;
  for (int i = 2; i < argc; ++i) {
    const std::string item = argv[i];
    if (item.rfind("script:", 0) == 0) {
      const size_t eq = item.find('=');
      if (eq == std::string::npos || eq == 7) {
        std::cerr << "korvalen_level: " << item << ": expected script:NAME=FILE\n";
        return 1;
      }
      std::string source;
      if (!ReadText(item.substr(eq + 1), &source)) {
        std::cerr << "korvalen_level: cannot read " << item.substr(eq + 1) << "\n";
        return 1;
      }
      writer.Script(item.substr(7, eq - 7), source);
    } else if (item == "sublevels") {
      writer.BeginSubLevels();
      open.push_back(Open::kSubLevels);
    } else if (item.rfind("sublevel:", 0) == 0) {
      if (open.empty() || open.back() != Open::kSubLevels) {
        std::cerr << "korvalen_level: " << item << " outside \"sublevels\"\n";
        return 1;
      }
      writer.BeginSubLevel(item.substr(9));
      open.push_back(Open::kSubLevel);
    } else if (item == "end") {
      if (open.empty()) {
        std::cerr << "korvalen_level: \"end\" with nothing open\n";
        return 1;
      }
      if (open.back() == Open::kSubLevel) {
        writer.EndSubLevel();
      } else {
        writer.EndSubLevels();
      }
      open.pop_back();
    } else {
      std::cerr << "korvalen_level: unknown item " << item << "\n";
      return 1;
    }
  }
  if (!open.empty()) {
    std::cerr << "korvalen_level: " << open.size() << " open sub-level chunk(s) not ended\n";
    return 1;
  }
  const std::filesystem::path out = argv[1];
  std::error_code error;
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), error);
  if (!writer.Save(out.string())) {
    std::cerr << "korvalen_level: cannot write " << out.string() << "\n";
    return 1;
  }
  return 0;
}
