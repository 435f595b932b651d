#pragma once
// WeaponCannon: the weapon that fires ordnance (rifles, pistols, vehicle and turret guns). It
// adds bursts of timed salvos of spread shots, charged shots, spread by stance, kick and AI
// distance, a cyclic shot pattern, and the creation of each shot by network role: without
// networking it is built here with a muzzle flash; the host world queues the create-ordnance
// event and builds it; a client world builds only its own predicted shots. WeaponBinoculars
// never fires and only zooms. WeaponCannonClass is the definition, root of "weapon" and
// "cannon"; WeaponBinocularsClass of "binoculars".

#include <cstdint>

#include "core/VekHash.h"
#include "entity/PropertyValue.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

class Ordnance;
class OrdnanceClass;
struct OrdnanceDesc;

class WeaponCannonClass : public WeaponClass {
 public:
  static constexpr uint32_t rttiHashWeaponCannonClass = VekHash("WeaponCannonClass").Get();
  // A burst needs some time: without it an automatic weapon with an unlimited clip would fire
  // without end in one update.
  static constexpr float kMinShotDelay = 0.01f;
  // The most a SalvoCount of class data can mean (the cannon's replicated state carries the
  // salvos left in 6 bits); the beacon's and the orbital strike's shots keep to it too, so a
  // count from data never spins their loops. Also the least: 0.
  static constexpr int kMaxSalvoCount = 63;
  // SalvoCount ("%i") held within 0 to kMaxSalvoCount, with a warning beyond.
  static void SetSalvoCount(const char* value, int& count) {
    entity_detail::SetIntegerWithin(value, count, 0, kMaxSalvoCount, "SalvoCount");
  }
  // The most shots one salvo fires at once, and the most pairs a shot pattern holds: past them
  // class data would only spin the fire loop over shots the ordnance pools cannot hold, or ask
  // for memory no pattern fills.
  static constexpr int kMaxShotsPerSalvo = 256;
  static constexpr int kMaxShotPattern = 1024;

  explicit WeaponCannonClass(uint32_t typeId);
  WeaponCannonClass(WeaponCannonClass* base, uint32_t typeId);
  ~WeaponCannonClass() override;

  WeaponClass* Derive(uint32_t typeId) override;
  // Takes a block of the weapon pool without testing it (the pool's heap fallback applies).
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponCannonClass || WeaponClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponCannonClass; }
  const char* GetDerivedRttiName() const override { return "WeaponCannonClass"; }
  void SetProperty(uint32_t hash, const char* value) override;
  float GetHeatPerSalvo() const override { return float(shotsPerSalvo) * heatPerShot; }
  float GetShotsPerSalvo() const override { return float(shotsPerSalvo); }
  int GetBarrageMin() const override { return mSingleShot ? 1 : WeaponClass::GetBarrageMin(); }
  int GetBarrageMax() const override { return mSingleShot ? 1 : WeaponClass::GetBarrageMax(); }
  float GetChargeTime() const override { return chargeTime; }

  struct PatternEntry {
    float pitch, yaw;  // radians
  };

  float chargeTime = 0.0f;   // seconds to full charge; 0: not charged
  float shotDelay = kMinShotDelay;  // seconds from one burst to the next
  float pitchSpread = 0.0f;  // radians
  float yawSpread = 0.0f;
  float stanceSpread[3][3] = {};  // stand, crouch, prone x still, moving, zoomed still
  float kickPerSalvo = 0.0f;
  float kickRecoverRate = 0.0f;   // radians per second
  float kickThreshold = 0.0f;
  float kickLimit = 0.0f;
  float viewKickStrength = 0.0f;
  float viewKickBuildup = 2.0f;
  int salvoCount = 1;
  int shotsPerSalvo = 1;
  float salvoDelay = 0.0f;        // seconds
  float initialSalvoDelay = 0.0f;
  PatternEntry* shotPattern = nullptr;  // owned
  int shotPatternCount = 0;
  int shotPatternFill = 0;
};

class WeaponCannon : public Weapon {
 public:
  static constexpr uint32_t rttiHashWeaponCannon = VekHash("WeaponCannon").Get();
  // Salvos one update fires at most; a burst longer than that waits for the next update.
  static constexpr int kMaxSalvosPerUpdate = 256;

  // What the network game gives the cannon: whether this turn is the local player's own
  // predicted one (client worlds), and the create-ordnance event of the host world. Installed
  // by the layer above; null: no prediction, no event.
  static inline bool (*sIsLocalTurn)() = nullptr;
  static inline void (*sCreateOrdnanceEvent)(OrdnanceClass* ordnance, const OrdnanceDesc& desc) = nullptr;

  WeaponCannon(WeaponCannonClass* definition, const WeaponDesc& desc);

  // Where a shot of the definition is made, by network role: the host world queues the
  // create-ordnance event and builds without a muzzle flash; a client world builds (with the
  // flash) only in its local turn; a game without networking builds with the flash.
  struct ShotRoute {
    bool local;  // build the ordnance here
    bool flash;  // show the muzzle flash
  };
  static ShotRoute RouteShot(const WeaponClass* definition, const OrdnanceDesc& desc);

  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override { return hash == rttiHashWeaponCannon || Weapon::IsRtti(hash); }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponCannon; }
  const char* GetDerivedRttiName() const override { return "WeaponCannon"; }

  void SetKickSpreadFactor(float factor) { mKickSpreadFactor = factor; }
  void SetYawSpreadFactor(float factor) { mYawSpreadFactor = factor; }
  // stance 0 stand, 1 crouch, 2 prone; t the movement 0..1.
  void UpdateStance(int stance, float t, bool zoomed) override;
  float GetPitchSpread() const;
  float GetYawSpread();
  float GetKick() const { return mKick; }
  float GetChargeStrength() const { return mChargeStrength; }
  int GetMuzzleFlashes() const { return mMuzzleFlashes; }

  // One shot; true when it went out.
  bool Fire();

 protected:
  virtual void SetOrdnance(Ordnance*) {}
  virtual Ordnance* CreateOrdnance(OrdnanceDesc& desc);
  // The cannon's fields follow the base: launch strength, kick, salvos left and the salvo
  // timer; a reader also sets the duration of the state from the definition.
  void NetFields(NetFieldIo& io) override;

  void EnterFire() override;
  bool UpdateFire(float dt) override;
  void EnterCharge() override;
  bool UpdateCharge(float dt) override;
  void EnterEmpty() override;
  bool CheckCharge() override;
  bool CheckFire() override;
  bool FireDone() override;

 private:
  const WeaponCannonClass* Cannon() const { return static_cast<const WeaponCannonClass*>(mCurClass); }
  void StartBurst();

  float mChargeStrength = 0.0f;
  int mSalvosLeft = 0;
  float mSalvoTimer = 0.0f;
  int mPatternIndex = 0;
  float mKick = 0.0f;
  float mKickSpreadFactor = 1.0f;
  float mYawSpreadFactor = 1.0f;
  float mStanceSpread = 0.0f;
  int mMuzzleFlashes = 0;  // shots shown with a muzzle flash
};

class WeaponBinocularsClass : public WeaponClass {
 public:
  static constexpr uint32_t rttiHashWeaponBinocularsClass = VekHash("WeaponBinocularsClass").Get();
  explicit WeaponBinocularsClass(uint32_t typeId);
  WeaponBinocularsClass(WeaponBinocularsClass* base, uint32_t typeId) : WeaponClass(base, typeId) {}
  WeaponClass* Derive(uint32_t typeId) override;
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponBinocularsClass || WeaponClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponBinocularsClass; }
  const char* GetDerivedRttiName() const override { return "WeaponBinocularsClass"; }
};

// Never fires; only zooms.
class WeaponBinoculars : public Weapon {
 public:
  using Weapon::Weapon;
};
