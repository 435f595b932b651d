#pragma once
// AnimationClock: the frame values that animation reads from the layers above the game (the
// spine's frame times, the network game's turns and frame lock). The spine installs the
// hooks at start-up; without them the times are 0, the turn number 0 and the lock off, and
// tests set their own.

#include <cstdint>

struct AnimationClock {
  static float (*deltaTime)();        // the mission frame's game time, seconds
  static float (*clientDeltaTime)();  // seconds the client clock moved this frame
  static uint32_t (*turnNumber)();    // the network turn of this frame
  static bool (*frameLock)();         // clips wait for the next turn while it holds

  static float DeltaTime() { return deltaTime ? deltaTime() : 0.0f; }
  static float ClientDeltaTime() { return clientDeltaTime ? clientDeltaTime() : 0.0f; }
  static uint32_t TurnNumber() { return turnNumber ? turnNumber() : 0u; }
  static bool FrameLock() { return frameLock && frameLock(); }
  static void Reset();
};
