#pragma once
// What the loading screen asks of the program: the game state, the mission being loaded and
// the level files' folder; and the test hook KORVALEN_SCREENSHOT_LOADING_FRAME.

void InstallLoadDisplayHooks();
