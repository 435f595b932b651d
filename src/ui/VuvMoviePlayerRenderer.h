#pragma once
// VuvMoviePlayerRenderer: the interface elements that show movie frames: a screen group on the
// full-screen interface (z-order 255, behind the screens) holding one bitmap element per frame
// drawn in a render frame. Render hands out the elements in drawing order; EndFrame hides
// those not used. Owns its elements from OpenRenderer to CloseRenderer. Main thread only.

#include <cstdint>
#include <vector>

#include "ui/elements/VuvGroupElement.h"

class VuvBitmapElement;
class VuvTexture;

class VuvMoviePlayerRenderer {
 public:
  VuvMoviePlayerRenderer() = default;
  ~VuvMoviePlayerRenderer() { CloseRenderer(); }
  VuvMoviePlayerRenderer(const VuvMoviePlayerRenderer&) = delete;
  VuvMoviePlayerRenderer& operator=(const VuvMoviePlayerRenderer&) = delete;

  bool OpenRenderer(uint32_t count);
  // Draws the frame texture over the rectangle (pixels of the full screen) with the alpha.
  void Render(const VuvTexture* texture, int32_t x, int32_t y, uint32_t width, uint32_t height, uint8_t alpha);
  void EndFrame();
  void Disable();
  void CloseRenderer();

  const VuvScreenGroupElement& GetGroup() const { return mGroup; }
  VuvBitmapElement* GetElement(uint32_t i) const { return i < mElements.size() ? mElements[i] : nullptr; }
  uint32_t GetElementCount() const { return uint32_t(mElements.size()); }

 private:
  std::vector<VuvBitmapElement*> mElements;
  uint32_t mNext = 0;
  VuvScreenGroupElement mGroup;
  bool mOpen = false;
};
