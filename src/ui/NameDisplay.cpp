#include "ui/NameDisplay.h"

void NameDisplay::Reset() {}
