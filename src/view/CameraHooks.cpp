/*
 * Defines the static function pointers that carry questions from the cameras to the layers above
 * them, and the call that clears them. The pointers start as null by constant initialisation, so
 * they are null before any static constructor runs. Callers go through the inline wrappers of the
 * header, which test the pointer and supply a default. The hooks without a wrapper, such as
 * collisionView, flyHeights and triggerSounds, have to be tested for null at the place of the
 * call.
 */
#include "view/CameraHooks.h"

bool (*CameraHooks::isNetworkPlay)() = nullptr;
bool (*CameraHooks::isClientWorld)() = nullptr;
int (*CameraHooks::joystickIndex)(int) = nullptr;
int (*CameraHooks::localIndex)(int) = nullptr;
int (*CameraHooks::playerCount)() = nullptr;
float (*CameraHooks::rayHit)(const VekVector3&, const VekVector3&, const GameObject*,
                             bool) = nullptr;
VekMatrix (*CameraHooks::objectMatrix)(const GameObject*) = nullptr;
VekVector3 (*CameraHooks::objectVelocity)(const GameObject*) = nullptr;
bool (*CameraHooks::objectAlive)(const GameObject*) = nullptr;
bool (*CameraHooks::freeCameraInputs)(int, FreeCameraInputs&) = nullptr;
float (*CameraHooks::collisionView)(const VekVector3&, const VekVector3&, float, bool, bool, VekVector3&,
                                    bool&) = nullptr;
float (*CameraHooks::systemDeltaTime)() = nullptr;
bool (*CameraHooks::isGameOver)() = nullptr;
bool (*CameraHooks::isScoped)(int) = nullptr;
bool (*CameraHooks::centreSpeakerOption)() = nullptr;
float (*CameraHooks::missionDeltaTime)() = nullptr;
bool (*CameraHooks::isDemoMode)() = nullptr;
void (*CameraHooks::startTransition)(int, int) = nullptr;
bool (*CameraHooks::isLastLocalTurn)() = nullptr;
Trackable* (*CameraHooks::demoCandidate)() = nullptr;
Trackable* (*CameraHooks::aiCameraCandidate)(int) = nullptr;
bool (*CameraHooks::damageObject)(GameObject*, float, float&, float&) = nullptr;
bool (*CameraHooks::flyHeights)(float&, float&) = nullptr;
void (*CameraHooks::rumbleRegionsUpdate)(float) = nullptr;
bool (*CameraHooks::isFrameLocked)() = nullptr;
float (*CameraHooks::turnRatio)() = nullptr;
void (*CameraHooks::checkForRumble)(unsigned int, const VekVector3&, ChaseCamera*, float) = nullptr;
void (*CameraHooks::triggerSounds)(const GameObject*, const VekVector3&) = nullptr;

// Brings back the answers of a program without installed hooks: PlayerCount gives 1, RayHit gives
// 1.0 and JoystickIndex gives -1. The list is kept by hand, so a hook added to the struct needs a
// line here too, or it would outlive the layer that installed it.
void CameraHooks::Reset() {
  isNetworkPlay = nullptr;
  isClientWorld = nullptr;
  joystickIndex = nullptr;
  localIndex = nullptr;
  playerCount = nullptr;
  rayHit = nullptr;
  objectMatrix = nullptr;
  objectVelocity = nullptr;
  objectAlive = nullptr;
  freeCameraInputs = nullptr;
  collisionView = nullptr;
  systemDeltaTime = nullptr;
  isGameOver = nullptr;
  isScoped = nullptr;
  centreSpeakerOption = nullptr;
  missionDeltaTime = nullptr;
  isDemoMode = nullptr;
  startTransition = nullptr;
  isLastLocalTurn = nullptr;
  demoCandidate = nullptr;
  aiCameraCandidate = nullptr;
  damageObject = nullptr;
  flyHeights = nullptr;
  rumbleRegionsUpdate = nullptr;
  isFrameLocked = nullptr;
  turnRatio = nullptr;
  checkForRumble = nullptr;
  triggerSounds = nullptr;
}
