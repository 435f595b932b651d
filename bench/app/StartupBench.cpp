// Launch to the first frame: the real program started on the demo's data, headless
// (/norender /nosound /fixedrate 30), asked to end after its first frame
// (KORVALEN_QUIT_AFTER_FRAMES=1). Each iteration is a fresh process, so every page of the arena
// is fresh as at a real launch; the figure is the process's wall time from the spawn to its
// exit, which adds the shell's tear-down and the exit to the launch and the first frame
// (goal: at most 50 ms on an idle machine); "cpu_ms" is the child's processor time, which a busy
// machine disturbs less. "peak_rss_mb" is the program's own peak resident size (its VmHWM,
// read as it exits in one more run under ptrace: the rusage of a spawned child also counts the
// pages of the benchmark process it was spawned from) and "shared_libraries" the lines `ldd` gives for the program (goal: at most 60 before a movie
// plays; the movie decoder's libraries are opened when the first movie opens).
//
// BM_LobbyHostWaiting starts the program as a headless automatic host ("/autonet host /lan") on
// loopback with nobody to join it, gives it 9 s to reach its lobby, then reads the processor
// time it uses over the next 5 s: "cpu_share" is that over the wall time, the share of a core
// a copy waiting for its players takes (goal: under 0.02). "to_lobby_cpu_share" is the processor
// time of the first 9 s over those 9 s: the start and the automatic walk through the screens
// before networking is on, which the driver steps by the wall clock.
// Run from a Release build.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#ifndef KORVALEN_PROGRAM
#error "KORVALEN_PROGRAM must name the program"
#endif
#ifndef KORVALEN_DEMO_DATA
#error "KORVALEN_DEMO_DATA must name the demo's data folder"
#endif

extern char** environ;

namespace {

// One run of the program to its exit: wall and processor seconds.
struct Run {
  bool ok = false;
  double wall = 0.0;
  double cpu = 0.0;
};

// A scratch folder for the program's own files (log, state), removed with the object.
struct Scratch {
  char path[32] = "/tmp/korvalen_bench_XXXXXX";
  bool made = mkdtemp(path) != nullptr;
  ~Scratch() {
    if (made) std::system((std::string("rm -rf ") + path).c_str());
  }
};

// The child's standard streams go to /dev/null: the program's log is no part of a measurement.
void QuietStreams(posix_spawn_file_actions_t* actions) {
  posix_spawn_file_actions_init(actions);
  posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
}

// The program's argument and environment vectors as exec takes them (null-terminated), over
// strings it keeps.
struct ExecVectors {
  ExecVectors(const std::vector<std::string>& arguments, std::vector<std::string> environment)
      : args(arguments), env(std::move(environment)) {
    argv.push_back(const_cast<char*>(KORVALEN_PROGRAM));
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  std::vector<std::string> args, env;
  std::vector<char*> argv, envp;
};

Run RunProgram(const std::vector<std::string>& arguments, std::vector<std::string> env) {
  Run run;
  ExecVectors exec(arguments, std::move(env));
  posix_spawn_file_actions_t quiet;
  QuietStreams(&quiet);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const bool spawned = posix_spawn(&child, KORVALEN_PROGRAM, &quiet, nullptr, exec.argv.data(), exec.envp.data()) == 0;
  posix_spawn_file_actions_destroy(&quiet);
  if (!spawned) return run;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The "VmHWM" line of a process's status in megabytes; -1 without one.
double PeakResidentMb(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return -1.0;
  double mb = -1.0;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long kb = 0;
    if (std::sscanf(line, "VmHWM: %lu kB", &kb) == 1) mb = double(kb) / 1024.0;
  }
  std::fclose(f);
  return mb;
}

// The program's own peak resident size over one run: it runs traced, and its main thread is
// stopped as it exits, while its memory still stands, to read it. -1 when it cannot be read
// (tracing refused, the program failed).
double ProgramPeakRssMb(const std::vector<std::string>& arguments, std::vector<std::string> env) {
  ExecVectors exec(arguments, std::move(env));
  const pid_t child = fork();
  if (child < 0) return -1.0;
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(KORVALEN_PROGRAM, exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  double peak = -1.0;
  int status = 0;
  // The first stop is the exec's.
  if (waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
    ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(long(PTRACE_O_TRACEEXIT)));
    ptrace(PTRACE_CONT, child, nullptr, nullptr);
    while (waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
      int signal = WSTOPSIG(status);
      if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
        peak = PeakResidentMb(child);
        signal = 0;
      }
      ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(long(signal)));
    }
  }
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : -1.0;
}

std::vector<std::string> Environment(const char* work, int frames) {
  return {std::string("KORVALEN_DATA=") + KORVALEN_DEMO_DATA,
          "KORVALEN_QUIT_AFTER_FRAMES=" + std::to_string(frames),
          std::string("XDG_STATE_HOME=") + work,
          std::string("XDG_DATA_HOME=") + work,
          std::string("HOME=") + work,
          "SDL_VIDEODRIVER=dummy",
          "SDL_AUDIODRIVER=dummy",
          "LC_ALL=C"};
}

// The lines `ldd` prints for the program: one per shared library it loads at its start.
int SharedLibraries() {
  FILE* pipe = popen((std::string("ldd ") + KORVALEN_PROGRAM).c_str(), "r");
  if (!pipe) return -1;
  int lines = 0;
  for (int c; (c = std::fgetc(pipe)) != EOF;) lines += c == '\n' ? 1 : 0;
  return pclose(pipe) == 0 ? lines : -1;
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
  Scratch work;
  if (!work.made) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::vector<std::string> env = Environment(work.path, 1);
  const std::vector<std::string> options = {"/norender", "/nosound", "/fixedrate", "30"};
  double cpu = 0.0;
  int runs = 0;
  for (auto _ : state) {
    const Run run = RunProgram(options, env);
    if (!run.ok) {
      state.SkipWithError("the program failed");
      break;
    }
    cpu += run.cpu;
    ++runs;
    state.SetIterationTime(run.wall);
  }
  state.counters["peak_rss_mb"] = ProgramPeakRssMb(options, env);
  state.counters["cpu_ms"] = runs > 0 ? cpu / runs * 1e3 : 0.0;  // the child's own, less noisy
  state.counters["shared_libraries"] = SharedLibraries();
}
BENCHMARK(BM_LaunchToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The processor seconds (user and system) a running process has used so far; -1 when gone.
double ProcessCpuSeconds(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return -1.0;
  char text[1024] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  // The fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
  const char* p = std::strrchr(text, ')');
  if (n == 0 || !p) return -1.0;
  unsigned long long utime = 0, stime = 0;
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return -1.0;
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void BM_LobbyHostWaiting(benchmark::State& state) {
  Scratch work;
  if (!work.made) {
    state.SkipWithError("no scratch folder");
    return;
  }
  // Loopback only, on ports of this process's own.
  const int base = 24000 + int(getpid() % 1000) * 4;
  std::vector<std::string> env = Environment(work.path, 0);
  env.erase(env.begin() + 1);  // no frame limit: the host is ended here
  for (std::string e : {"KORVALEN_NET_LOOPBACK_ONLY=1", "KORVALEN_NET_OWN_ADDR=127.0.0.1",
                        "KORVALEN_NET_BROADCAST_ADDR=127.255.255.255"}) {
    env.push_back(e);
  }
  env.push_back("KORVALEN_NET_BROADCAST_PORT=" + std::to_string(base));
  env.push_back("KORVALEN_NET_DIRECT_PORT=" + std::to_string(base + 1));
  ExecVectors exec({"/norender", "/nosound", "/fixedrate", "30", "/autonet", "host", "/lan", "/playercount", "2",
                    "/gamename", "bench", "demo"},
                   std::move(env));
  posix_spawn_file_actions_t quiet;
  QuietStreams(&quiet);
  constexpr auto kToLobby = std::chrono::seconds(9);
  constexpr auto kWaiting = std::chrono::seconds(5);
  double share = -1.0;
  double toLobby = -1.0;
  for (auto _ : state) {
    pid_t child = 0;
    if (posix_spawn(&child, KORVALEN_PROGRAM, &quiet, nullptr, exec.argv.data(), exec.envp.data()) != 0) {
      state.SkipWithError("the program cannot be started");
      break;
    }
    const auto spawned = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kToLobby);
    const double before = ProcessCpuSeconds(child);
    toLobby = before / std::chrono::duration<double>(std::chrono::steady_clock::now() - spawned).count();
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWaiting);
    const double after = ProcessCpuSeconds(child);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    if (before < 0.0 || after < 0.0) {
      state.SkipWithError("the host ended before it was measured");
      break;
    }
    share = (after - before) / wall;
    state.SetIterationTime(wall);
  }
  posix_spawn_file_actions_destroy(&quiet);
  state.counters["cpu_share"] = share;
  state.counters["to_lobby_cpu_share"] = toLobby;
}
BENCHMARK(BM_LobbyHostWaiting)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
