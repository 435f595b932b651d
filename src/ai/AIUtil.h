#pragma once
// AIUtil: the AI's shared state and helpers, all static.
//
// Set-up: Init builds the AI's services in a fixed order before level data is loaded (settings
// back to their defaults, pool counts, the services); Reset takes them down at the state's exit
// (the pools' storage goes with the state's heaps). The order is a table of named steps; services
// not built yet have no step.
//
// Draws: every AI draw steps the simulation generator (VekRandom::_Sim) twice, so the AI's
// decisions are part of the repeatable simulation; a draw over an empty range takes nothing.
//
// Driving: UpdatePhysics turns a unit's destination and heading into its four controls
// (forward, strafe, turn, pitch); the steer points, stop distances, thrust mapping, right of way
// and collision radius are the geometry the path follower, the go-to helpers and the vehicles
// use while driving. Distances are world metres, XZ is the horizontal plane (Y up), and a zero
// direction normalises to (1, 0, 0) wherever a direction is needed (GetSafeNormal).
//
// What the AI must ask of the layers above it (the cameras, the players' profiles, the local
// players' sides) goes through Hooks, which the application installs; without them no unit is
// seen by a camera, the difficulty is not the hardest and no side is the player's.

#include <cstdint>
#include <span>

#include "core/VekHandle.h"
#include "core/VekVector3.h"
#include "entity/Controllable.h"

class Aimer;
class BaseHint;
class Character;
class Entity;
class CommandPost;
class Controllable;
class GameObject;
class GotoHelper;
class MineHelper;
class SnipeHelper;
class VekMatrix;

class AIUtil {
 public:
  struct Step {
    const char* name;
    void (*run)();
  };

  // Questions the AI asks the layers above it; a null hook answers "no".
  struct Hooks {
    // Squared distance from the main camera to a point; null: no camera.
    float (*cameraDistanceSquared)(const VekVector3& point) = nullptr;
    // Whether the point lies in any camera's view (bias, range as the cameras take them).
    bool (*insideAnyCamera)(const VekVector3& point, float bias, float range) = nullptr;
    // The difficulty preference of the coming game (3 is hard).
    int (*difficulty)() = nullptr;
    // The team of local player 0 or 1, -1 when there is no such player.
    int (*localPlayerTeam)(int localIndex) = nullptr;
  };
  static void SetHooks(const Hooks& hooks);
  static const Hooks& GetHooks();

  // Entity types (GetEntityType).
  enum EntityType : int {
    kSoldier = 0, kDroid = 1, kWalker = 2, kGorvak = 3, kFlyer = 5, kHover = 6,
    kTurret = 7, kArmedBuilding = 8, kBuilding = 9, kItem = 10,
  };

  // --- Settings: every Init puts them back to these values -----------------------------------
  static float gMinFlyHeight;           // -200
  static float gMaxFlyHeight;           // 200
  static float gMinPlayerFlyHeight;     // -200
  static float gMaxPlayerFlyHeight;     // 200
  static bool gAIAllowBlindJetJumps;    // true
  static float gStationaryWaitTime;     // 10 s
  static bool gStayInTurrets;           // false
  // Debug settings and the AI camera: for the run, Init leaves them alone.
  static bool gAIDebugOutput;
  // The debug output without its text ("/ainotext", console "ai.notext"); the debug drawing
  // draws lines and circles only, so it looks the same either way.
  static bool gAIDebugOutputNoText;
  // A developer switch (set in the debugger): AI-driven soldiers stand where they are, their
  // controller's forward and strafe steering zeroed each turn.
  static bool sNoAiMovements;
  // Console switches of further debug views (all paths, the connectivity graph, the hints, the
  // obstacles and their radius, a drawing distance and a text filter of up to 255 characters).
  // They are set and shown by the console; no debug drawing reads them.
  static bool gAIDebugShowAllPaths;
  static bool gAIDebugShowConnectivityGraph;
  static bool gAIDebugShowHints;
  static bool gAIDebugShowObstacles;
  static float gAIDebugRenderDist;
  static float gAIDebugShowObstaclesRadius;
  static constexpr uint32_t kTextFilterSize = 256;
  static char gAIDebugTextFilter[kTextFilterSize];
  static int32_t gAIDebugShowTypeMask;  // -1: every type bit
  static int32_t gAIDebugShowUnitPathingRadius;
  static int32_t gAICamMode;
  static bool gAICamUp, gAICamDown;
  static int32_t gAICamTeam, gAICamIndex;

  // The script setting of the stay-in-turrets flag also sets the stationary wait to 10000 s.
  static void SetStayInTurrets(bool stay);

  static void Init();
  static void Reset();
  // Warns the AI units within 7.5 m of a live grenade or charge at position (skip: its
  // thrower's object). The caller owns the two times: an alert comes once the mission time is
  // past reference + the skill's reaction delay and more than 1 s after lastAlert, which it
  // then sets. The first soldier met flees; every controller met gets the grenade event.
  static void GrenadeAlert(const VekVector3& position, const GameObject* skip, float* reference,
                           float* lastAlert);
  // Calls of GrenadeAlert so far (for tests of the callers).
  static int GrenadeAlertCount();

  // --- Perception -------------------------------------------------------------------------
  // Collision types that block sight: soldiers (2), vehicles (4), buildings and props (8),
  // terrain (64). Items, water and foliage never do.
  static constexpr int32_t kVisionMask = 78;
  static constexpr float kViewHalfAngle = 1.3526301f;  // 77.5 degrees
  // The point vision aims at on the target (between its eye and its body for a drivable one).
  static VekVector3 GetHisVisionTargetPos(const Controllable* viewer, const GameObject* target);
  // A sight ray from the viewer's eye to the target's vision point (written to point).
  static bool CanSee(Controllable* viewer, const GameObject* target, VekVector3* point);
  // A sight ray to the point, ignoring the viewer and ignore (may be null).
  static bool CanSeePosition(Controllable* viewer, const VekVector3& point,
                             const GameObject* ignore);
  // The target lies in the viewer's view cone (no ray); distance2: the squared distance.
  static bool CanPotentiallySee(const Controllable* viewer, const GameObject* target,
                                float* distance2);
  // The point lies in the unit's horizontal view cone around its body's facing.
  static bool IsInFOVRange(const Controllable* unit, const VekVector3& point);
  // Disguises: whether observer has seen through disguised's disguise; every character slot the
  // spawn manager hands out has its own entry.
  static bool IsSpied(const Character* disguised, const Character* observer);
  static void AddSpied(const Character* disguised, const Character* observer);
  static void ResetSpied(const Character* disguised);
  static void ClearSpied();
  // Forgets what blocked each pair's last sight: the objects of one game state go with it.
  static void ForgetSights();
  // The same by character slot (SpawnManager::GetCharacterIndex).
  static bool IsSpiedSlot(int disguised, int observer);
  static void AddSpiedSlot(int disguised, int observer);
  static void ResetSpiedSlot(int disguised);
  // Collision types a soldier steps aside from: vehicles, buildings and props, 16 and 32.
  static bool ShouldSoldierDodgeThisType(int type);
  // The mover can go straight to the point (both taken to their closest free points).
  static bool DirectLineToTarget(const GameObject* mover, const VekVector3& point);
  static std::span<const Step> InitSteps();
  static std::span<const Step> ResetSteps();

  // --- Difficulty, teams, importance, aim -----------------------------------------------------
  static bool UseHarderAI();
  // The difficulty preference of the coming game (1 easy, 2 medium, 3 hard); 2 without a hook.
  static int GetDifficultyPreference();
  // Whether team is the side of the local players in a game that is not networked: the team of
  // the one local player, or of both when they share it.
  static bool IsPlayerTeam(int team);
  // The rule itself, given the local players' teams (-1: no such player).
  static bool IsPlayerTeam(int team, int player0Team, int player1Team);
  // An important unit runs its AI every turn: in a network game, when fast (10 m/s or more),
  // within 45 m of the main camera or in any camera's view.
  static bool IsImportant(const GameObject* unit);
  // Whether the candidate is worth fighting for self: alive, able to be hurt (not
  // indestructible), a suitable enemy by its own account and an enemy of self, tested in that
  // order.
  static bool IsValidEnemy(const GameObject* self, const GameObject* candidate);
  // The aim error of an AI shooter: the aimer's direction follows the wanted one (unit length)
  // with a limited angular acceleration and damping, snapping to 30 degrees off first when it is
  // further away. Returns the new aim direction; with a frame time of 0 or less, the current one.
  static VekVector3 DumbDown(const GameObject* shooter, float dt, Aimer* aimer,
                             const VekVector3& wanted);

  // --- Draws ------------------------------------------------------------------------------------
  // lo + (hi - lo) x u; lo when the bounds are equal.
  static float GetRandomFloat(float lo, float hi);
  // lo + (hi + 1 - lo) x u truncated; lo when hi <= lo.
  static int GetRandomInt(int lo, int hi);
  // A random number of AI updates from lo to seconds x the updates per second; lo when
  // seconds equals lo or the update count is not above lo.
  static int GetRandomIntPerSecond(int lo, int seconds);

  // --- Kinds ------------------------------------------------------------------------------------
  // The AI's kind of an entity by its run-time class (EntityType); 0 for anything else.
  static int GetEntityType(const Entity* entity);
  // The object's path class and debug bit (its class's AI type; 1 without a class).
  static int GetAIType(const GameObject* object);
  // A soldier whose class recharges its jet pack and whose fuel is above the class's jump
  // threshold; false for anything else.
  static bool HasJetEnergy(const GameObject* unit);
  // Whether the unit's class is named "Grondel".
  static bool IsGrondel(const Controllable* unit);
  static bool IsDebugOutputVisible(uint32_t typeBits);

  // The handle's object (the handle cleared when it is stale) when it is alive or, with
  // categoryToo, when its target category is 5 or 6; else null.
  static const GameObject* GetAlivePtr(VekHandle<const GameObject>& handle, bool categoryToo);
  static GameObject* GetAlivePtr(VekHandle<GameObject>& handle, bool categoryToo);

  // --- Posts ------------------------------------------------------------------------------------
  // The post's capture region's centre, else its carrier's position, else the origin.
  static VekVector3 GetCommandPostPos(const CommandPost* post);
  // A random horizontal offset inside the capture region (no draw along a zero size), else
  // within 3 m.
  static VekVector3 GetCommandPostOffset(const CommandPost* post);
  static bool IsNearPost(const Controllable* unit, const CommandPost* post,
                         const VekVector3& offset);
  // A carrier post that moved more than 20 m since the order, more than 15 s ago, away from the
  // way the unit went (or the unit already stands at its goal).
  static bool HasCPMoved(const CommandPost* post, Controllable* unit, const GotoHelper* helper,
                         const VekVector3& oldPostPos, float orderTime, const VekVector3& startPos);
  // A snipe position for self, searched at most every 8 to 12 s (next: the next search time);
  // the hint found is written.
  static bool IsSnipeHintNearby(const GameObject* self, const SnipeHelper& helper,
                                const BaseHint** hint, float* next);
  // A minefield near the unit, searched at most every 10 s; the hint and the place to lay the
  // mines are written.
  static bool IsMinefieldNearby(Controllable* unit, const MineHelper& helper, float* next,
                                const BaseHint** hint, VekVector3* position);
  // Whether the hint is free: not reserved within the last 4 s by anyone, object included.
  static bool IsHintAvailable(const GameObject* object, const BaseHint* hint);
  // A main side with at most 25 reinforcements.
  static bool IsEndGame(int team);
  // Outside the end game, yes; in it, only a unit that is no vehicle seat, or one aboard a
  // flyer in flight.
  static bool ShouldStayInVehicle(const Controllable* unit);
  // Seats of the unit's object that have a controller, and those a human's controller drives.
  static int CountUnitsInVehicle(Controllable* unit);
  // Unloads a carrier: every AI occupant of a seat after the first gets out and, with a post,
  // is sent to defend it. Human passengers stay.
  static void DeployCargo(GameObject* carrier, const CommandPost* post);
  // The post nearest the object in XZ (within 75 m) whose carrier lives and is no friend of the
  // object; the lower slot on a tie. Writes it (or null); false when there is none.
  static bool IsNearNonAllyCommandPost(const GameObject* object, const CommandPost** post);
  static int CountHumansInVehicle(Controllable* unit);

  // --- Driving ----------------------------------------------------------------------------------
  // The controls from destination and heading. The outputs keep their values where nothing is
  // written (no destination: forward and strafe).
  static void UpdatePhysics(const Controllable* unit, float dt,
                            const Controllable::Destination& destination,
                            Controllable::Heading& heading, float maxSpeed, float maxStrafe,
                            float turnRate, float aimTurnRate, float* forward, float* strafe,
                            float* turn, float* pitch);
  // The same with the unit's own destination and heading; axes come in as the unit's current
  // controls and go out as its new ones (forward, strafe, turn, pitch).
  static void UpdatePhysics(Controllable* unit, float dt, float maxSpeed, float maxStrafe,
                            float turnRate, float aimTurnRate, float axes[4]);
  // Turn and pitch toward the heading's point (object, direction or the destination).
  static void CalculateHeadingControls(const Controllable* unit, float dt,
                                       const Controllable::Destination& destination,
                                       Controllable::Heading& heading, float turnRate,
                                       float* turn, float aimTurnRate, float* pitch,
                                       bool useAimDirection);
  // Turn and pitch toward a point.
  static void sCalculateTurnControls(const Controllable* unit, float dt, const VekVector3& target,
                                     float turnRate, float* turn, float aimTurnRate, float* pitch,
                                     bool useAimDirection);
  // Infantry look-ahead along the leg start..end (heights taken from the position).
  static void CalculateSoldierSteerPoint(const VekVector3& start, const VekVector3& end,
                                         const VekVector3& position, float lookAhead,
                                         VekVector3& steer);
  // A flyer's approach to a destination it must pass along a direction, on turning circles of
  // the radius; forcedSide 1 or -1 picks the destination circle, 0 lets the geometry choose.
  static void CalculateFlyerSteerPoint(const VekVector3& destination, const VekVector3& direction,
                                       const VekVector3& position, const VekVector3& heading,
                                       float radius, VekVector3& steer, int forcedSide);
  // Circling a centre on an ellipse (ratio along axis); the radius's sign is the sense.
  static void CalculateFlyerCircleSteerPoint(const VekVector3& centre, const VekVector3& position,
                                             const VekVector3& unused, float radius,
                                             VekVector3& steer, int unusedSide, float ratio,
                                             VekVector3 axis);
  // Arrival radius at the final destination and at an intermediate path point.
  static float StopDist(const Controllable* unit);
  static float StopDistIntermediate(const Controllable* unit);
  static float GetThrustForTargetSpeed(float fraction, float minSpeed, float midSpeed,
                                       float maxSpeed);
  static float GetTargetSpeedForRealSpeed(float speed, float minSpeed, float midSpeed,
                                          float maxSpeed);
  // A flyer's look ahead one second along its heading: when barriers or a danger region lie
  // there (or no free point is near it), a point to its side, at twice its maximum speed but
  // 30 m at least, and true; else false and nothing written. The destination takes no part.
  static bool AvoidBarriers(const GameObject* flyer, const VekVector3& destination,
                            VekVector3* avoidance);
  // Moves self straight up to the target when nothing lies between them (both taken to their
  // closest free points), through the helper's slide; otherwise asks the helper for a path to
  // it, at most once per interval (s) and not while one is pending (pathPending, lastPathTime).
  static void Slide(const GameObject* self, const GameObject* target, bool slide,
                    GotoHelper* helper, bool* pathPending, float* lastPathTime, float interval,
                    float slideDistance);
  // True when self (a walker) must wait for other (a walker or hover).
  static bool ResolveCollision(const GameObject* self, const GameObject* other);
  static float GetCollisionRadius(const GameObject* object);
  // The AI debug ring: with the AI debug output and its pathing-radius option on, a unit within
  // 50 m of the first view's camera is ringed in grey at its AI collision radius.
  static void DrawPathingRadius(const GameObject& unit);
  // Where the current aimer must aim to meet the target; needs a current aimer. False when the
  // aimer finds no way for its ordnance to meet the target (out then holds its best try).
  static bool GetLeadPosition(float dt, const Controllable* unit, const GameObject* target,
                              VekVector3* out);
  static VekVector3 GetSafeNormal(const VekVector3& v);
  static VekVector3 GetSafeNormalXZ(const VekVector3& v);
  // v turned by the inverse of the matrix's rotation.
  static VekVector3 UnrotateVector(const VekMatrix& matrix, const VekVector3& v);
};
