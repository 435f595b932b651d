#pragma once
// VekStateFolder: where the program writes its own files (journals, value checks, logs,
// "finalscore.log"): <state>/Korvalen/, <state> being the user's state folder by one rule
// that the platform layer shares (UserStateBase). Never the working directory, which is the
// data folder: when no state folder can be written, MakePath refuses with a warning. Tests
// and tools point it elsewhere with Set().
//
// The folder text ends with '/' (empty when there is none). Main thread only.

#include <cstddef>
#include <string>

class VekStateFolder {
 public:
  // The user's home folder ending with '/': $HOME when it is an absolute path, else the
  // password entry's; empty when neither names one.
  static std::string HomeFolder();
  // The user's state folder ending with '/': $XDG_STATE_HOME when it is an absolute path
  // that can be written (a folder, or missing under one), else <home>/.local/state/ when that
  // can; empty when neither can.
  static std::string UserStateBase();

  // The folder, ending with '/'.
  static const char* Get();
  // Replaces the folder (a '/' is added when missing); null or "" restores the default.
  static void Set(const char* folder);

  // Writes folder + name into out (outSize bytes, terminator included). With create, makes
  // the folder and its missing parents first. False, with a warning, when the path does not
  // fit or the folder cannot be made.
  static bool MakePath(const char* name, char* out, size_t outSize, bool create);
};
