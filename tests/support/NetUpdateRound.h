#pragma once
// Objects through the network game's update in one process: the host's update to one
// destination written from a send list, read back as that destination's client (which builds
// its copies from the create records), and the client's map answer returned to the host, as
// the record tests of every replicated class need it. The session is the smallest one: this
// machine plays the destination. Records go with the network game's installed record hooks
// (NetGame::InstallRecordHooks).

#include <cstdint>

#include "net/game/NetClientObjects.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"

class GameObject;

namespace net_update_round {

// This machine plays destination d and the host's turn mask holds it.
inline void PlayAs(int d) {
  netCurMaxPlayers = d + 1;
  hostPlayingMask = uint64_t{1} << d;
  clientPlayingMask = 0;
  NetCommP::GetLocalIndex(0) = d;
}

// The update of the host's turn to d from the send list, read by the client; the client's map
// answer goes back to the host. The client's read result.
inline NetUpdate::ReadResult Round(int d, uint32_t turn, GameObject* const* list, int count, int budget = 1600) {
  NetTurns().hostTurnNumber = turn;
  NetPktGroup group;
  group.BeginWrite();
  NetUpdate::WriteUpdate(group, d, list, count, budget);
  const NetUpdate::ReadResult read = NetUpdate::ReadUpdateBytes(group.Bytes());
  NetPktGroup answer;
  answer.BeginWrite();
  NetUpdate::WriteSwitchAnswer(answer);
  answer.EndWrite();
  answer.BeginRead();
  NetUpdate::ReadSwitchResponse(answer, d);
  return read;
}

// Every client copy removed and the client's maps and last turn forgotten; this machine plays
// no one.
inline void Finish() {
  for (uint32_t slot = 0; slot < 63; ++slot) NetClientObjects::Remove(NetClientObjects::Get(slot));
  NetUpdate::ResetClient();
  NetTurns().clientHostTurnNumber = 0;
  NetCommP::GetLocalIndex(0) = -1;
}

}  // namespace net_update_round
