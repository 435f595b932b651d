// CNetHostGame: a host's lobby in the shell. It registers the session, admits or refuses
// joining machines, keeps the lobby table, answers every ShellMove with a ShellUpdate, drops
// silent and booted players, and says when the game can be launched.

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetMatch.h"
#include "net/game/NetPlayer.h"
#include "net/game/detail/NetLobbyShared.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "sound/GameChat.h"

namespace {

// Bounds the loops below as well as the arrays. netCurMaxPlayers is clamped to it, so no slot
// index runs past mBootDeadline.
constexpr int kHostSlots = NetComm::kMaxPlayers;
constexpr float kHostSilentSeconds = 15.0f;
constexpr float kLeftSilentSeconds = 5.0f;
constexpr float kBootSeconds = 5.0f;

// The shift works on a 64-bit one, so slots from 32 up keep their own bit: slot 40 gives 1 << 40,
// which an int could not hold. The slot must lie in 0..63; callers test for -1 or for a peer
// outside the table first.
uint64_t HostBit(int slot) { return uint64_t{1} << slot; }

// Update drives the whole lobby: it reads joins and moves into mState, drops dead slots and sends
// what mPendingUpdates owes. Code that alters the lobby raises mChangeCount, and Update compares
// that count across one step to decide whether all joined players need a fresh ShellUpdate.
class CNetHostGame final : public NetHostGame {
 public:
  CNetHostGame();
  ~CNetHostGame() override;

  void Cancel() override;
  void Update() override;
  uint32_t GetChangeCount() override { return mChangeCount; }
  int GetPlayerCount() override { return int(mPlayerCount); }
  int GetPlayerIndex(int n) override;
  const char* GetPlayerName(int slot) override;
  // A negative slot, as GetPlayerIndex returns for "none", reads as team 0.
  int GetStartTeam(int slot) override { return slot < 0 ? 0 : NetGame::GetStartTeam(slot); }
  bool IsLaunchReady() override;
  bool IsFailed() override { return mFailed; }
  bool IsCancelled() override;
  void BootPlayer(const char* name) override;
  // SendOwnMove waits until netTime has passed mNextOwnMove, so a deadline just behind the present
  // makes the move due at once.
  void ForceWriteShellMove() override { mNextOwnMove = netTime - 0.001f; }
  void ForceWriteShellUpdate() override { mPendingUpdates = netlobby::ConnectedMask(); }

 private:
  void ReadJoins();
  void ReadMoves();
  void SendOwnMove();
  void DropSilent();

  float mNextOwnMove = 0.0f;
  uint32_t mChangeCount = 0;
  uint32_t mPlayerCount = 0;
  // Stamped at admissions on a dedicated host only, where each one restarts the settling wait in
  // Update.
  float mLastJoinTime = 0.0f;
  // Latches: once Update has set it, later joins do not clear it.
  bool mSettled = false;
  ShellState mState;
  bool mFailed = false;
  // One bit per slot voted out. Wherever a slot is freed its bit must be cleared too, or the next
  // player to get the slot would inherit the vote. mBootDeadline[p] means something only while bit
  // p is set.
  uint64_t mBootMask = 0;
  float mBootDeadline[kHostSlots] = {};
  // Slots owed a ShellUpdate, gathered during a step and handed to SendUpdates near the end of
  // Update.
  uint64_t mPendingUpdates = 0;
  uint64_t mJoinedMask = 0;
};

CNetHostGame::CNetHostGame() {
  netlobby::ResetJoinBounds();
  NetSetupP::GetMyAddr() = NetAddr{};
  NetMatch::StartFindAddress();
  NetSetup::ClearGameError();
  NetSetup::ClearLoginError();
  NetComm::AdvanceTime(true);
  NetCommP::Connect(NetComm::kHostBase, NetMakeAddr(0, 0));
  NetGameP::GetHostIndex() = 0;
  NetGameP::GetHostMode(0) = 0;
  // A dedicated host has no player of its own: the local indices stay at -1, and SendOwnMove sends
  // nothing for a negative index.
  if (netIsDedicated) {
    hostPlayer = -1;
    NetCommP::GetLocalIndex(0) = -1;
    NetCommP::GetLocalIndex(1) = -1;
    NetComm::SetPing(NetComm::kHostBase, 33);
  } else {
    hostPlayer = 0;
    NetCommP::Connect(0, NetMakeAddr(0, 0));
    NetCommP::GetLocalIndex(0) = 0;
    NetCommP::GetPipe(0) = 0;
    NetGameP::SetPlayerName(0, netLoginName);
    if (NetPlayer* p = NetGame::GetPlayer(0)) {
      p->mOwnHost = 0;
      p->mGuestOf = -1;
    }
    NetGameP::GetClientOfIndex(0) = 0;
    // The first argument is a mask of slots, not a count: 1 is the bit of slot 0, and the guest
    // below passes HostBit(1), which is 2.
    UpdateCurMaxPlayers(1, true);
    // The host's own voice speaks for slot 0 on team 1 from the lobby on.
    if (PlayerChat* chat = GameChat::GetByIndex(0)) {
      chat->SetID(0);
      chat->SetTeam(1, -1, false);
    }
    // A split-screen host plays with two views; with two, the second local player is a guest.
    if (netIsSplit && gNetLobbyHooks.setNumCameras) gNetLobbyHooks.setNumCameras(2);
    // Without the hook one camera is assumed, so only netIsSplit can then bring in the guest.
    const int cameras = gNetLobbyHooks.numCameras ? gNetLobbyHooks.numCameras() : 1;
    if (netIsSplit || cameras >= 2) {
      NetCommP::Connect(1, NetMakeAddr(0, 0));
      NetCommP::GetLocalIndex(1) = 1;
      NetCommP::GetPipe(1) = 0;
      NetGameP::SetPlayerName(1, "Guest");
      NetGameP::GetClientOfIndex(1) = 0;
      NetGameP::SetGuestOf(1, 0);
      UpdateCurMaxPlayers(HostBit(1), true);
      if (PlayerChat* chat = GameChat::GetByIndex(1)) {
        chat->SetID(1);
        chat->SetTeam(2, -1, false);
      }
    } else {
      NetCommP::GetLocalIndex(1) = -1;
    }
    ++mChangeCount;
  }
  mState.Reset();
  NetSetupP::ResetAddresses();
  // Under the campaign's rules the type names its era, so that a browser shows it.
  const char* type = "duel";
  if (gNetLobbyHooks.metagameRules && gNetLobbyHooks.metagameRules()) {
    const char* era = gNetLobbyHooks.metagameEra ? gNetLobbyHooks.metagameEra() : nullptr;
    // The era is compared without regard to case, so "RY" also gives "metagamery". Any other era,
    // or none, gives "metagameoln".
    type = era != nullptr && strcasecmp(era, "ry") == 0 ? "metagamery" : "metagameoln";
  }
  std::snprintf(netGameType, sizeof netGameType, "%s", type);
  NetMatch::StartRegisterGame(useMatchService);
  isInSession = true;
  // Update reads this id to choose its settling time: 5 s when it is nonzero, 0.1 s after this
  // reset.
  if (!netInGame) netPrevSessionId = 0;
  netSessionId = NetMatch::GetSessionId();
  NetLobby::ClearPlayerChanges();
  NetGameP::SetTurnRate(netlobby::HostTurnRate(), 1);
}

// Only Cancel sets cancelling, so deleting the object without it counts as a launch: connections
// and session flags stay up for the game. After Cancel everything is torn down here.
CNetHostGame::~CNetHostGame() {
  if (!mState.cancelling) {
    // Launched: the same players keep their keys in the next game.
    for (int p = 0; p < kHostSlots; ++p) {
      if (NetComm::IsConnected(p)) NetSetupP::IntraSessionPlayer(p) = mState.players[p].key;
    }
  } else {
    netInGame = false;
    isInSession = false;
    for (int p = 0; p < std::min(netCurMaxPlayers, kHostSlots); ++p) {
      if (!NetComm::IsConnected(p)) continue;
      NetComm::Disconnect(p);
      // The voice that spoke for the slot speaks for nobody in the next lobby.
      if (PlayerChat* chat = PlayerChat::FindByID(p)) chat->SetID(-1);
    }
    NetComm::Disconnect(NetComm::kHostBase);
    NetMatch::EndRegisterGame();
    netlobby::ForgetPlayers();
    NetGameP::GetHostIndex() = -1;
    netIsDedicated = false;
    NetQOS::CancelGame();
  }
  // Cleared only while it still names this object, so a newer host game stored there survives.
  if (NetLobby::hostGame == this) NetLobby::hostGame = nullptr;
}

void CNetHostGame::ReadJoins() {
  NetPktGroup g;
  while (NetComm::Recv(g, kPktJoin)) {
    const int s = g.GetFront()->GetPeer();
    // A peer number below kHostSlots already has a slot. If its player had left, this request only
    // frees the slot and is used up, so getting in takes another request. Otherwise it is a
    // repeat, answered with an update.
    if (s < kHostSlots) {
      g.Free();
      if (mState.players[s].left) {
        netlobby::FreeSlot(s, mState);
        mBootMask &= ~HostBit(s);
        ++mChangeCount;
        return;  // no more join requests this step
      }
      mPendingUpdates |= HostBit(s);
      continue;
    }
    bool known = false;
    // A peer without a slot may still share its address with a connected one. Its request is then
    // dropped, so that one machine is not admitted twice.
    for (int p = 0; p < std::min(netCurMaxPlayers, kHostSlots) && !known; ++p) {
      known = NetComm::IsConnected(p) && NetCommP::SameAddr(p, s);
    }
    if (!known) {
      int slot = -1;
      uint64_t freed = 0;
      const uint32_t reason = netlobby::Admit(g, s, mState, false, slot, freed);
      // Admit can empty slots on the way and reports them in this mask; their boot votes go with
      // them.
      if (freed != 0) {
        mBootMask &= ~freed;
        ++mChangeCount;
      }
      if (reason == kJoinNone) {
        ++mChangeCount;
        if (netIsDedicated) mLastJoinTime = netTime;
      }
    }
    g.Free();
  }
}

void CNetHostGame::ReadMoves() {
  NetPktGroup g;
  while (NetComm::Recv(g, kPktShellMove)) {
    const int f = g.GetFront()->GetPeer();
    // Tested before anything else, because f indexes mState.players below.
    if (f >= kHostSlots || !NetComm::IsConnected(f)) {
      g.Free();
      continue;
    }
    ShellMove move;
    bool changed = false;
    // Read before ReadShellMove, which may set the flag, so that the departure is logged once and
    // not for each later move.
    const bool wasLeft = mState.players[f].left != 0;
    const bool ok = netlobby::ReadShellMove(g, f, move, mState, changed);
    g.Free();
    if (ok && !wasLeft && mState.players[f].left != 0) {
      // His machine says that it leaves: by its player's choice, or because it took an update
      // that voted it out, which this host sends only when it did.
      netlobby::LogSlot(f, (mBootMask >> f) & 1u ? "leaves: voted out"
                                                 : "leaves: its player's choice, or an update this host did not "
                                                   "send voted it out");
    }
    if (!ok) {
      netlobby::FreeSlot(f, mState);  // dropped as a silent player is
      mBootMask &= ~HostBit(f);
      ++mChangeCount;
      continue;
    }
    if (changed) ++mChangeCount;
    ShellPlayer& p = mState.players[f];
    if (p.nextHostCount != move.nextHost) p.nextHostCount = move.nextHost;
    p.moveSequence = move.sequence;
    // An accepted move earns an answer even when it changed nothing.
    mPendingUpdates |= HostBit(f);
  }
}

void CNetHostGame::SendOwnMove() {
  if (netTime <= mNextOwnMove) return;
  // At most about five moves a second, unless ForceWriteShellMove brings the next one forward.
  mNextOwnMove = netTime + 0.2f;
  const int own = NetComm::GetLocalIndex(0);
  if (own < 0) return;
  ShellMove move;
  move.teamOne = NetGame::GetStartTeam(own) == 1 ? 1 : 0;
  NetPktGroup g;
  g.BeginWrite();
  netlobby::WriteShellMove(g, move);
  NetPacket* packet = netlobby::TakeLonePacket(g);
  // The host's own player takes the same road as a remote one: his move is addressed to the host
  // endpoint, not written into mState here.
  NetComm::Send(NetComm::kHostBase, kPktShellMove, packet);
}

void CNetHostGame::DropSilent() {
  // A machine that never answered its admission goes within seconds, not after the silence.
  if (const uint64_t freed = netlobby::FreeUnanswered(mState)) {
    mBootMask &= ~freed;
    ++mChangeCount;
  }
  for (int p = 0; p < std::min(netCurMaxPlayers, kHostSlots); ++p) {
    // A joystick index of 0 or more marks a local player, who is never dropped for silence or by a
    // vote.
    if (!NetComm::IsConnected(p) || NetComm::GetJoystickIndex(p) >= 0) continue;
    // A player last heard at 40 s goes once netTime passes 55 s, or 45 s if he had said that he
    // leaves.
    const float limit = mState.players[p].left ? kLeftSilentSeconds : kHostSilentSeconds;
    const bool silent = netTime - NetComm::GetLastRecv(p) > limit;
    // The vote does not drop the slot at once: the delay leaves time for an update carrying
    // mBootMask to arrive and for the machine to leave by itself.
    const bool booted = ((mBootMask >> p) & 1u) && netTime > mBootDeadline[p];
    if (silent || booted) {
      // Logged before FreeSlot, since the reason is read from the slot's entry.
      netlobby::LogFreed(p, silent ? (mState.players[p].left ? "silent for 5 s after it left" : "silent for 15 s")
                                   : "booted");
      netlobby::FreeSlot(p, mState);
      mBootMask &= ~HostBit(p);
      ++mChangeCount;
    }
  }
}

void CNetHostGame::Update() {
  NetComm::AdvanceTime(true);
  NetComm::Update();
  // Taken before the reads, so that every change of this step, DropSilent's included, shows in the
  // comparison below.
  const uint32_t changes = mChangeCount;
  ReadJoins();
  ReadMoves();
  if (!mSettled) {
    const float settle = netPrevSessionId != 0 ? 5.0f : 0.1f;
    mSettled = netTime - mLastJoinTime > settle;
  }
  while (NetPacket* p = NetComm::Recv(kPktShellUpdate)) NetPacket::Free(p);
  SendOwnMove();
  uint32_t count = 0;
  uint64_t joined = 0;
  for (int p = 0; p < std::min(netCurMaxPlayers, kHostSlots); ++p) {
    if (NetComm::IsConnected(p) && mState.players[p].joined) {
      ++count;
      joined |= HostBit(p);
    }
  }
  if (count != mPlayerCount) ++mChangeCount;
  mPlayerCount = count;
  if (NetQOS::Update(true)) ++mChangeCount;
  DropSilent();
  // Any change replaces the mask with all joined players, not just those whose moves came in.
  if (mChangeCount != changes) mPendingUpdates = joined;
  netlobby::SendUpdates(mPendingUpdates, mState, false, mBootMask, true);
  NetMatch::UpdateRegisterGame();
}

int CNetHostGame::GetPlayerIndex(int n) {
  for (int p = 0; p < std::min(netCurMaxPlayers, kHostSlots); ++p) {
    // The order of the tests matters: n counts down only at joined slots. With slots 0, 2 and 5
    // joined, n = 1 returns 2 and n = 3 returns -1.
    if (NetComm::IsConnected(p) && mState.players[p].joined && n-- == 0) return p;
  }
  return -1;
}

const char* CNetHostGame::GetPlayerName(int slot) {
  // One buffer serves all calls: the next call overwrites the name, so a caller that keeps it must
  // copy it.
  static char name[64];
  if (slot < 0) return nullptr;
  std::snprintf(name, sizeof name, "%s", NetGame::GetPlayerName(slot));
  return name;
}

bool CNetHostGame::IsLaunchReady() {
  if (!mSettled || !NetQOS::IsDone()) return false;
  for (int p = 0; p < std::min(netCurMaxPlayers, kHostSlots); ++p) {
    // A machine that was admitted but has not joined yet holds the launch back.
    if (NetComm::IsConnected(p) && !mState.players[p].joined) return false;
  }
  return true;
}

// Only marks the lobby and owes each joined player an update; the connections last until the
// destructor. Update must keep running afterwards to send the news and read the replies that
// IsCancelled waits for.
void CNetHostGame::Cancel() {
  if (mState.cancelling) return;
  mState.cancelling = 1;
  mPendingUpdates = 0;
  for (int p = 0; p < std::min(netCurMaxPlayers, kHostSlots); ++p) {
    if (NetComm::IsConnected(p) && mState.players[p].joined) mPendingUpdates |= HostBit(p);
  }
}

bool CNetHostGame::IsCancelled() {
  if (!mState.cancelling) return false;
  for (int p = 0; p < std::min(netCurMaxPlayers, kHostSlots); ++p) {
    // Local players are not waited for; each connected remote one must have said that he left.
    if (NetComm::IsConnected(p) && NetGame::GetJoystickIndex(p) < 0 && !mState.players[p].left) {
      return false;
    }
  }
  return true;
}

void CNetHostGame::BootPlayer(const char* text) {
  char name[64];
  std::snprintf(name, sizeof name, "%s", text ? text : "");
  // Only the text before the first bar is the name: "Guest|2" boots "Guest".
  if (char* bar = std::strchr(name, '|')) *bar = '\0';
  for (int p = 0; p < std::min(netCurMaxPlayers, kHostSlots); ++p) {
    // The match is exact and case-sensitive, and the first slot that fits takes the vote. Booting
    // the same player again renews his deadline.
    if (NetComm::IsConnected(p) && std::strcmp(NetGame::GetPlayerName(p), name) == 0) {
      mBootMask |= HostBit(p);
      mBootDeadline[p] = netTime + kBootSeconds;
      return;
    }
  }
}

}  // namespace

// The caller owns the object, and deleting it completes the launch or the cancellation.
NetHostGame* NetLobby::HostGame() { return new CNetHostGame(); }
