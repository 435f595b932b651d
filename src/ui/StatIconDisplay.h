#pragma once
// StatIconDisplay: the statistics icons. Placeholder until the interface is built: nothing to set
// up or clear yet.

class StatIconDisplay {
 public:
  static void Destroy();
};
