#include "core/VekFileZ.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/VekCompression.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One record as it lies in the file.
struct Record {
  size_t offset;   // of the length field
  int length;      // compressed bytes
  Bytes payload;   // inflated
};

// The file's framing, read independently of VekFileZ's reader: records up to the first
// zero length (the filler) or the end of the file. Fails the test on a malformed record.
std::vector<Record> ParseRecords(const Bytes& file) {
  std::vector<Record> records;
  ByteReader reader(file.data(), file.size());
  while (reader.Remaining() >= 2) {
    size_t offset = reader.Position();
    int length = static_cast<int16_t>(reader.U16BE());
    if (length == 0 && !records.empty()) break;
    EXPECT_GT(length, 0) << "at " << offset;
    EXPECT_LE(length, VekFileZ::kMaxRecordLength) << "at " << offset;
    std::span<const uint8_t> stream = reader.Span(static_cast<size_t>(length));
    EXPECT_FALSE(reader.Failed()) << "record at " << offset << " runs past the end";
    if (reader.Failed() || length <= 0) break;
    Bytes payload(VekFileZ::kPayloadSize);
    int size = static_cast<int>(payload.size());
    VekCompression::Inflate(reinterpret_cast<const char*>(stream.data()), length,
                            reinterpret_cast<char*>(payload.data()), size);
    EXPECT_GE(size, 0) << "record at " << offset << " does not inflate";
    payload.resize(size < 0 ? 0 : static_cast<size_t>(size));
    records.push_back({offset, length, payload});
  }
  return records;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(gen());
  return bytes;
}

// Bytes that compress well: a short repeating text.
Bytes PatternBytes(size_t n, uint8_t salt) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>("record"[i % 6] + salt);
  return bytes;
}

int CompressedSize(const uint8_t* data, int n) {
  char out[VekFileZ::kMaxRecordLength];
  int size = sizeof out;
  VekCompression::Deflate(reinterpret_cast<const char*>(data), n, out, size);
  return size;
}

class CoreRecordFile : public ::testing::Test {
 protected:
  // Writes each value in turn and closes the file.
  void WriteValues(const std::vector<Bytes>& values) {
    VekFileZ file;
    ASSERT_TRUE(file.Open(mPath.c_str(), false));
    for (const Bytes& v : values) file.WriteData(v.data(), static_cast<int>(v.size()));
    file.Close();
  }

  // Reads the values back in the same sizes; returns how many came back equal.
  size_t ReadValues(const std::vector<Bytes>& values) {
    VekFileZ file;
    EXPECT_TRUE(file.Open(mPath.c_str(), true));
    size_t good = 0;
    for (const Bytes& v : values) {
      Bytes got(v.size(), 0xEE);
      if (!file.ReadData(got.data(), static_cast<int>(got.size()))) {
        EXPECT_EQ(got, Bytes(v.size(), 0xEE)) << "a failed read touched the buffer";
        EXPECT_FALSE(file.IsOpen());
        break;
      }
      EXPECT_EQ(got, v) << "value " << good;
      ++good;
    }
    return good;
  }

  static Bytes Concatenate(const std::vector<Bytes>& values) {
    Bytes all;
    for (const Bytes& v : values) all.insert(all.end(), v.begin(), v.end());
    return all;
  }
  static Bytes Concatenate(const std::vector<Record>& records) {
    Bytes all;
    for (const Record& r : records) all.insert(all.end(), r.payload.begin(), r.payload.end());
    return all;
  }

  TempFolder mFolder;
  std::string mPath = mFolder.File("records.dat");
};

TEST_F(CoreRecordFile, ValueThatDoesNotFitFlushesThePendingPayload) {
  std::vector<Bytes> values = {PatternBytes(1000, 0), PatternBytes(1000, 1), PatternBytes(1000, 2)};
  WriteValues(values);

  Bytes file = ReadFile(mPath);
  EXPECT_EQ(file.size(), 2048u);  // both records compress into one block
  std::vector<Record> records = ParseRecords(file);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].payload.size(), 2000u);  // flushed when the third value came
  EXPECT_EQ(records[1].payload.size(), 1000u);  // flushed by Close
  EXPECT_EQ(Concatenate(records), Concatenate(values));
  EXPECT_EQ(ReadValues(values), values.size());
}

TEST_F(CoreRecordFile, CloseWithNothingPendingWritesAnEmptyRecord) {
  WriteValues({});
  Bytes file = ReadFile(mPath);
  EXPECT_EQ(file.size(), 2048u);
  std::vector<Record> records = ParseRecords(file);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].payload.empty());

  // Reading anything is the end of the data, which is no fault.
  LogCapture log;
  VekFileZ reader;
  ASSERT_TRUE(reader.Open(mPath.c_str(), true));
  uint8_t byte = 7;
  EXPECT_FALSE(reader.ReadData(&byte, 1));
  EXPECT_EQ(byte, 7);
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_STREQ(VekTraceLast(), "no more data in VekFileZ\n");
  EXPECT_EQ(log.Count(), 0u);
}

// Many values of mixed sizes, incompressible, so records straddle block boundaries; full
// 2,048-byte values fill records of their own. Empty values come without a buffer and add
// nothing.
TEST_F(CoreRecordFile, RoundTripAcrossBlocks) {
  std::vector<Bytes> values;
  const size_t sizes[] = {1, 4, 0, 8, 2048, 3, 2047, 1, 2048, 2048, 700, 1400, 12, 999, 2048, 5};
  uint32_t seed = 1;
  for (int round = 0; round < 3; ++round) {
    for (size_t n : sizes) values.push_back(RandomBytes(n, seed++));
  }
  WriteValues(values);

  Bytes file = ReadFile(mPath);
  EXPECT_EQ(file.size() % 2048, 0u);
  std::vector<Record> records = ParseRecords(file);
  EXPECT_EQ(Concatenate(records), Concatenate(values));
  bool straddles = false;
  for (const Record& r : records) {
    EXPECT_LE(r.payload.size(), 2048u);
    straddles |= r.offset / 2048 != (r.offset + 2 + r.length - 1) / 2048;
  }
  EXPECT_TRUE(straddles);
  // No record holds a value's first bytes and another record its last ones: every value is
  // read back whole.
  EXPECT_EQ(ReadValues(values), values.size());
}

// A record that ends one byte before a block boundary puts the first byte of the next
// length field in that block and the second at the start of the next.
TEST_F(CoreRecordFile, LengthFieldSplitAcrossBlocks) {
  // Find a payload size whose record is 2 + 2,045 bytes long.
  Bytes data = RandomBytes(2048, 99);
  // Incompressible data grows by a nearly constant overhead: look around the estimate.
  int overhead = CompressedSize(data.data(), 2000) - 2000;
  int first = -1;
  for (int n = 2045 - overhead - 16; n <= 2045 - overhead + 16 && first < 0; ++n) {
    if (n > 0 && n <= 2048 && CompressedSize(data.data(), n) == 2045) first = n;
  }
  ASSERT_GT(first, 0) << "no payload size compresses to 2,045 bytes";
  // The first value fills the first record; the second, too large to join it, starts the next.
  std::vector<Bytes> values = {Bytes(data.begin(), data.begin() + first), RandomBytes(2048, 5), RandomBytes(10, 6)};
  WriteValues(values);

  Bytes file = ReadFile(mPath);
  std::vector<Record> records = ParseRecords(file);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[1].offset, 2047u);
  EXPECT_EQ(file.size() % 2048, 0u);
  EXPECT_EQ(ReadValues(values), values.size());
}

TEST_F(CoreRecordFile, ValueLongerThanWhatIsLeftEndsTheData) {
  WriteValues({Bytes{1, 2, 3, 4, 5, 6}});
  LogCapture log;
  VekFileZ file;
  ASSERT_TRUE(file.Open(mPath.c_str(), true));
  uint8_t got[4] = {};
  ASSERT_TRUE(file.ReadData(got, 4));
  uint8_t rest[4] = {9, 9, 9, 9};
  EXPECT_FALSE(file.ReadData(rest, 4));  // only 2 bytes left
  EXPECT_EQ(rest[0], 9);
  EXPECT_EQ(rest[3], 9);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(log.Contains("straddles"));
}

// Six incompressible 1,000-byte values make three records of 2,000 payload bytes; the file
// is cut at chosen places. Values before the cut come back; the cut record ends the data.
TEST_F(CoreRecordFile, TruncatedFile) {
  std::vector<Bytes> values;
  for (uint32_t i = 0; i < 6; ++i) values.push_back(RandomBytes(1000, 40 + i));
  WriteValues(values);
  Bytes whole = ReadFile(mPath);
  std::vector<Record> records = ParseRecords(whole);
  ASSERT_EQ(records.size(), 3u);
  size_t second = records[1].offset;
  size_t third = records[2].offset;

  struct Case {
    const char* what;
    size_t cut;
    size_t good;          // values read before the data ends
    const char* warning;  // null: a clean end
  };
  const Case cases[] = {
      {"at a record's end", second, 2, nullptr},
      {"inside a length field", second + 1, 2, "truncated record length"},
      {"inside a record's data", second + 100, 2, "truncated record"},
      {"at a block boundary", 4096, 4, "truncated record"},
      {"just before the last byte of a record", third - 1, 2, "truncated record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(mPath, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.cut)));
    LogCapture log;
    EXPECT_EQ(ReadValues(values), c.good);
    if (c.warning) {
      EXPECT_TRUE(log.Contains(c.warning));
    } else {
      EXPECT_EQ(log.Count(), 0u);
    }
  }
}

TEST_F(CoreRecordFile, DamagedRecordsStopTheData) {
  std::vector<Bytes> values = {PatternBytes(500, 0), PatternBytes(2048, 1)};
  WriteValues(values);
  Bytes whole = ReadFile(mPath);
  std::vector<Record> records = ParseRecords(whole);
  ASSERT_EQ(records.size(), 2u);
  size_t second = records[1].offset;

  // Each case either replaces bytes (the length field) or flips bits (the zlib stream).
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
    bool flip;
    size_t cutTo;  // 0: keep the whole file
    const char* warning;
  };
  const Case cases[] = {
      {"length above 2,560", second, {0x0A, 0x01}, false, 0, "bad record length 2561"},
      {"negative length", second, {0x80, 0x00}, false, 0, "bad record length -32768"},
      {"length past the end of the file", second, {0x0A, 0x00}, false, second + 0x900, "truncated record"},
      {"damaged zlib header", second + 2, {0xFF}, true, 0, "damaged record"},
      {"damaged data", second + 2 + size_t(records[1].length) / 2, {0x55, 0xAA, 0x55}, true, 0, "damaged record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = whole;
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      damaged[c.at + i] = c.flip ? uint8_t(damaged[c.at + i] ^ c.bytes[i]) : c.bytes[i];
    }
    if (c.cutTo) damaged.resize(c.cutTo);
    WriteFile(mPath, damaged);
    LogCapture log;
    EXPECT_EQ(ReadValues(values), 1u);
    EXPECT_TRUE(log.Contains(c.warning));
  }
}

TEST_F(CoreRecordFile, RecordingOverALongerFileTruncatesIt) {
  std::vector<Bytes> longer;
  for (uint32_t i = 0; i < 8; ++i) longer.push_back(RandomBytes(2000, i));
  WriteValues(longer);
  ASSERT_GT(std::filesystem::file_size(mPath), 8000u);

  std::vector<Bytes> shorter = {Bytes{1, 2, 3}};
  WriteValues(shorter);
  EXPECT_EQ(std::filesystem::file_size(mPath), 2048u);

  LogCapture log;
  VekFileZ file;
  ASSERT_TRUE(file.Open(mPath.c_str(), true));
  uint8_t got[3] = {};
  ASSERT_TRUE(file.ReadData(got, 3));
  EXPECT_EQ(got[2], 3);
  uint8_t more[8] = {};
  EXPECT_FALSE(file.ReadData(more, 8));  // nothing of the older recording is left
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(CoreRecordFile, MissingFileDoesNotOpen) {
  VekFileZ file;
  EXPECT_FALSE(file.Open(mFolder.File("missing.dat").c_str(), true));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Open(mFolder.File("no/such/folder.dat").c_str(), false));
  uint8_t byte = 1;
  EXPECT_FALSE(file.ReadData(&byte, 1));
  file.WriteData(&byte, 1);  // nothing open: ignored
}

}  // namespace
