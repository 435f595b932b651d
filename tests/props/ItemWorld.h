#pragma once
// The scene of the item and mine tests, on top of the building scene: a mesh floor (a prop
// whose collision mesh spans (-50, -1, -50)..(50, 0, 50), top at y 0), an item root "itemroot"
// (the plain item has no root of its own) with the class "pebble" over a small model without
// collision bodies, default teams (1 and 2 are enemies), and observers that count the sounds,
// voices, pitches and mine-display calls that reached the placeholders.

#include <string>
#include <vector>

#include "collision/CollisionManager.h"
#include "collision/CollisionResult.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekRandom.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "props/EntityItem.h"
#include "props/EntityMine.h"
#include "render/VuvModel.h"
#include "rules/TeamManager.h"
#include "sound/GameSoundControllable.h"
#include "support/TestGameObject.h"
#include "BuildingWorld.h"

namespace prop_test {

// A small model: box (-0.1, 0, -0.1)..(0.1, 0.2, 0.1), sphere radius 0.2 around its middle.
inline VuvModel::Info PebbleInfo() {
  VuvModel::Info info;
  info.sphereCentre = VekVector3{0.0f, 0.1f, 0.0f};
  info.sphereRadius = 0.2f;
  info.boxMin = VekVector3{-0.1f, 0.0f, -0.1f};
  info.boxMax = VekVector3{0.1f, 0.2f, 0.1f};
  return info;
}

// A game model that records the colour and flags of its last draw.
class RecordingModel : public GameModel {
 public:
  void Render(uint8_t, float, const VekMatrix&, const VuvPose*, VuvColor colour, uint32_t flags,
              VuvShadingPose*) const override {
    ++draws;
    lastColour = colour;
    lastFlags = flags;
  }
  mutable int draws = 0;
  mutable VuvColor lastColour;
  mutable uint32_t lastFlags = 0;
};

class ItemWorld : public BuildingWorld {
 protected:
  void SetUp() override {
    mRandomState = VekRandom::_Global.GetState();
    BuildingWorld::SetUp();
    // The building scene empties the task lists: the collision step takes its turn again.
    Manager().ActivateThread(CollisionManager::kUpdatePriority, kThreadTurnMain);
    TeamManager::Init();
    for (auto& [name, model] : mItemModels) VuvModel::_HashTable.Add(VekHash(name).Get(), &model);
    LevelWriter w;
    w.GameModel("pebble", {{"pebblemodel"}, {}, {}, {}});
    w.GameModel("floor", {{"floormodel"}, {}, {}, {}});
    ReadAll(w.Finish(), [](VekMemChunk& c) { GameModel::Read(c); });
    ChunkWriter mesh;
    WriteCollisionMesh(mesh, BuildCollisionMesh(BoxMeshSource("floor", VekVector3{-50, -1, -50},
                                                              VekVector3{50, 0, 50})));
    ReadOne(mesh.Data(), [](VekMemChunk& c) { ASSERT_TRUE(CollisionMesh::Read(c)); });
    ReadClass("prop", "floor", {{EntityGeometryClass::kGeometryName, "floor"}});
    VekMatrix at;
    at.Reset();
    floor = Place(EntityClass::Find(VekHash("floor").Get()), at);

    itemRoot = new EntityItemClass(VekHash("itemroot").Get());
    pebble = static_cast<EntityItemClass*>(Derive("itemroot", "pebble",
                                                  {{EntityGeometryClass::kGeometryName, "pebble"}}));

    sVoices.clear();
    sPitches.clear();
    sDisplay.clear();
    GameSoundControllable::sPlayObserver = [](const GameSoundControllable& voice) {
      sVoices.push_back(voice.GetPlayingID());
    };
    GameSoundControllable::sPitchObserver = [](const GameSoundControllable& voice) {
      sPitches.push_back(voice.GetPitch());
    };
    EntityMine::sMineDisplayHook = [](const EntityMine* mine, bool add) {
      sDisplay.push_back({mine, add});
    };
  }
  void TearDown() override {
    for (Entity* e : mItems) delete e;
    mItems.clear();
    GameSoundControllable::sPlayObserver = nullptr;
    GameSoundControllable::sPitchObserver = nullptr;
    EntityMine::sMineDisplayHook = nullptr;
    GameHooks::Reset();
    BuildingWorld::TearDown();
    TeamManager::Init();
    MemoryPool::DestroyAll();
    // The lights draw from the global generator; later suites start from where they would.
    VekRandom::_Global.SetState(mRandomState);
  }

  // An item of the class at a point, flying with the velocity; kept for the tear-down.
  template <class Item = EntityItem>
  Item* Drop(EntityClass* c, const VekVector3& at, const VekVector3& velocity = gVectorZero) {
    EntityDesc desc;
    desc.matrix.Reset();
    desc.matrix.SetTranslation(at);
    auto* item = static_cast<Item*>(c->Build(desc));
    if (item == nullptr) return nullptr;
    item->SetVelocity(velocity);
    mItems.push_back(item);
    return item;
  }
  // Deletes an item the test dropped (as the scheduler does when its update says so).
  void Remove(Entity* item) {
    std::erase(mItems, item);
    delete item;
  }
  // A contact of the item with the other object along the normal (the way the item must move).
  static bool Touch(EntityItem* item, CollisionObject* other, const VekVector3& normal,
                    float depth = 0.0f) {
    CollisionResult result;
    result.point = item->GetPosition();
    result.normal = normal;
    result.depth = depth;
    return item->CollisionCallback(result, other, nullptr);
  }
  CollisionObject* Floor() { return dynamic_cast<CollisionObject*>(floor); }
  // Switches the world the items run in.
  static void Offline() {
    GameHooks::isNetworkPlay = nullptr;
    GameHooks::isClientWorld = nullptr;
  }
  static void NetworkHost() {
    GameHooks::isNetworkPlay = [] { return true; };
    GameHooks::isClientWorld = [] { return false; };
  }
  static void NetworkClient() {
    GameHooks::isNetworkPlay = [] { return true; };
    GameHooks::isClientWorld = [] { return true; };
  }

  struct DisplayCall {
    const EntityMine* mine;
    bool add;
  };
  static inline std::vector<uint32_t> sVoices;
  static inline std::vector<float> sPitches;
  static inline std::vector<DisplayCall> sDisplay;
  uint32_t mRandomState = 0;
  Entity* floor = nullptr;
  EntityItemClass* itemRoot = nullptr;
  EntityItemClass* pebble = nullptr;
  std::vector<Entity*> mItems;
  std::pair<const char*, VuvModel> mItemModels[2] = {{"pebblemodel", VuvModel(PebbleInfo())},
                                                     {"floormodel", VuvModel(ModelInfo(1.0f, false))}};
};

}  // namespace prop_test
