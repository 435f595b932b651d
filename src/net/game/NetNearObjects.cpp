/*
 * Prints a one-shot listing of the objects around the view, keeping the request apart from the
 * work. The console command only sets a flag and remembers its console; ListNearObjects, called
 * later, clears both before it gathers, sorts and prints. Each line's front angle and depth come
 * from the same projection onto the view's axes that FrontCount uses to decide which objects lie
 * ahead.
 */
#include "net/game/NetNearObjects.h"

#include <algorithm>
#include <cmath>

#include "collision/CollisionManager.h"
#include "core/VekMatrix.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "net/game/NetUpdate.h"
#include "view/Trackable.h"
#include "view/Tracker.h"

namespace {

constexpr int kMaxListed = 256;
constexpr float kListRadius = 100.0f;
constexpr float kFrontHalfAngle = 30.0f;
constexpr float kDegrees = 57.29578f;

// A second request before the listing runs replaces the console of the first, so one listing goes
// to the latest asker.
bool gListNearObjects = false;
VuvConsoleOutput* gListConsole = nullptr;

int NearObjectsCommand(VuvConsoleOutput* console, uint32_t, const char*) {
  netgame::RequestNearObjects(console);
  return 0;
}

const VuvCommandConsole gNearObjects("net.nearobjects", &NearObjectsCommand);

// Where a point lies seen from the view: across (x) and along (z) its axes.
void InView(const VekMatrix& view, const VekVector3& at, float& across, float& along) {
  const VekVector3 d = at - view.GetTranslation();
  across = DotProduct(d, view.GetXAxis());
  along = DotProduct(d, view.GetZAxis());
}

// Degrees: 0 straight ahead, positive toward the view's x axis, near 180 either way behind. Across
// 1 and along 2 give 26.6.
float AngleInView(float across, float along) { return std::atan2(across, along) * kDegrees; }

}  // namespace

void netgame::RequestNearObjects(VuvConsoleOutput* console) {
  gListNearObjects = true;
  gListConsole = console;
}

int netgame::FrontCount(GameObject* const* list, int n, int i, const VekMatrix& view) {
  float across = 0.0f;
  float depth = 0.0f;
  InView(view, list[i]->GetMatrix().GetTranslation(), across, depth);
  int count = 0;
  for (int j = 0; j < n; ++j) {
    float x = 0.0f;
    float z = 0.0f;
    InView(view, list[j]->GetMatrix().GetTranslation(), x, z);
    const float angle = AngleInView(x, z);
    // Object i counts itself when it is inside the cone. When it lies behind the view its depth is
    // negative, so nothing passes both depth bounds and the count is 0.
    if (angle >= -kFrontHalfAngle && angle <= kFrontHalfAngle && z >= 0.0f && z <= depth) ++count;
  }
  return count;
}

void netgame::ListNearObjects() {
  if (!gListNearObjects) return;
  gListNearObjects = false;
  VuvConsoleOutput* console = gListConsole;
  gListConsole = nullptr;
  VekMatrix view;
  view.Reset();
  const Tracker* tracker = Tracker::GetTracker(NetUpdate::GetCurDst());
  const Trackable* followed = tracker ? tracker->GetFollowed() : nullptr;
  // With no tracker, nothing followed or no object behind it, the view stays as Reset left it.
  if (const GameObject* object = followed ? followed->GetGameObject() : nullptr) view = object->GetMatrix();
  const VekVector3 center = view.GetTranslation();
  GameObject* list[kMaxListed];
  const int n = CollisionManager::GetObjectsInRange(center, kListRadius, list, kMaxListed, nullptr, 0);
  const auto distance = [&](const GameObject* object) {
    // Left squared, since the sort needs only the order.
    const VekVector3 d = object->GetMatrix().GetTranslation() - center;
    return DotProduct(d, d);
  };
  // Objects equally far away keep the order the range query gave them.
  std::stable_sort(list, list + n, [&](const GameObject* a, const GameObject* b) { return distance(a) > distance(b); });
  if (console == nullptr) return;
  for (int i = 0; i < n; ++i) {
    const GameObject* object = list[i];
    const VekVector3& at = object->GetMatrix().GetTranslation();
    const Controllable* control = object->GetControllable();
    float across = 0.0f;
    float along = 0.0f;
    InView(view, at, across, along);
    console->Printf("%d: handleId(%d) type(%s) playerId(%d) pos(%.2f,%.2f,%.2f) frontCount(%d) "
                    "frontAngle(%.2f) frontDist(%.2f)",
                    i, int(object->GetHandleId()), object->GetDerivedRttiName(),
                    control ? control->GetPlayerIndex() : -1, double(at.x), double(at.y), double(at.z),
                    FrontCount(list, n, i, view), double(AngleInView(across, along)), double(along));
  }
  console->Printf("center(%.2f,%.2f,%.2f)\n", double(center.x), double(center.y), double(center.z));
  const VekVector3& front = view.GetZAxis();
  console->Printf("front(%.2f,%.2f,%.2f)\n", double(front.x), double(front.y), double(front.z));
}
