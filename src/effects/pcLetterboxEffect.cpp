// The letterbox and video effects' renderables: they stand in the screen phase's place and
// draw nothing on this platform. Never entered in a render list.

#include "effects/ScreenTransition.h"
#include "render/Renderable.h"

namespace {

class EmptyScreenRenderable final : public Renderable {
 public:
  EmptyScreenRenderable() : Renderable(RENDERABLE_PHASE_SCREEN) {}
  void Render(uint32_t) const override {}
};

// Plain pointers: a quit in the middle of a mission leaves them for the process's end
// without a destructor reaching into the renderer's statics then.
EmptyScreenRenderable* s_pLetterbox = nullptr;
EmptyScreenRenderable* s_pVideo = nullptr;

void Remake(EmptyScreenRenderable*& held) {
  delete held;
  held = new EmptyScreenRenderable();
}
void Free(EmptyScreenRenderable*& held) {
  delete held;
  held = nullptr;
}

}  // namespace

void LetterboxEffect::Init() { Remake(s_pLetterbox); }
void LetterboxEffect::Cleanup() { Free(s_pLetterbox); }
bool LetterboxEffect::Exists() { return s_pLetterbox != nullptr; }

void VideoEffect::Init() { Remake(s_pVideo); }
void VideoEffect::Cleanup() { Free(s_pVideo); }
bool VideoEffect::Exists() { return s_pVideo != nullptr; }
