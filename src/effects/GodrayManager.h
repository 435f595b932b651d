#pragma once
// God rays: soft pulsing ribbons of sunlight hanging from placed points along the (tilted)
// sunlight direction down to the ground or to a longest length.
//
// GodrayManager ("Godray") keeps every placed god ray in a fixed array of records and shows a
// few at a time: at most every 2 seconds it picks the god ray some view sees that has gone
// unseen longest, preferring those away from the ones already shown. A shown god ray is a
// bundle of up to 8 rays fading in and out on lives of their own, and stays shown while some
// view draws it in every frame. Each view clips the shown god rays at its near plane, fades
// them with distance and viewing angle, and draws all of them as one triangle strip of
// camera-facing ribbons (12 vertices per ray) with the particle shader tinted by the sun.
//
// Placement: a god-ray class (GodrayEffectClass) places its god rays for each world instance
// (through the entity class the game builds on it) or for each effect object built from it;
// records are reached from outside by slot number (record index + 1) and a generation, so a
// stale slot of a deleted and reused record does nothing. All randomness is visual: placement
// draws from the global generator, the rest from the manager's own generator, re-seeded each
// update. Main thread only.

#include <cstdint>
#include <vector>

#include "core/VekRandom.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/EffectManagers.h"
#include "effects/SKEffectClass.h"

class VekConfig;
class VuvCamera;
class pcVuvShader;

// The values a god-ray class gives each god ray it places.
struct GodraySettings {
  // Property and configuration keys.
  static constexpr uint32_t kMinRayLife = 0xbd9397ec;
  static constexpr uint32_t kMaxRayLife = 0x9d399b92;
  static constexpr uint32_t kRadius = 0x0dba4cb3;
  static constexpr uint32_t kMinRayIntensity = 0x7db59929;
  static constexpr uint32_t kMaxRayIntensity = 0xb1e439af;
  static constexpr uint32_t kColor = 0x3d7e6258;
  static constexpr uint32_t kGodrayCount = 0xf357466a;
  static constexpr uint32_t kPlacementSpread = 0x82a0379c;

  float minRayLife = 2.0f;  // seconds
  float maxRayLife = 5.0f;
  float radius = 1.0f;  // metres
  float minRayIntensity = 0.5f;
  float maxRayIntensity = 1.0f;
  VuvColor color{255, 255, 255, 255};
  int32_t godrayCount = 1;       // per world instance
  float placementSpread = 0.0f;  // metres

  // One level-data property (text value); false for a key that is not a god ray's.
  bool SetProperty(uint32_t hash, const char* value);
  // The effect configuration's scope of a class: lives, radius, intensities and colour.
  void ReadConfig(VekConfig& config);
};

// The effect half of a god-ray class: its settings and the god rays it places.
class GodrayEffectClass : public SKEffectClass {
 public:
  GodrayEffectClass() = default;
  // A god-ray effect object owning one god ray at the origin (none when no record is free);
  // its task is not activated.
  SKEffectObject* BuildEffect() const override;
  // Places godrayCount god rays round the point, each offset by up to placementSpread on
  // every axis (three draws of the global generator per god ray: Z, Y, X). Without a free
  // record the rest are skipped.
  void PlaceGodrays(const VekVector3& position) const;

  GodraySettings mSettings;

 protected:
  // For a class that lives elsewhere (the game's entity class): the registry leaves it.
  explicit GodrayEffectClass(bool registryOwned) { mRegistryOwned = registryOwned; }
};

// One god ray that follows what its effect object is attached to.
class GodrayEffectObject final : public SKEffectObject {
 public:
  GodrayEffectObject(uint32_t slot, uint32_t generation) : mSlot(slot), mGeneration(generation) {}
  // Deletes its god ray (not another that took the record since).
  ~GodrayEffectObject() override;
  bool IsEffectActive() const override { return true; }
  // Moves its god ray to the translation of the world matrix.
  void UpdatedWorldMatrix() override;
  uint32_t GetSlot() const { return mSlot; }

 private:
  uint32_t mSlot;  // record index + 1; 0: owns none
  uint32_t mGeneration;
};

class GodrayManager final : public SKEffectManager<GodrayManager> {
 public:
  static constexpr uint32_t kReflectionPass = 0x200000;
  static constexpr uint32_t kMaxRays = 8;
  // Every shown ray's 12 vertices must fit one 16-bit indexed strip.
  static constexpr uint32_t kMaxVisibleCapacity = 65536 / (12 * kMaxRays);
  static constexpr uint32_t kMaxGodrayCapacity = 65535;
  // The strip of one ray's 12 vertices.
  static constexpr uint16_t kRayIndices[20] = {5, 1, 4, 0, 3, 2, 2, 6, 3, 7, 4, 8, 5, 9, 9, 8, 11, 7, 10, 6};

  // Configuration keys.
  static constexpr uint32_t kGodrayCapacity = 0x74e6240d;
  static constexpr uint32_t kVisibleCapacity = 0xd760c55d;
  static constexpr uint32_t kMaxRaysPerGodray = 0x7c0daa5d;
  static constexpr uint32_t kMinRaysPerGodray = 0xf21598cf;
  static constexpr uint32_t kVisibleDistance = 0xda62178f;
  static constexpr uint32_t kFadeStartDistance = 0xf300705d;
  static constexpr uint32_t kMaxLength = 0x5d6614a1;
  static constexpr uint32_t kRayCountRadius = 0x3f7364cd;
  static constexpr uint32_t kTexture = 0x3c6468f4;
  static constexpr uint32_t kTextureScale = 0x6d9b436e;
  static constexpr uint32_t kTextureDrift = 0xef3fab75;
  static constexpr uint32_t kSunTilt = 0x34904329;

  // One placed god ray.
  struct Godray {
    VekVector3 position;  // the top of the shaft
    VekVector3 end;       // position + ray direction x length
    float length = -1.0f; // -1: not measured yet
    uint32_t lastShown = 1;  // frame when it last stopped being shown; 0 while shown
    float radius = 0.0f;
    float minLife = 0.0f, maxLife = 0.0f;
    float minIntensity = 0.0f, maxIntensity = 0.0f;
    VuvColor color;
    int32_t next = -1;       // the next record of its list (free or active)
    uint32_t generation = 0; // counts the record's deletions
    bool active = false;
  };
  struct Ray {
    float startTime = 0.0f, life = 0.0f;
    float offsetX = 0.0f, offsetZ = 0.0f;
    float baseWidth = 0.0f, intensity = 0.0f;
    float alongOffset = 0.0f, acrossOffset = 0.0f;
    float width = 0.0f, alpha = 0.0f;
  };
  struct VisibleGodray {
    int32_t godray = -1;  // record index
    float startTime = 0.0f;
    float fadeIn = 0.0f;
    // Written by each view's clipping.
    mutable uint32_t drawnCount = 0;
    mutable float visibleLength = 0.0f;
    mutable bool startClipped = false;
    mutable VekVector3 visibleStart, visibleEnd;
    mutable float brightness = 0.0f;
    Ray rays[kMaxRays];
    uint32_t rayCount = 1;
  };

  GodrayManager();
  ~GodrayManager() override;

  void Init() override;
  void Cleanup() override;
  void Update(float dt) override;
  // The manager's scope; then every record is made afresh (god rays placed before are lost)
  // and the shader again.
  void ReadConfig(VekConfig& config) override;
  // A god-ray class from its scope: made by the game's entity-class maker when installed (an
  // entity class named by the effect file), else a plain effect class.
  SKEffectClass* BuildClass(VekConfig& config) const override;
  // Per view: clip, count drawn views, fade, and queue the ribbons (nothing in reflections).
  void Render(uint32_t flags) const override;

  // Places one god ray with the class values at the point: its slot number (record index +
  // 1) and generation, or slot 0 when no record is free.
  uint32_t AddGodray(const GodraySettings& settings, const VekVector3& position, uint32_t* generation);
  // Moves a god ray; a slot out of range or of another generation is ignored. A move over 1 cm
  // marks its length unmeasured: a shown one is not drawn until measured again.
  void UpdateGodrayPosition(uint32_t slot, uint32_t generation, const VekVector3& position);
  // Deletes the god ray of that slot and generation, if it is still placed.
  void DeleteGodraySlot(uint32_t slot, uint32_t generation);

  // The game's maker of god-ray entity classes: a new root entity class named by the hash,
  // whose effect half is returned; null refuses. Installed by the application.
  static inline GodrayEffectClass* (*sClassMaker)(uint32_t typeId) = nullptr;

  // What one view queued (tests): the vertex layout, bytes, indices and tint.
  struct Drawn {
    uint32_t format = 0;
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    VuvColor color;
    float textureScale = 0.0f;  // the shader's scale, 1 / k
  };
  static inline void (*sDrawObserver)(const Drawn& drawn) = nullptr;

  // State, for tests and the demo's checks.
  const std::vector<Godray>& GetGodrays() const { return mGodrays; }
  // A record to prepare a case on (tests).
  Godray& EditGodray(uint32_t index) { return mGodrays[index]; }
  VisibleGodray& EditVisible(uint32_t index) { return mVisible[index]; }
  uint32_t GetActiveCount() const { return mActiveCount; }
  int32_t GetActiveHead() const { return mActiveHead; }
  const VisibleGodray* GetVisible() const { return mVisible.data(); }
  uint32_t GetVisibleCount() const { return mVisibleCount; }
  uint32_t GetVisibleCapacity() const { return mVisibleCapacity; }
  uint32_t GetGodrayCapacity() const { return mGodrayCapacity; }
  uint32_t GetMinRays() const { return mMinRays; }
  uint32_t GetMaxRays() const { return mMaxRays; }
  const VekVector3& GetRayDirection() const { return mRayDirection; }
  float GetTime() const { return mTime; }
  uint32_t GetFrame() const { return mFrame; }
  float GetVisibleDistance() const { return mVisibleDistance; }
  float GetMaxLength() const { return mMaxLength; }

  // Exposed steps (tests drive them on a prepared state).
  int32_t ChooseNewGodray();
  VisibleGodray& CreateVisibleGodray(int32_t godray);
  void CreateRay(VisibleGodray& shown, uint32_t index);
  bool AnimateVisibleGodray(VisibleGodray& shown, float time, float dt);
  // Clipping of one shown god ray for the current view values (near-plane constant, camera).
  bool ClipVisibleGodray(const VisibleGodray& shown) const;
  // The ray direction for a sunlight direction and tilt (radians).
  static VekVector3 RayDirection(const VekVector3& sunlight, float tilt);

 private:
  // Unlinks the record from the active list, frees it and stops showing it.
  void DeleteGodray(int32_t index, int32_t previous);
  void RemoveVisible(uint32_t at);
  void ClearRecords();
  void PlatformInit();
  void PlatformCleanup();
  void PlatformRender(uint32_t flags) const;
  void PlatformReadConfigData(VekConfig& config) override;
  float Draw() { return mRandom.GetFloat(); }

  std::vector<Godray> mGodrays;
  uint32_t mActiveCount = 0;
  int32_t mFreeHead = -1, mActiveHead = -1;
  uint32_t mGodrayCapacity = 0, mVisibleCapacity = 0;
  uint32_t mMaxRays = 6, mMinRays = 3;
  float mVisibleDistance = 80.0f, mFadeStartDistance = 70.0f, mMaxLength = 40.0f, mRayCountRadius = 2.0f;
  uint32_t mTexture = 0;
  float mAcrossScale = 1.5f, mAlongScale = 1.5f;
  float mTextureDrift = 0.05f;
  std::vector<VisibleGodray> mVisible;
  uint32_t mVisibleCount = 0;
  uint32_t mFrame = 1;
  float mTime = 0.0f, mLastChoice = 0.0f;
  VekVector3 mRayDirection{0.0f, -1.0f, 0.0f};
  float mSunTilt = 0.0f;
  VuvColor mSunColor{255, 255, 255, 255};
  VekRandom mRandom;
  // Per-view values of the drawing.
  mutable VekVector3 mSideAxis;
  mutable float mHeading = 0.0f;
  mutable bool mFacesSun = false;
  mutable float mNearConstant = 0.0f;
  mutable VekVector3 mCameraZ, mCameraPosition;
  pcVuvShader* mShader = nullptr;
};
