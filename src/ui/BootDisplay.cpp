#include "ui/BootDisplay.h"

void BootDisplay::Destroy() {}
