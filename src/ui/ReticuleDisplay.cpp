#include "ui/ReticuleDisplay.h"

void ReticuleDisplay::Destroy() {}
