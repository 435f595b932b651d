/*
 * Ties the blur's settings, console entries and two shaders to the effect's lifetime. The entries
 * are registered during static initialisation with null variables; PlatformInit points them at the
 * live members and PlatformCleanup detaches them again. In between, the configuration and the
 * console write the same two floats.
 */
#include "effects/BlurEffect.h"


#include "core/VekConfig.h"
#include "core/VekNumberText.h"
#include "core/VuvCommandConsole.h"
#include "effects/EffectKeys.h"
#include "effects/ScreenQuad.h"
#include "render/shaders/pcVuvShader.h"
#include "core/VekHash.h"

namespace {

// The console entries, registered without storage: Init binds the two values to the live
// manager and Cleanup unbinds them.
struct BlurConsole {
  BlurConsole() {
    VuvCommandConsole::AddCommand("Blur.Enable", &BlurEffect::BlurEnable);
    VuvCommandConsole::AddVariable("Blur.ConstantBlend", MultiVar::Of(static_cast<float*>(nullptr)));
    VuvCommandConsole::AddVariable("Blur.DownSizeFactor", MultiVar::Of(static_cast<float*>(nullptr)));
  }
};
const BlurConsole gBlurConsole;

}  // namespace

void BlurEffect::PlatformReadConfigData(VekConfig& config) {
  // An entry without values leaves both settings alone, so GetFloat(0) has a value to read.
  if (config.GetCount() < 1) return;
  if (config.GetKey() == kConstantBlend) mConstantBlend = config.GetFloat(0);
  if (config.GetKey() == kDownSizeFactor) mDownSizeFactor = config.GetFloat(0);
}

int BlurEffect::BlurEnable(VuvConsoleOutput* console, uint32_t hash, const char* args) {
  if (hash != effect_keys::kEnable || s_pInstance == nullptr) return 1;
  // The default is the opposite of the current state and stands when args supplies no number: an
  // enabled effect then gets 0.
  int value = s_pInstance->IsEnabled() ? 0 : 1;
  vek_text::SetInt(args, value);
  s_pInstance->Enable(value != 0);
  if (console != nullptr) console->Printf("Blur Effect Enable = %d", value);
  return 1;
}

void BlurEffect::PlatformInit() {
  // Releases the shaders of an earlier Init before their pointers are overwritten; on the first
  // call both are null.
  PlatformCleanup();
  // Settings read before this point are lost, so configuration has to be read after Init to count.
  mConstantBlend = mDownSizeFactor = 0.25f;
  mFilterShader = pcVuvShader::Create(pcFilterCopyShader::s_uiRenderTypeHash, 514, nullptr, 0, 0,
                                      VuvColor::WHITE, VuvColor::BLACK);
  mBlendShader = pcVuvShader::Create(VekHash("Clear").Get(), 515, nullptr, 0, 4, VuvColor::WHITE,
                                     VuvColor::BLACK);
  // Console writes stay inside what the drawing can take.
  VuvCommandConsole::ChangeVariable("Blur.ConstantBlend", MultiVar::Of(&mConstantBlend, 0.0f, 1.0f));
  VuvCommandConsole::ChangeVariable("Blur.DownSizeFactor", MultiVar::Of(&mDownSizeFactor, 0.0f, 1.0f));
}

void BlurEffect::PlatformCleanup() {
  // Detach first, so that the console keeps no pointer into this object once it is gone.
  VuvCommandConsole::ChangeVariable("Blur.ConstantBlend", MultiVar::Of(static_cast<float*>(nullptr)));
  VuvCommandConsole::ChangeVariable("Blur.DownSizeFactor", MultiVar::Of(static_cast<float*>(nullptr)));
  if (mFilterShader != nullptr) mFilterShader->Release();
  if (mBlendShader != nullptr) mBlendShader->Release();
  // Null pointers let a repeated cleanup, including the one that opens PlatformInit, skip a second
  // Release.
  mFilterShader = mBlendShader = nullptr;
  ScreenQuad::ReleaseBuffers();
}
