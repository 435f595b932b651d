#pragma once
// AIUtil: the AI's shared state. Placeholder until the AI is built: set-up logs once that it is
// missing.

class AIUtil {
 public:
  static void Init();
  static void Reset();
};
