#pragma once
// OrdnanceTowCable: the cable a flyer's tow-cable launcher fires. It flies as a bullet trailing
// a cable from the launcher; when its tip strikes a walker on a body that accepts cables it
// latches there and tells the flyer, and from then on the cable (a Hermite curve from its last
// attach point to the launcher) is tested every turn against the walker's bodies: each valid
// contact adds an attach point, and the thirteenth trips the walker, which then takes its full
// health in damage every turn. A cable that grows too long, touches a refusing body or wraps
// in a forbidden order fails: it lets go, falls to the ground from the launcher end and is
// gone ten seconds later. The cable is drawn as camera-facing ribbons (CableRibbon).
//
// Cables come from their own "OrdnanceTowCable" pool, which has no blocks unless a script
// sizes it: with none every shot is dropped. The host's latching and destruction reach the
// clients through the connect and destroy events, hooks the network game installs.
// OrdnanceTowCableClass is the definition, root of "towcable". Main thread only.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "core/VekHermiteVector3.h"
#include "core/VekVector3.h"
#include "weapon/OrdnanceBullet.h"

class GameObject;
class Weapon;
class WeaponTowCable;
class pcVuvShader;

class OrdnanceTowCableClass : public OrdnanceBulletClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceTowCableClass = VekHash("OrdnanceTowCableClass").Get();

  explicit OrdnanceTowCableClass(uint32_t typeId);
  OrdnanceTowCableClass(OrdnanceTowCableClass* base, uint32_t typeId);

  OrdnanceClass* Derive(uint32_t typeId) override;
  // Null when the "OrdnanceTowCable" pool has every block in use (always, while it has none).
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceTowCableClass || OrdnanceBulletClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceTowCableClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceTowCableClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  float cableLength = 50.0f;         // metres: flight range, and curve limit with one point
  float wrappedCableLength = 45.0f;  // metres: curve limit once wrapped
};

// One point of a cable.
struct TowCableAttachPoint {
  float mFloor = 0.0f;      // after a failure: ground height plus the thickness; -512 for none
  float mFallSpeed = 0.0f;  // after a failure: vertical speed, negative downwards
  bool mActive = false;
  int mBody = -1;          // walker body the point is fixed to; -1 in world space
  VekVector3 mWorldPoint;  // mPoint in the world, kept by CalculateWorldSpacePoints
  VekVector3 mWorldAnchor;
  VekVector3 mPoint;        // where the cable passes, in mBody's frame (world for -1)
  VekVector3 mAnchor;       // where the contact was, same frame
  VekVector3 mFallTangent;  // horizontal part of the given tangent, length 10
  VekVector3 mTangentIn;
  VekVector3 mTangentOut;
};

// The state and points of a cable; the highest active index is nearest the launcher.
class TowCableRenderObject {
 public:
  enum State : int { kFlying = 0, kAttached = 1, kFailed = 2, kTripped = 3 };
  static constexpr int kMaxPoints = 13;

  // Takes the first inactive point (none free: nothing happens).
  void AddAttachPoint(int body, const VekVector3& point, const VekVector3& tangent);
  // Attached or tripped with a walker: the points settle around their bodies; failed: they
  // fall to their floors.
  void UpdateAttachPoints(float dt, GameObject* walker);
  // The segments between the attach points, with the walker (or null) for body points.
  void Render(GameObject* walker, unsigned char phase, float fade, unsigned int flags) const;
  int ActiveCount() const;
  void Clear();

  int mState = kFlying;
  TowCableAttachPoint mPoints[kMaxPoints];
};

class OrdnanceTowCable : public OrdnanceBullet {
 public:
  static constexpr uint32_t rttiHashOrdnanceTowCable = VekHash("OrdnanceTowCable").Get();
  static constexpr float sCableThickness = 0.05f;  // half the ribbon width; floor offset
  static constexpr float kFailLife = 10.0f;        // seconds from failure to deletion
  static constexpr float kFadeStart = 8.0f;
  static constexpr uint64_t kAllPlayers = ~uint64_t(0);

  static MemoryPool sMemoryPool;
  static pcVuvShader* sShader;
  static uint32_t sTextureHash;
  static void* operator new(size_t size);
  static void operator delete(void* block) { sMemoryPool.Free(block); }

  // The events of the host world, installed by the network game: a cable latched (owner,
  // launcher, unit velocity, hit point, body, walker, player mask) and a launcher's cable gone.
  static inline void (*sConnectEvent)(GameObject* owner, Weapon* weapon, const VekVector3& direction,
                                      const VekVector3& point, int body, GameObject* walker,
                                      uint64_t players) = nullptr;
  static inline void (*sDestroyEvent)(GameObject* owner, Weapon* weapon, uint64_t players) = nullptr;

  OrdnanceTowCable(OrdnanceTowCableClass* definition, const OrdnanceDesc& desc);
  ~OrdnanceTowCable() override;

  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceTowCable || OrdnanceBullet::IsRtti(hash);
  }
  bool Collide(CollisionObject* object, const VekVector3& point, const VekVector3& normal, int body) override;
  void KillOrdnance() override { delete this; }
  // Draws the launcher segment and the attach-point chain with the fade value.
  void Render(unsigned char phase, float fade, unsigned int flags) override;

  // Lets go, drops every point to the world and starts the fall; nothing when already failed.
  void TowCableFailure();
  void CalculateWorldSpacePoints();
  // The sphere the cable is drawn within, around the owner and the walker (or the tip).
  void RecalculateCenterAndRadius();

  static void PlatformInit();
  static void PlatformCleanup();

  // The cable from the last attach point (or the tip) to the launcher.
  VekHermiteVector3 LauncherCurve() const;
  // Sum of the 10 chords of a curve.
  static float CurveLength(const VekHermiteVector3& h);
  // Samples one segment (one sample per 2 m, 2 to 25) into a ribbon and draws it with the
  // cable shader.
  static void RenderHermiteSegment(const VekHermiteVector3& h, float fade);
  // Builds a cable in a block of the cable pool and starts it.
  static OrdnanceTowCable* Create(OrdnanceTowCableClass* definition, const OrdnanceDesc& desc);

  const TowCableRenderObject& GetRenderObject() const { return mRenderObject; }
  WeaponTowCable* GetWeapon() const { return mWeapon; }
  GameObject* GetOwnerObject() const;
  GameObject* GetWalker() const;
  float GetFailTime() const { return mFailTime; }
  bool IsClientShot() const { return mClientShot; }
  void SetClientShot(bool client) { mClientShot = client; }
  const VekVector3& GetLaunchPoint() const { return mLaunchPoint; }

 private:
  const OrdnanceTowCableClass* Cable() const { return static_cast<const OrdnanceTowCableClass*>(mClass); }
  // The world position of point i (through the walker for a body point); false when a body
  // point has no walker.
  bool PointInWorld(int i, VekVector3& out) const;
  void FreeLauncher();
  void ApplyTripDamage(GameObject* walker, int n);
  // The wrap test of one turn along the launcher curve.
  void TestWraps(GameObject* walker, int n);

  WeaponTowCable* mWeapon = nullptr;
  float mFailTime = 0.0f;
  VekVector3 mLaunchPoint;
  VekVector3 mLaunchDirection;
  TowCableRenderObject mRenderObject;
  VekHandle<GameObject> mWalker;
  bool mClientShot = false;
  bool mDiscard = false;
};
