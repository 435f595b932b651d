#pragma once
// OrdnanceTowCable: the tow cable ordnance. Placeholder until weapons are built: nothing to set up
// or clear yet.

class OrdnanceTowCable {
 public:
  static void PlatformCleanup();
};
