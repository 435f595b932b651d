// Program entry: the data folder becomes the working directory (all relative data paths
// resolve against it), the event queue opens on this thread, and bxGameMain runs the game.

#include <cstdio>

#include "app/CommandLine.h"
#include "app/GameMain.h"
#include "core/VekError.h"
#include "platform/PlatformEvents.h"
#include "platform/PlatformPaths.h"

int main(int argc, char** argv) {
  // Asked for its options, the program lists them and ends, whatever else the line holds.
  if (AsksForHelp(argc, argv)) {
    std::fputs(HelpText(), stdout);
    return 0;
  }
  if (!PlatformPaths::EnterDataFolder()) {
    VekFatal("The data folder \"%s\" cannot be opened.", PlatformPaths::DataFolder().c_str());
  }
  if (!PlatformEvents::Init()) VekFatal("The event queue cannot be opened.");
  // A quit signal (SIGINT, SIGTERM) reaches the loop as the quit event: an orderly quit whose
  // status is the loop's own.
  const int result = bxGameMain(argc, argv);
  PlatformEvents::Shutdown();
  return result;
}
