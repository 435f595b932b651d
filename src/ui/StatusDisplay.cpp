#include "ui/StatusDisplay.h"

void StatusDisplay::Destroy() {}
