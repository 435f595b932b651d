#include "render/VuvVideoConfig.h"

void VuvVideoConfig::VidMode_Init() {}

// Until display modes are enumerated, any size is taken and the list holds one 640 x 480 mode.
bool VuvVideoConfig::VidMode_Usable(uint32_t width, uint32_t height, uint32_t, uint32_t) {
  return width != 0 && height != 0;
}

int VuvVideoConfig::GetValidModes(Mode* out, int max, uint32_t, uint32_t) {
  if (!out || max <= 0) return 0;
  out[0] = {640, 480};
  return 1;
}
