#pragma once
// NetComm (public) and NetCommP (the transport's and the lobby's half): the connection layer
// between the game and the UDP sockets.
//
// Destinations are one integer space: 0 to 49 player slots, 50 to 58 host slots (50 the
// primary host), 60 LAN broadcast, 61 to 110 join slots for senders that have no destination
// yet. Each of the 59 destination records has a send queue; every packet goes out behind a
// 5-byte header (kind, group id most significant byte first, index, count with the flag in
// bit 7). Received packets wait in one queue in arrival order; multi-packet groups are
// reassembled in 128 pending slots (at most 16 per peer, holding at most 128 packets together:
// beyond either, the peer's oldest group goes, so one peer cannot drive the pool to reclaim what
// the others' groups and queues hold). Only the kinds sent as groups are reassembled from more
// than one packet: a lone kind (a join, a query) that claims a larger group is dropped.
//
// Every Send flushes the queues of connected destinations and then runs the receive pass, so
// a frame needs no separate network step. Datagrams enter through RecvPacket, from the sockets
// or from a byte span (RecvBytes, the fuzzing entry point); bad ones (short, unknown kind,
// failed checksum, a bad group count or index, an unknown source) are dropped silently and
// their packet goes back to the pool.
//
// The network clock netTime reads the engine's microsecond clock (core/VekClock.h) and moves
// in steps of at least 10 ms. Main thread only.

#include <netinet/in.h>

#include <cstdint>
#include <span>

#include "net/transport/NetPktGroup.h"

class NetPacket;

// The session's flags, shared by the transport and the network game. A machine without a
// network session is a single-player host.
extern bool netEnabled;      // a network game is running
extern bool netEnabledNext;  // the value netEnabled takes with the next session (asked in the shell)
extern bool netInShell;      // set while the shell runs: callers ask netEnabledNext instead
extern bool netIsHost;       // this machine is the primary host
extern int netHostIndex;     // this machine's host slot, -1 when not a host
extern int netCurMaxPlayers; // player slots in use: one past the highest (at least 1)
extern int netCurMaxHosts;   // host slots in use (at least 1)
extern float netTime;        // the network clock, seconds since the state's Create

// Packet kinds.
enum PktType : uint8_t {
  kPktFind = 0,
  kPktFindAnswer = 1,
  kPktQuery = 2,
  kPktQueryAnswer = 3,
  kPktJoin = 4,
  kPktJoinReply = 5,
  kPktShellUpdate = 6,
  kPktShellMove = 7,
  kPktLaunch = 8,
  kPktLoad = 9,
  kPktWaitAnswer = 10,
  kPktMoves = 11,
  kPktUpdate = 12,
  kPktRelay = 13,
  kPktRelayGroup = 14,
  kPktReplica = 15,
  kPktWaiting = 16,
  kPktLaunchAck = 17,
  kPktLoadAck = 18,
  kPktEndReport = 19,
  kPktHostControl = 20,
  kPktQosProbe = 21,
  kPktQosAnswer = 22,
  kPktQosTag = 23,
  kPktVoice = 24,
  kPktVoiceConfig = 25,
  kPktConnect = 26,
  kPktConnectReply = 27,
  kPktKindCount = 28,
};

class NetComm {
 public:
  static constexpr int kMaxPlayers = 50;
  static constexpr int kHostBase = 50;
  static constexpr int kMaxHosts = 9;
  static constexpr int kDestCount = 59;
  static constexpr int kBroadcast = 60;
  static constexpr int kJoinBase = 61;
  static constexpr int kJoinSlots = 50;
  static constexpr int kPendingSlots = 128;
  static constexpr int kPendingPerPeer = 16;
  // Packets one peer's unfinished groups may hold together: half the first pool, and more
  // than the largest group (127 packets) needs.
  static constexpr int kPendingPacketsPerPeer = 128;
  static constexpr int kNoSecondKind = kPktKindCount;

  // The network game's answers the transport needs (installed by the network game; the
  // defaults are a session without keys or guests).
  struct SessionHooks {
    uint32_t (*getKey)(int dest) = nullptr;    // the peer's scramble key, 0 none
    int (*getMyGuest)(int slot) = nullptr;     // the guest slot a player brings, -1 none
    int (*viewCount)() = nullptr;              // screen views of this machine (local players)
    // The matchmaking client started this copy to join a game hosted elsewhere: a state entry
    // outside a network session does not make it the host.
    bool (*launchedToJoin)() = nullptr;
  };
  static SessionHooks sSessionHooks;
  static uint32_t GetKey(int dest);

  // ---- life cycle ----
  static void Init();
  static void Create(bool mission);
  static void CreateClient();
  static void BeginShell();
  static void EndShell() {}
  static void Reset();

  // ---- sending and receiving ----
  // Sends every packet of the group as one group (the group is empty afterwards).
  static void Send(int dest, int kind, NetPktGroup* group);
  // Sends one packet; the layer owns it afterwards.
  static void Send(int dest, int kind, NetPacket* packet);
  static void SendVoice(int dest, int kind, NetPacket* packet, uint16_t value);
  static void Update();
  // The first queued packet of kind a or b (kNoSecondKind: none); the caller frees it.
  static NetPacket* Recv(int kindA, int kindB = kNoSecondKind);
  static NetPacket* RecvRange(int low, int high);
  // Takes queued packets of the kind through the reassembly until a group completes.
  static bool Recv(NetPktGroup& group, int kind);

  // ---- destinations ----
  static void Disconnect(int dest);
  static bool IsConnected(int dest);
  // Whether any destination below `count` is connected (a cheap test before a walk of them).
  static bool AnyConnected(int count);
  static float GetLastRecv(int dest);
  // netTime of the last datagram from dest that carried its key (a scrambled kind whose check
  // held under a key not 0): what a stranger forging the peer's address cannot refresh. Starts
  // with the connection, a state entry or the shell, like the last-heard time.
  static float GetLastKeyed(int dest);
  // Starts the keyed silence of dest again now: its machine has just begun to play, and sent
  // only unscrambled acknowledgements while it loaded.
  static void RestartKeyed(int dest);
  static int GetLocalIndex(int i);
  static int GetJoystickIndex(int slot);
  static int GetArch(int dest);
  static int GetMyArch() { return 1; }
  static int GetPipe(int dest);
  static void SetPing(int dest, int ping);
  static int GetPing(int dest);
  static void SetPLKills(int dest, int kills);
  static int GetPLKills(int dest);
  static void SetPLDeaths(int dest, int deaths);
  static int GetPLDeaths(int dest);
  static void SetPLCommandPostPoints(int dest, int points);
  static int GetPLCommandPostPoints(int dest);
  static void SetBandwidth(int dest, int up, int down);
  static void GetBandwidth(int dest, int& up, int& down);

  // ---- pipes and tickets ----
  static bool IsPipeFull(int pipe, int bytes);
  static void GetTicket(int holder, int pipe);
  static bool IsTicketReady(int holder, int pipe);
  static void UseTicket(int holder, int pipe);
  static float GetSendBits(int pipe);
  static void SetSendBits(int pipe, float bits);
  static int GetPipeRate(int pipe);

  static int GetDirectPort();
  static bool IsLAN();
  static int GetConnectType();
  static void SetConnectType(int type);
  static void SetHost(bool host);

  // ---- the clock ----
  static float GetTime() { return netTime; }
  // Advances netTime from the microsecond clock in steps of at least 10 ms; with clamp a step
  // of more than 1 s counts as 0.05 s. Drains the pipes and moves the drag along.
  static void AdvanceTime(bool clamp);
  // Seconds of the same microsecond clock as AdvanceTime last read it, never clamped: a stall
  // of the program (a stopped process, a long frame) counts in full. Monotonic; its origin is
  // arbitrary, so only differences mean anything.
  static double GetClockSeconds();

  static void GetBytes(uint32_t& in, uint32_t& out);
  static void AddBytesSent(uint32_t bytes);
};

class NetCommP {
 public:
  static void Connect(int dest, const sockaddr_in& address);
  // The join slot (61..110) of a sender without a destination: its own, a free one, or, when
  // every slot is held, the busiest sender's (its queued packets dropped).
  static int FindJoinSource(const sockaddr_in& address);
  // Forgets a join slot (61..110) and the packets queued from it; others are ignored.
  static void FreeJoinSlot(int dest);
  static bool& GetConnected(int dest);
  // The address of a destination below 59, else of join slot dest - 61; null for others.
  static sockaddr_in* GetAddr(int dest);
  static bool SameAddr(int a, int b);
  static int& GetSocket(int dest);
  static float& GetLastRecv(int dest);
  static int& GetLocalIndex(int i);
  static void SetArch(int dest, int arch);
  static int& GetPipe(int dest);

  // A received datagram in a pool packet (wire start 3). The packet belongs to the layer.
  static void RecvPacket(NetPacket* packet, const sockaddr_in& source);
  // A datagram from bytes and a source: the receive path without a socket. Datagrams over
  // 1009 bytes are dropped.
  static void RecvBytes(std::span<const uint8_t> bytes, const sockaddr_in& source);
  // The pool's reclaim: with all false and received packets waiting, the 50 oldest of them;
  // otherwise every queue and pending group.
  static void FreePackets(bool all);
  static int GetQueuedCount();   // packets in the receive queue
  static int GetPendingCount();  // pending reassembly slots in use
};

// An IPv4 address and port as numbers (the first octet most significant), and back.
sockaddr_in NetMakeAddr(uint32_t ip, uint16_t port);
uint32_t NetAddrIp(const sockaddr_in& address);
uint16_t NetAddrPort(const sockaddr_in& address);
