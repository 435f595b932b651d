#include "app/ShellLoop.h"

#include "core/VekNotBuilt.h"

void ShellLoop::Init() { VEK_NOT_BUILT("ShellLoop::Init"); }
void ShellLoop::PostLoad() {}
void ShellLoop::Update(float) {}
void ShellLoop::Cleanup() {}
