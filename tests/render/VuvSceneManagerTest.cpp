#include "render/VuvSceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/VuvCommandConsole.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvDebug.h"
#include "render/VuvLodData.h"
#include "render/VuvLodManager.h"
#include "render/VuvRenderer.h"
#include "render/VuvSceneObject.h"
#include "render/VuvShadowProxy.h"
#include "support/LogCapture.h"

namespace {

struct Call {
  const VuvSceneObject* object;
  uint8_t level;
  float fade;
  uint32_t flags;
};
std::vector<Call> gCalls;

// A scene object that records its Render calls.
class TestObject : public VuvSceneObject {
 public:
  explicit TestObject(const VuvLodData* lod, const VekVector3& p = {0, 0, 0}, float r = 1.0f)
      : VuvSceneObject(lod) {
    SetRenderPos(p);
    SetRenderRadius(r);
  }
  void Render(uint8_t level, float fade, uint32_t flags) override {
    gCalls.push_back({this, level, fade, flags});
    if (onRender) onRender();
  }
  bool IsReflected() const override { return reflected; }
  bool reflected = true;
  std::function<void()> onRender;
};

// A manager that counts its scene hooks.
class CountingManager : public VuvSceneManager {
 public:
  void BeginSceneRender() override { ++begins; }
  void EndSceneRender() override { ++ends; }
  int begins = 0, ends = 0;
};

class RenderScene : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    RenderOptionsT options{};
    VuvRenderer::pcSetRenderOptions(options);  // fade start 72, fade end 120, far range 1500
    camera.SetPerspective(1.0f, 3000.0f, static_cast<float>(M_PI / 2.0), 1.0f);
    VekMatrix world;
    world.Reset();
    camera.SetMatrix(world);  // at the origin, looking down -Z
    VuvRenderer::SetCamera(&camera);
    VuvLodManager::Init(4);
    VuvLodManager::SetClassMaxCost(0, 100, 10000, 0, 1000);
    VuvLodManager::SetClassMaxCost(1, 500, 100000, 22000, 22000);
    VuvLodManager::SetClassMaxCost(2, 100, 1000, 1000, 1000);
    VuvLodManager::SetClassMaxCost(3, 200, 50000, 3000, 3000);
    manager = std::make_unique<CountingManager>();
  }
  void TearDown() override {
    objects.clear();
    manager.reset();
    VuvLodManager::Cleanup();
    VuvRenderer::SetCamera(nullptr);
  }
  TestObject* Make(const VekVector3& p, float r = 1.0f, const VuvLodData* lod = nullptr) {
    if (!lod) lod = &nearLod;
    objects.push_back(std::make_unique<TestObject>(lod, p, r));
    objects.back()->Activate();
    return objects.back().get();
  }
  int CallsOf(const VuvSceneObject* o) const {
    int n = 0;
    for (const Call& c : gCalls) n += c.object == o;
    return n;
  }

  VuvLodData nearLod = [] {
    VuvLodData l;
    l.costs[0] = 1;
    l.mask = 1;
    l.lodClass = 3;
    return l;
  }();
  VuvCamera camera;
  std::unique_ptr<CountingManager> manager;
  std::vector<std::unique_ptr<TestObject>> objects;
};

TEST_F(RenderScene, SplitRules) {
  // Ten objects: not split.
  for (int i = 0; i < 10; ++i) Make({float(i * 10), 0, -50});
  manager->_SetupStaticWorld();
  EXPECT_EQ(manager->GetRoot().m_pChild, nullptr);
  EXPECT_EQ(manager->GetRoot().ObjectCount(), 10);
  manager->_Cleanup();
  objects.clear();

  // Eleven, one of them large: split, the large one stays in the root.
  for (int i = 0; i < 10; ++i) Make({float(i * 10), 0, float(i % 2) * 10 - 50});
  TestObject* large = Make({45, 0, -45}, 40.0f);
  manager->_SetupStaticWorld();
  ASSERT_NE(manager->GetRoot().m_pChild, nullptr);
  EXPECT_EQ(large->GetBox(), &manager->GetRoot());
  EXPECT_EQ(manager->GetRoot().ObjectCount(), 1);
  EXPECT_EQ(manager->CountObjects(), 11);
  // The root spans x -1..91: h = 46 and 0.75 h = 34.5 < 40.
  EXPECT_FLOAT_EQ(manager->GetRoot().m_vHalfSize.x, 46.0f);
}

// Objects that no split at the mean can part (stacked at one x and z, or at a position that is
// not a number, which compares "not less" than anything) end the build as a leaf: it returns,
// with every object in the tree; objects beside them are still split off.
TEST_F(RenderScene, ASplitThatPartsNothingLeavesALeaf) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    int tower;       // objects stacked 3 m apart over x = z = 5
    int spread;      // objects along a row elsewhere
    int nowhere;     // objects at (NaN, NaN, NaN)
    bool rootSplit;  // the root has children
  };
  const Case cases[] = {
      {"a tower of eleven", 11, 0, 0, false},
      {"a tower beside a row", 11, 11, 0, true},
      {"one object at no number among eleven", 0, 11, 1, false},
      {"eleven at no number", 0, 0, 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestObject*> tower;
    for (int i = 0; i < c.tower; ++i) tower.push_back(Make({5, 3.0f * float(i), 5}, 0.5f));
    for (int i = 0; i < c.spread; ++i) Make({-100.0f + 8.0f * float(i), 0, -100.0f + 3.0f * float(i % 3)}, 0.5f);
    for (int i = 0; i < c.nowhere; ++i) Make({nan, nan, nan}, 0.5f);
    manager->_SetupStaticWorld();
    EXPECT_EQ(manager->GetRoot().m_pChild != nullptr, c.rootSplit);
    EXPECT_EQ(manager->CountObjects(), c.tower + c.spread + c.nowhere);
    for (const auto& o : objects) {
      EXPECT_NE(o->GetBox(), nullptr);
    }
    // The tower shares one box, a leaf.
    for (TestObject* o : tower) {
      EXPECT_EQ(o->GetBox(), tower[0]->GetBox());
      EXPECT_EQ(o->GetBox()->m_pChild, nullptr);
    }
    manager->_Cleanup();
    objects.clear();
  }
}

TEST_F(RenderScene, ObjectsAtTheMeanGoToTheLargerSide) {
  // Eleven objects at x 0..10 and z 0..10; mean (5, 0, 5) taken exactly by one object.
  std::vector<TestObject*> made;
  for (int i = 0; i < 5; ++i) made.push_back(Make({0, 0, 0}, 0.1f));
  for (int i = 0; i < 5; ++i) made.push_back(Make({10, 0, 10}, 0.1f));
  TestObject* atMean = Make({5, 0, 5}, 0.1f);
  manager->_SetupStaticWorld();
  ASSERT_NE(manager->GetRoot().m_pChild, nullptr);
  // Child 3 (x and z at or above the mean) holds the object at the mean and the far five.
  VuvSceneAABox* box = atMean->GetBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box, made[5]->GetBox());
  EXPECT_NE(box, made[0]->GetBox());
}

TEST_F(RenderScene, ContainmentIsStrictAndAddTriesTheFirstChildOnly) {
  VuvSceneAABox box;
  box.m_vCenter = {0, 0, 0};
  box.m_vHalfSize = {10, 10, 10};
  TestObject touching(&nearLod, {9, 0, 0}, 1.0f);
  TestObject inside(&nearLod, {8.9f, 0, 0}, 1.0f);
  EXPECT_FALSE(box.IsInside(&touching));
  EXPECT_TRUE(box.IsInside(&inside));

  // Two groups far apart: the root splits into children; an object fitting only the second
  // child (and not the first) stays in the root.
  for (int i = 0; i < 6; ++i) Make({float(i), 0, float(i)}, 0.5f);
  for (int i = 0; i < 6; ++i) Make({100.0f + i, 0, 100.0f + i}, 0.5f);
  manager->_SetupStaticWorld();
  VuvSceneAABox& root = manager->GetRoot();
  ASSERT_EQ(root.ChildCount(), 2);
  VuvSceneAABox* second = root.m_pChild->m_pSibling;
  TestObject* late = Make(second->m_vCenter, 0.1f);
  EXPECT_EQ(late->GetBox(), &root);
  TestObject* first = Make(root.m_pChild->m_vCenter, 0.1f);
  EXPECT_EQ(first->GetBox(), root.m_pChild);

  // Move climbs: out of its child it returns to the root; back in, it descends.
  first->SetRenderPos({50, 0, 50});
  EXPECT_EQ(first->GetBox(), &root);
  first->SetRenderPos(root.m_pChild->m_vCenter);
  EXPECT_EQ(first->GetBox(), root.m_pChild);
}

TEST_F(RenderScene, SamePositionTouchesNoTreeAndHostObjectsStayOut) {
  TestObject* object = Make({0, 0, -10});
  EXPECT_EQ(object->GetBox(), &manager->GetRoot());
  // Unlink it by hand: setting the same position must not put it back.
  manager->_Remove(object);
  object->SetRenderPos({0, 0, -10});
  EXPECT_EQ(object->GetBox(), nullptr);
  object->SetRenderPos({0, 0, -11});  // a real change: the tree is asked (object in no box)
  EXPECT_EQ(object->GetBox(), nullptr);

  manager->_CreateClient();
  TestObject* host = Make({0, 0, -10});
  EXPECT_TRUE(host->IsSceneActive());
  EXPECT_EQ(host->GetBox(), nullptr);
  const int before = manager->CountObjects();
  host->Deactivate();
  EXPECT_FALSE(host->IsSceneActive());
  EXPECT_EQ(manager->CountObjects(), before);
  manager->_EnterClient();
}

TEST_F(RenderScene, NearPassCullsAndBudgets) {
  TestObject* seen = Make({0, 0, -50});
  TestObject* behind = Make({0, 0, 50});
  TestObject* beyond = Make({0, 0, -500});  // past the near scene's end (120)
  manager->_SetupStaticWorld();
  manager->_Render(0, nullptr);
  EXPECT_EQ(CallsOf(seen), 1);
  EXPECT_EQ(CallsOf(behind), 0);
  EXPECT_EQ(CallsOf(beyond), 0);
  EXPECT_EQ(manager->begins, 1);
  EXPECT_EQ(manager->ends, 1);
}

TEST_F(RenderScene, Class0BudgetsMoveASoldierDownTheLevels) {
  VuvLodData soldier;
  soldier.costs[0] = 4000;
  soldier.costs[2] = 400;
  soldier.costs[3] = 0;
  soldier.mask = 0x5;  // levels 0 and 2
  soldier.lodClass = 0;
  soldier.flags = VuvSceneManager::LOD_FARSCENE;
  VuvLodData nothing = soldier;
  nothing.mask = 0;
  nothing.flags = 0;
  std::vector<TestObject*> made;
  // Nearer objects rank higher: the first two get level 0, the next two level 2, then 3.
  for (int i = 0; i < 6; ++i) made.push_back(Make({0, 0, -10.0f - 5.0f * i}, 1.0f, &soldier));
  TestObject* never = Make({0, 0, -5}, 1.0f, &nothing);
  manager->_Render(0, nullptr);
  const uint8_t expected[6] = {0, 0, 2, 2, 3, 3};
  ASSERT_EQ(gCalls.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(gCalls[size_t(i)].object, made[size_t(i)]);
    EXPECT_EQ(gCalls[size_t(i)].level, expected[i]) << i;
  }
  EXPECT_EQ(CallsOf(never), 0);
}

TEST_F(RenderScene, SortedPassBackToFrontTakesLateObjects) {
  VuvLodData transparent = nearLod;
  transparent.lodClass = -1;
  TestObject* nearObject = Make({0, 0, -20}, 1.0f, &transparent);
  TestObject* farObject = Make({0, 0, -80}, 1.0f, &transparent);
  TestObject late(&transparent, {0, 0, -5}, 1.0f);
  farObject->onRender = [&] {
    if (manager->IsInTransparentPass() && CallsOf(&late) == 0) manager->AddTransparentObject(&late);
  };
  manager->_Render(0, nullptr);
  ASSERT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[0].object, farObject);
  EXPECT_EQ(gCalls[1].object, nearObject);
  EXPECT_EQ(gCalls[2].object, &late);
  EXPECT_FALSE(manager->IsInTransparentPass());
}

TEST_F(RenderScene, ReflectionPassSkipsUnreflectedObjects) {
  VuvLodData transparent = nearLod;
  transparent.lodClass = -1;
  TestObject* plain = Make({0, 0, -20});
  TestObject* sorted = Make({0, 0, -30}, 1.0f, &transparent);
  plain->reflected = false;
  sorted->reflected = false;
  TestObject* mirrored = Make({0, 0, -40});
  manager->_Render(VuvSceneManager::RENDER_REFLECTION, &camera);
  EXPECT_EQ(CallsOf(plain), 0);
  EXPECT_EQ(CallsOf(sorted), 0);
  EXPECT_EQ(CallsOf(mirrored), 1);
}

// With "render.sceneboxes" on, a pass outlines every child of the root that culling finds
// wholly inside the view (white, alpha 128, twelve edges); a box crossing a side plane is not
// outlined, nor is anything in a reflection pass or with the switch off.
TEST_F(RenderScene, SceneBoxesOutlineTheBoxesWhollyInsideTheView) {
  struct Group {
    float x, z;
  } const groups[] = {{-10, -40}, {-10, -80}, {38, -40}, {30, -80}};  // {38, -40} crosses +X
  TestObject* crossing = nullptr;
  for (const Group& g : groups) {
    for (int k = 0; k < 3; ++k) {
      TestObject* o = Make({g.x + 0.5f * float(k), 0, g.z});
      if (g.x == 38) crossing = o;
    }
  }
  manager->_SetupStaticWorld();
  ASSERT_EQ(manager->GetRoot().ChildCount(), 4);
  ASSERT_NE(crossing->GetBox(), &manager->GetRoot());
  auto outlines = [] {
    std::vector<VekBox> boxes;
    for (int i = 0; i + 12 <= VuvDebug::GetLineCount(); i += 12) {
      VekBox box(VekVector3(FLT_MAX, FLT_MAX, FLT_MAX), VekVector3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
      for (int k = i; k < i + 12; ++k) {
        const VuvDebug::Line line = VuvDebug::GetLine(k);
        EXPECT_EQ(line.colour, VuvColor(255, 255, 255, 128));
        for (const VekVector3& p : {line.from, line.to}) {
          box.min = VekVector3(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
          box.max = VekVector3(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
        }
      }
      boxes.push_back(box);
    }
    EXPECT_EQ(VuvDebug::GetLineCount() % 12, 0);
    VuvDebug::EndFrame();
    return boxes;
  };
  VuvDebug::EndFrame();

  ASSERT_EQ(VuvCommandConsole::Process(nullptr, "render.sceneboxes 1"), 1);
  EXPECT_TRUE(VuvSceneManager::sRenderSceneBoxes);
  manager->_Render(0, nullptr);
  const std::vector<VekBox> drawn = outlines();
  std::vector<const VuvSceneAABox*> expected;
  for (const VuvSceneAABox* c = manager->GetRoot().m_pChild; c; c = c->m_pSibling) {
    if (c != crossing->GetBox()) expected.push_back(c);
  }
  ASSERT_EQ(drawn.size(), expected.size());
  for (const VuvSceneAABox* box : expected) {
    const VekVector3 min = box->m_vCenter - box->m_vHalfSize;
    const VekVector3 max = box->m_vCenter + box->m_vHalfSize;
    int found = 0;
    for (const VekBox& d : drawn) {
      found += d.min.x == min.x && d.min.y == min.y && d.min.z == min.z && d.max.x == max.x &&
               d.max.y == max.y && d.max.z == max.z;
    }
    EXPECT_EQ(found, 1) << "box at " << box->m_vCenter.x << ", " << box->m_vCenter.z;
  }
  EXPECT_EQ(CallsOf(crossing), 1);  // the crossing box is still drawn, only not outlined

  manager->_Render(VuvSceneManager::RENDER_REFLECTION, &camera);
  EXPECT_TRUE(outlines().empty());
  ASSERT_EQ(VuvCommandConsole::Process(nullptr, "render.sceneboxes 0"), 1);
  manager->_Render(0, nullptr);
  EXPECT_TRUE(outlines().empty());
}

// Objects without a level-of-detail record of their own (shadow proxies) take the default one:
// the near and reflection passes draw them in the sorted pass, back to front among the
// transparent objects, at level 0 with their own flags, and not from 1000 m on; the far pass
// never does.
TEST_F(RenderScene, ObjectsWithoutLodDataDrawInTheSortedPassUpTo1000Metres) {
  VuvLodData transparent = nearLod;
  transparent.lodClass = -1;
  TestObject proxy(nullptr, {0, 0, -30}, 2.0f);
  TestObject behind(nullptr, {0, 0, 30}, 2.0f);
  TestObject beyond(nullptr, {0, 0, -1001}, 2.0f);
  TestObject farther(&transparent, {0, 0, -60}, 1.0f);
  TestObject nearer(&transparent, {0, 0, -10}, 1.0f);
  std::vector<bool> sortedPass;
  for (TestObject* o : {&proxy, &behind, &beyond, &farther, &nearer}) {
    o->Activate();
    o->onRender = [&] { sortedPass.push_back(manager->IsInTransparentPass()); };
  }
  manager->_SetupStaticWorld();
  const uint32_t passes[] = {0, VuvSceneManager::RENDER_REFLECTION,
                             VuvSceneManager::RENDER_FARSCENE};
  for (const uint32_t pass : passes) {
    gCalls.clear();
    sortedPass.clear();
    manager->_Render(pass, pass == VuvSceneManager::RENDER_REFLECTION ? &camera : nullptr);
    EXPECT_EQ(CallsOf(&behind), 0) << pass;
    EXPECT_EQ(CallsOf(&beyond), 0) << pass;
    if (pass == VuvSceneManager::RENDER_FARSCENE) {
      EXPECT_EQ(CallsOf(&proxy), 0);
      continue;
    }
    ASSERT_EQ(gCalls.size(), 3u) << pass;
    EXPECT_EQ(gCalls[0].object, &farther) << pass;
    EXPECT_EQ(gCalls[1].object, &proxy) << pass;
    EXPECT_EQ(gCalls[2].object, &nearer) << pass;
    EXPECT_EQ(gCalls[1].level, 0);
    EXPECT_FLOAT_EQ(gCalls[1].fade, 1.0f);
    EXPECT_EQ(gCalls[1].flags, pass | proxy.GetRenderFlags());
    EXPECT_EQ(sortedPass, std::vector<bool>(3, true)) << pass;
  }
  EXPECT_EQ(VuvShadowProxy().GetLodData(), &rednoloddata);
}

TEST_F(RenderScene, FarPass) {
  const uint32_t farPass = VuvSceneManager::RENDER_FARSCENE | VuvSceneManager::RENDER_FAROBJECT;
  VuvLodData farLod;
  farLod.lodClass = 3;
  farLod.flags = VuvSceneManager::LOD_FARSCENE;
  VuvLodData keepNear = farLod;
  keepNear.flags |= VuvSceneManager::LOD_KEEPNEAR;
  // s = 72, R = 1500; d = r + depth (the far side).
  TestObject* inside = Make({0, 0, -60}, 1.0f, &farLod);       // d 61: in the near scene
  TestObject* justOut = Make({0, 0, -72}, 1.0f, &farLod);      // d 73: full fade
  TestObject* keep = Make({0, 0, -81}, 1.0f, &keepNear);       // d 82: fades in, (82 - 72) / 20
  TestObject* edge = Make({0, 0, -1490}, 1.0f, &farLod);       // d 1491: fades out
  TestObject* past = Make({0, 0, -1500.5f}, 1.0f, &farLod);    // d >= R + r: dropped
  manager->_SetupStaticWorld();
  manager->_Render(farPass, nullptr);
  EXPECT_EQ(CallsOf(inside), 0);
  EXPECT_EQ(CallsOf(past), 0);
  for (const Call& c : gCalls) {
    EXPECT_EQ(c.level, 3);
    EXPECT_TRUE(c.flags & VuvSceneManager::RENDER_FAROBJECT);
    if (c.object == justOut) {
      EXPECT_FLOAT_EQ(c.fade, 1.0f);
    } else if (c.object == keep) {
      EXPECT_FLOAT_EQ(c.fade, 0.5f);
    } else if (c.object == edge) {
      EXPECT_FLOAT_EQ(c.fade, (1501.0f - 1491.0f) / 20.0f);
    }
  }
  EXPECT_EQ(CallsOf(justOut), 1);
  EXPECT_EQ(CallsOf(keep), 1);
  EXPECT_EQ(CallsOf(edge), 1);
  EXPECT_EQ(manager->ends, 1);

  // A zoom that puts the fade start beyond the far range: nothing, and no EndSceneRender.
  gCalls.clear();
  camera.SetZoom(30.0f);
  manager->_Render(farPass, nullptr);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(manager->ends, 1);
  camera.SetZoom(1.0f);

  // Before the static world is set up, far passes draw nothing either.
  manager->_Cleanup();
  manager->_Render(farPass, nullptr);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(RenderScene, OnlyTenLargestClass0FarCandidates) {
  VuvLodData soldier;
  soldier.lodClass = 0;
  soldier.flags = VuvSceneManager::LOD_FARSCENE;
  std::vector<TestObject*> made;
  // Key 3r - d + s: larger radius, larger key.
  for (int i = 0; i < 15; ++i) made.push_back(Make({0, 0, -500}, 1.0f + i, &soldier));
  manager->_SetupStaticWorld();
  manager->_Render(VuvSceneManager::RENDER_FARSCENE, nullptr);
  ASSERT_EQ(gCalls.size(), 10u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(CallsOf(made[size_t(i)]), 0) << i;
  for (int i = 5; i < 15; ++i) EXPECT_EQ(CallsOf(made[size_t(i)]), 1) << i;
}

}  // namespace

namespace {

TEST_F(RenderScene, FullSortedListRefusesWithOneWarning) {
  VuvLodData transparent = nearLod;
  transparent.lodClass = -1;
  for (int i = 0; i < VuvSceneManager::kHeapCapacity + 5; ++i) {
    Make({0, 0, -20.0f - 0.1f * float(i)}, 0.5f, &transparent);
  }
  LogCapture log;
  manager->_Render(0, nullptr);
  EXPECT_EQ(gCalls.size(), size_t(VuvSceneManager::kHeapCapacity));
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_TRUE(log.Contains("sorted list"));
}

}  // namespace
