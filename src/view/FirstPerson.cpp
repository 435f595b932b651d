#include "view/FirstPerson.h"

#include <string>

#include "core/VekNotBuilt.h"

namespace {

std::string sGeometry[FirstPerson::kMaxGeometry];
int sGeometryCount = 0;
bool sActive[FirstPerson::kViews] = {false, false};

}  // namespace

void FirstPerson::PreInit() {
  VEK_NOT_BUILT("FirstPerson::PreInit");
  for (int i = 0; i < sGeometryCount; ++i) sGeometry[i].clear();
  sGeometryCount = 0;
  sActive[0] = sActive[1] = false;
}

void FirstPerson::Init() { VEK_NOT_BUILT("FirstPerson::Init"); }
void FirstPerson::Deinit() {}

void FirstPerson::Activate(unsigned int view, bool on) {
  if (view < static_cast<unsigned int>(kViews)) sActive[view] = on;
}

bool FirstPerson::IsActive(unsigned int view) {
  return view < static_cast<unsigned int>(kViews) && sActive[view];
}

void FirstPerson::Update(unsigned int, int, int, Controllable*, Aimer*) {
  VEK_NOT_BUILT("FirstPerson::Update");
}

void FirstPerson::UpdateCamera(unsigned int, VekMatrix&) {
  VEK_NOT_BUILT("FirstPerson::UpdateCamera");
}

void FirstPerson::UpdateAimer(unsigned int, const VekMatrix&) {
  VEK_NOT_BUILT("FirstPerson::UpdateAimer");
}

int FirstPerson::AddGeometry(const char* name) {
  const std::string wanted = name ? name : "";
  for (int i = 0; i < sGeometryCount; ++i) {
    if (sGeometry[i] == wanted) return i;
  }
  if (sGeometryCount >= kMaxGeometry) return -1;
  sGeometry[sGeometryCount] = wanted;
  return sGeometryCount++;
}
