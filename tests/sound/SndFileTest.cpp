// Sound files: the buffered platform part over stdio, open modes, and the file thread's order,
// immediate completion of buffered reads and its shutdown with requests still queued.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/GameSoundEngine.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndFile.h"

namespace {

using Snd::File;
using Snd::FilePlatformBase;

// A file of `size` bytes whose byte i is i & 0xFF, removed at the end of the test.
class SndFileTest : public ::testing::Test {
 protected:
  // The path carries the test's name, so tests of this suite that run side by side do not
  // overwrite each other's file.
  void SetUp() override {
    path = ::testing::TempDir() + "snd_file_test_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
    WriteBytes(8192);
    // Fixes the block size so that the buffer sizes expected below do not depend on the disk that
    // holds the temp directory.
    Snd::FilePlatform::SetVolumeBlockSizeForTest(4096);
  }
  // Runs after the test body's locals are destroyed, so a test that uses the file thread must wait
  // for its own callbacks before it returns. SystemClose comes first, so that the mode, the block
  // size and the file change only once the thread is gone. Tests that never opened the system, or
  // already closed it, get here too.
  void TearDown() override {
    File::SystemClose();
    File::SetImmediateForTest(false);
    Snd::FilePlatform::SetVolumeBlockSizeForTest(0);
    std::remove(path.c_str());
  }
  // Truncates, so calling it again resets the file. A failed ASSERT_NE returns from this helper
  // only; the calling test runs on.
  void WriteBytes(uint32_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (uint32_t i = 0; i < size; ++i) std::fputc(int(i & 0xFF), f);
    std::fclose(f);
  }
  // Opens the file afresh, so it sees only bytes that have left the writer's stdio buffer; close a
  // written file before asking. Returns -1 if the file cannot be opened.
  long SizeOnDisk() const {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
  }
  std::string path;
};

// What a file's completions reported, and an optional action run inside each callback.
struct Completions {
  struct Entry {
    File* file;
    bool success;
    uint32_t count;
    std::thread::id thread;
  };
  std::mutex lock;
  // Callbacks push under the lock from whichever thread completes the request. The tests read
  // without it, after a latch or SystemClose has ordered those pushes before the read.
  std::vector<Entry> entries;
  std::function<void(File*, bool)> action;

  static void Callback(File* file, void* user, bool success) {
    auto* self = static_cast<Completions*>(user);
    {
      std::lock_guard<std::mutex> guard(self->lock);
      // The count is copied inside the callback because the owner's next read on the same file
      // replaces it.
      self->entries.push_back({file, success, file->GetRequestCount(), std::this_thread::get_id()});
    }
    // Runs with the lock released. An action may block on a latch while another thread reports its
    // own completion, as in the shutdown test; holding the lock here would deadlock the two.
    if (self->action) self->action(file, success);
  }
};

TEST_F(SndFileTest, SndFileReadOnlyBufferTakesTheVolumeBlockSize) {
  Snd::FilePlatform f;
  // Asks for a 2048-byte buffer and block; both come out as the 4096 set in SetUp.
  ASSERT_TRUE(f.Open(path.c_str(), FilePlatformBase::kRead, 2048, 2048, 16));
  EXPECT_EQ(f.GetBufferSize(), 4096u);
  EXPECT_EQ(f.GetBlockSize(), 4096u);
  EXPECT_EQ(f.GetSize(), 8192u);
  // An unaligned read through the buffer, then one straight into aligned memory.
  std::vector<uint8_t> bytes(5000);
  // Bytes 10 to 5009 cross the block boundary at 4096, so one filling of the buffer cannot serve
  // the read.
  f.Seek(10);
  EXPECT_EQ(f.Read(bytes.data(), 5000), 5000u);
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(bytes[i], uint8_t(i + 10)) << i;
  alignas(4096) static uint8_t aligned[4096];
  f.Seek(4096);
  EXPECT_EQ(f.Read(aligned, 4096), 4096u);
  EXPECT_EQ(aligned[0], 0);
  EXPECT_EQ(aligned[4095], 0xFF);
  EXPECT_EQ(f.GetPos(), 8192u);
}

TEST_F(SndFileTest, SndFileOpenModes) {
  struct Case {
    uint8_t mode;
    bool opens;
    long sizeAfter;  // bytes on disk after the open ("wb" / "wb+" truncate)
    bool buffered;
  };
  const Case cases[] = {
      {FilePlatformBase::kRead, true, 8192, true},                                    // "rb"
      {FilePlatformBase::kRead | FilePlatformBase::kWrite, true, 8192, false},        // "rb+"
      {FilePlatformBase::kCreate, true, 0, false},                                    // "wb"
      {FilePlatformBase::kCreate | FilePlatformBase::kWrite, true, 0, false},         // "wb"
      {FilePlatformBase::kCreate | FilePlatformBase::kRead, true, 0, false},          // "wb+"
      {FilePlatformBase::kWrite, false, 8192, false},                                 // nothing
      {0, false, 8192, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    // Creating modes leave an empty file behind, so each case needs the 8192 bytes put back.
    WriteBytes(8192);
    Snd::FilePlatform f;
    EXPECT_EQ(f.Open(path.c_str(), c.mode, 2048, 2048, 1), c.opens);
    EXPECT_EQ(f.IsOpen(), c.opens);
    // Measured while f is still open: truncation has to happen in Open itself, and a refused mode
    // must leave the file untouched.
    EXPECT_EQ(SizeOnDisk(), c.sizeAfter);
    EXPECT_EQ(f.GetBufferSize() != 0, c.buffered);
  }
  // A created file takes what is written.
  Snd::FilePlatform f;
  ASSERT_TRUE(f.Open(path.c_str(), FilePlatformBase::kCreate | FilePlatformBase::kWrite, 0, 1, 1));
  EXPECT_EQ(f.Write("abc", 3), 3u);
  // Written bytes may still sit in the stdio buffer, so the size is checked only after closing.
  f.Close();
  EXPECT_EQ(SizeOnDisk(), 3);
  EXPECT_FALSE(f.Open((path + ".missing").c_str(), FilePlatformBase::kRead, 2048, 2048, 1));
}

// No SystemOpen is needed here: Open reports through the callback before it returns, on success
// and on failure. Close adds no entry, which is why the failed open is entry 1.
TEST_F(SndFileTest, SndFileOpenCompletesAtOnceWithTheNameHash) {
  Completions done;
  File file(&Completions::Callback, &done);
  file.Open(path.c_str(), FilePlatformBase::kRead, 4096, 4096, 4);
  ASSERT_EQ(done.entries.size(), 1u);
  EXPECT_TRUE(done.entries[0].success);
  EXPECT_NE(file.GetNameHash(), 0u);
  file.Close();
  EXPECT_EQ(file.GetNameHash(), 0u);
  file.Open((path + ".missing").c_str(), FilePlatformBase::kRead, 4096, 4096, 4);
  ASSERT_EQ(done.entries.size(), 2u);
  EXPECT_FALSE(done.entries[1].success);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(SndFileTest, SndFileQueuedReadsAreServedByPriorityThenQueueOrder) {
  ASSERT_TRUE(File::SystemOpen(0x7FFFFFFF));
  std::latch firstStarted(1), queued(1), allDone(4);
  Completions order;
  File blocker(&Completions::Callback, &order), low(&Completions::Callback, &order),
      highA(&Completions::Callback, &order), highB(&Completions::Callback, &order);
  File* files[] = {&blocker, &low, &highA, &highB};
  // 9.0 also serves as the mark by which the action below recognises the blocker.
  const float priorities[] = {9.0f, 1.0f, 2.0f, 2.0f};
  for (int i = 0; i < 4; ++i) {
    files[i]->Open(path.c_str(), FilePlatformBase::kRead, 4096, 4096, 4);
    files[i]->SetPriority(priorities[i]);
  }
  // Each Open has logged an entry; dropping the four makes index 0 the blocker's read. The action
  // is set only afterwards, since callbacks from the opens would use up allDone's four counts.
  order.entries.clear();
  order.action = [&](File* file, bool) {
    if (file->GetPriority() == 9.0f) {
      firstStarted.count_down();
      queued.wait();  // holds the thread until the three below are queued
    }
    allDone.count_down();
  };
  std::vector<uint8_t> buffers[4];
  for (auto& b : buffers) b.resize(100);
  blocker.Read(buffers[0].data(), 100);
  // From here the thread is held inside the blocker's callback, so the next three reads pile up in
  // the queue.
  firstStarted.wait();
  // Queued first yet expected last, which shows that priority beats arrival. highA and highB tie
  // at 2.0, so their order of arrival decides.
  low.Read(buffers[1].data(), 100);
  highA.Read(buffers[2].data(), 100);
  highB.Read(buffers[3].data(), 100);
  queued.count_down();
  allDone.wait();
  ASSERT_EQ(order.entries.size(), 4u);
  EXPECT_EQ(order.entries[1].file, &highA);
  EXPECT_EQ(order.entries[2].file, &highB);
  EXPECT_EQ(order.entries[3].file, &low);
  for (const auto& e : order.entries) {
    EXPECT_TRUE(e.success);
    EXPECT_EQ(e.count, 100u);
    EXPECT_NE(e.thread, std::this_thread::get_id());
  }
  EXPECT_EQ(buffers[3][99], 99);
}

TEST_F(SndFileTest, SndFileBufferedReadCompletesBeforeReadReturns) {
  ASSERT_TRUE(File::SystemOpen(0x7FFFFFFF));
  std::latch first(1);
  Completions done;
  File file(&Completions::Callback, &done);
  file.Open(path.c_str(), FilePlatformBase::kRead, 4096, 4096, 4);
  done.entries.clear();
  done.action = [&](File*, bool) {
    // Only the first completion may count down; a second would take the latch below zero, which is
    // undefined.
    if (done.entries.size() == 1) first.count_down();
  };
  std::vector<uint8_t> bytes(2048);
  file.Read(bytes.data(), 100);  // not buffered yet: the file thread reads the first block
  first.wait();
  EXPECT_EQ(file.GetRequestPosition(), 100u);
  file.Read(bytes.data(), 2048);  // bytes 100..2147 lie in the buffer
  // Checked with no wait in between: the entry must already be there when Read returns, made on
  // this thread.
  ASSERT_EQ(done.entries.size(), 2u);
  EXPECT_EQ(done.entries[1].thread, std::this_thread::get_id());
  EXPECT_TRUE(done.entries[1].success);
  EXPECT_EQ(bytes[0], 100);
  EXPECT_EQ(file.GetRequestPosition(), 2148u);
}

TEST_F(SndFileTest, SndFileReadPastTheEndFailsWithTheBytesUpToTheEnd) {
  File::SetImmediateForTest(true);
  Completions done;
  File file(&Completions::Callback, &done);
  file.Open(path.c_str(), FilePlatformBase::kRead, 4096, 4096, 4);
  std::vector<uint8_t> bytes(200);
  // Position 8142 leaves 50 bytes, so a read of 100 reports failure but still delivers 50 and
  // moves the position to 8192. Byte 0 is 8142 & 0xFF = 206.
  file.SetRequestPosition(8192 - 50);
  file.Read(bytes.data(), 100);
  ASSERT_EQ(done.entries.size(), 2u);
  EXPECT_FALSE(done.entries[1].success);
  EXPECT_EQ(done.entries[1].count, 50u);
  EXPECT_EQ(bytes[0], uint8_t(8192 - 50));
  EXPECT_EQ(bytes[49], 0xFF);
  EXPECT_EQ(file.GetRequestPosition(), 8192u);
}

TEST_F(SndFileTest, SndFileReadMeetingTheEndReturnsEveryByteUpToIt) {
  // 2048-byte blocks; the last block holds 112 bytes.
  Snd::FilePlatform::SetVolumeBlockSizeForTest(2048);
  constexpr uint32_t kSize = 12400;
  WriteBytes(kSize);
  struct Case {
    uint32_t start;
    uint32_t count;
  };
  const Case cases[] = {
      {100, 12384},    // off a block boundary, through the buffer block by block, past the end
      {2048, 12384},   // from a block boundary, past the end
      {12300, 500},    // inside the last, short block
      {100, kSize - 100},  // ends exactly at the end
      {kSize, 10},     // starts at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " + " << c.count);
    Snd::FilePlatform f;
    ASSERT_TRUE(f.Open(path.c_str(), FilePlatformBase::kRead, 2048, 2048, 1));
    std::vector<uint8_t> bytes(c.count);
    f.Seek(c.start);
    // No start exceeds kSize, so the unsigned difference cannot wrap. From 12300 it gives min(500,
    // 100) = 100, and from 12400 it gives 0.
    const uint32_t expected = std::min(c.count, kSize - c.start);
    EXPECT_EQ(f.Read(bytes.data(), c.count), expected);
    for (uint32_t i = 0; i < expected; ++i) ASSERT_EQ(bytes[i], uint8_t(c.start + i)) << i;
    EXPECT_EQ(f.GetPos(), c.start + expected);
  }
}

TEST_F(SndFileTest, SndFileReadStartedWhileTheLastCallbackReturnsKeepsItsCount) {
  ASSERT_TRUE(File::SystemOpen(0x7FFFFFFF));
  std::latch reported(1), nextStarted(1), allDone(2);
  std::atomic<int> calls{0};
  Completions done;
  File file(&Completions::Callback, &done);
  file.Open(path.c_str(), FilePlatformBase::kRead, 0, 1, 1);  // unbuffered: the thread serves every read
  done.entries.clear();
  done.action = [&](File*, bool) {
    // Only the first callback is held. While it waits, the second read is issued, so whatever the
    // thread does after the callback returns must not disturb the new request's count or position.
    if (++calls == 1) {
      // The owner sees the completion and starts its next read before the callback returns.
      reported.count_down();
      nextStarted.wait();
    }
    allDone.count_down();
  };
  std::vector<uint8_t> bytes(300);
  file.Read(bytes.data(), 100);
  reported.wait();
  file.SetRequestPosition(1000);
  // Goes to its own part of the buffer: file bytes 1000 to 1199 land at 100 to 299, the last being
  // 1199 & 0xFF = 175.
  file.Read(bytes.data() + 100, 200);
  nextStarted.count_down();
  allDone.wait();
  ASSERT_EQ(done.entries.size(), 2u);
  EXPECT_EQ(done.entries[0].count, 100u);
  EXPECT_TRUE(done.entries[1].success);
  EXPECT_EQ(done.entries[1].count, 200u);
  EXPECT_EQ(bytes[100], uint8_t(1000 & 0xFF));
  EXPECT_EQ(bytes[299], uint8_t(1199 & 0xFF));
  EXPECT_EQ(file.GetRequestPosition(), 1200u);
}

TEST_F(SndFileTest, SndFileSecondSystemOpenStartsNoThread) {
  // Earlier tests in the same process may have started threads, so only the difference counts.
  const uint32_t before = File::GetThreadStartsForTest();
  ASSERT_TRUE(File::SystemOpen(0x7FFFFFFF));
  ASSERT_TRUE(File::SystemOpen(0x7FFFFFFF));
  EXPECT_EQ(File::GetThreadStartsForTest(), before + 1);
  // One close undoes both opens; they are not counted.
  File::SystemClose();
  EXPECT_FALSE(File::IsSystemOpen());
  EXPECT_FALSE(File::IsThreadRunningForTest());
}

TEST_F(SndFileTest, SndFileSystemCloseFailsQueuedReadsThenJoins) {
  ASSERT_TRUE(File::SystemOpen(0x7FFFFFFF));
  // release needs both queued reads to fail before the busy callback can return. SystemClose must
  // therefore fail the queue before it joins the thread; joining first would never end.
  std::latch started(1), release(2);
  Completions done;
  done.action = [&](File* file, bool success) {
    if (file->GetPriority() == 9.0f) {
      started.count_down();
      release.wait();  // the thread is busy until a queued read has failed
    } else if (!success) {
      release.count_down();
    }
  };
  File busy(&Completions::Callback, &done), waitingA(&Completions::Callback, &done),
      waitingB(&Completions::Callback, &done);
  for (File* f : {&busy, &waitingA, &waitingB}) f->Open(path.c_str(), FilePlatformBase::kRead, 4096, 4096, 4);
  // Set after the opens, because their callbacks run the action too. A file already at 9.0 would
  // block this thread on release.
  busy.SetPriority(9.0f);
  done.entries.clear();
  std::vector<uint8_t> bytes(300);
  busy.Read(bytes.data(), 100);
  started.wait();
  waitingA.Read(bytes.data() + 100, 100);
  waitingB.Read(bytes.data() + 200, 100);
  File::SystemClose();
  EXPECT_FALSE(File::IsThreadRunningForTest());
  EXPECT_FALSE(waitingA.IsQueued());
  ASSERT_EQ(done.entries.size(), 3u);
  int failed = 0;
  for (const auto& e : done.entries) {
    if (e.file == &busy) {
      EXPECT_TRUE(e.success);
    } else {
      EXPECT_FALSE(e.success);
      // Queued reads are failed on the thread that calls SystemClose, not on the file thread.
      EXPECT_EQ(e.thread, std::this_thread::get_id());
      ++failed;
    }
  }
  EXPECT_EQ(failed, 2);
}

TEST_F(SndFileTest, SndFileImmediateModeServesOnTheCallersThread) {
  File::SetImmediateForTest(true);
  const uint32_t before = File::GetThreadStartsForTest();
  ASSERT_TRUE(File::SystemOpen(0x7FFFFFFF));
  // SystemOpen succeeds in immediate mode but starts no thread, so the read below needs no latch.
  EXPECT_EQ(File::GetThreadStartsForTest(), before);
  Completions done;
  File file(&Completions::Callback, &done);
  file.Open(path.c_str(), FilePlatformBase::kRead, 4096, 4096, 4);
  std::vector<uint8_t> bytes(4096);
  file.SetRequestPosition(4096);
  // Ends exactly at the end of the file, which still counts as success.
  file.Read(bytes.data(), 4096);
  ASSERT_EQ(done.entries.size(), 2u);
  EXPECT_TRUE(done.entries[1].success);
  EXPECT_EQ(bytes[1], 1);
}

TEST_F(SndFileTest, SndFileTheSoundEngineRunsTheFileThreadWhileOpen) {
  // The engine's state is shared by the whole process, so the test needs it closed at the start
  // and closes it again below.
  ASSERT_FALSE(Snd::EngineBase::smOpened);
  GameSoundEngine::SetNoSound(true);
  ASSERT_TRUE(GameSoundEngine::Init(0, false));
  EXPECT_TRUE(File::IsSystemOpen());
  EXPECT_TRUE(File::IsThreadRunningForTest());
  Snd::Engine::Close();
  EXPECT_FALSE(File::IsSystemOpen());
  EXPECT_FALSE(File::IsThreadRunningForTest());
  GameSoundEngine::SetNoSound(false);
}

// Uses no fixture, since no file is read: the thread has nothing queued and just waits when exit
// runs. A thread that held the exit up would leave EXPECT_EXIT waiting for the child.
TEST(SndFileExitTest, SndFileExitWhileTheThreadWaitsEnds) {
  // This style runs the test binary again for the child instead of only forking, which suits a
  // process that may have run threads before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fatal exit skips the engine's close; the waiting thread must not hold the exit up.
  EXPECT_EXIT(
      {
        File::SystemOpen(0x7FFFFFFF);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
