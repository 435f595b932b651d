#pragma once
// LightningBoltEffectObject: one bolt, a jagged glowing line from its start (the translation of
// its world matrix) to its end point, drawn as camera-facing streaks through the particle
// renderer. No shape is stored: every frame the line is rebuilt from two seeds, blended from
// seed A's shape towards seed B's by the phase, with thinner strands of fresh shapes around it
// and forks at random joints. Its class (LightningBoltEffect.h) updates it every frame and
// deletes it when its life is over.
//
// Bolts come only from their pool ("LightningBoltEffectObject", never grown here): a full pool,
// or a world that shows no effects (a network host's), gives none. Creators bind the start
// (SetOrdnanceOwner, or AttachEffectToVector), write the end point and set the strength.
// Main thread only.

#include <cstddef>
#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekList.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/SKEffectClass.h"
#include "render/VuvSceneObject.h"

class LightningBoltEffectClass;
class VekHandled;

class LightningBoltEffectObject final : public SKEffectObject, public VuvSceneObject {
 public:
  static MemoryPool sMemoryPool;
  // Lines of more segments than this are not drawn.
  static constexpr int kMaxSegments = 100;
  // Forks recorded per drawn line at most.
  static constexpr int kMaxForks = 10;
  // Added to each side of the start-to-end box the particle renderer is told of.
  static constexpr float kBoundsMargin = 128.0f;

  // A bolt of the class, or null (a full pool, a host's world).
  static LightningBoltEffectObject* Create(const LightningBoltEffectClass* boltClass);
  // A bolt of the effect class when it is a lightning bolt class (the class's BuildEffect),
  // else null.
  static LightningBoltEffectObject* Build(const SKEffectClass* effectClass);
  ~LightningBoltEffectObject() override;
  static void* operator new(size_t size);
  static void operator delete(void* block);

  // One frame of the bolt's life (called by its class): ages it, moves the phase on, follows
  // the owner's fire point, enters the scene once. False when its life is over.
  bool UpdateBolt(float dt);
  // The bolt's own task never runs (its class updates it): nothing to do.
  bool Update(float) override { return true; }
  bool IsEffectActive() const override { return true; }

  // Binds the start to the fire point of the owner's first aimer, followed every frame while
  // the owner lives. False (nothing bound) for a null owner or one without an aimer: the
  // creator then places the start itself.
  bool SetOrdnanceOwner(const SKEffectTarget* owner);
  void AttachEffectToVector(const VekVector3& start) { SKEffectObject::AttachEffectToVector(&start, false); }
  void SetEndPoint(const VekVector3& end) { mEnd = end; }
  // Expected in 0..1: scales width, opacity and the number of strands.
  void SetStrength(float strength) { mStrength = strength; }

  // The scene manager's draw: main line, strands, then the renderer's batches.
  void Render(uint8_t level, float fade, uint32_t flags) override;
  void Render(float) override {}

  // One drawn line and its forks: a streak from start to end through jittered joints.
  struct Line {
    VekVector3 start, end;
    float width = 0.0f;
    float jitter = 0.0f;
    uint32_t seedA = 0, seedB = 0;
    float blend = 0.0f;  // 0 seed A's shape .. 1 seed B's
    VuvColor colour{255, 255, 255, 255};
    float segmentLength = 0.0f;
    float textureLength = 0.0f;  // world units per texture repeat
    float forkChance = 0.0f;
    int32_t forkLimit = 0;
    float forkBend = 0.0f;
    float forkLength = 0.0f;
  };
  // Submits the line to the particle renderer's current cache (the caller chose its texture).
  static void Render(const Line& line);
  // Sees every line asked to be drawn (main lines, strands and forks); tests install one.
  using LineObserver = void (*)(const Line& line);
  static inline LineObserver sLineObserver = nullptr;
  // A random word of the global generator: the high halves of two steps.
  static uint32_t RandomWord();

  const SKEffectTarget* GetOwner() const;
  VekVector3 GetStart() const { return GetWorldMatrix().GetTranslation(); }
  const VekVector3& GetEnd() const { return mEnd; }
  float GetStrength() const { return mStrength; }
  float GetLife() const { return mLife; }
  float GetPhase() const { return mPhase; }
  uint32_t GetSeedA() const { return mSeedA; }
  uint32_t GetSeedB() const { return mSeedB; }
  const LightningBoltEffectClass* GetClass() const { return mClass; }
  void SetSeeds(uint32_t a, uint32_t b, float phase) { mSeedA = a, mSeedB = b, mPhase = phase; }

 private:
  friend class LightningBoltEffectClass;
  explicit LightningBoltEffectObject(const LightningBoltEffectClass* boltClass);
  bool OwnerLives() const;

  VekVector3 mEnd{0.0f, 0.0f, 0.0f};
  float mLife = 0.0f;
  const LightningBoltEffectClass* mClass = nullptr;
  VekList<LightningBoltEffectObject>::Node mLink;
  uint32_t mSeedA = 0;
  uint32_t mSeedB = 0;
  float mPhase = 0.0f;
  float mStrength = 1.0f;
  const SKEffectTarget* mOwner = nullptr;
  const VekHandled* mOwnerHandled = nullptr;
  uint32_t mOwnerId = 0;
};
