#pragma once
// PlatformWindow: the program's window with its OpenGL context. The window is created for
// OpenGL with a compatibility-profile context of depth 24 and stencil 8 bits requested,
// double buffered. Creating one is optional: headless runs never do, and creation fails
// (returns null) when no display is available.
//
// Main thread only, including construction and destruction. Sizes are pixels of the
// content area. The window owns its GL context; both die with the object.

#include <cstdint>
#include <memory>
#include <vector>

class PlatformWindow {
 public:
  struct DisplayMode {
    int width;
    int height;
    int refreshRate;  // Hz; 0 when unknown
  };

  // Opens a hidden window. Null (with a warning) when the video system or the window cannot
  // be opened.
  static std::unique_ptr<PlatformWindow> Create(int width, int height, bool fullscreen);
  ~PlatformWindow();
  PlatformWindow(const PlatformWindow&) = delete;
  PlatformWindow& operator=(const PlatformWindow&) = delete;

  uint32_t Id() const;  // matches PlatformEvent::windowId
  int Width() const;
  int Height() const;
  // The top-left corner of the content area in screen coordinates.
  void GetPosition(int* x, int* y) const;
  bool IsFullscreen() const;

  void SetTitle(const char* utf8);
  void SetSize(int width, int height);
  // Full screen switches the display to the window's size (the closest mode it has).
  void SetFullscreen(bool fullscreen);
  void Show(bool show);
  // Places the window in the middle of its display (windowed only).
  void Center();

  // The GL context: created on first call, then reused. False when it cannot be created.
  bool MakeContextCurrent();
  bool HasContext() const;
  void SwapBuffers();
  // Swap interval of the window's context: 0 swaps at once, 1 waits for the display's
  // refresh. False when the driver refuses it. Needs the context current.
  bool SetSwapInterval(int interval);
  // The address of a GL function of the current context's driver; null when unknown.
  static void* GetGLProcAddress(const char* name);

  // Mouse: cursor shown or hidden; relative mode keeps the cursor in place and reports only
  // movement; WarpMouse moves the cursor to a content-area position (the motion the move
  // itself makes is not handed out as an event: PlatformEvents::PointerWarped).
  static void ShowCursor(bool show);
  static bool SetRelativeMouse(bool relative);
  void WarpMouse(int x, int y);

  // Sets the display's gamma ramps (256 entries each, 0..65535) while the window has the
  // input; false when the display refuses them (callers go on without).
  bool SetGammaRamp(const uint16_t red[256], const uint16_t green[256], const uint16_t blue[256]);
  // The display's gamma ramps as they are; false (the tables untouched) when it cannot say.
  bool GetGammaRamp(uint16_t red[256], uint16_t green[256], uint16_t blue[256]) const;

  // The modes of the main display, in the order the display reports them. Empty when no
  // display is open.
  static std::vector<DisplayMode> DisplayModes();
  // The main display's current mode; false when no display is open.
  static bool CurrentDisplayMode(DisplayMode* mode);

 private:
  struct Impl;
  explicit PlatformWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> mImpl;
};
