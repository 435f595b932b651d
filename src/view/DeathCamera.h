#pragma once
// DeathCamera: shows a player's death. It rises from the chase camera's view to look at the body
// from behind over a second, holds, and from 1.5 s swings over two seconds to look from the body
// toward the killer's eyes (not for a suicide). Walls behind the pivot pull it in: the first
// framing never past its pivot, the swing as far as a metre past the body toward the killer.

#include "core/VekMatrix.h"
#include "view/GameCamera.h"

class Character;
class GameObject;

class DeathCamera : public GameCamera {
 public:
  static constexpr float kZoomOutTime = 1.0f;
  static constexpr float kTargetViewTime = 1.5f;
  static constexpr float kDistance = 6.0f;
  static constexpr float kLookHeight = 0.8f;
  static constexpr float kRayHeight = 0.75f;

  DeathCamera(CameraManager* manager, int view) : GameCamera(manager, view) {}

  // The dying object, its killer (null: none) and the chase camera's matrix.
  void SetInfo(Trackable* object, Character* killer, const VekMatrix& chase);
  void SetFollowed(Trackable* object) { mFollowed = object; }
  void Update(float t) override;
  void SetupCamera(VuvCamera* camera, float t) override;
  void SetupIconVisibility(int view) override;

  const VekMatrix& GetMatrix() const { return mMatrix; }
  const Character* GetKiller() const { return mKiller; }

  // Where a killer's unit's eyes are; not installed: the killer is not looked at.
  static bool (*sKillerEyePoint)(const Character* killer, VekVector3& eye);
  // The character that controls an object (a suicide is not followed to its killer).
  static const Character* (*sOwnCharacter)(const Trackable* object);

 private:
  static float Behind(const VekVector3& pivot, const VekVector3& dir, const GameObject* body);

  VekMatrix mMatrix;
  VekVector3 mStart{0.0f, 0.0f, 0.0f};
  VekVector3 mLook{0.0f, 0.0f, 0.0f};
  float mTime = 0.0f;
  Character* mKiller = nullptr;
};
