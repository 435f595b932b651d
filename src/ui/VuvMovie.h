#pragma once
// VuvMovie: the movie presentation. It plays movie configuration records (Properties, read
// from "mcfg" chunks): queues records and their chosen segments, chains segments, repeats and
// loops them, cross-fades from the last frame of one segment into the first frames of the
// next, and follows a sound bus's gain. Each game state makes one in its "Runtime" heap; the
// shell frame updates it and the renderer's frame draws it while it is open.
//
// Properties live from the level load that reads them to DestroyAll at the end of the state;
// a record that inherits another's segment list shares it. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/VekRandom.h"
#include "core/VuvHeapObject.h"
#include "ui/VuvMoviePlayer.h"

class VekFileChunk;
namespace Snd {
class Bus;
}

class VuvMovie : public VuvHeapObject, public VuvMoviePlayer {
 public:
  // One selectable segment of a record.
  struct SegmentInfo {
    uint32_t segment = 0;     // name hash of a segment of the movie file
    float threshold = 0.0f;   // from the weights: the first is 1.0, falling in list order
    int32_t repeatCount = 0;  // plays after the first; -1 for ever
  };

  // One configuration record.
  class Properties {
   public:
    static constexpr uint8_t kPlayInSequence = 0x01;

    // Reads an "mcfg" chunk: one record per "DATA" chunk and the property list after it.
    // firstOnly stops after the first record.
    static void Load(VekFileChunk& chunk, bool firstOnly);
    static Properties* FindByHashID(uint32_t nameHash);
    // Drops every record (end of a state).
    static void DestroyAll();
    static const std::vector<std::unique_ptr<Properties>>& GetList() { return sPropertyList; }
    static VekRandom sRandom;

    uint32_t GetHashID() const { return mName; }
    // Chooses the next segment (in sequence, or at random by weight) and remembers it; null
    // when the list in use is empty.
    SegmentInfo* GetSegmentInfo();
    const std::vector<SegmentInfo>& GetSegments() const { return *mSegments; }
    float GetFadeInTime() const { return mFadeInTime; }
    float GetFadeOutTime() const { return mFadeOutTime; }
    uint32_t GetMovie() const { return mMovie; }
    uint8_t GetFlags() const { return mFlags; }

   private:
    void ReadProperties(VekFileChunk& list);
    void ReadSegmentList(VekFileChunk& list);

    uint32_t mName = 0;
    uint32_t mMovie = 0;
    float mFadeInTime = 0.0f;
    float mFadeOutTime = 0.0f;
    std::vector<SegmentInfo> mOwnSegments;
    std::vector<SegmentInfo>* mSegments = &mOwnSegments;  // own, or an inherited record's
    int32_t mLastChoice = -1;                              // index in the list in use
    uint8_t mFlags = 0;
    static std::vector<std::unique_ptr<Properties>> sPropertyList;  // load order
  };

  VuvMovie();
  ~VuvMovie() override;

  // Opens the movie file (a path inside the data folder); the player loops at the reader.
  // False without rendering. propertiesHash names the configuration record the opener meant
  // the movie for (0: none); the player only keeps it.
  bool Open(const char* name, uint32_t propertiesHash = 0);
  uint32_t GetOpenedPropertiesHash() const { return mOpenedPropertiesHash; }
  // Plays a chosen segment of a record: at once (reset, cutting what is read) or queued (wait).
  void Play(Properties* properties, SegmentInfo* choice, bool reset, bool wait);
  // Plays a record: the record chooses; queued after the current segment when queue is set.
  void Play(Properties* properties, bool queue);
  void Stop(bool immediate);
  void Close();
  void Update(float seconds);
  void Render();

  void SetDimensions(int32_t x, int32_t y, uint32_t width, uint32_t height) {
    mX = x, mY = y, mWidth = width, mHeight = height;
  }
  void SetLooping(bool on) { mFlags = on ? (mFlags | kFlagLoop) : (mFlags & ~kFlagLoop); }
  void SetAudioBus(Snd::Bus* bus) { mBus = bus; }
  Snd::Bus* GetAudioBus() const { return mBus; }
  bool IsPlaying() const { return mFlags & kFlagPlaying; }
  bool IsOpen() const { return VuvMoviePlayer::IsOpen(); }
  Properties* GetProperties() const { return mCurrentProperties; }
  // The record whose segment's data was read last (the one now playing).
  Properties* GetPlayingProperties() const { return mPlayingProperties; }
  bool GetPropertiesScheduled(const Properties* properties) const;
  const VuvTexture* GetCurrentFrame() const { return mCurrentFrame; }
  const VuvTexture* GetOutgoingFrame() const { return mOutgoingFrame; }
  float GetFadeClock() const { return mFadeClock; }

  static void MovieNotification(VuvMoviePlayerBase* player, NotifyType type, void* movie);

  // Draws the open movie in the renderer's frame; app installs it as the renderer's movie hook.
  static void InstallRenderHook();

 private:
  enum : uint8_t { kFlagPlaying = 0x01, kFlagLoop = 0x02, kFlagFadeClock = 0x04 };
  static constexpr uint32_t kQueueSize = 11;

  void Release(VuvTexture* frame);
  void QueueAppend(Properties* p, SegmentInfo* s);
  void QueuePop();
  void QueueClear();
  void RefreshHeads();
  void OnNotify(NotifyType type);

  float mFadeClock = 0.0f;
  int32_t mRepeatsMade = 0;
  VuvTexture* mCurrentFrame = nullptr;
  VuvTexture* mOutgoingFrame = nullptr;
  std::array<Properties*, kQueueSize> mPropertiesQueue{};
  std::array<SegmentInfo*, kQueueSize> mSegmentQueue{};
  uint32_t mQueueHead = 0, mQueueCount = 0;
  Properties* mCurrentProperties = nullptr;
  SegmentInfo* mCurrentChoice = nullptr;
  Properties* mPlayingProperties = nullptr;
  Properties* mRepeatProperties = nullptr;
  SegmentInfo* mRepeatSegment = nullptr;
  int32_t mX = 0, mY = 0;
  uint32_t mWidth = 0, mHeight = 0;
  Snd::Bus* mBus = nullptr;
  uint32_t mOpenedPropertiesHash = 0;
  uint8_t mFlags = 0;
};
