#pragma once
// SkarnelSceneManager: the game's one scene manager. Placeholder until the renderer is
// built: it only exists, so start-up can create it once.

class SkarnelSceneManager {
 public:
  static SkarnelSceneManager* Get();     // null before Create
  static SkarnelSceneManager* Create();  // builds the single instance on first call
};
