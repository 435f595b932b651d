#pragma once
// VuvInterfaceScreen: the interface screen of one view, or the full-screen one drawn over all
// views. Placeholder until the interface is built: it keeps its pixel size and its safe zone
// (the part of the screen where interface elements stay visible) and draws nothing.

#include <cstdint>

class VuvInterfaceScreen {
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
  void Render() const {}

  // The full-screen interface screen (the back buffer's size).
  static VuvInterfaceScreen s_screenFull;

 private:
  uint32_t mWidth = 800, mHeight = 600;
  float mSafe[4] = {1.0f, 1.0f, 0.0f, 0.0f};
};
