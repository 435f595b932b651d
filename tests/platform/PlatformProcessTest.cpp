/*
 * Looks process names up by pid and through the parent, using names the tests set themselves.
 */
#include "platform/PlatformProcess.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

// Gives the calling thread (the process, for the main thread) a short name for one scope.
class ScopedProcessName {
 public:
  explicit ScopedProcessName(const char* name) {
    prctl(PR_GET_NAME, mOld, 0, 0, 0);
    prctl(PR_SET_NAME, name, 0, 0, 0);
  }
  ~ScopedProcessName() { prctl(PR_SET_NAME, mOld, 0, 0, 0); }

 private:
  // The kernel's name takes at most 16 bytes with its terminator, so it fits and the zeroed array
  // stays a valid string.
  char mOld[17] = {};
};

TEST(PlatformProcess, ProcessNameReadsTheCommandName) {
  ScopedProcessName name("kv-launcher");
  EXPECT_EQ(PlatformProcess::ProcessName(getpid()), "kv-launcher");
  EXPECT_EQ(PlatformProcess::ProcessName(0), "");
  EXPECT_EQ(PlatformProcess::ProcessName(-5), "");
}

TEST(PlatformProcess, ChildSeesItsParentsName) {
  ScopedProcessName name("kv-parent");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string parent = PlatformProcess::ParentName();
    ssize_t written = write(pipeFds[1], parent.data(), parent.size());
    // _exit keeps the forked copy from running the rest of the test program and its exit handlers.
    _exit(written == static_cast<ssize_t>(parent.size()) ? 0 : 1);
  }
  // With the write end closed here, read sees end of file if the child ends without writing, and
  // doesn't wait forever.
  close(pipeFds[1]);
  char buffer[64] = {};
  ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_GT(n, 0);
  EXPECT_STREQ(buffer, "kv-parent");
}

}  // namespace
