#pragma once
// GameObject: the game-side object behind a collision object (soldiers, vehicles, items,
// buildings). Placeholder until game objects are built: only what collision asks of it.

class Controllable;

class GameObject {
 public:
  virtual ~GameObject() = default;
  // The controls of a controlled object (soldiers, vehicles); null for the rest.
  virtual Controllable* GetControllable() { return nullptr; }
};
