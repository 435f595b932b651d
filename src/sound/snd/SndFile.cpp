/*
 * Reads and writes files in three layers: a block-aligned read buffer, stdio streams below it, and
 * requests that report through a callback on top. File::Read serves a request at once when its
 * bytes are already buffered or no file thread is in use; otherwise it links the file into a
 * sorted queue and signals a semaphore. FileThread wakes, unlinks the first file and runs
 * CompleteFileOp, which does the work and calls back. The queue is shared between threads and
 * guarded by a semaphore lock. SystemOpen must come before requests can be queued, and SystemClose
 * fails those still waiting before it joins the thread.
 */
#include "sound/snd/SndFile.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "core/VekHash.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndThread.h"

namespace Snd {

namespace {

// Rounding 1000 to 512 gives 1024 here and 512 in BlockRoundDown. A multiple of 0 or 1 returns the
// value unchanged, which also avoids a division by zero.
uint32_t BlockRoundUp(uint32_t value, uint32_t multiple) {
  return multiple > 1 ? (value + multiple - 1) / multiple * multiple : value;
}
uint32_t BlockRoundDown(uint32_t value, uint32_t multiple) {
  return multiple > 1 ? value / multiple * multiple : value;
}

std::unique_ptr<Thread> gFileThread;
uint32_t gThreadStarts = 0;
std::atomic<bool> gExitFileThread{false};
Semaphore gQueuedCommands;        // one count per queued request
Semaphore gQueuedFileOpListLock;  // guards gQueuedFileOpList
ListSorted gQueuedFileOpList;     // highest priority first, equal ones in queue order

// Holds the queue lock for a scope.
class QueueLock {
 public:
  // The lock is a semaphore with a single count, so a thread that already holds it would wait on
  // itself forever. Callbacks are therefore run with the lock released.
  QueueLock() { gQueuedFileOpListLock.Wait(); }
  ~QueueLock() { gQueuedFileOpListLock.Signal(); }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;
};

}  // namespace

// --- Buffered platform part --------------------------------------------------------------------

FilePlatformBase::~FilePlatformBase() { Close(); }

bool FilePlatformBase::Open(const char*, uint8_t mode, uint32_t bufferSize, uint32_t blockSize,
                            uint32_t alignment) {
  alignment = alignment ? alignment : 1;
  if (!(mode & (kWrite | kCreate)) && bufferSize > 0) {
    // The extra `alignment` bytes leave room to move the buffer's start up to an aligned address.
    // If the allocation lies 16 bytes past a multiple of 64, 16 rounds up to 64 and the buffer
    // starts 48 bytes in. Close frees mAllocation, the address Alloc gave, not mBuffer.
    void* allocation = Alloc(bufferSize + alignment);
    if (!allocation) return false;
    mAllocation = allocation;
    mBufferSize = bufferSize;
    const uintptr_t address = reinterpret_cast<uintptr_t>(allocation);
    mBuffer = static_cast<uint8_t*>(allocation) + (BlockRoundUp(uint32_t(address % alignment), alignment) -
                                                  uint32_t(address % alignment));
  }
  mPosition = 0;
  mValid = 0;
  mCursor.Reset();
  mAlignment = alignment;
  // The larger of the two sizes becomes the block. A 4096-byte buffer with 512-byte blocks thus
  // works in blocks of 4096, and its windows start at multiples of 4096.
  mBlockSize = blockSize < bufferSize ? bufferSize : blockSize;
  if (!mBlockSize) mBlockSize = 1;
  mMode = uint8_t((mode & (kRead | kWrite | kCreate)) | kOpen);
  return true;
}

void FilePlatformBase::Close() {
  mMode = 0;
  mValid = 0;
  mCursor.Reset();
  if (mAllocation) Free(mAllocation);
  mAllocation = nullptr;
  mBuffer = nullptr;
  mBufferSize = 0;
  mBlockSize = 0;
  mPosition = 0;
}

void FilePlatformBase::Seek(uint32_t offset) {
  if (!Buffered()) {
    mPosition = offset;
    RealSeek(offset);
    return;
  }
  // The buffer covers mValid bytes from mPosition. An offset inside that window just moves the
  // cursor; one outside drops the window and puts the file at the start of the block. With
  // 4096-byte blocks, Seek(5000) sets mPosition to 4096 and the cursor to 904. The data itself is
  // read later, by Read.
  if (offset < mPosition || offset >= mPosition + mValid) {
    mValid = 0;
    mCursor.Reset();
    mPosition = BlockRoundDown(offset, mBlockSize);
    RealSeek(mPosition);
  }
  if (mBufferSize) {
    mCursor.Reset();
    mCursor.UpdateOffset(0, offset - mPosition);
  } else if (offset != mPosition) {
    // Without a buffer the file itself stands at the exact offset.
    mPosition = offset;
    RealSeek(offset);
  }
}

uint32_t FilePlatformBase::Read(void* destination, uint32_t count) {
  if (!IsOpen()) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  if (!Buffered()) {
    const uint32_t n = RealRead(out, count);
    mPosition += n;
    return n;
  }
  uint32_t done = 0;
  while (done < count) {
    const uint32_t wanted = count - done;
    const uint32_t offset = GetPos();
    // The part of the request that is made of whole blocks. At offset 0 with 4096-byte blocks, a
    // read of 10000 into aligned memory takes 8192 bytes directly and the last 1808 through the
    // buffer.
    const uint32_t direct = BlockRoundDown(wanted, mBlockSize);
    const bool aligned = reinterpret_cast<uintptr_t>(out + done) % mAlignment == 0;
    if (!mBufferSize || (direct && aligned && offset % mBlockSize == 0)) {
      // Straight into the caller's memory; the file pointer may stand behind the buffer.
      const uint32_t ask = mBufferSize ? direct : wanted;
      RealSeek(offset);
      const uint32_t n = RealRead(out + done, ask);
      done += n;
      mValid = 0;
      mCursor.Reset();
      mPosition = offset;
      // With the window dropped above, this sets position and cursor afresh for the bytes that
      // follow. A short read means the end of the file or an error and ends the loop.
      Seek(offset + n);
      if (n < ask) break;
      continue;
    }
    if (mValid == 0) {
      // Relies on the file standing at mPosition, where Seek left it when it dropped the window.
      // Code that moves the file pointer in between must put it back, as GetSize does.
      mValid = RealRead(mBuffer, mBufferSize);
      const uint32_t available = mValid > mCursor.GetOffset() ? mValid - mCursor.GetOffset() : 0;
      // At the end of the file: what the buffer holds up to the end is still copied below.
      if (available == 0) break;
    }
    const uint32_t n = mCursor.ClampToDataLeft(mValid, wanted);
    std::memcpy(out + done, mBuffer + mCursor.GetOffset(), n);
    done += n;
    // Once the window is used up, seeking to its end drops it and prepares the next. In a
    // 5000-byte file with a 4096-byte buffer, the last window holds 904 bytes; Seek(5000) returns
    // to 4096 with the cursor at 904, the refill again gives 904, nothing is available and the
    // loop ends.
    if (mCursor.UpdateOffset(mValid, n)) Seek(mPosition + mValid);
  }
  return done;
}

uint32_t FilePlatformBase::Write(const void* source, uint32_t count) {
  if (!IsOpen()) return 0;
  const uint32_t n = RealWrite(source, count);
  if (!Buffered()) mPosition += n;
  return n;
}

bool FilePlatformBase::IsDataBuffered(uint32_t offset, uint32_t count) const {
  // The sums are made in 64 bits because in 32 an offset of 0xFFFFFFF0 plus 0x20 would wrap to
  // 0x10 and seem to lie inside the window.
  return mValid != 0 && offset >= mPosition && uint64_t(offset) + count <= uint64_t(mPosition) + mValid;
}

void FilePlatformBase::TakeOver(FilePlatformBase& other) {
  if (this == &other) return;
  Close();
  mBuffer = other.mBuffer;
  mAllocation = other.mAllocation;
  mBufferSize = other.mBufferSize;
  mValid = other.mValid;
  mCursor = other.mCursor;
  mBlockSize = other.mBlockSize;
  mAlignment = other.mAlignment;
  mPosition = other.mPosition;
  mMode = other.mMode;
  // The allocation now belongs to this object, so the other forgets it before its Close, which
  // would otherwise free memory still in use here.
  other.mAllocation = nullptr;
  other.mBuffer = nullptr;
  other.Close();
}

// --- stdio platform ----------------------------------------------------------------------------

uint32_t FilePlatform::smTestBlockSize = 0;

// The stream has to be closed at this level, since by the time the base destructor runs this part
// of the object is gone.
FilePlatform::~FilePlatform() { Close(); }

bool FilePlatform::Open(const char* name, uint8_t mode, uint32_t bufferSize, uint32_t blockSize,
                        uint32_t alignment) {
  Close();
  const uint8_t rwc = mode & (kRead | kWrite | kCreate);
  const char* fopenMode = nullptr;
  // kCreate decides whether the file is made anew or emptied, and kRead adds the "+" to it.
  // Without kCreate the file must exist, and kWrite alone matches none of the cases, so the open
  // fails.
  if (rwc == kRead) fopenMode = "rb";
  if (rwc == (kRead | kWrite)) fopenMode = "rb+";
  if ((rwc & (kCreate | kRead)) == kCreate) fopenMode = "wb";
  if ((rwc & (kCreate | kRead)) == (kCreate | kRead)) fopenMode = "wb+";
  if (!fopenMode || !name) return false;
  std::FILE* stream = std::fopen(name, fopenMode);
  if (!stream) return false;
  if (!(mode & (kWrite | kCreate))) {
    uint32_t volumeBlock = smTestBlockSize;
    struct stat info {};
    if (!volumeBlock && fstat(fileno(stream), &info) == 0 && info.st_blksize > 0) {
      volumeBlock = uint32_t(info.st_blksize);
    }
    // For files opened only to read, the volume's block size replaces the caller's, and the other
    // sizes grow to whole blocks: with 4096, a buffer of 6000 becomes 8192 and an alignment of 32
    // becomes 4096. A buffer size of 0 stays 0, which means no buffer.
    if (volumeBlock) {
      blockSize = volumeBlock;
      bufferSize = BlockRoundUp(bufferSize, volumeBlock);
      alignment = BlockRoundUp(alignment ? alignment : 1, volumeBlock);
    }
  }
  if (!FilePlatformBase::Open(name, mode, bufferSize, blockSize, (mode & kRead) ? alignment : 1)) {
    // mStream is not set yet, so Close would not find this stream; it is closed here.
    std::fclose(stream);
    return false;
  }
  mStream = stream;
  return true;
}

void FilePlatform::Close() {
  if (mStream) std::fclose(mStream);
  mStream = nullptr;
  FilePlatformBase::Close();
}

uint32_t FilePlatform::GetSize() {
  if (!mStream) return 0;
  // The position is saved and put back because buffered reads count on where the file stands. If
  // it cannot be told, the file goes back to its start.
  const long here = std::ftell(mStream);
  std::fseek(mStream, 0, SEEK_END);
  const long size = std::ftell(mStream);
  std::fseek(mStream, here < 0 ? 0 : here, SEEK_SET);
  return size < 0 ? 0 : uint32_t(size);
}

bool FilePlatform::RealSeek(uint32_t offset) {
  return mStream && std::fseek(mStream, long(offset), SEEK_SET) == 0;
}
uint32_t FilePlatform::RealRead(void* destination, uint32_t count) {
  return mStream ? uint32_t(std::fread(destination, 1, count, mStream)) : 0;
}
uint32_t FilePlatform::RealWrite(const void* source, uint32_t count) {
  return mStream ? uint32_t(std::fwrite(source, 1, count, mStream)) : 0;
}

void FilePlatform::TakeOver(FilePlatform& other) {
  if (this == &other) return;
  Close();
  FilePlatformBase::TakeOver(other);
  mStream = other.mStream;
  other.mStream = nullptr;
}

// --- Files with requests -----------------------------------------------------------------------

std::atomic<bool> File::smFileSystemOpen{false};
bool File::smImmediate = false;

File::~File() {
  // The file leaves the queue before it is torn down, so the file thread can no longer find it in
  // the list.
  Dequeue();
  Close();
}

File& File::operator=(File&& other) {
  if (this == &other) return *this;
  // A request still queued on the other file is unlinked and not queued again here, and its
  // callback is not called. The priority in mLink.key moves over, but the link itself does not.
  other.Dequeue();
  FilePlatform::TakeOver(other);
  mCallback = other.mCallback;
  mUser = other.mUser;
  mRequestPosition = other.mRequestPosition;
  mKind = other.mKind;
  mNameHash = other.mNameHash;
  mLink.key = other.mLink.key;
  mOpenMode = other.mOpenMode;
  mOpenBufferSize = other.mOpenBufferSize;
  mOpenBlockSize = other.mOpenBlockSize;
  mOpenAlignment = other.mOpenAlignment;
  other.mNameHash = 0;
  other.mKind = kNone;
  return *this;
}

void File::Dequeue() {
  // Before SystemOpen and after SystemClose the lock does not exist, so it cannot be waited on and
  // the link is removed without it.
  if (!gQueuedFileOpListLock.IsValid()) {
    ListSorted::Remove(mLink);
    return;
  }
  QueueLock lock;
  ListSorted::Remove(mLink);
}

void File::Open(const char* name, uint8_t mode, uint32_t bufferSize, uint32_t blockSize, uint32_t alignment) {
  // The name travels in the buffer field and CompleteFileOp reads it back as const. An open is
  // never queued: it runs in the caller's thread, so the callback has been called by the time this
  // returns.
  mRequestBuffer = const_cast<char*>(name);
  mOpenMode = mode;
  mOpenBufferSize = bufferSize;
  mOpenBlockSize = blockSize;
  mOpenAlignment = alignment;
  mKind = kOpenRequest;
  CompleteFileOp();
}

void File::Read(void* destination, uint32_t count) {
  mRequestBuffer = destination;
  mRequestCount = count;
  mKind = kReadRequest;
  if (smImmediate || IsDataBuffered(mRequestPosition, count) || !smFileSystemOpen) {
    // No thread to serve it (tests, or before the file system opened): served here.
    CompleteFileOp();
    return;
  }
  {
    QueueLock lock;
    mLink.file = this;
    gQueuedFileOpList.Insert(mLink);
  }
  // Signalled after the link is in the list and the lock is free, so the thread that wakes can
  // find the request.
  gQueuedCommands.Signal();
}

void File::Close() {
  FilePlatform::Close();
  mNameHash = 0;
}

void File::CompleteFileOp() {
  bool success = false;
  if (mKind == kReadRequest) {
    Seek(mRequestPosition);
    // Named with its class because plain Read would start another request. A short read fails but
    // still counts: with 6000 asked and 5000 read, the position moves on by 5000 and mRequestCount
    // tells the callback 5000.
    const uint32_t n = FilePlatformBase::Read(mRequestBuffer, mRequestCount);
    mRequestPosition += n;
    success = n == mRequestCount;
    mRequestCount = n;
  } else if (mKind == kOpenRequest) {
    const char* name = static_cast<const char*>(mRequestBuffer);
    success = FilePlatform::Open(name, mOpenMode, mOpenBufferSize, mOpenBlockSize, mOpenAlignment);
    mNameHash = success ? VekHash(name).Get() : 0;
  }
  // Cleared before the callback, so that a request started from inside the callback keeps its own
  // kind.
  mKind = kNone;
  // The callback is the last touch of the file: once it reports, the owner may start the next
  // request from another thread, and that request's fields are its own.
  if (mCallback) mCallback(this, mUser, success);
}

uint32_t File::FileThread(void* startSemaphore) {
  // The semaphore lives on the stack of SystemOpen, which waits for this signal before it returns;
  // it must not be touched after this line.
  static_cast<Semaphore*>(startSemaphore)->Signal();
  while (!gExitFileThread.load()) {
    gQueuedCommands.Wait();
    if (gExitFileThread.load()) break;
    File* file = nullptr;
    {
      QueueLock lock;
      // The list can be empty after a wake, because Dequeue removes a request without taking back
      // its count from gQueuedCommands. The file stays null then and the thread waits again.
      if (ListSorted::Node* first = gQueuedFileOpList.IsEmpty() ? nullptr : gQueuedFileOpList.GetFirst()) {
        file = static_cast<QueueLink*>(first)->file;
        ListSorted::Remove(*first);
      }
    }
    // Runs after the lock is released, so the callback can queue the next read without waiting on
    // a lock its own thread holds.
    if (file) file->CompleteFileOp();
  }
  return 0;
}

bool File::SystemOpen(uint32_t priority) {
  if (smFileSystemOpen) return true;
  gQueuedFileOpList.SetFlags(ListSorted::kSorted);
  gExitFileThread = false;
  if (!gQueuedCommands.Create(0, 0x7FFFFFFF) || !gQueuedFileOpListLock.Create(1, 1)) {
    gQueuedCommands.Destroy();
    gQueuedFileOpListLock.Destroy();
    return false;
  }
  if (!smImmediate) {
    gFileThread = std::make_unique<Thread>(&File::FileThread, priority, 4096);
    Semaphore started;
    if (!started.Create(0, 1) || !gFileThread->Start(&started)) {
      gFileThread.reset();
      gQueuedCommands.Destroy();
      gQueuedFileOpListLock.Destroy();
      return false;
    }
    started.Wait();
    ++gThreadStarts;
  }
  // Set last, so Read starts to queue only when the semaphores exist and the thread, if one is
  // used, is running.
  smFileSystemOpen = true;
  return true;
}

void File::SystemClose() {
  if (!smFileSystemOpen) return;
  // Requests still queued fail now, before the thread goes, so no completion comes later.
  gQueuedFileOpListLock.Wait();
  // Both flags change under the queue lock. With smFileSystemOpen false, a read started by one of
  // the callbacks below is served at once and does not join the queue being emptied.
  gExitFileThread = true;
  smFileSystemOpen = false;
  for (;;) {
    if (gQueuedFileOpList.IsEmpty()) break;
    ListSorted::Node* first = gQueuedFileOpList.GetFirst();
    File* file = static_cast<QueueLink*>(first)->file;
    ListSorted::Remove(*first);
    // The lock is let go around the callback, which may destroy the file or dequeue it and so
    // needs the lock itself. The list is looked at afresh on the next round.
    gQueuedFileOpListLock.Signal();
    file->mKind = kNone;
    file->mRequestCount = 0;
    if (file->mCallback) file->mCallback(file, file->mUser, false);
    gQueuedFileOpListLock.Wait();
  }
  gQueuedFileOpListLock.Signal();
  // Wakes a thread that is waiting with no request left, so it sees the exit flag. The join must
  // come before the semaphores are destroyed, since the thread uses them until it returns.
  gQueuedCommands.Signal();
  if (gFileThread) gFileThread->Join();
  gFileThread.reset();
  gQueuedCommands.Destroy();
  gQueuedFileOpListLock.Destroy();
}

namespace {
// An exit that skips the engine's close: the thread is told to leave before the
// statics it waits on go, so the exit never waits on it forever.
struct FileSystemExit {
  // Statics of one source file are destroyed in reverse order of their construction, so this
  // object has to stay below the thread, the semaphores and the list. After a normal close
  // SystemClose returns at once.
  ~FileSystemExit() { File::SystemClose(); }
} gFileSystemExit;
}  // namespace

bool File::IsThreadRunningForTest() { return gFileThread && gFileThread->IsStarted(); }
uint32_t File::GetThreadStartsForTest() { return gThreadStarts; }

}  // namespace Snd
