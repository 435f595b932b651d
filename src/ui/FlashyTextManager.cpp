/*
 * Keeps the list of flashy texts in progress and moves them on. Start links an element in, Update
 * unlinks it once Advance reports the end, and Clean drops whatever is left.
 */
#include "ui/FlashyTextManager.h"

#include <new>

#include "ui/FlashyTextElement.h"
#include "ui/HudDisplay.h"

FlashyTextManager& FlashyTextManager::Instance() {
  alignas(FlashyTextManager) static unsigned char storage[sizeof(FlashyTextManager)];
  // Built in raw static storage, the manager has no destructor call at program exit.
  static FlashyTextManager* const sInstance = new (storage) FlashyTextManager();
  return *sInstance;
}

void FlashyTextManager::Init(bool mission) {
  FlashyTextManager& manager = Instance();
  // Init runs once for each state, so the task leaves its former list before joining the new one.
  manager.DeactivateThread();
  const HudActivation where =
      HudDisplay::ActivationOf(mission ? HudTask::kFlashyTextMission : HudTask::kFlashyTextShell,
                               false, false);
  manager.ActivateThread(where.priority, where.kind);
}

void FlashyTextManager::Clean() { Instance().mRunning.Clear(); }

void FlashyTextManager::Start(FlashyTextElement& element) {
  if (!element.mRunLink.IsLinked()) Instance().mRunning.Add(&element.mRunLink, &element);
}

bool FlashyTextManager::Update(float dt) {
  for (auto it = mRunning.Begin(); it != mRunning.End();) {
    FlashyTextElement* element = it;
    // The iterator steps on before the element may be unlinked, as removal would break the link it
    // stands on.
    ++it;
    if (element && element->Advance(dt)) mRunning.Remove(&element->mRunLink);
  }
  return true;
}
