#include "view/FirstPerson.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core/VekMatrix.h"
#include "core/VekNotBuilt.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"

namespace {

char sModelName[FirstPerson::kMaxGeometry][FirstPerson::kMaxNameLength + 1];
int sModelCount = 0;
FirstPersonCameraManager sCamera[FirstPerson::kViews];
CamPathInfo sPaths[FirstPerson::kPathCount];
VekMatrix sCamMatrix = gMatrixIdentity;

struct ViewState {
  bool active = false;
  int modelId = FirstPerson::kNoModel;
  int kind = -1;  // none until the first update
  int soldierState = 0;
};
ViewState sView[FirstPerson::kViews];

bool ValidView(unsigned int view) { return view < static_cast<unsigned int>(FirstPerson::kViews); }

}  // namespace

void FirstPerson::PreInit() {
  sModelCount = 0;
  for (ViewState& v : sView) v = ViewState{};
  for (FirstPersonCameraManager& c : sCamera) c = FirstPersonCameraManager{};
}

void FirstPerson::Init() {
  VEK_NOT_BUILT("FirstPerson::Init (view models and their animations)");
}

void FirstPerson::Deinit() {
  for (ViewState& v : sView) v.active = false;
  for (FirstPersonCameraManager& c : sCamera) c.Stop();
}

void FirstPerson::Activate(unsigned int view, bool on) {
  if (!ValidView(view) || !CameraHooks::DisplayingWorld()) return;
  sView[view].active = on;
  if (on) sCamera[view].Stop();
}

bool FirstPerson::IsActive(unsigned int view) { return ValidView(view) && sView[view].active; }

void FirstPerson::Update(unsigned int view, int objectType, int id, Controllable*, Aimer*) {
  if (!ValidView(view) || !CameraHooks::DisplayingWorld()) return;
  // With two views on screen the model is never changed.
  if (id != sView[view].modelId && CameraManager::Instance().GetNumCameras() <= 1) {
    sView[view].modelId = id >= 0 && id < sModelCount ? id : (id == -1 ? -1 : kNoModel);
  }
  sView[view].kind = objectType;
}

void FirstPerson::UpdateCamera(unsigned int view, VekMatrix& camera) {
  if (!ValidView(view)) return;
  sCamera[view].Update(camera, CameraHooks::MissionDeltaTime());
  sCamMatrix = camera;
  UpdateAimer(view, camera);
}

void FirstPerson::UpdateAimer(unsigned int, const VekMatrix&) {
  VEK_NOT_BUILT("FirstPerson::UpdateAimer (placing the view model)");
}

void FirstPerson::SetSoldierState(unsigned int view, int state) {
  if (ValidView(view)) sView[view].soldierState = state;
}

int FirstPerson::AddGeometry(const char* name) {
  if (name == nullptr) name = "";
  for (int i = 0; i < sModelCount; ++i) {
    if (strncasecmp(sModelName[i], name, kMaxNameLength) == 0) return i;
  }
  if (sModelCount >= kMaxGeometry) return -1;
  char* slot = sModelName[sModelCount];
  int n = 0;
  for (; n < kMaxNameLength && name[n] != '\0'; ++n) slot[n] = name[n] == '\\' ? '/' : name[n];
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

void FirstPerson::SetPath(Path path, const CamPathInfo* info) {
  if (path < 0 || path >= kPathCount) return;
  CamPathInfo& stored = sPaths[path];
  stored = CamPathInfo{};
  if (info == nullptr) return;
  const int count = std::clamp<int>(info->Size, 0, CamPathInfo::kMaxKeys);
  stored.Size = count;
  for (int i = 0; i < count; ++i) {
    stored.Vec[i] = info->Vec[i];
    stored.Slope[i] = info->Slope[i];
    stored.Ore[i] = info->Ore[i];
    stored.RSlope[i] = info->RSlope[i];
    stored.Time[i] = info->Time[i];
  }
}

void FirstPerson::Play(unsigned int view, Path path, bool clearBob) {
  if (!ValidView(view)) return;
  if (clearBob) sCamera[view].ClearBobAndFade();
  sCamera[view].SetCameraPath(sPaths[path]);
}

void FirstPerson::RollLeft(unsigned int view) { Play(view, kRollLeft, false); }
void FirstPerson::RollRight(unsigned int view) { Play(view, kRollRight, false); }
void FirstPerson::CrouchToProne(unsigned int view) { Play(view, kCrouchToProne, true); }
void FirstPerson::StandToProne(unsigned int view) { Play(view, kStandToProne, true); }
void FirstPerson::ProneToStand(unsigned int view) { Play(view, kProneToStand, true); }
void FirstPerson::CrouchToStand(unsigned int view) { Play(view, kCrouchToStand, true); }
void FirstPerson::Land(unsigned int view) { Play(view, kLand, false); }

FirstPersonCameraManager& FirstPerson::GetCameraManager(unsigned int view) {
  return sCamera[ValidView(view) ? view : 0];
}

const VekMatrix& FirstPerson::GetCameraMatrix() { return sCamMatrix; }
