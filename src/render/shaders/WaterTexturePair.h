#pragma once
// WaterTexturePair: one animated texture channel of the water family: two textures (not
// referenced; the client keeps them alive), each with its own transform (VuvTextureTransform:
// a zero flag means identity), and the weight between them.

#include <cstdint>

#include "render/VuvShadingState.h"

class VuvTexture;

struct WaterTexturePair {
  VuvTexture* pTexture0 = nullptr;
  VuvTexture* pTexture1 = nullptr;
  VuvTextureTransform xform0{};
  VuvTextureTransform xform1{};
  float fBlend = 0.0f;
};
