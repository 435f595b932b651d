#pragma once
// Shields: translucent bubbles around an object or a point. ShieldEffectManager ("Shield")
// builds ShieldEffectClass definitions from the effect chunk; a class's BuildEffect makes a
// ShieldEffect, which grows into view with a slight overshoot (to 1.06 of its size, then back
// to 1), holds while wanted, and after StopAndFinish shrinks away and ends. A dome class is
// never scaled: its appearing and vanishing move its texture instead.
//
// The platform half (pcShieldEffect.cpp) builds each class's mesh (a sphere of 13 rings or a
// dome of 16, 33 columns each, one static strip) in the layout the capability record asks
// for, makes each shield's own shield shader and draws: on the fixed-function path the
// sphere faces the camera so its per-vertex alpha makes an opaque rim; on the programmable
// path the shader gets the scrolling texture offset and the view-angle factor.
//
// Ownership: the effect-class registry owns the classes; the manager only lists them (its
// Cleanup empties the list without deleting). Each effect owns its shader and is deleted by
// the task system when it ends. Main thread only.

#include <cstdint>
#include <span>
#include <vector>

#include "core/VekBox.h"
#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "effects/EffectManagers.h"
#include "effects/SKEffectClass.h"
#include "render/VuvLodData.h"
#include "render/VuvSceneObject.h"

class VekConfig;
class pcVuvPrimitive;
class pcVuvShader;

// A shield mesh as built on the CPU: vertex bytes in one layout, strip indices, the box.
struct ShieldMesh {
  // Vertex layouts: the fixed-function sphere (position, normal, colour), and plain or
  // compressed (position, normal, texture coordinates).
  static constexpr uint32_t kFixedFormat = 0xA2;
  static constexpr uint32_t kPlainFormat = 0x222;
  static constexpr uint32_t kCompressedFormat = 0xD222;
  static constexpr uint32_t kColumns = 33;

  uint32_t format = 0;
  uint32_t stride = 0;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  VekBox box{gVectorZero, gVectorZero};

  uint32_t VertexCount() const { return stride ? uint32_t(vertices.size() / stride) : 0; }
  // The mesh of a sphere (dome false) or dome of radius r and height h in the format.
  static ShieldMesh Build(bool dome, float r, float h, uint32_t format);
};

class ShieldEffectClass : public SKEffectClass {
 public:
  // Reads the scope, then builds the mesh.
  explicit ShieldEffectClass(VekConfig& config);
  // Releases the mesh; leaves the manager's list.
  ~ShieldEffectClass() override;

  // A new shield of this class with its own shader; not in the scene, its task not running.
  SKEffectObject* BuildEffect() const override;
  void ReadConfig(VekConfig& config);

  // The format this class's mesh and shaders use, by the capability record.
  uint32_t MeshFormat() const;
  bool UsesFixedPath() const { return MeshFormat() == ShieldMesh::kFixedFormat; }
  const pcVuvPrimitive* GetMesh() const { return mMesh; }
  const VekBox* GetBox() const { return mMesh ? &mBox : nullptr; }

  int32_t dome = 0;
  uint32_t texture = 0;
  VuvColor color{255, 255, 255, 255};
  VuvColor secondColor{255, 255, 255, 255};
  float radius = 1.0f;
  float height = 1.0f;
  float viewAngleFactor = 0.0f;
  float appearTime = 1.0f;   // seconds
  float vanishTime = 1.0f;   // seconds
  float scrollSpeed = 1.0f;  // texture repeats per second

 private:
  friend class ShieldEffectManager;
  void PlatformInit();
  void PlatformCleanup();

  friend class ShieldEffect;
  VekList<ShieldEffectClass>::Node mLink;
  pcVuvPrimitive* mMesh = nullptr;
  mutable bool mWarnedUndrawn = false;
  VekBox mBox{gVectorZero, gVectorZero};
};

class ShieldEffect final : public SKEffectObject, public VuvSceneObject {
 public:
  explicit ShieldEffect(const ShieldEffectClass& shieldClass);
  ~ShieldEffect() override;

  // Advances the appear or vanish level; false once the vanish is complete.
  bool Update(float dt) override;
  bool IsEffectActive() const override { return IsSceneActive(); }
  void ActivateEffect() override;
  void DeactivateEffect() override;
  // Begins the vanish (at once full size when still appearing); the effect then ends.
  void StopAndFinish() override;
  void UpdatedWorldMatrix() override;
  // The scene manager's draw: the appear or vanish scale, then the platform's drawing.
  void Render(uint8_t level, float fade, uint32_t flags) override;
  void Render(float) override {}
  const VekMatrix& GetBBoxMatrix() const override { return GetWorldMatrix(); }
  const VekBox* GetBBox() const override { return mClass.GetBox(); }
  bool IsReflected() const override { return true; }

  // The scale of the sphere at the current level (1 for a dome).
  float GetScale() const;
  float GetLevel() const { return mLevel; }
  float GetAge() const { return mAge; }
  bool IsAppearing() const { return mAppearing; }
  const pcVuvShader* GetShader() const { return mShader; }

  // The values a draw handed to the shader, seen by tests: the draw matrix, texture offset
  // u and v, the view-angle factor.
  struct Drawn {
    VekMatrix matrix;
    float u, v, viewAngle;
  };
  using DrawObserver = void (*)(const ShieldEffect& shield, const Drawn& drawn);
  static inline DrawObserver sDrawObserver = nullptr;
  // The inside factor while the camera is within a shield's radius.
  static constexpr float kViewAngleFactorFirstPerson = 0.2f;
  // The shields' own level-of-detail record: one level, class 2, seen to 500 m.
  static const VuvLodData sLodData;

 private:
  friend class ShieldEffectClass;
  void PlatformInit();
  void PlatformCleanup();
  void PlatformRender(const VekMatrix& matrix, uint8_t level, uint32_t flags);

  const ShieldEffectClass& mClass;
  pcVuvShader* mShader = nullptr;
  float mAge = 0.0f;
  float mFadeTimer = 0.0f;
  float mLevel = 0.0f;
  bool mAppearing = true;
  bool mFinishing = false;
  float mDomeViewAngle = 0.0f;  // the dome's view-angle factor, set at creation
};

class ShieldEffectManager final : public SKEffectManager<ShieldEffectManager> {
 public:
  ShieldEffectManager() : SKEffectManager(kManagerRows[kManagerShield]) {}
  ~ShieldEffectManager() override;

  void Render(uint32_t) const override {}
  void Init() override {}
  void ReadConfig(VekConfig&) override {}
  // Empties the class list; the registry deletes the classes.
  void Cleanup() override;
  SKEffectClass* BuildClass(VekConfig& config) const override;

  const VekList<ShieldEffectClass>& GetClasses() const { return mClasses; }

 private:
  friend class ShieldEffectClass;
  mutable VekList<ShieldEffectClass> mClasses;
};
