#pragma once
// The spine's answers to what the game layer asks of the layers above it (network flags, the
// mission clock, the cheats, the player profile, localized texts) and the collision world's
// calls into the game (team registries, contacts). Installed once at start-up.

void InstallGameHooks();

// Every hook the program installs at start: the scheduler's, the game's (InstallGameHooks), the
// scripts' and the shell's script services. The program's start runs it; tests run it to see
// what the program sees.
void InstallProgramHooks();
