/*
 * Reports bank loading as not built and gives the caller a null bank.
 */
#include "sound/SampleBankBase.h"

#include "core/VekNotBuilt.h"

namespace Snd {

SampleBankBase* SampleBankBase::LoadBank(VekFileChunk&, const char*, bool, uint32_t) {
  VEK_NOT_BUILT("Snd::SampleBankBase::LoadBank");
  return nullptr;
}

}  // namespace Snd
