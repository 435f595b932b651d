#pragma once
// MountedTurretClass: the definition of a gun position on a vehicle or an armed building: its
// controllable and camera settings, up to four weapon sections (weapon definition, aimer
// definition, clips, channel, automatic fire), the turret bone and its pivot, yaw and pitch
// limits and rates, and the turning and occupancy sounds. Owner definitions make turret
// definitions and forward the keys of their turret sections to the current one, with the
// owner's model; section keys address the section that the last "WeaponSection" chose (a
// process-wide cursor that every new turret definition resets). Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "entity/ControllableClass.h"
#include "entity/EntityClass.h"
#include "sound/GameSound.h"
#include "view/CameraTrackSetting.h"
#include "weapon/Aimer.h"

class VuvModel;
class WeaponClass;

class MountedTurretClass : public EntityClass {
 public:
  static constexpr uint32_t rttiHashMountedTurretClass = VekHash("MountedTurretClass").Get();
  static constexpr int kMaxWeapons = 4;
  static constexpr float kPi = 3.14159265f;
  static constexpr float kTwoPi = 6.28318531f;
  static constexpr float kNoLimit = 10.0f;             // radians: beyond a full turn
  static constexpr float kRigidTension = 3.4028235e38f; // the chase camera follows rigidly

  // Property keys.
  static constexpr uint32_t kWeaponSection = 0xd0329e80;
  static constexpr uint32_t kWeaponName = 0xfbf47dba;
  static constexpr uint32_t kWeaponNameAlt = 0x6f332041;
  static constexpr uint32_t kWeaponAmmo = 0xdc19bd13;
  static constexpr uint32_t kWeaponChannel = 0x16472328;
  static constexpr uint32_t kAutoFire = 0x9d39f68a;
  static constexpr uint32_t kTurretNodeName = 0xb69a7cb4;
  static constexpr uint32_t kTurretPivotOffset = 0xf2aa4a90;
  static constexpr uint32_t kYawLimits = 0x2c3e8078;
  static constexpr uint32_t kPitchLimits = 0x3403b139;
  static constexpr uint32_t kTurnRate = 0x0f77c4e8;
  static constexpr uint32_t kTurnRateAlt = 0x5433f589;
  static constexpr uint32_t kYawTurnBlend = 0xde721cb4;
  static constexpr uint32_t kPitchRate = 0xb9b8abc3;
  static constexpr uint32_t kPitchRateAlt = 0xb5534be0;
  static constexpr uint32_t kPitchTurnBlend = 0x9b0ca8c3;
  static constexpr uint32_t kPitchTurnFactor = 0x0b2fc2f9;
  static constexpr uint32_t kYawTurnFactor = 0x0ebb87c8;
  static constexpr uint32_t kRegisterAsVehicle = 0xb371fc9a;
  static constexpr uint32_t kNoTurretBone = 0x5d967ebc;
  static constexpr uint32_t kCameraOnOwner = 0xd6c12c3b;
  static constexpr uint32_t kTurretYawSound = 0x1fa43b99;
  static constexpr uint32_t kTurretPitchSound = 0x28f016d2;
  static constexpr uint32_t kTurretMoveSound = 0x4c39154d;
  static constexpr uint32_t kTurretYawSoundPitch = 0x1503f425;
  static constexpr uint32_t kTurretPitchSoundPitch = 0x4ed7a4d0;
  static constexpr uint32_t kTurretActivateSound = 0xe9d0fb69;
  static constexpr uint32_t kTurretAmbientSound = 0x8e5da6e8;
  static constexpr uint32_t kTurretDeactivateSound = 0xf84aa204;
  static constexpr uint32_t kTurretStartSound = 0x8822cb3c;
  static constexpr uint32_t kTurretStopSound = 0xc13068b6;
  static constexpr uint32_t kFirstPerson = 0x6363d774;

  // ownerTypeId: the owner definition's type hash. Resets the section cursor to 0.
  explicit MountedTurretClass(uint32_t ownerTypeId);
  // A copy of base's settings, for an owner definition that changes its own turret without
  // touching base's. Leaves the section cursor as it is.
  MountedTurretClass(const MountedTurretClass& base, uint32_t ownerTypeId);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashMountedTurretClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashMountedTurretClass; }
  const char* GetDerivedRttiName() const override { return "MountedTurretClass"; }
  EntityClass* Derive(uint32_t) override { return nullptr; }
  Entity* Build(const EntityDesc&) override { return nullptr; }
  // One key of a turret section; model: the owner's model, may be null. Keys that are not the
  // turret's go to the camera settings, the current section's aimer definition and the
  // controllable settings in that order; false when none took it.
  bool SetProperty(uint32_t hash, const char* value, const VuvModel* model);
  using EntityClass::SetProperty;

  // The section the section keys address (0..3).
  static int GetWeaponSection() { return sWeaponSection; }

  ControllableClass controllable;
  AimerClass aimerClasses[kMaxWeapons];
  WeaponClass* weaponClasses[kMaxWeapons] = {};
  int weaponAmmo[kMaxWeapons] = {};
  int weaponChannels[kMaxWeapons] = {0, 1, 2, 3};
  int numWeapons = 0;  // one more than the highest section named
  CameraTrackSetting camera;
  VekVector3 pivotOffset{0.0f, 0.0f, 0.0f};  // from the parent bone
  VekVector3 pivotUp{0.0f, 1.0f, 0.0f};
  float pitchTurnFactor = 1.0f;
  float yawTurnFactor = 1.0f;
  uint32_t nodeHash = 0;    // VekTEMPHash of the turret bone, 0: none
  uint32_t parentHash = 0;  // its parent bone
  int depth = 0;            // skeleton nodes from the turret bone up to the root
  float yawLimits[2] = {-kNoLimit, kNoLimit};    // radians
  float pitchLimits[2] = {-kNoLimit, kNoLimit};  // radians
  float turnRate = 2.0f;        // radians per second
  float yawTurnBlend = 10.0f;   // per second
  float pitchRate = 0.5f;       // radians per second; also the slow yaw rate
  float pitchTurnBlend = 10.0f; // per second
  bool yawWraps = false;        // the yaw range lies around the back
  bool registerAsVehicle = true;
  bool autoFire[kMaxWeapons] = {};
  bool noTurretBone = false;
  bool cameraOnOwner = false;
  GameSound yawSound;
  float yawSoundPitch = 0.8f;
  GameSound pitchSound;
  float pitchSoundPitch = 0.8f;
  GameSound activateSound;
  GameSound ambientSound;
  GameSound deactivateSound;
  GameSound startSound;  // kept, never played
  GameSound stopSound;   // kept, never played
  int firstPersonModel = -1;

 private:
  // The turret's own keys; false for others.
  bool SetTurretProperty(uint32_t hash, const char* value, const VuvModel* model);
  void SetTurretNode(const char* name, const VuvModel* model);
  static inline int sWeaponSection = 0;
};
