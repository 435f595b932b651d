#pragma once
// The lobby's messages: Join, the join reply, ShellUpdate, ShellMove, Launch, Load and the two
// acknowledgements, written into bit-packed groups, and the host's lobby table (ShellState)
// that their writers and readers fill. Every reader takes a group from outside: it bounds
// every slot, list and string it reads, and returns false for a malformed message, after
// which the caller drops that peer. Readers also run from a byte span (the fuzzing entry).
//
// What the lobby asks of the layers above (the mission's name, the next mission, the views,
// downloadable missions, the profile's turn rate) goes through NetLobbyHooks, which the
// program installs. Main thread only.

#include <cstdint>
#include <span>

#include "net/transport/NetAddr.h"

class NetPacket;
class NetPktGroup;

// The lobby record of one player slot on the host.
struct ShellPlayer {
  uint8_t joined = 0;          // a ShellMove of its machine claimed the slot (or it plays)
  uint32_t nextHostCount = 0;  // newest 16-bit next-host count of the player
  uint32_t moveSequence = 0;   // newest 24-bit ShellMove sequence, echoed in ShellUpdates
  uint32_t key = 0;            // the player's scramble key
  uint8_t left = 0;            // the player said it leaves (or was told to)
  // The host's own: network time of the slot's admission while its machine has not answered
  // it yet (a ShellMove, or during play a launch acknowledgement); -1 once answered, or for a
  // slot this lobby did not admit.
  float admitted = -1.0f;
};

// The host's lobby table.
struct ShellState {
  uint8_t cancelling = 0;  // the host closes the lobby: every player is told to leave
  ShellPlayer players[50];
  void Reset() { *this = ShellState{}; }
};

// One ShellUpdate as the host prepares it and the joining machine keeps it.
struct ShellUpdate {
  uint8_t inGame = 0;       // sent during play
  uint8_t hostPlaying = 0;  // the host plays a mission and has finished loading
  uint32_t turn = 0;        // the host's turn (21 bits)
  uint64_t players = 0;     // slots connected at the host
  uint32_t moveEcho = 0;    // the receiver's newest ShellMove sequence
  uint64_t leftAck = 0;     // this machine's bit: the host confirmed that it left
  uint64_t bootMask = 0;    // host: slots being booted; reader: this machine's bit
};

// A player's lobby choices.
struct ShellMove {
  uint8_t teamOne = 0;
  uint8_t spare = 0;
  uint32_t sequence = 0;  // 24 bits
  uint32_t nextHost = 0;  // 16 bits
  uint8_t leaving = 0;
};

// The first three fields of a Join, which the host reads before it chooses slots.
struct JoinHead {
  uint32_t version = 0;
  uint32_t passwordHash = 0;
  bool hasGuest = false;
};

struct NetLobbyHooks {
  const char* (*missionName)() = nullptr;           // the current mission script's name
  void (*setNextMission)(const char* name) = nullptr;
  // This machine has the mission (its level can be read); null: any named mission counts.
  bool (*hasMission)(const char* name) = nullptr;
  int (*numCameras)() = nullptr;                    // local views (a guest when above 1)
  void (*setNumCameras)(int count) = nullptr;       // a split-screen host opens two views
  // An add-on declares the mission (by its name's VekHash); null: no add-on missions.
  bool (*isMissionDownloaded)(uint32_t hash) = nullptr;
  int (*profileTurnRate)() = nullptr;               // the current profile's rate, 0 none
  // The conquest campaign's blocks, carried only under metagame rules (and only when every
  // entry is installed): the host's state at the end of each ShellUpdate, the sender's votes
  // at the end of each ShellMove.
  bool (*metagameRules)() = nullptr;
  const char* (*metagameEra)() = nullptr;  // the campaign's era ("ry" or "oln"); null: none
  void (*setMetagameRules)(bool on) = nullptr;  // a joiner takes the chosen session's rules
  void (*writeMetagameState)(NetPktGroup& group) = nullptr;
  bool (*readMetagameState)(NetPktGroup& group) = nullptr;  // false: short or out of range
  void (*writeMetagameVotes)(NetPktGroup& group) = nullptr;
  bool (*readMetagameVotes)(NetPktGroup& group, int slot) = nullptr;  // true: a vote changed
  bool (*loadMetagameVoteTallies)() = nullptr;                     // true: a tally changed
};
extern NetLobbyHooks gNetLobbyHooks;

namespace netlobby {

constexpr uint32_t kProtocolVersion = 2;
constexpr int kNameBuffer = 64;    // names are read into 64 characters
// Downloadable missions listed in a ShellUpdate at most: the host lists every rotation entry that
// is one, repeats included, so as many as a rotation holds (MissionPlayList::kMaxSize).
constexpr int kMaxDcHashes = 64;
constexpr float kSlotNone = -1.0f;

const char* MissionName();
// Whether a mission that the host names can be played here: a name, and one this machine has.
// A name from a peer never reaches the mission set-up otherwise, where a missing level is
// fatal.
bool MissionPlayable(const char* name);
// True when the lobby messages carry the conquest campaign's blocks.
bool MetagameBlocks();
// The host's turn rate: the profile's when the session uses it, else netFPS; below 10 or
// beyond NetGameP::kMaxTurnRate: netFPS.
int HostTurnRate();

void WriteJoin(NetPktGroup& group, bool hasGuest);
// Fields 1 to 3 of a Join.
void ReadJoinHead(NetPktGroup& group, JoinHead& head);
// The rest of a Join for the chosen slot (and its guest): keys drawn, names, addresses and
// host abilities applied. False: malformed (nothing of the slot should be kept).
bool ReadJoin(NetPktGroup& group, int slot, bool hasGuest, ShellState& state);

void WriteJoinReply(NetPktGroup& group, uint32_t reason);

void WriteShellUpdate(NetPktGroup& group, int dest, const ShellUpdate& update, const ShellState& state);
// The joining machine's reading; changed: something the lobby screen shows has changed.
// False: malformed, or (foreign set) not the host's: once admitted, this machine takes only
// updates for its own slot carrying its own key. Either is applied in nothing. The update that
// admits this machine boots it or tells it to leave in nothing either.
bool ReadShellUpdate(NetPktGroup& group, ShellUpdate& update, ShellMove& move, bool& changed, bool& foreign);

void WriteShellMove(NetPktGroup& group, const ShellMove& move);
bool ReadShellMove(NetPktGroup& group, int from, ShellMove& move, ShellState& state, bool& changed);

void WriteLaunch(NetPktGroup& group, bool acknowledged, int dest, bool usePlaying);
// A Launch that names a mission this machine cannot play (MissionPlayable) is read whole and
// applied without its mission, with a warning; netJoinFailedMissingDC is set, so that the
// joining lobby fails with reason 8 (a mission is missing).
bool ReadLaunch(NetPktGroup& group, bool& acknowledged);

// Load: the players of the mission, those loaded, the host's turn, 8 teams' reinforcements.
void WriteLoad(NetPktGroup& group, uint64_t playing, uint64_t loaded, uint32_t turn);
bool ReadLoad(NetPktGroup& group, bool& done);

// The message written into the group as one packet (count 1, index 0), the group emptied;
// null when it did not fit one packet.
NetPacket* TakeLonePacket(NetPktGroup& group);

// A launch (17) or load (18) acknowledgement: one flag, always 0.
void SendAck(int kind);

// Readers from a payload, for the fuzzing entry and the tests.
bool ReadShellUpdateBytes(std::span<const uint8_t> payload, ShellUpdate& update, ShellMove& move);
bool ReadShellMoveBytes(std::span<const uint8_t> payload, int from, ShellMove& move, ShellState& state);
bool ReadLaunchBytes(std::span<const uint8_t> payload, bool& acknowledged);
bool ReadLoadBytes(std::span<const uint8_t> payload, bool& done);

// A string of a peer's message (a name, a mission), read as NetCodecs::ReadString reads it, with
// its control characters (below 0x20, and 0x7F) made '?': a line or a list row that shows it
// shows it on one line, as the only text it is.
void ReadText(NetPktGroup& group, char* text, uint32_t size);

// A playing player's key from the previous session, when it is one of those the host kept.
bool IsPreviousKey(uint32_t key, int count);
// The address this machine sends to a slot's machine with (its public address as seen here).
uint32_t OwnPublicIp();

}  // namespace netlobby
