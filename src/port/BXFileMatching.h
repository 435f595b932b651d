#pragma once
// BXFileMatching: find-first/find-next listing of a directory. The pattern's directory part
// (up to and including its last "/", or "./" when it has none) is listed whole: the name
// part does not filter, so every entry comes back, "." and ".." included, in the order of
// the system's directory scan.
//
// A listing belongs to its finddata_t: several listings may be open at once, on any threads,
// each used by one thread at a time. findclose frees what findfirst allocated.

#include <cstdint>
#include <string>

struct dirent;

class BXFileMatching {
 public:
  struct finddata_t {
    int32_t index = 0;  // current entry
    int32_t count = 0;  // entries listed; not positive when the directory could not be read
    dirent** entries = nullptr;  // from the directory scan; freed by findclose
    std::string directory;       // the directory part of the pattern, ending in "/"

    // The current entry's name; "" when there is none.
    const char* name() const;
    // True when the current entry is a directory.
    bool is_directory() const;
  };

  // Lists the pattern's directory and stands on its first entry. True when it has at least
  // one entry. The pattern must not be null.
  static bool findfirst(const char* pattern, finddata_t* data);
  // Moves to the next entry; true while there is one.
  static bool findnext(finddata_t* data);
  // Frees the listing; the finddata_t is empty afterwards.
  static void findclose(finddata_t* data);
};
