#pragma once
// The effects' own stream of the global generator. The effects' draws are visual, but the game
// draws the same global generator between them (the AI's offsets, the soldiers' animations, the
// posts' spawn points), so every draw of an effect would shift what the game draws next and a
// rainy match would play differently from a dry one. While a scope lives, VekRandom::_Global is
// the effects' stream: the effects' frame tasks run inside one, and the game's sequence of the
// global generator is the same with or without them. Each game state starts the stream afresh,
// so a mission plays its effects alike on every entry. Main thread only.

#include <cstdint>
#include <utility>

#include "core/VekRandom.h"

namespace effect_random {

inline constexpr uint32_t kStreamStart = 0x5A17E0C3u;
inline VekRandom sStream{kStreamStart};

class Scope {
 public:
  Scope() { std::swap(VekRandom::_Global, sStream); }
  ~Scope() { std::swap(VekRandom::_Global, sStream); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

}  // namespace effect_random
