#pragma once
// VuvMouse: the mouse device. Every frame it reads the relative motion, the wheel, the free
// system pointer's position and eight buttons through the journal, moves an absolute cursor
// in pixels of the full-screen interface screen (clamped to 0 .. width and 0 .. height; a free
// pointer places it) and keeps the buttons' pressed and released edges. A game pad's stick moves the same cursor (VuvJoystick), and the renderer's cursor
// picture follows it (SKRenderer::SetCursorPos).
//
// Main thread only.

#include <cstdint>

class VuvDirectInputDevice;

class VuvMouse {
 public:
  VuvMouse() = default;
  virtual ~VuvMouse();
  VuvMouse(const VuvMouse&) = delete;
  VuvMouse& operator=(const VuvMouse&) = delete;

  // Stores the port, takes the first cursor position (journalled) and opens the system mouse.
  void Init(uint8_t port);
  // Acquires the device (the state record cleared first) when it is not acquired.
  void Insert();
  // Gives the device up (the application lost the foreground).
  void Remove();
  // Releases the device (not in playback).
  void Release();
  bool Exists() const { return mDevice != nullptr; }
  void Update(float dt);
  // Cursor <- (x, y) clamped to the full-screen interface screen; the renderer's cursor too,
  // and the system's pointer is moved there (not in playback), so that its next move starts
  // from the new place (a screen that centres the cursor).
  void SetCursorPos(int32_t x, int32_t y);
  // Moves the cursor by (dx, dy), clamped (the stick of a pad moves it too).
  void MoveCursor(int32_t dx, int32_t dy);
  // The buttons down now were pressed for what came before (another screen): each reads as up
  // and makes no edge until it is released.
  void IgnoreHeld();

  int32_t mDeltaX = 0, mDeltaY = 0, mDeltaWheel = 0;  // this frame's motion, device units
  int32_t mCursorX = 0, mCursorY = 0;                 // pixels of the full-screen interface screen
  int32_t mWheel = 0;                                  // accumulated wheel motion
  uint32_t mButtons = 0;                               // bit i: button i down
  uint32_t mPressed = 0, mReleased = 0;                // edges of this frame
  bool mAcquired = false;

 private:
  // Cursor <- (x, y) clamped, the renderer's cursor too; the system's pointer stays.
  void PlaceCursor(int32_t x, int32_t y);

  uint8_t mPort = 0;
  uint32_t mHeldOver = 0;  // buttons down since before IgnoreHeld, read as up until released
  VuvDirectInputDevice* mDevice = nullptr;
  uint8_t mState[20] = {};  // the device's DIMOUSESTATE2 record
};
