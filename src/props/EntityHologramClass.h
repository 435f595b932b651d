#pragma once
// EntityHologramClass: the hologram definition. Placeholder until props are built: nothing to set
// up or clear yet.

class EntityHologramClass {
 public:
  static void Reset();
};
