#pragma once
// Weapon: one weapon instance. Placeholder until weapons are built.

class Weapon {
 public:
  virtual ~Weapon() = default;
};
