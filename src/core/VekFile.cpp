#include "core/VekFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/VekPath.h"

namespace {

VekFile::BlockCallback sBlockCallback = nullptr;

// Set by the worker when the outstanding asynchronous operation has finished; the waiting
// thread sleeps on sCompleteWake until it is set.
std::atomic<bool> sComplete{true};
std::mutex sCompleteMutex;
std::condition_variable sCompleteWake;
// How long the waiting thread sleeps between two calls of the block callback: the loading
// display it keeps running draws far less often than this.
constexpr auto kBlockCallbackPeriod = std::chrono::milliseconds(1);

// The core library's file thread: runs one job at a time, then sets the completion flag.
// Started by the first asynchronous operation, stopped and joined at program exit.
class FileWorker {
 public:
  static FileWorker& Get() {
    static FileWorker worker;
    return worker;
  }

  void Submit(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mJob = std::move(job);
    }
    mWake.notify_one();
  }

  ~FileWorker() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mStop = true;
    }
    mWake.notify_one();
    mThread.join();
  }

 private:
  FileWorker() : mThread([this] { Run(); }) {}

  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mMutex);
        mWake.wait(lock, [this] { return mStop || mJob; });
        if (!mJob) return;  // stopping with nothing queued
        job = std::move(mJob);
        mJob = nullptr;
      }
      job();
      {
        std::lock_guard<std::mutex> lock(sCompleteMutex);
        sComplete.store(true, std::memory_order_release);
      }
      sCompleteWake.notify_all();
    }
  }

  std::mutex mMutex;
  std::condition_variable mWake;
  std::function<void()> mJob;
  bool mStop = false;
  std::thread mThread;  // last: starts once the members above exist
};

// Runs job on the file thread and waits for it, calling the block callback at least once
// and then once per period while it sleeps: a waiting loader gives the processor to the file
// thread (and everyone else) instead of spinning. One operation at a time: a second thread
// that waits here queues behind the first.
void RunOnWorker(std::function<void()> job) {
  static std::mutex sOutstanding;
  std::lock_guard<std::mutex> lock(sOutstanding);
  sComplete.store(false, std::memory_order_relaxed);
  FileWorker::Get().Submit(std::move(job));
  const auto done = [] { return sComplete.load(std::memory_order_acquire); };
  do {
    if (sBlockCallback) sBlockCallback();
    std::unique_lock<std::mutex> wait(sCompleteMutex);
    sCompleteWake.wait_for(wait, kBlockCallbackPeriod, done);
  } while (!done());
}

// Reads up to n bytes at offset; fewer only at the end of the file or on an error.
uint32_t ReadAt(int fd, void* buffer, uint32_t n, uint32_t offset) {
  uint32_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, static_cast<uint8_t*>(buffer) + got, n - got, off_t(offset) + got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<uint32_t>(r);
  }
  return got;
}

// Opens path for reading; null when it is missing, not a regular file, or too large for
// 32-bit positions.
std::FILE* OpenForReading(const char* path, uint32_t* size) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
    std::fclose(f);
    return nullptr;
  }
  *size = static_cast<uint32_t>(st.st_size);
  return f;
}

}  // namespace

VekFile::VekFile() = default;

VekFile::~VekFile() { Close(); }

bool VekFile::Open(const char* path, bool asynchronous) {
  Close();
  if (!path) return false;
  std::FILE* f = nullptr;
  uint32_t size = 0;
  // Data names were written for a case-insensitive file system.
  auto open = [&] {
    const std::string resolved = VekPath::ResolveCase(path);
    f = OpenForReading(resolved.c_str(), &size);
  };
  if (asynchronous) {
    RunOnWorker(open);
  } else {
    open();
  }
  if (!f) return false;
  mBuffer.reset(new uint8_t[kReadBufferSize]);
  mFile = f;
  mOpen = true;
  mAsync = asynchronous;
  mFailed = false;
  mDamagedChunk = false;
  mPosition = 0;
  mSize = size;
  return true;
}

bool VekFile::OpenCreate(const char* path, bool) {
  Close();
  if (!path) return false;
  std::FILE* f = std::fopen(path, "wb+");
  if (!f) return false;
  std::setvbuf(f, nullptr, _IOFBF, 2048);
  mFile = f;
  mOpen = true;
  mAsync = false;
  mFailed = false;
  mDamagedChunk = false;
  mPosition = 0;
  mSize = 0;
  return true;
}

bool VekFile::Close() {
  bool written = !(mFile && !mBuffer && mFailed);
  if (mFile && std::fclose(mFile) != 0 && !mBuffer) written = false;
  mFile = nullptr;
  mOpen = false;
  mAsync = false;
  mPosition = 0;
  mSize = 0;
  mBuffer.reset();
  mLastWasWrite = false;
  mBufferStart = 0;
  mBufferLength = 0;
  return written;
}

bool VekFile::Exists(const char* path) {
  struct stat st {};
  return path && ::stat(path, &st) == 0;
}

uint32_t VekFile::GetSize() const { return mFile ? mSize : 0; }

uint32_t VekFile::Tell() const { return mPosition; }

void VekFile::Seek(int32_t offset, SeekType origin) {
  if (!mFile) return;
  int64_t target = 0;
  switch (origin) {
    case kSeekCurrent: target = int64_t(mPosition) + offset; break;
    case kSeekStart: target = offset; break;
    case kSeekEnd: target = int64_t(mSize) - offset; break;
  }
  if (target < 0) target = 0;
  if (target > INT32_MAX) target = INT32_MAX;
  if (mBuffer) {
    // Files opened for reading are read at explicit positions: moving is only bookkeeping.
    mPosition = static_cast<uint32_t>(target);
  } else if (std::fseek(mFile, static_cast<long>(target), SEEK_SET) == 0) {
    mPosition = static_cast<uint32_t>(target);
  }
}

void VekFile::SeekAlign(uint32_t n) {
  if (n == 0) return;
  uint32_t aligned = (mPosition + (n - 1)) & ~(n - 1);
  if (aligned != mPosition) Seek(static_cast<int32_t>(aligned), kSeekStart);
}

uint32_t VekFile::ReadBuffered(void* buffer, uint32_t n) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  bool buffered = mPosition >= mBufferStart && mPosition - mBufferStart <= mBufferLength &&
                  n <= mBufferLength - (mPosition - mBufferStart);
  if (buffered) {
    std::memcpy(out, mBuffer.get() + (mPosition - mBufferStart), n);
    // Completed at once: the display still gets its one call.
    if (mAsync && sBlockCallback) sBlockCallback();
    return n;
  }
  int fd = fileno(mFile);
  uint32_t position = mPosition;
  auto read = [this](const std::function<void()>& job) {
    if (mAsync) {
      RunOnWorker(job);
    } else {
      job();
    }
  };
  if (n >= kReadBufferSize) {
    uint32_t got = 0;
    read([&] { got = ReadAt(fd, out, n, position); });
    return got;
  }
  uint32_t filled = 0;
  uint8_t* cache = mBuffer.get();
  read([&] { filled = ReadAt(fd, cache, kReadBufferSize, position); });
  mBufferStart = position;
  mBufferLength = filled;
  uint32_t got = n < filled ? n : filled;
  std::memcpy(out, cache, got);
  return got;
}

uint32_t VekFile::ReadRaw(void* buffer, uint32_t n) {
  if (n == 0) return 0;
  size_t got = 0;
  if (mFile && mBuffer) {
    got = ReadBuffered(buffer, n);
  } else if (mFile) {
    // Files created for writing go through the C library, which needs a positioning call
    // between a write and a read of one stream.
    if (mLastWasWrite) std::fseek(mFile, 0, SEEK_CUR);
    mLastWasWrite = false;
    got = std::fread(buffer, 1, n, mFile);
  }
  if (got < n) {
    std::memset(static_cast<uint8_t*>(buffer) + got, 0, n - got);
    mFailed = true;
    if (mFile) std::clearerr(mFile);
  }
  mPosition += static_cast<uint32_t>(got);
  return static_cast<uint32_t>(got);
}

uint8_t VekFile::Read8() {
  uint8_t b = 0;
  ReadRaw(&b, 1);
  return b;
}

uint32_t VekFile::Read32() {
  uint8_t b[4];
  ReadRaw(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint32_t VekFile::ReadData(void* buffer, uint32_t n) { return ReadRaw(buffer, n); }

void VekFile::Write8(uint8_t value) { WriteData(&value, 1); }

void VekFile::Write16(uint16_t value) {
  uint8_t b[2] = {uint8_t(value & 0xFF), uint8_t(value >> 8)};
  WriteData(b, 2);
}

void VekFile::WriteData(const void* buffer, uint32_t n) {
  if (!mFile || n == 0) return;
  if (mBuffer) {
    mFailed = true;  // opened for reading only
    return;
  }
  if (!mLastWasWrite) std::fseek(mFile, 0, SEEK_CUR);  // as above, from read to write
  mLastWasWrite = true;
  size_t put = std::fwrite(buffer, 1, n, mFile);
  if (put < n) mFailed = true;
  mPosition += static_cast<uint32_t>(put);
  if (mPosition > mSize) mSize = mPosition;
}

void VekFile::WriteString(const char* text) {
  if (text) WriteData(text, static_cast<uint32_t>(std::strlen(text)));
}

bool VekFile::Flush() {
  if (!mFile || mBuffer) return !mFailed;
  if (std::fflush(mFile) != 0) mFailed = true;
  return !mFailed;
}

void VekFile::SetBlockCallback(BlockCallback callback) { sBlockCallback = callback; }
bool VekFile::HasBlockCallback() { return sBlockCallback != nullptr; }
