#pragma once
// VuvInterfaceScreen: a surface the interface is drawn on: its size in pixels, a safe zone (the
// part of the screen where elements stay visible, as fractions) and a z-ordered list of
// top-level screen groups that it does not own. Render draws them once per frame through the
// renderer with a fixed interface camera (60 degrees wide, 4:3) and the interface lighting.
//
// The renderer's screens are the full-screen one (s_screenFull, over all views) and one per
// view; the render front end reaches them through the hooks InstallRenderHooks installs and
// gives them its sizes before each drawing. Main thread only.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "ui/elements/VuvGroupElement.h"

class VuvInterfaceScreen {
 public:
  static constexpr uint32_t kMaxViews = 4;

  VuvInterfaceScreen() = default;
  ~VuvInterfaceScreen() { RemoveAllElements(); }
  VuvInterfaceScreen(const VuvInterfaceScreen&) = delete;
  VuvInterfaceScreen& operator=(const VuvInterfaceScreen&) = delete;

  void SetDimensions(uint32_t width, uint32_t height) {
    mWidth = width;
    mHeight = height;
  }
  uint32_t GetWidth() const { return mWidth; }
  uint32_t GetHeight() const { return mHeight; }
  // The zone from its size and corner, each edge clamped to the screen.
  void SetSafeZone(float w, float h, float x, float y);
  // A centred zone of f (clamped to 0..1) on both axes.
  void SetSafeZone(float f);
  void GetSafeZone(float& w, float& h, float& x, float& y) const;

  // False when the group already has a parent.
  bool AddElement(VuvScreenGroupElement* group);
  // False unless the group is on this screen.
  bool RemoveElement(VuvScreenGroupElement* group);
  void RemoveAllElements() { mGroups.Clear(); }
  const VuvInterfaceElement::List& GetGroups() const { return mGroups; }

  // The matrix that places a group's origin at its screen position: one local unit is one
  // pixel of this screen, y grows downward. aspect is the display's height over width.
  VekMatrix BaseMatrix(const VuvScreenGroupElement& group, float aspect) const;
  // Where a point (x, y) of an element's plane lands on this screen, for the matrix m that
  // Render gives the element (its space to the interface camera's): pixel x = ox + sx * x and
  // pixel y = oy + sy * y, from the screen's top-left corner, in the pixels' own grid (their
  // edges at whole numbers). False, and nothing written, for a matrix that turns the plane
  // within itself, tilts it away from the camera or puts it behind the camera.
  bool PixelAxes(const VekMatrix& m, float& ox, float& sx, float& oy, float& sy) const;
  // The screen whose Render is drawing now; null outside a drawing.
  static const VuvInterfaceScreen* GetDrawing();
  // Draws every visible group and refreshes the hot spots. Without a graphics device (or with
  // rendering off) the tree is still walked, but nothing reaches the device.
  void Render() const;
  // Render's walk without drawing, where rendering is off: the hot spots follow their elements.
  void PlaceHotSpots() const;

  static uint32_t GetScreenWidth() { return s_screenFull.mWidth; }
  static uint32_t GetScreenHeight() { return s_screenFull.mHeight; }

  // The renderer's per-view screens (null for a view beyond 3).
  static VuvInterfaceScreen* ForView(uint32_t view);
  // Empties the per-view screens without touching the groups that were on them: a state that
  // ended without its teardown left groups whose memory went with its heap.
  static void ForgetViewScreens();
  // A group onto the full screen (view -1) or a view's screen at (x, y) with the safe-zone
  // flag; false when it already has a parent or the view does not exist.
  static bool AddInterfaceElement(int view, VuvScreenGroupElement* group, float x, float y,
                                  bool useSafeZone);
  static bool RemoveInterfaceElement(int view, VuvScreenGroupElement* group);
  // Gives the render front end its interface hooks (program start-up): the screens, the
  // developer overlay's texts (VuvDebug's console and labels, in "systemfont", over the full
  // screen), the frame profiler's lines, bars and read-outs (PerformanceTimer) and the mouse
  // cursor, drawn where SKRenderer's cursor state puts it.
  static void InstallRenderHooks();
  // At a state's end, before the fonts and the glyph pool go: the overlays' texts and the
  // cursor's shader go; later frames make them again.
  static void ReleaseOverlays();

  static VuvInterfaceScreen s_screenFull;
  static inline VuvColor s_lightingAmbientColor = VuvColor::WHITE;
  static inline VuvColor s_lightingSunColor = VuvColor::WHITE;
  static inline VekVector3 s_lightingSunDirection{1.0f, 0.0f, 0.0f};
  static inline float s_fScreenBottomV = 1.0f;

 private:
  uint32_t mWidth = 0, mHeight = 0;
  float mSafeX = 0.0f, mSafeY = 0.0f, mSafeW = 1.0f, mSafeH = 1.0f;
  VuvInterfaceElement::List mGroups;
};
