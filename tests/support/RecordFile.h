#pragma once
// Reads back the whole payload of a record file (journal or value check) that the engine
// wrote, byte by byte, until its data runs out.

#include <string>

#include "core/VekFileZ.h"

inline std::string ReadRecordFile(const std::string& path) {
  VekFileZ file;
  std::string bytes;
  if (!file.Open(path.c_str(), true)) return bytes;
  char c;
  while (file.ReadData(&c, 1)) bytes.push_back(c);
  file.Close();
  return bytes;
}
