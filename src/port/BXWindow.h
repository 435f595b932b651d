#pragma once
// BXWindow: the application's main window as the port layer sees it: its size, full-screen
// state and title. The system window behind it (a PlatformWindow) is opened only when
// something needs it: the first GetWindowPtr (the graphics device binding its back buffer)
// or Show(true). A headless run therefore never opens one, and a machine without a display
// keeps a BXWindow whose GetWindowPtr is null; every other operation still records its
// values. Main thread only.

#include <memory>
#include <string>

class PlatformWindow;

class BXWindow {
 public:
  // Records the size (pixels of the content area) and the full-screen flag; opens nothing.
  BXWindow(short width, short height, bool fullscreen);
  ~BXWindow();
  BXWindow(const BXWindow&) = delete;
  BXWindow& operator=(const BXWindow&) = delete;

  // Switches between windowed (placed in the middle of the screen) and full screen.
  void SetFullscreen(bool fullscreen);
  // Sets the content size; a windowed window is placed in the middle of the screen again.
  void Resize(short width, short height);
  // Shows or hides the window (showing opens it).
  void Show(bool show);
  // Stores the title (UTF-8) and sets it on the window.
  void SetName(const char* name);

  // The system window, opened on first use with the recorded size, state and title; null
  // when it cannot be opened (no display). A failed opening is not tried again.
  PlatformWindow* GetWindowPtr();
  bool IsOpen() const { return mWindow != nullptr; }

  short GetWidth() const { return mWidth; }
  short GetHeight() const { return mHeight; }
  bool IsFullscreen() const { return mFullscreen; }
  const std::string& GetName() const { return mName; }

 private:
  bool mFullscreen;
  short mWidth;
  short mHeight;
  std::unique_ptr<PlatformWindow> mWindow;
  std::string mName;
  bool mOpenFailed = false;
};
