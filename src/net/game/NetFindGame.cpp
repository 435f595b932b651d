// CNetFindGame: the session browser. It searches for hosted sessions, keeps the sessions heard
// of in the order they came, queries each LAN session for its rules and measures its ping, and
// serves the session-list screens and the joining lobby, which takes the chosen address.

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/VekValues.h"
#include "net/game/NetLobby.h"
#include "net/game/NetMatch.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "net/transport/NetSocket.h"

namespace {

constexpr size_t kMaxEntries = 2000;
constexpr int kMaxQueries = 8;
constexpr int kBrowseMaxConnecting = 50;
constexpr float kBrowseConnectSeconds = 5.0f;
constexpr int kBrowseHostDest = 50;
float gSelectionTimer = -1.0f;
char gPrevAddr[32] = {};

struct Entry {
  bool visible = false;
  bool hasRules = false;
  bool confirmed = false;
  NetAddr addr;
  NetSessionId sessionId = 0;
  float lastHeard = 0.0f;
  FindGameData data;
  uint16_t sortPosition = 0xFFFF;
  bool filtered = false;
  float firstQueryTime = -1.0f;
  uint32_t queryId = 0;
  int queries = 0;
  bool connecting = false;      // the connection set-up to the host runs
  bool connected = false;       // the host can be queried
  float connectDeadline = 0.0f;  // network time at which a running set-up is given up
  FindGameRules rules;
  char version[16] = {};
};

void Copy(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

bool StartsMetagame(const char* type) { return strncasecmp(type, "metagame", 8) == 0; }

// The number after the ':' of an address text; 0 without one, or when its digits run past what a
// port can be (whatever they would wrap to).
int TypedPort(const char* text) {
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr) return 0;
  int port = 0;
  for (const char* c = colon + 1; *c >= '0' && *c <= '9'; ++c) {
    port = port * 10 + (*c - '0');
    if (port > 65535) return 0;
  }
  return port;
}

class CNetFindGame final : public NetFindGame {
 public:
  CNetFindGame(FindType type, const char* text, const NetSessionId* sid);
  ~CNetFindGame() override;

  bool Update() override;
  void Cancel() override { mPaused = true; }
  void Pause() override {
    mPaused = true;
    NetMatch::PauseFindGames();
  }
  void Hold() override;
  void Resume() override;
  int GetGameCount() override;
  void SelectFirst() override;
  void Select(int n) override;
  const char* GetName() override { return Current() ? Current()->data.name : ""; }
  bool GetInfo(FindGameData& data) override;
  bool GetFiltered() override { return Current() ? Current()->filtered : true; }
  void SetFiltered(bool f) override {
    if (Current()) Current()->filtered = f;
  }
  bool GetRules(FindGameRules& rules) override;
  bool IsReady() override;
  bool IsFinished() override;
  void Refresh() override;
  int GetFindType() override { return mFindType; }
  void SetSelectedSession(int index) override;
  int GetSelectedSession() override { return mSelected; }
  // A session's query answer names no players: the browser never knows them.
  bool GetPlayerData(int, FindGamePlayer&) override { return false; }
  void SetDirty(bool d) override { mDirty = d; }
  bool GetDirty() override { return mDirty; }
  void SetSortPosition(uint16_t p) override {
    if (Current()) Current()->sortPosition = p;
  }
  void SetNumVisible(int n) override { mNumVisible = n; }
  int GetNumVisible() override { return mNumVisible; }
  int GetPercentDone() override { return 0; }
  bool IsMetaGame() override { return Current() && StartsMetagame(Current()->data.gameType); }
  const char* GetEra() override {
    return Current() && StartsMetagame(Current()->data.gameType) ? Current()->data.gameType + 8 : "";
  }
  bool GetHostAddr(NetAddr& addr) override;
  void AddGame(const NetAddr& addr) override;
  void UpdateGame(const NetAddr& addr, const NetSessionId* sid, const char* version,
                  const FindGameData& data, const FindGameRules* rules) override;

  // The session query answers (kind 3) in the queue; true when one was taken in.
  bool ReadAnswers();

 private:
  Entry* Current() { return mCurrent >= 0 && size_t(mCurrent) < mEntries.size() ? &mEntries[size_t(mCurrent)] : nullptr; }
  Entry* Find(const NetAddr& addr);
  void Query();
  // Ends the entry's connection set-up, if one runs or is up.
  static void EndSetup(Entry& e);
  void MakeCurrentIfOnly(size_t index);

  bool mDirty = true;
  int mNumVisible = 0;
  std::vector<Entry> mEntries;
  int mCurrent = -1;
  float mStartTime = 0.0f;
  bool mPaused = false;
  int mFindType = 0;
  float mNextDirectQuery = 0.0f;
  bool mDirectFound = false;
  sockaddr_in mDirectAddress{};
  NetSessionId mSessionId = 0;
  char mAddressText[32] = {};
  bool mFinishPending = false;
  float mFinishTime = 0.0f;
  int mSelected = -1;
};

CNetFindGame::CNetFindGame(FindType type, const char* text, const NetSessionId* sid) {
  if (type == kFindPrevious && !NetComm::IsLAN() && !useMatchService) {
    type = kFindAddress;
    text = gPrevAddr;
  }
  if (type == kFindAddress || type == kFindAddressPort) Copy(gPrevAddr, sizeof gPrevAddr, text);
  Copy(mAddressText, sizeof mAddressText, text);
  if (sid) mSessionId = *sid;
  mFindType = type;
  NetSetupP::GetMyAddr() = NetAddr{};
  NetMatch::StartFindAddress();
  NetSetup::ClearGameError();
  NetSetup::ClearLoginError();
  NetComm::AdvanceTime(true);
  mStartTime = netTime;
  NetMatch::StartFindGames(type, &mSessionId);
  if (type == kFindAddress || type == kFindAddressPort) {
    mNextDirectQuery = netTime;
    // A host listens on the base direct port; this machine's own port (the base plus its
    // address's last octet while it searches) is nobody's host port.
    int port = NetSocket::GetSettings().directPort;
    if (type == kFindAddressPort) {
      const int given = TypedPort(mAddressText);
      if (given >= 1024 && given <= 65534) port = given;
    }
    const int64_t ip = NetParseAddr(mAddressText);
    mDirectAddress = NetMakeAddr(ip < 0 ? 0u : uint32_t(ip), uint16_t(port));
  }
}

void CNetFindGame::EndSetup(Entry& e) {
  if (e.connecting || e.connected) NetMatch::EndConnect(e.addr, kBrowseHostDest);
  e.connecting = false;
  e.connected = false;
}

CNetFindGame::~CNetFindGame() {
  for (Entry& e : mEntries) EndSetup(e);
  mEntries.clear();
  NetMatch::EndFindGames(mPaused);
  if (NetLobby::findGame == this) NetLobby::findGame = nullptr;
  netInGame = false;
}

void CNetFindGame::Hold() {
  for (Entry& e : mEntries) EndSetup(e);
  NetMatch::EndFindGames(mPaused);
  netInGame = false;
}

void CNetFindGame::Resume() {
  mPaused = false;
  NetMatch::StartFindAddress();
  NetMatch::StartFindGames(mFindType, &mSessionId);
  mDirectFound = false;
  mDirty = true;
}

Entry* CNetFindGame::Find(const NetAddr& addr) {
  for (Entry& e : mEntries) {
    if (e.addr.SameAs(addr)) return &e;
  }
  return nullptr;
}

void CNetFindGame::AddGame(const NetAddr& addr) {
  if (mEntries.size() >= kMaxEntries) return;
  NetSetup::DrawRandom();
  if (Find(addr) != nullptr) return;
  Entry e;
  e.addr = addr;
  e.lastHeard = netTime;
  e.queryId = NetSetup::DrawRandom();
  mEntries.push_back(e);
  mDirty = true;
}

void CNetFindGame::MakeCurrentIfOnly(size_t index) {
  if (mEntries[index].confirmed && GetGameCount() == 1) mCurrent = int(index);
}

void CNetFindGame::UpdateGame(const NetAddr& addr, const NetSessionId* sid, const char* version,
                              const FindGameData& data, const FindGameRules* rules) {
  NetSetup::DrawRandom();
  Entry* e = Find(addr);
  if (e == nullptr) return;
  mDirty = true;
  e->visible = true;
  e->addr = addr;
  e->data.numPlayers = data.numPlayers;
  e->data.maxPlayers = data.maxPlayers;
  Copy(e->data.name, sizeof e->data.name, data.name);
  Copy(e->data.gameType, sizeof e->data.gameType, data.gameType);
  if (data.map[0] != '\0') {
    Copy(e->data.map, sizeof e->data.map, data.map);
    e->data.locked = data.locked;
    e->data.serverType = data.serverType;
    e->data.versionOk = data.versionOk;
    e->data.ping = data.ping;
  }
  if (sid) e->sessionId = *sid;
  if (version) Copy(e->version, sizeof e->version, version);
  e->lastHeard = netTime;
  if (rules) {
    e->hasRules = true;
    e->rules = *rules;
  }
  if (mFindType == kFindAddress || mFindType == kFindAddressPort || mFindType == kFindPrevious) e->confirmed = true;
  MakeCurrentIfOnly(size_t(e - mEntries.data()));
}

int CNetFindGame::GetGameCount() {
  return int(std::count_if(mEntries.begin(), mEntries.end(), [](const Entry& e) { return e.visible; }));
}

void CNetFindGame::SelectFirst() {
  mCurrent = -1;
  for (size_t i = 0; i < mEntries.size(); ++i) {
    if (mEntries[i].visible) {
      mCurrent = int(i);
      return;
    }
  }
}

void CNetFindGame::Select(int n) {
  if (GetGameCount() == 0) {
    mCurrent = -1;
    return;
  }
  const int count = int(mEntries.size());
  int at = mCurrent < 0 ? (n > 0 ? -1 : count) : mCurrent;
  for (int step = 0; step < std::abs(n); ++step) {
    do {
      at = n > 0 ? (at + 1) % count : (at - 1 + count) % count;
    } while (!mEntries[size_t(at)].visible);
  }
  mCurrent = at;
}

bool CNetFindGame::GetInfo(FindGameData& data) {
  if (!Current()) return false;
  data = Current()->data;
  data.sortPosition = Current()->sortPosition;
  Copy(data.version, sizeof data.version, Current()->version);
  return true;
}

bool CNetFindGame::GetRules(FindGameRules& rules) {
  if (!Current()) return false;
  rules = Current()->rules;
  return Current()->hasRules;
}

void CNetFindGame::SetSelectedSession(int index) {
  if (index > GetGameCount() - 1) return;
  if (index != mSelected) {
    mSelected = index;
    gSelectionTimer = netTime;
  }
}

bool CNetFindGame::GetHostAddr(NetAddr& addr) {
  Entry* e = Current();
  if (e == nullptr) return false;
  addr = e->addr;
  e->queries = 69;  // its querying stops
  EndSetup(*e);
  return true;
}

void CNetFindGame::Refresh() {
  mFinishPending = false;
  mFinishTime = 0.0f;
  NetMatch::EndFindGames(false);
  NetMatch::StartFindGames(mFindType, &mSessionId);
}

void CNetFindGame::Query() {
  int active = int(std::count_if(mEntries.begin(), mEntries.end(), [](const Entry& e) {
    return e.visible && (e.connecting || e.connected);
  }));
  // For a second after the player picked a session, only sessions already being set up are
  // served (a timer from before the clock restarted counts as long past).
  const bool selectionSettled = netTime - gSelectionTimer >= 1.0f || netTime < gSelectionTimer;
  int budget = 4;
  // By index, and each entry done with before its query goes out: sending drains the
  // datagrams received meanwhile, and an answer from a session not yet listed adds an entry,
  // which may move the list.
  for (size_t i = 0; i < mEntries.size(); ++i) {
    Entry& e = mEntries[i];
    if (budget <= 0) break;
    if (!e.visible || !NetComm::IsLAN()) continue;
    if (!e.connecting && !e.connected && !selectionSettled) continue;
    if (e.queries >= kMaxQueries) {
      EndSetup(e);
      continue;
    }
    if (e.connecting && !e.connected && netTime > e.connectDeadline) {
      EndSetup(e);
      e.queries = kMaxQueries;
      continue;
    }
    const float due = e.firstQueryTime + 0.2f * float(e.queries) * float(e.queries);
    if (netTime <= due) continue;
    --budget;
    // Checkpoint of the list walk: the entry served and its queries so far.
    VekValues::Check(kValuesFull, uint8_t{'w'});
    VekValues::Check(kValuesFull, int32_t(i));
    VekValues::Check(kValuesFull, int32_t(e.queries));
    if (!e.connecting && !e.connected) {
      if (active >= kBrowseMaxConnecting) continue;
      e.connecting = true;
      e.connectDeadline = netTime + kBrowseConnectSeconds;
      if (NetMatch::StartConnect(e.addr, kBrowseHostDest) != 0) {
        e.connected = true;
        e.connecting = false;
      }
      ++active;
      continue;
    }
    if (e.connecting) {
      bool ok = false;
      if (NetMatch::UpdateConnect(e.addr, kBrowseHostDest, ok)) {
        if (ok) {
          e.connected = true;
          e.connecting = false;
        } else {
          EndSetup(e);
          e.queries = kMaxQueries;
        }
      }
      continue;
    }
    const int dest = NetCommP::FindJoinSource(e.addr.GetAddr(netlobby::OwnPublicIp()));
    if (dest < 0) continue;
    if (e.queries == 0) e.firstQueryTime = netTime;
    NetPktGroup g;
    g.BeginWrite();
    g.WriteBits(0, 1);
    g.WriteBits(e.queryId, 32);
    g.WriteBits(uint32_t(e.queries) & 15u, 4);
    NetPacket* p = netlobby::TakeLonePacket(g);
    VekValues::Check(kValuesFull, uint8_t{'q'});  // a query: its id and number
    VekValues::Check(kValuesFull, e.queryId);
    VekValues::Check(kValuesFull, int32_t(e.queries));
    ++e.queries;
    NetComm::Send(dest, kPktQuery, p);
  }
}

bool CNetFindGame::ReadAnswers() {
  bool any = false;
  NetPktGroup g;
  while (NetComm::Recv(g, kPktQueryAnswer)) {
    const int source = g.GetFront()->GetPeer();
    const uint32_t id = g.ReadBits(32);
    const uint32_t n = g.ReadBits(4);
    VekValues::Check(kValuesFull, uint8_t{'a'});  // an answer: the id and number it echoes
    VekValues::Check(kValuesFull, id);
    VekValues::Check(kValuesFull, n);
    FindGameData data;
    FindGameRules rules;
    netlobby::ReadText(g, data.name, sizeof data.name);
    netlobby::ReadText(g, data.gameType, sizeof data.gameType);
    netlobby::ReadText(g, data.map, sizeof data.map);
    rules.autoAim = uint8_t(g.ReadBits(1));
    rules.autoAssignTeams = uint8_t(g.ReadBits(1));
    rules.heroes = uint8_t(g.ReadBits(1));
    rules.teamDamage = uint8_t(g.ReadBits(1));
    data.locked = uint8_t(g.ReadBits(1));
    rules.bots = int32_t(g.ReadBits(8));
    rules.reinforcements1 = int32_t(g.ReadBits(11));
    rules.reinforcements2 = int32_t(g.ReadBits(11));
    data.numPlayers = int32_t(g.ReadBits(7));
    data.maxPlayers = int32_t(g.ReadBits(7));
    data.serverType = int32_t(g.ReadBits(3));
    const int hostRate = int(g.ReadBits(8));
    rules.minPlayers = int32_t(g.ReadBits(7));
    rules.difficulty = int32_t(g.ReadBits(2));
    rules.showNames = uint8_t(g.ReadBits(1));
    rules.spawnProtection = int32_t(g.ReadBits(6));
    const bool ok = !g.Failed();
    g.Free();
    if (!ok) continue;  // a short answer is dropped
    if (mFindType == kFindAddress || mFindType == kFindAddressPort) {
      // Only the machine at the typed address answers for it: an answer from another address
      // (anybody may send one) would end the search with a session there, which the player
      // would then join.
      const sockaddr_in* from = NetCommP::GetAddr(source);
      if (from == nullptr || NetAddrIp(*from) != NetAddrIp(mDirectAddress) ||
          NetAddrPort(*from) != NetAddrPort(mDirectAddress)) {
        continue;
      }
      mDirectFound = true;
      const NetAddr addr(NetAddrIp(*from), NetAddrPort(*from), 0);
      AddGame(addr);
      data.ping = 9.999f;
      data.versionOk = 1;
      UpdateGame(addr, nullptr, NetSetup::GetGameVersion(), data, &rules);
      any = true;
      continue;
    }
    for (size_t i = 0; i < mEntries.size(); ++i) {
      Entry& e = mEntries[i];
      if (!e.visible || e.queryId != id) continue;
      // The answer echoes one of the queries this entry sent: its number below those sent and
      // that query's time past. Any other number (the field holds up to 15, and anybody may
      // answer) would make a ping below zero, and is dropped.
      const float asked = e.firstQueryTime + 0.2f * float(n) * float(n);
      if (e.firstQueryTime < 0.0f || n >= uint32_t(std::min(e.queries, kMaxQueries)) ||
          netTime < asked) {
        break;
      }
      const float reply = netTime - asked;
      e.data.ping = std::min(e.data.ping, reply);
      e.lastHeard = netTime;
      const int ownRate = gNetLobbyHooks.profileTurnRate && gNetLobbyHooks.profileTurnRate() > 0
                              ? gNetLobbyHooks.profileTurnRate()
                              : 30;
      e.confirmed = hostRate <= ownRate;
      e.hasRules = true;
      e.rules = rules;
      e.data.locked = data.locked;
      e.data.serverType = data.serverType;
      Copy(e.data.name, sizeof e.data.name, data.name);
      Copy(e.data.gameType, sizeof e.data.gameType, data.gameType);
      Copy(e.data.map, sizeof e.data.map, data.map);
      e.data.numPlayers = data.numPlayers;
      e.data.maxPlayers = data.maxPlayers;
      mDirty = true;
      MakeCurrentIfOnly(i);
      any = true;
      break;
    }
  }
  return any;
}

bool CNetFindGame::Update() {
  NetComm::AdvanceTime(true);
  NetComm::Update();
  NetMatch::UpdateFindGames();
  bool any = false;
  if (NetLobby::joinGame == nullptr) {
    Query();
    any = ReadAnswers();
    if ((mFindType == kFindAddress || mFindType == kFindAddressPort) && !mDirectFound &&
        netTime >= mNextDirectQuery) {
      mNextDirectQuery = netTime + 0.2f;
      const int dest = NetCommP::FindJoinSource(mDirectAddress);
      NetPktGroup g;
      g.BeginWrite();
      g.WriteBits(1, 1);
      NetPacket* p = netlobby::TakeLonePacket(g);
      if (dest >= 0) {
        NetComm::Send(dest, kPktQuery, p);
      } else {
        NetPacket::Free(p);
      }
    }
  }
  NetMatch::UpdateLogin();
  const char* key = nullptr;
  int level = 0;
  if (NetSetup::GetLoginError(key, level)) netInGame = false;
  return any;
}

bool CNetFindGame::IsReady() {
  switch (mFindType) {
    case kFindBrowse:
      return true;
    case kFindQuick: {
      const int count = GetGameCount();
      if (count == 0) return false;
      SelectFirst();
      for (int i = 0; i < count; ++i) {
        if (Current()->data.numPlayers < Current()->data.maxPlayers) return true;
        Select(1);
      }
      return false;
    }
    case kFindPrevious:
      if (netTime - mStartTime < 2.0f) return false;
      [[fallthrough]];
    case kFindAddress:
    case kFindAddressPort:
      if (GetGameCount() == 0) return false;
      SelectFirst();
      return true;
    default:
      return true;
  }
}

bool CNetFindGame::IsFinished() {
  if (mFinishPending) return netTime > mFinishTime;
  return false;  // a LAN search runs until it is ended
}

}  // namespace

NetFindGame* NetLobby::FindGame(FindType type, const char* addressText, const NetSessionId* sid) {
  if (sFindGameFactory) return sFindGameFactory(type, addressText, sid);
  return new CNetFindGame(type, addressText, sid);
}
