// Program entry: the data folder becomes the working directory (all relative data paths
// resolve against it), the event queue opens on this thread, and bxGameMain runs the game.

#include "app/GameMain.h"
#include "core/VekError.h"
#include "platform/PlatformEvents.h"
#include "platform/PlatformPaths.h"

int main(int argc, char** argv) {
  if (!PlatformPaths::EnterDataFolder()) {
    VekFatal("The data folder \"%s\" cannot be opened.", PlatformPaths::DataFolder().c_str());
  }
  if (!PlatformEvents::Init()) VekFatal("The event queue cannot be opened.");
  const int result = bxGameMain(argc, argv);
  // A run that a signal interrupted did not finish: the shell's status for it, whatever the
  // loop made of the quit.
  const int signal = PlatformEvents::QuitSignal();
  PlatformEvents::Shutdown();
  return signal != 0 ? 128 + signal : result;
}
