#pragma once
// The device's drawing state: the sampler and texture-stage tables, the texture units'
// sampler and transform records, transforms, lights, material, the bound stream, indices,
// declaration and shaders, and the change flags that defer work to the next draw. Owned by
// BXIDirect3DDevice; the render-state table stays in the device itself.

#include <cstdint>

#include "core/BXMatrix.h"
#include "port/d3d/BXD3DStates.h"

class BXIDirect3DPixelShader;
class BXIDirect3DVertexShader;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;
class IDirect3DVertexDeclaration9;

struct BXD3DTextureUnit {
  uint32_t minFilter = 0;  // GL enumerants
  uint32_t magFilter = 0;
  float lodBias = 0.0f;
  uint32_t maxAnisotropy = 1;
  uint32_t wrapS = 0;
  uint32_t wrapT = 0;
  uint32_t wrapR = 0;
  float border[4] = {};
  bool samplerChanged = true;  // the parameters must reach the bound texture
  bool transformEnabled = false;
  BXMatrix44 d3dMatrix{};  // from SetTransform(D3DTS_TEXTUREn)
  BXMatrix44 glMatrix{};   // what GL_TEXTURE holds for the unit's own transform
  bool glIdentity = true;
  bool transformDirty = true;  // glMatrix must be rebuilt
};

struct BXD3DLightRecord {
  bool enabled = false;        // as last asked for
  bool glEnabled = false;      // as GL has it: the draws bring it in line
  bool placementDue = false;   // GL's eye-space position or direction is not this one's
  D3DLIGHT9 light{};  // as last set
};

struct BXD3DDrawState {
  static constexpr uint32_t kUnits = 8;
  static constexpr uint32_t kLights = 8;
  static constexpr uint32_t kPixelConstants = 24;

  BXD3DTextureUnit units[kUnits];
  uint8_t texCoordSet[kUnits] = {};
  uint32_t samplers[kUnits][kD3DSamplerStateCount] = {};
  uint32_t enabledTarget[kUnits] = {};  // GL target enabled on the unit, 0: none
  bool colorMaterialChanged = true;
  uint32_t colorMaterialMode = 0;  // 0: colour material off
  uint32_t stages[kUnits][kD3DTextureStageStateCount] = {};
  bool stagesChanged = true;
  bool stageReadsSpecular = false;

  BXMatrix44 world{}, view{}, projection{}, worldView{}, world1{};
  bool transformsChanged = true;
  double clipPlane[4] = {};  // world space until BeginDraw turns it into object space

  uint32_t baseVertexIndex = 0;
  uint32_t streamStride = 0;  // bytes
  IDirect3DIndexBuffer9* indices = nullptr;
  IDirect3DVertexBuffer9* stream = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  bool declarationMode = true;  // false: the FVF code describes the vertices
  uint32_t fvf = 0;
  BXIDirect3DVertexShader* vertexShader = nullptr;
  BXIDirect3DPixelShader* pixelShader = nullptr;
  bool preTransformed = false;
  bool vertexProgramUsed = false;

  float pixelConstants[kPixelConstants][4] = {};
  bool pixelConstantsChanged = true;
  bool pixelShaderReselect = true;
  // The stencil function and operations wait for the draw: a shader sets them one state at a
  // time, and GL needs them only once they are all set.
  bool stencilChanged = true;

  D3DMATERIAL9 material{};
  BXD3DLightRecord lights[kLights];
  bool lightPositionsDue = true;  // an enabled light's placement is due
  bool lightEnablesDue = false;   // a light's enable differs from GL's
};
