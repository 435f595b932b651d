/*
 * Flies a free camera from a player's inputs and adds debugging aids around it. Update changes the
 * speed factors, then the two angles, then the position, and uses the resulting view matrix for
 * the collision display and the test light; SetupCamera later hands a matrix built the same way to
 * the renderer. The position lives in mMatrix, while the view's orientation is rebuilt from mPitch
 * and mYaw. Console commands, registered by a static object, flip the shared switches that these
 * methods read, and also change the lens of view 0.
 */
#include "view/FreeCamera.h"

#include <cstdio>

#include "core/VekMath.h"
#include "core/VekNumberText.h"
#include "core/VekSphere.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "render/VuvCamera.h"
#include "render/VuvDebug.h"
#include "render/VuvLight.h"
#include "render/VuvOmniLight.h"
#include "render/VuvRenderer.h"
#include "view/CameraManager.h"

bool FreeCamera::sStop = false;
bool FreeCamera::sInvertAxis = false;
bool FreeCamera::sQuakeControl = false;

namespace {

// Its constructor runs during static initialisation. The FreeCamera flags it refers to are set
// from constants, which happens earlier, so it does not matter that two of them are defined
// further down.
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
    VuvCommandConsole::AddVariable("rendercollision", MultiVar::Of(&FreeCamera::sRenderCollision));
    VuvCommandConsole::AddVariable("debugmenu.rendercollision",
                                   MultiVar::Of(&FreeCamera::sRenderCollision));
    VuvCommandConsole::AddVariable("rendersphere", MultiVar::Of(&FreeCamera::sRenderSphere));
    // View 0's lens and range.
    VuvCommandConsole::AddCommand("nearplane", [](VuvConsoleOutput* c, uint32_t, const char* a) {
      VuvCamera& camera = ViewCamera();
      float value = 0.0f;
      // When no number can be read the lens stays as it is and the command just prints the present
      // value. The other lens commands work the same way.
      if (vek_text::SetFloat(a, value)) {
        camera.SetPerspective(value, camera.GetFar(), camera.GetFOV(), AspectRatio());
      }
      if (c) c->Printf("NearPlane: %f", camera.GetNear());
      return 0;
    });
    VuvCommandConsole::AddCommand("aspectratio", [](VuvConsoleOutput* c, uint32_t, const char* a) {
      VuvCamera& camera = ViewCamera();
      float value = 0.0f;
      if (vek_text::SetFloat(a, value)) {
        sAspectRatio = value;
        camera.SetPerspective(camera.GetNear(), camera.GetFar(), camera.GetFOV(), sAspectRatio);
      }
      if (c) c->Printf("AspectRatio: %f", AspectRatio());
      return 0;
    });
    VuvCommandConsole::AddCommand("fov", [](VuvConsoleOutput* c, uint32_t, const char* a) {
      VuvCamera& camera = ViewCamera();
      float degrees = 0.0f;
      if (vek_text::SetFloat(a, degrees)) {
        // The console speaks degrees and the camera radians: 90 x 0.017453292 is about 1.5708.
        camera.SetPerspective(camera.GetNear(), camera.GetFar(), degrees * 0.017453292f,
                              ScreenRatio());
      }
      if (c) c->Printf("FOV: %f", camera.GetFOV() * 57.2957763671875f);
      return 0;
    });
    VuvCommandConsole::AddCommand("setviewrange", [](VuvConsoleOutput* c, uint32_t, const char* a) {
      VuvCamera& camera = ViewCamera();
      float value = 0.0f;
      if (vek_text::SetFloat(a, value)) {
        float nearDist = 0.0f, farDist = 0.0f, width = 0.0f, height = 0.0f;
        // Reads the whole frustum first, because SetFrustum takes all four values and only the far
        // distance is to change.
        camera.GetFrustum(nearDist, farDist, width, height);
        camera.SetFrustum(nearDist, value, width, height);
      }
      if (c) c->Printf("ViewRange: %f", camera.GetFar());
      return 0;
    });
    VuvCommandConsole::AddCommand("freecamlight", [](VuvConsoleOutput*, uint32_t, const char* a) {
      if (a == nullptr) return 0;
      // Starts at 0, so the light goes on only when a nonzero number is read.
      int on = 0;
      vek_text::SetInt(a, on);
      FreeCamera::SetTestLight(on != 0);
      return 0;
    });
  }

  // View 0's renderer camera (the views' cameras belong to the camera manager).
  static VuvCamera& ViewCamera() {
    // The manager gives out a const reference, and the cast lets the console commands change that
    // very camera and not a copy.
    return const_cast<VuvCamera&>(CameraManager::Instance().GetViewCamera(0));
  }
  static float ScreenRatio() {
    const float ratio = VuvRenderer::GetScreenAspectRatio();
    // Keeps a ratio of zero, as before a screen size is known, out of SetPerspective.
    return ratio > 0.0f ? ratio : CameraManager::kAspect;
  }
  // The console's aspect ratio: the screen's until "aspectratio" sets one.
  static float AspectRatio() { return sAspectRatio > 0.0f ? sAspectRatio : ScreenRatio(); }
  // Zero means that no ratio has been set from the console.
  static inline float sAspectRatio = 0.0f;
} sFreeCameraCommands;

// The console's keys (keyboard codes) of the three switches.
const VuvCommandConsole sStopKey(40, "FreeCameraStop");          // apostrophe
const VuvCommandConsole sInvertAxisKey(23, "FreeCameraInvertAxis");  // I
const VuvCommandConsole sQuakeModeKey(16, "FreeCameraQuakeMode");    // Q

// The test light of "freecamlight" and the exact colours it darkened.
VuvOmniLight* sTestLight = nullptr;
VuvColor sSavedSun, sSavedAmbient;

// A quarter of each byte, rounded down.
VuvColor Quarter(const VuvColor& c) {
  // A full 255 gives 63.75 and is cut to 63. Values below 4 become 0, which is why SetTestLight
  // saves the originals.
  const auto q = [](uint8_t v) { return static_cast<uint8_t>(float(v) / 255.0f * 0.25f * 255.0f); };
  return VuvColor(q(c.r), q(c.g), q(c.b), q(c.a));
}

}  // namespace

bool FreeCamera::sRenderCollision = false;
bool FreeCamera::sRenderSphere = false;

void FreeCamera::SetTestLight(bool on) {
  // Switching on twice does nothing the second time; otherwise the darkened colours would be saved
  // as the originals and the real ones lost.
  if (on && sTestLight == nullptr) {
    sTestLight = new VuvOmniLight(VekSphere({0.0f, 0.0f, 0.0f}, 30.0f), VuvColor::MAGENTA);
    sTestLight->Activate();
    // The colours are kept exactly: scaling the quarter back up would not restore them.
    sSavedSun = VuvLight::_colorSunlight;
    sSavedAmbient = VuvLight::_colorAmbient;
    VuvLight::SetSunlightColor(Quarter(sSavedSun));
    VuvLight::SetAmbientColor(Quarter(sSavedAmbient));
  } else if (!on && sTestLight != nullptr) {
    sTestLight->Deactivate();
    delete sTestLight;
    sTestLight = nullptr;
    VuvLight::SetSunlightColor(sSavedSun);
    VuvLight::SetAmbientColor(sSavedAmbient);
  }
}

bool FreeCamera::HasTestLight() { return sTestLight != nullptr; }
const VuvOmniLight* FreeCamera::GetTestLight() { return sTestLight; }

void FreeCamera::PlaceTestLight(const VekMatrix& view) {
  if (sTestLight == nullptr) return;
  const VekVector3& eye = view.GetTranslation();
  const VekVector3 z = view.GetZAxis();
  // The view looks along minus Z. The ray returns the part of its length that is free, 1 when
  // nothing is hit.
  const float f = CameraHooks::RayHit(eye, eye - z * kLightDistance, nullptr);
  // Pulls the light back from the surface towards the eye, so that it shines on the surface and
  // does not sit in it.
  const VekVector3 at = eye - z * (kLightDistance * f - kLightDistanceFromSurface);
  sTestLight->SetPosition(at);
  VuvDebug::DrawSphere(at, 0.1f, VuvColor::YELLOW);
}

void FreeCamera::RenderCollisionView(const VekMatrix& view) const {
  if (!sRenderCollision && !sRenderSphere) return;
  const VekVector3& eye = view.GetTranslation();
  const VekVector3 z = view.GetZAxis();
  VekVector3 normal{0.0f, 1.0f, 0.0f};
  bool object = false;
  // Without the hook this counts as no hit: the marker stands at full range with the normal
  // pointing up.
  const float f = CameraHooks::collisionView
                      ? CameraHooks::collisionView(eye, -z, kCollisionViewLength, sRenderCollision,
                                                   sRenderSphere, normal, object)
                      : 1.0f;
  const VekVector3 hit = eye - z * (kCollisionViewLength * f);
  const VuvColor colour = object ? VuvColor::YELLOW : VuvColor(255, 0, 0, 255);
  // The normal, and four short spokes out of the surface round it.
  const VekVector3 b = Normalize(CrossProduct(normal, CrossProduct(normal, z + view.GetXAxis())));
  const VekVector3 a = Normalize(CrossProduct(normal, b));
  // The spoke tips float half a unit above the surface, so they are not hidden in it.
  const VekVector3 out = hit + normal * 0.5f;
  VuvDebug::DrawLine3D(hit, hit + normal * 2.0f, colour);
  for (const VekVector3& spoke : {a, -a, b, -b}) VuvDebug::DrawLine3D(hit, out + spoke, colour);
  VuvDebug::Printf("CamPos(%.2f, %.2f, %.2f)\n", double(eye.x), double(eye.y), double(eye.z));
  if (f < 1.0f) {
    VuvDebug::Printf("HitPos(%.2f, %.2f, %.2f)\nDist = %.2f\n", double(hit.x), double(hit.y), double(hit.z),
                     double(kCollisionViewLength * f));
  }
}

// Only the position is copied into mMatrix. The orientation is kept as two angles read from the Z
// axis, so a roll is dropped.
void FreeCamera::SetMatrix(const VekMatrix& matrix) {
  mMatrix.SetTranslation(matrix.GetTranslation());
  const VekVector3& z = matrix.GetZAxis();
  mPitch = VekMath::Atan2(z.y, 1.0f);
  mYaw = VekMath::Atan2(z.x, z.z);
}

// Pitch is applied before yaw, so the camera turns about the upright axis and the horizon stays
// level. Inverting acts here and not on mPitch, so flipping the switch mirrors the present tilt at
// once.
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
    // The latch remembers that the button is down, so holding it for many frames still changes the
    // factor once, on release.
    if (inputs.speed[i] >= kPressed) {
      mLatch[i] = true;
    } else if (mLatch[i]) {
      mLatch[i] = false;
      float& factor = (i % 2 == 0) ? mMoveFactor : mTurnFactor;
      // Even entries change moving, odd ones turning. As 1.25 x 0.8 = 1, one slower press undoes
      // one faster press.
      factor *= kFactor[i];
    }
  }
}

void FreeCamera::UpdateTranslation(const FreeCameraInputs& inputs, float s) {
  const float x = kMoveScale * inputs.strafe;
  const float z = kMoveScale * inputs.throttle;
  float y = 0.0f;
  // The height buttons count only outside Quake mode; pressed together they cancel out.
  if (!sQuakeControl) {
    if (inputs.up >= kPressed) y += kHeightScale;
    if (inputs.down >= kPressed) y -= kHeightScale;
  }
  VekVector3 move;
  if (sQuakeControl) {
    move = mMatrix.ApplyRotation(VekVector3{x, 0.0f, -z});
  } else {
    VekMatrix turn;
    // Turns by yaw alone, so looking up or down does not change the height when moving forward.
    // Throttle goes in as minus Z, the way the camera looks.
    turn.SetRotateY(mYaw);
    move = turn.ApplyRotation(VekVector3{x, y, -z});
  }
  mMatrix.Translate(move * (mMoveFactor * s));
}

void FreeCamera::Update(float) {
  FreeCameraInputs inputs;
  // Without inputs for this view nothing is updated or drawn, and mVelocity keeps its last value.
  if (!CameraHooks::FreeCameraInputsOf(mView, inputs)) return;
  const float s = CameraHooks::SystemDeltaTime();
  const VekVector3 old = mMatrix.GetTranslation();
  // Stopping freezes the steering but not the rest: the velocity falls to zero, and the collision
  // display and light still follow the view.
  if (!CameraHooks::GameOver() && !sStop) {
    UpdateControlSpeed(inputs);
    mYaw -= s * mTurnFactor * kTurnScale * inputs.mouseX;
    mPitch -= s * mTurnFactor * kTurnScale * inputs.mouseY;
    UpdateTranslation(inputs, s);
  }
  // The test keeps a frame of zero length from dividing by zero.
  if (s > 0.0f) mVelocity = (mMatrix.GetTranslation() - old) * (1.0f / s);
  const VekMatrix view = GetViewMatrix();
  RenderCollisionView(view);
  PlaceTestLight(view);
}

void FreeCamera::SetupCamera(VuvCamera* camera, float) {
  if (camera == nullptr) return;
  camera->SetMatrix(GetViewMatrix());
  // Sets the zoom outright, so that one left in the renderer camera does not carry over.
  camera->SetZoom(1.0f);
}

void FreeCamera::SetupIconVisibility(int view) { mManager->SetIconVisibility(view, 0); }
