#pragma once
// LoadDisplay: the loading screen. Placeholder until the interface is built: no loading
// screen exists, so there is nothing to end.

class LoadDisplay {
 public:
  static LoadDisplay* GetInstance();  // null: no loading screen
  void End();
  void Update();  // one frame of the loading screen
  // Per state: the loading screen is made and shown while the level loads, and goes at the
  // state's end.
  static void Create();
  void Begin();
  static void Destroy();
  int GetState() const { return 3; }  // 3: finished loading
};
