// A run of the program as a separate process: its exit status and what it wrote on standard
// error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

struct ProgramRun {
  int status = -1;
  std::string err;
};

// Runs the shell command, which sends the program's standard error to errFile, and reads that
// file back.
inline ProgramRun RunProgramCommand(const std::string& command, const std::string& errFile) {
  ProgramRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(errFile);
  run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}
