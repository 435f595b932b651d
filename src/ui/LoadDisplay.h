#pragma once
// LoadDisplay: the loading screen. Placeholder until the interface is built: no loading
// screen exists, so there is nothing to end.

class LoadDisplay {
 public:
  static LoadDisplay* GetInstance();  // null: no loading screen
  void End();
  void Update();  // one frame of the loading screen
  int GetState() const { return 3; }  // 3: finished loading
};
