#pragma once
// NetUpdate: the host's update message to one client and its reader. An update carries the host
// turn, the playing players, the session bits, and the objects block: which net slots the
// client must empty, which objects it must build (create records) and the class-specific state
// of the objects around the destination. Slot bookkeeping goes through object-state maps: per
// destination the host keeps the map the client confirmed (the baseline) and at most one map
// in flight (the pending map); the client keeps the same two maps from its side and answers
// in every move packet whether it saved the pending one.
//
// The reader trusts nothing: every list stops at its maximum and at the end of the data, and
// a record it cannot place (an empty slot, an unknown class, a create its class cannot build)
// stops the update (kStopped: the next update repairs the client; a map the update started is
// answered as missed). A structurally broken update (overrun, a list past its maximum, an align
// marker that does not match) answers kMalformed: the client drops it as if it were lost and
// does not count it as hearing the host. Main thread only.

#include <cstdint>
#include <span>

#include "core/VekQuaternion.h"
#include "core/VekVector3.h"

class GameObject;
class MemoryPool;
class NetPktGroup;

// One slot's record of an object-state map.
class NetObjState {
 public:
  uint32_t mHandleId = 0;       // the object's handle id in the world of the map's owner
  uint32_t mTurn = 0;           // host: turn of the last update whose send list held it
  uint8_t mClassIndex = 0;      // registry index of the object's class
  uint8_t mPlayer = 255;        // client: the controllable's player index, 255 none
  uint8_t mLastPlayer = 255;    // client: the controllable's last player index, 255 none
  uint8_t mCharacterIndex = 255;  // client: spawn manager character slot, 255 none
  uint8_t mTeam = 0;
  uint8_t mPerceivedTeam = 0;
  VekQuaternion mOrientation{};  // (0, 0, 0, 1) unless the record was filled from a state
  VekVector3 mPosition{0.0f, 0.0f, 0.0f};

  // The records' named pool ("NetObjState"), made after a mission's load with room for two
  // full maps for each of 50 players and 128 more (or the count a script gave it); a record
  // beyond them takes a block from the state's heap.
  static constexpr uint32_t kPoolBlocks = 6528;
  static MemoryPool& Pool();
  static void CreatePool();
};

// Per net slot, the record of the object that slot held in one update (null: empty). Maps come
// from a free list; a released map returns every record.
struct NetObjStateMap {
  static constexpr int kSlots = 64;
  static constexpr uint32_t kNoTurn = UINT32_MAX;

  NetObjState* mStates[kSlots] = {};
  NetObjStateMap* mNextFree = nullptr;
  uint32_t mTurn = kNoTurn;  // host turn of the update that started the map, -1 none

  // The free list, linked through mNextFree (null: empty). Its maps live for the program.
  static NetObjStateMap* topFree;

  // The head of the free list, or a new map; empty with turn -1 either way.
  static NetObjStateMap* Take();
  // Returns the records and pushes the map on the free list (null: nothing).
  static void Release(NetObjStateMap* map);
  // A record for a slot, made when missing.
  NetObjState& At(int slot);
  void Clear();
};

namespace NetUpdate {

enum class ReadResult {
  kRead,       // applied
  kIgnored,    // not newer than the last update read
  kStopped,    // inconsistent objects block: the rest waits for the next update
  kMalformed,  // structurally broken: dropped whole, as if lost
};

// Writes one update to destination d from the objects in send order (at most 63 are taken).
// budget: bytes allowed for the object records (the send rules' budget).
void WriteUpdate(NetPktGroup& group, int d, GameObject* const* sendList, int sendCount, int budget);
// The send list of an update to d: the registry's objects around what d's camera follows (and
// what his guest's follows, when one plays at his machine) and every command post's carrier, in
// send order (at most 63); out holds 63.
int CollectSendList(int d, GameObject** out);
// Writes and sends an update to d (packet kind 12), its send list from the host's registry.
void SendUpdate(int d);
// Reads an update on a client (the client world must be current around the objects block).
ReadResult ReadUpdate(NetPktGroup& group);
// The same from one message's payload: the fuzzing entry.
ReadResult ReadUpdateBytes(std::span<const uint8_t> payload);

// The client's answer about the pending map, in every move packet: 1 bit saved, then a turn.
void WriteSwitchAnswer(NetPktGroup& group);
// The host's reading of it for player d: 0 nothing, 1 saved, 2 not saved; the maps follow.
// The answer of a relay's or replica's client (whose moves come to the primary host) is kept
// in his mSwitchState and mSwitchTurn for that host's feed, which settles the maps there.
// Without act (a stale packet, a sender who does not play in this world) it is read and ignored.
int ReadSwitchResponse(NetPktGroup& group, int d, bool act = true);
// The same from the answer's two fields (the relay feed carries them for the relay's clients).
int ApplySwitchAnswer(int d, bool saved, uint32_t turn);

// The relay feed: the primary host's full state for relay hosts, one message of a shared
// section (p = -1: the 32-bit host turn, the playing mask, every replicated object with its
// create record under its whole handle id, the shared at-least-once records) and one section
// per playing player p (lag, acknowledgements, p's own records, moves, pings, events and
// chat). Begin before the first section of a message, End after the last (the align markers
// run through the whole message). The reader of the shared section rebuilds the objects in the
// current (host) world under the primary's handle ids; a player section's map answer is acted
// on when p is a client of this host and kept for the relay feed otherwise.
void BeginRelayFeed();
void EndRelayFeed();
bool IsFullState();
// Whether the full state carries objects of that entity type with create records, so that a
// relay host builds them anew from each one (and must let the previous ones go first).
bool IsRebuiltByFullState(int entityType);
void WriteRelaySection(NetPktGroup& group, int p);
ReadResult ReadRelaySection(NetPktGroup& group, int p);

// Host: the destination's baseline and pending maps, taken when missing.
NetObjStateMap* GetAckedMap(int d);
NetObjStateMap* GetPendingMap(int d);
// Releases a player's maps (the player left or the session ended).
void ReleasePlayerMaps(int d);
// Client: the baseline and the map being saved; the switch state (0, 1 saved, 2 missed) and
// its turn.
NetObjStateMap* GetClientLastMap();
NetObjStateMap* GetClientNextMap();
int GetClientSwitchObjects();
uint32_t GetClientSwitchTurn();
// Every client map released and every client object forgotten (a new session); the local
// players' positions back at the origin.
void ResetClient();
// Where the camera of this machine's local player i (0 or 1) was at the end of the last update
// read: the translation of the object its tracker followed then.
const VekVector3& GetLocalPos(int i);

// Whether the client tells of a refusal of what an update carries (an update, or a record in
// it, that this client cannot follow): the first few of a session are told, then one line says
// that the rest are not, so that a host that goes on sending them fills no log.
bool TellRefusal();

// The align marker: (count AND 31) + 1 bits holding count. The reader's false: the bits it
// consumed differ from its own counter (writer and reader have parted).
void MarkWriteAlign(NetPktGroup& group);
bool CheckReadAlign(NetPktGroup& group);

// The cursor of the message being written or read: its destination (-1 none) and whether it
// establishes a new object-state map.
int GetCurDst();
bool IsSavingObjState();
bool IsHostCommProblems();
// Host, while an update is written: the net slot an object holds on the destination after this
// update (63: none). Event payloads name objects this way.
uint32_t GetUniqObjectId(const GameObject* object);
// The destination's point of interest of the update being written (the send list's centre).
const VekVector3& GetSendCenter();
void SetSendCenter(const VekVector3& center);
// The point ahead of the destination's view near which soldiers travel at full precision (set
// by CollectSendList: 20 units along the followed object's forward axis).
void SetCameraFront(const VekVector3& front);
// The level of detail of a soldier record in the update being written: 1 for the
// destination's own soldier and for the first three others near the camera front point.
int SoldierLevel(int player, const VekVector3& position);

// A test's view of the object records: called after each record is written (host: its
// destination) or read and applied (client: destination -1), with the update's turn, the
// object's net slot (a static object's: kStaticRecordSlot + its static index) and the object as
// it then stands (the client's copy of a static one). Null: nothing.
extern void (*sRecordHook)(int dest, uint32_t turn, uint32_t slot, const GameObject& object);
inline constexpr uint32_t kStaticRecordSlot = 64;
// Called on the client once every record of an update is read (objects whose record came later
// in the update, such as a soldier's vehicle, now stand as read). Null: nothing.
extern void (*sRecordsReadHook)(uint32_t turn);

}  // namespace NetUpdate
