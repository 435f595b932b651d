#pragma once
// Sound files and the one file thread that serves their reads.
//  - FilePlatformBase: a block-aligned read buffer over three primitives (seek, read, write).
//    Files opened for write or create are unbuffered.
//  - FilePlatform: those primitives over a C library stream. The block size of a read-only
//    file is the file system's preferred block size of the open file (st_blksize; tests may
//    set it), and its buffer and alignment are rounded up to it.
//  - File: a file with a completion callback. Open completes at once on the caller's thread;
//    a read completes at once when its data is in the file's buffer, else the file thread
//    serves it later, highest priority first (equal priorities in queue order), and runs the
//    callback there. A file has at most one request outstanding.
//
// SystemOpen starts the file thread; SystemClose fails every request still queued (callback
// with success false, on the caller's thread) and then joins the thread, so no completion can
// reach a file or source after it. A file that is destroyed while queued leaves the queue.
// Tests may make requests complete on the caller's thread at once (no thread is started).

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "sound/snd/SndList.h"
#include "sound/snd/SndStreamPacket.h"

namespace Snd {

class FilePlatformBase {
 public:
  enum : uint8_t { kRead = 0x1, kWrite = 0x2, kCreate = 0x4, kOpen = 0x8 };

  FilePlatformBase() = default;
  virtual ~FilePlatformBase();
  FilePlatformBase(const FilePlatformBase&) = delete;
  FilePlatformBase& operator=(const FilePlatformBase&) = delete;

  // Sets up the buffer (read-only files with a buffer size above 0) and the mode; opens no
  // file itself. False when the buffer cannot be allocated.
  bool Open(const char* name, uint8_t mode, uint32_t bufferSize, uint32_t blockSize, uint32_t alignment);
  void Close();
  bool IsOpen() const { return mMode & kOpen; }
  // File offset of the next byte read.
  uint32_t GetPos() const { return mPosition + mCursor.GetOffset(); }
  void Seek(uint32_t offset);
  // Bytes read: every byte up to the end of the file when the read meets it.
  uint32_t Read(void* destination, uint32_t count);
  uint32_t Write(const void* source, uint32_t count);
  bool IsDataBuffered(uint32_t offset, uint32_t count) const;

  uint32_t GetBufferSize() const { return mBufferSize; }
  uint32_t GetBlockSize() const { return mBlockSize; }
  uint32_t GetAlignment() const { return mAlignment; }
  uint8_t GetMode() const { return mMode; }

 protected:
  virtual bool RealSeek(uint32_t offset) = 0;
  virtual uint32_t RealRead(void* destination, uint32_t count) = 0;
  virtual uint32_t RealWrite(const void* source, uint32_t count) = 0;
  // Takes over every field of `other`, which is left closed without a buffer.
  void TakeOver(FilePlatformBase& other);

 private:
  bool Buffered() const { return !(mMode & (kWrite | kCreate)); }

  uint8_t* mBuffer = nullptr;
  void* mAllocation = nullptr;
  uint32_t mBufferSize = 0;
  uint32_t mValid = 0;
  StreamPacketIOLite mCursor;  // read offset within the buffer
  uint32_t mBlockSize = 0;
  uint32_t mAlignment = 1;
  uint32_t mPosition = 0;  // file offset of the buffer's first byte (unbuffered: of the next byte)
  uint8_t mMode = 0;
};

class FilePlatform : public FilePlatformBase {
 public:
  FilePlatform() = default;
  ~FilePlatform() override;

  bool Open(const char* name, uint8_t mode, uint32_t bufferSize, uint32_t blockSize, uint32_t alignment);
  void Close();
  // Bytes in the file; 0 when closed.
  uint32_t GetSize();

  // Tests only: the block size read-only files see instead of st_blksize (0: the real one).
  static void SetVolumeBlockSizeForTest(uint32_t bytes) { smTestBlockSize = bytes; }

 protected:
  bool RealSeek(uint32_t offset) override;
  uint32_t RealRead(void* destination, uint32_t count) override;
  uint32_t RealWrite(const void* source, uint32_t count) override;
  void TakeOver(FilePlatform& other);

 private:
  std::FILE* mStream = nullptr;
  static uint32_t smTestBlockSize;
};

class File : public FilePlatform {
 public:
  using Callback = void (*)(File* file, void* user, bool success);
  enum Kind : int32_t { kNone = 0, kOpenRequest = 1, kReadRequest = 2 };

  File() = default;
  File(Callback callback, void* user) : mCallback(callback), mUser(user) {}
  ~File() override;
  // Takes over the other file (its platform part is left closed).
  File& operator=(File&& other);

  void SetCallback(Callback callback, void* user) {
    mCallback = callback;
    mUser = user;
  }
  // Completes at once: the callback runs before Open returns.
  void Open(const char* name, uint8_t mode, uint32_t bufferSize, uint32_t blockSize, uint32_t alignment);
  // Reads count bytes at the request position into destination: at once when buffered, else
  // by the file thread.
  void Read(void* destination, uint32_t count);
  void Close();

  void SetPriority(float priority) { mLink.key = priority; }
  float GetPriority() const { return mLink.key; }
  void SetRequestPosition(uint32_t position) { mRequestPosition = position; }
  uint32_t GetRequestPosition() const { return mRequestPosition; }
  // Of the last read, from its callback until the next request: the bytes it transferred.
  uint32_t GetRequestCount() const { return mRequestCount; }
  uint32_t GetNameHash() const { return mNameHash; }
  bool IsQueued() const { return mLink.IsAttached(); }

  // Runs the pending request and its callback.
  void CompleteFileOp();

  static bool SystemOpen(uint32_t priority);
  static void SystemClose();
  static bool IsSystemOpen() { return smFileSystemOpen; }
  // Tests only: requests complete on the caller's thread at once; SystemOpen starts no thread.
  static void SetImmediateForTest(bool immediate) { smImmediate = immediate; }
  static bool IsThreadRunningForTest();
  // Tests only: file threads started since the program began.
  static uint32_t GetThreadStartsForTest();

 private:
  struct QueueLink : ListSorted::Node {
    File* file = nullptr;
  };
  static uint32_t FileThread(void* startSemaphore);
  void Dequeue();

  Callback mCallback = nullptr;
  void* mUser = nullptr;
  uint32_t mRequestPosition = 0;
  void* mRequestBuffer = nullptr;
  uint32_t mRequestCount = 0;
  Kind mKind = kNone;
  uint32_t mNameHash = 0;
  QueueLink mLink;  // key: the priority
  uint8_t mOpenMode = 0;
  uint32_t mOpenBufferSize = 0;
  uint32_t mOpenBlockSize = 0;
  uint32_t mOpenAlignment = 0;

  static std::atomic<bool> smFileSystemOpen;
  static bool smImmediate;
};

}  // namespace Snd
