#pragma once
// PowerupUtility: the one place where health and ammunition are given to a game object, for
// pickups, supply stations and the repair tool. Health goes to the object's damage part;
// ammunition (in clips, fractions allowed) to every weapon of every controllable of the object.
// No state; main thread only.

struct DamageOwner;
class GameObject;

class PowerupUtility {
 public:
  // Whether the object would take the health amount (health points).
  static bool CheckHealth(GameObject* object, float amount);
  // Gives it (the owner is recorded; may be null); true when given.
  static bool ApplyHealth(GameObject* object, float amount, DamageOwner* owner);
  // Whether the ammunition amount would change some weapon; dispenser leaves out weapons that
  // dispense pickup items.
  static bool CheckAmmo(GameObject* object, float amount, bool dispenser);
  // Gives it; true when some weapon changed.
  static bool ApplyAmmo(GameObject* object, float amount, bool dispenser);
  // The body of both: apply says whether to write the new reserves.
  static bool DoAmmo(GameObject* object, float amount, bool dispenser, bool apply);
};
