#include "ui/QOSDisplay.h"

void QOSDisplay::Reset() {}
