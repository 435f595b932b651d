#pragma once
// CameraInterpolator: in network play the cameras move once per network turn; between turns the
// frames show view 0's camera interpolated between the last two turns' matrices (lagging the
// simulation by one turn, like the interpolated objects), and the game camera may follow it.

#include "core/Thread.h"
#include "core/VekMatrix.h"

class GameCamera;
class VuvCamera;

class CameraInterpolator : public Thread {
 public:
  static CameraInterpolator& Instance();

  // Forgets the records, the renderer camera and the game camera (a new client world).
  void Reset();
  // The turn's camera: the renderer camera's matrix becomes the newest record (null: the
  // records start over).
  void Record(VuvCamera* camera, GameCamera* game);
  // With two records, the renderer camera takes the matrix at ratio (0 the older, 1 the newer)
  // and the game camera follows it; fewer records leave the camera alone.
  void Blend(float ratio);
  // The frame's task: interpolates at the network game's turn ratio; the task stays.
  bool Update(float) override;
  int GetCount() const { return mCount; }

 private:
  int mCount = 0;
  VekMatrix mRecords[2];
  VuvCamera* mCamera = nullptr;
  GameCamera* mGameCamera = nullptr;
};
