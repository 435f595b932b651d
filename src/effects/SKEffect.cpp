#include "effects/SKEffect.h"

#include <algorithm>

#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "effects/EffectKeys.h"
#include "effects/EffectManagers.h"
#include "effects/ParticleEmitterEffect.h"
#include "effects/SKEffectClass.h"
#include "effects/detail/EffectRandom.h"
#include "effects/detail/EffectValues.h"

constinit VekHashTable<SKEffect::kManagerSlots> SKEffect::s_EffectFactories;
constinit VekHashTable<SKEffect::kClassSlots> SKEffect::s_EffectClasses;
bool SKEffect::s_bInitRender = false;
uint32_t SKEffect::s_uiReadingFileHash = 0;

namespace {

// The enabled managers in ascending registry slot, so that the frame task does not walk the
// registry's empty slots and disabled managers every frame. A registration, a removal or an
// enable switch marks it stale; the task makes it again before its next walk.
struct EnabledManagers {
  struct Entry {
    int slot;
    SKEffect* manager;
  };
  Entry entries[SKEffect::kManagerSlots] = {};
  int count = 0;
  bool stale = true;
};
constinit EnabledManagers gEnabled;

void UpdateManager(SKEffect& manager, float dt) {
  if (SKEffect::sUpdateObserver) SKEffect::sUpdateObserver(manager, dt);
  manager.Update(dt);
}

// The registry's slots from the first on, as they stand when each is reached.
void UpdateSlotsFrom(int first, float dt) {
  const auto& managers = SKEffect::Managers();
  for (int slot = std::max(first, 0); slot < SKEffect::kManagerSlots; ++slot) {
    if (managers.KeyAt(slot) == 0) continue;
    auto* manager = static_cast<SKEffect*>(managers.ValueAt(slot));
    if (manager->IsEnabled()) UpdateManager(*manager, dt);
  }
}

void MakeEnabledList() {
  const auto& managers = SKEffect::Managers();
  gEnabled.count = 0;
  for (int slot = 0; slot < SKEffect::kManagerSlots; ++slot) {
    if (managers.KeyAt(slot) == 0) continue;
    auto* manager = static_cast<SKEffect*>(managers.ValueAt(slot));
    if (manager->IsEnabled()) gEnabled.entries[gEnabled.count++] = {slot, manager};
  }
  gEnabled.stale = false;
}

// The frame task: every enabled manager in ascending registry slot; never asks to be deleted.
class SKEffectThread final : public Thread {
 public:
  bool Update(float dt) override {
    const effect_random::Scope visual;
    if (gEnabled.stale) MakeEnabledList();
    for (int i = 0; i < gEnabled.count; ++i) {
      const EnabledManagers::Entry entry = gEnabled.entries[i];
      UpdateManager(*entry.manager, dt);
      // An update that registered, removed, enabled or disabled a manager: the rest of the
      // walk reads the registry as it now stands.
      if (gEnabled.stale) {
        UpdateSlotsFrom(entry.slot + 1, dt);
        break;
      }
    }
    return true;
  }
};

SKEffectThread& TheThread() {
  static SKEffectThread thread;
  return thread;
}

// The managers in slot order, for the walks of InitAll and CleanupAll.
template <class F>
void ForEachManager(F&& f) {
  const auto& managers = SKEffect::Managers();
  for (int slot = 0; slot < SKEffect::kManagerSlots; ++slot) {
    if (managers.KeyAt(slot) != 0) f(*static_cast<SKEffect*>(managers.ValueAt(slot)));
  }
}

}  // namespace

const Thread& SKEffect::GetThread() { return TheThread(); }

SKEffect::SKEffect(const ManagerRow& row) : Renderable(row.phase), mRow(row) {
  RegisterManager(this, row.key);
  Enable(row.on);
}

SKEffect::~SKEffect() { UnregisterManager(this); }

void SKEffect::Render(uint32_t) const {}

SKEffectClass* SKEffect::BuildClass(VekConfig&) const { return nullptr; }

void SKEffect::PlatformReadConfigData(VekConfig&) {}

void SKEffect::ReadSwitchAndSettings(VekConfig& config) {
  while (config.ReadNextItem()) {
    if (config.GetKey() == effect_keys::kEnable) {
      Enable(effect_values::ToUnsigned(config.GetFloat(0)) != 0);
    } else if (!config.ValuesFinite()) {
      // A damaged setting keeps the value it had: a distance or a blend that is no number
      // would spread into every vertex or colour the manager draws.
      VEK_WARN("%s: item 0x%08x holds a value that is not a number; skipped", mRow.name, config.GetKey());
    } else {
      PlatformReadConfigData(config);
    }
  }
}

void SKEffect::Enable(bool on) {
  if (s_bInitRender) {
    if (on) {
      Activate(mRenderOrder);
    } else {
      Deactivate();
    }
  }
  mEnabled = on;
  gEnabled.stale = true;
}

void SKEffect::RegisterManager(SKEffect* manager, uint32_t key) {
  gEnabled.stale = true;
  VEK_FAIL_COND(!s_EffectFactories.Add(key, manager), "effect manager 0x%08x not registered", key);
}

void SKEffect::UnregisterManager(SKEffect* manager) {
  for (int slot = 0; slot < kManagerSlots; ++slot) {
    if (s_EffectFactories.KeyAt(slot) != 0 && s_EffectFactories.ValueAt(slot) == manager) {
      s_EffectFactories.Remove(s_EffectFactories.KeyAt(slot));
      gEnabled.stale = true;
      return;
    }
  }
}

bool SKEffect::RegisterClass(uint32_t nameHash, SKEffectClass* effectClass) {
  if (effectClass == nullptr) return false;
  bool entered = false;
  if (nameHash == 0) {
    VEK_WARN("effect class without a name dropped");
  } else if (FindEffectClass(nameHash) != nullptr) {
    VEK_WARN("effect class 0x%08x already defined; the later one is dropped", nameHash);
  } else if (s_EffectClasses.Full()) {
    VEK_WARN("effect class registry full (%d classes): class 0x%08x dropped", kClassSlots - 1,
             nameHash);
  } else {
    entered = s_EffectClasses.Add(nameHash, effectClass);
  }
  if (!entered && effectClass->IsRegistryOwned()) delete effectClass;
  return entered;
}

void SKEffect::InitAll(bool render) {
  effect_random::sStream.SetState(effect_random::kStreamStart);
  for (const EffectManagerLife& life : kEffectManagerLives) life.create();
  ParticleEmitterEffect::Create();
  s_bInitRender = render;
  ForEachManager([render](SKEffect& manager) {
    manager.Init();
    if (render && manager.mEnabled) manager.Activate(manager.mRenderOrder);
  });
  if (!TheThread().IsThreadActive()) TheThread().ActivateThread(0, kThreadFrame);
}

void SKEffect::CleanupAll() {
  TheThread().DeactivateThread();
  s_bInitRender = false;
  ForEachManager([](SKEffect& manager) {
    manager.Deactivate();
    manager.Cleanup();
  });
  // The managers are done with their classes: each entered class is deleted once.
  for (int slot = 0; slot < kClassSlots; ++slot) {
    if (s_EffectClasses.KeyAt(slot) == 0) continue;
    auto* effectClass = static_cast<SKEffectClass*>(s_EffectClasses.ValueAt(slot));
    if (effectClass->IsRegistryOwned()) delete effectClass;
  }
  s_EffectClasses.Clear();
  ParticleEmitterEffect::Destroy();
  for (const EffectManagerLife& life : kEffectManagerLives) life.destroy();
  s_EffectFactories.Clear();
  gEnabled.stale = true;
}

void SKEffect::Read(VekFileChunk& chunk) {
  if (chunk.Failed()) return;
  // The header child's first word names the file: particle emitter classes take it.
  uint32_t fileHash = 0;
  {
    VekFileChunk probe = chunk;
    if (probe.HasNextChild()) {
      VekFileChunk header = probe.ReadNextChild();
      if (!header.Failed() && header.GetEnd() - header.GetDataStart() >= 4) fileHash = header.Read32();
    }
  }
  s_uiReadingFileHash = fileHash;
  VekConfig config(&chunk);
  while (config.ReadNextItem()) {
    const uint32_t key = config.GetKey();
    VekConfig scope = config.ReadNextScope();
    // A scope that no manager takes is skipped, and said so: a damaged key or name would
    // otherwise lose an effect's settings or classes without a word.
    if (key == effect_keys::kEffect) {
      const char* name = config.GetCount() > 0 ? config.GetString(0) : nullptr;
      if (SKEffect* manager = FindManager(VekHash(name).Get())) {
        manager->ReadConfig(scope);
      } else {
        VEK_WARN("the effect manager \"%s\" is unknown; its settings are skipped",
                 name ? name : "");
      }
      continue;
    }
    SKEffect* manager = FindManager(key);
    if (manager == nullptr) {
      VEK_WARN("the effect manager 0x%08X is unknown; its scope is skipped", key);
      continue;
    }
    SKEffectClass* built = manager->BuildClass(scope);
    if (built == nullptr) continue;
    uint32_t nameHash = fileHash;
    if (key != effect_keys::kParticleEmitter && config.GetCount() == 1) {
      const uint32_t named = VekHash(config.GetString(0)).Get();
      if (named != 0) nameHash = named;
    }
    RegisterClass(nameHash, built);
  }
  s_uiReadingFileHash = 0;
}
