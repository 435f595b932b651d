#pragma once
// VuvShadowProxy: the shadow proxies. Placeholder until the renderer is built: nothing to set up
// or clear yet.

class VuvShadowProxy {
 public:
  static void Reset();
};
