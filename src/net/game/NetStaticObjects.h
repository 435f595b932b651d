#pragma once
// NetStaticObjects: the registry through which the update names the level's static replicated
// objects (command buildings, armed buildings, supply stations and traps, which the network
// never creates) by a 7-bit index. Each record pairs the host-world object with its client-world
// copy (null when the copy could not be built) and is found by the host object's handle id
// (writer) or by its index (reader). Both machines build it in the same order while the client
// world is filled (NetClientCollision, in the host collision list's order), so an index means
// the same object on both. The records do not own the objects; NetGame::Reset forgets them.
// Main thread only.

#include <cstdint>

class GameObject;

class NetStaticObjects {
 public:
  static constexpr int kMax = 128;  // what 7 bits address

  // Registers the pair and answers its index; -1 with a warning when the registry is full or
  // the host object is already registered.
  static int Register(GameObject* host, GameObject* copy);
  // The index of the host object with that handle id; -1 when it has none.
  static int IndexOf(uint32_t hostHandleId);
  // The copy and the host object of a record; null for an index without a record (and the copy
  // when it could not be built).
  static GameObject* Copy(uint32_t index);
  static GameObject* Host(uint32_t index);
  static int GetCount();
  static void Reset();

  // The client world's copy of a static host object: a second instance of its class at its
  // matrix, built in the client world and started there (the host object leaves the client's
  // scene and map). A command building's copy takes its post in the host post's slot, the
  // host's teams and the host post's settings (an armed one also the host's instance name); a
  // supply station's copy shares the host station's region. Null (with a warning naming the
  // class) when the class builds nothing. Called in the host world.
  static GameObject* MakeCopy(GameObject* host);
  // Whether objects of that entity type are static replicated objects.
  static bool IsStaticType(int entityType);
};
