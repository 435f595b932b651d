#pragma once
// NetEvents: the happenings the host decides once and every client must learn of, carried in
// the updates beside the object states.
//
// Reliable events (game messages, command posts changing hands, debris clusters, tow cables)
// sit in a ring of 64 entries; each entry keeps the bits of the players that have not yet
// confirmed it. A destination receives its pending entries in numbered batches: a batch is
// fixed when first sent and repeated in every update until the destination confirms an
// object-state map at least as new as the batch's first sending, which proves it read the
// batch. The client widens the 6-bit batch number against the last it handled and handles each
// batch once. A full ring never overwrites: the players whose unconfirmed entries fill it are
// dropped from play, as silent players are, and their bits released.
//
// Unreliable events (shots) sit in a ring of 128 without confirmation: each update carries the
// shots queued since the previous update to that destination, nearest to its point of interest
// first, within a byte budget; never the destination's own shots and never those passing
// farther than 150 units from its point of interest.
//
// Payloads name objects by their net slot in the update being written (NetUpdate's slot
// references); the blocks are therefore written and read after the objects block. The host
// world is current while queuing and writing, the client world while handling. Main thread.
//
// Relay hosts: the primary host writes a relay's clients' events into their sections of the
// relay feed, naming objects by their whole handle id as the feed's objects block does (the
// feed has no net slots). The relay takes a batch new for a client (its number widened against
// the last it took for that client) into its own reliable ring for that client, and each shot
// once into its own shot ring for the clients whose sections carried it; its own updates then
// serve them as the primary's serve its clients: its batches repeated until its client confirms,
// its shots once. The same event read in several clients' sections of one feed is one entry.

#include <cstdint>

#include "core/VekHandle.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class Character;
class CommandPost;
class EntityClass;
class EntityGeometryClass;
class GameObject;
class NetPktGroup;
class OrdnanceClass;
class Team;
class Weapon;
class WeaponClass;
struct OrdnanceDesc;

namespace NetEvents {

constexpr int kReliableRing = 64;
constexpr int kUnreliableRing = 128;
constexpr int kMaxCandidates = 64;      // shots competing for one update
constexpr float kShotCorridor = 150.0f;  // units from a shot's path to a point of interest
constexpr int kClusterIds = 8;          // debris clusters a client keeps start states for
constexpr int kClusterChunks = 10;

enum Kind : uint32_t {
  kMessage = 0,
  kChangeTeam = 1,
  kChangeCommandPostTeams = 2,
  kCreateChunkCluster = 3,
  kCorrectChunkCluster = 4,
  kConnectTowCable = 5,
  kDestroyTowCable = 6,
};

// One reliable ring entry (and the client's scratch record of one read event). Objects are
// held by handle: an object gone since queuing reads as none.
struct ReliableEvent {
  uint32_t kind = 0;
  uint64_t destMask = 0;  // players that have not confirmed it; 0: spent
  // kMessage
  uint32_t messageType = 0;
  const Character* first = nullptr;
  const Character* second = nullptr;
  CommandPost* post = nullptr;  // also kChangeTeam
  Team* team = nullptr;         // also kChangeTeam
  // kChangeTeam
  uint8_t alive = 0;
  // kChangeCommandPostTeams
  uint32_t teamBits = 0;
  uint32_t aliveBits = 0;
  // kCreateChunkCluster, kCorrectChunkCluster
  EntityGeometryClass* geometry = nullptr;
  uint32_t clusterId = 0;
  uint32_t chunkIndex = 0;
  bool clusterPresent = false;  // client: the host still had the cluster
  // kConnectTowCable, kDestroyTowCable
  VekVector3 direction{0.0f, 0.0f, 0.0f};
  VekHandle<GameObject> owner;
  Weapon* weapon = nullptr;  // compared only, never followed on the host
  VekHandle<GameObject> target;
  VekVector3 attach{0.0f, 0.0f, 0.0f};
  int32_t body = 0;
  // An entry a relay host took from the feed names its objects by handle id (the relay's
  // objects are rebuilt under the primary's ids by every full state, so a handle to one goes
  // stale) and its weapon by the seat and index the feed carried.
  bool relayed = false;
  uint32_t ownerId = 0;
  uint32_t targetId = 0;
  int32_t weaponCode = -1;  // seat << 2 | index; -1 none
};

// One unreliable ring entry: a shot.
struct ShotEvent {
  uint32_t kind = 0;
  VekVector3 position{0.0f, 0.0f, 0.0f};
  VekVector3 direction{0.0f, 0.0f, 0.0f};
  VekHandle<GameObject> owner;
  float strength = 1.0f;
  Character* character = nullptr;
  int32_t ordnanceClass = -1;
  int32_t weaponClass = -1;
  int32_t entityClass = -1;
  VekHandle<GameObject> target;
  Weapon* weapon = nullptr;
  // Relay hosts, as in ReliableEvent; destMask: the clients whose feed sections carried it
  // (the primary host chose them by their points of interest).
  bool relayed = false;
  uint32_t ownerId = 0;
  uint32_t targetId = 0;
  int32_t weaponCode = -1;
  uint64_t destMask = 0;
};

// Both rings empty and the client's batch number 0 (a session's start).
void Reset();

// ---- host ----
// Takes the head entry for an event of kind for every playing player in mask (players of this
// machine whom no update reaches excepted: they learn at once). Null when nobody is left to tell.
ReliableEvent* QueueReliable(uint32_t kind, uint64_t mask);
// A joining player starts at the tail; a leaving one's bits are released.
void AddPlayer(int slot);
void RemovePlayer(int slot);
// Confirmation step, batch start and the reliable block for destination d.
void SendReliable(NetPktGroup& group, int d);
// A shot for every destination near its path.
void QueueShot(const ShotEvent& shot);
// The unreliable block for destination d around its point of interest; fullState writes every
// candidate whatever the budget (the relay feed).
void SendUnreliable(NetPktGroup& group, int d, const VekVector3& sendCenter, bool fullState);
// The byte budget of the unreliable block: 1016, 2040 on the local network, 0 while the
// destination has communication problems.
int UnreliableBudget(bool lan, bool commProblems);

// ---- client ----
// Reads the reliable block, handling a new batch; false when the block is malformed.
bool ReceiveReliable(NetPktGroup& group);
// Reads the unreliable block (events while the leading bit is 1) and builds each shot.
bool ReceiveUnreliable(NetPktGroup& group);
// Widens a 6-bit batch number against the last handled one.
uint32_t WidenBatchNumber(uint32_t bits, uint32_t last);

// ---- relay host, reading the primary host's feed ----
// A feed's reading starts: no entry of it is there yet to be shared by several clients.
void BeginRelayedFeed();
// The reliable block of player p's feed section: a batch new for p is taken into this host's
// ring for p when take is set (p is a client of this relay); read in full either way. False
// when the block is malformed: nothing of it is taken.
bool ReceiveRelayedReliable(NetPktGroup& group, int p, bool take);
// The shot block of player p's feed section, taken for p when take is set; false when
// malformed (nothing of it taken).
bool ReceiveRelayedShots(NetPktGroup& group, int p, bool take);

// ---- for the session's tests ----
int GetReliableHead();
int GetReliableTail();
const ReliableEvent& GetReliable(int index);
int GetShotHead();
const ShotEvent& GetShot(int index);
uint32_t GetClientBatchNumber();

// What the handlers reach that is not the client world's own objects: the post voice-overs and
// the shots' fire sounds go through the game; tests record them.
struct Hooks {
  void (*postVoiceOver)(CommandPost* post, int side, int stream, bool music) = nullptr;
};
extern Hooks sHooks;

}  // namespace NetEvents
