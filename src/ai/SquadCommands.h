#pragma once
// SquadCommands: the squad commands. Placeholder until the AI is built: set-up logs once that it
// is missing, a moving formation spreads a fixed 4 m, and a shouted order reaches no unit (an
// observer that tests install sees it).

#include "core/VekHandle.h"

class Character;
class GameObject;

class SquadCommands {
 public:
  // A player's squad order: who gives it, its type (0, 2, 4 or 5 from seats and turrets), the
  // mission time (seconds) and the object it names (the vehicle for type 4).
  struct SquadCommandOrder {
    Character* character = nullptr;
    int type = 0;
    float time = 0.0f;
    VekHandle<const GameObject> object;
  };

  static void Init();
  // The spread of a moving squad formation (metres).
  static float GetMovingFormationSize() { return 4.0f; }
  // Delivers the order to nearby friendly AI units with its voice-over.
  static void ShoutOrder(SquadCommandOrder& order);
  using ShoutObserver = void (*)(const SquadCommandOrder& order);
  static inline ShoutObserver sShoutObserver = nullptr;
};
