/*
 * Launches, moves and draws ambient birds from a fixed pool: bursts that scatter from remembered
 * points, flocks of five that cross a view, and walkers that take off when something comes near.
 * Update runs one timer for each kind; a launch takes a bird with TakeBird and starts it with a
 * Respawn method, after which the bird's state picks its movement. Render zeroes the time since a
 * bird was drawn, and Update uses that time to free flock and ground birds nobody sees. The bird
 * types are static: Create clears them, so they are set after it and before PlatformInit makes
 * their shaders.
 */
#include "world/BirdParticleManager.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "collision/CollisionObjectType.h"
#include "core/VekHash.h"
#include "core/VekMath.h"
#include "core/VekQuaternion.h"
#include "core/VekRandom.h"
#include "render/SKRenderer.h"
#include "render/VuvLodData.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcVuvShader.h"
#include "render/VuvCamera.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "world/AmbientLife.h"
#include "world/VuvTerrain.h"

BirdParticleManager* BirdParticleManager::sInstance = nullptr;
BirdParticleType BirdParticleManager::sBirdTypes[kMaxTypes] = {};
int BirdParticleManager::sNumBirdTypes = 0;
float BirdParticleManager::sFlockMinHeight = BirdParticleManager::kFlockMinHeightUnset;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr uint32_t kParticleShader = VekHash("Particle").Get();
constexpr uint32_t kFloatFormat = 0x282;
constexpr uint32_t kCompressedFormat = 0x9282;
using MeshVertex = AmbientLife::MeshVertex;
constexpr uint32_t kNoLightKeepMatrix = 0x1000010;
// Birds are budgeted by no level-of-detail class.
const VuvLodData kNoLodData{};
const VekVector3 kUp(0.0f, 1.0f, 0.0f);
const VekVector3 kOrigin(0.0f, 0.0f, 0.0f);

// The identity turned by the rotation vectors in order (each in the frame of the last).
VekQuaternion Turns(std::initializer_list<VekVector3> turns) {
  VekQuaternion q;
  for (const VekVector3& v : turns) RotateByVector(q, v);
  return q;
}

// The rotation whose Z axis is the direction, kept level (Y up).
VekMatrix LevelFrame(const VekVector3& direction, const VekVector3& position) {
  const VekVector3 z = Normalize(direction);
  // Y is kUp itself, so the direction should be horizontal: a sloped Z would not be at right
  // angles to Y, and a vertical one gives X no direction. The callers pass level velocities.
  const VekVector3 x = Normalize(CrossProduct(kUp, z));
  return VekMatrix(x, kUp, z, position);
}

float GroundHeight(const VekVector3& p) { return VuvTerrain::GetHoleHeight(p.x, p.z); }

}  // namespace

// --- BirdParticle -----------------------------------------------------------------------------

BirdParticle::BirdParticle() : VuvSceneObject(&kNoLodData) {}

BirdParticle::~BirdParticle() { mSound.Stop(true); }

// Ends the flight but not the object: the bird stays in the pool, and clearing mActive is what
// lets TakeBird find it again.
void BirdParticle::Free() {
  mActive = false;
  mSound.Stop(true);
  Deactivate();
}

void BirdParticle::BeginLaunch() {
  mStateTimer = 0.0f;
  // A reused slot still holds the unseen time of its last flight; without this reset it could be
  // freed on its first update.
  mTimeSinceDrawn = 0.0f;
  // A random phase keeps birds launched together from beating their wings in step.
  mPhase = kTwoPi * VekRandom::GetGlobalFloat();
}

// The second half of each launch. The caller must have set mVelocity and the matrices first,
// because the sound starts with that velocity and the bird becomes active here.
void BirdParticle::EndLaunch(const VekVector3& position, const BirdParticleType& type) {
  mActive = true;
  // The bird keeps its own copy of the type, so later changes to the type table reach only later
  // launches.
  mType = type;
  SetRenderRadius(type.mSize);
  SetRenderPos(position);
  Activate();
  if (BirdParticleManager* manager = BirdParticleManager::GetInstance()) {
    const GameSound& sound = manager->GetBirdSound();
    mSound.Play(sound, position, mVelocity);
    mSound.Update(position, mVelocity);
  }
}

void BirdParticle::RespawnScatterBird(const VekVector3& point, const BirdParticleType& type,
                                      const VekVector3& direction) {
  BeginLaunch();
  mState = kScatter;
  const float heading = kTwoPi * VekRandom::GetGlobalFloat();
  // A negative pitch tips the Z axis upwards: a draw of 0 climbs at 22.5 degrees, a draw of 1 at
  // 45.
  const float pitch = -(kPi / 8.0f) * (1.0f + VekRandom::GetGlobalFloat());
  mMatrix = VekMatrix(Turns({{0.0f, heading, 0.0f}, {pitch, 0.0f, 0.0f}}), point);
  mFlapRate = VekRandom::GetGlobalFloat();
  // A direction pointing down means no preference, which is what ScatterRandomBirds passes. A
  // startled bird passes its level running direction and must not take off back towards the
  // intruder.
  if (direction.y >= -0.0001f && DotProduct(mMatrix.GetZAxis(), direction) < 0.0f) {
    // Half a turn about the vertical, so the bird heads away along the direction.
    for (VekVector3* axis : {&mMatrix.GetXAxis(), &mMatrix.GetYAxis(), &mMatrix.GetZAxis()}) {
      // The y parts stay as they are, so the climb angle is kept.
      axis->x = -axis->x;
      axis->z = -axis->z;
    }
  }
  // Stored after the half turn, since UpdateFlying measures the whole flight from this matrix.
  mLaunchMatrix = mMatrix;
  // Speed and wing beat share one draw, so faster birds flap faster: a rate of 0.5 flies at 12
  // units a second.
  mVelocity = mMatrix.GetZAxis() * (8.0f + 8.0f * mFlapRate);
  EndLaunch(point, type);
}

void BirdParticle::RespawnFlockBird(const VekVector3& point, const VekVector3& velocity,
                                    const BirdParticleType& type) {
  BeginLaunch();
  mState = kFlock;
  mVelocity = velocity;
  mMatrix = LevelFrame(velocity, point);
  mLaunchMatrix = mMatrix;
  EndLaunch(point, type);
}

void BirdParticle::RespawnGroundBird(const VekVector3& centre, const BirdParticleType& type) {
  BeginLaunch();
  mState = kWalking;
  mVelocity = VekVector3(0.0f, 0.0f, 0.0f);
  const float heading = kTwoPi * VekRandom::GetGlobalFloat();
  const VekQuaternion q = Turns({{0.0f, heading, 0.0f}, {-kPi / 4.0f, 0.0f, 0.0f}});
  // Draws from 0 to 1 give 7 to 17 seconds for a round, so the division below never meets a zero
  // period.
  mCirclePeriod = 10.0f * (0.7f + VekRandom::GetGlobalFloat());
  mCircleRadius = 2.0f * VekRandom::GetGlobalFloat();
  mCircleCentre = centre;
  // Starts the bird at a random point of its round. The random heading above lasts only until the
  // first update, which turns the bird along the circle.
  mCircleTime = mCirclePeriod * VekRandom::GetGlobalFloat();
  const float a = kTwoPi * mCircleTime / mCirclePeriod;
  float s = 0.0f;
  float c = 1.0f;
  VekMath::SinCos(&s, &c, a);
  VekVector3 start = centre + VekVector3(s, 0.0f, c) * mCircleRadius;
  start.y = GroundHeight(start) + 0.125f * type.mSize;
  mMatrix = VekMatrix(q, start);
  mLaunchMatrix = mMatrix;
  // Folded wings.
  mInnerWingMatrix = VekMatrix(Turns({{0.0f, 0.0f, 0.45f * kPi}, {0.0f, kPi / 4.0f, 0.0f}}), kOrigin);
  mOuterWingMatrix = VekMatrix(Turns({{0.0f, 0.0f, 1.45f * kPi}, {0.0f, kPi / 4.0f, 0.0f}}), kOrigin);
  EndLaunch(start, type);
}

void BirdParticle::AdvancePhase(float dt) {
  mPhase += dt;
  // The wrap does not show in sines of whole multiples of the phase, such as the 5, 10 and 20 used
  // for ground birds.
  if (mPhase > kTwoPi) mPhase -= kTwoPi;
}

void BirdParticle::UpdateWalkingCircleBird(float dt) {
  mCircleTime += dt;
  // Keeps the remainder, so the walk does not jump: with a period of 12, a time of 12.1 goes on at
  // 0.1.
  if (mCircleTime > mCirclePeriod) mCircleTime -= mCirclePeriod;
  const float a = mCirclePeriod > 0.0f ? kTwoPi * mCircleTime / mCirclePeriod : 0.0f;
  float s = 0.0f;
  float c = 1.0f;
  VekMath::SinCos(&s, &c, a);
  VekVector3 pos = mCircleCentre + VekVector3(s, 0.0f, c) * mCircleRadius;
  // The centre's own height is ignored; the bird follows the terrain, lifted by an eighth of its
  // size.
  pos.y = GroundHeight(pos) + 0.125f * mType.mSize;
  // A quarter turn past the circle angle faces along the walk: at a = 0 the bird is on the +Z side
  // of the centre and heads for +X. The body is then tipped up 45 degrees and swayed by up to half
  // a radian.
  const VekQuaternion q = Turns({{0.0f, a + kPi / 2.0f, 0.0f},
                                 {-kPi / 4.0f, 0.0f, 0.0f},
                                 {0.0f, 0.0f, 0.5f * VekMath::Sin(10.0f * mPhase)}});
  mMatrix = VekMatrix(q, pos);
  SetRenderPos(pos);
}

// Handles both ground states. A walker circles until an object comes within 20 units, then runs
// straight away from it and takes off as a scatter bird.
void BirdParticle::UpdateStandingBird(float dt) {
  if (mState == kWalking) {
    UpdateWalkingCircleBird(dt);
    GameObject* found[1] = {nullptr};
    const VekVector3 pos = mMatrix.GetTranslation();
    // One result is enough: whichever object is reported startles the bird, and it need not be the
    // nearest.
    if (CollisionManager::GetObjectsInRange(pos, 20.0f, found, 1, nullptr,
                                            kCollisionSoft | kCollisionRigid) > 0 &&
        found[0] != nullptr && CameraHooks::objectMatrix != nullptr) {
      VekVector3 d = pos - CameraHooks::objectMatrix(found[0]).GetTranslation();
      // Flattened so that the run stays level, as LevelFrame needs.
      d.y = 0.0f;
      // An intruder straight above gives no direction: the bird keeps walking.
      if (SquaredLength(d) > 0.0f) {
        mVelocity = Normalize(d) * 9.0f;
        mState = kStartled;
        // The timer also ran while walking, so it must restart here or the bird could take off at
        // once.
        mStateTimer = 0.0f;
      }
    }
  } else {
    VekMatrix axes = LevelFrame(mVelocity, kOrigin);
    VekQuaternion q(axes);
    RotateByVector(q, {-kPi / 4.0f, 0.0f, 0.0f});
    RotateByVector(q, {0.0f, 0.0f, 0.5f * VekMath::Sin(20.0f * mPhase)});
    RotateByVector(q, {0.0f, 0.3f * VekMath::Sin(5.0f * mPhase), 0.0f});
    VekVector3 pos = mMatrix.GetTranslation() + mVelocity * dt;
    pos.y = GroundHeight(pos) + 0.125f * mType.mSize;
    mMatrix = VekMatrix(q, pos);
    SetRenderPos(pos);
    // At 9 units a second the run covers about 13.5 units before take-off.
    if (mStateTimer > 1.5f) {
      const BirdParticleType type = mType;
      RespawnScatterBird(pos, type, Normalize(mVelocity));
      // The launch has just reset the timers and started the sound, so the tail below must not
      // advance them again.
      return;
    }
  }
  StandingTail(dt);
}

void BirdParticle::StandingTail(float dt) {
  mStateTimer += dt;
  AdvancePhase(dt);
  mSound.Update(mMatrix.GetTranslation(), mVelocity);
  // Ground birds have no fixed lifetime; they go once they have not been drawn for 10 seconds.
  if (mTimeSinceDrawn > 10.0f) Free();
}

// Works out the position afresh from the launch point, the constant velocity and the elapsed time,
// so rounding does not build up. Only the translation of mMatrix changes; the heading stays as
// launched.
void BirdParticle::UpdateFlying(float dt) {
  // Wing beat in radians: a flap rate of 0 gives 8 a second, about 1.3 beats, and a rate of 1
  // gives twice that.
  const float A = 8.0f * (1.0f + mFlapRate) * mPhase;
  mInnerWingMatrix =
      VekMatrix(Turns({{0.0f, 0.0f, (kPi / 4.0f) * VekMath::Sin(A)}, {0.0f, kPi / 4.0f, 0.0f}}), kOrigin);
  // The outer half swings wider than the inner, 63 degrees against 45, and trails it by about 32
  // degrees of the beat, which makes the wing bend.
  const float W = 0.35f * kPi * VekMath::Sin(A - 0.18f * kPi);
  mOuterWingMatrix = VekMatrix(Turns({{0.0f, 0.0f, W}, {0.0f, kPi / 4.0f, 0.0f}}), kOrigin);
  // The body sinks by up to about 0.09 units while the outer wing is raised and lifts as it comes
  // down.
  const VekVector3 pos = mLaunchMatrix.GetTranslation() -
                         mLaunchMatrix.GetYAxis() * (0.1f * VekMath::Sin(W)) +
                         mVelocity * mStateTimer;
  mMatrix.SetTranslation(pos);
  SetRenderPos(pos);
  mStateTimer += dt;
  AdvancePhase(dt);
  mSound.Update(pos, mVelocity);
}

// --- BirdParticleManager ----------------------------------------------------------------------

BirdParticleManager::BirdParticleManager() : mNextFree(&mBirds[0]) {}

BirdParticleManager::~BirdParticleManager() {
  DeactivateThread();
  for (BirdParticle& bird : mBirds) bird.mSound.Stop(true);
}

bool BirdParticleManager::Create() {
  if (sInstance != nullptr) return false;
  sInstance = new BirdParticleManager();
  sInstance->ActivateThread(0, kThreadFrame);
  // Runs on each creation, so types set before Create are lost.
  for (BirdParticleType& type : sBirdTypes) type = BirdParticleType{};
  sNumBirdTypes = 0;
  sFlockMinHeight = kFlockMinHeightUnset;
  return true;
}

bool BirdParticleManager::Destroy() {
  if (sInstance == nullptr) return false;
  PlatformCleanup();
  delete sInstance;
  sInstance = nullptr;
  return true;
}

bool BirdParticleManager::CreateClient() { return true; }

void BirdParticleManager::SetNumBirdTypes(int n) { sNumBirdTypes = std::clamp(n, 0, kMaxTypes); }

void BirdParticleManager::SetBirdType(int index, float size, const char* texture) {
  // Indexes past the current count are ignored, so SetNumBirdTypes has to come first.
  if (index < 0 || index >= sNumBirdTypes || texture == nullptr) return;
  sBirdTypes[index].mSize = size;
  sBirdTypes[index].mTextureHash = VekHash(texture).Get();
}

int BirdParticleManager::GetActiveCount() const {
  int n = 0;
  for (const BirdParticle& bird : mBirds) n += bird.IsActive();
  return n;
}

// Hands out mNextFree and moves the pointer to the last other inactive bird: with only birds 3 and
// 7 free and 3 taken, 7 is next. With none free the pointer stays, so a full pool gives up a bird
// in flight, which the caller's launch restarts.
BirdParticle& BirdParticleManager::TakeBird() {
  BirdParticle* bird = mNextFree;
  for (BirdParticle& other : mBirds) {
    if (!other.IsActive() && &other != bird) mNextFree = &other;
  }
  return *bird;
}

bool BirdParticleManager::Update(float dt) {
  mScatterTimer += dt;
  mFlockTimer += dt;
  mGroundTimer += dt;
  // The timers have already advanced, so launches can start at once when types are set later.
  if (sNumBirdTypes == 0) return true;
  if (mScatterTimer > kScatterInterval) {
    // A draw of 1 would give 5, so the index is held to the last slot. An empty slot launches
    // nothing but still restarts the timer, and a used slot keeps its point for later bursts.
    const int k = std::min(int(5.0f * VekRandom::GetGlobalFloat()), kScatterSlots - 1);
    ScatterRandomBirds(mScatterCounts[k], mScatterPoints[k]);
  }
  if (mFlockTimer > kFlockInterval) LaunchFlock();
  if (mGroundTimer > kGroundInterval) SpawnGroundBirds();
  for (BirdParticle& bird : mBirds) {
    if (bird.IsActive()) {
      bird.mTimeSinceDrawn += dt;
      switch (bird.mState) {
        case BirdParticle::kFlock:
          bird.UpdateFlying(dt);
          // Flocks last as long as they are seen, plus 5 seconds; scattered birds below go 5
          // seconds after launch, seen or not.
          if (bird.mTimeSinceDrawn > 5.0f) bird.Free();
          break;
        case BirdParticle::kScatter:
          bird.UpdateFlying(dt);
          if (bird.mStateTimer > 5.0f) bird.Free();
          break;
        case BirdParticle::kWalking:
        case BirdParticle::kStartled:
          bird.UpdateStandingBird(dt);
          break;
      }
    }
    // Also catches a bird freed just above, so the pointer leaves this loop on an inactive bird
    // whenever there is one.
    if (!bird.IsActive()) mNextFree = &bird;
  }
  return true;
}

// Tops the walkers up to three, around a point 60 units ahead of a random camera. Startled birds
// are not counted, so they are replaced while still running.
void BirdParticleManager::SpawnGroundBirds() {
  AmbientLife::FlatView view;
  // Without a view, or with a camera looking straight up or down, no birds this time.
  if (AmbientLife::RandomFlatView(view)) {
    const VekVector3 centre = view.position + view.forward * 60.0f;
    int walking = 0;
    for (const BirdParticle& bird : mBirds) {
      walking += bird.IsActive() && bird.GetState() == BirdParticle::kWalking;
    }
    for (int i = walking; i < 3; ++i) {
      const float r1 = VekRandom::GetGlobalFloat();
      const float r2 = VekRandom::GetGlobalFloat();
      VekVector3 p = centre + (view.forward * r1 + view.right * r2) * 8.0f;
      p.y = GroundHeight(p);
      CollisionObject* hit = nullptr;
      CollisionManager::RayHit(p, VekVector3(0.0f, -1.0f, 0.0f), 1024.0f, hit, nullptr, nullptr, 0,
                               kCollisionStatic | kCollisionTerrain | kCollisionWater, false);
      // Only a spot where the ray reports terrain is used. A static object, water or no hit drops
      // this bird, so fewer than three may end up walking.
      if (hit == nullptr || hit->GetCollisionType() != kCollisionTerrain) continue;
      const float r3 = VekRandom::GetGlobalFloat();
      BirdParticle& bird = TakeBird();
      const int type = AmbientLife::ChooseType(r3, sNumBirdTypes);
      if (type < 0) continue;
      p.y += 0.125f * sBirdTypes[type].mSize;
      bird.RespawnGroundBird(p, sBirdTypes[type]);
    }
  }
  mGroundTimer = 0.0f;
}

void BirdParticleManager::LaunchFlock() {
  AmbientLife::FlatView view;
  if (!AmbientLife::RandomFlatView(view)) {
    mFlockTimer = 0.0f;
    return;
  }
  VekVector3 R = view.right;
  if (VekRandom::GetGlobalFloat() <= 0.5f) R = -R;
  const float r2 = VekRandom::GetGlobalFloat();
  // The flock starts 30 to 50 units ahead and 22 to the side it flies away from, so its path
  // crosses the view.
  VekVector3 start = view.position + (view.forward * (1.5f + r2) - R * 1.1f) * 20.0f;
  const float r3 = VekRandom::GetGlobalFloat();
  // A minimum height below -1024 counts as not set: the flock then starts 10 to 15 units above the
  // ground instead of up to 5 above the minimum.
  start.y = sFlockMinHeight < -1024.0f ? GroundHeight(start) + 10.0f + 5.0f * r3
                                       : sFlockMinHeight + 5.0f * r3;
  // Raised in 5 m steps until the flight line is clear; a line still blocked 500 m up is given
  // up for this time.
  constexpr int kMaxRaises = 100;
  int raises = 0;
  // Tests 200 units of the path, which is 40 seconds of flight at the speed of 5 given below.
  while (CollisionManager::RayTest(start, R, 200.0f, nullptr, 0, kCollisionStatic | kCollisionTerrain)) {
    if (++raises > kMaxRaises) {
      mFlockTimer = 0.0f;
      return;
    }
    start.y += 5.0f;
  }
  FlockRandomBirds(start, R * 5.0f);
}

void BirdParticleManager::FlockRandomBirds(const VekVector3& point, const VekVector3& velocity) {
  const int type = AmbientLife::ChooseType(VekRandom::GetGlobalFloat(), sNumBirdTypes);
  // Leaves mFlockTimer running, so the next Update tries again.
  if (type < 0) return;
  const float s = sBirdTypes[type].mSize;
  // The flock forms a V of one leader and two pairs. For a size of 0.5 the first pair flies 1.5
  // units behind and 0.37 to each side, the second 3 behind and 0.74 to each side.
  const VekVector3 B = Normalize(velocity) * 1.5f;
  const VekVector3 L = Normalize(CrossProduct(kUp, B)) * 0.37f;
  const VekVector3 places[5] = {point, point + (L - B) * (2.0f * s), point + (-L - B) * (2.0f * s),
                                point + (L - B) * (4.0f * s), point + (-L - B) * (4.0f * s)};
  for (const VekVector3& at : places) TakeBird().RespawnFlockBird(at, velocity, sBirdTypes[type]);
  mFlockTimer = 0.0f;
}

void BirdParticleManager::ScatterRandomBirds(int count, const VekVector3& point) {
  for (int i = 0; i < count; ++i) {
    BirdParticle& bird = TakeBird();
    const int type = AmbientLife::ChooseType(VekRandom::GetGlobalFloat(), sNumBirdTypes);
    if (type >= 0) bird.RespawnScatterBird(point, sBirdTypes[type], VekVector3(0.0f, -1.0f, 0.0f));
  }
  // One sound for the whole burst, and none when the slot was empty.
  if (count > 0) mScatterSound.Play(&point, nullptr, false, true);
  mScatterTimer = 0.0f;
}

// Offers a place from which birds may scatter later. The slot farthest from its nearest camera is
// the only one that can be replaced, and only the first two views are considered. Without a
// manager or a view the offer is dropped.
void BirdParticleManager::SetPotentialScatterPoint(const VekVector3& p, int count) {
  BirdParticleManager* self = sInstance;
  if (self == nullptr) return;
  const CameraManager& cameras = CameraManager::Instance();
  const int views = std::min(cameras.GetNumCameras(), 2);
  if (views <= 0) return;
  const VekMatrix* cams[2] = {};
  for (int v = 0; v < views; ++v) cams[v] = &cameras.GetViewCamera(v).GetMatrix();
  // The nearest camera to a point (the first on ties) and the squared distance.
  auto nearest = [&](const VekVector3& q, float& best) {
    int at = 0;
    best = SquaredLength(q - cams[0]->GetTranslation());
    for (int v = 1; v < views; ++v) {
      const float d = SquaredLength(q - cams[v]->GetTranslation());
      if (d < best) {
        best = d;
        at = v;
      }
    }
    return at;
  };
  auto inView = [&](const VekVector3& q, int v) {
    // Cameras look along -Z, so a product of -0.2 or less means within about 78 degrees of the
    // view direction.
    return DotProduct(cams[v]->GetZAxis(), Normalize(q - cams[v]->GetTranslation())) <= -0.2f;
  };
  float slotDistance[kScatterSlots] = {};
  int slotCamera[kScatterSlots] = {};
  for (int k = 0; k < kScatterSlots; ++k) {
    // A point already held, within about 0.03 units, is not stored twice. Empty slots are left
    // out, as their point means nothing.
    if (self->mScatterCounts[k] != 0 && SquaredLength(p - self->mScatterPoints[k]) < 0.001f) return;
    slotCamera[k] = nearest(self->mScatterPoints[k], slotDistance[k]);
  }
  int candidate = 0;
  float farthest = 0.0f;
  for (int k = 0; k < kScatterSlots; ++k) {
    if (slotDistance[k] > farthest) {
      farthest = slotDistance[k];
      candidate = k;
    }
  }
  float pointDistance = 0.0f;
  const int pointCamera = nearest(p, pointDistance);
  // The new point wins when the slot is empty, when the old point is out of view, or when the new
  // one is in view and nearer to its camera.
  if (self->mScatterCounts[candidate] == 0 ||
      !inView(self->mScatterPoints[candidate], slotCamera[candidate]) ||
      (inView(p, pointCamera) && pointDistance < slotDistance[candidate])) {
    self->mScatterPoints[candidate] = p;
    // Clamped because a byte would wrap: 300 is stored as 255, not 44. A count of 0 leaves the
    // slot empty.
    self->mScatterCounts[candidate] = uint8_t(std::clamp(count, 0, 255));
  }
}

// --- Drawing ----------------------------------------------------------------------------------

void BirdParticleManager::PlatformInit() {
  if (SKRenderer::sNoRender) return;
  // Must follow the same mode test as MakeMeshPrimitive, so that the shader's format matches the
  // vertices drawn with it.
  const uint32_t format = VuvRenderer::pcGetGeometryMode() == 0 ? kFloatFormat : kCompressedFormat;
  for (int i = 0; i < sNumBirdTypes; ++i) {
    sBirdTypes[i].mShader = pcVuvShader::Create(kParticleShader, format, &sBirdTypes[i].mTextureHash,
                                                1, 0x10004, VuvColor::WHITE, VuvColor::BLACK);
  }
}

void BirdParticleManager::PlatformCleanup() {
  for (int i = 0; i < sNumBirdTypes; ++i) {
    if (sBirdTypes[i].mShader != nullptr) sBirdTypes[i].mShader->Release();
    sBirdTypes[i].mShader = nullptr;
  }
  // With no types left, Update stops launching and moving birds.
  sNumBirdTypes = 0;
}

void BirdParticle::Render(uint8_t, float, uint32_t) {
  // Counts as seen even when nothing can be drawn below; the freeing rules in Update depend on
  // this reset.
  mTimeSinceDrawn = 0.0f;
  // A type set after the shaders were made has none: nothing is drawn.
  if (mType.mShader == nullptr) return;
  pcVuvPrimitive* prim = CreateGeometry();
  if (prim == nullptr) return;
  VuvRenderer::pcRenderPrimitive(prim, mType.mShader, mMatrix, VuvColor::WHITE, kNoLightKeepMatrix,
                                 nullptr, 0, nullptr, false);
  // The mesh is built anew for each draw because the wings move; this drops the one reference that
  // came with it.
  prim->Release();
}

// Writes ten triangles, 30 vertices: 6 for an upright body panel, 12 for the inner wing halves and
// 12 for the outer. For a size of 2 the body is 2 long and 1 high. The body takes the lower half
// of the texture, the inner wings the upper left quarter and the outer wings the upper right.
void BirdParticle::BuildMesh(MeshVertex (&out)[kMeshVertices], bool compressed) const {
  const float s = mType.mSize / 2.0f;
  const float h = mType.mSize / 4.0f;
  // The mirrored wing: x of the X and Z axes negated.
  auto mirror = [](const VekMatrix& m) {
    VekMatrix r = m;
    r.GetXAxis().x = -r.GetXAxis().x;
    r.GetZAxis().x = -r.GetZAxis().x;
    return r;
  };
  const VekMatrix A = mInnerWingMatrix;
  const VekMatrix B = mOuterWingMatrix;
  const VekMatrix A2 = mirror(A);
  const VekMatrix B2 = mirror(B);
  const VekVector3 O(0.0f, 0.0f, 0.65f * s);
  int n = 0;
  auto put = [&](const VekVector3& p, float u, float v) { out[n++] = MeshVertex{p, u, v}; };
  put({0, -h, -s}, 0, 1), put({0, -h, s}, 1, 1), put({0, h, s}, 1, 0.5f);
  put({0, -h, -s}, 0, 1), put({0, h, s}, 1, 0.5f), put({0, h, -s}, 0, 0.5f);
  auto inner = [&](const VekMatrix& a) {
    const VekVector3 E = O + a.GetXAxis() * s;
    const VekVector3 z = a.GetZAxis() * h;
    put(O - z, 0, 0.5f), put(O + z, 0, 0), put(E + z, 0.5f, 0);
    put(O - z, 0, 0.5f), put(E + z, 0.5f, 0), put(E - z, 0.5f, 0.5f);
  };
  inner(A);
  inner(A2);
  auto outer = [&](const VekMatrix& a, const VekMatrix& b) {
    const VekVector3 E = O + a.GetXAxis() * s;
    const VekVector3 z = a.GetZAxis() * h;
    // The outer half starts where the inner one ends and uses the same z offset, so the two share
    // an edge at any wing angle.
    const VekVector3 tip = E + b.GetXAxis() * s;
    put(E - z, 0.5f, 0.5f), put(E + z, 0.5f, 0), put(tip + z, 1, 0);
    put(E - z, 0.5f, 0.5f), put(tip + z, 1, 0), put(tip - z, 1, 0.5f);
  };
  outer(A, B);
  outer(A2, B2);
  // Vertex 18 opens the first outer triangle, after 6 for the body and 12 for the inner wings.
  // Swapping its first two corners reverses the winding of that triangle in the compressed mesh
  // only.
  if (compressed) std::swap(out[18], out[19]);
}

pcVuvPrimitive* BirdParticle::CreateGeometry() const {
  MeshVertex mesh[kMeshVertices];
  BuildMesh(mesh, VuvRenderer::pcGetGeometryMode() != 0);
  // Each wing half is half the size long, so the mesh stays inside the box of -size to size in
  // which compressed positions are quantised.
  return AmbientLife::MakeMeshPrimitive(pcVuvPrimitive::kTriangleList, mesh, kMeshVertices,
                                        mType.mSize);
}
