#pragma once
// VekStateFolder: where the program writes its own files (journals, value checks, logs):
// $XDG_STATE_HOME/Korvalen/, or ~/.local/state/Korvalen/ when that variable is unset or not
// an absolute path. Tests and tools point it elsewhere with Set().
//
// The folder text always ends with '/'. Main thread only.

#include <cstddef>

class VekStateFolder {
 public:
  // The folder, ending with '/'.
  static const char* Get();
  // Replaces the folder (a '/' is added when missing); null or "" restores the default.
  static void Set(const char* folder);

  // Writes folder + name into out (outSize bytes, terminator included). With create, makes
  // the folder and its missing parents first. False, with a warning, when the path does not
  // fit or the folder cannot be made.
  static bool MakePath(const char* name, char* out, size_t outSize, bool create);
};
