#pragma once
// VuvDebug: the renderer's per-frame debug drawing. Placeholder until the renderer is built:
// it keeps the line queue that debug drawing fills (two end points and a colour per line, at
// most kMaxLines a frame, later lines dropped without report) but draws nothing; the frame
// end empties it (EndFrame).

#include <cstdint>

#include "core/VekVector3.h"
#include "core/VuvColor.h"

class VuvDebug {
 public:
  // 5998 end points.
  static constexpr int kMaxLines = 2999;

  struct Line {
    VekVector3 from;
    VekVector3 to;
    VuvColor colour;
  };

  // Queues one line for this frame; dropped when the queue is full.
  static void DrawLine3D(VekVector3 from, VekVector3 to, VuvColor colour);

  // The queued lines of this frame.
  static int GetLineCount();
  static const Line& GetLine(int index);  // index below GetLineCount()
  // Forgets this frame's lines.
  static void EndFrame();

  // The static debug display that every state sets up, puts in the scene and clears.
  class VuvDebugRenderable {
   public:
    static VuvDebugRenderable& Static();
    void Init();
    void Cleanup();
    // Puts the display in the scene (Renderable::Activate); the argument is the render pass.
    void Activate(int pass);
    bool IsActive() const { return mActive; }

   private:
    bool mActive = false;
  };
};
