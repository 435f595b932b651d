#pragma once
// FirstPerson: the first-person views. Placeholder until the cameras are built: set-up logs once
// that it is missing.

class FirstPerson {
 public:
  static void PreInit();
  static void Init();
  static void Deinit();
};
