#pragma once
// Present parameters of the graphics device for tests and benchmarks: a back buffer of the
// given size with 32-bit colour and a D24S8 depth-stencil surface, swapping at once.

#include <cstdint>

#include "port/d3d/BXD3DTypes.h"

inline D3DPRESENT_PARAMETERS TestPresentParameters(uint32_t width, uint32_t height,
                                                   bool windowed = true) {
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = width;
  parameters.BackBufferHeight = height;
  parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = 1;
  parameters.Windowed = windowed ? 1 : 0;
  parameters.EnableAutoDepthStencil = 1;
  parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return parameters;
}
