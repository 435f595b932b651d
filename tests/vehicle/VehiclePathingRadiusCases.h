#pragma once
// The AI debug ring the vehicle kinds share: with the AI debug output and its pathing-radius
// option on, every update rings a unit within 50 m of the first view's camera in grey at its AI
// collision radius; a farther one, or one with the option off, gets no ring. Each vehicle test
// gives the turn that places a unit of its kind and runs its update.

#include <gtest/gtest.h>

#include "ai/AIUtil.h"
#include "core/VekVector3.h"
#include "entity/GameObject.h"
#include "render/VuvDebug.h"
#include "view/CameraManager.h"

namespace vehicle_test {

// update(at) places a unit at `at`, runs its update and returns it (null when none could be
// made); drop() lets the units go.
template <class Update, class Drop>
void CheckPathingRadiusNearTheFirstView(Update update, Drop drop) {
  const VekVector3 eye = CameraManager::Instance().GetViewCamera(0).GetMatrix().GetTranslation();
  AIUtil::gAIDebugOutput = true;
  struct Case {
    int option;
    float away;
    int rings;
  };
  const Case cases[] = {{1, 10.0f, 1}, {1, 60.0f, 0}, {0, 10.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.option << " " << c.away);
    AIUtil::gAIDebugShowUnitPathingRadius = c.option;
    VuvDebug::EndFrame();
    const GameObject* unit = update(VekVector3{eye.x + c.away, eye.y, eye.z});
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(VuvDebug::GetRadiusCount(), c.rings);
    if (c.rings > 0) {
      const VuvDebug::Radius ring = VuvDebug::GetRadius(0);
      EXPECT_EQ(ring.centre, VekVector3(unit->GetMatrix().GetTranslation()));
      EXPECT_EQ(ring.radius, AIUtil::GetCollisionRadius(unit));
      EXPECT_EQ(ring.colour.r, 128);
      EXPECT_EQ(ring.colour.a, 128);
    }
    drop();
  }
  VuvDebug::EndFrame();
  AIUtil::gAIDebugOutput = false;
  AIUtil::gAIDebugShowUnitPathingRadius = 0;
}

}  // namespace vehicle_test
