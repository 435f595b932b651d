/*
 * Draws movie frames through a fixed set of bitmap elements, gathered in one group on the
 * interface screen. Within a frame each Render takes the next element, and EndFrame must follow to
 * hide the unused ones and start again at the first. Disable hides everything but keeps the
 * elements; CloseRenderer deletes them.
 */
#include "ui/VuvMoviePlayerRenderer.h"

#include <new>

#include "render/VuvTexture.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvInterfaceScreen.h"

bool VuvMoviePlayerRenderer::OpenRenderer(uint32_t count) {
  CloseRenderer();
  for (uint32_t i = 0; i < count; ++i) {
    VuvBitmapElement* e = new (std::nothrow) VuvBitmapElement(true);
    if (!e) {
      for (VuvBitmapElement* made : mElements) delete made;
      mElements.clear();
      return false;
    }
    e->Init();
    // Later elements get higher values: a count of 4 gives 251 to 254.
    e->SetZOrder(uint8_t(255 - count + i));
    e->mVisible = false;
    mGroup.AddElement(e);
    mElements.push_back(e);
  }
  mGroup.SetZOrder(255);
  mGroup.mVisible = false;
  VuvInterfaceScreen::AddInterfaceElement(-1, &mGroup, 0.0f, 0.0f, false);
  mNext = 0;
  mOpen = true;
  return true;
}

void VuvMoviePlayerRenderer::Render(const VuvTexture* texture, int32_t x, int32_t y, uint32_t width, uint32_t height,
                                    uint8_t alpha) {
  // Calls beyond the element count are dropped, and a null texture uses up no element.
  if (mNext >= mElements.size() || !texture) return;
  VuvBitmapElement* e = mElements[mNext++];
  e->mVisible = true;
  e->SetTexture(texture->GetName());
  e->SetRect(float(x), float(y), float(x) + float(width), float(y) + float(height));
  e->mColor.a = alpha;
}

void VuvMoviePlayerRenderer::EndFrame() {
  mGroup.mVisible = mNext > 0;
  for (uint32_t i = mNext; i < mElements.size(); ++i) {
    mElements[i]->mVisible = false;
    mElements[i]->SetTexture(0);
    mElements[i]->SetRect(0.0f, 0.0f, 0.0f, 0.0f);
  }
  mNext = 0;
}

void VuvMoviePlayerRenderer::Disable() {
  for (VuvBitmapElement* e : mElements) {
    e->mVisible = false;
    e->SetTexture(0);
  }
  mGroup.mVisible = false;
  mNext = 0;
}

void VuvMoviePlayerRenderer::CloseRenderer() {
  // The group is on the screen only after a successful OpenRenderer.
  if (!mOpen) return;
  for (VuvBitmapElement* e : mElements) {
    // Taken out before the delete, so the group keeps no dangling pointer.
    mGroup.RemoveElement(e);
    delete e;
  }
  mElements.clear();
  VuvInterfaceScreen::RemoveInterfaceElement(-1, &mGroup);
  mOpen = false;
}
