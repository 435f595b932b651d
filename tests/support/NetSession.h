#pragma once
// A network session as the lobby would leave it, for every network-game test that is not about
// the lobby: this machine's role, connected destinations on 127.0.0.1 with the test's ports,
// keys on both ends, names, guests, playing masks, the turn rate and netEnabledNext. The
// transport's clock runs on a manual microsecond clock; the peers are the test's own UDP
// sockets, which send through the socket-free receive path and read what this machine sends.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/VekClock.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetDrag.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "net/transport/NetSocket.h"
#include "support/TestPorts.h"
#include "tests/net/WireImage.h"

namespace netsession {

constexpr uint32_t kLoopback = 0x7F000001u;

// One scripted peer: a UDP socket on 127.0.0.1.
class Peer {
 public:
  Peer() {
    mFd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in any = NetMakeAddr(kLoopback, 0);
    bind(mFd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    sockaddr_in got{};
    socklen_t size = sizeof got;
    getsockname(mFd, reinterpret_cast<sockaddr*>(&got), &size);
    mAddr = NetMakeAddr(kLoopback, NetAddrPort(got));
  }
  ~Peer() { close(mFd); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  const sockaddr_in& Addr() const { return mAddr; }
  uint16_t Port() const { return NetAddrPort(mAddr); }

  // Every datagram that has arrived (after a short wait for the first).
  std::vector<std::vector<uint8_t>> Drain(int waitMs = 20) const {
    std::vector<std::vector<uint8_t>> out;
    pollfd p{mFd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return out;
    for (;;) {
      uint8_t buffer[2048];
      const ssize_t n = recv(mFd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0) break;
      out.emplace_back(buffer, buffer + n);
    }
    return out;
  }

 private:
  int mFd = -1;
  sockaddr_in mAddr{};
};

// A payload written with the bit-packed group, as a sender's message.
inline std::vector<uint8_t> Payload(NetPktGroup& group) {
  group.FinishWrite();
  return group.Bytes();
}

// A lone packet's wire image: the 5-byte header (kind, group id, index 0, count 1) and the
// payload, scrambled with the key for the kinds the scramble covers (7 to 15).
inline std::vector<uint8_t> WireImage(uint8_t kind, uint16_t groupId,
                                      const std::vector<uint8_t>& payload, uint32_t key) {
  std::vector<uint8_t> plain = wire::Plain(kind, groupId, 0, 1, payload);
  return kind >= 7 && kind <= 15 ? wire::Scramble(plain, key) : plain;
}
// The payload of a received wire image of this machine (unscrambled with the key); empty
// when it is no lone packet of the kind.
inline std::vector<uint8_t> PayloadOf(const std::vector<uint8_t>& image, uint8_t kind,
                                      uint32_t key) {
  if (image.empty() || image[0] != kind) return {};
  std::vector<uint8_t> plain = kind >= 7 && kind <= 15 ? wire::Unscramble(image, key) : image;
  if (plain.size() < 5 || (plain[4] & 0x7F) != 1) return {};
  return {plain.begin() + 5, plain.end()};
}

// A chat record as a move packet's chat block or an update's chat carries it: the length word
// (0xFFFF in its high half), sender, kind (0 everybody, 1 the team), the 64-bit mask low word
// first, then the text's UTF-16 units and a closing 0, all little-endian.
inline std::vector<uint8_t> ChatRecord(uint32_t sender, uint32_t kind, uint64_t mask,
                                       const std::u16string& text) {
  std::vector<uint8_t> out;
  const auto put = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  put(0xFFFF0000u | uint32_t(18 + 2 * text.size()));
  for (uint32_t word : {sender, kind, uint32_t(mask), uint32_t(mask >> 32)}) put(word);
  for (char16_t c : text + u'\0') {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(uint16_t(c) >> 8));
  }
  return out;
}

// A client's move packet as its machine writes it (the empty forms of the request blocks), with
// one local player's move list: moves[0] for the newest turn, then older ones.
struct MovePacket {
  uint32_t newest = 0;
  uint32_t ackedUpdate = UINT32_MAX;
  // The answer about the object-state map the host's updates named: saved or not, and the
  // map's turn (none: no map named).
  bool switchSaved = false;
  uint32_t switchTurn = UINT32_MAX;
  bool quit = false;
  uint32_t ownHostTurn = UINT32_MAX;  // a relay or replica machine's host turn (written when set)
  bool firstPerson = false;
  int sensitivity = 7;
  std::vector<ProcessedInputs> moves;
  int guest = -1;  // a second local player's slot, with the same moves
  bool endMarker = true;
  std::vector<uint8_t> chat = {0x00, 0x00, 0xFF, 0xFF};  // the chat block (empty)
  int spawnTeam = 0;  // 1 or 2: local player 0 asks to spawn there (request 1, class 0, any post)
  uint32_t cancelSpawn = 0;  // local player 0's spawn cancel with this counter (0: none)
  uint32_t suicide = 0;      // local player 0's suicide request with this counter (0: none)
  int bootNominee = -1;      // a boot nomination of this slot (-1: none)
  bool bootYes = false;      // a yes vote in the running boot vote

  std::vector<uint8_t> Bytes() const {
    NetPktGroup g;
    g.BeginWrite();
    g.WriteBits(0, 1);  // a move packet, not a mini move
    NetGame::WriteTurnLowBits(g, newest);
    g.WriteBits(quit ? 1 : 0, 1);
    if (ownHostTurn != UINT32_MAX) NetGame::WriteTurnLowBits(g, ownHostTurn);
    NetGame::WriteTurnLowBits(g, ackedUpdate);
    g.WriteBits(switchSaved ? 1 : 0, 1);
    NetGame::WriteTurnLowBits(g, switchTurn);
    g.WriteBits(spawnTeam != 0 || cancelSpawn != 0 ? 1 : 0, 1);  // spawn selection of local player 0
    if (cancelSpawn != 0) {
      g.WriteBits(cancelSpawn, 8);
      g.WriteBits(1, 1);  // cancel
    } else if (spawnTeam != 0) {
      g.WriteBits(1, 8);  // the request's counter
      g.WriteBits(0, 1);  // no cancel
      g.WriteBits(spawnTeam == 1 ? 1 : 0, 1);
      g.WriteBits(0, 4);  // the side's first class
      g.WriteBits(1, 1);  // no post: the host picks one
    }
    g.WriteBits(0, 1);  // and of local player 1: none
    g.WriteBits(bootNominee >= 0 || bootYes ? 1 : 0, 1);  // the boot vote
    if (bootNominee >= 0) {
      g.WriteBits(1, 1);  // a nomination
      g.WriteBits(uint32_t(bootNominee), 6);
    } else if (bootYes) {
      g.WriteBits(0, 1);  // a yes vote
    }
    g.WriteBytes(chat.data(), chat.size());
    g.WriteBits(firstPerson ? 1 : 0, 1);
    g.WriteBits(1, 1);  // cockpit camera
    g.WriteBits(uint32_t(sensitivity), 4);
    g.WriteBits(0, 1);  // spare
    g.WriteBits(suicide != 0 ? 1 : 0, 1);  // suicide request of local player 0
    if (suicide != 0) {
      g.WriteBits(suicide, 8);
      g.WriteBits(1, 1);  // the flag
    }
    g.WriteBits(0, 1);  // and of local player 1: none
    for (int player = 0; player < (guest >= 0 ? 2 : 1); ++player) {
      g.WriteBits(0, 1);  // statistics response: none
      const ProcessedInputs none{};
      for (size_t i = 0; i < moves.size(); ++i) {
        NetGame::WriteMove(g, i == 0 ? none : moves[i - 1], &moves[i]);
      }
      if (endMarker) NetGame::WriteMove(g, none, nullptr);
      const bool more = player == 0 && guest >= 0;
      g.WriteBits(more ? 1 : 0, 1);
      if (more) g.WriteBits(uint32_t(guest), 5);
    }
    return g.Bytes();
  }
};

// Ends a test's session: the network game, its sockets, hooks and settings back to a new
// process's single-player state.
inline void EndSession() {
  NetGame::Reset();
  // The session's player records go with it (a mission's reset keeps names, keys, host and
  // guest links): the next test starts from a new process's records.
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) *NetGame::GetPlayer(slot) = NetPlayer{};
  NetSocket::CloseDirectSocket();
  for (int d = 0; d < NetComm::kDestCount; ++d) NetComm::Disconnect(d);
  NetComm::sSessionHooks = {};
  NetGame::sFrameHooks = {};
  // The set-up's errors and their box, which the session's ends raise.
  NetSetup::ClearGameError();
  NetSetup::ClearLoginError();
  NetSetup::SetErrorMode(false);
  NetSetup::ErrorBoxState() = 0;
  NetSetup::SetErrorBoxHook(nullptr);
  netEnabled = netEnabledNext = false;
  netInShell = false;
  netIsHost = true;
  netHostIndex = 0;
  netIsDedicated = false;
  netIsClient = true;
  netCurMaxPlayers = 1;
  netCurMaxHosts = 1;
  netMinPlayersToAutoLaunchDedicated = 0;  // a wait-room list a test read may have set it
  NetGameP::SetTurnRate(20, 1);
  VekClock::Install(nullptr);
  netTime = 0.0f;  // the next test's network clock starts at rest, as a session's does
}

}  // namespace netsession

class NetSession : public ::testing::Test {
 protected:
  static constexpr uint32_t kKeySeed = 0x1000u;  // player slot s gets key kKeySeed + s

  void SetUp() override {
    VekClock::Install(&mClock);
    NetSocket::Settings& settings = NetSocket::GetSettings();
    settings = NetSocket::Settings{};
    settings.loopbackOnly = true;
    settings.ownAddr = netsession::kLoopback;
    journalMode = 0;
    doTimeOut = true;
    netMinPlayersToAutoLaunchDedicated = 0;
    NetDrag::SetSettings(false, 3000, 0, 0);
    mPeers.resize(NetComm::kHostBase + 1);
    NetGame::Reset();
  }
  void TearDown() override { netsession::EndSession(); }

  // The lobby's common part: the turn rate, this machine's direct socket, the next mission
  // networked, the shell left.
  void Lobby() {
    NetGame::Init();
    netInShell = true;
    NetGame::Create(false);  // the shell: a session's first mission comes next
    // Free ports for this machine's direct socket, outside the system's ephemeral range.
    NetSocket::GetSettings().directPort = TestPortBlock(2);
    NetSocket::CloseDirectSocket();
    NetGameP::SetTurnRate(20, 1);
    NetComm::SetConnectType(2);
    netEnabledNext = true;
  }

  void Connect(int dest) {
    mPeers.at(dest) = std::make_unique<netsession::Peer>();
    NetCommP::Connect(dest, mPeers[dest]->Addr());
    NetGameP::SetKey(dest, kKeySeed + uint32_t(dest));
    if (dest < NetComm::kMaxPlayers) NetGameP::SetPlayerName(dest, "peer");
  }

  // This machine as the primary host (dedicated: without a local player) with remote players
  // in the given slots, each a peer socket; the mission entered.
  void StartHost(const std::vector<int>& remoteSlots, bool dedicated = true) {
    Lobby();
    netIsHost = true;
    netIsDedicated = dedicated;
    netHostIndex = 0;
    NetGameP::GetHostMode(0) = 0;
    // The host's own host slot: its player's moves and updates go round through it.
    NetCommP::Connect(NetComm::kHostBase, NetMakeAddr(0, 0));
    uint64_t mask = 0;
    for (int slot : remoteSlots) {
      Connect(slot);
      mask |= uint64_t{1} << slot;
    }
    if (!dedicated) {
      NetCommP::GetLocalIndex(0) = 0;
      NetCommP::GetConnected(0) = true;
      mask |= 1;
    }
    UpdateCurMaxPlayers(mask, false);
    EnterMission();
    NetSocket::OpenDirectSocket(true);
  }

  // This machine as a client in slot `own` of a primary host played by a peer socket.
  void StartClient(int own) {
    Lobby();
    netIsHost = false;
    netIsDedicated = false;
    netHostIndex = -1;
    Connect(NetComm::kHostBase);
    NetCommP::GetLocalIndex(0) = own;
    NetCommP::GetConnected(own) = true;
    UpdateCurMaxPlayers(uint64_t{1} << own, false);
    EnterMission();
    NetSocket::OpenDirectSocket(true);
  }

  void EnterMission() {
    netInShell = false;
    NetGame::Create(true);
  }

  // Moves the manual clock on in steps of 0.1 s, which the network clock takes whole.
  void Advance(double seconds) {
    for (double left = seconds; left > 1e-9; left -= 0.1) {
      mClock.Advance(uint64_t((left < 0.1 ? left : 0.1) * 1e6 + 0.5));
      NetComm::AdvanceTime(true);
    }
  }

  // Sends a message of a kind from a peer slot's address (slot 50: the host's).
  void SendFrom(int slot, uint8_t kind, const std::vector<uint8_t>& payload) {
    const uint16_t id = mGroupIds[slot]++;
    NetCommP::RecvBytes(netsession::WireImage(kind, id, payload, KeyOf(slot)),
                        mPeers.at(slot)->Addr());
  }

  // The payloads of one kind this machine sent to a slot's peer.
  std::vector<std::vector<uint8_t>> Received(int slot, uint8_t kind) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& image : mPeers.at(slot)->Drain()) {
      std::vector<uint8_t> payload = netsession::PayloadOf(image, kind, KeyOf(slot));
      if (!payload.empty()) out.push_back(std::move(payload));
    }
    return out;
  }

  netsession::Peer& PeerOf(int slot) { return *mPeers.at(slot); }
  uint32_t KeyOf(int slot) const { return NetGame::GetKey(slot); }

  VekManualClock mClock{1000000};
  std::vector<std::unique_ptr<netsession::Peer>> mPeers;  // by destination (0..50)
  uint16_t mGroupIds[64] = {};
};
