#include "platform/PlatformAudio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/VekError.h"
#include "platform/PlatformClock.h"
#include "platform/detail/SdlLibrary.h"

using platform_detail::Sdl;

struct PlatformAudio::Impl {
  SDL_AudioDeviceID device = 0;
  RenderProc render = nullptr;
  void* user = nullptr;
  uint32_t blockFrames = 0;

  static void SDLCALL Callback(void* user, Uint8* stream, int bytes) {
    auto* impl = static_cast<Impl*>(user);
    uint32_t frames = uint32_t(bytes) / (sizeof(float) * kChannels);
    impl->render(impl->user, reinterpret_cast<float*>(stream), frames);
  }
};

namespace {
bool gDeviceless = false;

// The audio library and the sound servers it tries print their own errors on standard error (a
// machine without a sound device gets a few lines of them at each open). While one of ours
// opens the device, standard error goes to a file of its own, and its lines go to the log file
// alone, as notices (with /verbose on standard error too). Our own warnings come after it.
class LibraryMessagesToLog {
 public:
  LibraryMessagesToLog() {
    std::fflush(stderr);
    mFile = std::tmpfile();
    mSaved = mFile ? dup(STDERR_FILENO) : -1;
    if (mSaved >= 0 && dup2(fileno(mFile), STDERR_FILENO) < 0) {
      close(mSaved);
      mSaved = -1;
    }
  }
  LibraryMessagesToLog(const LibraryMessagesToLog&) = delete;
  LibraryMessagesToLog& operator=(const LibraryMessagesToLog&) = delete;
  ~LibraryMessagesToLog() {
    if (mSaved >= 0) {
      std::fflush(stderr);
      dup2(mSaved, STDERR_FILENO);
      close(mSaved);
    }
    if (mFile == nullptr) return;
    std::rewind(mFile);
    char line[512];
    while (std::fgets(line, sizeof line, mFile)) {
      line[std::strcspn(line, "\r\n")] = 0;
      if (line[0]) VEK_WARNING(VuvWarning::kVerbose, "audio library: %s", line);
    }
    std::fclose(mFile);
  }

 private:
  std::FILE* mFile = nullptr;
  int mSaved = -1;
};

// The audio system and one of its devices (capture: the microphone), the library's own lines
// sent to the log. 0 and the library's error text when either fails.
SDL_AudioDeviceID OpenLibraryDevice(int capture, const SDL_AudioSpec& want, SDL_AudioSpec& have,
                                    bool& systemFailed, std::string& error) {
  const LibraryMessagesToLog quiet;
  systemFailed = Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0;
  if (systemFailed) {
    error = Sdl().SDL_GetError();
    return 0;
  }
  const SDL_AudioDeviceID device = Sdl().SDL_OpenAudioDevice(nullptr, capture, &want, &have, 0);
  if (device == 0) {
    error = Sdl().SDL_GetError();
    Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  return device;
}
}  // namespace

PlatformAudio::PlatformAudio(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

void PlatformAudio::SetDeviceless(bool on) { gDeviceless = on; }
bool PlatformAudio::HasDevice() const { return mImpl->device != 0; }

std::unique_ptr<PlatformAudio> PlatformAudio::Open(RenderProc render, void* user) {
  if (!render) return nullptr;
  if (gDeviceless) {
    auto impl = std::make_unique<Impl>();
    impl->render = render;
    impl->user = user;
    return std::unique_ptr<PlatformAudio>(new PlatformAudio(std::move(impl)));
  }
  if (!platform_detail::LoadSdl()) {
    VEK_WARN("no audio system: its library cannot be opened");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->render = render;
  impl->user = user;

  SDL_AudioSpec want{};
  want.freq = int(kRate);
  want.format = AUDIO_F32SYS;
  want.channels = uint8_t(kChannels);
  want.samples = 1024;  // about 23 ms per block
  want.callback = Impl::Callback;
  want.userdata = impl.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware takes, so the callback always
  // sees 44100 Hz float stereo.
  bool systemFailed = false;
  std::string error;
  impl->device = OpenLibraryDevice(0, want, have, systemFailed, error);
  if (impl->device == 0) {
    if (systemFailed) {
      VEK_WARN("no audio system: %s", error.c_str());
    } else {
      VEK_WARN("cannot open the audio output: %s", error.c_str());
    }
    return nullptr;
  }
  impl->blockFrames = have.samples;
  Sdl().SDL_PauseAudioDevice(impl->device, 0);
  return std::unique_ptr<PlatformAudio>(new PlatformAudio(std::move(impl)));
}

PlatformAudio::~PlatformAudio() {
  if (mImpl->device == 0) return;  // deviceless: nothing was started
  // Closing waits for the callback thread to end.
  Sdl().SDL_CloseAudioDevice(mImpl->device);
  Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (Sdl().SDL_WasInit(SDL_INIT_EVERYTHING) == 0) Sdl().SDL_Quit();
}

uint32_t PlatformAudio::BlockFrames() const { return mImpl->blockFrames; }

// ---- capture ----

struct PlatformAudioCapture::Impl {
  SDL_AudioDeviceID device = 0;
  std::mutex lock;
  std::vector<int16_t> ring = std::vector<int16_t>(kRate);  // one second from the device
  uint32_t start = 0, count = 0;
  // The stand-in file: its samples, how many were handed out, and when it was opened.
  std::vector<int16_t> file;
  uint64_t delivered = 0;
  uint64_t openedUs = 0;

  static void SDLCALL Callback(void* user, Uint8* stream, int bytes) {
    auto* impl = static_cast<Impl*>(user);
    const uint32_t n = uint32_t(bytes > 0 ? bytes : 0) / 2;
    std::lock_guard<std::mutex> guard(impl->lock);
    const uint32_t size = uint32_t(impl->ring.size());
    for (uint32_t i = 0; i < n; ++i) {
      int16_t s;
      std::memcpy(&s, stream + size_t(i) * 2, 2);
      if (impl->count == size) {  // full: the oldest sample goes
        impl->start = (impl->start + 1) % size;
        --impl->count;
      }
      impl->ring[(impl->start + impl->count) % size] = s;
      ++impl->count;
    }
  }
};

PlatformAudioCapture::PlatformAudioCapture(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

std::unique_ptr<PlatformAudioCapture> PlatformAudioCapture::OpenDevice() {
  if (!platform_detail::LoadSdl()) {
    VEK_WARN("voice chat: no audio system for the microphone: its library cannot be opened");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  SDL_AudioSpec want{};
  want.freq = int(kRate);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = Impl::Callback;
  want.userdata = impl.get();
  SDL_AudioSpec have{};
  bool systemFailed = false;
  std::string error;
  impl->device = OpenLibraryDevice(1, want, have, systemFailed, error);
  if (impl->device == 0) {
    if (systemFailed) {
      VEK_WARN("voice chat: no audio system for the microphone: %s", error.c_str());
    } else {
      VEK_WARN("voice chat: no microphone: %s", error.c_str());
    }
    return nullptr;
  }
  Sdl().SDL_PauseAudioDevice(impl->device, 0);
  return std::unique_ptr<PlatformAudioCapture>(new PlatformAudioCapture(std::move(impl)));
}

std::unique_ptr<PlatformAudioCapture> PlatformAudioCapture::OpenFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    VEK_WARN("voice chat: cannot read the microphone's stand-in \"%s\"", path.c_str());
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  uint8_t pair[2];
  bool tooLong = false;
  while (std::fread(pair, 1, 2, f) == 2) {
    if (impl->file.size() >= kMaxFileSamples) {
      tooLong = true;
      break;
    }
    impl->file.push_back(int16_t(uint16_t(pair[0] | pair[1] << 8)));  // little-endian
  }
  std::fclose(f);
  if (impl->file.empty() || tooLong) {
    VEK_WARN("voice chat: the microphone's stand-in \"%s\" is %s", path.c_str(), tooLong ? "too long" : "empty");
    return nullptr;
  }
  impl->openedUs = PlatformClock::Microseconds();
  return std::unique_ptr<PlatformAudioCapture>(new PlatformAudioCapture(std::move(impl)));
}

PlatformAudioCapture::~PlatformAudioCapture() {
  if (mImpl->device == 0) return;
  Sdl().SDL_CloseAudioDevice(mImpl->device);
  Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int32_t PlatformAudioCapture::Read(int16_t* out, uint32_t max) {
  if (!out) return 0;
  if (mImpl->device == 0) {
    // The stand-in: what the clock says a device would have captured by now.
    const uint64_t due = (PlatformClock::Microseconds() - mImpl->openedUs) * kRate / 1000000u;
    const uint32_t n = uint32_t(std::min<uint64_t>(due > mImpl->delivered ? due - mImpl->delivered : 0, max));
    for (uint32_t i = 0; i < n; ++i, ++mImpl->delivered) {
      out[i] = mImpl->delivered < mImpl->file.size() ? mImpl->file[size_t(mImpl->delivered)] : 0;
    }
    return int32_t(n);
  }
  if (Sdl().SDL_GetAudioDeviceStatus(mImpl->device) == SDL_AUDIO_STOPPED) return -1;
  std::lock_guard<std::mutex> guard(mImpl->lock);
  const uint32_t size = uint32_t(mImpl->ring.size());
  const uint32_t n = std::min(max, mImpl->count);
  for (uint32_t i = 0; i < n; ++i) out[i] = mImpl->ring[(mImpl->start + i) % size];
  mImpl->start = (mImpl->start + n) % size;
  mImpl->count -= n;
  return int32_t(n);
}
