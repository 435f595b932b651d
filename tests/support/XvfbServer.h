#pragma once
// A private X server for tests and benchmarks that draw: Xvfb on a display number it picks
// itself (-displayfd), with one 24-bit screen. Starting it waits until the server reports
// its display, then points DISPLAY at it, selects Mesa's software GL (LIBGL_ALWAYS_SOFTWARE=1)
// without worker threads (LP_NUM_THREADS=0) and removes SDL_VIDEODRIVER so that SDL uses X11.
// The server is stopped, and the variables put back, when the object dies.
//
// The GL libraries that SDL loads are pinned in memory (never unloaded), so that the leak
// check at exit still knows the driver's own blocks instead of reporting them from an
// unloaded module.
//
// Shared() starts one server per process on first use. Tests skip with "Xvfb is not
// installed" only when the binary is missing; a server that is installed but does not start
// is a failure.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

class XvfbServer {
 public:
  static constexpr const char* kBinary = "/usr/bin/Xvfb";
  static constexpr const char* kNotInstalled = "Xvfb is not installed";

  static bool Installed() { return ::access(kBinary, X_OK) == 0; }

  // Starts a server with one screen of width x height x 24; Running() tells whether it came up.
  explicit XvfbServer(int width = 1024, int height = 768) { Start(width, height); }
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Running() const { return mPid > 0 && !mDisplay.empty(); }
  const std::string& Display() const { return mDisplay; }
  const std::string& Error() const { return mError; }

  // The process's one server, started on first use and stopped at exit.
  static XvfbServer& Shared() {
    static XvfbServer server;
    // A fatal error ends the program by std::quick_exit, without static destructors: the server
    // is stopped there too, never left holding the test's pipes.
    static const int stopAtQuickExit = std::at_quick_exit([] { Shared().Stop(); });
    (void)stopAtQuickExit;
    return server;
  }

 private:
  void Start(int width, int height) {
    if (!Installed()) {
      mError = kNotInstalled;
      return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
      mError = "no pipe";
      return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The child gets the pipe's write end as descriptor 3, where -displayfd tells it to write.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {kBinary, "-displayfd", "3",   "-screen", "0",
                                     screen,  "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, kBinary, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      ::close(fds[0]);
      mError = "Xvfb could not be started";
      return;
    }
    mPid = pid;
    // The server writes its display number and a newline once it accepts connections, or
    // closes the pipe as it exits. On a machine kept busy by other builds its start has taken
    // more than 10 s: the wait is only a guard against a server that hangs.
    std::string number;
    pollfd reader{fds[0], POLLIN, 0};
    while (::poll(&reader, 1, 300000) > 0) {
      char c = 0;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
      mError = "Xvfb did not report its display";
      Stop();
      return;
    }
    mDisplay = ":" + number;
    for (const char* library :
         {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
      ::dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);  // absent ones do not matter
    }
    Set("DISPLAY", mDisplay.c_str());
    Set("LIBGL_ALWAYS_SOFTWARE", "1");
    // The software rasteriser draws on the calling thread: test frames are small, and the leak
    // check at exit, which stops every thread of the process, once failed on its workers.
    Set("LP_NUM_THREADS", "0");
    Set("SDL_VIDEODRIVER", nullptr);
  }

  void Stop() {
    for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
    mSaved.clear();
    if (mPid > 0) {
      ::kill(mPid, SIGTERM);
      int status = 0;
      ::waitpid(mPid, &status, 0);
      mPid = 0;
    }
  }

  // Sets (or, for null, removes) a variable, remembering the old value.
  void Set(const char* name, const char* value) {
    const char* old = ::getenv(name);
    mSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }

  pid_t mPid = 0;
  std::string mDisplay;
  std::string mError;
  std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};
