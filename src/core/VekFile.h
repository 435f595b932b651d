#pragma once
// VekFile: the base library's file. Opens for reading (synchronously, or asynchronously so
// that a loading screen keeps running while the program waits), or creates for writing;
// reads and writes bytes and little-endian numbers, seeks and aligns.
//
// A short read (past the end of the file) delivers zeros for the missing bytes and sets the
// failed flag, which stays set until the file is closed. Positions and sizes are in bytes.
// One VekFile belongs to one thread (the main thread); the asynchronous mode hands the
// actual reads to the core library's file worker thread and waits for them, calling the
// block callback (at least once per read) so that the caller's display keeps running.
// Files opened for reading are read through a 128 KiB buffer of their own; an asynchronous
// read the buffer already holds completes at once and calls the block callback exactly once.
// Files opened for reading refuse writes (the failed flag is set). Only one asynchronous
// operation is outstanding at a time.

#include <cstdint>
#include <cstdio>
#include <memory>

class VekFile {
 public:
  enum SeekType : int {
    kSeekCurrent = 0,  // position + offset
    kSeekStart = 1,    // offset
    kSeekEnd = 2,      // size - offset (counted backwards from the end)
  };

  using BlockCallback = void (*)();

  VekFile();
  ~VekFile();  // closes a file that is still open
  VekFile(const VekFile&) = delete;
  VekFile& operator=(const VekFile&) = delete;

  // Opens an existing file for reading; asynchronously, the open itself runs on the worker
  // too. A path missing as written is looked up case-insensitively, component by component
  // (VekPath::ResolveCase). False (and closed) on failure.
  bool Open(const char* path, bool asynchronous = false);
  // Creates or truncates the file and opens it for reading and writing. False on failure.
  bool OpenCreate(const char* path, bool unused = false);
  // Closes the file. False when a write to it failed, now or before (a full disk): what was
  // written cannot be trusted whole.
  bool Close();
  bool IsOpen() const { return mOpen; }
  bool IsAsynchronous() const { return mAsync; }
  // True once a read went past the end of the file or a write failed.
  bool Failed() const { return mFailed; }
  // True once a chunk of the file (core/VekFileChunk.h) claimed more bytes than its parent
  // holds, wherever the walk that met it ran: the file cannot be read whole. Cleared by Open.
  bool HasDamagedChunk() const { return mDamagedChunk; }
  void MarkDamagedChunk() { mDamagedChunk = true; }

  static bool Exists(const char* path);

  uint32_t GetSize() const;  // 0 without a file
  uint32_t Tell() const;
  void Seek(int32_t offset, SeekType origin);
  void SeekAlign(uint32_t n);  // n is a power of two

  uint8_t Read8();
  uint32_t Read32();  // little-endian
  // Reads n bytes; missing bytes at the end of the file read as zeros. Returns the bytes
  // actually read.
  uint32_t ReadData(void* buffer, uint32_t n);

  void Write8(uint8_t value);
  void Write16(uint16_t value);  // little-endian
  void WriteData(const void* buffer, uint32_t n);
  void WriteString(const char* text);  // without the terminating NUL
  // Hands what was written so far to the system. False (and the failed flag set) when it
  // could not take it.
  bool Flush();

  // The function called while waiting for an asynchronous operation (null for none).
  // Called on the thread that waits (the main thread); set it from that thread.
  static void SetBlockCallback(BlockCallback callback);
  static bool HasBlockCallback();

  static constexpr uint32_t kReadBufferSize = 0x20000;

 private:
  uint32_t ReadRaw(void* buffer, uint32_t n);
  uint32_t ReadBuffered(void* buffer, uint32_t n);

  bool mOpen = false;
  bool mAsync = false;
  bool mFailed = false;
  bool mDamagedChunk = false;
  bool mLastWasWrite = false;  // synchronous mode: the stream's last operation
  std::FILE* mFile = nullptr;
  uint32_t mPosition = 0;  // tracked position, so Tell needs no system call
  uint32_t mSize = 0;      // size at open; grows with writes past it
  // Files opened for reading (either mode): the bytes of [mBufferStart, mBufferStart +
  // mBufferLength), read at explicit positions, so seeking costs nothing.
  std::unique_ptr<uint8_t[]> mBuffer;
  uint32_t mBufferStart = 0;
  uint32_t mBufferLength = 0;
};
