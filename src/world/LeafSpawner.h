#pragma once
// LeafSpawner: what a falling leaf tells the object that started it when it ends (a leaf patch
// counts its leaves in flight). A leaf calls its spawner once per life, from its frame update.

class LeafSpawner {
 public:
  virtual void DeactivateLeaf() = 0;

 protected:
  ~LeafSpawner() = default;
};
