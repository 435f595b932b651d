// The one list of shader kinds: each kind's registration runs once here, before any level is
// read. A static library would drop static registration objects, so nothing registers itself.

#include "render/shaders/pcBumpShader.h"
#include "render/shaders/pcClearShader.h"
#include "render/shaders/pcDecalShader.h"
#include "render/shaders/pcDetailShader.h"
#include "render/shaders/pcFilterCopyShader.h"
#include "render/shaders/pcFlareShader.h"
#include "render/shaders/pcFoliageShader.h"
#include "render/shaders/pcInterfaceShader.h"
#include "render/shaders/pcLightBeamShader.h"
#include "render/shaders/pcNormalMapAdderShader.h"
#include "render/shaders/pcNormalShader.h"
#include "render/shaders/pcOceanShader.h"
#include "render/shaders/pcParticleShader.h"
#include "render/shaders/pcPreReflectionShader.h"
#include "render/shaders/pcRainShader.h"
#include "render/shaders/pcRefractionShader.h"
#include "render/shaders/pcSampleShader.h"
#include "render/shaders/pcScrollShader.h"
#include "render/shaders/pcShadowQuadShader.h"
#include "render/shaders/pcShieldShader.h"
#include "render/shaders/pcSkyFogShader.h"
#include "render/shaders/pcSpecularShader.h"
#include "render/shaders/pcSpriteShader.h"
#include "render/shaders/pcStencilShadowShader.h"
#include "render/shaders/pcTerrainShader.h"
#include "render/shaders/pcVuvShader.h"
#include "render/shaders/pcWaterShader.h"
#include "render/shaders/pcZPrepassShader.h"

// Each call passes a class's own static factory pointer and pipeline tables to the registration.
// The Bind of a kind then attaches those same tables to its instances, so this must run before any
// shader is created. To add a kind, include its header above and add its call here; a kind left
// out still compiles, but its tables never go through registration.
void pcRegisterShaderKinds() {
  pcNormalShader::_RegisterKind();
  pcBumpShader::_RegisterKind();
  pcSpecularShader::_RegisterKind();
  pcDetailShader::_RegisterKind();
  pcFoliageShader::_RegisterKind();
  // Registration does not start the scroll clock; that is done by the family's _StaticInit.
  pcScrollShader::_RegisterKind();
  pcTerrainShader::_RegisterKind();
  pcParticleShader::_RegisterKind();
  pcStencilShadowShader::_RegisterKind();
  // This kind registers its fixed-function methods for the programmable pipeline as well, having
  // no Prog1 methods of its own.
  pcShadowQuadShader::_RegisterKind();
  pcClearShader::_RegisterKind();
  pcDecalShader::_RegisterKind();
  pcLightBeamShader::_RegisterKind();
  pcZPrepassShader::_RegisterKind();
  pcSkyFogShader::_RegisterKind();
  pcFlareShader::_RegisterKind();
  pcPreReflectionShader::_RegisterKind();
  pcRainShader::_RegisterKind();
  pcSampleShader::_RegisterKind();
  pcFilterCopyShader::_RegisterKind();
  pcInterfaceShader::_RegisterKind();
  pcSpriteShader::_RegisterKind();
  // Shield and sample register both pipelines, so a change to how either looks has to be made in
  // its Prog1 and its Fixed methods.
  pcShieldShader::_RegisterKind();
  pcWaterShader::_RegisterKind();
  pcOceanShader::_RegisterKind();
  pcRefractionShader::_RegisterKind();
  pcNormalMapAdderShader::_RegisterKind();
}
