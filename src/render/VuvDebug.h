#pragma once
// VuvDebug: the renderer's debug drawing. Placeholder until the renderer is built: the static
// debug display exists but draws nothing.

namespace VuvDebug {

class VuvDebugRenderable {
 public:
  // The one static debug display that every state sets up and clears.
  static VuvDebugRenderable& Static();
  void Init();
  void Cleanup();
  // Puts the display in the scene (Renderable::Activate); the argument is the render pass.
  void Activate(int pass);
  bool IsActive() const { return mActive; }

 private:
  bool mActive = false;
};

}  // namespace VuvDebug
