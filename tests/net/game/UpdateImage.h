#pragma once
// An update written field by field from the message layout, apart from the host's writer: for
// the updates a host never writes (malformed, inconsistent) and for tests of the session steps
// that need only a well-formed update.

#include <cstdint>
#include <vector>

#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/transport/NetPktGroup.h"

namespace netupdate {

constexpr uint32_t kNone = UINT32_MAX;

// The session's ends an update's header tells of: the quit bit (the host quits, or with the
// own-quit bit it lets the destination's player go) and the booted bit.
struct Ends {
  bool quit = false;
  bool ownQuit = false;
  bool booted = false;
  bool unheard = false;  // the comm-problems bit: the host has not heard the destination lately
};

// The update's fields, written here from the message layout for the cases the host never
// writes.
class Crafted {
 public:
  Crafted(int dest, uint32_t turn, uint32_t baseline = kNone, uint32_t pending = kNone, Ends ends = {})
      : mDest(dest) {
    g.BeginWrite();
    NetGame::WriteTurnLowBits(g, turn);
    NetGame::WriteDestMask(g, uint64_t{1} << dest);  // the playing mask
    g.WriteBits(0, 1);                       // game update: no changes
    g.WriteBits(ends.unheard ? 1 : 0, 1);    // comm problems
    g.WriteBits(ends.quit ? 1 : 0, 1);       // quit
    if (ends.quit) g.WriteBits(ends.ownQuit ? 1 : 0, 1);  // own quit
    g.WriteBits(ends.booted ? 1 : 0, 1);     // booted
    g.WriteBits(128, 8);                     // lag
    g.WriteBits(128, 8);                     // move lag
    NetGame::WriteTurnLowBits(g, baseline);
    NetGame::WriteTurnLowBits(g, pending);
  }
  void Align() {
    g.WriteBits(align, int(align & 31u) + 1);
    ++align;
  }
  // A create record of the replica class (or of the given class index) at the origin.
  void Create(uint32_t classIndex) {
    g.WriteBits(classIndex, 8);
    g.WriteBits(0, 1);  // no player
    NetCodecs::WriteQuaternion(g, VekQuaternion{});
    NetCodecs::WritePositionVector(g, VekVector3{0.0f, 0.0f, 0.0f});
    g.WriteBits(1, 3);  // team 1
    g.WriteBits(0, 1);  // the replica's flag
  }
  // A replica state: a position and a counter.
  void State() {
    NetCodecs::WritePositionVector(g, VekVector3{5.0f, 0.0f, 5.0f});
    g.WriteBits(3, 8);
  }
  // Everything after the objects block, empty but for the at-least-once records given.
  void Tail(void (*atLeastOnce)(NetPktGroup&) = nullptr) {
    Align();
    if (atLeastOnce != nullptr) atLeastOnce(g);
    g.WriteBits(0, 3);       // at-least-once: no more
    g.WriteBits(uint32_t(mDest), 6);  // player moves: none
    g.WriteBits(0, 1);       // pings: none
    g.WriteBits(0, 2);       // capture display: nothing
    Align();
    g.WriteBits(0, 1);  // stats challenge
    g.WriteBits(0, 1);  // spawn timer
    Align();
    g.WriteBits(0, 1);  // reliable events
    Align();
    const uint8_t chat[4] = {0x00, 0x00, 0xFF, 0xFF};
    g.WriteBytes(chat, 4);
    g.WriteBits(0, 1);  // events
    g.WriteBits(0, 1);  // end
    Align();
  }
  std::vector<uint8_t> Bytes() { return g.Bytes(); }

  NetPktGroup g;
  uint32_t align = 0;

 private:
  int mDest;
};

// A well-formed update to dest at turn that carries nothing (no map, no object) but the
// at-least-once records given.
inline std::vector<uint8_t> EmptyUpdate(int dest, uint32_t turn,
                                        void (*atLeastOnce)(NetPktGroup&) = nullptr, Ends ends = {}) {
  Crafted c(dest, turn, kNone, kNone, ends);
  c.g.WriteBits(0, 1);  // no removal
  c.g.WriteBits(0, 1);  // no create
  c.g.WriteBits(0, 1);  // end of the records
  c.g.WriteBits(63, 6);
  c.Tail(atLeastOnce);
  return c.Bytes();
}

}  // namespace netupdate
