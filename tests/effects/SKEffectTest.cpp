#include "effects/SKEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "effects/EffectKeys.h"
#include "effects/BlurEffect.h"
#include "effects/DecalManager.h"
#include "effects/EffectManagers.h"
#include "effects/LensFlare.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterEffect.h"
#include "effects/SKEffectClass.h"
#include "effects/WaterEffect.h"
#include "effects/WeatherEffect.h"
#include "EffectChunkFile.h"
#include "core/VekNotBuilt.h"
#include "support/LogCapture.h"

namespace k = effect_keys;

namespace {

// A class that counts its deletions.
struct CountedClass : SKEffectClass {
  explicit CountedClass(int* deleted) : deleted(deleted) {}
  ~CountedClass() override { ++*deleted; }
  int* deleted;
};

class EffectManagers : public testing::Test {
 protected:
  void TearDown() override {
    SKEffect::sUpdateObserver = nullptr;
    SKEffect::CleanupAll();
    Thread::Reset();
  }
  static int SlotOf(uint32_t key) {
    for (int slot = 0; slot < SKEffect::kManagerSlots; ++slot) {
      if (SKEffect::Managers().KeyAt(slot) == key) return slot;
    }
    return -1;
  }
  static std::vector<int> Slots() {
    std::vector<int> slots;
    for (const SKEffect::ManagerRow& row : kManagerRows) slots.push_back(SlotOf(row.key));
    return slots;
  }
};

}  // namespace

// The twenty names land in the slots their keys and the creation order give.
TEST_F(EffectManagers, EffectManagersTakeTheirSlots) {
  SKEffect::InitAll(true);
  const std::vector<int> want = {8, 31, 19, 28, 16, 7, 5, 15, 23, 24, 13, 6, 18, 17, 4, 22, 14, 12, 3, 30};
  EXPECT_EQ(Slots(), want);
  EXPECT_EQ(SKEffect::Managers().Count(), 20u);
  EXPECT_NE(ParticleEmitterEffect::s_pInstance, nullptr);
  EXPECT_NE(WaterEffect::s_pInstance, nullptr);
}

// One frame of the scheduler updates the enabled managers in slot order.
TEST_F(EffectManagers, EffectManagersUpdateInSlotOrder) {
  SKEffect::InitAll(false);
  static std::vector<std::string> seen;
  seen.clear();
  SKEffect::sUpdateObserver = [](const SKEffect& m, float) { seen.push_back(m.GetRow().name); };
  Thread::UpdateAll(0.03f, true, false);
  const std::vector<std::string> want = {"ScreenFilter", "ScopeBlur", "LightningBolt", "LightBeam", "Shield",
                                         "ColorControl", "Decal", "Water", "MotionBlur", "WorldShadowMap",
                                         "SunFlare", "Blur", "ParticleEmitter", "LensFlare"};
  EXPECT_EQ(seen, want);
}

// Managers switched on or off, or taken out of the registry, by an update during the walk: the
// rest of that walk goes by the registry as it then stands, as the next frame's walk does; a
// manager switched between frames is updated from the next frame on.
TEST_F(EffectManagers, EffectManagersSwitchedDuringTheWalkCountAtOnce) {
  SKEffect::InitAll(false);
  static std::vector<std::string> seen;
  static int frame = 0;
  seen.clear();
  frame = 0;
  // The first manager of the walk switches the fog on, the decals off and takes the lens flare
  // out of the registry, in the first frame only.
  SKEffect::sUpdateObserver = [](const SKEffect& m, float) {
    seen.push_back(m.GetRow().name);
    if (frame == 0 && seen.size() == 1) {
      FogCloudEffect::s_pInstance->Enable(true);
      DecalManager::s_pInstance->Enable(false);
      SKEffect::UnregisterManager(LensFlareEffect::s_pInstance);
    }
  };
  Thread::UpdateAll(0.03f, true, false);
  const std::vector<std::string> first = seen;
  seen.clear();
  frame = 1;
  Thread::UpdateAll(0.03f, true, false);
  EXPECT_EQ(first, seen);
  const auto has = [](const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  EXPECT_TRUE(has(first, "FogCloud"));
  EXPECT_FALSE(has(first, "Decal"));
  EXPECT_FALSE(has(first, "LensFlare"));
  EXPECT_EQ(first.size(), 13u);  // fourteen enabled, one more, two fewer

  // Between frames: the decals come back in their place, the fog goes.
  DecalManager::s_pInstance->Enable(true);
  FogCloudEffect::s_pInstance->Enable(false);
  seen.clear();
  Thread::UpdateAll(0.03f, true, false);
  EXPECT_TRUE(has(seen, "Decal"));
  EXPECT_FALSE(has(seen, "FogCloud"));
  EXPECT_EQ(seen.size(), 13u);
  SKEffect::RegisterManager(LensFlareEffect::s_pInstance, LensFlareEffect::s_pInstance->GetRow().key);
}

// In the shell nothing enters a render list, even when switched on; in the mission the
// enabled managers do and a manager switched off leaves its list.
TEST_F(EffectManagers, EffectManagersRenderListsFollowTheState) {
  SKEffect::InitAll(false);
  FogCloudEffect::s_pInstance->Enable(true);
  for (const auto& row : kManagerRows) EXPECT_FALSE(SKEffect::FindManager(row.key)->IsActive()) << row.name;
  EXPECT_TRUE(FogCloudEffect::s_pInstance->IsEnabled());
  SKEffect::CleanupAll();

  SKEffect::InitAll(true);
  for (const auto& row : kManagerRows) EXPECT_EQ(SKEffect::FindManager(row.key)->IsActive(), row.on) << row.name;
  BlurEffect::s_pInstance->Enable(false);
  EXPECT_FALSE(BlurEffect::s_pInstance->IsActive());
}

// Settings in the chunk: "Enable" truncated toward zero, unknown names passed over with their
// scope, and the item after them read normally.
TEST_F(EffectManagers, EffectChunkEnablesManagers) {
  struct Case {
    const char* first;   // manager of the first scope
    float firstEnable;
    float blurEnable;    // the following "Blur" scope
    bool blurOn;
  } cases[] = {
      {"Blur", 1.0f, 0.5f, false}, {"Blur", 0.0f, 0.9f, false}, {"Blur", 0.0f, -3.0f, false},
      {"Blur", 0.0f, 1.0f, true},  {"Blur", 0.0f, 7.0f, true},  {"Blur", 0.0f, 5e9f, true},
      {"Nowhere", 1.0f, 0.0f, false},
  };
  SKEffect::InitAll(true);
  for (const Case& c : cases) {
    ReadEffectChunk("settings", [&c](EffectWriter& fx) {
      fx.BeginManager(c.first);
      fx.Item(k::kEnable, {c.firstEnable});
      fx.EndScope();
      fx.BeginManager("Blur");
      fx.Item(k::kEnable, {c.blurEnable});
      fx.EndScope();
    });
    EXPECT_EQ(BlurEffect::s_pInstance->IsEnabled(), c.blurOn) << c.first << " " << c.blurEnable;
    EXPECT_EQ(BlurEffect::s_pInstance->IsActive(), c.blurOn);
    EXPECT_EQ(SKEffect::s_EffectClasses.Count(), 0u);
  }
}

// Only the managers that have a settings loop are switched from the chunk; those whose scope
// carries no settings stay as they are whatever it says.
TEST_F(EffectManagers, EffectChunkSwitchesOnlyManagersWithSettings) {
  struct Case {
    const char* name;
    bool switched;
  } cases[] = {
      {"Blur", true},       {"Decal", true},         {"ScreenFilter", true},  {"ScopeBlur", true},
      {"MotionBlur", true}, {"LightBeam", false},    {"LensFlare", false},    {"SunFlare", false},
      {"ColorControl", false}, {"ParticleEmitter", false}, {"LightningBolt", false},
  };
  SKEffect::InitAll(true);
  for (const Case& c : cases) {
    const SKEffect* manager = SKEffect::FindManager(VekHash(c.name).Get());
    ASSERT_NE(manager, nullptr) << c.name;
    ASSERT_TRUE(manager->IsEnabled()) << c.name;
    ReadEffectChunk("settings", [&c](EffectWriter& fx) {
      fx.BeginManager(c.name);
      fx.Item(k::kEnable, {0.0f});
      fx.EndScope();
    });
    EXPECT_EQ(manager->IsEnabled(), !c.switched) << c.name;
    EXPECT_EQ(manager->IsActive(), !c.switched) << c.name;
  }
}

// Particle emitter definitions take the file's name; the second of one file is dropped (and
// deleted: the sanitizer sees a leak otherwise). A chunk of only its header adds nothing.
TEST_F(EffectManagers, EffectChunkFilesDefinitionsByFileName) {
  SKEffect::InitAll(true);
  LogCapture log;
  ReadEffectChunk("empty", [](EffectWriter&) {});
  EXPECT_EQ(SKEffect::s_EffectClasses.Count(), 0u);
  ReadEffectChunk("fire", [](EffectWriter& fx) {
    for (float delay : {1.0f, 2.0f}) {
      fx.BeginParticleEmitter();
      fx.Item(k::kStartDelay, {delay});
      fx.EndScope();
    }
    fx.BeginClass(k::kBlur, "blurs");  // a kind that makes no classes: passed over
    fx.Item(k::kEnable, {1.0f});
    fx.EndScope();
  });
  EXPECT_EQ(SKEffect::s_EffectClasses.Count(), 1u);
  const auto* fire = static_cast<const ParticleEmitterClass*>(SKEffect::FindEffectClass(VekHash("fire").Get()));
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->startDelay.base, 1.0f);
  EXPECT_EQ(fire->GetKind(), SKEffectClass::kKindParticleEmitter);
  EXPECT_TRUE(log.Contains("already defined"));
  EXPECT_EQ(SKEffect::FindEffectClass(0), nullptr);
}

// The registry holds 255 classes; the next is refused with a warning and deleted at once.
TEST_F(EffectManagers, EffectClassRegistryRefusesWhenFull) {
  int deleted = 0;
  for (int i = 0; i < 255; ++i) {
    ASSERT_TRUE(SKEffect::RegisterClass(VekHash(("c" + std::to_string(i)).c_str()).Get(), new CountedClass(&deleted)));
  }
  LogCapture log;
  EXPECT_FALSE(SKEffect::RegisterClass(VekHash("one too many").Get(), new CountedClass(&deleted)));
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(log.Contains("full"));
  SKEffect::CleanupAll();
  EXPECT_EQ(deleted, 256);
}

// A level's effect chunk that names 256 flare classes: the first 255 are entered and found by
// name, the last is refused (its flare goes with it) and said so.
TEST_F(EffectManagers, EffectChunkFillsTheClassRegistry) {
  SKEffect::InitAll(false);
  LogCapture log;
  ReadEffectChunk("flares", [](EffectWriter& fx) {
    for (int i = 0; i < 256; ++i) {
      fx.BeginClass(k::kLensFlare, "flare" + std::to_string(i));
      fx.Item(k::kSize, {float(i + 1)});
      fx.EndScope();
    }
  });
  EXPECT_EQ(SKEffect::s_EffectClasses.Count(), 255u);
  const auto* first = static_cast<const LensFlare*>(SKEffect::FindEffectClass(VekHash("flare0").Get()));
  const auto* last = static_cast<const LensFlare*>(SKEffect::FindEffectClass(VekHash("flare254").Get()));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(first->GetSize(), 1.0f);
  EXPECT_EQ(last->GetSize(), 255.0f);
  EXPECT_EQ(SKEffect::FindEffectClass(VekHash("flare255").Get()), nullptr);
  EXPECT_EQ(LensFlareEffect::s_pInstance->GetList().GetCount(), 255);
  EXPECT_TRUE(log.Contains("registry full"));
}

// Tear-down empties both registries and every instance; the next state rebuilds the same
// layout, and each class is deleted once per state.
TEST_F(EffectManagers, EffectStatesCycleCleanly) {
  int deleted = 0;
  std::vector<int> firstSlots;
  for (int cycle = 0; cycle < 2; ++cycle) {
    SKEffect::InitAll(true);
    if (cycle == 0) firstSlots = Slots();
    EXPECT_EQ(Slots(), firstSlots);
    EXPECT_TRUE(SKEffect::GetThread().IsThreadActive());
    SKEffect::RegisterClass(VekHash("kept").Get(), new CountedClass(&deleted));
    ReadEffectChunk("smoke", [](EffectWriter& fx) {
      fx.BeginParticleEmitter();
      fx.BeginScope(k::kParticleEmitter);
      fx.EndScope();
      fx.EndScope();
    });
    EXPECT_EQ(SKEffect::s_EffectClasses.Count(), 2u);
    SKEffect::CleanupAll();
    EXPECT_EQ(deleted, cycle + 1);
    EXPECT_EQ(SKEffect::s_EffectClasses.Count(), 0u);
    EXPECT_EQ(SKEffect::Managers().Count(), 0u);
    EXPECT_EQ(BlurEffect::s_pInstance, nullptr);
    EXPECT_EQ(ParticleEmitterEffect::s_pInstance, nullptr);
    EXPECT_FALSE(SKEffect::GetThread().IsThreadActive());
  }
}

// Drawing the particle manager and reading settings a manager has no use for are whole operations:
// neither is reported as an operation not built (a drawn mission counted them at its close).
TEST_F(EffectManagers, EffectManagersDrawAndSkipSettingsWithoutNotBuiltNotes) {
  SKEffect::InitAll(true);
  const int before = VekNotBuiltCount();
  ReadEffectChunk("settings", [](EffectWriter& fx) {
    fx.BeginManager("ParticleEmitter");
    fx.Item(VekHash("SomethingElse").Get(), {1.0f});
    fx.EndScope();
  });
  ASSERT_NE(ParticleEmitterEffect::s_pInstance, nullptr);
  ParticleEmitterEffect::s_pInstance->Render(0);
  EXPECT_EQ(VekNotBuiltCount(), before);
}
