#pragma once
// NetEntityTable: the host world's registry of replicated objects, one record per object from
// its construction to its destruction, with a position cached per record for the circle query
// that starts every update (refreshed at most every half second of turns). Records are scanned
// from 0 to the highest one in use. The table holds 256 records: an object beyond them is not
// replicated, with one warning per mission. Main thread only.

#include <cstdint>

#include "core/VekVector3.h"

class GameObject;

class NetEntityTable {
 public:
  static constexpr int kCapacity = 256;

  struct Record {
    int type = 0;                 // the object's entity type code at creation
    GameObject* object = nullptr;
    VekVector3 position{0.0f, 0.0f, 0.0f};  // cached translation of the object's matrix
    uint32_t turn = 0;            // host turn at which position was taken
    int next = 0;                 // kInUse while in use, else the next free record (-1 none)
  };
  static constexpr int kInUse = -2;

  NetEntityTable();

  // Files the object taken at host turn turn; false (with one warning per Clear) when full.
  bool Add(GameObject* object, uint32_t turn);
  bool Contains(const GameObject* object) const;
  // Frees the object's record; an object not in the table changes nothing.
  void Remove(const GameObject* object);
  // Objects whose cached position is strictly within radius of center, in record order, at most
  // max. Only objects with a collision object that is an item or linked into a collision list
  // count. Positions older than half a second of turns are taken again.
  int GetObjectsInCircle(const VekVector3& center, float radius, GameObject** out, int max,
                         uint32_t hostTurn, int turnsPerSecond);
  // Every record free again (a new mission).
  void Clear();

  int GetHighWater() const { return mHighWater; }
  int GetCount() const;
  const Record& GetRecord(int index) const { return mRecords[index]; }

 private:
  int mFreeHead = 0;
  int mHighWater = -1;
  bool mWarned = false;
  Record mRecords[kCapacity];
};
