#pragma once
// Controllable: the control interface of everything a player or the AI drives (soldiers,
// vehicles, the rolling droid, passenger seats, mounted turrets, armed buildings); a mix-in
// base beside GameObject or the seat classes. It holds the control inputs that the player's
// controller (from the network move) or the AI fills every turn, the weapon channels, the
// pilot that occupies it and that pilot's character, the controller that drives it, and the
// update task through which the AI drives it.
//
// Controls: 12 buttons and 2 switch buttons, each a counter (0 unknown, 1 the turn it went
// down, 2..100 held, -1 the turn it went up, -2..-100 up) with a tap state (0 plain, 1 tapped,
// 2 double tap, 3 held); 4 axes (0 forward/back, 1 sideways, 2 turn, 3 look); 2 switch values.
// Buttons 0 and 1 trigger weapon channels 0 and 1.
//
// The AI does not move units itself: it leaves paths, destinations, headings, targets and
// requests here, and the unit's kind turns them into control inputs in its UpdateIndirect,
// which the AI update task calls every turn. The base UpdateIndirect carries out board, exit
// and weapon-change requests; ProcessFire presses the current channel's trigger for the AI.
// The steering lives in ControllableSteering.cpp. Its target information (aim origin, aim point,
// zoom flag) is its TargetInfo base. Main thread only.

#include <cstdint>

#include "ai/CmdInfo.h"
#include "ai/TargetInfo.h"
#include "core/Thread.h"
#include "core/VekHandle.h"
#include "core/VekList.h"
#include "core/VekVector3.h"

class AIPath;
class Aimer;
class Character;
class CollisionObject;
class CommandPost;
class Controller;
class ControllableClass;
class Entity;
class GameObject;
class PathFollower;
class Trackable;
class VekMatrix;
class Weapon;

class Controllable : public TargetInfo {
 public:
  static constexpr int kButtonCount = 12;
  static constexpr int kSwitchCount = 2;
  static constexpr int kAxisCount = 4;
  static constexpr int kChannelCount = 2;
  static constexpr int kAIPriority = 10;  // the AI update task on the turn list

  // One button: counter and tap state.
  struct Button {
    static constexpr int kTapLimit = 15;        // released before this: a tap
    static constexpr int kDoubleTapWindow = -25; // pressed again above this: a double tap
    int8_t counter = 0;
    uint8_t tap = 0;
    // One turn's step, given whether the button is down.
    void Update(bool down);
  };

  // The AI's update task: runs the owner's indirect control step every turn.
  class AIThread : public Thread {
   public:
    explicit AIThread(Controllable* owner) : mOwner(owner) {}
    bool Update(float dt) override;
    void DeactivateThread() override;

   private:
    Controllable* mOwner;
  };

  // The AI's requests, written by the AI and read by the kinds' indirect control step.
  struct AIRequests {
    bool rollLeft = false;
    bool rollRight = false;
    bool soldierRequest = false;
    bool combat = false;
    bool stationary = false;
    bool jetJump = false;
    VekVector3 jetJumpVector{0.0f, 0.0f, 0.0f};
    bool soldierFlags[2] = {false, false};  // the second is also cleared with the controls
    bool flyDirect = false;
    float flyDirectValue = 0.0f;
    int modeValue = 2;
    bool landAtDestination = false;
    bool spare = false;
    float dumbDown = 0.0f;  // read by the AI's aiming
  };
  // The AI's firing state: charged shots, sniper pacing, barrages.
  struct AIFiring {
    float chargeEndTime = 0.0f;
    bool charging = false;
    float targetCharge = 0.0f;
    bool sniperWait = false;
    float sniperNextTime = 0.0f;
    int barrageState = 0;  // 0..3
    float barrageHeat = 0.0f;
    float barrageEndTime = 0.0f;
    int barrageStartRounds = 0;
    int barrageSize = 0;
    bool weaponChangeFlag = false;
  };
  // Where the AI wants the unit.
  struct Destination {
    bool valid = false;
    VekVector3 steerPoint{0.0f, 0.0f, 0.0f};
    VekVector3 targetPoint{0.0f, 0.0f, 0.0f};
    VekVector3 facing{0.0f, 0.0f, 0.0f};
    int safeHeight = 0;
    float a = 0.0f;
    float b = 0.0f;
  };
  // Which way the AI wants the unit to face.
  struct Heading {
    enum Mode { kTowardObject = 0, kAlongDirection = 1, kDefault = 2 };
    int mode = kDefault;
    VekVector3 direction{0.0f, 0.0f, 0.0f};
    VekHandle<const GameObject> object;
  };

  // settings: the definition's block; playerIndex: from the EntityDesc (-1 for none).
  Controllable(const ControllableClass* settings, int playerIndex);
  Controllable(const Controllable&) = delete;
  Controllable& operator=(const Controllable&) = delete;
  virtual ~Controllable();

  // --- Virtual interface (the kinds override most) ------------------------------------------
  // The controllable's death: the pilot relation by pilot type, then cleared controls.
  virtual void Kill();
  virtual Entity* GetEntity() { return nullptr; }
  virtual const Entity* GetEntity() const { return nullptr; }
  virtual GameObject* GetGameObject() { return nullptr; }
  virtual const GameObject* GetGameObject() const { return nullptr; }
  virtual Trackable* GetTrackable() { return nullptr; }
  virtual CollisionObject* GetDefaultPilotCollision() { return nullptr; }
  virtual const VekMatrix& GetMatrix() const = 0;
  virtual float GetSoundRadius() const { return 0.0f; }
  virtual float GetAimTurnRate() const { return 0.0f; }
  virtual int GetWeaponCount() const { return 0; }
  virtual int GetWeaponIndex(int) const { return 0; }         // by channel
  virtual Weapon* GetWeaponPtr(int) const { return nullptr; } // by weapon index
  virtual void SetWeaponIndex(int, int) {}                    // weapon index, channel
  virtual Aimer* GetAimer(int) const { return nullptr; }
  virtual bool CanEnterVehicle(GameObject*) const { return false; }
  virtual bool EnterVehicle(GameObject*) { return false; }
  virtual bool CyclePosition(bool) { return false; }
  virtual bool ExitVehicle(bool, bool) { return false; }
  virtual bool EnterRemote(GameObject*) { return false; }
  virtual bool ExitRemote() { return false; }
  virtual const ControllableClass* GetControllableClass() const { return nullptr; }
  virtual ControllableClass* GetControllableClass() { return nullptr; }
  virtual void SetupController() {}
  // Places a riding pilot: seat matrix, vehicle velocity, pilot animation (0 none), pilot
  // animation flag, the three pose values passed through and the time step (seconds).
  virtual void SetPilotInfo(const VekMatrix&, const VekVector3&, uint32_t, bool, float, float,
                            float, float) {}
  // Where this position's turn places its pilot now (its settings' pilot place on its
  // carrier's matrix); false for a position that seats no one.
  virtual bool GetPilotPlace(VekMatrix&) const { return false; }
  virtual int GetPilotDeathType() { return 1; }
  virtual void ApplyWeaponKick(float, float) {}
  virtual void GetPitchYawLimits(float&, float&, float&, float&) const {}
  // The unit direction this position looks along, which an occupant aiming from it takes as
  // his own; false for a unit that keeps none.
  virtual bool GetSeatEyeDirection(VekVector3&) const { return false; }
  virtual bool HasFired() const { return false; }
  virtual void Crouch() {}
  virtual void Jump() {}
  virtual void Prone() {}
  virtual void Stand() {}
  virtual void RollLeft() {}
  virtual void RollRight() {}
  virtual int GetActiveWeaponChannel() { return mChannel; }
  // The AI's control step (the kinds call it first from their own): board, exit and weapon
  // change requests. False when a request used the turn and the kind should not steer.
  virtual bool UpdateIndirect(float dt);
  virtual void DeactivateIndirect() {}

  // --- Controls -----------------------------------------------------------------------------
  // Clears everything a driver leaves behind: controls, targets, requests, AI steering.
  void ClearControllable();
  // Clears the per-turn inputs only: axes, requests, wanted weapon, target; keeps buttons,
  // switches, the channel and the AI steering.
  void ResetControls();
  const Button& GetButton(int i) const { return mButtons[i]; }
  Button& GetButton(int i) { return mButtons[i]; }
  const Button& GetSwitchButton(int i) const { return mSwitchButtons[i]; }
  Button& GetSwitchButton(int i) { return mSwitchButtons[i]; }
  float GetAxis(int i) const { return mAxes[i]; }
  void SetAxis(int i, float value) { mAxes[i] = value; }
  float GetSwitch(int i) const { return mSwitches[i]; }
  // Switch i takes the value on the turn its switch button went down, else 0.
  void SetSwitch(float value, int i);
  // Weapon cycling: the first slot after start (direction >= 0) or before it, wrapping over
  // count slots, for which inChannel(slot) holds; -1 when the search comes back to start.
  template <class InChannel>
  static int NextChannelSlot(int start, float direction, int count, InChannel inChannel) {
    const int step = direction >= 0.0f ? 1 : count - 1;
    for (int i = (start + step) % count; i != start; i = (i + step) % count) {
      if (inChannel(i)) return i;
    }
    return -1;
  }
  // The turn ramp: rises by dt up to 1 while turning at full deflection (or strafing at full
  // deflection an object that cannot strafe), else falls to 0; left alone in mouse mode.
  void UpdateTurnRamp(float dt, bool mouseMode);
  float GetTurnRamp() const { return mTurnRamp; }
  void SetTurnRamp(float ramp) { mTurnRamp = ramp; }

  // --- Weapons and targets ------------------------------------------------------------------
  void SetFireRequest(bool fire, bool fireWhenReady) {
    mFireRequest = fire;
    mFireWhenReady = fireWhenReady;
  }
  bool GetFireRequest() const { return mFireRequest; }
  bool GetFireWhenReady() const { return mFireWhenReady; }
  // Requests a weapon by index; the AI's next control step switches to it. The AI's firing
  // (charge, sniper pacing, barrage) starts over for the new weapon.
  void SetNextWeapon(int index) {
    mWantedWeapon = index;
    aiFiring = AIFiring{};
  }
  int GetNextWeapon() const { return mWantedWeapon; }
  int GetWpnChannel() const { return mChannel; }
  // The weapon in use: the current channel's; a unit that keeps its own channel answers itself.
  virtual Weapon* GetCurWpn() const;
  Aimer* GetCurAimer() const;
  void SetWpnDistFactor(float factor) { mWeaponDistanceFactor = factor; }
  float GetWpnDistFactor() const { return mWeaponDistanceFactor; }
  // The target, also the current channel's target.
  void SetTarget(const GameObject* target);
  // The target while it exists; null (and the handle cleared) once it is gone.
  const GameObject* GetTarget();
  // A player's target of one weapon channel and how his unit regards it (-1 enemy, 0 neutral,
  // 1 friend; 0 without a target), kept by his controller's targeting.
  void SetChannelTarget(int channel, GameObject* target, int affiliation);
  GameObject* GetChannelTarget(int channel);
  int GetChannelAffiliation(int channel) const;
  // Only soldiers and the rolling droid turn fast.
  void SetFastTurn();
  bool UseFastTurn() const { return mFastTurn; }
  void SetAlert() { mAlert = true; }
  bool IsAlert() const { return mAlert; }
  // Aim direction, written every turn by the kind (the aim origin and the zoom flag are the
  // target information's).
  VekVector3 aimDirection{0.0f, 0.0f, 1.0f};

  // --- Pilot, character and controller ------------------------------------------------------
  // A pilot enters (or, with null, leaves).
  void SetPilot(Controllable* pilot);
  Controllable* GetPilot() const { return mPilot; }
  int GetPilotType() const { return mPilotType; }
  Character* GetCharacter() const { return mCharacter; }
  void SetCharacter(Character* character) { mCharacter = character; }
  // The character takes the controllable as a network record says: character, its player
  // index (-1 without one), and with a character the last player index too.
  void AssignCharacter(Character* character);
  // A player on this machine steers the unit (a valid joystick index for its player).
  bool IsLocalPlayerUnit() const;
  void SetLastPlayerIndex(int index) { mLastPlayerIndex = index; }
  int GetPlayerIndex() const { return mPlayerIndex; }
  int GetLastPlayerIndex() const { return mLastPlayerIndex; }
  // Requests, carried out by the AI's control step.
  void SetExitVehicle(const CommandPost* post);
  // The post the exit asks for while its carrier is the one it had when asked, else null.
  const CommandPost* GetExitRequest() const { return mExitPost.Get(); }
  bool HasExitRequest() const { return mExitRequest; }
  void SetBoardVehicle(VekHandle<GameObject> vehicle);
  bool HasBoardRequest() const { return mBoardRequest; }
  // Attaches a controller (owned); with activate, the AI update task runs. A different
  // controller attached before is released; a null one detaches it without deleting it.
  void AddController(Controller* controller, bool activate);
  // Kills and deletes the controller, and stops the AI update task.
  void ReleaseController();
  // A network client simulates the weapons of its local players' units only: their shots (and
  // muzzle flashes) are the client's own predicted ones. Switches a local player's weapons on.
  void RunLocalWeapons();
  Controller* GetController() const { return mController; }
  bool IsAIActive() const { return mAIActive; }
  const AIThread& GetAIThread() const { return mAIThread; }

  // The game object last collided with; read by the AI's steering.
  void SetCurrentCollision(GameObject* other);
  GameObject* GetCurrentCollision();
  // The collision hook: a game object's controls record what it touched.
  static void OnContact(GameObject* self, GameObject* other);

  // Resets the AI steering for a new life.
  void Initialize();

  // --- AI steering --------------------------------------------------------------------------
  // A new path (the follower is replaced; null when the pool is empty) and the two path flags.
  void SetPath(AIPath* path, bool flag0, bool flag1);
  void AppendPath(const AIPath* path);
  // start: a new temporary path takes the bread crumbs; else, with use, it is followed (or
  // appended) when it has points; then it is released.
  void UseTempFollowPath(bool start, bool use);
  void PausePathFollower(bool pause);
  bool IsPathFollowerPaused() const;
  bool HasPath() const { return pathFollower != nullptr; }
  bool IsAtDest() const { return pathFollower == nullptr; }
  bool IsStuck() const;
  // The follower is freed; a live target starts the bread crumbs behind it.
  void SetFollowTarget(VekHandle<const GameObject> target);
  VekHandle<const GameObject> GetFollowTarget() const { return followTarget; }
  void SetCircleTarget(VekHandle<const GameObject> target, const VekVector3& offset, float radius,
                       float factor);
  VekHandle<const GameObject> GetCircleTarget() const { return circleTarget; }
  // Records the steer point's X in value-check stream 2.
  void SetDest(const VekVector3& steerPoint, const VekVector3& targetPoint,
               const VekVector3& facing, int safeHeight, float a, float b);
  // Frees the follower and sets the destination to where the unit stands.
  void SetDestCurrent();
  void SetHeading(const VekVector3& direction);
  void SetHeading(const GameObject* object);
  void SetHeadingDefault() { heading.mode = Heading::kDefault; }
  void SetHeight(int height) { heightClass = height; }
  void UpdatePathFollower(float dt);
  void UpdateBreadCrumbs(float dt);
  // The fixed offset of a unit's bread crumbs (Y = 0), from a value fixed for the unit and the
  // squad formation's spread.
  static VekVector3 GetBreadCrumbOffset(uint32_t unitValue, float formationSize);

  // --- AI firing ----------------------------------------------------------------------------
  // Presses (or releases) the current channel's trigger for the fire requests this turn.
  void ProcessFire(float dt, Heading* aim);
  void ProcessTriggerSingle(float dt, Heading* aim, const Weapon* weapon, bool* fire);
  void ProcessBarrageWpn(const Weapon* weapon, bool* fire);
  void ProcessChargeWpn(const Weapon* weapon, bool* fire);
  // True (hold fire) when a friendly unit that recently shot this one stands in the aim.
  bool AvoidPlayer(float dt, const Weapon* weapon);

  // AI steering state.
  AIRequests aiRequests;
  AIFiring aiFiring;
  Destination destination;
  Heading heading;
  PathFollower* pathFollower = nullptr;  // owned; null: no path
  bool pathFlags[2] = {true, false};
  VekHandle<const GameObject> followTarget;
  float breadCrumbTimer = 0.0f;  // seconds
  AIPath* tempFollowPath = nullptr;
  VekHandle<const GameObject> circleTarget;
  float circleRadius = 0.0f;
  float circleFactor = 0.0f;
  VekVector3 circleOffset{0.0f, 0.0f, 0.0f};
  int heightClass = 0;
  // The side-step of a soldier pushed by a collision: the push (zero: none), filled by the
  // unit's collision handling, and the side chosen while it lasts (-1, 1; 0: none yet).
  VekVector3 aiCollisionPush{0.0f, 0.0f, 0.0f};
  int8_t aiPushSide = 0;

  // The link in the game object's list of positions.
  VekList<Controllable>::Node mPositionLink;

 private:
  VekHandle<GameObject> mChannelTargets[kChannelCount];
  int mChannelAffiliations[kChannelCount] = {};
  Button mButtons[kButtonCount];
  Button mSwitchButtons[kSwitchCount];
  float mAxes[kAxisCount] = {};
  float mSwitches[kSwitchCount] = {};
  AIThread mAIThread;
  Controller* mController = nullptr;
  Character* mCharacter = nullptr;
  Controllable* mPilot = nullptr;
  int mPlayerIndex;
  int mLastPlayerIndex;
  int mPilotType;
  // Frees the path follower and the temporary path, clears the follow target and path flags.
  void ClearPaths();
  float mTurnRamp = 0.0f;  // 0..1
  bool mAIActive = false;
  uint8_t mLockOnState = 0;
  int mWantedWeapon = -1;
  int mChannel = 0;
  float mWeaponDistanceFactor = 1.0f;
  VekHandle<const GameObject> mTarget;
  bool mFireRequest = false;
  bool mFireWhenReady = false;
  bool mAlert = false;
  bool mFastTurn = false;
  ConstCommandPostHandle mExitPost;  // held by its carrier: a post whose carrier went is none
  bool mExitRequest = false;
  VekHandle<GameObject> mBoardVehicle;
  bool mBoardRequest = false;
  VekHandle<GameObject> mCurrentCollision;
};
