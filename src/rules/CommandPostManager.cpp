#include "rules/CommandPostManager.h"

CommandPostManager* CommandPostManager::sInstance = nullptr;
