#pragma once
// What the network benchmarks' client answers the host: every update's object-state map saved.

#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "net/transport/NetPktGroup.h"

// The client's answer for the pending map of destination d: saved.
inline void AcknowledgePendingMap(int d) {
  const NetObjStateMap* pending = NetUpdate::GetPendingMap(d);
  NetPktGroup answer;
  answer.BeginWrite();
  answer.WriteBits(1, 1);
  NetGame::WriteTurnLowBits(answer, pending->mTurn);
  answer.EndWrite();
  answer.BeginRead();
  NetUpdate::ReadSwitchResponse(answer, d);
}
