#include "effects/MotionBlurEffect.h"

void MotionBlurEffect::Stop(int) {}
