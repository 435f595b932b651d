// The test programs' sanitizer settings (tests/support/SanitizerOptions.cpp): the leak check
// survives a thread whose dynamic thread-local block starts 16 bytes into a page, the place
// where this toolchain's check, left to guess, reads a bogus range and its tracer dies.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A thread that uses the module's block for the first time right where the allocator hands
// out its next 48-byte block after steering it 16 bytes into a page, then waits to be let go
// (a thread's dynamic blocks are only checked while it lives).
class BlockThread {
 public:
  explicit BlockThread(char* (*block)()) {
    mThread = std::thread([this, block] {
      std::vector<void*> held{std::malloc(48)};
      // Blocks of one size come one after another in a thread's fresh cache.
      for (int i = 0; i < 4096; ++i) {
        held.push_back(std::malloc(48));
        const intptr_t stride = static_cast<char*>(held.back()) - static_cast<char*>(held[held.size() - 2]);
        if ((reinterpret_cast<uintptr_t>(held.back()) + stride) % 4096 == 16) break;
      }
      const uintptr_t placed = reinterpret_cast<uintptr_t>(block());
      std::unique_lock<std::mutex> lock(mMutex);
      mAtSixteen = placed % 4096 == 16;
      mUsed = true;
      mChanged.notify_all();
      mChanged.wait(lock, [this] { return mRelease; });
      lock.unlock();
      for (void* p : held) std::free(p);
    });
  }
  ~BlockThread() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mRelease = true;
    }
    mChanged.notify_all();
    mThread.join();
  }
  // Waits for the thread's first use of the block; whether it starts 16 bytes into a page.
  bool AtSixteen() {
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mUsed; });
    return mAtSixteen;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mUsed = false;
  bool mAtSixteen = false;
  bool mRelease = false;
  std::thread mThread;
};

}  // namespace

TEST(SanitizerOptions, TheLeakCheckSurvivesAThreadBlockSixteenBytesIntoAPage) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "built without the address sanitizer";
#else
  void* module = ::dlopen(KORVALEN_THREAD_BLOCK_MODULE, RTLD_NOW);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto block = reinterpret_cast<char* (*)()>(::dlsym(module, "ThreadBlock"));
  ASSERT_NE(block, nullptr);
  bool checked = false;
  for (int attempt = 0; attempt < 20 && !checked; ++attempt) {
    BlockThread thread(block);
    if (!thread.AtSixteen()) continue;
    // With the fault the check's tracer dies here and takes the program with it.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    checked = true;
  }
  ASSERT_TRUE(checked) << "no thread's block started 16 bytes into a page: the test no longer "
                          "reaches the case it guards";
  ::dlclose(module);
#endif
}
