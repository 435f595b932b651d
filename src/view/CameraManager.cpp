/*
 * Runs the cameras of up to two views and passes their results on to the renderer, the sound
 * listeners and whoever measures distances from a camera. In an update the active game camera of a
 * view moves first, then writes the view's renderer camera, and the listener and the recorded
 * matrices are taken from that. The active camera is a plain pointer to one of three game cameras
 * the view owns, and the mode tests compare that pointer. Create has to come before CreateClient,
 * which only moves the task to another list.
 */
#include "view/CameraManager.h"

#include <algorithm>
#include <cmath>

#include "core/VuvCommandConsole.h"
#include "core/VekRandom.h"
#include "render/SKRenderer.h"
#include "render/VuvDebug.h"
#include "render/VuvRenderer.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSpace.h"
#include "view/CameraHooks.h"
#include "view/CameraInterpolator.h"
#include "view/Trackable.h"
#include "view/Tracker.h"

bool CameraManager::gShowFlyerHeights = false;

namespace {

// The constructor of the object declared here registers the console variable during static
// initialisation and hands over the address of the flag.
struct CameraManagerConsole {
  CameraManagerConsole() {
    VuvCommandConsole::AddVariable("showflyerheights",
                                   MultiVar::Of(&CameraManager::gShowFlyerHeights));
  }
} sCameraManagerConsole;

}  // namespace

CameraManager& CameraManager::Instance() {
  // Never destroyed: objects that a camera follows may go away during the program's exit.
  static CameraManager* instance = new CameraManager();
  return *instance;
}

CameraManager::CameraManager() { Reset(); }

void CameraManager::Reset() {
  for (int v = 0; v < kMaxViews; ++v) {
    mTrackDistance[v] = 1.0f;
    mViewCameras[v] = VuvCamera();
    mViewCameras[v].SetMatrix(gMatrixIdentity);
    mViewCameras[v].SetPerspective(kNear, kFar, kFieldOfView, kAspect);
    mChase[v] = std::make_unique<ChaseCamera>(this, v);
    mFree[v] = std::make_unique<FreeCamera>(this, v);
    mDeath[v] = std::make_unique<DeathCamera>(this, v);
    // The active pointer owns nothing. The assignments above have just destroyed the previous
    // cameras, so it must be set again before anything uses the view.
    mActive[v] = mChase[v].get();
    mRendererView[v] = -1;
    mAspect[v] = kAspect;
    mIconFlags[v] = 0;
  }
  // Zero makes the SetNumCameras call in Create see a change even when the new state has as many
  // views as the last one.
  mNumCameras = 0;
  mActiveCameraCount = 0;
  for (int v = 0; v < kMaxViews; ++v) {
    // A listener is taken from the engine once and kept over later resets. A view that got none
    // asks again at the next reset.
    if (!mListener[v]) mListener[v] = Snd::EngineBase::GetFreeListener();
    SwitchListener(v, v == 0);
    // Set after the switch, because switching a listener off clears its space.
    if (mListener[v]) mListener[v]->space = &Snd::Space::smDefaultSpace;
  }
  mCurrentView = 0;
  mShotCount = 0;
  for (int i = 0; i < kMaxShots; ++i) {
    mShotRotation[i] = VekQuaternion(0.0f, 0.0f, 0.0f, 0.0f);
    mShotPosition[i] = {0.0f, 0.0f, 0.0f};
  }
}

void CameraManager::Create(int numCameras) {
  CameraManager& m = Instance();
  // The interpolator must not keep the old cameras.
  CameraInterpolator::Instance().Reset();
  m.Reset();
  // Until the first frame draws, the renderer's camera is view 0's: what reads it before then
  // (the effects' updates) sees this state's camera, not one of the state before.
  VuvRenderer::SetCamera(&m.mViewCameras[0]);
  m.SetNumCameras(numCameras);
  // The manager outlives the states, so a later Create can find its task still active.
  if (!m.IsThreadActive()) m.ActivateThread(1, kThreadFrame);
}

void CameraManager::CreateClient() {
  CameraManager& m = Instance();
  // The task has to leave its present list before it can join the turn list.
  m.DeactivateThread();
  m.ActivateThread(-99, kThreadTurn);
  CameraInterpolator& interpolator = CameraInterpolator::Instance();
  interpolator.Reset();
  interpolator.DeactivateThread();
  // With the frame locked to the turn there are no frames in between to blend, so the interpolator
  // stays without a task.
  if (!CameraHooks::FrameLocked()) interpolator.ActivateThread(0, kThreadFrame);
}

// Does nothing when the listener is missing or already in the wanted state, so it can be called
// for every view on each change.
void CameraManager::SwitchListener(int view, bool on) {
  Snd::Listener* l = mListener[view];
  if (!l || l->IsInUse() == on) return;
  if (on) {
    l->SetInUse(true);
    return;
  }
  l->SetInUse(false);
  l->flags |= Snd::ListenerBase::kSpaceChanged | Snd::ListenerBase::kReverbChanged;
  l->SetSpace(nullptr);
  l->SetI3DL2ReverbPreset(nullptr);
}

// Needs the view's renderer camera already set up for this update. The listener receives addresses
// of the manager's arrays, not copies, so these vectors must be members and keep their place.
void CameraManager::PlaceListener(int v) {
  Snd::Listener* l = mListener[v];
  if (!l) return;
  float push = 2.0f;
  bool haveUnit = false;
  bool haveObject = false;
  const bool scoped = CameraHooks::Scoped(v);
  GameCamera* active = mActive[v];
  const VekMatrix& M = mViewCameras[v].GetMatrix();
  mListenerPosition[v] = M.GetTranslation();
  if (active == mChase[v].get() && active->GetFollowed()) {
    Trackable* followed = active->GetFollowed();
    if (const GameObject* object = followed->GetGameObject()) {
      haveObject = haveUnit = true;
      mListenerVelocity[v] = CameraHooks::ObjectVelocity(object);
      mUnitPosition[v] = CameraHooks::ObjectMatrix(object).GetTranslation();
      // Through a scope the ear stays with the unit, while its orientation still comes from the
      // camera.
      if (scoped) mListenerPosition[v] = mUnitPosition[v];
    }
    // In first person (as the player's tracker record has it: the class's mode or the player's
    // wish) the centre speaker carries no peak; otherwise the player's option.
    const Tracker* record = followed->GetTracker();
    const bool firstPerson = record != nullptr && record->IsFirstPerson();
    if (firstPerson) push = 7.0f;
    Snd::Engine::SetCentrePeakMode(!firstPerson && CameraHooks::CentreSpeakerOption());
  }
  // Without a followed object the pointer goes to the null vector, so the velocity of an earlier
  // unit is not heard on.
  l->velocity = haveObject ? &mListenerVelocity[v] : &Snd::Globals::smNullVector;
  // Cameras look down -Z: the ear sits behind the camera (or the scoped unit).
  mListenerPosition[v] += M.GetZAxis() * push;
  mListenerFront[v] = M.GetZAxis();
  mListenerUp[v] = M.GetYAxis();
  l->position = &mListenerPosition[v];
  // With a unit this is the unit's own position without the push. Otherwise it is the pushed ear.
  // A camera at (0, 5, 10) with Z axis (0, 0, 1) puts the ear at (0, 5, 12), or at (0, 5, 17) in
  // first person.
  l->spacePosition = haveUnit ? &mUnitPosition[v] : &mListenerPosition[v];
  l->front = &mListenerFront[v];
  l->up = &mListenerUp[v];
  l->right = CrossProduct(mListenerUp[v], mListenerFront[v]);
}

void CameraManager::SetNumCameras(int count) {
  if (count == mNumCameras) return;
  // View 0 keeps its listener when the count is zero or less, so there is still an ear without any
  // view.
  for (int v = 0; v < kMaxViews; ++v) SwitchListener(v, v < count || (count <= 0 && v == 0));
  // Runs over the old count, so the renderer views must be removed before mNumCameras is
  // overwritten.
  for (int v = 0; v < mNumCameras && v < kMaxViews; ++v) {
    if (mRendererView[v] >= 0) SKRenderer::RemoveView(static_cast<uint32_t>(mRendererView[v]));
    mRendererView[v] = -1;
  }
  mNumCameras = count;
  const float ratio = VuvRenderer::GetScreenAspectRatio() > 0.0f
                          ? VuvRenderer::GetScreenAspectRatio()
                          : kAspect;
  // Registers one view with its lens. When the renderer has no room the index becomes -1, which
  // the other methods read as not registered.
  const auto add = [&](int v, VuvRenderer::VuvViewport viewport, float aspect) {
    mAspect[v] = aspect;
    mViewCameras[v].SetPerspective(kNear, kFar, kFieldOfView, aspect);
    const uint32_t index = SKRenderer::AddView(viewport, &mViewCameras[v]);
    mRendererView[v] = index == SKRenderer::kNoView ? -1 : static_cast<int>(index);
    // The mission turns the scenes on when it starts.
    if (mRendererView[v] >= 0) SKRenderer::SetSceneEnable(index, mSceneEnabled);
  };
  if (count == 1) {
    add(0, {0.0f, 0.0f, 1.0f, 1.0f}, ratio);
  } else if (count == 2) {
    // Each half keeps the full horizontal field of view.
    add(0, {0.0f, 0.0f, 1.0f, 0.5f}, 0.5f * ratio);
    // With a screen ratio of 0.75 both halves get a height/width of 0.375.
    add(1, {0.0f, 0.5f, 1.0f, 0.5f}, 0.5f * ratio);
  }
}

void CameraManager::EnableScene(bool enable) {
  // Remembered for views that are registered later, which take this state in SetNumCameras.
  mSceneEnabled = enable;
  for (int v = 0; v < kMaxViews; ++v) {
    if (mRendererView[v] >= 0) SKRenderer::SetSceneEnable(uint32_t(mRendererView[v]), enable);
  }
}

int CameraManager::GetCameraIdForView(unsigned int rendererView) const {
  // The test for a registered view must come first: -1 cast to unsigned is 4294967295, and an
  // index of that value would otherwise match view 1.
  if (mRendererView[1] >= 0 && rendererView == static_cast<unsigned int>(mRendererView[1])) {
    return 1;
  }
  return 0;
}

bool CameraManager::IsFreeLook(int view) const {
  return Valid(view) && mActive[view] == mFree[view].get();
}
bool CameraManager::IsChaseMode(int view) const {
  return Valid(view) && mActive[view] == mChase[view].get();
}
bool CameraManager::IsDeathMode(int view) const {
  return Valid(view) && mActive[view] == mDeath[view].get();
}

void CameraManager::FreeLook(int view) {
  if (!Valid(view)) return;
  // The free camera starts at the chase camera's place, also when the death camera was the active
  // one.
  mFree[view]->SetMatrix(mChase[view]->GetMatrix());
  mActive[view] = mFree[view].get();
}

void CameraManager::ChaseMode(int view) {
  if (Valid(view)) mActive[view] = mChase[view].get();
}

void CameraManager::Chase(Trackable* object, int view) {
  if (!Valid(view)) return;
  // Compared before SetOwner replaces the followed object. A new object starts with the camera
  // fully out, while a repeated call for the same one keeps the pull-in.
  if (mChase[view]->GetFollowed() != object) mTrackDistance[view] = 1.0f;
  mChase[view]->SetOwner(object);
  // Only the death camera gives way here. An active free camera stays active, and the new object
  // shows once ChaseMode is called.
  if (IsDeathMode(view)) {
    mDeath[view]->SetFollowed(object);
    mActive[view] = mChase[view].get();
  }
}

void CameraManager::TrackDeath(Trackable* object, int view, Character* killer) {
  // This test also turns away views out of range and a second death while the first is still
  // showing.
  if (!IsChaseMode(view)) return;
  mDeath[view]->SetInfo(object, killer, mChase[view]->GetMatrix());
  mActive[view] = mDeath[view].get();
}

void CameraManager::ForgetTrackable(const Trackable* object) {
  if (object == nullptr) return;
  for (int v = 0; v < kMaxViews; ++v) {
    // Handles the object on display first. Chase(nullptr) also ends a death camera, and the two
    // tests below then clear the cameras that are not showing.
    if (ShownCamera(v).GetFollowed() == object) Chase(nullptr, v);
    // The chase camera must not keep a pointer to a destroyed object while another camera shows.
    if (mChase[v]->GetFollowed() == object) mChase[v]->SetOwner(nullptr);
    if (mDeath[v]->GetFollowed() == object) mDeath[v]->SetFollowed(nullptr);
  }
}

void CameraManager::ApplyShake(float magnitude, float duration) {
  mChase[0]->AddShake(magnitude, duration);
}

void CameraManager::ClearShake() { mChase[0]->ClearShake(); }

// Does not check the range: a view outside 0..1 would index past mChase, so callers test it first.
const GameCamera& CameraManager::ShownCamera(int view) const {
  return IsDeathMode(view) ? *mDeath[view] : static_cast<const GameCamera&>(*mChase[view]);
}

Trackable* CameraManager::GetFollowed(int view) const {
  if (!Valid(view) || view >= mNumCameras || mActive[view] == nullptr) return nullptr;
  return mActive[view]->GetFollowed();
}

Trackable* CameraManager::GetShownObject(int view) const {
  if (!Valid(view) || view >= mNumCameras) return nullptr;
  return ShownCamera(view).GetFollowed();
}

void CameraManager::EaseInViewOf(const GameObject* object) {
  for (int view = 0; view < GetNumCameras(); ++view) {
    const Trackable* shown = GetShownObject(view);
    if (shown != nullptr && shown->GetGameObject() == object) {
      GetChaseCamera(view).SetTimeSinceChange(0.0f);
      return;
    }
  }
}

void CameraManager::AddChaseCameraShot(const VekQuaternion& rotation, const VekVector3& position) {
  // A seventeenth shot is dropped and the stored sixteen stay as they are.
  if (mShotCount >= kMaxShots) return;
  mShotRotation[mShotCount] = rotation;
  mShotPosition[mShotCount] = position;
  ++mShotCount;
}

// Needs at least one stored shot, since std::clamp is undefined when the upper bound is below the
// lower, and both callers check that. With three shots, 7 selects shot 2 and -1 selects shot 0.
void CameraManager::ApplyShot(int view, int shot) {
  shot = std::clamp(shot, 0, mShotCount - 1);
  SetChaseCameraMatrix(view, VekMatrix(mShotRotation[shot], mShotPosition[shot]));
}

void CameraManager::SetChaseCameraShot(int view, int shot) {
  if (mShotCount > 0 && Valid(view)) ApplyShot(view, shot);
}

void CameraManager::SetChaseCameraRandomShot(int view) {
  // The count is tested before the modulo, which would otherwise divide by zero.
  if (mShotCount <= 0 || !Valid(view)) return;
  ApplyShot(view, static_cast<int>(VekRandom::_Global.GetUInt32() % uint32_t(mShotCount)));
}

void CameraManager::QuickSetupCameras() {
  for (int v = 0; v < mNumCameras && v < kMaxViews; ++v) {
    // Lets code called during the set-up ask GetCurrentView which view it works for. It goes back
    // to 0 after the loop.
    mCurrentView = v;
    mActive[v]->SetupCamera(&mViewCameras[v], 0.0f);
  }
  mCurrentView = 0;
  RecordActiveCameras();
}

void CameraManager::RecordActiveCameras() {
  // Starting from zero drops the second matrix when the views went from two to one.
  mActiveCameraCount = 0;
  for (int v = 0; v < mNumCameras && v < kMaxViews; ++v) {
    SetActiveCameraMatrix(v, mViewCameras[v].GetMatrix());
  }
}

bool CameraManager::Update(float t) {
  if (CameraHooks::rumbleRegionsUpdate != nullptr) CameraHooks::rumbleRegionsUpdate(t);
  for (int v = 0; v < mNumCameras && v < kMaxViews; ++v) {
    mCurrentView = v;
    GameCamera& active = *mActive[v];
    // The order matters: the game camera moves, then writes the renderer camera, and PlaceListener
    // reads the ear's place from that.
    active.Update(t);
    active.SetupCamera(&mViewCameras[v], t);
    active.SetupIconVisibility(v);
    // A zero frame time leaves the listener where it was.
    if (t != 0.0f) PlaceListener(v);
    // A unit followed by the chase camera may stand in trigger sound regions, and a local
    // player's in a rumble region.
    if (t == 0.0f || &active != mChase[v].get()) continue;
    const Trackable* followed = mChase[v]->GetFollowed();
    const GameObject* unit = followed != nullptr ? followed->GetGameObject() : nullptr;
    if (unit != nullptr && CameraHooks::triggerSounds != nullptr) {
      CameraHooks::triggerSounds(unit, CameraHooks::ObjectMatrix(unit).GetTranslation());
    }
    if (CameraHooks::checkForRumble == nullptr) continue;
    // A view without a local player gives -1, which must be caught before the cast to unsigned.
    const int player = CameraHooks::LocalIndex(v);
    if (!CameraHooks::HasBody(unit) || player < 0) continue;
    CameraHooks::checkForRumble(static_cast<unsigned int>(player),
                                CameraHooks::ObjectMatrix(unit).GetTranslation(), mChase[v].get(),
                                0.0f);
  }
  mCurrentView = 0;
  // Copies the matrices before the interpolator can blend view 0 in later frames, so distances are
  // measured from the turn's camera and not from the displayed one.
  RecordActiveCameras();
  // In network play the frames between turns show view 0 interpolated between turns.
  if (CameraHooks::NetworkPlay() && CameraHooks::LastLocalTurn()) {
    // Without views a null camera goes in, which empties the records.
    CameraInterpolator::Instance().Record(mNumCameras > 0 ? &mViewCameras[0] : nullptr,
                                          mActive[0]);
  }
  if (gShowFlyerHeights) DrawFlyerHeights();
  return true;
}

void CameraManager::DrawFlyerHeights() const {
  float heights[2] = {0.0f, 0.0f};
  // The hook fills the minimum first and the maximum second, so the swapped slots put the maximum
  // at index 0.
  if (CameraHooks::flyHeights == nullptr || !CameraHooks::flyHeights(heights[1], heights[0])) return;
  const VekMatrix& m = mViewCameras[0].GetMatrix();
  constexpr float w = kFlyerHeightGridWidth;
  // The grid centre lies four cells, 128 units, along the line of sight. A value of 70 then snaps
  // to 64 and -70 to -64.
  const VekVector3 ahead = m.GetTranslation() - m.GetZAxis() * (4.0f * w);
  // The centre snaps toward zero to the grid, so the grid stands still while the camera turns.
  const float cx = std::trunc(ahead.x / w) * w, cz = std::trunc(ahead.z / w) * w;
  for (const float y : heights) {  // the maximum height, then the minimum
    // Nine lines each way make a square of eight by eight cells, 256 units wide.
    for (int i = -4; i <= 4; ++i) {
      const float offset = float(i) * w;
      VuvDebug::DrawLine3D({cx + offset, y, cz + 4.0f * w}, {cx + offset, y, cz - 4.0f * w},
                           VuvColor::WHITE);
      VuvDebug::DrawLine3D({cx + 4.0f * w, y, cz + offset}, {cx - 4.0f * w, y, cz + offset},
                           VuvColor::WHITE);
    }
  }
}

// Returns the distance to use now, as a share where 1 is fully out, and keeps it per view for the
// next call.
float CameraManager::UpdateTrackDistance(int view, float wanted, float t) {
  if (!Valid(view)) return wanted;
  float& d = mTrackDistance[view];
  // Moving in is immediate. Moving out needs a gain of more than 0.15 or a clear way (exactly 1),
  // so small changes of an obstacle do not make the camera pump: at 0.5, a wanted 0.6 changes
  // nothing.
  if (d > wanted) {
    d = wanted;
  } else if (wanted == 1.0f || wanted > d + 0.15f) {
    // From 0.5 with 0.8 wanted, a step of 0.1 seconds gives 0.575. The minimum keeps a long step
    // from passing the wanted distance.
    d = std::min(d + 0.75f * t, wanted);
  }
  return d;
}

bool CameraManager::IsInsideAnyCamera(const VekVector3& centre, float radius, float extra) {
  const CameraManager& m = Instance();
  for (int v = 0; v < m.mNumCameras && v < kMaxViews; ++v) {
    const VuvCamera& camera = m.mViewCameras[v];
    // A zoom of 2 with an extra of 10 gives a range of 26 units. The far plane caps it, as nothing
    // is drawn beyond.
    const float limit = std::min(kZoomRange * camera.GetZoom() + extra, camera.GetFar());
    const int side = radius > 0.0f ? camera.ClassifySphere(centre, radius, limit)
                                   : camera.ClassifyPoint(centre, limit);
    // -1 means outside, so a sphere that only crosses the edge of the frustum counts as inside.
    if (side != -1) return true;
  }
  return false;
}

void CameraManager::SetChaseCameraMatrix(int view, const VekMatrix& matrix) {
  if (!Valid(view)) return;
  mChase[view]->SetMatrix(matrix);
  // Written here as well, so readers of the renderer camera see the new place without waiting for
  // the next update.
  mViewCameras[view].SetMatrix(matrix);
}

void CameraManager::ScriptSetCameraPosition(float x, float y, float z) {
  CameraManager& c = Instance();
  // A copy, so the rotation is kept while only the position changes.
  VekMatrix m = c.GetChaseCameraMatrix(0);
  m.SetTranslation({x, y, z});
  c.SetChaseCameraMatrix(0, m);
}

void CameraManager::ScriptSetCameraRotation(float w, float x, float y, float z) {
  CameraManager& c = Instance();
  // The script gives w first and the quaternion takes it last: 1, 0, 0, 0 becomes (0, 0, 0, 1), no
  // rotation.
  c.SetChaseCameraMatrix(0, VekMatrix(VekQuaternion(x, y, z, w),
                                      c.GetChaseCameraMatrix(0).GetTranslation()));
}

const VekMatrix& CameraManager::GetActiveCameraMatrix(int view) const {
  // With a count of zero this still returns slot 0 with whatever it last held, so callers check
  // GetActiveCameraCount first.
  if (view < 0 || view >= mActiveCameraCount) view = 0;
  return mActiveCameras[view];
}

void CameraManager::SetActiveCameraMatrix(int view, const VekMatrix& matrix) {
  if (!Valid(view)) return;
  mActiveCameras[view] = matrix;
  // The count only grows here. Setting view 1 alone makes it 2, and view 0 then counts with the
  // matrix it already held.
  if (mActiveCameraCount <= view) mActiveCameraCount = view + 1;
}
