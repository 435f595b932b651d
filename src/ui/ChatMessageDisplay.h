#pragma once
// ChatMessageDisplay: the chat lines. Placeholder until its display is built: a single task in
// the common display frame, running once shown, that shows nothing.

#include "ui/HudDisplay.h"

class ChatMessageDisplay : public SingleDisplay<ChatMessageDisplay> {
 public:
  static void Init() {}
  // Starts the task.
  static void Show() {
    if (sInstance) sInstance->Activate(HudTask::kChat);
  }
};
