#pragma once
// SKEffect: the base of every effect manager, its two registries and the reader of the
// effect chunk "fx__".
//
// A manager is a singleton that is both a renderable of the front end and a reader of effect
// configuration. Managers are created per game state in a fixed order (InitAll), entered by
// the VekHash of their name in a 32-slot registry, updated by one frame task in registry-slot
// order and torn down by CleanupAll. The effect chunk hands each top-level scope either to a
// manager's ReadConfig (an "Effect" item naming it) or to a manager's BuildClass (an item
// whose key is the manager's name), whose class enters the effect-class registry.
//
// Ownership: the class registry owns its classes (except those that are entity classes too,
// which die with the state's heap). A class that is not entered (its name is
// taken, the registry is full, its name hash is 0) is deleted at once; CleanupAll deletes
// every entered class once, after the managers' Cleanup. Nothing may keep a class past
// CleanupAll. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHashTable.h"
#include "render/Renderable.h"

class SKEffectClass;
class VekConfig;
class VekFileChunk;

class SKEffect : public Renderable {
 public:
  static constexpr int kManagerSlots = 32;
  static constexpr int kClassSlots = 256;

  // One manager's fixed settings: its name (registry key), phase, enabled state after
  // creation and whether reflection passes draw it.
  struct ManagerRow {
    const char* name;
    uint32_t key;
    RENDERABLE_PHASE phase;
    bool on;
    bool reflected;
  };

  ~SKEffect() override;

  // A manager whose effects draw themselves (particle instances) draws nothing of its own;
  // the kinds that draw override this.
  void Render(uint32_t flags) const override;
  bool IsReflected() const override { return mRow.reflected; }

  virtual void Init() {}
  virtual void Cleanup() {}
  // dt: frame time in seconds.
  virtual void Update(float) {}
  // The manager's settings scope from the effect chunk. The base takes nothing from it: a
  // manager that has settings (or may be switched there) reads them itself.
  virtual void ReadConfig(VekConfig&) {}
  // A new effect class from the scope, owned by the caller; null when this manager makes
  // no classes.
  virtual SKEffectClass* BuildClass(VekConfig& config) const;

  // Switches the manager on or off; while renderables are on it enters or leaves its list.
  void Enable(bool on);
  bool IsEnabled() const { return mEnabled; }
  int GetRenderOrder() const { return mRenderOrder; }
  const ManagerRow& GetRow() const { return mRow; }

  // The life of all managers for one game state. render: managers may enter their render
  // lists (the mission state); the shell passes false.
  static void InitAll(bool render);
  static void CleanupAll();
  // Reads one "fx__" chunk. Bad items and unknown names are passed over.
  static void Read(VekFileChunk& chunk);

  // The class filed under the name hash; null for 0 or an unknown name.
  static SKEffectClass* FindEffectClass(uint32_t nameHash) {
    return s_EffectClasses.FindAs<SKEffectClass>(nameHash);
  }
  // Enters a class the registry then owns. A class that cannot be entered (hash 0, the name
  // taken, the registry full) is deleted; false then.
  static bool RegisterClass(uint32_t nameHash, SKEffectClass* effectClass);
  // The manager filed under the name hash, or null.
  static SKEffect* FindManager(uint32_t key) { return s_EffectFactories.FindAs<SKEffect>(key); }

  static void RegisterManager(SKEffect* manager, uint32_t key);
  static void UnregisterManager(SKEffect* manager);

  static bool IsRenderInitialised() { return s_bInitRender; }
  // While Read hands a scope to BuildClass: the name hash of the effect file being read.
  static uint32_t GetReadingFileHash() { return s_uiReadingFileHash; }
  static const VekHashTable<kManagerSlots>& Managers() { return s_EffectFactories; }
  // The frame task (priority 0, frame list) while InitAll's state lasts.
  static const Thread& GetThread();

  // Sees each manager just before the frame task updates it; tests install one.
  using UpdateObserver = void (*)(const SKEffect& manager, float dt);
  static inline UpdateObserver sUpdateObserver = nullptr;

  // The effect classes by name hash. The registry owns them; tests that file a class of
  // their own take it out again before CleanupAll.
  static VekHashTable<kClassSlots> s_EffectClasses;

 protected:
  explicit SKEffect(const ManagerRow& row);
  // The order within the render phase's list; set before the manager enters it.
  void SetRenderOrder(int order) { mRenderOrder = order; }
  // The common settings loop of the switchable managers: "Enable" switches the manager,
  // every other item whose values are all numbers goes to PlatformReadConfigData (one that
  // holds a value that is not is passed over with a warning).
  void ReadSwitchAndSettings(VekConfig& config);
  // One item of the scope that the common loop does not take; a manager that has no such
  // setting skips it.
  virtual void PlatformReadConfigData(VekConfig& config);

 private:
  ManagerRow mRow;
  bool mEnabled = true;
  int mRenderOrder = 0;

  static VekHashTable<kManagerSlots> s_EffectFactories;
  static bool s_bInitRender;
  static uint32_t s_uiReadingFileHash;
};

// The singleton part every manager repeats: the instance pointer, Create (make, register,
// switch on or off by the manager's row) and Destroy.
template <class Self>
class SKEffectManager : public SKEffect {
 public:
  static inline Self* s_pInstance = nullptr;

  static void Create() {
    if (s_pInstance == nullptr) s_pInstance = new Self();
  }
  static void Destroy() {
    delete s_pInstance;
    s_pInstance = nullptr;
  }

 protected:
  explicit SKEffectManager(const ManagerRow& row) : SKEffect(row) {}
};
