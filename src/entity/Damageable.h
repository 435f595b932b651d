#pragma once
// Damageable: the health model mixed into every game object. Until game objects are built
// only the shared same-team damage scale exists, which the profile's friendly-fire option
// sets.

class Damageable {
 public:
  // Factor applied to damage between members of one team (1.0 = full damage).
  static void SetTeamDamageScale(float scale);
  static float GetTeamDamageScale();

  static float sSameTeamDamageScale;
};
