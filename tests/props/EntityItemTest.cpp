#include "props/EntityItem.h"

#include <gtest/gtest.h>

#include <cmath>

#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionPrimitive.h"
#include "collision/CollisionBodyPrimitive.h"
#include "props/EntityLight.h"
#include "props/EntityLightClass.h"
#include "ItemWorld.h"

namespace prop_test {
namespace {

using ItemC = EntityItemClass;

class PropsItem : public ItemWorld {};

bool IsFinite(const VekVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every kind of contact an item meets, on the mesh floor and elsewhere.
TEST_F(PropsItem, ContactsRestBounceOrPass) {
  collision_world_test::WorldObject* water =
      Make(kCollisionWater, collision_world_test::Sphere(1.0f), gVectorZero, 1.0f);
  collision_world_test::WorldObject* leaves =
      Make(kCollisionLeafPatch, collision_world_test::Sphere(1.0f), gVectorZero, 1.0f);
  TestGameObject soldierObject, vehicleObject;
  collision_world_test::WorldObject* soldier =
      Make(kCollisionSoft, collision_world_test::Sphere(1.0f), gVectorZero, 1.0f, &soldierObject);
  collision_world_test::WorldObject* vehicle =
      Make(kCollisionRigid, collision_world_test::Sphere(1.0f), gVectorZero, 1.0f, &vehicleObject);
  pebble->impactSound.SetID("thud");
  pebble->waterSound.SetID("splash");
  pebble->foliageSound.SetID("rustle");
  static int contacts = 0;
  CollisionObject::sGameContactHook = [](GameObject*, GameObject*) { ++contacts; };

  enum Other { kFloor, kWater, kLeaves, kSoldier, kVehicle };
  struct Case {
    const char* name;
    Other other;
    VekVector3 velocity;
    VekVector3 normal;
    float friction;
    bool rests;
    VekVector3 after;  // velocity after the contact
    int thuds, splashes, rustles;
  };
  const VekVector3 up{0, 1, 0};
  const Case cases[] = {
      {"into the floor at 0.9 rests", kFloor, {0, -0.9f, 0}, up, 0.5f, true, {0, 0, 0}, 1, 0, 0},
      {"into the floor at 1.0 bounces", kFloor, {0, -1, 0}, up, 0.5f, false, {0, 0.3f, 0}, 1, 0, 0},
      {"friction 0 keeps the slide", kFloor, {2, -2, 0}, up, 0.0f, false, {2, 0.6f, 0}, 1, 0, 0},
      {"a large friction stops the slide", kFloor, {2, -2, 0}, up, 100.0f, false, {0, 0.6f, 0}, 1, 0, 0},
      {"leaving the floor is left alone", kFloor, {1, 2, 0}, up, 0.5f, false, {1, 2, 0}, 0, 0, 0},
      {"a normal along the old Z axis", kFloor, {0, 0, -0.5f}, {0, 0, 1}, 0.5f, true, {0, 0, 0}, 1, 0, 0},
      {"water", kWater, {0, -3, 0}, up, 0.5f, false, {0, 3 * 0.3f, 0}, 0, 1, 0},
      {"leaves while bouncing", kLeaves, {0, -3, 0}, up, 0.5f, false, {0, 3 * 0.3f, 0}, 1, 0, 1},
      {"a soldier", kSoldier, {0, -3, 0}, up, 0.5f, false, {0, -3, 0}, 0, 0, 0},
      {"a vehicle", kVehicle, {0, -3, 0}, up, 0.5f, false, {0, -3, 0}, 0, 0, 0},
  };
  CollisionObject* others[] = {Floor(), water, leaves, soldier, vehicle};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sPlays.clear();
    contacts = 0;
    pebble->friction = c.friction;
    EntityItem* item = Drop(pebble, {0, 0.05f, 0}, c.velocity);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->IsInCollisionList());
    Touch(item, others[c.other], c.normal);
    EXPECT_EQ(item->IsAtRest(), c.rests);
    EXPECT_EQ(item->GetVelocity(), c.after);
    EXPECT_EQ(Plays("thud"), c.thuds);
    EXPECT_EQ(Plays("splash"), c.splashes);
    EXPECT_EQ(Plays("rustle"), c.rustles);
    // Resting leaves the active lists with the Y axis along the normal.
    EXPECT_EQ(item->IsInCollisionList(), !c.rests);
    if (c.rests) {
      EXPECT_TRUE(IsFinite(item->GetMatrix().GetXAxis()));
      EXPECT_TRUE(IsFinite(item->GetMatrix().GetZAxis()));
      EXPECT_EQ(item->GetMatrix().GetYAxis(), c.normal);
      EXPECT_NEAR(DotProduct(item->GetMatrix().GetXAxis(), c.normal), 0.0f, 1e-6f);
      EXPECT_NEAR(Length(item->GetMatrix().GetXAxis()), 1.0f, 1e-6f);
      // A resting item answers nothing more.
      EXPECT_TRUE(Touch(item, Floor(), up));
      EXPECT_EQ(Plays("thud"), c.thuds);
    }
    // The default response still runs against soldiers and vehicles.
    EXPECT_EQ(contacts, c.other == kSoldier || c.other == kVehicle ? 1 : 0);
    Remove(item);
  }
}

// The default response still pushes the item out of the floor, whatever the item did.
TEST_F(PropsItem, TheFloorPushesTheItemOut) {
  EntityItem* item = Drop(pebble, {0, -0.1f, 0}, {0, -0.5f, 0});
  Touch(item, Floor(), {0, 1, 0}, 0.1f);
  EXPECT_TRUE(item->IsAtRest());
  EXPECT_NEAR(item->GetPosition().y, 0.0f, 1e-6f);
}

// Two half gravity steps around the position step follow the fall exactly.
TEST_F(PropsItem, AFallFromRestMatchesTheClosedForm) {
  struct Case {
    const char* name;
    const char* gravityFactor;  // null: the root's
    float g;
  };
  const Case cases[] = {{"the root falls at 9.8", nullptr, 9.8f}, {"half gravity", "0.5", 4.9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys keys = {{EntityGeometryClass::kGeometryName, "pebble"}};
    if (c.gravityFactor) keys.push_back({ItemC::kGravityFactorKey, c.gravityFactor});
    auto* fall = static_cast<EntityItemClass*>(Derive("itemroot", std::string("fall") + c.name, keys));
    // A derived definition copies the factor.
    auto* copy = static_cast<EntityItemClass*>(fall->Derive(VekHash(c.name).Get()));
    EXPECT_EQ(copy->gravityFactor, fall->gravityFactor);
    EntityItem* item = Drop(copy, {0, 1000, 0});
    const float dt = 1.0f / 30.0f;
    for (int n = 1; n <= 90; ++n) {
      ASSERT_TRUE(item->Update(dt));
      const float t = float(n) * dt;
      EXPECT_NEAR(item->GetVelocity().y, -c.g * t, 1e-4f * c.g * t) << n;
      EXPECT_NEAR(item->GetPosition().y, 1000.0f - 0.5f * c.g * t * t, 2e-3f) << n;
    }
    Remove(item);
  }
}

// The life counts down; the item fades during the second after it reaches 0 and is gone at -1
// on the host, kept on a client until the host's removal arrives.
TEST_F(PropsItem, LifeFadeAndRemoval) {
  RecordingModel model;
  struct Case {
    const char* name;
    float life;          // before the update
    float y;
    bool client;
    bool kept;           // what the update returns
    int alpha;           // drawn after the update; -1: not drawn
  };
  const Case cases[] = {
      {"the default lifetime never fades", ItemC::kEndlessLife, 10, false, true, 255},
      {"life 0.5", 0.5f + 0.25f, 10, false, true, 255},
      {"life -0.5", -0.5f + 0.25f, 10, false, true, 127},
      {"gone at -1 on the host", -1.0f + 0.25f, 10, false, false, -1},
      {"kept at -1 on a client", -1.0f + 0.25f, 10, true, true, -1},
      {"below -500 on the host", 5.0f, -501, false, false, 255},
      {"below -500 on a client", 5.0f, -501, true, true, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.client) NetworkClient(); else Offline();
    EntityItem* item = Drop(pebble, {0, c.y, 0});
    item->SetModel(&model);
    item->SetLifeLeft(c.life);
    EXPECT_EQ(item->Update(0.25f), c.kept);
    const int before = model.draws;
    item->Render(0, 1.0f, 0);
    EXPECT_EQ(model.draws - before, c.alpha >= 0 ? 1 : 0);
    if (c.alpha >= 0) {
      EXPECT_EQ(model.lastColour.a, c.alpha);
      EXPECT_EQ(model.lastFlags & EntityItem::kFlagStaticLighting, 0u);  // lit dynamically
    }
    Remove(item);
  }
}

TEST_F(PropsItem, LightColourKeepsTheLowBytes) {
  struct Case {
    const char* value;
    uint8_t want[4];
  };
  const Case cases[] = {
      {"255 128 0 128", {128, 64, 0, 255}},
      {"255 128 0", {255, 128, 0, 255}},
      {"10 20", {1, 2, 3, 4}},               // fewer than three: unchanged
      {"300 -1 0", {44, 255, 0, 255}},       // the low byte of each number
      {"255 128 zero 9", {1, 2, 3, 4}},
      {"064 010 0x10", {64, 10, 0, 255}},  // decimal: a leading 0 is no octal prefix, "0x" stops
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EntityItemClass item(VekHash("colour_test").Get());
    const uint8_t start[4] = {1, 2, 3, 4};
    std::copy(start, start + 4, item.lightColor);
    item.SetProperty(ItemC::kLightColorKey, c.value);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(item.lightColor[i], c.want[i]) << i;
  }
}

// A light offline and in the client world, from the item's light class or the default light.
TEST_F(PropsItem, LightsOnlyOfflineAndInTheClientWorld) {
  ReadClass("light", "lamp", {});
  auto* lit = static_cast<EntityItemClass*>(
      Derive("pebble", "lit", {{ItemC::kLightColorKey, "255 128 0 128"}, {ItemC::kLightRadiusKey, "3"}}));
  auto* lamp = static_cast<EntityItemClass*>(Derive("lit", "lamplit", {{ItemC::kLightClassKey, "lamp"}}));
  auto* nolamp =
      static_cast<EntityItemClass*>(Derive("lit", "nolamp", {{ItemC::kLightClassKey, "no_such_light"}}));
  struct Case {
    const char* name;
    EntityItemClass* c;
    void (*world)();
    bool light;
  };
  const Case cases[] = {
      {"default light offline", lit, Offline, true},
      {"default light in the client world", lit, NetworkClient, true},
      {"none in the host world", lit, NetworkHost, false},
      {"class light offline", lamp, Offline, true},
      {"class light on the host", lamp, NetworkHost, false},
      {"an unknown class gives none", nolamp, Offline, false},
      {"no colour, no light", pebble, Offline, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.world();
    EntityItem* item = Drop(c.c, {5, 2, 0});
    ASSERT_EQ(item->GetLight() != nullptr, c.light);
    if (c.light) {
      const EntityLight* light = item->GetLight();
      EXPECT_TRUE(light->IsOn());
      EXPECT_EQ(light->GetStoredMatrix().GetTranslation(), (VekVector3{5, 2, 0}));
      EXPECT_EQ(light->GetColor().r, 128);
      EXPECT_EQ(light->GetColor().g, 64);
      EXPECT_EQ(light->GetColor().a, 255);
      // The light follows the falling item.
      item->Update(0.1f);
      EXPECT_EQ(light->GetStoredMatrix().GetTranslation(), item->GetPosition());
    }
    Remove(item);
  }
}

// A model without collision bodies gets a box around its main model; one with bodies keeps its.
TEST_F(PropsItem, TheGeometryKeyAddsABoxWithoutBodies) {
  const CollisionModel& model = pebble->GetCollisionModel();
  ASSERT_EQ(model.GetNumBodies(), 1);
  EXPECT_EQ(model.GetMaskId(VekHash("main_body").Get()), 0);
  const auto* body = static_cast<const CollisionBodyPrimitive*>(model.GetBody(0));
  EXPECT_EQ(body->GetMatrix().GetTranslation(), (VekVector3{0.0f, 0.1f, 0.0f}));
  const CollisionPrimitive& box = body->GetPrimitive();
  EXPECT_EQ(box.GetKind(), CollisionPrimitive::kBox);
  EXPECT_NEAR(box.GetExtentX(), 0.1f, 1e-6f);
  EXPECT_NEAR(box.GetHeight(), 0.1f, 1e-6f);
  EXPECT_NEAR(box.GetExtentZ(), 0.1f, 1e-6f);
  EXPECT_NEAR(box.GetRadius(), std::sqrt(0.03f), 1e-6f);

  auto* bodied = static_cast<EntityItemClass*>(
      Derive("itemroot", "bodied", {{EntityGeometryClass::kGeometryName, "x"}}));
  EXPECT_EQ(bodied->GetCollisionModel().GetMaskId(VekHash("main_body").Get()), -1);
  EXPECT_GT(bodied->GetCollisionModel().GetNumBodies(), 0);
}

// Dropped over the floor and left to the turns, the item falls, rests on the floor, fades out
// after its lifetime and is deleted by the scheduler.
TEST_F(PropsItem, ADroppedItemRestsOnTheFloorAndGoes) {
  collision_world_test::CollisionWorld::BeHost();
  auto* brief = static_cast<EntityItemClass*>(
      Derive("pebble", "brief", {{EntityGeometryClass::kGeometryName, "pebble"}, {ItemC::kLifeTimeKey, "2"}}));
  const int tasks = Thread::HostTurnList().GetCount();
  EntityItem* item = Drop(brief, {0, 1.0f, 0});
  mItems.clear();  // the scheduler deletes it
  auto listed = [&] { return Thread::HostTurnList().GetCount() > tasks; };
  const float dt = 1.0f / 30.0f;
  int turns = 0;
  bool rested = false;
  while (listed() && turns < 200) {
    Thread::UpdateAll(dt, false, false);
    ++turns;
    if (!rested && listed() && item->IsAtRest()) {
      rested = true;
      EXPECT_NEAR(item->GetPosition().y, 0.0f, 0.05f);
      EXPECT_FALSE(item->IsInCollisionList());
    }
  }
  EXPECT_TRUE(rested);
  // Two seconds of life and one of fading: gone in the 90th turn (within the rounding of the
  // summed turn times).
  EXPECT_NEAR(turns, 90, 1);
}

}  // namespace
}  // namespace prop_test
