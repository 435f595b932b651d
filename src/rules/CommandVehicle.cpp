/*
 * Defines the one memory pool that each kind of mobile post uses.
 */
#include "rules/CommandVehicle.h"

namespace {
MemoryPool sWalkerPool("CommandWalker");
MemoryPool sHoverPool("CommandHover");
}  // namespace

MemoryPool& CommandWalkerKind::Pool() { return sWalkerPool; }
MemoryPool& CommandHoverKind::Pool() { return sHoverPool; }
