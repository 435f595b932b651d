#pragma once
// VekFileZ: a block-compressed record file, the storage of journals and value checks.
//
// Layout: a sequence of records, each a 16-bit signed length (most significant byte first,
// valid 0 to 2,560) followed by that many bytes of one zlib stream whose inflated content,
// the record's payload, is at most 2,048 bytes. Records are packed back to back into
// 2,048-byte blocks and the file is written a whole block at a time, so a record, even its
// length field, may straddle two blocks and the file size is a multiple of 2,048; the bytes
// after the last record are zero filler (a length of 0 reads as the end of the data).
//
// The payload is the concatenation of the values written, in this machine's byte order, with
// no framing of its own. The writer never lets a value straddle two records: a value that
// does not fit in the pending payload flushes it as a record first. The reader takes values
// back in the same sizes; asking for more than the current record still holds, a damaged
// record or the end of the file end the data: the file closes and the caller's buffer is
// left unchanged.
//
// Writing truncates an existing file, so a shorter recording never keeps an older one's
// tail. One VekFileZ belongs to the main thread.

#include <cstdint>
#include <cstdio>
#include <string>

class VekFileZ {
 public:
  static constexpr int kBlockSize = 2048;          // output block, unit of every file write
  static constexpr int kPayloadSize = 2048;        // most payload bytes in one record
  static constexpr int kMaxRecordLength = 2560;    // largest valid length field
  static constexpr int kLengthFieldSize = 2;

  VekFileZ() = default;
  ~VekFileZ();  // closes as Close() does
  VekFileZ(const VekFileZ&) = delete;
  VekFileZ& operator=(const VekFileZ&) = delete;

  // Opens path for reading, or creates (truncating) it for writing. Closes a file that was
  // open first. False when the file cannot be opened.
  bool Open(const char* path, bool read);
  bool IsOpen() const { return mFile != nullptr; }
  bool IsReading() const { return mRead; }
  // The path of the file last opened.
  const std::string& Path() const { return mPath; }

  // Appends n bytes (0 to 2,048) to the payload; nothing when not open for writing.
  void WriteData(const void* data, int n);

  // Takes the next n bytes (0 to 2,048) of the payload. False when the data has run out:
  // then the file is closed and data is not touched.
  bool ReadData(void* data, int n);

  // Writing: flushes the pending payload as a record (an empty one when nothing is
  // pending) and writes the last block in full. Then closes the file.
  void Close();

 private:
  enum class RecordStatus { kRead, kEnd, kBad };

  void WriteRecord();
  void AppendOutput(const uint8_t* bytes, int n);
  void WriteBlock();
  RecordStatus ReadRecord();
  void RunOut();

  std::FILE* mFile = nullptr;
  std::string mPath;  // for warnings
  bool mRead = false;
  bool mWriteFailed = false;  // warned once per file
  int mPayloadPos = 0;
  int mPayloadLimit = 0;  // reading: the current record's payload size
  int mOutputPos = 0;
  uint8_t mPayload[kPayloadSize];
  uint8_t mOutput[kBlockSize];
};
