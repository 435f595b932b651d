/*
 * Holds the latest values of two sides and packs them to and from a bit stream. Set stores a
 * change and stamps its turn, one turn for both sides. Write and Read must keep the same field
 * order and widths, as nothing in the stream marks the fields.
 */
#include "rules/AloReinforcements.h"

#include <algorithm>

#include "entity/GameHooks.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Team.h"

AloReinforcements AloReinforcements::sInstance;

namespace {
constexpr float kCountdown = Team::kNoPostSeconds;
}

bool AloReinforcements::Set(int slot, int count, int live, float countdown, int bleedIndex,
                            bool cull) {
  if (slot < 0 || slot > 1) return false;
  Side& side = mSides[slot];
  count = std::max(count, 0);
  // A rise in live units alone is not even stored: with 10 held, 12 leaves 10, and a later 11 is
  // no change either.
  const bool changed = count != side.count || live < side.live || countdown != side.countdown ||
                       bleedIndex != side.bleedIndex || cull != side.cull;
  if (!changed) return false;
  mChangeTurn = GameHooks::TurnNumber();
  side = Side{count, live, countdown, bleedIndex, cull};
  return true;
}

void AloReinforcements::Write(NetPktGroup& group) const {
  for (const Side& side : mSides) {
    // The fields' widths: larger values go saturated rather than cut to their low bits.
    group.WriteBits(static_cast<uint32_t>(std::clamp(side.count, 0, kMaxCount)), 10);
    group.WriteBits(static_cast<uint32_t>(std::clamp(side.live, 0, kMaxLive)), 6);
    const bool running = side.countdown < kCountdown;
    group.WriteBits(running ? 1u : 0u, 1);
    if (running) group.WriteFixed(side.countdown, 0.0f, kCountdown, 8);
    // The shift lets -1 fit an unsigned field: -1 goes as 0, 6 as 7, and anything above 6 also
    // arrives as 6.
    group.WriteBits(static_cast<uint32_t>(std::clamp(side.bleedIndex + 1, 0, 7)), 3);
    group.WriteBits(side.cull ? 1u : 0u, 1);
  }
}

bool AloReinforcements::Read(NetPktGroup& group, Side (&sides)[2]) {
  for (Side& side : sides) {
    side.count = static_cast<int32_t>(group.ReadBits(10));
    side.live = static_cast<int32_t>(group.ReadBits(6));
    side.countdown = group.ReadBits(1) ? group.ReadFixed(0.0f, kCountdown, 8) : kCountdown;
    side.bleedIndex = static_cast<int32_t>(group.ReadBits(3)) - 1;
    side.cull = group.ReadBits(1) != 0;
  }
  // The sides are already overwritten here, so on false they may hold values from a short group.
  return !group.Failed();
}
