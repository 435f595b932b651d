#pragma once
// Controllable: the controls of an object that a player or the AI drives. Placeholder until
// game objects are built: only what collision asks of it.

class GameObject;

class Controllable {
 public:
  virtual ~Controllable() = default;
  // Records the game object just collided with (a weak reference once built).
  virtual void SetCurrentCollision(GameObject* other);
};
