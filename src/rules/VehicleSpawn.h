#pragma once
// VehicleSpawn: a placed marker that keeps one vehicle alive for whichever team it serves. It
// builds the team's vehicle class at its place (settled on the ground), lets a flyer land on it
// or a carrier deliver a ground vehicle onto it (a "vehiclepad"), and destroys a vehicle left
// empty for too long away from where it belongs. The team it serves is fixed by its "Team" key
// or follows the team of its post's carrier.
//
// Flyers and carriers belong to the vehicles, a layer the rules do not include: what the spawn
// needs of them (landing figures, flight, cargo) goes through the Delivery calls, which the
// program installs at start (VehicleDelivery); without them no class is a flyer and no carrier
// is ever built. Every spawn is in sVehicleSpawnList from construction
// to destruction and runs as a turn task at priority 0. Main thread only.

#include <cstdint>
#include <vector>

#include "core/Thread.h"
#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "entity/Entity.h"
#include "entity/EntityClass.h"

class CommandPost;
class GameObject;

class VehicleSpawnClass : public EntityClass {
 public:
  static constexpr uint32_t rttiHashVehicleSpawnClass = VekHash("VehicleSpawnClass").Get();

  // pad: the "vehiclepad" root (deliveries land on it).
  VehicleSpawnClass(uint32_t typeId, bool pad) : EntityClass(typeId), mPad(pad) {}
  VehicleSpawnClass(VehicleSpawnClass* base, uint32_t typeId) : EntityClass(base, typeId), mPad(base->mPad) {}

  EntityClass* Derive(uint32_t typeId) override;
  Entity* Build(const EntityDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashVehicleSpawnClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashVehicleSpawnClass; }
  const char* GetDerivedRttiName() const override { return "VehicleSpawnClass"; }
  bool IsPad() const { return mPad; }

 private:
  bool mPad;
};

class VehicleSpawn : public EntityEx, public Thread {
 public:
  static constexpr uint32_t rttiHashVehicleSpawn = VekHash("VehicleSpawn").Get();
  static constexpr uint32_t kCommandPostName = 0x447C6DB0;
  static constexpr uint32_t kTeam = 0xA2FD7D0C;
  static constexpr uint32_t kSpawnDelay = 0x4E99B371;
  static constexpr uint32_t kDecayTime = 0x1C098B3C;
  static constexpr int kSides = 7;  // side codes 0..5 and the historical row
  // The side-label keys: for each row, any team, as team 1, as team 2.
  static const uint32_t sSideLabel[kSides][3];
  static constexpr float kRetryDelay = 1.0f;
  static constexpr float kNearbyReach = 10.0f;
  static constexpr float kStrandedDamage = 0.85f;  // of the maximum health, bonus 32

  // What the spawn asks of flyers and carriers (VehicleDelivery installs the real calls).
  struct Delivery {
    bool (*isFlyerClass)(const EntityClass* definition);
    // Landing time T, vertical landing speed v, landing height h, forward landing speed s.
    void (*landing)(const EntityClass* flyer, float* time, float* vertical, float* height,
                    float* forward);
    void (*initAsFlying)(GameObject* flyer);
    void (*land)(GameObject* flyer);
    void (*takeOff)(GameObject* flyer);
    int (*flightState)(const GameObject* flyer);  // 0 landed, 2 flying
    void (*attachCargo)(GameObject* carrier, GameObject* cargo);
    void (*detachCargo)(GameObject* carrier);
    bool (*carrierPoolFull)();
  };
  static inline Delivery sDelivery = {};

  VehicleSpawn(VehicleSpawnClass* definition, const EntityDesc& desc);
  ~VehicleSpawn() override;

  bool IsRtti(uint32_t hash) const override { return hash == rttiHashVehicleSpawn || EntityEx::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashVehicleSpawn; }
  const char* GetDerivedRttiName() const override { return "VehicleSpawn"; }
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  void SetProperty(uint32_t hash, const char* value) override;

  // One turn; always true.
  bool Update(float dt) override;
  const VekMatrix& GetMatrix() const { return mMatrix; }
  // Moves m's translation to where a flyer of that class starts its landing approach onto m.
  static void gCalcBeginLandPos(const EntityClass& flyer, VekMatrix* m);
  // Empties the list without deleting its members (end of a state).
  static void Reset();

  int GetTeam() const { return mTeam; }
  // The post the spawn belongs to; null for none.
  CommandPost* GetPost() const { return mPost; }
  EntityClass* GetVehicleClass(int team) const { return team >= 0 && team < 8 ? mVehicleClass[team] : nullptr; }
  // What brings a team's vehicle to a pad: the flyer itself or the team's carrier; null for none.
  EntityClass* GetDeliveryClass(int team) const { return team >= 0 && team < 8 ? mDeliveryClass[team] : nullptr; }
  GameObject* GetVehicle();
  GameObject* GetDeliveringCarrier();
  float GetSpawnTimer() const { return mSpawnTimer; }
  float GetIdleSeconds() const { return mIdle; }

  static std::vector<VehicleSpawn*> sVehicleSpawnList;  // every spawn point of the level

 private:
  VehicleSpawnClass* Definition() const;
  void SpawnUpdate(float dt);
  void LiveUpdate(float dt);
  bool SideKey(uint32_t hash, const char* value);

  VekMatrix mMatrix;
  CommandPost* mPost = nullptr;
  float mSpawnDelay = 10.0f;
  float mReclaimDelay = 10.0f;
  float mAbandonDelay = 20.0f;
  float mDecayTime = 10.0f;
  EntityClass* mVehicleClass[8] = {};
  EntityClass* mDeliveryClass[8] = {};
  bool mByCarrier[8] = {};
  VekHandle<GameObject> mVehicle;
  VekHandle<GameObject> mCarrier;
  int mVehicleTeam = -1;
  int mTeam = -1;
  bool mRested = true;
  float mSpawnTimer = 0.0f;
  float mIdle = 0.0f;
  float mTick = 0.0f;
};
