#pragma once
// The scene of the building and effect-generator tests, on top of the prop scene: the roots
// "destructablebuilding", "light" and "hologram", an explosion class "boom", and game models
// over render-model stand-ins: "dead" (the destroyed model, mesh top at 1 m), "shell" (the
// unbuilt model with its "hp_hologram" bone 4 m up, mesh top at 0.5 m), "ten" and "wide"
// (bounding radius 10 and 10.5) and "rig" (bones "b0" .. "b7" 1 m apart along x). The normal
// model "x" of the prop scene has its mesh top at 2 m.

#include <string>
#include <utility>

#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "core/Thread.h"
#include "core/VekRandom.h"
#include "core/VekHash.h"
#include "entity/GameModel.h"
#include "tools/level/LevelWriter.h"
#include "props/EntityBuilding.h"
#include "props/EntityHologramClass.h"
#include "props/EntityLightClass.h"
#include "render/VuvModel.h"
#include "sound/GameSound.h"
#include "weapon/ExplosionClass.h"
#include "PropWorld.h"

namespace prop_test {

inline VuvModel::Info RigInfo() {
  VuvModel::Info info = ModelInfo(1.0f, false);
  info.bones.clear();
  for (int i = 0; i < 8; ++i) {
    info.bones.push_back(BoneAt(("b" + std::to_string(i)).c_str(),
                                VekVector3{float(i), 1.0f, 0.0f}));
  }
  return info;
}

inline VuvModel::Info ShellInfo() {
  VuvModel::Info info = ModelInfo(1.0f, false);
  info.bones.push_back(BoneAt("hp_hologram", VekVector3{0.0f, 4.0f, 0.0f}));
  return info;
}

class BuildingWorld : public PropWorld {
 protected:
  void SetUp() override {
    PropWorld::SetUp();
    mRandomState = VekRandom::_Global.GetState();  // buildings and holograms draw from it
    Thread::Reset();
    EntityLightClass::Reset();
    EntityHologramClass::Reset();
    ExplosionClass::UnlinkAll();
    mRoot = new EntityBuildingClass(VekHash("destructablebuilding").Get());
    new EntityLightClass(VekHash("light").Get());
    new EntityHologramClass(VekHash("hologram").Get());
    mExplosion = new ExplosionClass("ExplosionClass", VekHash("boom").Get());
    for (auto& [name, model] : mBuildingModels) {
      VuvModel::_HashTable.Add(VekHash(name).Get(), &model);
    }
    LevelWriter w;
    for (const char* name : {"dead", "shell", "ten", "wide", "rig"}) {
      w.GameModel(name, {{std::string(name) + "model"}, {}, {}, {}});
    }
    ReadAll(w.Finish(), [](VekMemChunk& c) { GameModel::Read(c); });
    AddMesh("dead", 1.0f);
    AddMesh("shell", 0.5f);
    sPlays.clear();
    GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
      sPlays.push_back(sound.GetID());
    };
  }
  void TearDown() override {
    GameSound::sPlayObserver = nullptr;
    PropWorld::TearDown();
    ExplosionClass::UnlinkAll();
    EntityLightClass::Reset();
    EntityHologramClass::Reset();
    Thread::Reset();
    VekRandom::_Global.SetState(mRandomState);
  }

  // A box mesh over (-1, 0, -1)..(1, top, 1) under the name.
  static void AddMesh(const char* name, float top) {
    ChunkWriter mesh;
    WriteCollisionMesh(mesh, BuildCollisionMesh(BoxMeshSource(name, VekVector3{-1, 0, -1},
                                                              VekVector3{1, top, 1})));
    ReadOne(mesh.Data(), [](VekMemChunk& c) { ASSERT_TRUE(CollisionMesh::Read(c)); });
  }
  // A class derived from base with the keys (read from an "entc" chunk).
  static EntityClass* Derive(const std::string& base, const std::string& type, const Keys& keys) {
    ReadClass(base, type, keys);
    return EntityClass::Find(VekHash(type.c_str()).Get());
  }
  static EntityBuildingClass* BuildingClass(const std::string& type, const Keys& keys) {
    return static_cast<EntityBuildingClass*>(Derive("destructablebuilding", type, keys));
  }
  EntityBuilding* PlaceBuilding(EntityClass* c, const VekVector3& at) {
    VekMatrix m;
    m.Reset();
    m.SetTranslation(at);
    return static_cast<EntityBuilding*>(Place(c, m));
  }
  // How often the sound of that name was played fire-and-forget.
  static int Plays(const char* name) {
    int n = 0;
    for (uint32_t id : sPlays) n += id == VekHash(name).Get();
    return n;
  }
  static void Frame(float dt) { Thread::UpdateAll(dt, true, false); }

  static inline std::vector<uint32_t> sPlays;
  uint32_t mRandomState = 0;
  EntityBuildingClass* mRoot = nullptr;
  ExplosionClass* mExplosion = nullptr;
  std::pair<const char*, VuvModel> mBuildingModels[5] = {
      {"deadmodel", VuvModel(ModelInfo(0.8f, false))},
      {"shellmodel", VuvModel(ShellInfo())},
      {"tenmodel", VuvModel(ModelInfo(10.0f, false))},
      {"widemodel", VuvModel(ModelInfo(10.5f, false))},
      {"rigmodel", VuvModel(RigInfo())}};
};

}  // namespace prop_test
