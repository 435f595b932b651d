#pragma once
// PlatformPaths: the folders the program reads from and writes to.
//  - the data folder (levels, sounds, shader text): $KORVALEN_DATA when set, else
//    "Resources/" beside the executable; the program makes it its working directory, so
//    every relative data path resolves against it;
//  - the user's data folder (saves, screenshots): $XDG_DATA_HOME, default ~/.local/share;
//  - the user's state folder (logs, journals): $XDG_STATE_HOME, default ~/.local/state.
// Every folder is returned as a path string ending in "/" (empty when it cannot be found).
// Environment values that are not absolute paths are ignored, as the XDG rules ask.
// Thread-neutral as long as no thread changes the environment meanwhile.

#include <string>

class PlatformPaths {
 public:
  // The running executable's full path; empty when it cannot be found.
  static std::string ExecutablePath();
  // The folder holding the executable, ending in "/".
  static std::string ExecutableFolder();
  // The data folder, ending in "/".
  static std::string DataFolder();
  // Makes the data folder the working directory. False (with a warning, main thread) when
  // it does not exist or cannot be entered.
  static bool EnterDataFolder();

  // $HOME when absolute, else the password entry's (VekStateFolder::HomeFolder).
  static std::string HomeFolder();
  static std::string UserDataFolder();   // $XDG_DATA_HOME/
  // The state folder by the rule the program's own files follow (VekStateFolder::UserStateBase):
  // $XDG_STATE_HOME when it can be written, else ~/.local/state/ when that can; else empty.
  static std::string UserStateFolder();

  // Creates a folder and any missing parents; mode applies to the folders created. True when
  // the folder exists afterwards.
  static bool CreateFolder(const std::string& path, unsigned mode);
};
