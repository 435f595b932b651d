#include "net/transport/MissionPlayList.h"

bool MissionPlayList::SelectNextEntry() { return false; }
