#include "sound/SndEngine.h"

#include "core/VekNotBuilt.h"

bool g_EnableVoice = false;

namespace Snd {

uint32_t Engine::GetSpeakerConfig() { return 0; }
void Engine::SetSpeakerConfig(uint32_t) { VEK_NOT_BUILT("Snd::Engine::SetSpeakerConfig"); }
void Engine::SetBassManagement(bool) { VEK_NOT_BUILT("Snd::Engine::SetBassManagement"); }

}  // namespace Snd
