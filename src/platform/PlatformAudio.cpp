#include "platform/PlatformAudio.h"

#include <SDL.h>

#include "core/VekError.h"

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
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    VEK_WARN("no audio system: %s", SDL_GetError());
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
  impl->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (impl->device == 0) {
    VEK_WARN("cannot open the audio output: %s", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  impl->blockFrames = have.samples;
  SDL_PauseAudioDevice(impl->device, 0);
  return std::unique_ptr<PlatformAudio>(new PlatformAudio(std::move(impl)));
}

PlatformAudio::~PlatformAudio() {
  if (mImpl->device == 0) return;  // deviceless: nothing was started
  // Closing waits for the callback thread to end.
  SDL_CloseAudioDevice(mImpl->device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

uint32_t PlatformAudio::BlockFrames() const { return mImpl->blockFrames; }
