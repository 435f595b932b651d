#include "ui/TeamDisplay.h"

void TeamDisplay::Destroy() {}
