#pragma once
// Screenshot: saves the image last presented as an uncompressed 24-bit TGA file, top row
// first and gamma-brightened, under the first free name "screenshot_0000.tga" to
// "screenshot_9999.tga" of the user's screenshot folder ($XDG_DATA_HOME/Korvalen/ScreenShots/).
// The image is read at the back buffer's size from the back buffer, which keeps it until the
// next frame's first clear. Without a device (rendering off) nothing is taken. Main thread.

#include <cstdint>
#include <string>

class BXIDirect3DSurface;

class Screenshot {
 public:
  static constexpr int32_t kResultCannotCreate = static_cast<int32_t>(0x80000008u);
  static constexpr int kMaxFiles = 10000;

  // Saves the image last presented as the next free numbered file; false when there is no
  // device, every name is taken or the file cannot be written. Asked while a frame is drawn,
  // the shot waits for that frame's present (true: it is queued; requests of one frame make
  // one file).
  static bool RequestScreenshot();
  // The renderer's frame: begun (cleared), and presented, which takes the shot queued while
  // the frame was drawn.
  static void FrameBegun();
  static void FramePresented();
  // Writes an A8R8G8B8 surface whose memory holds red, green, blue, alpha bytes per pixel:
  // 0, or kResultCannotCreate when the file cannot be created.
  static int32_t SaveTGA(BXIDirect3DSurface* surface, const char* fileName, bool withAlpha);
  // The same from memory: width x height pixels, rows pitch bytes apart, top row first.
  static int32_t SaveTGA(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pitch,
                         const char* fileName, bool withAlpha);

  // The first free "<folder>/screenshot_%04d.tga"; empty when all are taken.
  static std::string NextFileName(const char* folder);
  // entry i = truncate(255 * (i / 255)^(1 / 1.2)), for red, green and blue.
  static void BuildGammaTable(uint8_t table[256]);

  // How many requests were made (taken or not).
  static int GetRequestCount();

 private:
  static bool TakeNow();
};
