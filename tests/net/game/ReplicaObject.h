#pragma once
// A small replicated kind for the update tests: its create record carries a flag, its state a
// position and a counter; it counts the states it read and missed. Its definition builds plain
// objects (the client's copies, deleted by the slot table's removal).

#include <cstdint>

#include "collision/CollisionObject.h"
#include "core/VekMatrix.h"
#include "entity/EntityDesc.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/transport/NetPktGroup.h"

namespace netupdate {

// One step of the position codec over the 20480-unit span of 21 bits.
constexpr float kPositionStep = 20480.0f / float((1u << 21) - 1);

// A replicated kind: its create record carries the flag, its state the position and a counter.
class Replica : public GameObject {
 public:
  // Announced to the network game as every replicated kind is (nothing without its hooks).
  Replica(GameObjectClass* definition, const EntityDesc& desc, int type = 9)
      : GameObject(definition, desc), matrix(desc.matrix), entityType(type), builtInClient(netOnClient) {
    GameHooks::NetCreated(this);
  }
  ~Replica() override;

  const VekMatrix& GetMatrix() const override { return matrix; }
  void SetMatrix(const VekMatrix& m) override { matrix = m; }
  const VekVector3& GetVelocity() const override { return velocity; }
  void SetVelocity(const VekVector3& v) override { velocity = v; }
  float GetMaxSpeed() const override { return 1.0f; }
  float GetMaxStrafe() const override { return 1.0f; }
  int GetTargetBodyID(const VekVector3&, const VekVector3&) const override { return -1; }
  VekVector3 GetTargetPoint(const VekVector3&, const VekVector3&, int) const override {
    return matrix.GetTranslation();
  }
  int GetEntityType() const override { return entityType; }
  const CollisionObject* GetCollisionObject() const override { return collision; }
  CollisionObject* GetCollisionObject() override { return collision; }

  void WriteCreate(NetPktGroup& group) override { group.WriteBits(flag ? 1 : 0, 1); }
  void ReadCreate(NetPktGroup& group) override { flag = group.ReadBits(1) == 1; }
  void WriteObject(NetPktGroup& group, NetObjState*) override {
    NetCodecs::WritePositionVector(group, matrix.GetTranslation());
    group.WriteBits(counter & 255u, 8);
  }
  void ReadObject(NetPktGroup& group, NetObjState*) override {
    NetCodecs::ReadPositionVector(group, matrix.GetTranslation());
    counter = group.ReadBits(8);
    ++reads;
  }
  void SkipReadObject(NetObjState*) override { ++skips; }

  VekMatrix matrix;
  VekVector3 velocity{0.0f, 0.0f, 0.0f};
  uint32_t counter = 0;
  bool flag = false;
  int reads = 0;
  int skips = 0;
  int entityType = 9;  // a dynamic kind; 14 plays an armed building, a static kind
  bool builtInClient;                   // the client world was current when it was built
  bool pooled = false;                  // built by its definition (a client copy)
  CollisionObject* collision = nullptr;  // not owned
};

class ReplicaClass : public GameObjectClass {
 public:
  explicit ReplicaClass(uint32_t typeId) : GameObjectClass(typeId) {}
  EntityClass* Derive(uint32_t) override { return nullptr; }
  // The client's copies: plain objects, deleted by the slot table's removal.
  Entity* Build(const EntityDesc& desc) override {
    if (built >= limit || live >= room) return nullptr;
    ++built;
    ++live;
    auto* copy = new Replica(this, desc);
    copy->pooled = true;
    return copy;
  }
  int built = 0;
  int limit = 1000;
  int live = 0;     // copies alive
  int room = 1000;  // copies alive at most, as a fixed pool holds them
};

inline Replica::~Replica() {
  GameHooks::NetDestroyed(this);
  if (pooled) --static_cast<ReplicaClass*>(GetEntityClass())->live;
}

}  // namespace netupdate
