#pragma once
// Weapon: one weapon instance. Placeholder until weapons are built: the reads and the selection
// that the controllables' AI firing and weapon changes use, answering as an idle weapon with
// no definition would.

#include <cstdint>

class WeaponClass;

class Weapon {
 public:
  // The weapon state machine's states.
  enum WeaponState { kStateIdle = 0, kStateCharge = 4 };

  virtual ~Weapon() = default;

  // The definition in force (the charge level), or null.
  virtual const WeaponClass* GetClass() const { return nullptr; }
  virtual int GetState() const { return kStateIdle; }
  virtual float GetHeat() const { return 0.0f; }  // 0..1
  virtual float GetCharge() const { return 0.0f; }
  // Loaded and reserve rounds together (0x7FFFFFFF when unlimited).
  virtual int GetTotalNumBullets() const { return 0; }
  virtual float GetOrdnanceGravity() const { return 0.0f; }
  // The counter of the owner's button that triggers this weapon, or null.
  virtual const int8_t* GetTrigger() const { return nullptr; }
  virtual bool IsSelected() const { return false; }
  virtual void Select() {}
  virtual void Deselect() {}
  // A half-rate bot's weapons skip the turns their owner skips, and resume.
  virtual void SetSkip(bool) {}
  virtual void ResetSkip() {}
};
