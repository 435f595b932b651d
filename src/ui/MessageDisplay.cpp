#include "ui/MessageDisplay.h"

void MessageDisplay::Destroy() {}
