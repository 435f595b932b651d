#pragma once
// ShellLoop: the front end's frame. Placeholder until the shell loop is built.

class ShellLoop {
 public:
  static void Init();
  static void PostLoad();
  static void Update(float gameDeltaTime);
  static void Cleanup();
};
