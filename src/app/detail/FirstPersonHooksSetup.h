#pragma once
// What the first-person view models ask of the loader, the units and the screen effects.

void InstallFirstPersonHooks();
