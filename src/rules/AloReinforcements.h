#pragma once
// AloReinforcements: the network record (of the at-least-once family) that carries the
// reinforcement state of the two main sides from the host to the clients: the host turn of
// the last change, then per side its reinforcement count, live-unit count, no-post
// countdown, bleed index and cull flag. One global instance; the network layer stores the
// sides' values with Set whenever they may have changed and sends the record until its change
// turn is acknowledged.
//
// Wire format per side (slot 0 is team 1, slot 1 team 2), 21 bits, 29 while the countdown
// runs: 10 count, 6 live units, 1 countdown running, [8 countdown over 0..20 s], 3 bleed
// index + 1, 1 cull flag. Counts beyond their widths are sent saturated (1023, 63).

#include <cstdint>

class NetPktGroup;

class AloReinforcements {
 public:
  static constexpr int kMaxCount = 1023;
  static constexpr int kMaxLive = 63;

  struct Side {
    int32_t count = 0;
    int32_t live = 0;
    float countdown = 20.0f;
    int32_t bleedIndex = -1;
    bool cull = false;
  };

  // Stores one side's values when they changed (a count below 0 is taken as 0; a rising live
  // count alone is no change); the change turn becomes the host's turn number. True: changed.
  bool Set(int slot, int count, int live, float countdown, int bleedIndex, bool cull);
  void Write(NetPktGroup& group) const;
  // The fields in the order Write puts them (the countdown 20 s while its bit is 0, the bleed
  // index the value - 1); false when the group ran short.
  static bool Read(NetPktGroup& group, Side (&sides)[2]);

  int32_t GetChangeTurn() const { return mChangeTurn; }
  const Side& GetSide(int slot) const { return mSides[slot == 1 ? 1 : 0]; }

  static AloReinforcements sInstance;

 private:
  int32_t mChangeTurn = 0;
  Side mSides[2];
};
