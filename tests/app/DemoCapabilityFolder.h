#pragma once
// The built demo data seen through a capability file of its own: a temporary folder links every
// entry of the data folder but "data/_lvl_pc/device.def", which it writes with the given text.
// Made the current folder, it starts each renderer state on that file, as the program reads it
// at every state's start; the shared data folder stays as it is for the tests beside.

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempFolder.h"

class DemoCapabilityFolder {
 public:
  DemoCapabilityFolder(const std::string& dataFolder, const std::string& deviceDef) {
    namespace fs = std::filesystem;
    const fs::path data = dataFolder;
    const fs::path root = mFolder.Folder();
    std::error_code error;
    // Each level down to the capability file's folder is a folder of links to the entries
    // beside the way down.
    const fs::path way[] = {"data", "data/_lvl_pc"};
    fs::path from = data, to = root;
    for (const fs::path& step : way) {
      for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
        const fs::path name = entry.path().filename();
        if (name == step.filename()) continue;
        fs::create_symlink(entry.path(), to / name, error);
        if (error) return;
      }
      from = data / step;
      to = root / step;
      fs::create_directories(to, error);
      if (error) return;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
      const fs::path name = entry.path().filename();
      if (name == "device.def") continue;
      fs::create_symlink(entry.path(), to / name, error);
      if (error) return;
    }
    std::ofstream(to / "device.def") << deviceDef;
    mReady = true;
  }
  DemoCapabilityFolder(const DemoCapabilityFolder&) = delete;
  DemoCapabilityFolder& operator=(const DemoCapabilityFolder&) = delete;

  bool Ready() const { return mReady; }
  const std::string& Folder() const { return mFolder.Folder(); }

 private:
  TempFolder mFolder;
  bool mReady = false;
};
