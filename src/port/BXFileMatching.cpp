/*
 * Reads a directory in one go with scandir and then steps through the result by index. findfirst
 * fills the record, findnext moves the index, and name and is_directory look at the entry it
 * stands on. The entries are heap memory held by the record until findclose, which findfirst also
 * calls before a new scan.
 */
#include "port/BXFileMatching.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

const char* BXFileMatching::finddata_t::name() const {
  if (!entries || index < 0 || index >= count) return "";
  return entries[index]->d_name;
}

bool BXFileMatching::finddata_t::is_directory() const {
  if (!entries || index < 0 || index >= count) return false;
  const dirent* entry = entries[index];
  if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
  // Some file systems do not report the kind in the scan: ask for it.
  std::string path = directory + entry->d_name;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool BXFileMatching::findfirst(const char* pattern, finddata_t* data) {
  if (!pattern || !data) return false;
  findclose(data);
  const char* slash = std::strrchr(pattern, '/');
  data->directory = slash ? std::string(pattern, static_cast<size_t>(slash - pattern) + 1) : "./";
  data->index = 0;
  data->count = scandir(data->directory.c_str(), &data->entries, nullptr, nullptr);
  // A failed scan leaves count at -1; the null stops findclose from freeing an unset pointer.
  if (data->count < 0) data->entries = nullptr;
  return data->count > 0;
}

bool BXFileMatching::findnext(finddata_t* data) {
  if (!data || data->index >= data->count) return false;
  ++data->index;
  return data->index < data->count;
}

void BXFileMatching::findclose(finddata_t* data) {
  if (!data) return;
  if (data->entries) {
    for (int32_t i = 0; i < data->count; ++i) std::free(data->entries[i]);
    std::free(data->entries);
  }
  data->entries = nullptr;
  data->index = 0;
  data->count = 0;
  data->directory.clear();
}
