#pragma once
// CameraManager: the views of a game state (one, or two for split screen). Each view has a
// renderer camera registered as a renderer view and three game cameras – chase, free and death –
// of which one is active. Every update the active camera of each view moves and sets up the
// renderer camera. The manager also keeps the chase camera's collision pull-in per view, the
// mission's stored camera shots, forwards shakes to the first view's chase camera and answers
// whether a point can be seen by any view.
//
// The manager is a frame task (priority 1) from its first Create on; in network play CreateClient
// moves it into the client world's turn list, after everything else of the turn.

#include <cstdint>
#include <memory>

#include "core/Thread.h"
#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "render/VuvCamera.h"
#include "view/ChaseCamera.h"
#include "view/DeathCamera.h"
#include "view/FreeCamera.h"

class Character;
class Trackable;

namespace Snd {
class Listener;
}

class GameObject;

class CameraManager : public Thread {
 public:
  static constexpr int kMaxViews = 2;
  static constexpr int kMaxShots = 16;
  static constexpr float kNear = 0.7f;
  static constexpr float kFar = 120.0f;
  static constexpr float kZoomRange = 8.0f;  // range per unit of zoom in IsInsideAnyCamera
  // The lens the views are set up with and followed objects start from (radians, horizontal:
  // 48 degrees), and the screen's height/width.
  static constexpr float kFieldOfView = 0.83775806f;
  static constexpr float kAspect = 0.75f;
  static constexpr float GetDefaultFOV() { return kFieldOfView; }
  // Cell size of the flyer-height grids, and the console switch that draws them
  // ("showflyerheights").
  static constexpr float kFlyerHeightGridWidth = 32.0f;
  static bool gShowFlyerHeights;

  static CameraManager& Instance();
  // A state's views: the manager starts afresh (no shots, every view on its chase camera
  // following nothing) and registers numCameras views.
  static void Create(int numCameras);
  // The network game built its client world (current now): the manager's task moves into that
  // world's turn list at priority -99, and the interpolator starts afresh, as a frame task of
  // that world at priority 0 unless the frame is locked to the turn.
  static void CreateClient();
  // One view (full screen) or two (top and bottom halves); another count registers none.
  // The current count changes nothing.
  void SetNumCameras(int count);
  int GetNumCameras() const { return mNumCameras; }
  void EnableScene(bool enable);
  bool IsSceneEnabled() const { return mSceneEnabled; }
  // The view of a renderer view index (0 for any other).
  int GetCameraIdForView(unsigned int rendererView) const;
  int GetRendererView(int view) const { return Valid(view) ? mRendererView[view] : -1; }

  // Modes of a view (0 or 1; others are ignored).
  bool IsFreeLook(int view) const;
  bool IsChaseMode(int view) const;
  bool IsDeathMode(int view) const;
  void FreeLook(int view);
  void ChaseMode(int view);
  // The view's chase camera follows the object (null: nothing); a death camera hands back.
  void Chase(Trackable* object, int view);
  // Only from the chase camera: the death camera shows the object's death and the killer.
  void TrackDeath(Trackable* object, int view, Character* killer);
  // A destroyed object: views that show it return to an empty chase camera.
  void ForgetTrackable(const Trackable* object);

  void ApplyShake(float magnitude, float duration);
  void ClearShake();
  // The object a view's active camera follows (null for none or a view that is not shown).
  Trackable* GetFollowed(int view) const;
  // The object a view shows: its death camera's when that is active, else its chase camera's
  // (the free camera looks through the chase camera's eyes). Null for a view not in use.
  Trackable* GetShownObject(int view) const;
  bool FirstViewShows(const Trackable* object) const {
    return object != nullptr && GetShownObject(0) == object;
  }
  // The first view that shows this game object eases its chase camera in again, as after a
  // change of what it follows (a hook taking hold of a soldier, a flyer taking up a tow).
  void EaseInViewOf(const GameObject* object);
  void AddChaseCameraShot(const VekQuaternion& rotation, const VekVector3& position);
  int GetShotCount() const { return mShotCount; }
  void SetChaseCameraShot(int view, int shot);
  void SetChaseCameraRandomShot(int view);
  // Every view's active camera sets up its renderer camera without moving.
  void QuickSetupCameras();
  // Runs every view's active camera for t seconds; the task stays (true).
  bool Update(float t) override;
  // The chase camera's pull-in: an obstacle pulls in at once, the way back out is 0.75 per
  // second.
  float UpdateTrackDistance(int view, float wanted, float t);
  float GetTrackDistance(int view) const { return Valid(view) ? mTrackDistance[view] : 1.0f; }
  // The view being updated.
  int GetCurrentView() const { return mCurrentView; }

  // Whether a sphere (centre, radius) lies in some view's frustum, whose range is 8 units per
  // unit of zoom plus extra (and never beyond its far plane).
  static bool IsInsideAnyCamera(const VekVector3& centre, float radius, float extra);

  // The cameras of a view (views outside 0..1 read view 0's).
  ChaseCamera& GetChaseCamera(int view) { return *mChase[Clamp(view)]; }
  FreeCamera& GetFreeCamera(int view) { return *mFree[Clamp(view)]; }
  DeathCamera& GetDeathCamera(int view) { return *mDeath[Clamp(view)]; }
  GameCamera* GetActiveCamera(int view) const { return mActive[Clamp(view)]; }
  const VuvCamera& GetViewCamera(int view) const { return mViewCameras[Clamp(view)]; }
  float GetViewAspect(int view) const { return mAspect[Clamp(view)]; }
  unsigned int GetIconVisibility(int view) const { return mIconFlags[Clamp(view)]; }
  void SetIconVisibility(int view, unsigned int flags) {
    if (Valid(view)) mIconFlags[view] = flags;
  }

  // The chase camera of a view: its world matrix, rows X, Y, Z axis and position, looking
  // down -Z. Setting it also moves the view's renderer camera.
  const VekMatrix& GetChaseCameraMatrix(int view) const { return mChase[Clamp(view)]->GetMatrix(); }
  void SetChaseCameraMatrix(int view, const VekMatrix& matrix);
  // The script's placement of the first view's chase camera.
  static void ScriptSetCameraPosition(float x, float y, float z);
  static void ScriptSetCameraRotation(float w, float x, float y, float z);

  // Camera positions the collision world and the AI measure distances from: each view's camera
  // as its last set-up left it (QuickSetupCameras, Update); none before the first set-up of a
  // state's views. Tests without views place them by hand.
  int GetActiveCameraCount() const { return mActiveCameraCount; }
  const VekMatrix& GetActiveCameraMatrix(int view) const;
  void SetActiveCameraMatrix(int view, const VekMatrix& matrix);
  void ClearActiveCameras() { mActiveCameraCount = 0; }

  // The sound listener of a view (null when the engine had none free).
  Snd::Listener* GetListener(int view) const { return mListener[Clamp(view)]; }

 private:
  CameraManager();
  static bool Valid(int view) { return view >= 0 && view < kMaxViews; }
  static int Clamp(int view) { return Valid(view) ? view : 0; }
  void Reset();
  void ApplyShot(int view, int shot);
  // The two grids of white lines at the AI's flying heights around view 0's sight.
  void DrawFlyerHeights() const;
  const GameCamera& ShownCamera(int view) const;
  // Every view's camera as just set up becomes the active camera matrix of its view.
  void RecordActiveCameras();

  float mTrackDistance[kMaxViews] = {1.0f, 1.0f};
  int mNumCameras = 0;
  GameCamera* mActive[kMaxViews] = {};
  VuvCamera mViewCameras[kMaxViews];
  std::unique_ptr<ChaseCamera> mChase[kMaxViews];
  std::unique_ptr<FreeCamera> mFree[kMaxViews];
  std::unique_ptr<DeathCamera> mDeath[kMaxViews];
  int mRendererView[kMaxViews] = {-1, -1};
  float mAspect[kMaxViews] = {kAspect, kAspect};
  unsigned int mIconFlags[kMaxViews] = {0, 0};
  int mCurrentView = 0;
  int mShotCount = 0;
  VekQuaternion mShotRotation[kMaxShots];
  VekVector3 mShotPosition[kMaxShots];
  bool mSceneEnabled = false;
  VekMatrix mActiveCameras[kMaxViews];
  int mActiveCameraCount = 0;
  // Switches a view's listener on or off.
  void SwitchListener(int view, bool on);
  // Places a view's listener at its camera (or its scoped unit), pushed along the camera's Z.
  void PlaceListener(int view);
  // Each view's ear and the vectors it points at.
  Snd::Listener* mListener[kMaxViews] = {};
  VekVector3 mListenerPosition[kMaxViews] = {};
  VekVector3 mListenerVelocity[kMaxViews] = {};
  VekVector3 mListenerFront[kMaxViews] = {};
  VekVector3 mListenerUp[kMaxViews] = {};
  VekVector3 mUnitPosition[kMaxViews] = {};
};
