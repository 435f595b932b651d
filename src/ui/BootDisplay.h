#pragma once
// BootDisplay: the boot display. Placeholder until the interface is built: nothing to set up or
// clear yet.

class BootDisplay {
 public:
  static void Destroy();
};
