#pragma once
// VuvMoviePlayerBase: the platform-neutral core of the movie player: the movie file's header
// (Info, shared between players by the movie's name), the pool of frame textures, the queue
// of segments to seek to, the play states, the notification callback, and the reader that
// streams the current segment's bytes into a ring buffer through reads on the sound engine's
// file thread.
//
// The reader keeps two views of one ring: ring A, which the decoder reads, and ring B, which
// takes the next segment's data once every byte of the current one has been requested (the
// new data starts at a read-size boundary). ResetStart hands ring B over to the decoder.
// At most one read is in flight; it writes only the free block at the write offset and is
// committed when it completes. Every wait for it is bounded (a time-out warns).
//
// Main thread only, but for the file thread's completion of a read.

#include <array>
#include <cstdint>
#include <vector>

#include "ui/VuvCircularBuffer.h"
#include "ui/VuvFileAsync.h"

class VekFileChunk;
class VuvTexture;

class VuvMoviePlayerBase {
 public:
  enum PlayState : uint32_t { kStopped = 1, kBuffering = 2, kReady = 3, kPlaying = 4 };
  enum NotifyType : uint32_t { kNotifyDataEnd = 1, kNotifySegmentEnd = 2, kNotifySegmentCut = 3 };
  using NotifyCallback = void (*)(VuvMoviePlayerBase* player, NotifyType type, void* data);

  // Reader flags.
  enum : uint8_t {
    kFlagReadInFlight = 0x01,
    kFlagLooping = 0x02,
    kFlagBufferFull = 0x04,
    kFlagSwitchedAtEnd = 0x08,
    kFlagCut = 0x10,
    kFlagRestartPending = 0x20,
    kFlagDataEndNotified = 0x80,
  };

  // One segment of the movie file: absolute byte offset and length of its data.
  struct Segment {
    uint32_t name = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
  };

  // The header of one movie file, shared by every player that opens a file of that name.
  class Info {
   public:
    // Reads an Info chunk. A header of a name already loaded is shared (one more reference,
    // *fresh false); a new one is entered in the list with one reference. Null, with a
    // warning, for a header without segments, with more segments than the chunk can hold or
    // with fewer complete entries than it counts.
    static Info* Read(VekFileChunk& chunk, bool* fresh = nullptr);
    // Drops a reference; the last one unlinks and frees the header.
    static void Release(Info* info);
    static Info* Find(uint32_t nameHash);
    static const std::vector<Info*>& GetList() { return sInfoList; }

    const Segment* FindSegmentByHashID(uint32_t nameHash) const;
    uint32_t GetHashID() const { return mName; }
    uint32_t GetSegmentCount() const { return uint32_t(mSegments.size()); }
    const Segment* GetSegment(uint32_t i) const { return i < mSegments.size() ? &mSegments[i] : nullptr; }
    Segment* GetSegments() { return mSegments.data(); }
    uint16_t GetReferenceCount() const { return mReferences; }

   private:
    uint32_t mName = 0;
    std::vector<Segment> mSegments;
    uint16_t mReferences = 0;
    static std::vector<Info*> sInfoList;  // load order
  };

  explicit VuvMoviePlayerBase(uint32_t readAlignment);
  virtual ~VuvMoviePlayerBase();
  VuvMoviePlayerBase(const VuvMoviePlayerBase&) = delete;
  VuvMoviePlayerBase& operator=(const VuvMoviePlayerBase&) = delete;

  // The platform half makes and frees frame textures.
  virtual VuvTexture* AllocTexture(uint32_t name, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                   uint32_t slot, uint32_t flags) = 0;
  virtual void FreeTexture(VuvTexture* texture, uint32_t slot, uint32_t flags) = 0;

  // Reads the header from the root chunk of an open movie file: the Info chunk and the Data
  // chunk that follows it in a container make the segments' offsets absolute. Null, with a
  // warning, when no header is found or a segment lies outside the file.
  static Info* OpenHeader(VekFileChunk& root, uint32_t fileSize);

  // ---- Notification, states, seeking ----
  void SetNotifyCallback(NotifyCallback callback, void* data) {
    mNotify = callback;
    mNotifyData = data;
  }
  void Notify(NotifyType type);
  void Play() { mDesiredState = kPlaying; }
  void Pause() { mDesiredState = kReady; }
  void Stop();
  PlayState GetPlayState() const { return mState; }
  PlayState GetDesiredPlayState() const { return mDesiredState; }
  void SetCurrentPlayState(PlayState s) { mState = s; }
  void SetLooping(bool on) { mFlags = on ? (mFlags | kFlagLooping) : (mFlags & ~kFlagLooping); }
  bool GetLooping() const { return mFlags & kFlagLooping; }
  // Queues a segment to read next: at once (cutting the current one) or, with wait, after the
  // current one has been read to its end. The queue holds 10; a full queue drops its oldest.
  void SeekSegment(const Segment* segment, bool wait);
  const Segment* GetCurrentSegment() const { return mCurrentSegment; }
  Info* GetInfo() const { return mHeader; }
  bool IsOpen() const { return mHeader != nullptr; }

  // ---- Frame textures ----
  VuvTexture* GetTexture() const { return mFreeCount ? Free()[mFreeCount - 1] : nullptr; }
  void TextureComplete(VuvTexture* texture);
  VuvTexture* LockTexture();
  void UnlockTexture(VuvTexture* texture);
  uint32_t GetNumUsedTextures() const { return mDecodedCount; }
  bool CreateTextures(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t flags);
  void DestroyTextures(bool all, uint32_t flags);
  void ReallocTextures(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t flags);
  uint32_t GetNumReallocTextures() const { return mRecreateCount; }
  uint32_t GetTextureCount() const { return mTextureCount; }
  VuvTexture* GetSlotTexture(uint32_t slot) const { return slot < mTextureCount ? mTextures[slot] : nullptr; }

  // ---- Reader ----
  // Reads the header (synchronously), then opens the file for reads at the given priority
  // rank. The rings take (buffer, bufferSize); every request asks readSize bytes.
  bool Open(const char* name, uint32_t textureCount, uint8_t* buffer, uint32_t bufferSize, uint32_t readSize,
            uint32_t priorityRank);
  // One reader step.
  void Update();
  uint32_t BufferReadData(void* dest, uint32_t n, bool consume);
  uint32_t BufferGetUsed() const { return mRingA.GetUsed(); }
  // Drops every unread byte of ring A (the data of a segment that cannot be decoded).
  void BufferDiscard();
  bool GetReadBufferFull() const { return mFlags & kFlagBufferFull; }
  bool IsEnd() const { return mFlags & kFlagSwitchedAtEnd; }
  bool IsDiscontinuity() const { return mFlags & kFlagCut; }
  // True when the current segment's data is all in ring A and nothing will follow it (not
  // looping, nothing queued): a decoder waiting for more would wait for ever.
  bool IsDataComplete() const;
  void ResetStart();
  void Flush();
  void Close();

  // For tests and the platform half.
  const VuvCircularBuffer& GetRingA() const { return mRingA; }
  const VuvCircularBuffer& GetRingB() const { return mRingB; }
  bool WritingRingB() const { return mWriteRing == &mRingB; }
  uint32_t GetPending() const { return mPending; }
  uint32_t GetRequested() const { return mRequested; }
  uint8_t GetReaderFlags() const { return mFlags; }
  VuvFileAsync& GetFile() { return mFile; }
  uint32_t GetSeekQueueCount() const { return mSeekCount; }
  // False after a read in flight outlived its wait at Close: its memory must stay allocated.
  bool ReadMemoryReleasable() const { return !mReadAbandoned; }

  // Longest wait for a read in flight, in microseconds.
  static constexpr uint64_t kReadWait = 5000000;

 protected:
  VuvTexture** Free() const { return const_cast<VuvTexture**>(mTextures.data()) + mTextureCount; }
  VuvTexture** Decoded() const { return const_cast<VuvTexture**>(mTextures.data()) + 2 * mTextureCount; }
  VuvTexture** Recreate() const { return const_cast<VuvTexture**>(mTextures.data()) + 3 * mTextureCount; }
  // Moves every decoded frame back to the free stack, oldest first.
  void ReturnDecoded();

  PlayState mState = kStopped;
  PlayState mDesiredState = kStopped;

 private:
  struct SeekEntry {
    const Segment* segment = nullptr;
    bool wait = false;
  };
  static constexpr uint32_t kSeekQueueSize = 10;

  bool OnFreeStack(const VuvTexture* t) const;
  void RemoveFromFree(const VuvTexture* t);
  uint32_t MakeTextureName(uint32_t slot, uint32_t flags) const;
  void ReadStep();
  void CommitRead();
  void Restart();
  bool WaitForRead(const char* what);

  NotifyCallback mNotify = nullptr;
  void* mNotifyData = nullptr;
  std::vector<VuvTexture*> mTextures;  // four sections of mTextureCount entries
  uint32_t mTextureCount = 0;
  uint32_t mFreeCount = 0;
  uint32_t mDecodedWrite = 0, mDecodedCount = 0;
  uint32_t mRecreateCount = 0;
  Info* mHeader = nullptr;
  const Segment* mCurrentSegment = nullptr;
  std::array<SeekEntry, kSeekQueueSize> mSeekQueue{};
  uint32_t mSeekHead = 0, mSeekCount = 0;

  VuvCircularBuffer mRingA, mRingB;
  uint32_t mPending = 0;
  VuvCircularBuffer* mWriteRing = nullptr;
  VuvFileAsync mFile;
  uint32_t mReadSize = 0;
  uint32_t mFileSize = 0;
  uint32_t mRequested = 0;
  uint32_t mReadAlignment;
  uint8_t mFlags = 0;
  bool mReadAbandoned = false;
};
