// The session objects that carry a lobby into a running mission: the launch handshake, the
// load handshake, the host's lobby during play and a client's session during play.

#include <algorithm>
#include <cstdio>

#include "core/VekClock.h"
#include "core/VekError.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetMatch.h"
#include "net/game/NetPlayer.h"
#include "net/game/detail/NetGameState.h"
#include "net/game/detail/NetLobbyShared.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "rules/StatsManager.h"
#include "sound/GameChat.h"

namespace {

constexpr int kLaunchSlots = NetComm::kMaxPlayers;
constexpr int kLaunchHost = NetComm::kHostBase;
constexpr float kLoadLimit = 60.0f;  // network time since the mission's start

// A machine that joins during play proves that it hears this host only with a packet scrambled
// with the key its first ShellUpdate brought it: its launch and load acknowledgements are
// unscrambled, and anybody may send them from any address. So a load acknowledgement gets the
// Load that ends the machine's load, and the player plays only once a keyed packet of his
// machine has come after it (a machine whose load is over sends mini moves until its first
// update comes); without one within kProveSeconds of the first Load his slot is freed (and its
// address barred as an unanswered admission's). Forged acknowledgements thus put no one into
// play. They are answered at a falling pace (at once, then after kFirstAnswerGap, doubling to
// kLastAnswerGap), so they cost the host less than they bring; a real machine acknowledges until
// it has its answer, and a lost one is sent again.
constexpr float kProveSeconds = 5.0f;
constexpr float kFirstAnswerGap = 0.5f;
constexpr float kLastAnswerGap = 4.0f;

struct AnswerPace {
  float next = 0.0f;  // network time from which the next acknowledgement is answered
  float gap = 0.0f;

  bool Due() {
    if (netTime < next) return false;
    gap = gap == 0.0f ? kFirstAnswerGap : std::min(gap * 2.0f, kLastAnswerGap);
    next = netTime + gap;
    return true;
  }
};

uint64_t LaunchBit(int slot) { return uint64_t{1} << slot; }
int MaxSlots() { return std::min(netCurMaxPlayers, kLaunchSlots); }

void DropKinds(int low, int high) {
  while (NetPacket* p = NetComm::RecvRange(low, high)) NetPacket::Free(p);
}

// The slot whose last message went out longest ago (at most 0.2 s ago), among the candidates;
// ties go to the lower slot. -1 when none is due.
template <typename Pred>
int DueSlot(const float* lastSent, Pred candidate) {
  int best = -1;
  for (int p = 0; p < MaxSlots(); ++p) {
    if (!candidate(p) || lastSent[p] > netTime - 0.2f) continue;
    if (best < 0 || lastSent[p] < lastSent[best]) best = p;
  }
  return best;
}

void SendLoad(int dest, uint64_t playing, uint64_t loaded) {
  NetPktGroup g;
  g.BeginWrite();
  netlobby::WriteLoad(g, playing, loaded, NetGame::GetTurnNumber());
  NetPacket* p = netlobby::TakeLonePacket(g);
  NetComm::Send(dest, kPktLoad, p);
}

void SendLaunch(int dest, bool acknowledged, bool usePlaying) {
  NetPktGroup g;
  g.BeginWrite();
  netlobby::WriteLaunch(g, acknowledged, dest, usePlaying);
  NetPacket* p = netlobby::TakeLonePacket(g);
  NetComm::Send(dest, kPktLaunch, p);
}

uint64_t PlayingMask() {
  uint64_t mask = 0;
  for (int p = 0; p < MaxSlots(); ++p) {
    if (NetGame::IsPlaying(p, false)) mask |= LaunchBit(p);
  }
  return mask;
}

// ---- launch ----

class CNetLaunchGame final : public NetLaunchGame {
 public:
  explicit CNetLaunchGame(bool isHost) : mIsHost(isHost) {
    // The host slots go out with the Launches: chosen before the first is written.
    if (isHost && netIsHost) netlobby::AssignHostSlots();
    NetComm::AdvanceTime(true);
    std::fill(std::begin(mLastSent), std::end(mLastSent), netTime - 1.0f);
    mStartTime = netTime;
    if (NetComm::GetLocalIndex(0) >= 0) netlobby::SendAck(kPktLaunchAck);
    netInMultiplayer = true;
    netInGame = true;
    netWasHost = netIsHost;
    netWasClient = !netIsHost;
    netWasDedicated = netIsDedicated;
  }
  void Update() override;
  bool IsDone() override { return mDone; }

 private:
  bool mIsHost;
  bool mAcknowledged[kLaunchSlots] = {};
  bool mFinishing = false;
  float mFinishTime = 0.0f;
  bool mDone = false;
  float mStartTime = 0.0f;
  float mLastSent[kLaunchSlots] = {};
};

void CNetLaunchGame::Update() {
  NetComm::AdvanceTime(true);
  NetComm::Update();
  DropKinds(0, 6);
  if (mIsHost) DropKinds(kPktLoadAck, kPktLoadAck);
  if (mIsHost) {
    for (int n = 0; n < 8; ++n) {
      const int slot = DueSlot(mLastSent, [](int p) {
        return NetComm::IsConnected(p) && NetGame::GetGuestOf(p) < 0;
      });
      if (slot < 0) break;
      SendLaunch(slot, mAcknowledged[slot], false);
      mLastSent[slot] = netTime;
    }
  }
  NetPktGroup g;
  while (NetComm::Recv(g, kPktLaunch)) {
    // The primary host alone launches: a Launch from any other machine (a relay's would name
    // no address for the host that serves this machine) is dropped unread and unanswered.
    if (g.GetFront()->GetPeer() != kLaunchHost) {
      g.Free();
      continue;
    }
    if (!mIsHost && !mDone) {
      bool confirmed = false;
      if (netlobby::ReadLaunch(g, confirmed) && confirmed) mDone = true;
    }
    g.Free();
    netlobby::SendAck(kPktLaunchAck);
  }
  if (!mIsHost) {
    if (netTime > mStartTime + 5.0f) mDone = true;
    while (NetPacket* p = NetComm::Recv(kPktUpdate)) {
      NetPacket::Free(p);
      mDone = true;
    }
    return;
  }
  while (NetPacket* p = NetComm::Recv(kPktLaunchAck)) {
    const int s = p->GetPeer();
    NetPacket::Free(p);
    if (s >= kLaunchSlots) continue;
    mAcknowledged[s] = true;
    const int guest = NetGame::GetMyGuest(s);
    if (guest >= 0 && guest < kLaunchSlots) mAcknowledged[guest] = true;
  }
  if (mFinishing) {
    if (netTime > mFinishTime) mDone = true;
    return;
  }
  bool all = true;
  for (int p = 0; p < MaxSlots(); ++p) {
    if (NetComm::IsConnected(p) && !mAcknowledged[p]) all = false;
  }
  if (all || netTime > mStartTime + 15.0f) {
    mFinishing = true;
    mFinishTime = netTime + 0.5f;
  }
}

// ---- load ----

class CNetLoadGame final : public NetLoadGame {
 public:
  explicit CNetLoadGame(bool isHost) : mIsHost(isHost) { NetComm::AdvanceTime(false); }
  void Update() override;
  bool IsDone() override { return mDone; }

 private:
  float mNextAck = 0.0f;
  bool mIsHost;
  bool mDone = false;
  uint64_t mLoaded = 0;
  bool mAllLoaded = false;
  float mDoneTime = 0.0f;
  float mLastSent[kLaunchSlots] = {};
};

void CNetLoadGame::Update() {
  if (mIsHost) {
    const uint64_t playing = PlayingMask();
    for (int n = 0; n < 8; ++n) {
      const int slot = DueSlot(mLastSent, [](int p) {
        return NetGame::IsPlaying(p, false) && NetGame::GetGuestOf(p) < 0 &&
               NetComm::GetJoystickIndex(p) < 0;
      });
      if (slot < 0) break;
      SendLoad(slot, playing, mLoaded);
      mLastSent[slot] = netTime;
    }
  }
  if (netTime > mNextAck) {
    mNextAck = netTime + 0.1f;
    if (NetComm::GetLocalIndex(0) >= 0) netlobby::SendAck(kPktLoadAck);
  }
  if (mIsHost) {
    while (NetPacket* p = NetComm::Recv(kPktLoadAck)) {
      const int s = p->GetPeer();
      NetPacket::Free(p);
      if (s >= kLaunchSlots) continue;
      mLoaded |= LaunchBit(s);
      const int guest = NetGame::GetMyGuest(s);
      if (guest >= 0 && guest < kLaunchSlots) mLoaded |= LaunchBit(guest);
    }
    DropKinds(kPktLoad, kPktLoad);
    if (mAllLoaded) {
      if (netTime > mDoneTime) mDone = true;
      return;
    }
    if (netTime > kLoadLimit) {
      for (int p = 0; p < MaxSlots(); ++p) {
        if (NetGame::IsPlaying(p, false) && !((mLoaded >> p) & 1u)) {
          VEK_WARN("network: player %d did not finish loading; taken out of play", p);
          NetGameP::SetNotPlaying(p);
          NetComm::Disconnect(p);
          if (PlayerChat* chat = PlayerChat::FindByID(p)) chat->SetID(-1);
        }
      }
      mDone = true;
    }
    if ((PlayingMask() & ~mLoaded) == 0) {
      mAllLoaded = true;
      mDoneTime = netTime + 0.3f;
    }
    return;
  }
  DropKinds(kPktLaunch, kPktLaunch);
  NetPktGroup g;
  while (NetComm::Recv(g, kPktLoad)) {
    if (!mDone) {
      bool done = false;
      if (!netlobby::ReadLoad(g, done)) {
        g.Free();
        NetComm::Disconnect(kLaunchHost);
        mDone = true;
        break;
      }
      mDone = done;
    }
    g.Free();
  }
  if (!mDone && netTime > kLoadLimit) {
    VEK_WARN("network: the host never finished the load; the game is left");
    mDone = true;
    NetComm::Disconnect(kLaunchHost);
  }
}

// ---- the host's lobby during play ----

class CNetPostLoadHostGame final : public NetPostLoadHostGame {
 public:
  CNetPostLoadHostGame() {
    for (int p = 0; p < kLaunchSlots; ++p) ForgetWay(p);
    netlobby::ResetJoinBounds();  // a mission's clock starts again
    NetMatch::ChangeRegisterGame();
    StatsManager::BeginMatch();
    mState.Reset();
    for (int p = 0; p < kLaunchSlots; ++p) {
      if (NetGame::IsPlaying(p, false)) {
        mState.players[p].joined = 1;
        mState.players[p].key = NetGame::GetKey(p);
      } else if (NetComm::IsConnected(p)) {
        mPending |= LaunchBit(p);
      }
    }
  }
  ~CNetPostLoadHostGame() override;
  void Cancel() override { mCancelled = true; }
  void Update() override;

 private:
  void ReadJoins();
  float mNextStep = 0.0f;
  ShellState mState;
  uint64_t mPending = 0;
  uint64_t mLaunching = 0;
  uint64_t mRejoinWarned = 0;  // players whose address sent a Join while they played
  bool mCancelled = false;
  // Per slot, for a machine on its way into play: the pace of the answers to its launch and
  // load acknowledgements, and when its first Load went (-1: none yet).
  AnswerPace mLaunchPace[kLaunchSlots];
  AnswerPace mLoadPace[kLaunchSlots];
  float mLoadSent[kLaunchSlots];
  void ForgetWay(int p) {
    mLaunchPace[p] = AnswerPace{};
    mLoadPace[p] = AnswerPace{};
    mLoadSent[p] = -1.0f;
  }
  void Play(int s);
};

CNetPostLoadHostGame::~CNetPostLoadHostGame() {
  if (mCancelled) {
    for (int p = 0; p < MaxSlots(); ++p) {
      if (NetComm::IsConnected(p)) NetComm::Disconnect(p);
    }
    NetComm::Disconnect(kLaunchHost);
    netCurMaxPlayers = 1;
    netPrevSessionId = netSessionId;
    NetMatch::EndRegisterGame();
    isInSession = false;
    netlobby::ForgetPlayers();
    NetGameP::GetHostIndex() = -1;
    netIsDedicated = false;
  } else {
    netEnabledNext = true;
  }
  if (NetLobby::postLoadHostGame == this) NetLobby::postLoadHostGame = nullptr;
}

void CNetPostLoadHostGame::ReadJoins() {
  NetPktGroup g;
  while (NetComm::Recv(g, kPktJoin)) {
    const int s = g.GetFront()->GetPeer();
    if (s < kLaunchSlots) {
      g.Free();
      if (NetGame::IsPlaying(s, false)) {
        // A playing player's machine that joins again has lost its game: it has stopped
        // sending moves. While his moves still come, the Join (its kind is not scrambled, so
        // anybody may send it from his address) is refused, with one line per player.
        if (!netgame::MovesStopped(s)) {
          if (!(mRejoinWarned & LaunchBit(s))) {
            mRejoinWarned |= LaunchBit(s);
            VEK_WARN("network: a join request from the address of playing player %d (%s) refused: "
                     "his moves still arrive",
                     s, NetGame::GetPlayer(s) ? NetGame::GetPlayer(s)->mName : "");
          }
          continue;
        }
        VEK_WARN("network: player %d joins again after his moves stopped; he is taken out of play", s);
        NetGameP::SetNotPlaying(s);
        return;
      }
      mPending |= LaunchBit(s);
      continue;
    }
    const bool over = NetGame::sFrameHooks.isGameOver && NetGame::sFrameHooks.isGameOver();
    if (NetLobby::loadGame == nullptr && !over) {
      bool known = false;
      for (int p = 0; p < MaxSlots() && !known; ++p) {
        known = NetComm::IsConnected(p) && NetCommP::SameAddr(p, s);
      }
      int slot = -1;
      uint64_t freed = 0;
      if (!known && netlobby::Admit(g, s, mState, true, slot, freed) == kJoinNone) mPending |= LaunchBit(slot);
      mLaunching &= ~freed;
    } else {
      JoinHead head;
      netlobby::ReadJoinHead(g, head);
      if (g.Failed()) {
        netlobby::LogRefusal(s, kJoinGame, "the request is cut short (no reply)");
        NetCommP::FreeJoinSlot(s);
      } else if (head.passwordHash != NetSetup::mPasswordHash) {
        // Tested in the lobby's order: a wrong password is told so whatever the version.
        netlobby::RefuseJoin(s, kJoinPassword, "its password is not the session's");
      } else if (head.version != netlobby::kProtocolVersion) {
        netlobby::RefuseJoin(s, kJoinVersion, "its protocol version is not this host's");
      } else {
        netlobby::RefuseJoin(s, kJoinTryAgain, "the mission is loading or over");
      }
    }
    g.Free();
  }
}

void CNetPostLoadHostGame::Update() {
  if (netTime < mNextStep) return;
  mNextStep = netTime + 0.2f;
  ReadJoins();
  NetPktGroup g;
  while (NetComm::Recv(g, kPktShellMove)) {
    const int f = g.GetFront()->GetPeer();
    // A lobby move comes from a machine on its way into play. A playing player's machine sends
    // moves instead: one from his slot (late from the lobby, or forged with his key) would rename
    // him, move him to the other side under the game's feet or, cut short, free his slot. It is
    // dropped unread.
    if (f >= kLaunchSlots || !NetComm::IsConnected(f) || NetGame::IsPlaying(f, false) ||
        NetGame::IsPlayingNext(f)) {
      g.Free();
      continue;
    }
    ShellMove move;
    bool changed = false;
    const bool ok = netlobby::ReadShellMove(g, f, move, mState, changed);
    g.Free();
    if (!ok) {
      netlobby::FreeSlot(f, mState);
      continue;
    }
    mState.players[f].moveSequence = move.sequence;
    if (move.nextHost != mState.players[f].nextHostCount) mState.players[f].nextHostCount = move.nextHost;
    netlobby::SendShellUpdate(f, mState, true, 0, mState.players[f].moveSequence);
  }
  while (NetPacket* p = NetComm::Recv(kPktLaunchAck)) {
    const int s = p->GetPeer();
    NetPacket::Free(p);
    if (s >= kLaunchSlots || !NetComm::IsConnected(s) || NetGame::IsPlaying(s, false)) continue;
    if (mLaunchPace[s].Due()) SendLaunch(s, true, true);
    mLaunching |= LaunchBit(s);
    mState.players[s].admitted = -1.0f;  // its machine heard its admission
  }
  while (NetPacket* p = NetComm::Recv(kPktLoadAck)) {
    const int s = p->GetPeer();
    NetPacket::Free(p);
    // A late joiner that has loaded, or a player of the session's last mission that loaded
    // the rotation's next one (a later mission starts with the host's own slot alone): both
    // get the Load that ends their load (sent again, at the answers' pace, while they ask) and
    // play once a keyed packet of theirs follows it. Slots nobody admitted, and this machine's
    // own, have none.
    if (s >= kLaunchSlots || !NetComm::IsConnected(s) || NetComm::GetJoystickIndex(s) >= 0) continue;
    // A mission over here, held at its end, has no load to end: an acknowledgement then comes
    // from a machine that has loaded the rotation's next mission already, which this host has
    // yet to start. It waits for the Load of that mission (its acknowledgements go on).
    if (NetGame::sFrameHooks.isGameOver && NetGame::sFrameHooks.isGameOver()) continue;
    mLaunching &= ~LaunchBit(s);
    if (!mLoadPace[s].Due()) continue;
    uint64_t next = LaunchBit(s);
    for (int q = 0; q < MaxSlots(); ++q) {
      if (NetGame::IsPlayingNext(q)) next |= LaunchBit(q);
    }
    SendLoad(s, next, next);
    if (mLoadSent[s] < 0.0f && !NetGame::IsPlayingNext(s)) mLoadSent[s] = netTime;
  }
  for (int s = 0; s < kLaunchSlots; ++s) {
    if (mLoadSent[s] < 0.0f) continue;
    if (!NetComm::IsConnected(s) || NetGame::IsPlayingNext(s)) {
      ForgetWay(s);
    } else if (NetComm::GetLastKeyed(s) > mLoadSent[s]) {
      Play(s);
    } else if (netTime - mLoadSent[s] > kProveSeconds) {
      char what[112];
      std::snprintf(what, sizeof what, "had slot %d loaded %.1f s ago and sent nothing keyed; the slot is freed", s,
                    double(netTime - mLoadSent[s]));
      mLaunching &= ~netlobby::FreeUnproven(s, mState, what);
      ForgetWay(s);
    }
  }
  mLaunching &= ~netlobby::FreeUnanswered(mState);
  for (int p = 0; p < MaxSlots(); ++p) {
    if (!NetComm::IsConnected(p) || NetGame::IsPlaying(p, false) || NetGame::IsPlayingNext(p) ||
        NetComm::GetJoystickIndex(p) >= 0) {
      continue;
    }
    // A machine loading after its launch acknowledgement sends nothing keyed; unscrambled
    // acknowledgements from its address (anybody's) keep its place no longer than its load may take.
    const bool launching = ((mLaunching >> p) & 1u) != 0;
    const float limit = mState.players[p].left ? 5.0f : launching ? 60.0f : 15.0f;
    if (netTime - (launching ? NetComm::GetLastKeyed(p) : NetComm::GetLastRecv(p)) > limit) {
      if (launching) {
        // Its launch acknowledgements (anybody's) were all it sent: its address is barred as
        // an unanswered admission's, so that forged ones hold no slot again at once.
        char what[96];
        std::snprintf(what, sizeof what, "in slot %d is not playing 60 s after it heard its admission; the slot is freed",
                      p);
        netlobby::FreeUnproven(p, mState, what);
      } else {
        netlobby::LogFreed(p, "silent");
        netlobby::FreeSlot(p, mState);
      }
      mLaunching &= ~LaunchBit(p);
    }
  }
  netlobby::SendUpdates(mPending, mState, true, 0, false);
  NetMatch::UpdateLogin();
  NetMatch::UpdateRegisterGame();
}

// The machine of slot s has loaded and sent a keyed packet since its Load: it plays from the
// next turn, its silence counted from here.
void CNetPostLoadHostGame::Play(int s) {
  VEK_WARNING(VuvWarning::kInform, "network: player %d (%s) has loaded the mission; he plays from the next turn", s,
              NetGame::GetPlayerName(s));
  uint64_t next = LaunchBit(s);
  for (int q = 0; q < MaxSlots(); ++q) {
    if (NetGame::IsPlayingNext(q)) next |= LaunchBit(q);
  }
  NetGameP::SetPlaying(next, true);
  netgame::RestartSilence(s);
  mState.players[s].joined = 1;
  ForgetWay(s);
}

// ---- a client during play ----

class CNetPostLoadJoinGame final : public NetPostLoadJoinGame {
 public:
  ~CNetPostLoadJoinGame() override;
  void Cancel() override { mCancelled = true; }
  void Update() override {
    NetMatch::UpdateLogin();
    NetMatch::UpdateJoinGame();
  }

 private:
  bool mCancelled = false;
  float mNextControl = 0.0f;
};

CNetPostLoadJoinGame::~CNetPostLoadJoinGame() {
  if (NetLobby::postLoadJoinGame == this) NetLobby::postLoadJoinGame = nullptr;
  if (mCancelled) {
    netPrevSessionId = netSessionId;
    NetMatch::EndJoinGame();
    isInSession = false;
    for (int p = 0; p < MaxSlots(); ++p) {
      if (NetComm::IsConnected(p)) NetComm::Disconnect(p);
    }
    netCurMaxPlayers = 1;
    NetComm::Disconnect(kLaunchHost);
    netlobby::ForgetPlayers();
    return;
  }
  // The leave-taking: control packets until the host has been quiet for 3 s, at least 0.5 s
  // and, since the host may never fall quiet, at most 10 s.
  netEnabledNext = true;
  NetComm::AdvanceTime(true);
  const float start = netTime;
  float deadline = netTime + 0.5f;
  for (;;) {
    NetComm::AdvanceTime(true);
    const float t = netTime;
    if (t > mNextControl) {
      mNextControl = t + 0.2f;
      NetPktGroup g;
      g.BeginWrite();
      g.WriteBits(0, 1);
      NetPacket* p = netlobby::TakeLonePacket(g);
      NetComm::Send(kLaunchHost, kPktEndReport, p);
    }
    if (t > deadline || t > start + 10.0f) break;
    NetComm::Update();
    while (NetPacket* p = NetComm::Recv(kPktUpdate)) {
      NetPacket::Free(p);
      deadline = t + 3.0f;
    }
    NetPktGroup control;
    while (NetComm::Recv(control, kPktHostControl)) {
      if (control.ReadBits(1) != 0) deadline = t + 3.0f;
      control.Free();
    }
    if (NetLobby::sWaitHook) NetLobby::sWaitHook(1000);
  }
}

}  // namespace

NetLaunchGame* NetLobby::LaunchGame(bool isHost) { return new CNetLaunchGame(isHost); }
NetLoadGame* NetLobby::LoadGame(bool isHost) { return new CNetLoadGame(isHost); }
NetPostLoadHostGame* NetLobby::PostLoadHostGame() { return new CNetPostLoadHostGame(); }
NetPostLoadJoinGame* NetLobby::PostLoadJoinGame() { return new CNetPostLoadJoinGame(); }

void NetLobby::RunLaunch(bool isHost) {
  NetLaunchGame* launch = LaunchGame(isHost);
  // Both sides end by their own time limits (15.5 s on the host, 5 s on a client).
  while (!launch->IsDone()) {
    launch->Update();
    if (sWaitHook) sWaitHook(1000);
  }
  delete launch;
}
