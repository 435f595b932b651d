/*
 * Create builds a function-local static and publishes its address in the file-local pointer that
 * Get returns.
 */
#include "render/SkarnelSceneManager.h"

namespace {
SkarnelSceneManager* gInstance = nullptr;
}

SkarnelSceneManager* SkarnelSceneManager::Get() { return gInstance; }

SkarnelSceneManager* SkarnelSceneManager::Create() {
  static SkarnelSceneManager instance;
  gInstance = &instance;
  return gInstance;
}
