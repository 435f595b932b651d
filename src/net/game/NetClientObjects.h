#pragma once
// NetClientObjects: the client world's records of the dynamic objects the host replicates to
// it, one per net slot (0 to 62; 63 names none), binding the slot of the update stream to the
// client-world object built for it. A client object dies only through Remove, which first
// detaches it from characters, seats and first-person views (Unlink). Main thread only.

#include <cstdint>

class GameObject;
class MemoryPool;

struct NetObj {
  GameObject* mObject = nullptr;  // the client-world object (owned: Remove deletes it)
  int mSlot = 63;                 // its net slot; 63 while pooled or being disposed of
  uint32_t mReadTurn = 0;         // host turn of the last update that carried its state
};

class NetClientObjects {
 public:
  static constexpr int kSlots = 64;
  static constexpr uint32_t kNoSlot = 63;

  // Binds a new record for object to slot (0..62); false when the slot is taken or invalid.
  static NetObj* Bind(int slot, GameObject* object, uint32_t turn);
  static NetObj* Get(uint32_t slot);  // null for 63, beyond, or an empty slot
  // The client object of a net slot, null for 63 or an empty slot.
  static GameObject* FindClientObject(uint32_t slot);
  static constexpr uint32_t GetUniqObjectBits() { return 6; }
  // Frees the record's slot and sets its mSlot to 63, keeping record and object (an object
  // waiting to be disposed of or replaced).
  static void Detach(NetObj* record);
  // Destroys the record's object (after Unlink), frees its slot and the record.
  static void Remove(NetObj* record);
  // Clears every reference to obj from characters, seats and first-person views: a soldier's
  // vehicle or remote unit loses its pilot, a local player who sees the world from one of its
  // seats in first person leaves first person, and every character of the battle forgets obj
  // as remote, vehicle or unit.
  static void Unlink(GameObject* object);
  // Every character of the battle forgets obj as remote, vehicle or unit (a vehicle left is
  // left as a boarded one is, with a bot's new post choice): for an object about to go while
  // all the others still stand.
  static void LetGoOfCharacters(GameObject* object);
  // Whether a client-world destruction comes from Remove.
  static bool IsDestroyOk();
  // A bound object that died some other way: its record keeps its slot but no longer names it,
  // so that the host's later removal of the slot touches nothing freed.
  static void Forget(GameObject* object);
  // Every slot forgotten without deleting objects (the client world is torn down apart).
  static void Reset();
  static int GetCount();
  // The records' named pool ("NetObj"): each state sizes it to 128 blocks (or the count a
  // script gave it), built with the state's other pools after the mission's load or at its
  // first record; a record beyond them takes a block from the state's heap.
  static constexpr uint32_t kPoolBlocks = 128;
  static MemoryPool& Pool();
  static void SizePool();
};
