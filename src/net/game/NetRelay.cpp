// The primary host's feed of relay hosts (packet kind 13): the full state of the session, one
// packet group of a shared section and a section per playing player, stamped with the low 16
// bits of its host turn. Every packet goes to the lowest-numbered relay, which forwards a copy
// to each other relay and queues the packet to its own host destination (kind 14), where the
// connection layer reassembles the group. A new full state goes out once every relay has
// reported the turn of the last one, or a third of a second of turns after it regardless.
// The relay host rebuilds its mobile objects from each complete full state and serves its own
// clients from them.
//
// A relay's clients send their moves and chat to the primary host, which serves them through
// the feed alone: their sections carry their reliable events, shots and chat (other players'
// sections carry none, which the primary's own updates bring them). The relay takes what its
// own clients' sections carry into its own rings and chat queue and passes it on in its
// updates; the primary counts a relay client's batch confirmed once the relay reports the turn
// of a full state that carried it.

#include <algorithm>
#include <vector>

#include "core/VekError.h"
#include "core/VekLogBound.h"
#include "entity/GameObject.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetEntityTable.h"
#include "net/game/NetEvents.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "net/game/detail/NetGameState.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"

using namespace netgame;

namespace netgame {
uint32_t gRelayTurnNumber = 0;
}  // namespace netgame

namespace {

constexpr int kRelayMode = 1;
constexpr int kMaxGroupPackets = 127;

// A full state the relay cannot read is refused as it comes, as often as it comes: that it was
// is logged at most once a second, with the count of those left unsaid.
VekLogBound gRefusedFullStateLines{1, 1.0};

bool IsLiveRelay(int h) {
  return gHosts[h].mode == kRelayMode && NetComm::IsConnected(NetComm::kHostBase + h);
}

// A packet holding the received packet's payload under its group header.
NetPacket* CopyOf(NetPacket* received) {
  NetPacket* copy = NetPacket::Alloc();
  NetPacket::BeginWrite(copy);
  const int length = received->end - received->payloadStart;
  copy->Write(reinterpret_cast<const char*>(received->data + received->payloadStart), length);
  NetPacket::EndWrite(copy);
  copy->SetGroupId(received->GetGroupId());
  copy->SetIndex(received->GetIndex());
  copy->SetCount(received->GetCount());
  return copy;
}

// The mobile objects of the host world (soldiers, vehicles, Gorvaks, droids, mines and power-ups)
// go before a full state brings them back, and so does every other kind the full state builds
// anew (armed dynamic buildings, command hovers and walkers), or each full state would add a copy.
void DeleteMobileObjects() {
  const NetEntityTable& table = NetGame::GetNetEntities();
  std::vector<GameObject*> mobile;
  for (int i = 0; i <= table.GetHighWater(); ++i) {
    const NetEntityTable::Record& record = table.GetRecord(i);
    if (record.next != NetEntityTable::kInUse || record.object == nullptr) continue;
    if ((record.type >= 1 && record.type <= 9) || NetUpdate::IsRebuiltByFullState(record.type)) {
      mobile.push_back(record.object);
    }
  }
  // The relay's characters are kept from one full state to the next: none may keep a link into
  // an object that goes (a bot's post choice walks the crews' seats). All are let go of while
  // every object still stands.
  for (GameObject* object : mobile) NetClientObjects::LetGoOfCharacters(object);
  for (GameObject* object : mobile) delete object;
}

}  // namespace

bool netgame::IsRelayClient(int slot) {
  if (!InTable(slot)) return false;
  const int h = gPlayers[slot].mClientOf;
  return h != netHostIndex && h > 0 && h < NetGame::kMaxHosts && gHosts[h].mode == kRelayMode;
}

void NetGame::WriteRelayMessage(NetPktGroup& group) {
  NetUpdate::BeginRelayFeed();
  NetUpdate::WriteRelaySection(group, -1);
  NetUpdate::MarkWriteAlign(group);
  const int top = std::min(netCurMaxPlayers, int(kMaxPlayers));
  for (int p = 0; p < top; ++p) {
    if (!((hostPlayingMask >> p) & 1u)) continue;
    NetUpdate::WriteRelaySection(group, p);
    NetUpdate::MarkWriteAlign(group);
  }
  NetUpdate::MarkWriteAlign(group);
  NetUpdate::EndRelayFeed();
}

bool NetGame::ReadRelayMessage(NetPktGroup& group) {
  DeleteMobileObjects();
  NetEvents::BeginRelayedFeed();
  BeginRelayedChat();
  NetUpdate::BeginRelayFeed();
  bool ok = NetUpdate::ReadRelaySection(group, -1) == NetUpdate::ReadResult::kRead &&
            NetUpdate::CheckReadAlign(group);
  const int top = std::min(netCurMaxPlayers, int(kMaxPlayers));
  for (int p = 0; ok && p < top; ++p) {
    if (!((hostPlayingMask >> p) & 1u)) continue;
    ok = NetUpdate::ReadRelaySection(group, p) == NetUpdate::ReadResult::kRead && NetUpdate::CheckReadAlign(group);
  }
  ok = ok && NetUpdate::CheckReadAlign(group) && !group.Failed();
  NetUpdate::EndRelayFeed();
  return ok;
}

uint32_t NetGame::GetRelayTurnNumber() { return gRelayTurnNumber; }

void netgame::ResetRelayLines() { gRefusedFullStateLines.Reset(); }

void NetGame::SendToRelays() {
  if (!netEnabled || !IsPrimaryHost()) return;
  const int hosts = std::min(netCurMaxHosts, int(kMaxHosts));
  int first = -1;
  uint32_t lowest = UINT32_MAX;
  for (int h = 0; h < hosts; ++h) {
    if (!IsLiveRelay(h)) continue;
    if (first < 0) first = h;
    lowest = std::min(lowest, gHosts[h].reportedTurn);
  }
  if (first < 0) return;
  const uint32_t host = NetTurns().hostTurnNumber;
  const uint32_t limit = gRelayTurnNumber + uint32_t(netTurnsPerSecond / 3);
  if (host > limit) lowest = limit;
  if (lowest < gRelayTurnNumber) return;

  NetPktGroup group;
  group.BeginWrite();
  WriteRelayMessage(group);
  group.FinishWrite();
  const int count = group.GetCount();
  if (count > kMaxGroupPackets) {
    VEK_WARN("network: a full state of %d packets is over the %d a group can carry; not sent", count,
             kMaxGroupPackets);
    group.Free();
    return;
  }
  for (int i = 0; i < count; ++i) {
    NetPacket* p = group.PopFront();
    p->SetGroupId(uint16_t(host));
    p->SetIndex(uint8_t(i));
    p->SetCount(uint8_t(count));
    NetComm::Send(NetComm::kHostBase + first, kPktRelay, p);
  }
  group.Reset();
  gRelayTurnNumber = host;
}

void NetGame::ReceiveRelay() {
  if (!netEnabled || netHostIndex <= 0 || netHostIndex >= kMaxHosts || gHosts[netHostIndex].mode != kRelayMode) {
    return;
  }
  const int own = NetComm::kHostBase + netHostIndex;
  // This machine's own host destination is the loop on which it reassembles the feed.
  if (!NetComm::IsConnected(own)) NetCommP::GetConnected(own) = true;
  const int hosts = std::min(netCurMaxHosts, int(kMaxHosts));
  while (NetPacket* p = NetComm::Recv(kPktRelay)) {
    if (p->GetPeer() == NetComm::kHostBase) {
      for (int h = 0; h < hosts; ++h) {
        if (h != netHostIndex && IsLiveRelay(h)) NetComm::Send(NetComm::kHostBase + h, kPktRelay, CopyOf(p));
      }
    }
    NetComm::Send(own, kPktRelayGroup, CopyOf(p));
    NetPacket::Free(p);
  }
  NetPktGroup group;
  while (NetComm::Recv(group, kPktRelayGroup)) {
    if (!ReadRelayMessage(group)) {
      int unsaid = 0;
      if (gRefusedFullStateLines.Take(netTime, &unsaid)) {
        if (unsaid > 0) {
          VEK_WARN("network: a malformed full state from the primary host; the relay waits for the next "
                   "(%d more since the last such line)",
                   unsaid);
        } else {
          VEK_WARN("network: a malformed full state from the primary host; the relay waits for the next");
        }
      }
    }
    NoteReplacedValues(group, NetComm::kHostBase);
    group.Free();
  }
}
