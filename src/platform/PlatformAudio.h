#pragma once
// PlatformAudio: the program's audio output. One device of 44100 Hz, 32-bit float,
// interleaved stereo; its callback thread pulls every block of samples from the render
// function given at opening. Headless runs ("/nosound") never open one.
//
// Open and the destructor belong to one thread (the main thread in the program). The render
// function runs on the device's own thread until the object is destroyed; the destructor
// returns only after the last call to it has ended.

#include <cstdint>
#include <memory>
#include <string>

class PlatformAudio {
 public:
  static constexpr uint32_t kRate = 44100;    // frames per second
  static constexpr uint32_t kChannels = 2;    // interleaved left, right

  // Fills frames x kChannels floats (nominally -1..1; the device clamps what lies beyond).
  // Called on the device's thread; it must not block for long.
  using RenderProc = void (*)(void* user, float* interleaved, uint32_t frames);

  // Opens the default output (the driver SDL picks, or $SDL_AUDIODRIVER) and starts pulling
  // at once. Null, with a warning, when no device can be opened.
  static std::unique_ptr<PlatformAudio> Open(RenderProc render, void* user);
  // From now on Open makes an output without a device: nothing pulls it and no audio system
  // starts; its owner renders offline by itself (tests that read back what was mixed).
  static void SetDeviceless(bool on);
  bool HasDevice() const;
  ~PlatformAudio();
  PlatformAudio(const PlatformAudio&) = delete;
  PlatformAudio& operator=(const PlatformAudio&) = delete;

  // Speakers of the device as it was opened: always kChannels, since the device is opened
  // in stereo and the driver converts for the hardware.
  uint32_t SpeakerCount() const { return kChannels; }
  // Frames per block the device asks for.
  uint32_t BlockFrames() const;

 private:
  struct Impl;
  explicit PlatformAudio(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> mImpl;
};

// PlatformAudioCapture: the microphone for voice chat, 16-bit mono samples at kRate. Either
// SDL's default capture device, or a file that stands in for it (raw 16-bit little-endian mono
// samples at kRate): the file's samples come as the monotonic clock passes, as a device's would,
// then silence. The owner reads from one thread (the main thread); the device's own thread
// fills a one-second ring meanwhile (the oldest samples go when the owner falls behind).
class PlatformAudioCapture {
 public:
  static constexpr uint32_t kRate = 8000;
  static constexpr uint32_t kMaxFileSamples = 16u * 1024u * 1024u / 2u;  // 16 MiB of samples

  // The default capture device; null, with a warning, when none opens.
  static std::unique_ptr<PlatformAudioCapture> OpenDevice();
  // The stand-in file; null, with a warning, when it cannot be read, is empty or too long.
  static std::unique_ptr<PlatformAudioCapture> OpenFile(const std::string& path);
  ~PlatformAudioCapture();
  PlatformAudioCapture(const PlatformAudioCapture&) = delete;
  PlatformAudioCapture& operator=(const PlatformAudioCapture&) = delete;

  // Up to max samples captured since the last read, oldest first; -1 once the device is gone.
  int32_t Read(int16_t* out, uint32_t max);

 private:
  struct Impl;
  explicit PlatformAudioCapture(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> mImpl;
};
