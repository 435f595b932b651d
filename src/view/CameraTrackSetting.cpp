/*
 * Holds the chase-camera tuning of a followed object and turns it into a camera matrix. Values
 * arrive through SetProperty by hashed key, or live through console commands that edit the setting
 * of the object slot 0 follows. SetupCameraTrackMatrix reads them: it blends the rotation toward
 * the one AimRotation gives, places the camera point with it, shortens that point's distance from
 * a pivot by collision rays, then lags the move axis by axis. The setting keeps no camera state of
 * its own, so the caller must hand back the last matrix each time.
 */
#include "view/CameraTrackSetting.h"

#include <cmath>
#include <cstdio>

#include "core/VekMath.h"
#include "core/VekNumberText.h"
#include "core/VekQuaternion.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/Trackable.h"
#include "view/Tracker.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// All or nothing: with fewer than three numbers out keeps its old value, unlike VectorCommand,
// which fills the gaps with 0.
bool ReadVector(const char* value, VekVector3& out) {
  float v[3] = {0.0f, 0.0f, 0.0f};
  if (vek_text::ReadFloats(value, v, 3) != 3) return false;
  out = {v[0], v[1], v[2]};
  return true;
}

// "%f %f": one number sets both.
bool ReadPair(const char* value, float* pair) {
  float v[2] = {0.0f, 0.0f};
  const int read = vek_text::ReadFloats(value, v, 2);
  if (read < 1) return false;
  pair[0] = v[0];
  // "12 4" gives 12 for positive and 4 for non-positive movement; "12" gives 12 for both.
  pair[1] = read >= 2 ? v[1] : v[0];
  return true;
}

// The setting of the object player slot 0 follows: the tracking commands tune it live.
CameraTrackSetting* FollowedSetting() {
  const Tracker* record = Tracker::GetTracker(0);
  const Trackable* object = record ? record->GetFollowed() : nullptr;
  // The setting belongs to the object's class, which the console is allowed to change.
  return object ? const_cast<CameraTrackSetting*>(object->GetCameraTrackSettings()) : nullptr;
}

// "%f %f %f" with missing numbers 0.
int VectorCommand(VuvConsoleOutput* console, const char* args, const char* name,
                  VekVector3 CameraTrackSetting::*field) {
  CameraTrackSetting* setting = FollowedSetting();
  if (setting == nullptr) return 0;
  if (args != nullptr) {
    float v[3] = {0.0f, 0.0f, 0.0f};
    vek_text::ReadFloats(args, v, 3);
    setting->*field = {v[0], v[1], v[2]};
  }
  const VekVector3& value = setting->*field;
  if (console) console->Printf("%s: %f %f %f", name, value.x, value.y, value.z);
  return 0;
}

// first is the index of an axis's positive tension, so it must be 0, 2 or 4; the non-positive one
// sits right after it.
int TensionCommand(VuvConsoleOutput* console, const char* args, const char* name, int first) {
  CameraTrackSetting* setting = FollowedSetting();
  if (setting == nullptr) return 0;
  // A failed read leaves both tensions as they were, and the current pair is still printed.
  if (args != nullptr) ReadPair(args, &setting->tension[first]);
  if (console) {
    console->Printf("%s: %f %f", name, setting->tension[first], setting->tension[first + 1]);
  }
  return 0;
}

// The commands are registered by the constructor of the file-level object below, so AddCommand has
// to work during static initialisation, before other files' globals can be relied on.
struct TrackingCommands {
  TrackingCommands() {
    VuvCommandConsole::AddCommand(
        "eyepointoffset", [](VuvConsoleOutput* c, uint32_t, const char* a) {
          return VectorCommand(c, a, "EyePointOffset", &CameraTrackSetting::eyePointOffset);
        });
    VuvCommandConsole::AddCommand("trackcenter", [](VuvConsoleOutput* c, uint32_t, const char* a) {
      return VectorCommand(c, a, "TrackCenter", &CameraTrackSetting::trackCenter);
    });
    VuvCommandConsole::AddCommand("trackoffset", [](VuvConsoleOutput* c, uint32_t, const char* a) {
      return VectorCommand(c, a, "TrackOffset", &CameraTrackSetting::trackOffset);
    });
    VuvCommandConsole::AddCommand("movetension.x",
                                  [](VuvConsoleOutput* c, uint32_t, const char* a) {
                                    return TensionCommand(c, a, "MoveTensionX", 0);
                                  });
    VuvCommandConsole::AddCommand("movetension.y",
                                  [](VuvConsoleOutput* c, uint32_t, const char* a) {
                                    return TensionCommand(c, a, "MoveTensionY", 2);
                                  });
    VuvCommandConsole::AddCommand("movetension.z",
                                  [](VuvConsoleOutput* c, uint32_t, const char* a) {
                                    return TensionCommand(c, a, "MoveTensionZ", 4);
                                  });
    VuvCommandConsole::AddCommand("aimtension", [](VuvConsoleOutput* c, uint32_t, const char* a) {
      CameraTrackSetting* setting = FollowedSetting();
      if (setting == nullptr) return 0;
      float value = 0.0f;
      if (vek_text::SetFloat(a, value)) {
        setting->tension[CameraTrackSetting::kAimTension] = value;
      }
      if (c) c->Printf("AimTension: %f", setting->tension[CameraTrackSetting::kAimTension]);
      return 0;
    });
    VuvCommandConsole::AddCommand("tiltvalue", [](VuvConsoleOutput* c, uint32_t, const char* a) {
      CameraTrackSetting* setting = FollowedSetting();
      if (setting == nullptr) return 0;
      float degrees = 0.0f;
      if (vek_text::SetFloat(a, degrees)) {
        setting->tilt = degrees * 3.1415927f / 180.0f;
      }
      // Prints the tilt in effect, not the one stored: with two views, entering 10 prints about 4.
      if (c) c->Printf("TiltValue: %f", setting->GetCameraTiltValue() * 57.2957763671875f);
      return 0;
    });
    // Damage decides the host alone: the hook refuses on a network client.
    VuvCommandConsole::AddCommand("damageobject", [](VuvConsoleOutput* c, uint32_t, const char* a) {
      const Tracker* record = Tracker::GetTracker(0);
      Trackable* object = record ? record->GetFollowed() : nullptr;
      GameObject* body = object ? object->GetGameObject() : nullptr;
      if (body == nullptr || CameraHooks::damageObject == nullptr) return 0;
      float amount = 0.0f;
      // Without a number the hook is still called, with an amount of 0, so the command can report
      // health and shield.
      const bool hit = vek_text::SetFloat(a, amount);
      float health = 0.0f, shield = 0.0f;
      if (!CameraHooks::damageObject(body, hit ? amount : 0.0f, health, shield)) return 0;
      if (c) c->Printf("Health:%f Shield:%f", health, shield);
      return 0;
    });
  }
} sTrackingCommands;

}  // namespace

// The result tells whether the key was recognised, not whether the value could be read: a
// malformed value for a known key returns true and changes nothing.
bool CameraTrackSetting::SetProperty(uint32_t hash, const char* value) {
  if (value == nullptr) value = "";
  float number = 0.0f;
  switch (hash) {
    case kEyePointOffset:
      // The eye point also overwrites the track centre, so a separate track centre must be set
      // after it to last. The console command changes the eye point alone.
      if (ReadVector(value, eyePointOffset)) trackCenter = eyePointOffset;
      return true;
    case kTrackCenter:
      ReadVector(value, trackCenter);
      return true;
    case kTrackOffset:
      ReadVector(value, trackOffset);
      return true;
    case kMoveTensionX:
      ReadPair(value, &tension[0]);
      return true;
    case kMoveTensionY:
      ReadPair(value, &tension[2]);
      return true;
    case kMoveTensionZ:
      ReadPair(value, &tension[4]);
      return true;
    case kMoveTension:
      if (vek_text::SetFloat(value, number)) {
        // Stops before index 6, so the aim tension keeps its value.
        for (int i = 0; i < kAimTension; ++i) tension[i] = number;
      }
      return true;
    case kAimTensionKey:
      if (vek_text::SetFloat(value, number)) tension[kAimTension] = number;
      return true;
    case kTiltValue:
      if (vek_text::SetFloat(value, number)) tilt = number * kDegreesToRadians;
      return true;
    default:
      return false;
  }
}

float CameraTrackSetting::GetCameraTiltValue() const {
  return CameraManager::Instance().GetNumCameras() > 1 ? tilt * kTiltSplitScreenMultiplier : tilt;
}

bool CameraTrackSetting::AimRotation(const VekMatrix& object, const VekVector3& aim,
                                     VekQuaternion& rotation) const {
  const VekVector3 back = -aim;
  const VekVector3 side = CrossProduct(object.GetYAxis(), back);
  // Written as "not greater" so that a NaN fails too. The side vector vanishes when the aim is
  // parallel to the object's Y axis.
  if (!(SquaredLength(back) > 1e-12f) || !(SquaredLength(side) > 1e-12f)) return false;
  const VekVector3 z = Normalize(back);
  const VekVector3 x = Normalize(side);
  // Already of unit length, since z and x are perpendicular unit vectors.
  const VekVector3 y = CrossProduct(z, x);
  float sine = 0.0f, cosine = 1.0f;
  // A quaternion takes the sine and cosine of half the angle: a tilt of 0.2 uses -0.1.
  VekMath::SinCos(&sine, &cosine, -GetCameraTiltValue() * 0.5f);
  rotation = VekQuaternion(VekMatrix(x, y, z, VekVector3{0.0f, 0.0f, 0.0f})) *
             VekQuaternion(sine, 0.0f, 0.0f, cosine);
  return true;
}

void CameraTrackSetting::SetupCameraTrackMatrix(VekMatrix& camera, float t, const VekMatrix& object,
                                                const VekVector3& aim, float moveScale,
                                                float aimScale, const GameObject* ignore) const {
  const VekQuaternion q0(camera);
  const VekVector3 p0 = camera.GetTranslation();
  const VekVector3 target = object.ApplyTransform(trackCenter);
  // A camera never placed (no rotation yet) takes its place at once, like a long jump.
  const bool placed = std::fabs(SquaredLength(camera.GetXAxis()) - 1.0f) < 0.01f;
  // The squared limit of 6400 is 80 units, measured from the old camera position to the track
  // centre.
  const bool jumped = !placed || SquaredLength(target - p0) > kJumpDistanceSquared;

  // Starts as the current rotation, which therefore stays when AimRotation fails.
  VekQuaternion wanted(camera);
  AimRotation(object, aim, wanted);
  // The exponential is the share of the old rotation that remains: tension 30, scale 1 and a step
  // of 1/60 leave exp(-0.5), about 0.61. Two half steps leave the same share as one whole step.
  const VekQuaternion q =
      jumped ? wanted : Interpolate(wanted, q0, std::exp(-tension[kAimTension] * aimScale * t));
  const VekMatrix rotation(q, VekVector3{0.0f, 0.0f, 0.0f});

  // Uses the blended rotation, so the track offset swings round with the lagging aim.
  VekVector3 point = CalcCameraPoint(object, rotation);

  // Walls between the pivot and the camera pull it in at once; it moves back out slowly.
  const VekVector3 pivot = object.ApplyTransform(extra);
  // With the point on the pivot there is no direction to normalise.
  if (SquaredLength(point - pivot) > 0.0001f) {
    const VekVector3 d = Normalize(point - pivot);
    CameraManager& manager = CameraManager::Instance();
    const int view = manager.GetCurrentView();
    const float nearDist = manager.GetViewCamera(view).GetNear();
    // The rays end short of the camera by the near distance, which is added back afterwards. With
    // the point 6 from the pivot and a near distance of 0.5, a fraction of 0.5 gives 5.5 * 0.5 +
    // 0.5 = 3.25.
    const VekVector3 nearPoint = point - d * nearDist;
    const VekVector3 up = rotation.GetYAxis() * kCornerOffset;
    const VekVector3 right = rotation.GetXAxis() * kCornerOffset;
    // One central ray and four parallel ones at the corners of a square around it; the shortest
    // decides.
    const VekVector3 shifts[5] = {VekVector3{0.0f, 0.0f, 0.0f}, up + right, up - right, -up + right,
                                  -up - right};
    float fraction = 1.0f;
    for (const VekVector3& shift : shifts) {
      fraction = std::fmin(fraction, CameraHooks::RayHit(pivot + shift, nearPoint + shift, ignore));
    }
    fraction = manager.UpdateTrackDistance(view, fraction, t);
    point = pivot + (nearPoint - pivot) * fraction + d * nearDist;
  }

  // Lag: each local axis closes its share of the way by its tension.
  if (!jumped) {
    const VekVector3 move = point - p0;
    float local[3] = {DotProduct(move, rotation.GetXAxis()), DotProduct(move, rotation.GetYAxis()),
                      DotProduct(move, rotation.GetZAxis())};
    for (int k = 0; k < 3; ++k) {
      // Moving down by 2 gives local[1] = -2 and picks tension[3]; at tension 30, scale 1 and a
      // step of 1/60 it shrinks to about -0.79. A tension of 0 would freeze that direction.
      const float k_tension = local[k] > 0.0f ? tension[2 * k] : tension[2 * k + 1];
      local[k] *= 1.0f - std::exp(-t * moveScale * k_tension);
    }
    point = p0 + rotation.ApplyRotation(VekVector3{local[0], local[1], local[2]});
  }
  // Replaces the whole matrix, translation included, so the position has to be set after it.
  camera = rotation;
  camera.SetTranslation(point);
}
