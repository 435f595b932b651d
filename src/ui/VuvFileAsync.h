#pragma once
// VuvFileAsync: a sound-engine file whose operations the caller polls for: Read starts a read
// (served at once when the file's buffer holds it, else by the sound engine's file thread) and
// FileOperationComplete turns true once it is done. The thread writes the result and the byte
// count before it stores the complete flag (release), and the caller reads the flag first
// (acquire), so a caller that sees the flag sees the rest. Main thread, but for the completion.

#include <atomic>
#include <cstdint>

#include "sound/snd/SndFile.h"

class VuvFileAsync : public Snd::File {
 public:
  VuvFileAsync();
  ~VuvFileAsync() override;

  // Opens for reading with the read priority 1 - rank / 2^32 (rank 0 the highest, 0xFFFFFFFF
  // the lowest). The open itself completes at once. False when the file cannot be opened.
  bool Open(const char* name, uint32_t priorityRank, bool buffered);
  // Starts a read of size bytes at the read position into dest, which must stay valid until
  // the read completes.
  void Read(void* dest, uint32_t size);
  void Seek(uint32_t position) { SetRequestPosition(position); }
  uint32_t GetPos() const { return GetRequestPosition(); }
  void Close();

  bool FileOperationComplete() const { return mComplete.load(std::memory_order_acquire); }
  // Of the last completed operation: whether it did all it was asked, and the bytes a read
  // transferred.
  bool GetResult() const { return mResult; }
  uint32_t GetTransferred() const { return mTransferred; }
  // Waits (yielding) until the operation in flight completes or the time (in microseconds)
  // runs out; false on a time-out.
  bool WaitComplete(uint64_t microseconds) const;

  static void FileOpComplete(Snd::File* file, void* data, bool success);

 private:
  std::atomic<bool> mComplete{true};
  bool mResult = false;
  uint32_t mTransferred = 0;
};
