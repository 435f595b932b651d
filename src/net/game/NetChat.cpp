// Chat between the players of a session: the two queues, the chat block that rides in move
// packets, end-of-game reports, updates and control packets, and the line each client shows.
//
// The block is written as bytes: a little-endian word whose high half is 0xFFFF and whose low
// half is the record length N (0: no line), then sender, kind and sent mask, then the text as
// little-endian UTF-16 units with its terminator (N = 18 + 2 x characters). A reader takes
// nothing on trust: a length that is odd, too short for the record or beyond the data is
// malformed; a record longer than the largest a machine writes is consumed whole and dropped.

#include <algorithm>
#include <cstring>

#include "core/VekError.h"
#include "core/VekUnicode.h"
#include "net/game/NetGame.h"
#include "net/game/detail/NetGameState.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"

using namespace netgame;

namespace {

constexpr uint32_t kMarker = 0xFFFF0000u;
constexpr uint32_t kHeaderBytes = 16;  // sender, kind, sent mask
constexpr uint32_t kTeamChat = 1;

std::vector<NetGame::QueuedChat> gChat;
// A refusal of the host queue has been warned of: per sender (the last entry: a sender beyond
// the table, and the queue being full), until a line of his is taken again.
bool gWarnedRefused[NetGame::kMaxPlayers + 1] = {};

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void WriteEmpty(NetPktGroup& group) {
  uint8_t head[4];
  PutU32(head, kMarker);
  group.WriteBytes(head, 4);
}

void WriteRecord(NetPktGroup& group, const NetGame::QueuedChat& m) {
  const size_t characters = std::min(m.text.size(), NetGame::kMaxChatCharacters);
  const uint32_t length = uint32_t(18 + 2 * characters);
  uint8_t bytes[4 + NetGame::kMaxChatRecord] = {};
  PutU32(bytes, kMarker | length);
  PutU32(bytes + 4, uint32_t(m.sender));
  PutU32(bytes + 8, m.kind);
  PutU32(bytes + 12, uint32_t(m.sentMask));
  PutU32(bytes + 16, uint32_t(m.sentMask >> 32));
  for (size_t i = 0; i < characters; ++i) {
    bytes[20 + 2 * i] = uint8_t(m.text[i]);
    bytes[21 + 2 * i] = uint8_t(uint16_t(m.text[i]) >> 8);
  }
  group.WriteBytes(bytes, 4 + length);  // the terminator's two bytes are the zeros after the text
}

enum class ReadChat { kNone, kLine, kDropped, kMalformed };

// Reads one block; a line goes to out.
ReadChat ReadBlock(NetPktGroup& group, NetGame::QueuedChat& out) {
  uint8_t head[4] = {};
  group.ReadBytes(head, 4);
  if (group.Failed()) return ReadChat::kMalformed;
  const uint32_t word = GetU32(head);
  if ((word & 0xFFFF0000u) != kMarker) return ReadChat::kNone;
  const uint32_t length = word & 0xFFFFu;
  if (length == 0) return ReadChat::kNone;
  if (length % 2 != 0 || length < kHeaderBytes + 2) return ReadChat::kMalformed;
  if (length > uint32_t(NetGame::kMaxChatRecord)) {
    uint8_t sink[64];
    for (uint32_t left = length; left > 0 && !group.Failed();) {
      const uint32_t n = std::min<uint32_t>(left, sizeof sink);
      group.ReadBytes(sink, n);
      left -= n;
    }
    return group.Failed() ? ReadChat::kMalformed : ReadChat::kDropped;
  }
  uint8_t bytes[NetGame::kMaxChatRecord] = {};
  group.ReadBytes(bytes, length);
  if (group.Failed()) return ReadChat::kMalformed;
  out = NetGame::QueuedChat{};
  out.sender = int(GetU32(bytes));
  out.kind = GetU32(bytes + 4);
  out.sentMask = uint64_t(GetU32(bytes + 8)) | uint64_t(GetU32(bytes + 12)) << 32;
  // The text ends at its first terminator, or at the record's end.
  for (uint32_t at = kHeaderBytes; at + 1 < length; at += 2) {
    const char16_t unit = char16_t(bytes[at] | bytes[at + 1] << 8);
    if (unit == 0) break;
    out.text.push_back(unit);
  }
  return ReadChat::kLine;
}

int FindHead(bool hostQueue) {
  for (size_t i = 0; i < gChat.size(); ++i) {
    if (gChat[i].hostQueue == hostQueue) return int(i);
  }
  return -1;
}


// A line reaches the host queue: the host's own players whom no update reaches see it at once.
void AppendHost(NetGame::QueuedChat line) {
  line.hostQueue = true;
  const uint64_t local = UnservedLocalSlots();
  if (line.sentMask & local) line.sentMask |= local;
  if (local != 0 && !(line.sentMask & local)) {
    NetGame::DisplayMessage(line);
    line.sentMask |= local;
  }
  if ((hostPlayingMask & ~line.sentMask) == 0) return;  // everybody has it
  // One sender's lines take a share of the queue, so that a player who floods it keeps no other
  // player's line out; each refusal is warned of once until a line of his is taken again.
  const size_t waiting = size_t(std::count_if(gChat.begin(), gChat.end(), [&](const NetGame::QueuedChat& c) {
    return c.hostQueue && c.sender == line.sender;
  }));
  const bool full = gChat.size() >= NetGame::kMaxQueuedChat;
  bool& warned = gWarnedRefused[InTable(line.sender) ? line.sender : NetGame::kMaxPlayers];
  if (full || waiting >= NetGame::kMaxChatPerSender) {
    if (!warned) {
      VEK_WARN("network: %zu chat lines wait already (%zu of player %d); his lines are dropped until one is sent "
               "(warned once)",
               gChat.size(), waiting, line.sender);
    }
    warned = true;
    return;
  }
  warned = false;
  gChat.push_back(std::move(line));
}

}  // namespace

void netgame::ClearChat() {
  gChat.clear();
  std::fill(std::begin(gWarnedRefused), std::end(gWarnedRefused), false);
}

uint64_t netgame::UnservedLocalSlots() {
  uint64_t mask = 0;
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    if (NetComm::GetJoystickIndex(slot) >= 0 && !NetComm::IsConnected(slot)) mask |= uint64_t{1} << slot;
  }
  return mask;
}

void NetGame::AddChatMessageToQue(bool hostQueue, int sender, uint64_t sentMask, const uint16_t* text,
                                  uint32_t kind) {
  QueuedChat line{hostQueue, sender, sentMask, kind, {}};
  for (const uint16_t* p = text; p && *p && line.text.size() < kMaxChatCharacters; ++p) {
    line.text.push_back(static_cast<char16_t>(*p));
  }
  if (hostQueue) {
    AppendHost(std::move(line));
    return;
  }
  if (gChat.size() >= kMaxQueuedChat) {
    VEK_WARN("network: %zu chat lines wait already; a line is dropped", gChat.size());
    return;
  }
  gChat.push_back(std::move(line));
}

const std::vector<NetGame::QueuedChat>& NetGame::GetQueuedChat() { return gChat; }

void NetGame::SendChatMessageToServer(NetPktGroup& group) {
  const int head = FindHead(false);
  if (head < 0) {
    WriteEmpty(group);
    return;
  }
  WriteRecord(group, gChat[size_t(head)]);
  gChat.erase(gChat.begin() + head);
}

bool NetGame::ReadChatMessageFromClient(NetPktGroup& group, int source, bool act) {
  QueuedChat line;
  const ReadChat r = ReadBlock(group, line);
  if (r == ReadChat::kMalformed) return false;
  if (r != ReadChat::kLine || !InTable(source) || !act) return true;
  // The sender is the packet's source, or the guest who plays on its machine; the sent mask
  // is the host's own.
  const int guest = gPlayers[source].mMyGuest;
  if (line.sender != guest || !InTable(guest)) line.sender = source;
  line.sentMask = 0;
  line.kind = line.kind == kTeamChat ? kTeamChat : 0;
  AppendHost(std::move(line));
  return true;
}

void NetGame::SendChatMessageToClient(NetPktGroup& group, int dest) {
  const int head = FindHead(true);
  if (head < 0 || !InTable(dest)) {
    WriteEmpty(group);
    return;
  }
  QueuedChat& line = gChat[size_t(head)];
  const uint64_t bit = uint64_t{1} << dest;
  if (line.sentMask & bit) {
    WriteEmpty(group);
    return;
  }
  WriteRecord(group, line);
  line.sentMask |= bit;
  if ((hostPlayingMask & ~line.sentMask) == 0) gChat.erase(gChat.begin() + head);
}

bool NetGame::ReadChatMessageFromServer(NetPktGroup& group) {
  QueuedChat line;
  const ReadChat r = ReadBlock(group, line);
  if (r == ReadChat::kMalformed) return false;
  if (r == ReadChat::kLine) DisplayMessage(line);
  return true;
}

void NetGame::DisplayMessage(const QueuedChat& message) {
  if (sChatLineHook == nullptr) return;
  SpawnManager* spawns = SpawnManager::Instance();
  const Character* sender = spawns ? spawns->FindPlayer(message.sender) : nullptr;
  VuvColor colour = VuvColor::YELLOW;
  if (message.kind == kTeamChat) {
    const Character* viewer = spawns ? spawns->FindPlayer(GetLocalIndex(0)) : nullptr;
    if (viewer == nullptr || sender == nullptr || viewer->GetTeamIndex() != sender->GetTeamIndex()) return;
    colour = VuvColor::GREEN;
  }
  uint16_t line[2 * kMaxChatCharacters + 8] = {};
  const size_t room = sizeof line / sizeof line[0] - 1;
  VekUnicode::ustrncnv(line, sender && sender->GetName() ? sender->GetName() : "", kMaxChatCharacters);
  size_t at = VekUnicode::ustrlen(line);
  for (char16_t c : std::u16string(u": ") + message.text) {
    if (at >= room) break;
    line[at++] = uint16_t(c);
  }
  line[at] = 0;
  sChatLineHook(line, colour);
}

// ---- relay host ----

namespace {
// The line the feed being read took last, while its later client sections may carry it too.
int gFeedLine = -1;
}  // namespace

void netgame::BeginRelayedChat() { gFeedLine = -1; }

bool netgame::ReadRelayedChat(NetPktGroup& group, int p, bool take) {
  NetGame::QueuedChat line;
  const ReadChat r = ReadBlock(group, line);
  if (r == ReadChat::kMalformed) return false;
  if (r != ReadChat::kLine || !take || !InTable(p)) return true;
  // The primary host stamped sender and kind: they pass on as they are.
  const uint64_t bit = uint64_t{1} << p;
  if (gFeedLine >= 0 && size_t(gFeedLine) < gChat.size()) {
    NetGame::QueuedChat& taken = gChat[size_t(gFeedLine)];
    if (taken.hostQueue && (taken.sentMask & bit) && taken.sender == line.sender && taken.kind == line.kind &&
        taken.text == line.text) {
      taken.sentMask &= ~bit;
      return true;
    }
  }
  line.sentMask = ~bit;
  const size_t before = gChat.size();
  AppendHost(std::move(line));
  gFeedLine = gChat.size() > before ? int(gChat.size() - 1) : -1;
  return true;
}

// The session's chat blocks in the host's and the client's packets.
void netgame::WriteChatBlock(NetPktGroup& group, int dest) { NetGame::SendChatMessageToClient(group, dest); }
bool netgame::ReadChatBlock(NetPktGroup& group) { return NetGame::ReadChatMessageFromServer(group); }
