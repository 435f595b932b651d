// The one list of shader kinds: each kind's registration runs once here, before any level is
// read. A static library would drop static registration objects, so nothing registers itself.

#include "render/shaders/pcBumpShader.h"
#include "render/shaders/pcNormalShader.h"
#include "render/shaders/pcVuvShader.h"

void pcRegisterShaderKinds() {
  pcNormalShader::_RegisterKind();
  pcBumpShader::_RegisterKind();
}
