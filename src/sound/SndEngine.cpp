/*
 * Holds the single output device: Open creates it, Close releases it, and HasOutput tells whether
 * there is one.
 */
#include "sound/SndEngine.h"

#include "core/VekError.h"
#include "core/VekNotBuilt.h"
#include "port/BXDirectSound.h"

bool g_EnableVoice = false;

namespace Snd {

namespace {
IDirectSound8* gDevice = nullptr;
}  // namespace

// Returns true even when no device could be made, so callers must ask HasOutput. As gDevice then
// stays null, a later call tries again.
bool Engine::Open(bool output, bool effects) {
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
  if (gDevice) gDevice->Release();  // the device takes the graph and the output down
  // Cleared so that HasOutput turns false and Open can create a new device.
  gDevice = nullptr;
}

bool Engine::HasOutput() { return gDevice != nullptr; }

uint32_t Engine::GetSpeakerConfig() { return 0; }
void Engine::SetSpeakerConfig(uint32_t) { VEK_NOT_BUILT("Snd::Engine::SetSpeakerConfig"); }
void Engine::SetBassManagement(bool) { VEK_NOT_BUILT("Snd::Engine::SetBassManagement"); }

}  // namespace Snd
