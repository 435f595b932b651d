/*
 * Keeps size, state and title as records that are valid with or without a system window. Setters
 * update the records and pass the change on if a window is open; GetWindowPtr later opens one from
 * them.
 */
#include "port/BXWindow.h"

#include "platform/PlatformWindow.h"
#include "port/BXMouse.h"

BXWindow::BXWindow(short width, short height, bool fullscreen)
    : mFullscreen(fullscreen), mWidth(width), mHeight(height) {}

BXWindow::~BXWindow() { BXMouse::WindowDestroyed(this); }

PlatformWindow* BXWindow::GetWindowPtr() {
  if (!mWindow && !mOpenFailed) {
    mWindow = PlatformWindow::Create(mWidth, mHeight, mFullscreen);
    if (!mWindow) {
      mOpenFailed = true;
      return nullptr;
    }
    // Create takes no title, so a name stored before opening is applied here.
    if (!mName.empty()) mWindow->SetTitle(mName.c_str());
  }
  return mWindow.get();
}

void BXWindow::SetFullscreen(bool fullscreen) {
  if (mWindow) {
    mWindow->SetFullscreen(fullscreen);
    if (!fullscreen) mWindow->Center();
  }
  mFullscreen = fullscreen;
}

void BXWindow::Resize(short width, short height) {
  mWidth = width;
  mHeight = height;
  if (mWindow) {
    mWindow->SetSize(width, height);
    if (!mFullscreen) mWindow->Center();
  }
}

void BXWindow::Show(bool show) {
  if (show) {
    // Null after a failed opening, which makes showing a no-op.
    if (PlatformWindow* window = GetWindowPtr()) window->Show(true);
  } else if (mWindow) {
    mWindow->Show(false);
  }
}

void BXWindow::SetName(const char* name) {
  mName = name ? name : "";
  if (mWindow) mWindow->SetTitle(mName.c_str());
}
