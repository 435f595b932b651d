#pragma once
// VuvMoviePlayer: the platform half of the movie player. It opens each segment as a movie of
// the movie library (PlatformMovie) once the reader's buffer is full, decodes at most one due
// frame per update into a free texture, closes the segment when its last frame has been shown,
// and hands frames to its renderer. The library reads through the I/O callbacks below, which
// serve bytes from the reader's ring A: a read returns as soon as the ring holds bytes, and 0
// at the segment's data end or cut (or after a bounded wait, with a warning). The segment's
// decoding ends after the last frame the library reports; at a cut, after what was buffered.
//
// The segment's sound tracks, mixed by the library at the player's gain, are added to the sound
// output after its mixers as they are decoded.
//
// One player serves the library's callbacks at a time (sMoviePlayer, the newest). Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/PlatformMovie.h"
#include "ui/VuvMoviePlayerBase.h"
#include "ui/VuvMoviePlayerRenderer.h"

class VuvMoviePlayer : public VuvMoviePlayerBase {
 public:
  static constexpr uint32_t kRingSize = 0x40000;
  static constexpr uint32_t kReadSize = 0x20000;
  // Player flags.
  enum : uint8_t { kDecoding = 0x01, kLastFrameDecoded = 0x02, kEndedAtCut = 0x04 };

  VuvMoviePlayer();
  ~VuvMoviePlayer() override;

  // Opens the movie file (a path inside the data folder) with textureCount frame textures and
  // elementCount elements to draw with. False, with nothing kept, when it cannot.
  bool Open(const char* name, uint32_t textureCount, uint32_t elementCount);
  void Close();
  void Update();
  // Scales every sound track of the open segment (gain 1 is full level).
  void SetGain(float gain);
  void Render(const VuvTexture* texture, int32_t x, int32_t y, uint32_t width, uint32_t height, uint8_t alpha) {
    mRenderer.Render(texture, x, y, width, height, alpha);
  }
  void EndFrame() { mRenderer.EndFrame(); }

  VuvTexture* AllocTexture(uint32_t name, uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t slot,
                           uint32_t flags) override;
  void FreeTexture(VuvTexture* texture, uint32_t slot, uint32_t flags) override;

  // The X8R8G8B8 pixels last decoded into a texture when no graphics device holds it (tests
  // and headless runs); null otherwise.
  const uint8_t* GetFramePixels(const VuvTexture* texture) const;
  HBINK GetHandle() const { return mBink; }
  uint8_t GetPlayerFlags() const { return mPlayerFlags; }
  const VuvMoviePlayerRenderer& GetRenderer() const { return mRenderer; }

  // The library's I/O callbacks.
  static int32_t BinkFileOpen(BINKIO* io, const char* name, uint32_t flags);
  static uint32_t BinkFileReadFrame(BINKIO* io, uint32_t frame, int32_t offset, void* dest, uint32_t size);
  static uint32_t BinkFileGetBufferSize(BINKIO* io, uint32_t size);
  static void BinkFileClose(BINKIO* io);

  // Longest wait of a frame read for data, in microseconds.
  static constexpr uint64_t kFrameReadWait = 3000000;

 protected:
  VuvMoviePlayerRenderer mRenderer;

 private:
  void CloseHandle();
  void DecodeFrame();
  // The open segment's sound decoded so far, at its tracks' volumes, goes to the sound
  // output after its mixers (dropped there when no output is built).
  void PassSound();
  void OpenSegment();
  int32_t SlotOf(const VuvTexture* texture) const;

  HBINK mBink = nullptr;
  uint8_t mPlayerFlags = 0;
  bool mSkipping = false;  // the segment failed to open: its data is dropped up to its end
  std::unique_ptr<uint8_t[]> mRing;
  std::vector<std::vector<uint8_t>> mPixels;  // per slot, without a device texture
  static VuvMoviePlayer* sMoviePlayer;
};
