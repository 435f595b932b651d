#include "sound/snd/SndDSBuffer.h"

namespace Snd {

void DSBuffer::ResetBuffers() {}

}  // namespace Snd
