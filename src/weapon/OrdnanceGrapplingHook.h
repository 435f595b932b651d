#pragma once
// OrdnanceGrapplingHook: the grappling hook ordnance. Placeholder until weapons are built: nothing
// to set up or clear yet.

class OrdnanceGrapplingHook {
 public:
  static void PlatformCleanup();
};
