#pragma once
// InterfaceScreenArea: where the render front end draws an interface: the pixel size of the
// full screen (the back buffer) or of one view, and its safe zone (the part where interface
// elements stay visible, as fractions). The interface layer above draws the elements: the front
// end calls it through RenderInterfaceHooks, which that layer installs at start-up; without
// them nothing is drawn over the views.

#include <cstdint>

class InterfaceScreenArea;

// What the front end asks of the interface layer. Each may be null.
struct RenderInterfaceHooks {
  // Draws the interface screen of a view, or the full-screen one for view kFullScreen, in the
  // given area, after the view's 3D scene.
  void (*renderScreen)(uint32_t view, const InterfaceScreenArea& area) = nullptr;
  // Draws the mouse cursor over everything, last in the frame, at SKRenderer's cursor
  // position; not called while the cursor is hidden.
  void (*renderCursor)() = nullptr;
  // Hands the frame of a playing movie to the full-screen interface (view kFullScreen), once
  // a frame, before that interface is drawn.
  void (*renderMovie)(uint32_t view) = nullptr;
  // With rendering off, in place of the drawing: lays the full-screen interface out, so that
  // its hot spots follow their elements where nothing is drawn.
  void (*placeHotSpots)() = nullptr;

  static constexpr uint32_t kFullScreen = 0xFFFFFFFFu;
  // Null removes them.
  static void Install(const RenderInterfaceHooks* hooks);
  static const RenderInterfaceHooks& Get();
};

class InterfaceScreenArea {
 public:
  void SetDimensions(uint32_t width, uint32_t height) {
    mWidth = width;
    mHeight = height;
  }
  uint32_t GetWidth() const { return mWidth; }
  uint32_t GetHeight() const { return mHeight; }
  // Width, height, left and top of the safe zone, as fractions of this screen.
  void SetSafeZone(float width, float height, float left, float top) {
    mSafe[0] = width;
    mSafe[1] = height;
    mSafe[2] = left;
    mSafe[3] = top;
  }
  float GetSafeZoneWidth() const { return mSafe[0]; }
  float GetSafeZoneHeight() const { return mSafe[1]; }
  float GetSafeZoneLeft() const { return mSafe[2]; }
  float GetSafeZoneTop() const { return mSafe[3]; }

  // The full-screen area: the back buffer's size and a centred safe zone of 0.9, set on every
  // device reset.
  static InterfaceScreenArea sFull;

 private:
  uint32_t mWidth = 800, mHeight = 600;
  float mSafe[4] = {1.0f, 1.0f, 0.0f, 0.0f};
};
