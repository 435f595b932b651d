#pragma once
// ReticuleDisplay: the aiming reticule. Placeholder until the interface is built: nothing to set
// up or clear yet.

class ReticuleDisplay {
 public:
  static void Destroy();
};
