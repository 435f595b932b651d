#pragma once
// WeaponClass: the definition of a weapon type, in the weapon registry (Factory). The spine
// constructs the root definitions at state entry; each "wpnc" class chunk derives a new
// definition from a registered one and fills it by hashed properties. A definition may chain
// further charge levels ("NextCharge"), each a derived copy with its own threshold; after a
// chunk the last level points to itself. Every field is read during play from the charge level
// in force. Definitions live in the state's heap. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/Factory.h"
#include "sound/GameSound.h"
#include "weapon/WeaponDesc.h"

class OrdnanceClass;
class SKEffectClass;
class VekFileChunk;
class VekMemChunk;
class VuvModel;
class Weapon;

class WeaponClass : public Factory<Weapon, WeaponClass, WeaponDesc> {
 public:
  static constexpr uint32_t rttiHashWeaponClass = VekHash("WeaponClass").Get();
  static constexpr int kUnlimitedRounds = 0x7FFFFFFF;
  static constexpr int kWeaponNameSize = 20;  // 19 characters and a NUL
  static constexpr int kFoleyCount = 10;
  static constexpr float kMinReloadTime = 0.01f;

  // A root definition: kindName is the definition class it stands for (static text).
  WeaponClass(const char* kindName, uint32_t typeId);
  // A copy of base under typeId, except the charge chain, the name, the flash model and the
  // foley sounds.
  WeaponClass(WeaponClass* base, uint32_t typeId);

  // Reads one "wpnc" chunk.
  static void Read(VekFileChunk& chunk);
  static void Read(VekMemChunk& chunk);

  WeaponClass* Derive(uint32_t typeId) override;
  // A base weapon from the "Weapon" pool; null when every block is in use.
  Weapon* Build(const WeaponDesc& desc) override;
  virtual bool IsRtti(uint32_t hash) const { return hash == rttiHashWeaponClass; }
  virtual uint32_t GetDerivedRtti() const { return rttiHashWeaponClass; }
  virtual const char* GetDerivedRttiName() const { return mKindName; }
  // One property: its key hash and its value text. Unknown keys are ignored.
  virtual void SetProperty(uint32_t hash, const char* value);
  virtual void PostReadInit() {}
  virtual float GetHeatPerSalvo() const { return heatPerShot; }
  virtual float GetShotsPerSalvo() const { return 1.0f; }
  virtual int GetBarrageMin() const { return barrageMin; }
  virtual int GetBarrageMax() const { return barrageMax; }
  float GetBarrageDelay() const { return mBarrageDelay; }  // seconds
  // The muzzle flash effect, placed once at the muzzle (world position) turned along the shot
  // direction, when a view can see the muzzle; nothing without an effect.
  void CreateMuzzleFlash(const VekVector3& muzzle, const VekVector3& direction) const;
  bool IsSingleShot() const { return mSingleShot; }
  // The cannon's charge time and the grenade's throw charge (0 for other kinds), and the
  // largest charge of a charged shot; the kinds that charge give them.
  virtual float GetChargeTime() const { return 0.0f; }
  virtual float GetThrowCharge() const { return 0.0f; }
  virtual float GetMaxCharge() const { return 0.0f; }

  // The localization key of a type's display name: "weapons." and the type name with the first
  // two '_' of the whole key turned into '.'. Writes at most size bytes, terminated.
  static void MakeDisplayNameKey(const char* typeName, char* key, int size);

  // The sound of a weapon change that found no weapon to change to.
  static inline GameSound sWeaponChangeUnableSound;

  // --- Fields (read by the weapon kinds, the AI and the interface) ---------------------------
  int animationBank = 0;
  VekVector3 firePointOffset{0.0f, 0.0f, 0.0f};  // the fire node from its parent bone
  const uint16_t* displayName = nullptr;          // owned by the localized texts
  float chargeThreshold = 0.0f;                   // fraction of a full charge
  WeaponClass* nextCharge = nullptr;              // the last level points to itself
  VuvModel* model = nullptr;
  VuvModel* highResModel = nullptr;
  uint32_t iconTexture = 0;
  uint32_t reticuleTexture = 0;
  uint32_t scopeTexture = 0xF6BCFA8E;
  OrdnanceClass* ordnance = nullptr;
  int roundsPerClip = 1;           // kUnlimitedRounds: unlimited
  float clipPerShot = 1.0f;        // fraction of a clip one shot uses
  float heatPerShot = 0.0f;
  float heatRecoverRate = 0.0f;    // per second
  float heatThreshold = 1.0f;
  float reloadTime = 0.6f;         // seconds
  float zoomLevels[2] = {1.0f, 1.0f};
  float zoomRate = 0.0f;           // 0: zoom by steps
  float zoomTurnFactors[2] = {1.0f, 1.0f};
  bool zoomFirstPerson = false;
  // Strength heavy, strength light, length light, length heavy, delay light, delay heavy,
  // decay light, decay heavy.
  float recoilRumble[8] = {};
  // Rate light, rate heavy, max strength heavy, max strength light, delay light, delay heavy,
  // hold time.
  float chargeRumble[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f};
  bool mSingleShot = true;        // one shot (or salvo) per trigger press
  float extremeRange = 0.0f;
  float lockOnRange = 0.0f;
  float lockOnAngle = 0.0f;        // radians
  float extraAngle = 0.0f;         // radians
  bool sniperScope = false;
  float minRange = 0.0f;
  float optimalRange = 30.0f;
  float maxRange = 60.0f;
  bool maxRangeDefaulted = true;
  uint32_t affiliationMask = 1;        // 1 enemies, 2 neutrals, 4 friends
  uint32_t targetKindMask = 0xFFFFFF9F;
  GameSound fireSound;
  GameSound fireLoopSound;
  GameSound fireEmptySound;
  GameSound reloadSound;
  GameSound chargeSound;
  float chargeSoundPitch = 1.0f;
  GameSound weaponChangeSound;
  GameSound overheatSound;
  float overheatSoundPitch = 1.0f;
  int fireSoundStop = 0;
  GameSound foleySounds[kFoleyCount];
  SKEffectClass* chargeUpEffect = nullptr;
  float flashLength = 0.1f;        // seconds
  int fireAnim = 0;                // fire state = 1 + this
  VuvModel* flashModel = nullptr;
  SKEffectClass* muzzleFlashEffect = nullptr;
  float flashModelScale = -1.0f;   // no flash model drawn unless above 0
  float flashWidth = 0.25f;
  uint8_t flashColor[4] = {255, 255, 50, 255};       // R, G, B, A
  uint8_t flashLightColor[4] = {127, 127, 25, 255};  // R, G, B, A
  float flashLightRadius = 0.0f;
  float flashLightDuration = 0.0f;
  // AI shots per barrage, held within 0 to kMaxBarrage: the AI draws a count between the two,
  // and a count near the int limit has no room for that draw.
  static constexpr int kMaxBarrage = 65535;
  int barrageMin = 3;
  int barrageMax = 6;
  float mBarrageDelay = 2.0f;      // seconds between AI barrages
  char weaponName[kWeaponNameSize] = {};

 private:
  template <class Chunk>
  static void ReadChunk(Chunk& chunk);
  void SetModelFirePoint(uint32_t nodeKey);

  const char* mKindName;
};
