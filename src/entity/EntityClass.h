#pragma once
// EntityClass: the definition base of every kind of object a level can hold (a soldier type, a
// building type). Definitions live in the entity registry (Factory): the spine constructs the
// root definitions at every state entry, and each "entc" class chunk of a level derives a new
// definition from a registered one and fills it with hashed properties. A derived definition
// starts as a copy of its base.
//
// Property keys are matched as hashes; each kind parses the keys it knows and passes the rest
// to its parent kind, up to EntityClass, which ignores keys it does not know. Definitions live
// in the state's heap and hold nothing of the global allocator. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "entity/EntityDesc.h"
#include "entity/Factory.h"

class Entity;
class VekFileChunk;
class VekMemChunk;

class EntityClass : public Factory<Entity, EntityClass, EntityDesc> {
 public:
  static constexpr uint32_t rttiHashEntityClass = VekHash("EntityClass").Get();
  static constexpr int kLabelSize = 16;  // a 16-character label keeps no terminator in the data
  // Definitions travel over the network as an 8-bit registry index.
  static constexpr int kNetworkIndexLimit = 256;

  // Property keys.
  static constexpr uint32_t kLabel = 0xf69717fd;
  static constexpr uint32_t kMapScale = 0x0e8c3fe5;
  static constexpr uint32_t kMapTexture = 0x9dc38d80;
  static constexpr uint32_t kHealthTexture = 0x0db7468e;
  static constexpr uint32_t kIconTexture = 0x8ddbeb4b;

  // Reads one "entc" chunk: BASE picks the definition to derive from, TYPE derives the new
  // one, PROP sets a property of the current definition; PostReadSetup runs at the end.
  static void Read(VekFileChunk& chunk);
  static void Read(VekMemChunk& chunk);

  virtual bool IsRtti(uint32_t hash) const { return hash == rttiHashEntityClass; }
  virtual uint32_t GetDerivedRtti() const { return rttiHashEntityClass; }
  virtual const char* GetDerivedRttiName() const { return "EntityClass"; }
  // One property: its key hash and its value text.
  virtual void SetProperty(uint32_t hash, const char* value);
  // Runs once after a class chunk has been read.
  virtual void PostReadSetup() {}

  // The label, terminated (the 16 characters of a full label and a NUL).
  const char* GetLabel() const { return mLabel; }
  const uint16_t* GetDisplayName() const { return mDisplayName; }  // null: no text
  uint32_t GetIconTexture() const { return mIconTexture; }
  uint32_t GetMapTexture() const { return mMapTexture; }
  uint32_t GetHealthTexture() const { return mHealthTexture; }
  float GetMapScale() const { return mMapScale; }

  // The localization key of a type's display name: "entity." and the type name with the first
  // '_' of the whole key turned into '.'. Writes at most size bytes, terminated.
  static void MakeDisplayNameKey(const char* typeName, char* key, int size);

 protected:
  // A root definition under typeId.
  explicit EntityClass(uint32_t typeId);
  // A definition deriving from base under typeId, starting as a copy of it.
  EntityClass(EntityClass* base, uint32_t typeId);

 private:
  // The 257th definition cannot travel in the network game's 8-bit index: said once.
  void WarnAtNetworkLimit() const;
  template <class Chunk>
  static void ReadChunk(Chunk& chunk);

  char mLabel[kLabelSize + 1] = {};
  const uint16_t* mDisplayName = nullptr;  // owned by the localized texts
  uint32_t mIconTexture = 0;               // name hashes, 0: none
  uint32_t mMapTexture = 0;
  uint32_t mHealthTexture = 0;
  float mMapScale = 1.0f;
};
