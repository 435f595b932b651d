#pragma once
// SkarnelSceneManager: the game's one scene manager, made once at start-up; it adds nothing
// to VuvSceneManager (its scene hooks do nothing).

#include "render/VuvSceneManager.h"

class SkarnelSceneManager : public VuvSceneManager {
 public:
  void BeginSceneRender() override {}
  void EndSceneRender() override {}

  static SkarnelSceneManager* Get();     // null before Create
  static SkarnelSceneManager* Create();  // builds the single instance on first call
};
