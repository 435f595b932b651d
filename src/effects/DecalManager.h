#pragma once
// Decals: textured marks laid on the terrain (scorch marks where explosions and bullets hit,
// footprints). A DecalClass is read from a decal scope of the effect chunk and filed in the
// effect-class registry; DecalManager ("Decal") places decals of a class by its name hash.
// Placing fits a small mesh to the terrain's height grid under the decal's square, 4 cm above
// the stored heights, with texture coordinates projected from the decal's own X and Z axes.
// A decal fades in, lives its class's lifetime, fades out and goes; while it lives it fades
// with camera distance (full to 50 m, gone at 100 m). Every visible decal of a class is drawn
// as one joined triangle strip with the class's decal shader, never into reflections.
//
// Ownership: decal records come from the pool "Decal" (1000 records, rebuilt by every state's
// Init) and belong to their class, which frees them when it goes; each record owns its vertex
// and index arrays. Every refusal is silent. Main thread only.

#include <cstdint>
#include <span>
#include <vector>

#include "core/MemoryPool.h"
#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/EffectManagers.h"
#include "effects/SKEffectClass.h"

class DecalClass;
class VekConfig;
class pcVuvShader;

// One placed decal.
struct Decal {
  // Vertex format 642: position, colour bytes (device order), texture coordinates.
  struct DecalVertex {
    float x, y, z;
    uint8_t color[4];
    float u, v;
  };

  VekList<Decal>::Node link;  // in its class's list
  float age = 0.0f;           // seconds since placement
  VekVector3 centre{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;        // length of the half-size: culling and the hole test
  int viewClass = -1;         // of the view drawn last: -1 outside, 0 crossing, 1 inside
  VuvColor color{255, 255, 255, 255};  // the alpha byte is the current fade alpha
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  float distanceFade = 0.0f;  // 0..1 in the view drawn last
  std::vector<DecalVertex> vertices;
  std::vector<uint16_t> indices;  // one triangle strip

  static MemoryPool sMemoryPool;  // "Decal"
  static constexpr uint32_t kPoolRecords = 1000;
  // Vertices one decal's mesh may have; a bigger one is refused.
  static constexpr uint32_t kMaxVertices = 4096;
};
static_assert(sizeof(Decal::DecalVertex) == 24, "vertex format 642 is 24 bytes");

class DecalClass : public SKEffectClass {
 public:
  // Reads the scope and makes the shader; enters the manager's class list unless it was left
  // without a shader for its bump texture on fixed-function hardware.
  explicit DecalClass(VekConfig& config);
  // Leaves the manager's list and frees every live decal.
  ~DecalClass() override;

  void ReadConfig(VekConfig& config);
  // Whether the manager ages and draws this class's decals (and so places them).
  bool IsListed() const { return mLink.IsLinked(); }
  const VekList<Decal>& GetDecals() const { return mDecals; }
  const pcVuvShader* GetShader() const { return mShader; }
  // Frees one decal of the list (arrays and record).
  void Remove(Decal* decal);

  float lifetime = 10.0f;      // seconds
  VuvColor color{255, 255, 255, 255};
  float fadeInTime = 0.0f;     // seconds
  float fadeOutTime = 6.0f;    // seconds
  uint32_t texture = 0;        // name hash
  uint32_t bumpTexture = 0;    // name hash, 0 none
  int32_t maxDecals = 40;
  // Totals of the view drawn last.
  mutable int32_t visibleVertices = 0;
  mutable int32_t visibleIndices = 0;
  mutable int32_t visibleDecals = 0;

 private:
  friend class DecalManager;
  VekList<DecalClass>::Node mLink;
  VekList<Decal> mDecals;
  pcVuvShader* mShader = nullptr;
};

class DecalManager final : public SKEffectManager<DecalManager> {
 public:
  DecalManager() : SKEffectManager(kManagerRows[kManagerDecal]) {}
  ~DecalManager() override;

  // Frees every placed decal (its vertex lists) while the classes and the pool stand: a quit in
  // the middle of a mission ends the program without the state's exit, which frees them.
  static void ReleaseDecals();
  // Builds the decal pool.
  void Init() override;
  // Ages every decal of the listed classes; dt in seconds.
  void Update(float dt) override;
  SKEffectClass* BuildClass(VekConfig& config) const override;
  void ReadConfig(VekConfig& config) override { ReadSwitchAndSettings(config); }
  // Culls and distance-fades every decal for the current camera, then draws.
  void Render(uint32_t flags) const override;

  // An axis-aligned decal of the class at the world position, half-size (size, size, size).
  static void AddPointDecal(uint32_t classHash, const VekVector3& position, float size);
  // A decal whose Z axis is the direction (feet); a zero or vertical direction places none.
  static void AddDirectionalDecal(uint32_t classHash, const VekVector3& position, const VekVector3& direction,
                                  float size);
  // The common placement: rows X, Y, Z and the translation of the placement, half-size in
  // metres along the decal's own axes.
  static void AddDecal(uint32_t classHash, const VekMatrix& placement, const VekVector3& halfSize);
  // Fits the decal to the terrain grid; false when it cannot be placed there.
  static bool ComputeTerrainDecal(Decal* decal, const VekMatrix& placement, const VekVector3& halfSize);

  const VekList<DecalClass>& GetClasses() const { return mClasses; }

  // The joined strips of one class, as drawn: a class whose strip would pass the 16-bit
  // indices is drawn as several.
  static constexpr uint32_t kMaxStripVertices = 65535;

  // Observers (tests): every point and directional decal asked for, placed or not; every
  // strip handed to the device (vertices in device colour order).
  using PointObserver = void (*)(uint32_t classHash, const VekVector3& position, float size);
  using AddObserver = void (*)(uint32_t classHash, const VekVector3& position, const VekVector3& direction,
                               float size);
  using StripObserver = void (*)(const DecalClass& decalClass, std::span<const Decal::DecalVertex> vertices,
                                 std::span<const uint16_t> indices);
  static inline PointObserver sPointObserver = nullptr;
  static inline AddObserver sAddObserver = nullptr;
  static inline StripObserver sStripObserver = nullptr;

 private:
  friend class DecalClass;
  void PlatformRender(uint32_t flags) const;

  VekList<DecalClass> mClasses;
};
