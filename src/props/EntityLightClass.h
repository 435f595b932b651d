#pragma once
// EntityLightClass: the light definition. Placeholder until props are built: nothing to set up or
// clear yet.

class EntityLightClass {
 public:
  static void Reset();
};
