// CNetJoinGame: the lobby of a machine that joins a hosted game from the shell. It connects to
// the chosen session's host, sends Join requests until the host admits it, keeps the lobby in
// step with ShellMoves and ShellUpdates, follows the host into the launch, and reports a
// failure with a join reject reason.

#include <algorithm>
#include <cstdio>

#include "core/VekError.h"
#include "core/VekValues.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetMatch.h"
#include "net/game/detail/NetLobbyShared.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "sound/GameChat.h"

namespace {

constexpr int kJoinSlots = NetComm::kMaxPlayers;
constexpr int kJoinHost = NetComm::kHostBase;
// The connection set-up to the host is given up after this long (its attempt's own tries end
// sooner; this bounds an attempt that never reports, one that found no free record).
constexpr float kConnectSeconds = 20.0f;
// A refusal is not scrambled and carries nothing of the Join it answers: anybody who knows this
// machine's port may send one. So the Join that must be refused again goes this long after the
// first refusal, longer than a host takes to admit (it admits on steps of 0.2 s): a host that
// admits this machine has done so by then, and forged refusals meanwhile end nothing.
constexpr float kRefusalRecheckSeconds = 1.0f;

class CNetJoinGame final : public NetJoinGame {
 public:
  explicit CNetJoinGame(NetFindGame* browser);
  ~CNetJoinGame() override;

  void Update() override;
  bool IsConnected() override { return mConnected && NetComm::GetLocalIndex(0) >= 0; }
  bool IsFailed() override { return mFailed; }
  uint32_t GetReason() override { return mReason; }
  const char* GetEra() override { return mEra; }
  int GetStartTeam(int slot) override { return NetGame::GetStartTeam(slot); }
  const char* GetPlayerName(int slot) override { return NetGame::GetPlayerName(slot); }
  int GetPlayerCount() override;
  int GetPlayerIndex(int n) override;
  uint32_t GetChangeCount() override { return mChangeCount; }
  void Launch() override;
  bool IsHostPlaying() override { return mUpdate.turn != 0 || mUpdate.hostPlaying; }
  bool IsHostLaunched() override { return mHostLaunched; }
  void ForceWriteShellMove() override { mNextSend = netTime - 0.001f; }
  void Cancel() override;
  bool IsCancelled() override;
  void NextHost() override { ++mNextHostRequests; }

 private:
  void Fail(uint32_t reason, bool teardown);
  void Send();
  void SendJoin();
  void SendMove();
  // This machine's voices speak for the slots the host has just given it.
  void BindVoices();
  // Warns, once per join, of a message from the host's address that the host did not send.
  void Distrust(const char* what);

  NetFindGame* mBrowser = nullptr;
  bool mBrowserHeld = false;  // the connection is up: the join holds the browser (Hold)
  NetAddr mHostAddress;
  ShellUpdate mUpdate;
  ShellMove mMove;
  bool mConnecting = false;
  bool mConnected = false;
  bool mHostLaunched = false;
  bool mLaunching = false;
  int mTries = 0;
  uint32_t mChangeCount = 0;
  float mNextSend = 0.0f;
  uint32_t mNextHostRequests = 0;
  uint32_t mMoveCounter = 0;
  bool mFailed = false;
  uint32_t mReason = 0;
  float mCancelDeadline = 0.0f;
  float mConnectDeadline = 0.0f;
  char mName[64] = {};
  char mEra[64] = {};  // the session's era text, 63 characters at most
  uint32_t mRefusal = 0;          // the last refusal's reason (0: none yet)
  int mJoinsSinceRefusal = 0;     // Joins sent since it came
  bool mDistrustWarned = false;
};

CNetJoinGame::CNetJoinGame(NetFindGame* browser) : mBrowser(browser) {
  NetCommP::GetLocalIndex(0) = -1;
  NetCommP::GetLocalIndex(1) = -1;
  isInSession = true;
  if (browser == nullptr || browser->GetGameCount() == 0 || !browser->GetHostAddr(mHostAddress)) {
    // Nothing to join: the join has failed as a lost connection does.
    mFailed = true;
    mReason = kJoinConnectLost;
    return;
  }
  mConnecting = true;
  mConnectDeadline = netTime + kConnectSeconds;
  hostPlayer = -1;
  NetMatch::StartJoinGame(mHostAddress);
  mConnected = NetMatch::StartConnect(mHostAddress, kJoinHost) != 0;
  std::snprintf(mName, sizeof mName, "%s", browser->GetName());
  NetSetup::SetGameName(mName);
  if (gNetLobbyHooks.setMetagameRules) gNetLobbyHooks.setMetagameRules(browser->IsMetaGame());
  std::snprintf(mEra, sizeof mEra, "%s", browser->GetEra());
}

CNetJoinGame::~CNetJoinGame() {
  if (mConnecting && !mConnected) NetMatch::EndConnect(mHostAddress, kJoinHost);
  // A failed join leaves the session list its browser: the one it held since its connection,
  // resumed below, or the list's own, never taken.
  NetFindGame* handBack = nullptr;
  if (mFailed && mBrowser != nullptr) {
    if (mBrowserHeld) handBack = mBrowser;
    mBrowser = nullptr;
  }
  if (mMove.leaving) {
    delete mBrowser;
    if (NetLobby::findGame == mBrowser) NetLobby::findGame = nullptr;
    mBrowser = nullptr;
    netInGame = false;
    isInSession = false;
    NetMatch::EndJoinGame();
    netlobby::ForgetPlayers();
    NetQOS::CancelGame();
  } else if (mBrowserHeld) {
    delete mBrowser;
  }
  if (handBack != nullptr) {
    if (NetLobby::findGame == nullptr) {
      handBack->Resume();
      NetLobby::findGame = handBack;
    } else {
      delete handBack;
    }
  }
  if (NetLobby::joinGame == this) NetLobby::joinGame = nullptr;
}

void CNetJoinGame::Fail(uint32_t reason, bool teardown) {
  if (teardown) {
    NetComm::Disconnect(kJoinHost);
    ++mChangeCount;
    const int own = NetComm::GetLocalIndex(0);
    mUpdate.players = own >= 0 ? uint64_t{1} << own : 0;
    if (NetGameP::GetHostIndex() >= 0) {
      NetGameP::GetHostMode(NetGameP::GetHostIndex()) = 3;
      NetGameP::GetHostIndex() = -1;
    }
  }
  mFailed = true;
  mReason = reason;
  NetSetup::JRR_to_Errorbox(reason);
}

void CNetJoinGame::Distrust(const char* what) {
  if (mDistrustWarned) return;
  mDistrustWarned = true;
  VEK_WARN("network: %s from the host's address dropped unread (warned once)", what);
}

void CNetJoinGame::SendJoin() {
  ++mTries;
  ++mJoinsSinceRefusal;
  mNextSend = netTime + (mTries > 12 ? 3.0f : mTries > 6 ? 1.0f : 0.5f);
  // A split-screen machine joins with its second view's player as a guest.
  if (netIsSplit && gNetLobbyHooks.setNumCameras) gNetLobbyHooks.setNumCameras(2);
  const int cameras = gNetLobbyHooks.numCameras ? gNetLobbyHooks.numCameras() : 1;
  NetPktGroup g;
  g.BeginWrite();
  netlobby::WriteJoin(g, netIsSplit || cameras > 1);
  NetPacket* p = netlobby::TakeLonePacket(g);
  NetComm::Send(kJoinHost, kPktJoin, p);
}

void CNetJoinGame::SendMove() {
  ++mTries;
  mNextSend = netTime + (mMove.leaving ? 0.2f : mTries > 12 ? 3.0f : mTries > 6 ? 1.0f : 0.2f);
  mMove.sequence = mMoveCounter++ & 0xFFFFFFu;
  mMove.spare = 0;
  mMove.teamOne = NetGame::GetStartTeam(NetComm::GetLocalIndex(0)) == 1 ? 1 : 0;
  mMove.nextHost = mNextHostRequests;
  NetPktGroup g;
  g.BeginWrite();
  netlobby::WriteShellMove(g, mMove);
  NetPacket* p = netlobby::TakeLonePacket(g);
  NetComm::Send(kJoinHost, kPktShellMove, p);
}

void CNetJoinGame::Send() {
  if (netTime <= mNextSend) return;
  const int own = NetComm::GetLocalIndex(0);
  if (own < 0) {
    if (!mMove.leaving) SendJoin();
  } else if (mHostLaunched || IsHostPlaying()) {
    mNextSend = netTime + 0.2f;
    netlobby::SendAck(kPktLaunchAck);
  } else {
    SendMove();
  }
}

void CNetJoinGame::BindVoices() {
  if (PlayerChat* chat = GameChat::GetByIndex(0)) {
    chat->SetID(NetComm::GetLocalIndex(0));
    chat->SetTeam(1, -1, false);
  }
  const int second = NetComm::GetLocalIndex(1);
  if (second < 0) return;
  if (PlayerChat* chat = GameChat::GetByIndex(1)) {
    chat->SetID(second);
    chat->SetTeam(2, -1, false);
  }
}

// A checkpoint of the joining lobby's step for replay comparison: a marker and the time.
void StepCheckpoint(uint8_t marker) {
  VekValues::Check(kValuesFull, marker);
  VekValues::Check(kValuesFull, netTime);
}

void CNetJoinGame::Update() {
  NetComm::AdvanceTime(true);
  NetComm::Update();
  StepCheckpoint('j');  // the step begins
  if (mConnecting) {
    if (!mConnected) {
      bool ok = false;
      const bool outcome = NetMatch::UpdateConnect(mHostAddress, kJoinHost, ok);
      // A clock that went back (a new state's) counts as past the limit.
      const bool late = netTime > mConnectDeadline || netTime < mConnectDeadline - kConnectSeconds;
      if (outcome && ok) {
        mConnected = true;
      } else if (outcome || late) {
        if (!outcome) NetMatch::EndConnect(mHostAddress, kJoinHost);
        mConnecting = false;
        VEK_WARN("network: no connection to the host could be set up; the join has failed");
        Fail(kJoinConnectLost, true);
      }
    }
    if (mConnected) {
      mConnecting = false;
      NetSetup::SetJoinResult(0.0f);
      NetSetupP::HostAddr(0) = mHostAddress;
      NetCommP::Connect(kJoinHost, mHostAddress.GetAddr(netlobby::OwnPublicIp()));
      NetCommP::GetLocalIndex(0) = -1;
      NetCommP::GetLocalIndex(1) = -1;
      if (NetLobby::findGame == mBrowser) NetLobby::findGame = nullptr;
      if (mBrowser != nullptr) {
        mBrowser->Hold();
        mBrowserHeld = true;
      }
    }
    NetComm::Update();
  } else if (!mFailed) {
    Send();
    StepCheckpoint('s');  // this machine's message is out
    NetPktGroup g;
    while (NetComm::Recv(g, kPktJoinReply)) {
      const uint32_t reason = g.ReadBits(4);
      const bool ok = !g.Failed();
      g.Free();
      // A reply answers a Join; a machine with a slot sends none. The reply carries its reason
      // alone and is not scrambled: anybody may send one from the host's address. So a refusal
      // ends the join only when it answers a later Join of this machine too (the host answers
      // every one), sent kRefusalRecheckSeconds after the first: a host that admits this
      // machine does so before, and more refusals while it waits change nothing.
      if (mFailed || !ok || NetComm::GetLocalIndex(0) >= 0) {
        if (!ok) Distrust("a join reply cut short");
        continue;
      }
      if (reason == kJoinTryAgain || reason == kJoinNone) {
        NetSetup::JRR_to_Errorbox(reason);
        continue;
      }
      if (mRefusal != 0 && mJoinsSinceRefusal == 0) {
        mRefusal = reason;  // the Join that asks again is not out yet
        continue;
      }
      if (reason == mRefusal && mJoinsSinceRefusal > 0) {
        Fail(reason, false);
        continue;
      }
      mRefusal = reason;
      mJoinsSinceRefusal = 0;
      mNextSend = netTime + kRefusalRecheckSeconds;
    }
    StepCheckpoint('r');  // the join replies are read
    netJoinFailedMissingDC = false;
    while (!mFailed && NetComm::Recv(g, kPktShellUpdate)) {
      const int before = NetComm::GetLocalIndex(0);
      bool changed = false;
      bool foreign = false;
      const bool ok = netlobby::ReadShellUpdate(g, mUpdate, mMove, changed, foreign);
      g.Free();
      if (!ok) {
        // Not the host's (it would carry this machine's key) or malformed: nothing of it is
        // applied, and the session goes on; a host that falls silent ends it.
        Distrust(foreign ? "a lobby update that does not carry this machine's key"
                         : "a malformed lobby update");
        continue;
      }
      if (changed) ++mChangeCount;
      mHostLaunched = false;
      UpdateCurMaxPlayers(mUpdate.players, false);
      if (NetComm::GetLocalIndex(0) != before) {
        mNextSend = 0.0f;
        mTries = 0;
        BindVoices();
      }
      if (mUpdate.bootMask != 0) {
        // The player sees why in his error box; the log says it, and the host hears that this
        // machine leaves (its slot freed 5 s later, logged there) rather than its silence.
        VEK_WARN("network: the host's lobby update votes this machine out of the session; it leaves");
        mMove.leaving = 1;
        for (int i = 0; i < 3; ++i) SendMove();
        Fail(kJoinBooted, false);
      }
    }
    if (!mFailed && NetComm::GetLocalIndex(0) >= 0) {
      while (NetComm::Recv(g, kPktLaunch)) {
        // Only the primary host's Launch counts (see CNetLaunchGame::Update).
        if (g.GetFront()->GetPeer() != NetComm::kHostBase) {
          g.Free();
          continue;
        }
        if (!mHostLaunched) {
          bool acknowledged = false;
          if (!netlobby::ReadLaunch(g, acknowledged)) {
            g.Free();
            Fail(kJoinConnectLost, true);
            break;
          }
          // A mission this machine does not have is not followed: the join fails below.
          mHostLaunched = !netJoinFailedMissingDC;
        }
        g.Free();
      }
    }
    // Stray mission traffic (scrambled) counts only under a key the host gave: without one (a
    // key never set, or set to 0), any machine could have scrambled it.
    const uint32_t hostKey = NetGame::GetKey(kJoinHost);
    const bool keyed = hostKey != 0;
    bool stray = false;
    while (NetPacket* p = NetComm::Recv(kPktUpdate, kPktLoad)) {
      NetPacket::Free(p);
      stray = stray || keyed;
    }
    if (stray) NetComm::Disconnect(kJoinHost);
    if (!mFailed && NetComm::IsConnected(kJoinHost)) {
      const float limit = NetComm::GetLocalIndex(0) >= 0 ? 15.0f : 60.0f;
      if (netTime - NetComm::GetLastRecv(kJoinHost) >= limit) Fail(kJoinConnectLost, true);
    }
    if (!mFailed && netJoinFailedMissingDC) Fail(kJoinMissingDC, true);
  }
  StepCheckpoint('q');  // the lobby's messages are taken in; the quality test follows
  if (NetQOS::Update(true)) ++mChangeCount;
  NetMatch::UpdateLogin();
}

int CNetJoinGame::GetPlayerCount() {
  int n = 0;
  for (int p = 0; p < std::min(netCurMaxPlayers, kJoinSlots); ++p) n += (mUpdate.players >> p) & 1u;
  return n;
}

int CNetJoinGame::GetPlayerIndex(int n) {
  for (int p = 0; p < std::min(netCurMaxPlayers, kJoinSlots); ++p) {
    if (((mUpdate.players >> p) & 1u) && n-- == 0) return p;
  }
  return -1;
}

void CNetJoinGame::Launch() {
  if (mLaunching) return;
  mLaunching = true;
  mNextSend = netTime;
}

void CNetJoinGame::Cancel() {
  if (mMove.leaving) return;
  mCancelDeadline = netTime + 5.0f;
  mMove.leaving = 1;
  mNextSend = 0.0f;
  // Every slot this machine holds goes, its own too (a host slot serving it connects it); the
  // leaving moves go to the host, whose destination stays.
  for (int p = 0; p < std::min(netCurMaxPlayers, kJoinSlots); ++p) {
    if (NetComm::IsConnected(p)) NetComm::Disconnect(p);
  }
}

bool CNetJoinGame::IsCancelled() {
  if (mConnecting) return true;
  const int own = NetComm::GetLocalIndex(0);
  if (own < 0) {
    if (NetComm::IsConnected(kJoinHost)) NetComm::Disconnect(kJoinHost);
    return true;
  }
  return ((mUpdate.leftAck >> own) & 1u) != 0 || netTime > mCancelDeadline;
}

}  // namespace

NetJoinGame* NetLobby::JoinGame(NetFindGame* browser) {
  if (sJoinGameFactory) return sJoinGameFactory(browser);
  return new CNetJoinGame(browser);
}
