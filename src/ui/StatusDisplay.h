#pragma once
// StatusDisplay: the status display. Placeholder until the interface is built: nothing to set up
// or clear yet.

class StatusDisplay {
 public:
  static void Destroy();
};
