#pragma once
// The session's tables shared by the files of the network game (session, turns, cycle).
// Private to net/game.

#include <cstdint>

#include "net/game/NetGame.h"

namespace netgame {

// One of the 9 host slots (destinations 50 to 58).
struct HostSlot {
  int mode = 3;             // 0 primary, 1 relay, 2 replica, 3 unused
  uint32_t sentTurn = 0;    // host turn last sent to that host
  uint32_t reportedTurn = 0;  // newest host turn it reported in its move packets
  uint32_t key = 0;
};

extern NetPlayer gPlayers[NetGame::kMaxPlayers];
extern HostSlot gHosts[NetGame::kMaxHosts];
extern uint32_t gRelayTurnNumber;  // host turn of the last full state sent to the relays
extern ProcessedInputs gJoysticks[NetGame::kMaxPlayers];
extern uint8_t gCockpitCams[NetGame::kMaxPlayers];
extern float gSensitivity[NetGame::kMaxPlayers];
extern bool gReadingJournal;

// A host silent this long is given up: a client's or further host's own host, a player by the
// primary host.
inline constexpr float kSilentSeconds = 15.0f;

bool InTable(int slot);
bool IsHostLike();
bool IsPrimaryHost();
// This machine runs a relay host: it rebuilds its host world from the primary's full states
// and never simulates a host turn itself.
bool RunsRelay();
// This machine runs a further host, a relay or a replica: it serves its own clients, whose
// moves go to the primary host.
bool RunsRelayOrReplica();
// This machine runs a replica host: it simulates its host world in step with the primary's.
bool RunsReplica();
void Checkpoint(char letter);
void ClearChat();
// The players of this machine whom no update reaches (their slot is not connected to this
// machine's own updates): a host's events and chat are shown to them at once.
uint64_t UnservedLocalSlots();
// A player served by a relay host other than this machine: the primary host serves him through
// the relay feed alone.
bool IsRelayClient(int slot);
// The feed's chat block for player p on a relay host: a line for a client of this relay (take)
// goes into this host's queue for him; the same line for several clients in one feed is one
// line. False when the block is malformed.
void BeginRelayedChat();
bool ReadRelayedChat(NetPktGroup& group, int p, bool take);
// Every request record forgotten: boot votes, suicides, spawn choices (a session's start).
void ResetRequests();
// The host forgets the last suicide counter read from a slot whose player left: whoever takes
// the slot next counts from his own machine's first request.
void ForgetRequests(int slot);
// The view flags of a move packet (first person, cockpit camera, controller sensitivity) read
// and applied for the slot; false when they are cut short.
bool ReadViewFlags(NetPktGroup& group, int slot);
// The replica feed's requests: the primary writes its host turn and each playing player's
// newest spawn choice put to his character, suicide, spawn cancel and view change; a replica
// reads them (false when malformed) and, at the start of every host turn, does each before the
// host turn the primary did it before, in the primary's order (PutFedRequests). FedBefore: the
// primary had simulated the turn when it wrote the newest feed read, so everything it did
// before that turn has been fed.
void WriteFedRequests(NetPktGroup& group);
bool ReadFedRequests(NetPktGroup& group, uint64_t playing);
bool FedBefore(uint32_t turn);
void PutFedRequests();

// The playing mask's changes, which the replica feed carries: the host turn from which the
// primary's current mask took effect (PlayingMaskTurn), and on a replica the primary's masks
// with their turns (FeedPlayingMask), each of which the replica takes at that very turn, as the
// primary did, however far behind it runs (FedPlayingMask: the mask of that turn; `current`
// when the feed gave none yet).
uint32_t PlayingMaskTurn();
uint64_t PlayingMaskBefore();  // the mask before that change
void FeedPlayingMask(uint32_t turn, uint64_t mask);
uint64_t FedPlayingMask(uint32_t turn, uint64_t current);
// The primary's changes before its newest one, from host turn `from` on, oldest first (the last
// kMaskHistory kept): a replica lagging behind two changes takes both, each at its turn.
struct PlayingMaskChange {
  uint32_t turn;
  uint64_t before;
  uint64_t after;
};
inline constexpr int kMaskHistory = 32;
int EarlierPlayingMaskChanges(uint32_t from, PlayingMaskChange* out, int max);

// Every turn number 0, the rings empty, the clock at rest (a session's start).
void ResetTurnEngine();
// The frame lock's clock starts at this microsecond reading.
void FrameLockStart(uint64_t micros);
// Whether a move packet's newest turn lies within the host's window: no further ahead of the
// host's turn than the moves it files (a turn beyond comes from no packet a playing machine
// sends now).
bool WithinHostWindow(uint32_t newest);
// Whether a move packet's newest turn lies within what a playing machine can send now: no
// further ahead of the host's turn than a client's lead limit (a turn beyond comes from a
// packet captured long ago and replayed, whose turn's low bits read as ahead).
bool WithinClientLead(uint32_t newest);
// Files the moves of one local player of a move packet (newest turn first, newest the
// packet's turn) and the update turn the packet acknowledged, with the acceptance window:
// outside it ignoreRest is set and nothing is read. A packet that is not new (older than one
// read before, delivered late or twice) fills only the turns whose moves have not arrived.
// False when the list is malformed (overrun, longer than 32 moves, below turn 0).
bool FileMoveList(NetPktGroup& group, int slot, uint32_t newest, uint32_t acked, bool fresh,
                  bool& ignoreRest);
// The newest turn a sender's machine sent in this receive step (its lead sample).
void NoteNewestTurn(int slot, uint32_t newest);
// After a receive step: the lead samples taken and the gaps before each sender's oldest
// stored move filled.
void FillMoveGaps();
// A mini move's four axes for the first turn of the slot still missing; the rest of that
// turn's move is the slot's move of the turn before.
void FileMiniMove(int slot, const float (&axes)[4]);
// The chat block of an update or a control packet to a player, and its reader on the client
// (false: malformed).
void WriteChatBlock(NetPktGroup& group, int dest);
bool ReadChatBlock(NetPktGroup& group);
// An update to a player went out (its turn bounds the acknowledgements the player may send).
void NoteUpdateSent(int slot, uint32_t turn);
// The cycle's records forgotten (a session's start).
void ResetCycle();
// The bound on the lines that refused replica messages write starts again (a session's start).
void ResetReplicaLines();
// Likewise for the full states a relay host refuses.
void ResetRelayLines();
// A player's silence counts again from now, and the newest move taken from him is forgotten:
// his machine has just begun to play (it sent only acknowledgements while it loaded).
void RestartSilence(int slot);
// Whether a player has acknowledged an update since he began to play on this primary host (true
// for players who began otherwise): one who has not holds no match end.
bool HasConfirmed(int slot);
// Neither end-of-game record sent nor received (a session's start).
void ResetFinalRecords();
// The game messages' once-a-session warnings may be given again (a session's start).
void ResetMessages();
// Drops a peer whose packets stay malformed: out of the next playing mask and disconnected.
void DropPeer(int slot);
// Warns, once per peer and mission, when a message of that peer (player or host destination)
// had floats that were not finite (NetPktGroup::Replaced).
void NoteReplacedValues(const NetPktGroup& group, int source);
// A playing player's move packets came this mission and have stopped for a second: a Join from
// his address may be his machine that lost its game.
bool MovesStopped(int slot);

}  // namespace netgame
