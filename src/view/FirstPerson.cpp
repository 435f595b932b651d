/*
 * Keeps the first-person state of both views in file-wide tables and passes a view's calls on to
 * its camera-path player and its view model. Model names are gathered by AddGeometry after PreInit
 * has emptied the table and before InitPlatform reads their files. Init builds the view models;
 * with first person disabled there are none, so the other methods check for null. Update chooses
 * the model and hands the unit to the view model, while UpdateCamera lays the running path over
 * the camera and places the view model from the result. Paths stored by SetPath are shared by both
 * views.
 */
#include "view/FirstPerson.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekPath.h"
#include "anim/ZephyrAnimBank.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/FirstPersonHooks.h"
#include "view/FirstPersonRenderable.h"

namespace {

// A row holds 63 characters and the closing zero. Rows from sModelCount on may hold old names and
// are not read.
char sModelName[FirstPerson::kMaxGeometry][FirstPerson::kMaxNameLength + 1];
int sModelCount = 0;
FirstPersonCameraManager sCamera[FirstPerson::kViews];
CamPathInfo sPaths[FirstPerson::kPathCount];
// One matrix serves both views: whichever view ran UpdateCamera last leaves its camera here.
VekMatrix sCamMatrix = gMatrixIdentity;

// What a view was last told, kept apart from the view model so that the getters can answer without
// one.
struct ViewState {
  bool active = false;
  int modelId = FirstPerson::kNoModel;
  int kind = -1;  // none until the first update
  int soldierState = 0;
  VuvModel* model = nullptr;
};
ViewState sView[FirstPerson::kViews];
std::unique_ptr<FirstPersonRenderable> sRenderable[FirstPerson::kViews];
ZephyrAnim* sAnim[FirstPersonRenderable::kAnimationCount] = {};

const uint32_t kAnimationResource = VekHash("human_animation_fp").Get();

// The index is unsigned, so one comparison also refuses negative views: -1 arrives as 4294967295.
bool ValidView(unsigned int view) { return view < static_cast<unsigned int>(FirstPerson::kViews); }

}  // namespace

// Setting the count to 0 is enough to empty the name table, and it voids the ids given out before.
// The scripted paths in sPaths are not touched.
void FirstPerson::PreInit() {
  sModelCount = 0;
  for (ViewState& v : sView) v = ViewState{};
  for (FirstPersonCameraManager& c : sCamera) c = FirstPersonCameraManager{};
  for (auto& r : sRenderable) r.reset();
}

// A missing animation resource is no reason to stop: the view models are still built, with a null
// skeleton and null animations.
void FirstPerson::Init() {
  if (!FirstPersonHooks::Enabled()) return;
  const VuvAnimation* resource = VuvAnimation::Find(kAnimationResource);
  ZephyrAnimBank* bank = resource ? resource->GetBank() : nullptr;
  if (bank == nullptr) VEK_WARN("There is no first-person animation \"human_animation_fp\".");
  for (int i = 0; i < FirstPersonRenderable::kAnimationCount; ++i) {
    sAnim[i] = bank ? bank->Find(VekTEMPHash(FirstPersonRenderable::kAnimationNames[i])) : nullptr;
  }
  ZephyrSkeletonShared* skeleton = resource ? resource->GetSkeleton() : nullptr;
  // A manager that reports 0 cameras still gives one view model, and one that reports 4 gives two,
  // the size of sRenderable.
  const int views = std::clamp(CameraManager::Instance().GetNumCameras(), 1, kViews);
  for (int view = 0; view < views; ++view) {
    sRenderable[view] = std::make_unique<FirstPersonRenderable>(view, skeleton, sAnim);
  }
}

namespace {

// Switches a view model off, with the view's screen transition when it was on; the vehicle it
// showed forgets the player that looked out of it.
void SwitchOff(unsigned int view, FirstPersonRenderable& renderable, bool transition) {
  if (transition && FirstPersonHooks::startTransition) {
    FirstPersonHooks::startTransition(int(view), 1);
  }
  // The unit is fetched and told before the view model is deactivated, while the model still
  // counts as showing it.
  FirstPersonHooks::ViewLeftUnit(renderable.GetLiveControllable());
  renderable.Deactivate();
}

}  // namespace

// A view is switched off before its view model is destroyed, because SwitchOff reaches the unit
// through that model. When no world is displayed, the transition and the message to the unit are
// left out and only the state is cleared.
void FirstPerson::Deinit() {
  for (unsigned int view = 0; view < unsigned(kViews); ++view) {
    if (sRenderable[view] && CameraHooks::DisplayingWorld()) {
      SwitchOff(view, *sRenderable[view], sRenderable[view]->IsActive());
    }
    sRenderable[view].reset();
    sView[view].active = false;
    sView[view].model = nullptr;
    sCamera[view].Stop();
  }
  std::fill(std::begin(sAnim), std::end(sAnim), nullptr);
}

void FirstPerson::Activate(unsigned int view, bool on) {
  // Without first person there is no view to switch.
  if (!ValidView(view) || !CameraHooks::DisplayingWorld() || !FirstPersonHooks::Enabled()) return;
  sView[view].active = on;
  if (FirstPersonRenderable* r = sRenderable[view].get()) {
    // Read before the switch changes it. Repeating the present state starts no transition, but the
    // view model is still activated or deactivated again.
    const bool transition = on != r->IsActive();
    if (on) {
      if (transition && FirstPersonHooks::startTransition) {
        FirstPersonHooks::startTransition(int(view), 1);
      }
      r->Activate(255);
    } else {
      SwitchOff(view, *r, transition);
    }
  }
  if (on) sCamera[view].Stop();
}

// A bad or unreadable name costs a warning and the loop goes on with the next. "hands;a" reads
// "FPM/hands.lvl", and "hands;b" asks for the same file once more.
void FirstPerson::InitPlatform() {
  for (int i = 0; i < sModelCount; ++i) {
    const std::string name = sModelName[i];
    const size_t semicolon = name.find(';');
    if (semicolon == std::string::npos) {
      VEK_WARN("The first-person model \"%s\" names no file and model (\"file;model\").",
               name.c_str());
      continue;
    }
    const std::string file = name.substr(0, semicolon);
    // The name comes from class properties, add-ons' too: it must stay in the level folder.
    if (file.empty() || file.find(':') != std::string::npos ||
        !VekPath::IsContained(file.c_str(), "first-person model file")) {
      VEK_WARN("The first-person model file \"%s\" is refused.", file.c_str());
      continue;
    }
    const std::string path = "FPM/" + file + ".lvl";
    if (!FirstPersonHooks::ReadDataFile(path.c_str())) {
      VEK_WARN("The first-person model file \"%s\" could not be read.", path.c_str());
    }
  }
}

// For "hands;arms" the model is looked up by the hash of "arms" when exact is true and of ";arms"
// when it is false.
VuvModel* FirstPerson::LoadDynamicModel(const char* name, bool exact) {
  const char* semicolon = name ? std::strchr(name, ';') : nullptr;
  if (semicolon == nullptr) return nullptr;
  return VuvModel::Find(VekHash(exact ? semicolon + 1 : semicolon).Get());
}

bool FirstPerson::IsActive(unsigned int view) { return ValidView(view) && sView[view].active; }

// The model is looked up only when the wanted id differs from the stored one, whereas the unit and
// its aimer go to the view model on each call.
void FirstPerson::Update(unsigned int view, int objectType, int id, Controllable* controllable,
                         Aimer* aimer) {
  if (!ValidView(view) || !CameraHooks::DisplayingWorld()) return;
  ViewState& v = sView[view];
  FirstPersonRenderable* r = sRenderable[view].get();
  // With two views on screen the model is never changed.
  if (id != v.modelId && CameraManager::Instance().GetNumCameras() <= 1) {
    if (id < 0 || id >= sModelCount) {
      // An id outside the table, say 40 with 3 names registered, is stored as kNoModel, so it
      // differs again next time and this branch repeats. -1 is stored as itself and settles.
      v.modelId = id == -1 ? -1 : kNoModel;
      v.model = nullptr;
      if (r) r->SetModelFlags(false, false);
    } else if (VuvModel* model = LoadDynamicModel(sModelName[id], true)) {
      v.model = model;
      v.modelId = id;
      if (r) r->SetModelFlags(r->IsModelReady(), false);
    } else {
      // Not loaded (yet): the next update looks again.
      v.model = nullptr;
      // Leaving modelId unchanged is what makes the search repeat.
      if (r) r->SetModelFlags(false, true);
    }
  }
  v.kind = objectType;
  if (r == nullptr) return;
  // Both cockpit kinds share UpdateCockpit, so the view kind is set first to tell them apart. A
  // kind not listed here is recorded in v.kind but reaches no view model.
  switch (objectType) {
    case kSoldier: r->UpdateSoldier(v.model, controllable, aimer); break;
    case kCockpit:
      r->SetViewKind(FirstPersonRenderable::kCockpit);
      r->UpdateCockpit(v.model, controllable, aimer);
      break;
    case kGorvak: r->UpdateGorvak(v.model, controllable, aimer); break;
    case kHoverCockpit:
      r->SetViewKind(FirstPersonRenderable::kHoverCockpit);
      r->UpdateCockpit(v.model, controllable, aimer);
      break;
    default: break;
  }
}

// The path changes the matrix in place, so the saved copy and the view model both get the camera
// with its offset. When the last condition fails, placing the view model is left to a separate
// call of UpdateAimer.
void FirstPerson::UpdateCamera(unsigned int view, VekMatrix& camera) {
  if (!ValidView(view)) return;
  sCamera[view].Update(camera, CameraHooks::MissionDeltaTime());
  sCamMatrix = camera;
  // Without frame lock a network game places the view model from the interpolated camera.
  if (!CameraHooks::NetworkPlay() || CameraHooks::FrameLocked()) UpdateAimer(view, camera);
}

// Goes by the view model's own kind, not by the one in sView, which may hold a value that was
// never passed on.
void FirstPerson::UpdateAimer(unsigned int view, const VekMatrix& camera) {
  FirstPersonRenderable* r = ValidView(view) ? sRenderable[view].get() : nullptr;
  if (r == nullptr) return;
  switch (r->GetViewKind()) {
    case FirstPersonRenderable::kSoldier: r->UpdateSoldierAimer(camera); break;
    case FirstPersonRenderable::kGorvak: r->UpdateGorvakAimer(camera); break;
    case FirstPersonRenderable::kCockpit:
    case FirstPersonRenderable::kHoverCockpit: r->UpdateCockpitAimer(camera); break;
    default: break;
  }
}

void FirstPerson::SetSoldierState(unsigned int view, int state) {
  if (!ValidView(view)) return;
  sView[view].soldierState = state;
  if (sRenderable[view]) sRenderable[view]->SetSoldierState(state);
}

const VuvModel* FirstPerson::GetModel(unsigned int view) {
  return ValidView(view) ? sView[view].model : nullptr;
}
FirstPersonRenderable* FirstPerson::GetRenderable(unsigned int view) {
  return ValidView(view) ? sRenderable[view].get() : nullptr;
}
ZephyrAnim* FirstPerson::GetAnimation(int index) {
  return index >= 0 && index < FirstPersonRenderable::kAnimationCount ? sAnim[index] : nullptr;
}

// The search comes before the test for a full table, so a match still returns its id when all 32
// rows are taken. Names are compared over 63 characters, as many as a row stores: two that differ
// only after that share an id. Null counts as the empty name.
int FirstPerson::AddGeometry(const char* name) {
  if (name == nullptr) name = "";
  for (int i = 0; i < sModelCount; ++i) {
    if (strncasecmp(sModelName[i], name, kMaxNameLength) == 0) return i;
  }
  if (sModelCount >= kMaxGeometry) return -1;
  char* slot = sModelName[sModelCount];
  int n = 0;
  for (; n < kMaxNameLength && name[n] != '\0'; ++n) slot[n] = name[n] == '\\' ? '/' : name[n];
  // n is at most 63 here, the last index of the row, so the zero fits.
  slot[n] = '\0';
  return sModelCount++;
}

int FirstPerson::GetGeometryCount() { return sModelCount; }
const char* FirstPerson::GetGeometryName(int id) {
  return id >= 0 && id < sModelCount ? sModelName[id] : nullptr;
}
int FirstPerson::GetModelId(unsigned int view) {
  return ValidView(view) ? sView[view].modelId : kNoModel;
}
int FirstPerson::GetViewKind(unsigned int view) { return ValidView(view) ? sView[view].kind : -1; }
int FirstPerson::GetSoldierState(unsigned int view) {
  return ValidView(view) ? sView[view].soldierState : 0;
}

namespace {

bool Finite(const VekVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// The stored path is cleared first and filled only after every key in use has passed, so a refusal
// leaves an empty path, neither the former one nor half of the new. Null just clears it.
void FirstPerson::SetPath(Path path, const CamPathInfo* info) {
  if (path < 0 || path >= kPathCount) return;
  CamPathInfo& stored = sPaths[path];
  stored = CamPathInfo{};
  if (info == nullptr) return;
  // Keeps both loops inside the arrays: a size of -1 becomes 0, an empty path, and one above
  // kMaxKeys is cut to it.
  const int count = std::clamp<int>(info->Size, 0, CamPathInfo::kMaxKeys);
  // The script's numbers move the camera: one that is no number, or endless, would leave the
  // view's matrix without a place for as long as the path runs, or for good (a segment of
  // endless time never ends); a time below 0 is no length of a segment.
  for (int i = 0; i < count; ++i) {
    if (!Finite(info->Vec[i]) || !Finite(info->Slope[i]) || !Finite(info->Ore[i]) ||
        !Finite(info->RSlope[i]) || !std::isfinite(info->Time[i]) || info->Time[i] < 0.0f) {
      VEK_WARN("first-person camera path %d refused: key %d holds no finite position, slope, "
               "orientation or time of 0 or more",
               int(path), i + 1);
      return;
    }
  }
  stored.Size = count;
  for (int i = 0; i < count; ++i) {
    stored.Vec[i] = info->Vec[i];
    stored.Slope[i] = info->Slope[i];
    stored.Ore[i] = info->Ore[i];
    stored.RSlope[i] = info->RSlope[i];
    stored.Time[i] = info->Time[i];
  }
}

// SetCameraPath returns the sum of the key times, which is passed to DropHands: keys of 0.2 and
// 0.3 s give 0.5. An empty path returns 0 and does not interrupt a running one. The path index is
// not checked, since the callers below pass constants.
void FirstPerson::Play(unsigned int view, Path path, bool clearBob, bool dropHands) {
  if (!ValidView(view)) return;
  if (clearBob) sCamera[view].ClearBobAndFade();
  const float time = sCamera[view].SetCameraPath(sPaths[path]);
  if (dropHands && sRenderable[view]) sRenderable[view]->DropHands(time);
}

// Rolls and landing leave the bob and fade flags to SetCameraPath, while posture changes clear
// them first. StandToProne, CrouchToStand and Land do not touch the hands.
void FirstPerson::RollLeft(unsigned int view) { Play(view, kRollLeft, false, true); }
void FirstPerson::RollRight(unsigned int view) { Play(view, kRollRight, false, true); }
void FirstPerson::CrouchToProne(unsigned int view) { Play(view, kCrouchToProne, true, true); }
void FirstPerson::StandToProne(unsigned int view) { Play(view, kStandToProne, true, false); }
void FirstPerson::ProneToStand(unsigned int view) { Play(view, kProneToStand, true, true); }
void FirstPerson::CrouchToStand(unsigned int view) { Play(view, kCrouchToStand, true, false); }
void FirstPerson::Land(unsigned int view) { Play(view, kLand, false, false); }

// A reference needs an object even for an invalid view, so changes made through it then act on
// view 0's player.
FirstPersonCameraManager& FirstPerson::GetCameraManager(unsigned int view) {
  return sCamera[ValidView(view) ? view : 0];
}

// Identity until the first UpdateCamera. The reference follows later updates of either view, so a
// caller that needs the present value has to copy it.
const VekMatrix& FirstPerson::GetCameraMatrix() { return sCamMatrix; }
