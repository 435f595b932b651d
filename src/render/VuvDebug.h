#pragma once
// VuvDebug: the renderer's developer overlay. Any code may queue, at any time of a frame,
// 3D lines, boxes, wire spheres, vertical radius markers, labels at 3D points and console
// text; the debug renderable (front-end list 7) draws the queues once per frame and empties
// them. Lines go out at once as one line list of compressed positions, radius markers as
// queued strips, both with the "lightbeam" shader; the console (the last 30 lines, top left)
// and the labels are kept as texts with their screen places, which the interface layer draws
// in the system font over the full screen (VuvInterfaceScreen::InstallRenderHooks).
//
// Fixed arrays; full queues drop further entries silently (at most 2999 lines, 32 markers,
// 64 labels a frame). Main thread only.

#include <cstdint>
#include <string>

#include "core/VekBox.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/Renderable.h"

class pcVuvShader;

class VuvDebug {
 public:
  static constexpr int kMaxEndPoints = 6000;
  static constexpr int kMaxLines = 2999;  // a line is taken while fewer than 5998 end points are queued
  static constexpr int kMaxRadii = 32;
  static constexpr int kMaxText3D = 64;
  static constexpr int kTextLines = 30;
  static constexpr int kLineBufferSize = 256;
  static constexpr uint32_t kVertexFormat = 0x1082;  // 16-bit positions, colour; 12 bytes
  static constexpr uint32_t kVertexStride = 12;
  static constexpr float kRadiusRange = 512.0f;  // markers fit within this of the eye per axis

  struct Line {
    VekVector3 from;
    VekVector3 to;
    VuvColor colour;
  };
  struct Radius {
    VekVector3 centre;
    VuvColor colour;
    float radius;
    float height;
  };
  // A text shown on the overlay: its screen place (pixels, top left) and whether it shows.
  struct Text {
    std::string text;
    float x = 0.0f;
    float y = 0.0f;
    bool visible = false;
  };

  static void DrawLine3D(VekVector3 from, VekVector3 to, VuvColor colour);
  static void DrawAABB(const VekBox& box, VuvColor colour);
  static void DrawSphere(VekVector3 centre, float radius, VuvColor colour);
  static void DrawRadius(VekVector3 centre, float radius, VuvColor colour, float height);
  static void Printf3D(const VekVector3& position, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  // Adds text to the console; a newline ends a line. A line is cut at 255 characters.
  static void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void SetPrintfData(const VuvColor&, int) {}

  // The queued lines of this frame.
  static int GetLineCount();
  static Line GetLine(int index);  // index below GetLineCount()
  static int GetRadiusCount();
  static Radius GetRadius(int index);  // index below GetRadiusCount()
  static int GetText3DCount();
  static uint32_t GetTextLineCount();
  // The console rows and labels as the last draw left them.
  static const Text& GetConsoleRow(int row);  // row below 30
  static const Text& GetLabel(int i);          // i below 64
  // Empties every queue.
  static void EndFrame();

  // The line vertices of the queued lines (end-point count of them, 12 bytes each) compressed
  // in the queue's box widened by 1 on every side, which is returned.
  static VekBox WriteLineVertices(uint8_t* out);
  // A marker's 66 strip vertices relative to the eye, compressed in the 1024-unit cube around
  // it; false (nothing written) when the marker does not fit that cube.
  static bool WriteRadiusVertices(const Radius& marker, const VekVector3& eye, uint8_t* out);
  // The compressed value of c in [min, max].
  static int16_t Compress(float c, float min, float max);

  class VuvDebugRenderable : public Renderable {
   public:
    VuvDebugRenderable() : Renderable(RENDERABLE_PHASE_OVERLAY) {}
    static VuvDebugRenderable& Static();
    void Init();
    void Cleanup();
    void Render(uint32_t flags) const override;
  };

 private:
  static void _DrawRadius(const Radius& marker);
  static void _DrawPrintf();
  static void EndLine();
};
