#include "view/FreeCamera.h"

#include "core/VekMath.h"
#include "core/VuvCommandConsole.h"
#include "render/VuvCamera.h"
#include "view/CameraManager.h"

bool FreeCamera::sStop = false;
bool FreeCamera::sInvertAxis = false;
bool FreeCamera::sQuakeControl = false;

namespace {

struct FreeCameraCommands {
  FreeCameraCommands() {
    VuvCommandConsole::AddCommand("FreeCameraStop", [](VuvConsoleOutput*, uint32_t, const char*) {
      FreeCamera::sStop = !FreeCamera::sStop;
      return 0;
    });
    VuvCommandConsole::AddCommand("FreeCameraInvertAxis",
                                  [](VuvConsoleOutput*, uint32_t, const char*) {
                                    FreeCamera::sInvertAxis = !FreeCamera::sInvertAxis;
                                    return 0;
                                  });
    VuvCommandConsole::AddCommand("FreeCameraQuakeMode",
                                  [](VuvConsoleOutput*, uint32_t, const char*) {
                                    FreeCamera::sQuakeControl = !FreeCamera::sQuakeControl;
                                    return 0;
                                  });
  }
} sFreeCameraCommands;

}  // namespace

void FreeCamera::SetMatrix(const VekMatrix& matrix) {
  mMatrix.SetTranslation(matrix.GetTranslation());
  const VekVector3& z = matrix.GetZAxis();
  mPitch = VekMath::Atan2(z.y, 1.0f);
  mYaw = VekMath::Atan2(z.x, z.z);
}

VekMatrix FreeCamera::GetViewMatrix() const {
  VekMatrix pitch, yaw;
  pitch.SetRotateX(sInvertAxis ? -mPitch : mPitch);
  yaw.SetRotateY(mYaw);
  VekMatrix view = pitch * yaw;
  view.SetTranslation(mMatrix.GetTranslation());
  return view;
}

void FreeCamera::UpdateControlSpeed(const FreeCameraInputs& inputs) {
  // Faster move, faster turn, slower move, slower turn: each press acts once, when it ends.
  static constexpr float kFactor[4] = {1.25f, 1.25f, 0.8f, 0.8f};
  for (int i = 0; i < 4; ++i) {
    if (inputs.speed[i] >= kPressed) {
      mLatch[i] = true;
    } else if (mLatch[i]) {
      mLatch[i] = false;
      float& factor = (i % 2 == 0) ? mMoveFactor : mTurnFactor;
      factor *= kFactor[i];
    }
  }
}

void FreeCamera::UpdateTranslation(const FreeCameraInputs& inputs, float s) {
  const float x = kMoveScale * inputs.strafe;
  const float z = kMoveScale * inputs.throttle;
  float y = 0.0f;
  if (!sQuakeControl) {
    if (inputs.up >= kPressed) y += kHeightScale;
    if (inputs.down >= kPressed) y -= kHeightScale;
  }
  VekVector3 move;
  if (sQuakeControl) {
    move = mMatrix.ApplyRotation(VekVector3{x, 0.0f, -z});
  } else {
    VekMatrix turn;
    turn.SetRotateY(mYaw);
    move = turn.ApplyRotation(VekVector3{x, y, -z});
  }
  mMatrix.Translate(move * (mMoveFactor * s));
}

void FreeCamera::Update(float) {
  FreeCameraInputs inputs;
  if (!CameraHooks::FreeCameraInputsOf(mView, inputs)) return;
  const float s = CameraHooks::SystemDeltaTime();
  const VekVector3 old = mMatrix.GetTranslation();
  if (!CameraHooks::GameOver() && !sStop) {
    UpdateControlSpeed(inputs);
    mYaw -= s * mTurnFactor * kTurnScale * inputs.mouseX;
    mPitch -= s * mTurnFactor * kTurnScale * inputs.mouseY;
    UpdateTranslation(inputs, s);
  }
  if (s > 0.0f) mVelocity = (mMatrix.GetTranslation() - old) * (1.0f / s);
}

void FreeCamera::SetupCamera(VuvCamera* camera, float) {
  if (camera == nullptr) return;
  camera->SetMatrix(GetViewMatrix());
  camera->SetZoom(1.0f);
}

void FreeCamera::SetupIconVisibility(int view) { mManager->SetIconVisibility(view, 0); }
