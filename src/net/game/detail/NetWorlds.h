#pragma once
// The two worlds' switch tables, for the session's own files and tests. Private to net/game.

#include <span>

class MemoryPool;

namespace netgame {

// One step of the world switch: the owning subsystem's operation.
struct WorldStep {
  const char* name;
  void (*run)();
};
std::span<const WorldStep> EnterSteps();
std::span<const WorldStep> LeaveSteps();

// The host and client copies of a per-world pool, by the live pool's name; null for a pool
// that both worlds share.
MemoryPool* HostCopy(const char* live);
MemoryPool* ClientCopy(const char* live);
// Every host copy forgets its record (it duplicates the live pool's while the host world is
// current), so that the pool-wide passes see each array once.
void ResetHostCopies();

}  // namespace netgame
