#pragma once
// FirstPerson: the first-person views of the local players (view 0 and 1). For each it keeps a
// camera-path player that overlays keyframed motions (rolls, prone and stand changes, landing,
// the walking bob) on the first-person camera, the view's on/off state and the view model it
// asks for; it registers the first-person model names that unit definitions give, loads their
// level files "FPM/<file>.lvl" at mission start and the 59 first-person animations of the
// resource "human_animation_fp", and keeps one view model (FirstPersonRenderable) per view.

#include "view/FirstPersonCameraManager.h"

class Aimer;
class Controllable;
class FirstPersonRenderable;
class VekMatrix;
class VuvModel;
class ZephyrAnim;

class FirstPerson {
 public:
  static constexpr int kViews = 2;
  static constexpr int kMaxGeometry = 32;
  static constexpr int kMaxNameLength = 63;
  static constexpr int kNoModel = -2;
  // Update's view kinds.
  enum ViewObjectType : int { kSoldier = 0, kCockpit = 1, kGorvak = 2, kHoverCockpit = 3 };
  // The mission script's camera paths.
  enum Path : int {
    kRollLeft, kRollRight, kCrouch, kCrouchToProne, kStandToProne, kProneToStand,
    kCrouchToStand, kLand, kPathCount
  };

  // Clears the model table and switches both views off.
  static void PreInit();
  // When first person is enabled: the 59 animations by name (a missing one stays empty) and
  // one view model for each view of the camera manager.
  static void Init();
  static void Deinit();
  // At mission start, after the unit classes registered their models: reads the level file
  // "FPM/<text before ';'>.lvl" of every registered name. A name that would leave the level
  // folder (absolute, "..", a drive letter, a control character) or has no ';' reads nothing.
  static void InitPlatform();
  static void CleanPlatform() {}
  // The model a registered name refers to: the text after its first ';' (with exact = false,
  // the text from the ';' on), found in the model table; null when there is none.
  static VuvModel* LoadDynamicModel(const char* name, bool exact);
  // Switches a view's first person on or off (views outside 0..1, and every view while first
  // person is disabled, are ignored); switching on stops the view's camera path.
  static void Activate(unsigned int view, bool on);
  static bool IsActive(unsigned int view);
  // Per update of the view's unit: its kind, the wanted first-person model (-1, -2: none), the
  // unit and its aimer.
  static void Update(unsigned int view, int objectType, int id, Controllable* controllable,
                     Aimer* aimer);
  // Applies the view's camera path to the camera matrix and places the view model.
  static void UpdateCamera(unsigned int view, VekMatrix& camera);
  // Places the view model only.
  static void UpdateAimer(unsigned int view, const VekMatrix& camera);
  static void SetSoldierState(unsigned int view, int state);
  // The id of a first-person model by name (case ignored, 63 characters); -1 when the table is
  // full. Backslashes become "/" when a name is stored.
  static int AddGeometry(const char* name);
  static int GetGeometryCount();
  static const char* GetGeometryName(int id);
  // The model a view's unit asks for, its kind, the soldier state it reported.
  static int GetModelId(unsigned int view);
  static int GetViewKind(unsigned int view);
  static int GetSoldierState(unsigned int view);
  // The model a view loaded, its view model (null when first person is disabled), and the
  // animation of an index (0 .. 58; null when missing).
  static const VuvModel* GetModel(unsigned int view);
  static FirstPersonRenderable* GetRenderable(unsigned int view);
  static ZephyrAnim* GetAnimation(int index);

  // The mission script's paths, and the posture changes that play them. A path with a key,
  // slope or time that is no finite number, or a time below 0, is refused with a warning: it
  // plays as one without keys (the camera stays where it is).
  static void SetPath(Path path, const CamPathInfo* info);
  static void SetRollLeft(const CamPathInfo* info) { SetPath(kRollLeft, info); }
  static void SetRollRight(const CamPathInfo* info) { SetPath(kRollRight, info); }
  static void SetCrouch(const CamPathInfo* info) { SetPath(kCrouch, info); }
  static void SetCrouchToProne(const CamPathInfo* info) { SetPath(kCrouchToProne, info); }
  static void SetStandToProne(const CamPathInfo* info) { SetPath(kStandToProne, info); }
  static void SetProneToStand(const CamPathInfo* info) { SetPath(kProneToStand, info); }
  static void SetCrouchToStand(const CamPathInfo* info) { SetPath(kCrouchToStand, info); }
  static void SetLand(const CamPathInfo* info) { SetPath(kLand, info); }
  static void RollLeft(unsigned int view);
  static void RollRight(unsigned int view);
  static void CrouchToProne(unsigned int view);
  static void StandToProne(unsigned int view);
  static void ProneToStand(unsigned int view);
  static void CrouchToStand(unsigned int view);
  static void Land(unsigned int view);

  // The camera-path player of a view (view 0's for others).
  static FirstPersonCameraManager& GetCameraManager(unsigned int view);
  // The camera matrix last passed to UpdateCamera.
  static const VekMatrix& GetCameraMatrix();

 private:
  static void Play(unsigned int view, Path path, bool clearBob, bool dropHands);
};
