#pragma once
// VuvGlyphCacheElement: the pool of cached text glyph quads. Placeholder until the interface is
// built: set-up logs once that it is missing.

class VuvGlyphCacheElement {
 public:
  static void InitPool(int quads);
  static void CleanupPool();
};
