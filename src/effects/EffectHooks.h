#pragma once
// EffectHooks: what the effects ask of the layers above them. The application installs the
// entries at start-up; an entry left null answers as single play does.

struct EffectHooks {
  // A network game is on (in the shell: the setting for the next session).
  static inline bool (*isNetworkPlay)() = nullptr;
  // The current world is the client's (the one a player sees).
  static inline bool (*isClientWorld)() = nullptr;
  // The region of that name becomes the level's sink plane (on the host; a client ignores it).
  static inline void (*addSinkRegion)(const char* name) = nullptr;

  // Whether effect instances may be made now: outside network play always, in network play
  // only in the client world, never in a host's authoritative world.
  static bool MakesInstances() {
    if (isNetworkPlay == nullptr || !isNetworkPlay()) return true;
    return isClientWorld != nullptr && isClientWorld();
  }
};
