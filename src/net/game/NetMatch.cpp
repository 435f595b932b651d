#include "net/game/NetMatch.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "ai/PlayerController.h"
#include "core/VekError.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "net/transport/NetSocket.h"
#include "rules/PlayerPrefs.h"

int (*NetMatch::sProfileValueHook)() = nullptr;
int (*NetMatch::sReinforcementsHook)(int team) = nullptr;

namespace {

int gMatchState = 0;     // 0 idle, 1 hosting, 2 searching or joining
// 0 not advertised, 1 advertised, 2 ending (an online session keeps its direct socket a while),
// 3 advertised again while ending
int gRegisterState = 0;
float gRegisterEndTime = 0.0f;  // network time an online session's registration ended
// An ended online session keeps its direct socket this long, so that players still on their
// way to it are not cut off at once and a session hosted again meanwhile keeps its port.
constexpr float kRegisterLingerSeconds = 5.0f;
int gMatchType = 0;
NetSessionId gMatchSessionId = 0;
NetSessionId gHostSessionId = 0;
uint32_t gMyRandom = 0;
float gFindTimer = 0.0f;
bool gAnswering = false;  // a find answer is being sent (its send runs the receive pass)
bool gOnline = false;     // the hosted session runs through the online service
int gConnectReplies = 0;  // connect replies taken while joining online
int gNoCableCount = 0;    // updates in a row without a cable

// Find answers are broadcast (the request names no port to answer to, and the searcher reads
// only the broadcast port), so each costs every machine listening; a session query's answer is
// larger than the query, and goes wherever its source address (anybody's) says. So each has a
// budget: at most kFindAnswersPerSecond answers a second in all, and a search's nonce (a searcher
// asks every 0.2 s) is answered at most once in kFindNonceSeconds. So is each address that asks,
// so that one address flooding requests with new nonces takes at most two of the answers a second
// and a new searcher is answered at its first request. The repeats of a search just answered
// are the searcher's normal pace and go unanswered silently; what the budget refuses is counted
// and logged once a second.
constexpr int kFindAnswersPerSecond = 5;
constexpr float kFindNonceSeconds = 0.5f;
struct FindAnswered {
  uint32_t nonce = 0;
  uint32_t ip = 0;
  uint16_t port = 0;
  float time = -1.0f;
};
struct AnswerBudget {
  explicit AnswerBudget(const char* requests) : what(requests) {}
  const char* what;  // the requests, as the log line names them
  // The last answers, oldest overwritten: more than the answers of any half second.
  FindAnswered answered[8];
  int next = 0;
  float second = -1.0f;  // network time the current second began
  int answers = 0;       // answers in the current second
  int unanswered = 0;    // requests the budget refused since the last log line

  void Reset() {
    for (FindAnswered& a : answered) a = FindAnswered{};
    next = 0;
    second = -1.0f;
    answers = unanswered = 0;
  }
  // Whether a request of this nonce from this address is answered now (then counted as such).
  bool Take(uint32_t nonce, const sockaddr_in& source) {
    if (second < 0.0f || netTime < second || netTime - second >= 1.0f) {
      if (unanswered > 0) {
        VEK_WARN("network: %d %s not answered in the last second (at most %d answers a second, "
                 "one per search every %.1f s)",
                 unanswered, what, kFindAnswersPerSecond, double(kFindNonceSeconds));
      }
      second = netTime;
      answers = 0;
      unanswered = 0;
    }
    const uint32_t ip = NetAddrIp(source);
    const uint16_t port = NetAddrPort(source);
    bool repeat = false, sameAddress = false;
    for (const FindAnswered& a : answered) {
      if (a.time < 0.0f || netTime < a.time || netTime - a.time >= kFindNonceSeconds) continue;
      repeat = repeat || a.nonce == nonce;
      sameAddress = sameAddress || (a.ip == ip && a.port == port);
    }
    if (repeat) return false;
    if (sameAddress || answers >= kFindAnswersPerSecond) {
      ++unanswered;
      return false;
    }
    ++answers;
    answered[next] = {nonce, ip, port, netTime};
    next = (next + 1) % int(std::size(answered));
    return true;
  }
};
AnswerBudget gFindBudget("find requests");
AnswerBudget gQueryBudget("session queries");

// A connect attempt's tries. No matchmaking service runs here to negotiate the target's port
// and finish a try with a result: a try nobody finished in kConnectTrySeconds ends without
// one, so an attempt reports its failure after its three tries instead of staying pending.
constexpr float kConnectTrySeconds = 5.0f;
constexpr int kConnectTries = 3;

struct ConnectRecord {
  bool used = false;
  NetAddr addr;
  bool finished = false;
  uint32_t result = 0;
  uint32_t cookie = 0;
  int tries = 0;
  float tryEnd = 0.0f;  // network time at which the current try ends without a result
};
ConnectRecord gConnects[NetMatch::kConnectRecords];

// A lone packet of a finished group (null when the message does not fit one packet).
NetPacket* LonePacket(NetPktGroup& g) {
  return netlobby::TakeLonePacket(g);
}

// A search opens the direct socket on this machine's own port when none is open; a hosted
// session opens it on the fixed port whatever a search left open, so that a typed address
// reaches it there.
void OpenDirect(bool fixed) {
  if (fixed || NetSocket::GetDirectPortNumber() == 0) NetSocket::OpenDirectSocket(fixed);
  NetAddr& own = NetSetupP::GetMyAddr();
  const uint32_t port = uint32_t(NetSocket::GetDirectPortNumber());
  if (own.hasPrivate) {
    own.privatePort = port;
  } else {
    own.publicPort = port;
  }
}

void SendFindRequest() {
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(gMyRandom, 32);
  g.WriteBits(NetMatch::kVersion, 12);
  g.WriteBits(uint32_t(NetComm::GetMyArch()), 2);
  if (NetPacket* p = LonePacket(g)) NetComm::Send(NetComm::kBroadcast, kPktFind, p);
}

void AnswerFind(uint32_t nonce) {
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(nonce, 32);
  g.WriteBits(NetMatch::kVersion, 12);
  g.WriteBits(uint32_t(NetComm::GetMyArch()), 2);
  NetCodecs::WriteString(g, NetSetup::GetHostName());
  NetCodecs::WriteString(g, NetSetup::GetGameType());
  g.WriteBits(gHostSessionId, 32);
  g.WriteBits(netPrevSessionId, 32);
  g.WriteBits(uint32_t(NetSocket::GetDirectPortNumber()) & 0xFFFFu, 16);
  g.WriteBits(uint32_t(std::clamp(netPlayerLimit, 0, 63)), 6);
  g.WriteBits(uint32_t(std::clamp(NetSetup::GetNumPlayers(), 0, 63)), 6);
  if (NetPacket* p = LonePacket(g)) NetComm::Send(NetComm::kBroadcast, kPktFindAnswer, p);
}

bool IsPrimaryMatchHost() { return netIsHost && gMatchState == 1; }

// One try of a connect attempt: a new cookie and, toward anyone but the primary host, a
// connect request (kind 26: the destination, the cookie) to the primary host, which answers
// it with the cookie (kind 27) when it hosts online.
void TryConnect(ConnectRecord& r, int dest) {
  r.finished = false;
  r.result = 0;
  ++r.tries;
  r.tryEnd = netTime + kConnectTrySeconds;
  r.cookie = NetSetup::DrawRandom();
  if (dest == NetComm::kHostBase) return;
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(uint32_t(dest) & 63u, 6);
  g.WriteBits(r.cookie, 32);
  if (NetPacket* p = LonePacket(g)) NetComm::Send(NetComm::kHostBase, kPktConnect, p);
}

// Connect requests to a host that runs online: each is answered with its cookie to the player
// slot it names; a short one, or one naming no player slot, is dropped. Elsewhere they are
// foreign traffic and freed.
void AnswerConnectRequests() {
  NetPktGroup g;
  while (NetComm::Recv(g, kPktConnect)) {
    const uint32_t slot = g.ReadBits(6);
    const uint32_t cookie = g.ReadBits(32);
    const bool ok = !g.Failed() && slot < uint32_t(NetComm::kMaxPlayers);
    g.Free();
    if (!gOnline || !ok) continue;
    NetPktGroup reply;
    reply.BeginWrite();
    reply.WriteBits(cookie, 32);
    if (NetPacket* p = LonePacket(reply)) NetComm::Send(int(slot), kPktConnectReply, p);
  }
}

ConnectRecord* FindRecord(const NetAddr& addr) {
  for (ConnectRecord& r : gConnects) {
    if (r.used && r.addr.SameAs(addr)) return &r;
  }
  return nullptr;
}

}  // namespace

void NetMatch::Reset() {
  gMatchState = gRegisterState = 0;
  gOnline = false;
  gConnectReplies = 0;
  gNoCableCount = 0;
  gFindBudget.Reset();
  gQueryBudget.Reset();
  for (ConnectRecord& r : gConnects) r = ConnectRecord{};
}

void NetMatch::StartFindAddress() {
  const uint32_t ip = NetSocket::GetFirstPrivateAddress();
  if (ip != 0) {
    NetAddr& own = NetSetupP::GetMyAddr();
    own.hasPrivate = true;
    own.privateIp = ip;
  }
}

void NetMatch::StartFindGames(int findType, NetSessionId* sid) {
  gMatchType = findType;
  if (sid) gMatchSessionId = *sid;
  gMatchState = 2;
  OpenDirect(false);
  if (NetComm::IsLAN()) {
    NetSocket::OpenBroadcastSockets();
    gFindTimer = netTime;
    gMyRandom = NetSetup::DrawRandom();
  }
}

void NetMatch::UpdateFindGames() {
  if (!NetComm::IsLAN()) {
    NetComm::Update();
    return;
  }
  if (netTime >= gFindTimer) {
    gFindTimer = netTime + 0.2f;
    SendFindRequest();
  }
}

uint32_t NetMatch::GetSearchNonce() { return gMyRandom; }

void NetMatch::PauseFindGames() {
  gMatchState = 0;
  if (gRegisterState == 0) NetSocket::CloseDirectSocket();
  if (NetComm::IsLAN()) NetSocket::CloseBroadcastSockets();
}

void NetMatch::EndFindGames(bool closeDirect) {
  if (closeDirect) {
    PauseFindGames();
  } else if (NetComm::IsLAN()) {
    NetSocket::CloseBroadcastSockets();
  }
}

void NetMatch::StartRegisterGame(bool online) {
  gMatchState = 1;
  gOnline = online && !NetComm::IsLAN();
  if (gRegisterState == 0) OpenDirect(true);
  gHostSessionId = NetSetup::DrawRandom();
  if (NetComm::IsLAN()) {
    gRegisterState = 1;
    NetSocket::OpenBroadcastSockets();
  } else if (gOnline) {
    // A session hosted again while the last one ends keeps the last one's socket.
    if (gRegisterState == 2) gRegisterState = 3;
    if (gRegisterState == 0) gRegisterState = 1;
  } else {
    gRegisterState = 1;
  }
}

void NetMatch::UpdateRegisterGame() {
  if (gRegisterState == 0) return;
  AnswerConnectRequests();
  if (gOnline && (gRegisterState == 2 || gRegisterState == 3)) {
    if (netTime < gRegisterEndTime) gRegisterEndTime = netTime;  // the clock restarted
    if (netTime - gRegisterEndTime >= kRegisterLingerSeconds) {
      if (gRegisterState == 3) {
        gRegisterState = 1;
      } else {
        gRegisterState = 0;
        if (gMatchState != 2) NetSocket::CloseDirectSocket();  // unless a search or join uses it
      }
    }
  }
  const bool answers = netIsHost || netHostIndex >= 0;
  NetPktGroup g;
  while (NetComm::Recv(g, kPktQuery)) {
    const int source = g.GetFront()->GetPeer();
    if (!answers) {
      g.Free();
      continue;
    }
    const bool flag = g.ReadBits(1) != 0;
    uint32_t nonce = 0, value = 0;
    if (!flag) {
      nonce = g.ReadBits(32);
      value = g.ReadBits(4);
    }
    const bool ok = !g.Failed();
    g.Free();
    if (!ok) continue;  // a short query is not answered
    if (flag && gOnline) continue;  // an online session is found through the service
    const sockaddr_in* from = NetCommP::GetAddr(source);
    if (from == nullptr || !gQueryBudget.Take(flag ? ~0u : nonce, *from)) continue;
    NetPktGroup answer;
    answer.BeginWrite();
    WriteQueryAnswer(answer, nonce, value);
    if (NetPacket* p = LonePacket(answer)) NetComm::Send(source, kPktQueryAnswer, p);
  }
}

void NetMatch::WriteQueryAnswer(NetPktGroup& g, uint32_t nonce, uint32_t value) {
  g.WriteBits(nonce, 32);
  g.WriteBits(value & 15u, 4);
  NetCodecs::WriteString(g, NetSetup::GetHostName());
  NetCodecs::WriteString(g, NetSetup::GetGameType());
  NetCodecs::WriteString(g, netlobby::MissionName());
  g.WriteBits(NetGame::IsAutoAim() ? 1 : 0, 1);
  g.WriteBits(netAutoAssignTeams ? 1 : 0, 1);
  g.WriteBits(netHeroesEnabled ? 1 : 0, 1);
  g.WriteBits(netTeamDamage ? 1 : 0, 1);
  g.WriteBits(NetSetup::mPasswordHash != 0 ? 1 : 0, 1);
  g.WriteBits(uint32_t(std::clamp(netNumBots, 0, 255)), 8);
  for (int team = 1; team <= 2; ++team) {
    const int count = sReinforcementsHook ? sReinforcementsHook(team) : 300;
    g.WriteBits(uint32_t(std::clamp(count, 0, 2047)), 11);
  }
  int players = 0;
  const bool runningClient = netEnabled && !netIsHost;
  for (int p = 0; p < NetComm::kMaxPlayers; ++p) {
    const bool counts = runningClient ? NetGame::IsPlaying(p) : (NetGame::IsPlaying(p) || NetGame::IsPlayingNext(p));
    players += counts ? 1 : 0;
  }
  if (!netEnabled) players = NetSetup::GetNumPlayers();
  g.WriteBits(uint32_t(std::clamp(players, 0, 127)), 7);
  g.WriteBits(uint32_t(std::clamp(netPlayerLimit, 0, 127)), 7);
  g.WriteBits(netIsDedicated ? 2u : 1u, 3);
  const int profile = sProfileValueHook ? sProfileValueHook() : netlobby::HostTurnRate();
  g.WriteBits(uint32_t(std::clamp(profile, 0, 255)), 8);
  g.WriteBits(uint32_t(std::clamp(netMinPlayersToAutoLaunchDedicated, 0, 127)), 7);
  g.WriteBits(uint32_t(std::clamp(PlayerPrefs::mAllUserPrefs[0].difficulty, 0, 3)), 2);
  g.WriteBits(netShowNames ? 1 : 0, 1);
  g.WriteBits(uint32_t(std::clamp(gSpawnInvicibility, 0, 63)), 6);
}

void NetMatch::EndRegisterGame() {
  gMatchState = 0;
  if (NetComm::IsLAN()) NetSocket::CloseBroadcastSockets();
  if (gOnline && gRegisterState != 0) {
    gRegisterState = 2;
    gRegisterEndTime = netTime;
    return;
  }
  NetSocket::CloseDirectSocket();
  gRegisterState = 0;
}

NetSessionId NetMatch::GetSessionId() { return gHostSessionId; }
int NetMatch::GetMatchState() { return gMatchState; }
int NetMatch::GetRegisterState() { return gRegisterState; }

void NetMatch::StartJoinGame(const NetAddr&) {
  gMatchState = 2;
  OpenDirect(false);
}

void NetMatch::UpdateJoinGame() {
  while (NetPacket* p = NetComm::Recv(kPktConnectReply)) {
    NetPacket::Free(p);
    if (!NetComm::IsLAN()) ++gConnectReplies;
  }
}

int NetMatch::GetConnectReplyCount() { return gConnectReplies; }

bool NetMatch::UpdateLogin() {
  if (!NetSetup::mNoticeNoCable || NetSetup::IsNetCableConnected()) {
    gNoCableCount = 0;
    return true;
  }
  if (++gNoCableCount < 5) return true;
  NetSetup::SetErrorMode(true);
  const char* key = nullptr;
  int level = 0;
  NetSetup::GetLoginError(key, level);
  if (key == nullptr || level < 8) NetSetup::SetLoginError(1, "xlive.errors.nocable_syslink", 8);
  // In a mission the players stand still until the error is handled.
  if (!netInShell) PlayerController::sEnabled = false;
  return true;
}

void NetMatch::SetNoCableError() {
  if (++gNoCableCount < 5) return;
  const char* key = nullptr;
  int level = 0;
  NetSetup::GetLoginError(key, level);
  if (key != nullptr && level >= 8) return;
  NetSetup::SetErrorMode(true);
  NetSetup::SetLoginError(1, NetComm::IsLAN() ? "xlive.errors.nocable_syslink" : "xlive.errors.nocable", 8);
}

int NetMatch::GetNoCableCount() { return gNoCableCount; }

void NetMatch::CancelLogin() {
  NetSetup::ClearLoginError();
  gNoCableCount = 0;
}

void NetMatch::EndJoinGame() {
  gMatchState = 0;
  if (gRegisterState == 0) NetSocket::CloseDirectSocket();
}

int NetMatch::StartConnect(const NetAddr& addr, int dest) {
  // Without the online service no attempt is ever needed: the address is used as it is.
  if (NetComm::IsLAN() || !addr.hasPrivate || addr.publicPortValid ||
      addr.publicIp == NetSetupP::GetMyAddr().publicIp) {
    return 1;
  }
  if (FindRecord(addr) != nullptr) return 0;
  for (ConnectRecord& r : gConnects) {
    if (r.used) continue;
    r = ConnectRecord{};
    r.used = true;
    r.addr = addr;
    TryConnect(r, dest);
    return 0;
  }
  return 0;
}

bool NetMatch::UpdateConnect(const NetAddr& addr, int dest, bool& ok) {
  ConnectRecord* r = FindRecord(addr);
  if (r == nullptr) {
    return StartConnect(addr, dest) == 1 && (ok = true);
  }
  // A clock that went back (a new state's) ends the try as its time would.
  if (!r->finished && (netTime >= r->tryEnd || netTime < r->tryEnd - kConnectTrySeconds)) r->finished = true;
  if (!r->finished) return false;
  if (r->result != 0) {
    ok = true;
    *r = ConnectRecord{};
    return true;
  }
  if (r->tries < kConnectTries) {
    TryConnect(*r, dest);
    return false;
  }
  *r = ConnectRecord{};
  ok = false;
  return true;
}

void NetMatch::EndConnect(const NetAddr& addr, int) {
  if (ConnectRecord* r = FindRecord(addr)) *r = ConnectRecord{};
}

bool NetMatch::ReadFindRequest(std::span<const uint8_t> payload, const sockaddr_in& source) {
  NetPktGroup g(payload);
  g.BeginRead();
  const uint32_t nonce = g.ReadBits(32);
  const uint32_t version = g.ReadBits(12);
  if (version == kVersion) g.ReadBits(2);
  if (g.Failed() || version != kVersion || gAnswering) return false;
  if (!gFindBudget.Take(nonce, source)) return false;
  gAnswering = true;
  AnswerFind(nonce);
  gAnswering = false;
  return true;
}

bool NetMatch::ReadFindAnswer(std::span<const uint8_t> payload, const sockaddr_in& source) {
  NetPktGroup g(payload);
  g.BeginRead();
  const uint32_t nonce = g.ReadBits(32);
  const uint32_t version = g.ReadBits(12);
  if (g.Failed() || nonce != gMyRandom || version != kVersion) return false;
  g.ReadBits(2);  // architecture
  FindGameData data;
  NetCodecs::ReadString(g, data.name, sizeof data.name);
  NetCodecs::ReadString(g, data.gameType, sizeof data.gameType);
  NetSessionId sid = 0, prev = 0;
  ReadSessionId(g, sid);
  ReadSessionId(g, prev);
  const uint32_t port = g.ReadBits(16);
  data.maxPlayers = int32_t(g.ReadBits(6));
  data.numPlayers = int32_t(g.ReadBits(6));
  if (g.Failed() || port == 0) return false;
  if (gMatchType == 4) return true;
  if (gMatchType == 3 && prev != gMatchSessionId) return true;
  const NetAddr addr(NetAddrIp(source), NetAddrPort(source), port);
  if (NetFindGame* browser = NetLobby::findGame) {
    browser->AddGame(addr);
    browser->UpdateGame(addr, &sid, NetSetup::GetGameVersion(), data, nullptr);
  }
  return true;
}

void NetMatch::ReceiveLanRegisterPacket(NetPacket* packet, const sockaddr_in& source) {
  const int kind = packet->GetKind();
  const std::span<const uint8_t> payload(packet->data + packet->payloadStart,
                                         size_t(std::max(packet->end - packet->payloadStart, 0)));
  if (kind == kPktFind && IsPrimaryMatchHost()) {
    ReadFindRequest(payload, source);
  } else if (kind == kPktFindAnswer && gMatchState == 2) {
    ReadFindAnswer(payload, source);
  }
  NetPacket::Free(packet);
}
