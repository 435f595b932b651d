#include "sound/snd/SndEngine.h"

#include "core/VekError.h"
#include "core/VekNotBuilt.h"
#include "port/BXDirectSound.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndFile.h"
#include "sound/snd/SndGlobals.h"

bool g_EnableVoice = false;

namespace Snd {

uint32_t Engine::smMixConfig = 2;

namespace {
IDirectSound8* gDevice = nullptr;
uint8_t* gSoundMemoryBits = nullptr;  // the sound memory's bitmap (AllocPerm)
}  // namespace

bool Engine::Open(bool output, bool effects) {
  if (!EngineBase::smOpened) {
    smMixConfig = kMixNoOutput;
    constexpr uint32_t entries = EngineBase::kSoundMemorySize / EngineBase::kSoundMemoryEntrySize;
    gSoundMemoryBits = static_cast<uint8_t*>(AllocPerm((entries + 7) / 8));
    if (!gSoundMemoryBits) VekFatal("no memory for the sound memory's bitmap");
    EngineBase::smSoundRAMAllocator.Initialize(nullptr, EngineBase::kSoundMemorySize,
                                               EngineBase::kSoundMemoryEntrySize, gSoundMemoryBits);
    EngineBase::Open();
    // Streams, the base library's helpers and the movie player read through the file thread.
    if (!File::SystemOpen(0x7FFFFFFF)) {
      EngineBase::Close();
      EngineBase::smSoundRAMAllocator = MemoryBitmap();
      FreePerm(gSoundMemoryBits);
      gSoundMemoryBits = nullptr;
      return false;
    }
  }
  if (!output || gDevice) return true;
  gDevice = BXCreateDirectSound8(effects);
  if (gDevice) {
    VEK_WARNING(VuvWarning::kInform, "sound output open: %u Hz, %u channels",
                BXCoreAudioGraph::kRate, gGraph.OutputChannels());
  } else {
    VEK_WARN("no sound output: the game goes on without sound");
  }
  return true;
}

void Engine::Close() {
  if (EngineBase::smOpened) {
    EngineBase::Close();
    File::SystemClose();
    EngineBase::smSoundRAMAllocator = MemoryBitmap();
    FreePerm(gSoundMemoryBits);
    gSoundMemoryBits = nullptr;
  }
  if (gDevice) gDevice->Release();  // the device takes the graph and the output down
  gDevice = nullptr;
}

void Engine::Update(float dt) {
  // No update thread runs until the sound output is built.
  if (EngineBase::smOpened) EngineBase::Update(dt, true);
}

bool Engine::HasOutput() { return gDevice != nullptr; }

uint32_t Engine::GetSpeakerConfig() { return 0; }
void Engine::SetSpeakerConfig(uint32_t) { VEK_NOT_BUILT("Snd::Engine::SetSpeakerConfig"); }
void Engine::SetBassManagement(bool) { VEK_NOT_BUILT("Snd::Engine::SetBassManagement"); }

}  // namespace Snd
