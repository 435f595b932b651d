#include "ui/QOSDisplay.h"

#include "ui/HudFrame.h"

void QOSDisplay::InitClient() {
  Create();
  sInstance->Activate(HudTask::kQOS);
}

void QOSDisplay::InitHost() {
  if (sInstance == nullptr || !HudFrame::IsDedicatedHost()) return;
  sInstance->DeactivateThread();
  sInstance->Activate(HudTask::kQOS);
}
