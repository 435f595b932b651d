// Launch to the first frame: the real program started on the demo's data, headless
// (/norender /nosound /fixedrate 30), asked to end after its first frame
// (KORVALEN_QUIT_AFTER_FRAMES=1). Each iteration is a fresh process, so every page of the arena
// is fresh as at a real launch; the figure is the process's wall time from the spawn to its
// exit, which adds the shell's tear-down and the exit to the launch and the first frame.
// Run from a Release build.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef KORVALEN_PROGRAM
#error "KORVALEN_PROGRAM must name the program"
#endif
#ifndef KORVALEN_DEMO_DATA
#error "KORVALEN_DEMO_DATA must name the demo's data folder"
#endif

extern char** environ;

namespace {

void BM_LaunchToFirstFrame(benchmark::State& state) {
  char work[] = "/tmp/korvalen_bench_XXXXXX";
  if (!mkdtemp(work)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  // The program's own files (log, state) go to the scratch folder.
  std::vector<std::string> env = {
      std::string("KORVALEN_DATA=") + KORVALEN_DEMO_DATA, "KORVALEN_QUIT_AFTER_FRAMES=1",
      std::string("XDG_STATE_HOME=") + work, std::string("XDG_DATA_HOME=") + work,
      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* argv[] = {KORVALEN_PROGRAM, "/norender", "/nosound", "/fixedrate", "30", nullptr};

  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, KORVALEN_PROGRAM, &quiet, nullptr, const_cast<char**>(argv),
                    envp.data()) != 0) {
      state.SkipWithError("the program cannot be started");
      break;
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  posix_spawn_file_actions_destroy(&quiet);
  const std::string clean = std::string("rm -rf ") + work;
  if (std::system(clean.c_str()) != 0) state.SkipWithError("scratch folder left behind");
}
BENCHMARK(BM_LaunchToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
