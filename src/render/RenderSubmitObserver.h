#pragma once
// RenderSubmitObserver: sees every primitive handed to VuvRenderer::pcRenderPrimitive before it
// is queued or drawn. Benchmarks record a frame's submissions with it to submit the same
// primitives again without the code that made them. Empty by default. Main thread only.

#include <cstdint>

class pcVuvPrimitive;
class pcVuvShader;
class VekMatrix;
struct VuvColor;

struct RenderSubmitObserver {
  static inline void (*sObserver)(pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world,
                                  const VuvColor& color, uint32_t flags) = nullptr;
};
