#pragma once
// PowerupStationClass and PowerupStation: a supply station, a building that serves the units
// standing in its region. At a fixed interval it gives health and ammunition, by target
// category, to every game object with a controllable inside the region, friend or foe alike,
// and plays its pickup sound for each one served. While intact it keeps an ambient sound going,
// and while some camera can see it it animates its model: idle, the whole model turns back and
// forth about its vertical axis while one node rocks; serving, the model stops turning and its
// nodes bob, sway and swing. Its collision stays at the placement; it draws with its own render
// matrix and pose. The root definition is "powerupstation". Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "props/EntityBuilding.h"
#include "render/VuvPose.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "weapon/detail/PowerupAmounts.h"

class NetFieldIo;
class VuvRegion;

class PowerupStationClass : public EntityBuildingClass {
 public:
  static constexpr uint32_t rttiHashPowerupStationClass = VekHash("PowerupStationClass").Get();
  static constexpr int kRotateNodes = 4;

  explicit PowerupStationClass(uint32_t typeId);
  PowerupStationClass(PowerupStationClass* base, uint32_t typeId);

  EntityClass* Derive(uint32_t typeId) override;
  // A station from the heap, a static body of the collision manager; null without memory.
  Entity* Build(const EntityDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashPowerupStationClass || EntityBuildingClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashPowerupStationClass; }
  const char* GetDerivedRttiName() const override { return "PowerupStationClass"; }
  // The station keys; the rest go to the building.
  void SetProperty(uint32_t hash, const char* value) override;

  float interval = 0.5f;  // seconds between serving ticks
  weapon_detail::PowerupAmounts amounts;
  float idleTurnSpeed = 0.0f;  // radians per second
  float idleWaitTime = 0.0f;   // seconds
  VekMatrix wobbleMatrix;      // the wobble node's rest matrix, from the model's pose; identity
  // Node keys (VekTEMPHash of their names); 0: none.
  uint32_t wobbleNode = 0;
  uint32_t leftFootNode = 0;
  uint32_t rightFootNode = 0;
  float wobbleFactor = 0.0f;
  uint32_t rotateNodes[kRotateNodes] = {};
  uint32_t spinNode = 0;
  GameSound pickupSound;
  GameSound ambientSound;
};

class PowerupStation : public EntityBuilding, public Thread {
 public:
  static constexpr uint32_t rttiHashPowerupStation = VekHash("PowerupStation").Get();
  static constexpr int kEntityType = 17;
  enum AnimState : int32_t { kTurning = 0, kPaused = 1, kServing = 3 };
  // Game objects one serving tick gathers at most, and their collision types.
  static constexpr int kMaxCandidates = 64;
  static constexpr int32_t kCandidateMask = 14;
  // The sphere a camera must see for the station to animate, and the view range added.
  static constexpr float kViewRadius = 60.0f;
  static constexpr float kViewExtra = 70.0f;
  // The interface's tool tip about supply stations.
  static constexpr int kToolTipType = 10;

  // On the turn list (priority 0); the render matrix starts at the placement.
  PowerupStation(PowerupStationClass* definition, const EntityDesc& desc);
  // Leaves the turn list and stops the ambient sound at once.
  ~PowerupStation() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashPowerupStation || EntityBuilding::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashPowerupStation; }
  const char* GetDerivedRttiName() const override { return "PowerupStation"; }
  int GetEntityType() const override { return kEntityType; }
  bool AddToTeamManager() const override { return false; }
  // "Radius" (a sphere region of that radius, when the station has none) and the region name;
  // the rest go to the game object.
  void SetProperty(uint32_t hash, const char* value) override;
  // Serving and animation; nothing while the building is not intact. Always true.
  bool Update(float dt) override;

  // The network record: the building state in 2 bits, health and alive (no shield), and in
  // state 0 the supply timer in 8 bits over -0.1 to the class's interval. The reader follows
  // the host into state 0 (Respawn) and 1 (Kill); 2 and 3 make no transition.
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;
  void NetFields(NetFieldIo& io);

  const VuvPose* GetRenderPose() const override { return &mPose; }
  const VekMatrix& GetRenderMatrix() const override { return mRenderMatrix; }

  const VuvRegion* GetRegion() const { return mRegion; }
  // A client world's copy dispenses into its host station's region (not owned).
  void ShareRegion(const PowerupStation& host) { mRegion = host.mRegion; }
  int GetAnimState() const { return mState; }
  float GetPhase() const { return mPhase; }
  int GetDirection() const { return mDirection; }
  float GetServingTimer() const { return mTimer; }
  const GameSoundControllable& GetAmbientSound() const { return mAmbient; }

 private:
  // The animated nodes the station keeps its own matrices for.
  enum Node { kWobble, kLeftFoot, kRightFoot, kRotate0, kSpin = kRotate0 + PowerupStationClass::kRotateNodes,
              kNodeCount };

  void ServeTick();
  void Animate(float dt);
  // Rebuilds the render pose from the model and points the animated nodes found there at the
  // station's own copies of their matrices (null for a node the pose lacks).
  void BuildPose();
  VekMatrix* PosedNode(Node node) { return mPosed[node]; }

  PowerupStationClass* mClass;
  VuvRegion* mRegion = nullptr;  // not owned
  float mTimer = 0.0f;
  int32_t mState = kTurning;
  VuvPose mPose;
  float mPhase = 0.0f;
  int8_t mDirection = 1;
  float mWobbleFrequency = 0.0f;  // radians per second
  VekMatrix mRenderMatrix;
  GameSoundControllable mAmbient;
  VekMatrix mNodeMatrices[kNodeCount];
  VekMatrix* mPosed[kNodeCount] = {};
};
