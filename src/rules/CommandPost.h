#pragma once
// CommandPost: a mission's command posts. Placeholder until match rules are built: set-up logs
// once that it is missing.

class CommandPost {
 public:
  static void Create();
  static void Destroy();
};
