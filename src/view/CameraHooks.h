#pragma once
// CameraHooks: what the cameras ask of the layers they cannot include. The cameras sit below the
// game and the collision world (those call into the cameras), so the spine installs these at
// start-up. A hook that is not installed answers as a game without networking, without
// collision, whose followed objects have no body: what the camera tests start from.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class ChaseCamera;
class GameObject;
class Trackable;

// The free camera's controls of one view in one update.
struct FreeCameraInputs {
  float strafe = 0.0f;    // move slot 0, -1 .. 1
  float throttle = 0.0f;  // move slot 1, -1 .. 1
  float mouseX = 0.0f;    // raw mouse axes
  float mouseY = 0.0f;
  float up = 0.0f;        // interface input 18 (Home)
  float down = 0.0f;      // interface input 19 (End)
  // Interface inputs 22 .. 25: move faster, turn faster, move slower, turn slower.
  float speed[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct CameraHooks {
  // Network play is on, and whether the world being simulated is the client (displaying) world.
  static bool (*isNetworkPlay)();
  static bool (*isClientWorld)();
  // The local controller (view) of a player slot, or -1.
  static int (*joystickIndex)(int player);
  // The player slot of a local view, or -1.
  static int (*localIndex)(int view);
  // Local players offline, or the session's player count in network play.
  static int (*playerCount)();
  // Nearest hit of terrain and static bodies along the segment from -> to as a fraction (1.0:
  // none), ignoring one object; with ordnanceOnly only the bodies that ordnance may hit count.
  static float (*rayHit)(const VekVector3& from, const VekVector3& to, const GameObject* ignore,
                         bool ordnanceOnly);
  // A game object's world matrix, velocity and whether it lives.
  static VekMatrix (*objectMatrix)(const GameObject* object);
  static VekVector3 (*objectVelocity)(const GameObject* object);
  static bool (*objectAlive)(const GameObject* object);
  // The free camera's controls of a view; false when the view has none.
  static bool (*freeCameraInputs)(int view, FreeCameraInputs& out);
  // The free camera's collision view: the nearest hit of the ray (unit direction) over length
  // against the collision world's default mask, nothing ignored, as a fraction of the length
  // (1.0: none); on a hit, the surface normal there and whether it is an object's. With
  // drawModel the hit object's collision bodies (every mask bit) and its bounds (white) are
  // drawn, with drawSphere a hit prop's or geometry entity's bounding sphere and box.
  static float (*collisionView)(const VekVector3& origin, const VekVector3& direction, float length,
                                bool drawModel, bool drawSphere, VekVector3& normal, bool& hitObject);
  // The frame time of the system clock (it runs while the game is paused) and the match end.
  static float (*systemDeltaTime)();
  static bool (*isGameOver)();
  // A view's scope display shows.
  static bool (*isScoped)(int view);
  // The player's centre-speaker option (centre-peak shaping of 3D sounds outside first person).
  static bool (*centreSpeakerOption)();
  // The mission frame time.
  static float (*missionDeltaTime)();
  // Demo mode (the chase camera shows random live units), and a pick of a live unit to show:
  // up to five random live characters of a random side, the first one in a vehicle winning,
  // else the last one with a unit; null when none was found.
  static bool (*isDemoMode)();
  // In network play, the turn being simulated is the frame's last local turn.
  static bool (*isLastLocalTurn)();
  static Trackable* (*demoCandidate)();
  // The AI camera's pick for a view: the character its console variables step to ("ai.cam",
  // "ai.camup", "ai.camdown"), or the view's own player when its mode asks to return; null
  // when the AI camera is off.
  static Trackable* (*aiCameraCandidate)(int view);
  // Console damage to a followed object's body: applies the amount (a hit without owner or
  // place) and reads back its health and shield; false when the object has no body to damage.
  static bool (*damageObject)(GameObject* object, float amount, float& health, float& shield);
  // The AI's flying heights (its "ai.aiminflyheight" and "ai.aimaxflyheight"); false when the
  // AI has none to give.
  static bool (*flyHeights)(float& minHeight, float& maxHeight);
  // The rumble regions: their countdowns for one update of t seconds, and the check of a local
  // player's unit at a position, seen by that player's chase camera.
  static void (*rumbleRegionsUpdate)(float t);
  // The frame is locked to the network turn (no interpolation between turns), and how far the
  // frame lies between the last two turns (0 .. 1).
  static bool (*isFrameLocked)();
  static float (*turnRatio)();
  static void (*checkForRumble)(unsigned int player, const VekVector3& position,
                                ChaseCamera* camera, float unused);
  // The trigger sound regions, for the followed unit at its position (its character's side and
  // that team's share of reinforcements left decide what plays).
  static void (*triggerSounds)(const GameObject* unit, const VekVector3& position);
  // Starts the screen transition of an index (0 to 2) of a kind.
  static void (*startTransition)(int index, int kind);

  static void Reset();

  static bool NetworkPlay() { return isNetworkPlay && isNetworkPlay(); }
  // Cameras move and first person switches offline, or in network play only in the client world.
  static bool DisplayingWorld() {
    return !NetworkPlay() || (isClientWorld != nullptr && isClientWorld());
  }
  static int JoystickIndex(int player) { return joystickIndex ? joystickIndex(player) : -1; }
  static int LocalIndex(int view) { return localIndex ? localIndex(view) : -1; }
  static int PlayerCount() { return playerCount ? playerCount() : 1; }
  static float RayHit(const VekVector3& from, const VekVector3& to, const GameObject* ignore,
                      bool ordnanceOnly = true) {
    return rayHit ? rayHit(from, to, ignore, ordnanceOnly) : 1.0f;
  }
  static bool HasBody(const GameObject* object) { return object != nullptr && objectMatrix; }
  static VekMatrix ObjectMatrix(const GameObject* object) {
    return objectMatrix && object ? objectMatrix(object) : gMatrixIdentity;
  }
  static VekVector3 ObjectVelocity(const GameObject* object) {
    return objectVelocity && object ? objectVelocity(object) : VekVector3{0.0f, 0.0f, 0.0f};
  }
  static bool ObjectAlive(const GameObject* object) {
    return object != nullptr && (!objectAlive || objectAlive(object));
  }
  static bool FreeCameraInputsOf(int view, FreeCameraInputs& out) {
    return freeCameraInputs && freeCameraInputs(view, out);
  }
  static float SystemDeltaTime() { return systemDeltaTime ? systemDeltaTime() : 0.0f; }
  static bool GameOver() { return isGameOver && isGameOver(); }
  static bool Scoped(int view) { return isScoped && isScoped(view); }
  // On unless the option says otherwise, as the option's own default.
  static bool CentreSpeakerOption() { return !centreSpeakerOption || centreSpeakerOption(); }
  static float MissionDeltaTime() { return missionDeltaTime ? missionDeltaTime() : 0.0f; }
  static bool DemoMode() { return isDemoMode && isDemoMode(); }
  static bool LastLocalTurn() { return isLastLocalTurn && isLastLocalTurn(); }
  static Trackable* DemoCandidate() { return demoCandidate ? demoCandidate() : nullptr; }
  static Trackable* AICameraCandidate(int view) {
    return aiCameraCandidate ? aiCameraCandidate(view) : nullptr;
  }
  static bool FrameLocked() { return isFrameLocked && isFrameLocked(); }
  static float TurnRatio() { return turnRatio ? turnRatio() : 0.0f; }
  static void StartTransition(int index, int kind) {
    if (startTransition) startTransition(index, kind);
  }
};
