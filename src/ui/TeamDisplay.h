#pragma once
// TeamDisplay: the team display. Placeholder until the interface is built: nothing to set up or
// clear yet.

class TeamDisplay {
 public:
  static void Destroy();
};
