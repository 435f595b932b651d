#include "render/VuvVideoConfig.h"

void VuvVideoConfig::VidMode_Init() {}
