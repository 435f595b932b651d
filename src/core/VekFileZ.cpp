/*
 * Records a stream of small values as deflated records and reads it back. Values gather in a
 * payload; a full payload is compressed, prefixed with its length and cut into fixed-size blocks
 * for the file. Reading reverses this one record at a time. A value lies whole within one record,
 * so reads must respect the boundaries the writes made. The last payload and block reach the file
 * only on closing.
 */
#include "core/VekFileZ.h"

#include <cstring>

#include "core/ByteReader.h"
#include "core/VekCompression.h"
#include "core/VekError.h"

namespace {

// Deflate at level 1 never grows 2,048 bytes past zlib's bound of 2,061, well inside the
// largest valid length.
constexpr int kCompressedCapacity = VekFileZ::kMaxRecordLength;

}  // namespace

VekFileZ::~VekFileZ() { Close(); }

bool VekFileZ::Open(const char* path, bool read) {
  // Closing comes before mPath changes, so a warning from the final flush still names the old
  // file.
  Close();
  if (!path) return false;
  // Writing truncates ("wb"): opening an older, longer recording for update would leave its
  // tail after the new records.
  mFile = std::fopen(path, read ? "rb" : "wb");
  if (!mFile) return false;
  mPath = path;
  mRead = read;
  mWriteFailed = false;
  mPayloadPos = 0;
  // A limit of 0 makes the first read load a record; when writing, the limit is the room in the
  // payload.
  mPayloadLimit = read ? 0 : kPayloadSize;
  mOutputPos = 0;
  return true;
}

void VekFileZ::WriteData(const void* data, int n) {
  if (!mFile || mRead) return;
  // An installed assert hook may return, so the range is tested again below.
  VEK_ASSERT(n >= 0 && n <= kPayloadSize);
  // Nothing to write: a zero-length write may come without a buffer, which memcpy must not see.
  if (n <= 0 || n > kPayloadSize || !data) return;
  // With 2,040 of 2,048 bytes used, a 12-byte value ends the record at 2,040 and starts the next
  // one.
  if (n > mPayloadLimit - mPayloadPos) WriteRecord();
  std::memcpy(mPayload + mPayloadPos, data, static_cast<size_t>(n));
  mPayloadPos += n;
}

void VekFileZ::WriteRecord() {
  char compressed[kCompressedCapacity];
  // Passes the buffer's capacity in and takes the compressed length out.
  int size = kCompressedCapacity;
  VekCompression::Deflate(reinterpret_cast<const char*>(mPayload), mPayloadPos, compressed, size);
  VEK_ASSERT(size >= 0 && size <= kMaxRecordLength);
  if (size < 0) size = 0;  // only reachable when zlib cannot allocate: the file ends here
  // High byte first, as ReadRecord expects: a size of 300 is stored as 1, 44.
  const uint8_t length[kLengthFieldSize] = {uint8_t(size >> 8), uint8_t(size & 0xFF)};
  AppendOutput(length, kLengthFieldSize);
  AppendOutput(reinterpret_cast<const uint8_t*>(compressed), size);
  mPayloadPos = 0;
}

// A record, or even its length field, may cross blocks. Writing a block as soon as it fills leaves
// room for at least one byte on each pass, so the loop advances.
void VekFileZ::AppendOutput(const uint8_t* bytes, int n) {
  while (n > 0) {
    int room = kBlockSize - mOutputPos;
    int take = n < room ? n : room;
    std::memcpy(mOutput + mOutputPos, bytes, static_cast<size_t>(take));
    mOutputPos += take;
    bytes += take;
    n -= take;
    if (mOutputPos == kBlockSize) WriteBlock();
  }
}

void VekFileZ::WriteBlock() {
  if (std::fwrite(mOutput, 1, kBlockSize, mFile) != static_cast<size_t>(kBlockSize) && !mWriteFailed) {
    mWriteFailed = true;
    VEK_WARN("cannot write the record file %s", mPath.c_str());
  }
  // The block is dropped even after a failed write, so that appending can go on; the warning comes
  // once per opened file.
  mOutputPos = 0;
}

void VekFileZ::Close() {
  if (!mFile) return;
  if (!mRead) {
    // If nothing was written, this still stores a record, with an empty payload.
    WriteRecord();
    if (mOutputPos > 0) {
      // Zero filler: a reader meets a length of 0 after the last record and stops there.
      std::memset(mOutput + mOutputPos, 0, static_cast<size_t>(kBlockSize - mOutputPos));
      WriteBlock();
    }
  }
  std::fclose(mFile);
  mFile = nullptr;
  mPayloadPos = 0;
  mPayloadLimit = 0;
  mOutputPos = 0;
}

// On failure the caller's buffer is left untouched.
bool VekFileZ::ReadData(void* data, int n) {
  if (!mFile || !mRead) return false;
  VEK_ASSERT(n >= 0 && n <= kPayloadSize);
  if (n < 0 || n > kPayloadSize || (n > 0 && !data)) return false;

  int available = mPayloadLimit - mPayloadPos;
  if (n > available) {
    if (available != 0) {
      VEK_WARN("record file %s: a value of %d bytes straddles a record (%d bytes left)",
               mPath.c_str(), n, available);
      RunOut();
      return false;
    }
    RecordStatus status = ReadRecord();
    if (status == RecordStatus::kRead && n > mPayloadLimit && mPayloadLimit > 0) {
      VEK_WARN("record file %s: a value of %d bytes is longer than its record (%d bytes)",
               mPath.c_str(), n, mPayloadLimit);
      status = RecordStatus::kBad;
    }
    // An empty record also ends here, without a warning, because its limit is 0.
    if (status != RecordStatus::kRead || n > mPayloadLimit) {
      RunOut();
      return false;
    }
  }
  if (n > 0) std::memcpy(data, mPayload + mPayloadPos, static_cast<size_t>(n));
  mPayloadPos += n;
  return true;
}

VekFileZ::RecordStatus VekFileZ::ReadRecord() {
  uint8_t field[kLengthFieldSize];
  size_t got = std::fread(field, 1, sizeof field, mFile);
  // No bytes at all is a normal end: the last record may have filled its block exactly, leaving no
  // filler.
  if (got == 0) return RecordStatus::kEnd;
  ByteReader lengthReader(field, got);
  int length = static_cast<int16_t>(lengthReader.U16BE());
  if (lengthReader.Failed()) {
    VEK_WARN("record file %s: truncated record length", mPath.c_str());
    return RecordStatus::kBad;
  }
  if (length == 0) return RecordStatus::kEnd;  // the filler after the last record
  // Checked before the read below, whose buffer holds kMaxRecordLength bytes. Length bytes 255,
  // 255 become -1 and are refused.
  if (length < 0 || length > kMaxRecordLength) {
    VEK_WARN("record file %s: bad record length %d", mPath.c_str(), length);
    return RecordStatus::kBad;
  }

  uint8_t compressed[kMaxRecordLength];
  got = std::fread(compressed, 1, static_cast<size_t>(length), mFile);
  ByteReader recordReader(compressed, got);
  std::span<const uint8_t> stream = recordReader.Span(static_cast<size_t>(length));
  if (recordReader.Failed()) {
    VEK_WARN("record file %s: truncated record (%d of %d bytes)", mPath.c_str(), int(got), length);
    return RecordStatus::kBad;
  }
  int size = kPayloadSize;
  VekCompression::Inflate(reinterpret_cast<const char*>(stream.data()), length,
                          reinterpret_cast<char*>(mPayload), size);
  if (size < 0) {
    VEK_WARN("record file %s: damaged record of %d bytes", mPath.c_str(), length);
    return RecordStatus::kBad;
  }
  mPayloadPos = 0;
  mPayloadLimit = size;
  return RecordStatus::kRead;
}

// With mFile null, later reads return false at once, so a damaged file warns only once.
void VekFileZ::RunOut() {
  VekTraceP("no more data in VekFileZ\n");
  std::fclose(mFile);
  mFile = nullptr;
  mPayloadPos = 0;
  mPayloadLimit = 0;
}
