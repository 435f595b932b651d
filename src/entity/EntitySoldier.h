#pragma once
// EntitySoldier: the infantry unit. A geometry entity (model, soft collision object, scene
// object), a controllable that a player's input or the AI drives, and two turn tasks: its own
// update (priority 0: controls, state machine, movement) and the post-collision task
// (priority -15, after the collision step: ground normal, undoing pushes that were too deep,
// realigning a prone body).
//
// States (SoldierState) change only through SetState, which never leaves Dead. Posture picks
// the collision model (one per posture, built by the class) and the eye and target points.
// Soldiers come from the class's pool; Update returning false deletes the soldier (the body
// has lain for 4 s, or it left the world). Main thread only.

#include <cstdint>

#include "collision/CollisionMeshCache.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/SKEffectClass.h"
#include "entity/Controllable.h"
#include "entity/EntityGeometry.h"
#include "entity/PlayableEntitySoundsClass.h"
#include "entity/SoldierAnimView.h"
#include "entity/SoldierStates.h"
#include "sound/GameSoundControllable.h"
#include "sound/VehicleEngine.h"
#include "view/Trackable.h"

class Character;
class EntitySoldierClass;
class NetFieldIo;
class GameModel;
class OrdnanceGrapplingHook;
class SKEffectObject;
class SoldierAnimator;
class SoldierAnimatorLowRes;
class VuvPose;
struct EntityDesc;

// A developer flag (set in the debugger): every soldier drawn in full detail labels its
// model's vertex and segment counts at his feet, as the console's "showpolycount" does for
// every model.
extern bool gShowSoldierPolyCount;

class EntitySoldier : public EntityGeometry,
                      public Controllable,
                      public Thread,
                      public PlayableEntitySounds,
                      public Trackable {
 public:
  static constexpr uint32_t rttiHashEntitySoldier = VekHash("EntitySoldier").Get();
  // Control indices the soldier reads.
  static constexpr int kAxisForward = 0, kAxisStrafe = 1, kAxisTurn = 2, kAxisPitch = 3;
  static constexpr int kButtonReload = 2, kButtonJump = 3, kButtonCrouch = 4, kButtonUse = 5,
                       kButtonZoom = 6;
  static constexpr int kHeadBody = 2;  // "coll_head" in every posture model
  // mFlags bits.
  static constexpr uint8_t kFlagOnGround = 0x02;
  static constexpr uint8_t kFlagBlasted = 0x08;
  static constexpr uint8_t kFlagLeftFootNext = 0x10;  // the distance count steps left next
  static constexpr uint8_t kFlagLeftFootWet = 0x20, kFlagRightFootWet = 0x40;  // below water
  // mFoleyFlags action bits.
  static constexpr uint16_t kFoleyLiftLeft = 0x01, kFoleyLiftRight = 0x02,
                            kFoleyStepLeft = 0x04, kFoleyStepRight = 0x08;
  static constexpr uint16_t kFoleyPushed = 0x10, kFoleyLanded = 0x20, kFoleyJumped = 0x40,
                            kFoleyRolled = 0x80;
  // The weapon's foley sounds: the four footsteps (walk left, walk right, run left, run right)
  // come first, then these.
  static constexpr unsigned kWeaponFoleyJump = 4, kWeaponFoleyLand = 5, kWeaponFoleyRoll = 6,
                            kWeaponFoleyProne = 7, kWeaponFoleyCrouch = 8,
                            kWeaponFoleyStand = 9;
  static constexpr int kUpdatePriority = 0;
  static constexpr int kPostCollisionPriority = -15;
  // The time of the client world's minimal step, which leaves soldiers alone.
  static constexpr float kClientIdleTurn = 0.0001f;
  // Movement constants.
  static constexpr float kFriction = 0.6f;
  static constexpr float kPush = 0.4f;
  static constexpr float kSlide = 0.75f;  // the smallest ground-normal Y with footing
  static constexpr float kNormalMin = 0.6f;
  static constexpr float kDeathForce = 5.0f;
  static constexpr float kPilotThrowSpeed = 9.0f;  // m/s: a seat's occupant thrown out dead
  static constexpr float kMinTumble = 2.0f;
  static constexpr float kBodyTime = 4.0f;  // seconds a body lies before it is deleted
  static constexpr float kAimRayLength = 60.0f;       // metres under the crosshair
  static constexpr float kAimTargetDistance = 200.0f;

  // The post-collision task.
  class PostCollision : public Thread {
   public:
    explicit PostCollision(EntitySoldier* soldier) : mSoldier(soldier) {}
    bool Update(float dt) override;

   private:
    EntitySoldier* mSoldier;
  };

  EntitySoldier(EntitySoldierClass* soldierClass, const EntityDesc& desc);
  ~EntitySoldier() override;

  // Returns the block to the soldier pool.
  static void operator delete(void* block);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntitySoldier || EntityGeometry::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntitySoldier; }
  const char* GetDerivedRttiName() const override { return "EntitySoldier"; }
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  GameObject* GetGameObject() override { return this; }
  const GameObject* GetGameObject() const override { return this; }
  const VekMatrix& GetMatrix() const override { return EntityGeometry::GetMatrix(); }
  const VekVector3& GetVelocity() const override { return mVelocity; }
  void SetVelocity(const VekVector3& velocity) override { mVelocity = velocity; }
  float GetMaxSpeed() const override;
  float GetMaxStrafe() const override;
  int GetTargetBodyID(const VekVector3&, const VekVector3&) const override { return -1; }
  VekVector3 GetTargetPoint(const VekVector3& from, const VekVector3& direction,
                            int body) const override;
  const PlayableEntitySounds* GetPlayableEntitySounds() const override { return this; }
  PlayableEntitySounds* GetPlayableEntitySounds() override { return this; }
  const Controllable* GetControllable() const override { return this; }
  Controllable* GetControllable() override { return this; }
  // The target information of its controllable.
  const TargetInfo* GetTargetInfo() const override { return this; }
  Trackable* GetTrackable() override { return this; }
  const ControllableClass* GetControllableClass() const override;
  ControllableClass* GetControllableClass() override;
  float CalcAimSpreadVal() const override;
  // The type bits the AI's debug view picks bodies by: 4, a soldier.
  int GetGameObjectType() override { return 4; }
  // The soldier's entity type: the update's send list nominates soldiers by it.
  int GetEntityType() const override { return 1; }
  void ActivatePhysics() override;
  void DeactivatePhysics() override;
  float GetAimTurnRate() const override;
  void GetPitchYawLimits(float& pitchMin, float& pitchMax, float& yawMin,
                         float& yawMax) const override;
  bool HasFired() const override { return mHasFired; }
  // The view of the soldier's player on this machine: -1 for a bot, a player of another
  // machine, and every soldier of the host world in a network game (the machine's own player
  // looks through his client world's copy).
  int GetJoystickIndex() const;
  float GetSoundRadius() const override;
  // A shot's view kick: the aim climbs at 10 x strength rad/s for as long as the impulse (s)
  // builds the kick amount; the turn update lets both die away. Values that are not numbers
  // are ignored.
  void ApplyWeaponKick(float strength, float impulse) override;

  // --- Damage and death ---------------------------------------------------------------------
  // Asks the current weapon to turn the shot or blow aside; when it does, the animator shows it.
  bool Deflect(const VekVector3& direction, const VekVector3& position) override;
  bool ApplyDamage(const DamageDesc& desc, const VekVector3& direction, const VekVector3& point,
                   int body, uint32_t flags) override;
  void ApplyRadiusDamage(const VekVector3& centre, float inner, float outer,
                         const DamageDesc& desc) override;
  // A blast: may mark the soldier to burst on death (drawn against mBodyBurstChance), else
  // flings it away from the centre.
  void ApplyRadiusPush(const VekVector3& centre, float inner, float outer,
                       float strength) override;
  // velocity += direction x strength; Thrown above 2.0 m/s upward, else Tumble above 2 m/s
  // sideways.
  void ApplyPush(const VekVector3& direction, float strength) override;
  void DirectionKill(const VekVector3& direction);
  void Kill() override;
  // The lines an AI controller has the soldier speak: each plays its class voice once where he
  // stands.
  void AcquiredTarget() override;
  void Hiding() override;
  void ApproachingTarget() override;
  void Flee() override;
  void PreparingForDamage() override;
  void HeardEnemy() override;
  void Charge() override;
  // A rise in health shows the class's health-gain effect on the soldier (one at a time).
  void HealthChangeCallback(bool instantDeath, float healthLost) override;
  // Shows the class's ammunition-gain effect, unless none is named or the last one still plays.
  void TriggerAmmoGainEffect();
  const SKEffectObject* GetHealthEffect() const { return mHealthEffect.Get(); }
  const SKEffectObject* GetAmmoEffect() const { return mAmmoEffect.Get(); }
  // Held by an animated prop (its rendering reads it), and whose player's view shows his death
  // through the death camera since he was seized (replicated to clients).
  bool IsHeld() const { return mHeld; }
  void SetHeld(bool held) { mHeld = held; }
  bool IsDeathTracked() const { return mDeathTracked; }
  void SetDeathTracked(bool tracked) { mDeathTracked = tracked; }

  // --- States and postures ------------------------------------------------------------------
  bool SetState(SoldierState::SoldierState state);
  void Stand(bool flag);
  // Asked through the unit's interface: stand up as the wanted upright posture does.
  void Stand() override { Stand(true); }
  void Crouch() override;
  void Prone() override;
  void Jump() override;
  void RollLeft() override;
  void RollRight() override;
  bool JetJump();
  bool InNonFirstPersonState() const {
    return mState == SoldierState::Thrown || mState == SoldierState::Tumble;
  }

  // --- Movement and collision ---------------------------------------------------------------
  void Move(float dt, float forward, float strafe, float turn, float traction);
  void Move(const VekMatrix& matrix, const VekVector3& velocity);
  // The rate (rad/s) at which the turn axis turns the body: a bot and a mouse at the class's
  // full turn rate, a pad between the aiming rate and the full rate by the controls' turn ramp;
  // a player's zoomed weapon slows it by its zoom's turn factor, as it slows the aim's pitch.
  float YawRate() const;
  // rate divided by the zoom turn factor of the weapon in use while zoomed.
  float ZoomedTurnRate(float rate) const;
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor* restrictor) override;
  bool PostCollisionUpdate(float dt);
  void RecalculateAABB() override;
  float GetSmallestCollisionDim() const override;
  // A polygon that gave one body part a contact is offered to the soldier's other parts too.
  bool CollideTrisWithAllPrimitives() const override { return true; }

  // The turn update.
  bool Update(float dt) override;

  // --- Drawing (EntitySoldierRender.cpp) ---------------------------------------------------
  // The scene object's draw at a level of detail (0 high) with an alpha and render flags:
  // whether the soldier is seen in this view (hidden from a first-person viewer in its own
  // vehicle, dead bodies fade from 3 to 4 s, a pilot unheard of for 20 turns is gone, soldiers
  // fade in the last 1.2 m before the near plane down to 0.06), where it is drawn (carried by
  // its vehicle, ahead by a skipped turn), at high detail its pose through a full animator lent
  // by the shared pool, the jet flame, the stencil or drop shadow, a reflected copy, the
  // animated add-on and the weapon in hand.
  void Render(uint8_t level, float alpha, uint32_t flags) override;
  // The jet pack goes quiet: its engine sound stops and a burning flame dies out.
  void TurnOffJetEffect();
  const SKEffectObject* GetJetEffect() const { return mJetEffect.Get(); }
  bool IsJetEngineOn() const { return mJetEngine.IsOn(); }
  const VehicleEngine& GetJetEngine() const { return mJetEngine; }
  // The engine sound is on and not fading out: the jet pack burns.
  bool IsJetEngineBurning() const { return mJetEngine.IsOn() && !mJetEngine.IsTurningOff(); }
  // What the last draw made of the soldier's shadows: the stencil shadow's reach (0: none
  // cast) and the drop shadow laid on the ground (made false: none).
  struct DropShadow {
    bool made = false;
    VekVector3 at{0.0f, 0.0f, 0.0f};  // where it lies on the ground
    float start = 0.0f, end = 0.0f;   // metres above the ground that the shadow spans
    float width = 0.0f;
    float strength = 0.0f;  // 0..1
  };
  float GetStencilShadowLength() const { return mStencilShadowLength; }
  const DropShadow& GetDropShadow() const { return mDropShadow; }
  // Render flag bits the soldier's draw sets or reads.
  static constexpr uint32_t kRenderStaticLighting = 0x80;
  static constexpr uint32_t kRenderStencilShadow = 0x10000;
  static constexpr uint32_t kRenderNoReflection = 0x200000;
  static constexpr uint32_t kRenderNoDropShadow = 0x230000;
  static constexpr uint32_t kRenderLowDetailNoDropShadow = 0x220000;
  static constexpr uint32_t kRenderReflected = 0x10000000 | 0x100;
  static constexpr uint32_t kRenderSkinned = 0x40000000;
  // The camera of the view being drawn (its matrix and near-plane distance); installed by the
  // view layer, null: no near fade.
  static inline bool (*sViewCameraHook)(VekMatrix& camera, float& nearPlane) = nullptr;
  // Wakes on the water: each lasts 2 s at size 0.25; one timer (seconds) paces the wakes of
  // every soldier in the water.
  static constexpr float kWakeLifetime = 2.0f;
  static constexpr float kWakeSize = 0.25f;
  static inline float sWakeTimer = 0.0f;
  // A soldier falling into water faster than kSplashSpeed (m/s) splashes with his class's splash
  // effect; one timer (seconds) keeps the splashes of all soldiers at least a second apart.
  static constexpr float kSplashSpeed = 5.0f;
  static constexpr float kSplashInterval = 1.0f;
  static inline float sSplashTimer = 0.0f;
  // Tool tip types of boarding: standing at a vehicle or a turret, and just seated in a turret
  // of several weapons, a flyer, or a vehicle of several positions.
  static constexpr int kTipBoardVehicle = 4, kTipBoardTurret = 6;
  static constexpr int kTipTurretWeapons = 5, kTipFlyer = 15, kTipPositions = 3;
  static constexpr uint32_t kFlyerRtti = VekHash("EntityFlyer").Get();
  // What the last Render decided: drawn or not, with which alpha.
  bool WasDrawn() const { return mDrawn; }
  float GetDrawnAlpha() const { return mDrawnAlpha; }
  const SoldierAnimator* GetAnimator() const { return mAnimator; }
  // The low-detail draw (EntitySoldierRender.cpp): the class's low-detail model posed by a
  // low-detail animator of the shared set, the body turned in code where the set has no clip.
  void RenderLowDetail(const VekMatrix& m, VuvColor colour, uint32_t flags,
                       const VekMatrix* reflection);
  // The low-detail body's matrix from the drawn matrix m and the low-detail clip playing:
  // rolls turn about X and sideways and float 0.5 m up, thrown and tumbling bodies spin about
  // the axis across their flight, the flail clip floats 1.0 m up.
  VekMatrix LowDetailMatrix(const VekMatrix& m, int clip) const;
  bool WasDrawnLowDetail() const { return mLowDetail; }
  // The feet's water marks from the drawn pose (model space) and matrix m: a foot that goes
  // under while the soldier moves splashes once.
  void UpdateWading(const VuvPose& pose, const VekMatrix& m);
  uint8_t GetFlags() const { return mFlags; }
  const SoldierAnimatorLowRes* GetLowResAnimator() const { return mLowResAnimator; }
  // The pose the last high-detail draw built (shared by all soldiers).
  static const VuvPose& GetDrawnPose();

  // --- Foley --------------------------------------------------------------------------------
  // Steps counted by distance for a player's soldier whose feet are not animated, and the end
  // of the thrown deafening; every turn from Update.
  void UpdateFoleyFX(float dt);
  // Steps of the animated feet, from the drawn pose (model space) and the render matrix: a
  // foot that rises again after sinking steps when it was below kFootGroundHeight; called by
  // the high-detail draw (EntitySoldierFoley.cpp).
  void UpdateFoleyFX(const VuvPose& pose, const VekMatrix& m);
  static constexpr float kFootGroundHeight = 0.17f;  // metres above the model's origin
  // The class's looping sounds, every turn from Update (EntitySoldierFoley.cpp): the idle sound
  // follows the soldier; the low-health sound plays while it lives at or below the class's
  // threshold of its maximum health.
  void UpdateLoopSounds();
  const GameSoundControllable& GetIdleSoundHandle() const { return mIdleSoundHandle; }
  const GameSoundControllable& GetLowHealthSoundHandle() const { return mLowHealthSoundHandle; }
  // One footstep of a foot (0 left, 1 right): the ground's sound, walking or running by speed.
  void PlayFootstep(float speed, int foot, const VekVector3& position, const VekVector3& velocity);
  // Sound `sound` of the ground's soldier foley (FoleyFXSoldier), at the soldier with its velocity.
  void PlayGroundFoley(int sound) const;
  // A posture change or a landing: the ground's sound and the weapon in hand's rattle.
  void PlayActionFoley(int groundSound, unsigned weaponSound);
  // A jump or a roll sound of the ground's foley on the soldier's action voice (a new one cuts
  // the last).
  void PlayActionSound(int sound);
  const GameSoundControllable& GetActionSoundHandle() const { return mActionSoundHandle; }
  float GetStrideDistance() const { return mStrideDistance; }
  int GetFootstepCount() const { return mFootsteps; }
  bool WasLastStepRunning() const { return mLastStepRunning; }
  // Readies every weapon the soldier carries; the spawning code and the world loader call it
  // once he is built.
  void Init() override;
  // --- Network state (EntitySoldierNet.cpp) ------------------------------------------------
  // The soldier's record in an update: the level header, then its state; the baseline is not
  // used. The reader applies it to a client's copy and hands units, vehicles and remote units
  // between characters as the host's character of the soldier says.
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;
  // Client motion state back to its constructor values.
  void ResetObject() override;
  // A state the update did not carry: the collision positions stay where the copy stands.
  void SkipReadObject(NetObjState* baseline) override;
  // The destination's own soldier brings its channel-0 aim target right after it.
  void AddSends(void (*callback)(GameObject*, int), int position) override;
  // The drawn matrix of a client copy: its slot's smoothed one.
  const VekMatrix& GetSmoothedMatrix() const override;
  // Hands the copy's matrix to its slot's smoothing record; true when the drawn position is
  // to be placed this turn (always outside a network game).
  bool Smooth(float dt);

  // --- Reads --------------------------------------------------------------------------------
  SoldierState::SoldierState GetState() const { return mState; }
  SoldierState::SoldierState GetPrevState() const { return mPrevState; }
  float GetStateTime() const { return mStateTime; }
  int GetPosture() const { return mPosture; }
  bool IsOnGround() const { return (mFlags & kFlagOnGround) != 0; }
  bool IsBlasted() const { return (mFlags & kFlagBlasted) != 0; }
  const VekVector3& GetGroundNormal() const { return mGroundNormal; }
  float GetRecoverTime() const { return mRecoverTime; }
  // The hook pulling the soldier (null: none); while one is registered it moves him instead
  // of gravity, and his weapon stays in hand even when he rides its cable's pose.
  // A hook taking hold of him or letting go: the view that shows him eases in again.
  void SetGrapplingHook(OrdnanceGrapplingHook* hook);
  OrdnanceGrapplingHook* GetGrapplingHook() const { return mGrapplingHook; }
  float GetJetFuel() const { return mJetFuel; }
  void SetJetFuel(float fuel) { mJetFuel = fuel; }
  float GetAimPitch() const { return mAimPitch; }
  uint16_t GetFoleyFlags() const { return mFoleyFlags; }
  EntitySoldierClass* GetSoldierClass() const { return mClass; }
  // Another model to wear (a disguise's); the soldier keeps its type's level-of-detail data,
  // which a plain model's would replace for good.
  void SetModel(const GameModel* model) override;
  const PostCollision& GetPostCollisionTask() const { return mPostCollision; }
  // The eye point of the posture in world space.
  VekVector3 GetEyePoint() const;

  // --- The cameras that follow the soldier (EntitySoldierCamera.cpp) ------------------------
  int GetFirstPersonMode() const override;
  void SetupCameraTrackMatrix(VekMatrix& camera, float t) const override;
  // The picture's camera between turns places a local player's first-person hands (unzoomed,
  // alive, his first person not waiting to come back).
  void SetupInterpolatedCameraTrackMatrix(VekMatrix& camera) const override;
  void SetupCameraZoomFactor(float& zoom) const override;
  void SetupCameraFOV(float& fov) const override;
  void SetupCameraIconVisibility(unsigned int& flags) const override;
  // The class's chase-camera setting of the soldier's posture and zoom (what the tracking console
  // commands tune).
  const CameraTrackSetting* GetCameraTrackSettings() const override;
  void SetFirstPersonView(int player, bool on) override;
  bool RenderTrackable(unsigned int player) const override;
  // On the local turn the view button toggles the player's first-person view.
  void ToggleFirstPersonView();
  // The aim of this turn (UpdateWeaponAndAimer): eye direction from the aim pitch, the gun's
  // fire point of the posture, and the point the shot flies to.
  void UpdateWeaponAndAimer(float dt);
  const VekVector3& GetEyeDirection() const { return mEyeDirection; }
  const VekVector3& GetFirePoint() const { return mFirePoint; }
  const VekVector3& GetAimTarget() const { return mAimTarget; }
  void SetAimPitch(float pitch) { mAimPitch = pitch; }

  // --- Vehicles, remote units and the AI's turn (EntitySoldierVehicle.cpp) ------------------
  static constexpr int kPilotInfoTurns = 20;  // a pilot unheard of longer is not drawn
  bool CanEnterVehicle(GameObject* vehicle) const override;
  bool EnterVehicle(GameObject* vehicle) override;
  bool CyclePosition(bool forward) override;
  // Always true; with handOver a bot further along takes the position left, with findSpot
  // the soldier is put down beside the vehicle.
  bool ExitVehicle(bool handOver, bool findSpot) override;
  bool EnterRemote(GameObject* remote) override;
  bool ExitRemote() override;
  // The object in reach to board (entered unless probeOnly), or null; isVehicle is false for
  // a mounted turret or an armed building.
  GameObject* TryBoard(bool probeOnly, bool* isVehicle);
  void SetPilotInfo(const VekMatrix& matrix, const VekVector3& velocity, uint32_t poseKey,
                    bool collide, float a, float b, float c, float dt) override;
  void SetupController() override;
  bool UpdateIndirect(float dt) override;
  void DeactivateIndirect() override;
  // Where the soldier stands up beside a vehicle: the first free side with ground.
  VekVector3 FindExitPoint(const GameObject* vehicle, const Controllable* position) const;
  bool HasSkippedTurn() const { return mSkippedTurn; }
  // The remote pose: while it is requested, the bot's turn keeps the soldier Piloting with this
  // pose key where he stands (he runs a remote unit); 0 withdraws the request.
  void SetRemotePoseRequest(uint32_t poseKey);
  bool HasRemotePoseRequest() const { return aiRequests.soldierRequest; }
  uint32_t GetRemotePoseKey() const { return mRemotePoseKey; }
  uint32_t GetPilotAnimation() const { return mPilotAnimation; }
  const VekMatrix& GetPilotMatrix() const { return mPilotMatrix; }
  // Whether the vehicle still sends pilot info (drawn only then).
  bool IsPilotInfoCurrent(int turn) const { return turn - mLastPilotTurn <= kPilotInfoTurns; }

  // --- Weapons (EntitySoldierWeapons.cpp) ---------------------------------------------------
  // Slots as in the class: a weapon per slot that names a weapon definition, null elsewhere.
  static constexpr int kWeaponSlots = 8;
  int GetWeaponCount() const override;
  int GetWeaponIndex(int channel) const override;
  Weapon* GetWeaponPtr(int index) const override;
  void SetWeaponIndex(int index, int channel) override;
  Aimer* GetAimer(int) const override { return mAimer; }
  int GetActiveWeaponChannel() override { return mWeaponChannel; }
  int GetCurWeapon() const { return mCurWeapon; }
  // The weapon of the channel in use (the controllable's own current weapon follows its
  // channel, which the soldier does not drive).
  Weapon* GetWeaponInUse() const { return GetWeaponPtr(mCurWeapon); }
  // The soldier keeps its own channel: the AI's steering and firing see the weapon in use.
  Weapon* GetCurWpn() const override { return GetWeaponInUse(); }
  // The leaves of the meshes the soldier met lately, reused while he stays near them.
  CollisionMeshCache* GetMeshCache() const override { return &mMeshCache; }

 private:
  // Plays one of the class's AI reaction voices (EntitySoldierClass::Voice) at his position.
  void PlayVoice(int voice) const;
  // The record's fields, shared by writer and reader, and the reader's hand-over of the
  // character (its unit, vehicle and remote unit) that field brings.
  void NetRecord(NetFieldIo& io);
  void NetReadCharacter(Character* next, bool hasController);
  // A roll to the side (RollRight or RollLeft), with its rattle.
  void Roll(SoldierState::SoldierState side);
  // Builds the weapons of the class's slots and the aimer, and takes each channel's first.
  void BuildWeapons();
  void DestroyWeapons();
  // Selects (or deselects) every channel's weapon, with the soldier's tasks.
  void SelectChannelWeapons(bool select);
  // The channel the fire buttons ask for this turn; the aimer takes its weapon.
  void UpdateWeaponChannel();
  // Hand-weapon positions: the first primary weapon (or none) becomes current.
  void SelectHandWeapon();
  // The zoom button steps the zoom of the weapon in use; a continuous zoom follows the forward
  // axis. A weapon that does not zoom, or a primary weapon reloading, is never zoomed.
  void CheckForZoom(float dt);
  // The weapon-cycle switches step each channel's weapon to the next slot of that channel.
  void CycleWeapons();
  // Out of the world as a body while seated, and back.
  void LeaveWorld();
  void ReturnToWorld();
  void TakeRemotePose();  // Piloting with the requested remote pose, unless already
  // Headroom to stand: nothing within 1.35 m above a point 0.55 m up.
  bool HasHeadroom() const;
  // Drawing steps (EntitySoldierRender.cpp).
  // Not drawn at all in the current view: a first-person viewer sits in the same vehicle, or
  // this is the view's own player seated and seen in first person.
  bool HiddenFromView() const;
  // Seated in a vehicle's passenger seat.
  bool RidesPassengerSeat() const;
  // A seated soldier rides on its vehicle's drawn matrix; false while the vehicle's pilot
  // information is stale (not drawn).
  bool PlaceOnVehicle(VekMatrix& m) const;
  void UpdateJetEffect();
  // Poses the lent animator for the drawn matrix (false: no animator to be had).
  bool AnimateHighDetail(const VekMatrix& m, bool visible);
  VekVector3 AnimatorAimDirection() const;
  void CastStencilShadow();
  void CastDropShadow(const VuvPose& pose, const VekMatrix& m);
  void RenderAddon(const VekMatrix& m, VuvColor colour, uint32_t flags,
                   const VekMatrix* reflection);
  // A model draw, and its reflected copy when reflection is given.
  void DrawModel(const GameModel& model, const VekMatrix& m, const VuvPose* pose, VuvColor colour,
                 uint32_t flags, const VekMatrix* reflection) const;
  // Resets held fire buttons (no firing in this state).
  void ClearHeldFire();
  bool IsLocalPlayer() const { return GetPlayerIndex() >= 0; }
  void UpdateState(float dt, float forward, float strafe, float turn, bool locked);
  void UpdateAirborne(float dt, float forward, float strafe, float turn);
  // In the air within kCeilingMargin of the level's flight ceiling (the AI's highest flight),
  // the soldier is pushed down the harder the closer he is (kCeilingPush per metre, m/s^2).
  void PushDownFromCeiling(float dt);
  static constexpr float kCeilingMargin = 5.0f;
  static constexpr float kCeilingPush = 10.0f;
  bool CheckWorldLimits();
  // In the client world a turn leaves the soldier alone when it re-simulates a turn that the
  // host's last update did not carry him in, or when it is the minimal step the client world
  // takes after simulating only turns it had shown already (a time of exactly kClientIdleTurn).
  bool SkipsClientTurn(float dt) const;
  // The network game's replay checks of the player's position and velocity (X and Z).
  void NetChecks() const;
  void UpdateWater(float dt);
  // The boarding tool tips of the turn update.
  void UpdateBoardToolTips();
  void ShowBoardedToolTip(const GameObject& boarded, bool isVehicle);
  void DropItem();
  float HorizontalSpeedSquared() const { return SquaredLengthXZ(mVelocity); }

  EntitySoldierClass* mClass;
  SoldierState::SoldierState mState = SoldierState::Stand;
  SoldierState::SoldierState mPrevState = SoldierState::Stand;
  float mStateTime = 0.0f;
  int mPosture = kPostureStand;  // a SoldierPosture
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
  VekVector3 mGroundNormal{0.0f, 1.0f, 0.0f};
  uint8_t mFlags = 0;
  bool mHeld = false;
  bool mDeathTracked = false;
  uint16_t mFoleyFlags = 0;
  float mAimPitch = -0.07f;
  float mKickOffset = 0.0f, mKickVelocity = 0.0f, mKickAmount = 0.0f, mKickImpulse = 0.0f;
  float mJetFuel = 0.0f;
  float mRecoverTime = 0.0f;
  OrdnanceGrapplingHook* mGrapplingHook = nullptr;
  bool mSkippedTurn = false;
  float mSkipCarryTime = 0.0f;
  float mFoliageTime = 0.0f;  // since the last foliage test
  bool mHasFired = false;
  float mDrownTime = 3.0f;
  VekMatrix mPrevMatrix;
  // Movement and collision.
  int mContactState = 0;
  VekVector3 mGroundSum{0.0f, 0.0f, 0.0f};
  uint8_t mGroundSumCount = 0;
  bool mProneRealign = false;
  VekVector3 mEyePoint{0.0f, 0.0f, 0.0f};
  // Drawing: what animation reads of the soldier, the lent animator, the last decision.
  class AnimView : public SoldierAnimView {
   public:
    explicit AnimView(const EntitySoldier* soldier) : mSoldier(soldier) {}
    int GetState() const override { return mSoldier->mState; }
    float GetStateTime() const override { return mSoldier->mStateTime; }
    const VekMatrix& GetMatrix() const override { return mSoldier->GetMatrix(); }
    VekVector3 GetVelocity() const override { return mSoldier->mVelocity; }
    uint32_t GetPilotPose() const override { return mSoldier->mPilotAnimation; }
    const Controllable* GetRiddenControllable() const override;
    bool IsFirstPersonTracked() const override;
    const ZephyrSkeletonShared* GetLowResSkeleton() const override;
    const SoldierAnimatorLowRes* GetLastLowResAnimator() const override {
      return mSoldier->mLowResAnimator;
    }

   private:
    const EntitySoldier* mSoldier;
  };
  AnimView mAnimView{this};
  SoldierAnimator* mAnimator = nullptr;
  bool mDrawn = false;
  float mDrawnAlpha = 0.0f;
  bool mLowDetail = false;                          // the last draw was at low detail
  SoldierAnimatorLowRes* mLowResAnimator = nullptr;  // lent for the last low-detail draw
  // The jet flame while jetting (built and owned by the class's effect class; null: none),
  // and the jet pack's engine sound.
  SKEffectHandle mJetEffect;  // the jet flame while jetting
  SKEffectHandle mHealthEffect;  // the health-gain effect while it plays
  SKEffectHandle mAmmoEffect;    // the ammunition-gain effect while it plays
  VehicleEngine mJetEngine;
  float mLastSpeed = 0.0f;  // m/s: the speed the jet sound was given last turn
  float mStencilShadowLength = 0.0f;
  DropShadow mDropShadow;
  // Foley.
  float mStrideDistance = 0.0f;  // metres walked since the last counted step
  float mStunTime = 0.0f;        // seconds since the thrown deafening began
  int mFootsteps = 0;            // footsteps played
  bool mLastStepRunning = false;
  float mPrevFootHeight[2] = {0.0f, 0.0f};  // left and right foot heights of the last pose
  GameSoundControllable mIdleSoundHandle;
  GameSoundControllable mLowHealthSoundHandle;
  GameSound mActionSound;  // the jump or roll sound the action voice plays
  GameSoundControllable mActionSoundHandle;
  VekVector3 mEyeDirection{0.0f, 0.0f, 1.0f};
  VekVector3 mFirePoint{0.0f, 0.0f, 0.0f};
  VekVector3 mAimTarget{0.0f, 0.0f, 0.0f};
  PostCollision mPostCollision;
  // Seated and AI turn state.
  float mIndirectCarryTime = 0.0f;
  mutable float mLastZoomFactor = -1.0f;  // the zoom factor given last while zoomed; -1: none yet
  VekMatrix mPilotMatrix;
  uint32_t mPilotAnimation = 0;  // the pose key given by the vehicle; 0 hidden
  bool mRestoreFirstPerson = false;  // first person was switched off for a throw
  uint32_t mRemotePoseKey = 0;   // the pose asked for while running a remote unit
  float mPilotParams[3] = {-1.0f, -1.0f, -1.0f};  // -1: no seated pose
  int mLastPilotTurn = -1000;
  // Weapons.
  Weapon* mWeapons[kWeaponSlots] = {};
  int mWeaponIndex[2] = {-1, -1};  // per channel (0 primary, 1 secondary), -1 none
  int mWeaponChannel = 0;
  int mCurWeapon = -1;
  Aimer* mAimer = nullptr;
  bool mNetHasController = false;  // the has-controller flag of the last record read
  // The mesh tests' leaf cache of this soldier's collision object.
  mutable CollisionMeshCache mMeshCache;
};
