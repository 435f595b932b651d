#include "core/VekFile.h"

#include <sys/stat.h>

#include <cstring>

namespace {
VekFile::BlockCallback sBlockCallback = nullptr;
}

VekFile::VekFile() = default;

VekFile::~VekFile() { Close(); }

bool VekFile::Open(const char* path, bool asynchronous) {
  Close();
  if (!path) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
    std::fclose(f);
    return false;
  }
  std::setvbuf(f, nullptr, _IOFBF, 0x20000);
  mFile = f;
  mOpen = true;
  mAsync = asynchronous;
  mFailed = false;
  mPosition = 0;
  mSize = static_cast<uint32_t>(st.st_size);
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
  mPosition = 0;
  mSize = 0;
  return true;
}

void VekFile::Close() {
  if (mFile) std::fclose(mFile);
  mFile = nullptr;
  mOpen = false;
  mAsync = false;
  mPosition = 0;
  mSize = 0;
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
  if (std::fseek(mFile, static_cast<long>(target), SEEK_SET) == 0) {
    mPosition = static_cast<uint32_t>(target);
  }
}

void VekFile::SeekAlign(uint32_t n) {
  if (n == 0) return;
  uint32_t aligned = (mPosition + (n - 1)) & ~(n - 1);
  if (aligned != mPosition) Seek(static_cast<int32_t>(aligned), kSeekStart);
}

uint32_t VekFile::ReadRaw(void* buffer, uint32_t n) {
  if (n == 0) return 0;
  size_t got = mFile ? std::fread(buffer, 1, n, mFile) : 0;
  if (got < n) {
    std::memset(static_cast<uint8_t*>(buffer) + got, 0, n - got);
    mFailed = true;
    if (mFile) std::clearerr(mFile);
  }
  mPosition += static_cast<uint32_t>(got);
  if (mAsync && sBlockCallback) sBlockCallback();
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
  size_t put = std::fwrite(buffer, 1, n, mFile);
  if (put < n) mFailed = true;
  mPosition += static_cast<uint32_t>(put);
  if (mPosition > mSize) mSize = mPosition;
}

void VekFile::WriteString(const char* text) {
  if (text) WriteData(text, static_cast<uint32_t>(std::strlen(text)));
}

void VekFile::SetBlockCallback(BlockCallback callback) { sBlockCallback = callback; }
