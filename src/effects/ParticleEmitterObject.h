#pragma once
// ParticleEmitterObject: the running instance of a particle emitter definition, as
// ParticleEmitterClass::BuildEffect hands it to weapons, explosions, vehicles and props.
//
// It is an effect object (a frame task that is placed at or follows a position, a matrix or a
// game object) and a scene object. Owners hold it through SKEffectHandle, which empties when it
// goes; its serials are its own, so building effects never shifts the game objects' ids.
// It owns the chain of running emitters and their clock, and records the path of what it is
// attached to as shared position records, one per change of motion, which the emitters replay
// when drawn. Its scene sphere covers the recorded path. When the last emitter of its chain
// has ended, its update returns false and the scheduler deletes it.
//
// Instances come only from their pool ("ParticleEmitterObject"): a full pool, or a world that
// shows no effects (a network host's), gives none. One shared instance, never in the scene or
// the frame list, draws the sub-emitters of `Emitter`-type particles. Main thread only.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/SKEffectClass.h"
#include "render/VuvSceneObject.h"

class ParticleEmitter;
class ParticleEmitterClass;
class PerformanceTimer;
struct ParticleEmitterInfoData;
struct VuvLodData;

class ParticleEmitterObject final : public SKEffectObject, public VuvSceneObject {
 public:
  static MemoryPool sMemoryPool;
  // Set while the sub-emitter drawing steps the shared instance: every step commits a record.
  static inline bool sForceRegisterStep = false;
  // Seconds between two records at most once the path has two.
  static constexpr float kRecordInterval = 0.1f;
  // Added to each side of the path's box: particles outside it are not drawn.
  static constexpr float kBoxMargin = 200.0f;

  // A new instance for the definition, or none (a full pool, a host world).
  static ParticleEmitterObject* Create(const ParticleEmitterClass* definition);
  // The instance that draws sub-emitters, made on first use; never in the scene.
  static ParticleEmitterObject& Shared();
  // The shared instance when it has been made, else null.
  static ParticleEmitterObject* SharedIfMade() { return sShared; }
  // End of a game state: every pooled instance still alive is deleted (oldest first) and the
  // shared instance's chain goes, so the pools are empty before they are dropped.
  static void DeleteAll();
  // Pooled instances alive.
  static int LiveCount() { return sLiveCount; }

  explicit ParticleEmitterObject(const ParticleEmitterClass* definition);
  ~ParticleEmitterObject() override;
  static void* operator new(size_t size);
  static void operator delete(void* block);

  // Starts again for a definition with a spawner seed (the chain takes seed, seed + 5, ...).
  void Reset(const ParticleEmitterClass* definition, uint32_t seed);

  // The frame task: clock, path records, emitter retiring, scene sphere. False when the
  // chain has ended.
  bool Update(float dt) override;
  // Records the path for a step of dt seconds.
  void RegisterStep(float dt);

  // The scene manager's drawing: prepares the particle system (unless a child), has every
  // emitter replay its bursts, submits the batches (unless a child).
  void Render(uint8_t lod, float fade, uint32_t flags) override;
  // The owner's drawing of an instance it took out of the scene: level 1, the scale as fade.
  void Render(float scale) override;

  bool IsEffectActive() const override { return mEmitter != nullptr; }
  void ActivateEffect() override;
  // With an emitter the particles play out; without, the task leaves the frame list.
  void DeactivateEffect() override;
  // No more records and no burst after now; the bursts in the air finish.
  void StopAndFinish() override;
  // Deletes every emitter at once: the next update ends the instance.
  void StopNow();
  void DeleteEmitter();
  void SetChildFlag() { mIsChild = true; }

  void ScaleSet(float scale) override;
  void ScaleMultiply(float factor) override;
  void SetInheritVelocity(float factor) override;
  void SetEmitterColor(float r, float g, float b, float a) override;
  void SetEmitterColor(const VuvColorValue& color) { SetEmitterColor(color.r, color.g, color.b, color.a); }

  LivenessCheck GetLivenessCheck() const override { return &IsLive; }
  uint32_t GetSerial() const override { return mSerial; }
  // Whether a pooled instance with the serial lives at the address (read only if it does).
  static bool IsLive(const SKEffectObject* object, uint32_t serial);
  bool IsReflected() const override { return mReflected; }
  void SetReflected(bool reflected) { mReflected = reflected; }

  ParticleEmitter* GetEmitter() const { return mEmitter; }
  const ParticleEmitterInfoData* GetNewestRecord() const { return mNewestRecord; }
  float GetTime() const { return mTime; }
  const VekVector3& GetBoundsCenter() const { return mBoundsCenter; }
  const VekVector3& GetBoundsHalfExtent() const { return mBoundsHalfExtent; }
  float GetRadiusPad() const { return mRadiusPad; }
  bool IsFinishing() const { return mFinishing; }

  // The effect level-of-detail record of a definition (small, medium or large by its radius).
  static const VuvLodData* LodRecordOf(const ParticleEmitterClass* definition);
  // The "Particles" performance timer, which the game loop's timer display finds by name.
  static PerformanceTimer& Timer();

  // Sees every top-level instance just before it submits its batches (tests read the
  // particle renderer's caches there).
  using RenderObserver = void (*)(const ParticleEmitterObject& instance);
  static inline RenderObserver sRenderObserver = nullptr;

 private:
  struct SharedTag {};
  explicit ParticleEmitterObject(SharedTag);
  // The radius pad and the LOD record of the definition.
  void TakeDefinition(const ParticleEmitterClass& definition);
  void UpdateBounds();

  static inline ParticleEmitterObject* sShared = nullptr;
  // Pooled instances in the order they were made.
  static inline ParticleEmitterObject* sFirstLive = nullptr;
  static inline ParticleEmitterObject* sLastLive = nullptr;
  static inline int sLiveCount = 0;
  static inline uint32_t sNextSerial = 1;
  uint32_t mSerial = 0;
  ParticleEmitterObject* mLiveNext = nullptr;
  ParticleEmitterObject* mLivePrev = nullptr;
  bool mPooled = false;

  ParticleEmitter* mEmitter = nullptr;
  ParticleEmitterInfoData* mNewestRecord = nullptr;  // no reference of its own
  float mRecordCountdown = 0.0f;
  float mTime = 0.0f;
  float mRadiusPad = 5.0f;
  VekVector3 mBoundsCenter{0.0f, 0.0f, 0.0f};
  VekVector3 mBoundsHalfExtent{0.0f, 0.0f, 0.0f};
  bool mFinishing = false;
  bool mWasReset = false;
  bool mAddToScene = true;
  bool mIsChild = false;
  // Pooled instances start reflected; water effects clear it on theirs.
  bool mReflected = true;
};
