/*
 * Collects debug shapes and texts in fixed static arrays during a frame and turns them into
 * primitives and screen positions in Render. The drawing calls only append; boxes and spheres
 * break down into DrawLine3D and share its limit. Render sends all lines in one primitive and each
 * radius marker in its own, lays out console rows and labels, then calls EndFrame to empty the
 * queues. Positions are packed to 16 bits per axis, so the box used for packing must also reach
 * the device layer. Without a shader the texts are still laid out, but no geometry is drawn.
 */
#include "render/VuvDebug.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekMath.h"
#include "core/VekMatrix.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcVuvShader.h"

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kHuge = 3.4028235e38f;

VekVector3 s3DLineVectors[VuvDebug::kMaxEndPoints];
VuvColor sColours[VuvDebug::kMaxEndPoints / 2];
int sEndPoints = 0;
VuvDebug::Radius sRadii[VuvDebug::kMaxRadii];
int sRadiusCount = 0;
// The world point is kept until Render, which projects it and fills in the label's screen place.
struct Text3D {
  VuvDebug::Text label;
  VekVector3 position;
};
Text3D sText3D[VuvDebug::kMaxText3D];
int sText3DCount = 0;
std::string sTextLines[VuvDebug::kTextLines];
// Counts the lines finished this frame, beyond 30 too: line i sits in slot i % 30 of sTextLines,
// and the count tells which lines are the newest.
uint32_t sTextLineCount = 0;
VuvDebug::Text sConsoleRows[VuvDebug::kTextLines];
char sLineBuffer[VuvDebug::kLineBufferSize];
int sLinePos = 0;
pcVuvShader* s_debugShader = nullptr;

// Writes a 12-byte vertex: three 16-bit coordinates, two zero bytes, then four colour bytes at
// offset 8. Copying with memcpy puts no alignment demand on out.
void PutVertex(uint8_t* out, int16_t x, int16_t y, int16_t z, const VuvColor& c) {
  std::memcpy(out, &x, 2);
  std::memcpy(out + 2, &y, 2);
  std::memcpy(out + 4, &z, 2);
  std::memset(out + 6, 0, 2);
  const uint8_t bgra[4] = {c.b, c.g, c.r, c.a};  // the device's byte order
  std::memcpy(out + 8, bgra, 4);
}

// The CompressedPos statics for a box, as the device layer decodes them.
void SetCompressedBox(pcVuvPrimitive* prim, const VekBox& box) {
  // Both calls must get the same box the vertices were compressed in; with another box the points
  // would decode shifted or scaled.
  CompressedPos::SetBoundingBox(box);
  prim->SetBoundingBox(box);
}

}  // namespace

int16_t VuvDebug::Compress(float c, float min, float max) {
  return static_cast<int16_t>(static_cast<int>((c - min) * 65535.0f / (max - min) - 32767.5f));
}

void VuvDebug::DrawLine3D(VekVector3 from, VekVector3 to, VuvColor colour) {
  // End points are added in pairs, so sEndPoints stays even and half of it is the line's colour
  // slot.
  if (sEndPoints >= kMaxEndPoints - 2) return;
  sColours[sEndPoints / 2] = colour;
  s3DLineVectors[sEndPoints++] = from;
  s3DLineVectors[sEndPoints++] = to;
}

void VuvDebug::DrawAABB(const VekBox& box, VuvColor colour) {
  const VekVector3& a = box.min;
  const VekVector3& b = box.max;
  // These four corners are chosen so that no two share an edge. Each of the box's twelve edges
  // therefore starts at exactly one of them, and three lines from each corner draw every edge
  // once.
  const VekVector3 from[4] = {{a.x, a.y, a.z}, {a.x, b.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, a.z}};
  const VekVector3 to[4][3] = {
      {{a.x, a.y, b.z}, {a.x, b.y, a.z}, {b.x, a.y, a.z}},
      {{a.x, a.y, b.z}, {a.x, b.y, a.z}, {b.x, b.y, b.z}},
      {{a.x, a.y, b.z}, {b.x, a.y, a.z}, {b.x, b.y, b.z}},
      {{a.x, b.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, b.z}},
  };
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) DrawLine3D(from[i], to[i][k], colour);
  }
}

// Queues 27 lines: three diameters along the axes and three eight-sided rings, one in each axis
// plane. 0.7071 is the sine and cosine of 45 degrees, which puts the ring corners between the axes
// on the sphere too. A sphere that meets a nearly full queue is drawn in part.
void VuvDebug::DrawSphere(VekVector3 C, float r, VuvColor colour) {
  const float d = 0.7071f * r;
  DrawLine3D(C - VekVector3(r, 0, 0), C + VekVector3(r, 0, 0), colour);
  DrawLine3D(C - VekVector3(0, r, 0), C + VekVector3(0, r, 0), colour);
  DrawLine3D(C - VekVector3(0, 0, r), C + VekVector3(0, 0, r), colour);
  const VekVector3 rings[3][8] = {
      {{0, r, 0}, {d, d, 0}, {r, 0, 0}, {d, -d, 0}, {0, -r, 0}, {-d, -d, 0}, {-r, 0, 0}, {-d, d, 0}},
      {{0, 0, r}, {0, d, d}, {0, r, 0}, {0, d, -d}, {0, 0, -r}, {0, -d, -d}, {0, -r, 0}, {0, -d, d}},
      {{r, 0, 0}, {d, 0, d}, {0, 0, r}, {-d, 0, d}, {-r, 0, 0}, {-d, 0, -d}, {0, 0, -r}, {d, 0, -d}},
  };
  for (const auto& ring : rings) {
    for (int i = 0; i < 8; ++i) DrawLine3D(C + ring[i], C + ring[(i + 1) % 8], colour);
  }
}

void VuvDebug::DrawRadius(VekVector3 centre, float radius, VuvColor colour, float height) {
  if (sRadiusCount >= kMaxRadii) return;
  sRadii[sRadiusCount++] = Radius{centre, colour, radius, height};
}

void VuvDebug::Printf3D(const VekVector3& position, const char* format, ...) {
  // Checked before formatting, so a full queue costs no text work; longer texts are cut at 255
  // characters.
  if (sText3DCount >= kMaxText3D) return;
  char text[kLineBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Text3D& t = sText3D[sText3DCount++];
  t.label.text = text;
  t.position = position;
}

// Printf stops filling at 255 characters, so the terminator always has room in the 256-byte
// buffer.
void VuvDebug::EndLine() {
  sLineBuffer[sLinePos] = '\0';
  sTextLines[sTextLineCount % kTextLines] = sLineBuffer;
  ++sTextLineCount;
  sLinePos = 0;
}

// Text without a closing newline stays in sLineBuffer, and the next call continues the same line.
// One call delivers at most 1023 characters.
void VuvDebug::Printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      EndLine();
    } else if (sLinePos < kLineBufferSize - 1) {
      sLineBuffer[sLinePos++] = *p;  // beyond the buffer the line is cut
    }
  }
}

int VuvDebug::GetLineCount() { return sEndPoints / 2; }

VuvDebug::Line VuvDebug::GetLine(int index) {
  VEK_ASSERT(index >= 0 && index < GetLineCount());
  index = std::clamp(index, 0, kMaxLines - 1);
  return Line{s3DLineVectors[2 * index], s3DLineVectors[2 * index + 1], sColours[index]};
}

int VuvDebug::GetRadiusCount() { return sRadiusCount; }
VuvDebug::Radius VuvDebug::GetRadius(int index) {
  VEK_ASSERT(index >= 0 && index < GetRadiusCount());
  return sRadii[std::clamp(index, 0, kMaxRadii - 1)];
}
int VuvDebug::GetText3DCount() { return sText3DCount; }
uint32_t VuvDebug::GetTextLineCount() { return sTextLineCount; }
const VuvDebug::Text& VuvDebug::GetConsoleRow(int row) { return sConsoleRows[std::clamp(row, 0, kTextLines - 1)]; }
const VuvDebug::Text& VuvDebug::GetLabel(int i) { return sText3D[std::clamp(i, 0, kMaxText3D - 1)].label; }

// Resets the counts only. The console rows and label texts keep their contents, so they can still
// be read after Render has called this.
void VuvDebug::EndFrame() {
  sEndPoints = 0;
  sRadiusCount = 0;
  sText3DCount = 0;
  sTextLineCount = 0;
  sLinePos = 0;
}

VekBox VuvDebug::WriteLineVertices(uint8_t* out) {
  // Starts inside out, so the first point sets both ends on each axis. With no queued points it
  // would stay that way; Render calls this only with at least one line.
  VekBox box(kHuge, kHuge, kHuge, -kHuge, -kHuge, -kHuge);
  for (int i = 0; i < sEndPoints; ++i) {
    for (int k = 0; k < 3; ++k) {
      box.min[k] = std::min(box.min[k], s3DLineVectors[i][k]);
      box.max[k] = std::max(box.max[k], s3DLineVectors[i][k]);
    }
  }
  // Gives each axis some extent even when the points share a coordinate: lines lying flat at y = 5
  // get the range 4 to 6, and Compress does not divide by zero.
  const VekVector3 widen(1.0f, 1.0f, 1.0f);
  box = VekBox(box.min - widen, box.max + widen);
  for (int i = 0; i < sEndPoints; ++i) {
    const VekVector3& p = s3DLineVectors[i];
    PutVertex(out + size_t(i) * kVertexStride, Compress(p.x, box.min.x, box.max.x),
              Compress(p.y, box.min.y, box.max.y), Compress(p.z, box.min.z, box.max.z), sColours[i / 2]);
  }
  return box;
}

// Builds an upright open cylinder wall around the marker's centre, half the height above and half
// below. Coordinates are taken relative to the eye, so the fixed 1024-unit range applies wherever
// the camera is, with steps of about 1/64 unit. The caller must add the eye back through the world
// matrix.
bool VuvDebug::WriteRadiusVertices(const Radius& marker, const VekVector3& eye, uint8_t* out) {
  const VekVector3 p = marker.centre - eye;
  const float h = 0.5f * marker.height;
  const float r = std::fabs(marker.radius);
  // Beyond the cube around the eye the compressed positions would wrap: the marker is dropped.
  if (std::fabs(p.x) + r > kRadiusRange || std::fabs(p.y) + std::fabs(h) > kRadiusRange ||
      std::fabs(p.z) + r > kRadiusRange) {
    return false;
  }
  // 33 columns of a bottom and a top vertex make the 66. The last column, at a full turn, repeats
  // the first and closes the wall.
  for (int i = 0; i <= 32; ++i) {
    float s, c;
    VekMath::SinCos(&s, &c, float(i) * kTwoPi / 32.0f);
    for (int k = 0; k < 2; ++k) {
      const VekVector3 v = p + VekVector3(marker.radius * s, k == 0 ? -h : h, marker.radius * c);
      PutVertex(out + size_t(2 * i + k) * kVertexStride, Compress(v.x, -kRadiusRange, kRadiusRange),
                Compress(v.y, -kRadiusRange, kRadiusRange), Compress(v.z, -kRadiusRange, kRadiusRange),
                marker.colour);
    }
  }
  return true;
}

VuvDebug::VuvDebugRenderable& VuvDebug::VuvDebugRenderable::Static() {
  static VuvDebugRenderable renderable;
  return renderable;
}

void VuvDebug::VuvDebugRenderable::Init() {
  EndFrame();
  for (Text& row : sConsoleRows) row = Text();
  for (Text3D& t : sText3D) t.label = Text();
  // Init may run again: the earlier shader is released before a new one is made.
  if (s_debugShader != nullptr) s_debugShader->Release();
  s_debugShader = nullptr;
  // A device object only where something is drawn.
  if (VuvRenderer::pcGetDevice() != nullptr) {
    s_debugShader = pcVuvShader::Create(VekHash("lightbeam").Get(), kVertexFormat, nullptr, 0, 0x40,
                                        VuvColor::WHITE, VuvColor::BLACK);
  }
}

void VuvDebug::VuvDebugRenderable::Cleanup() {
  Deactivate();
  for (Text& row : sConsoleRows) row = Text();
  for (Text3D& t : sText3D) t.label = Text();
  if (s_debugShader != nullptr) s_debugShader->Release();
  s_debugShader = nullptr;
}

void VuvDebug::_DrawRadius(const Radius& marker) {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr || s_debugShader == nullptr) return;
  const VekVector3 eye = camera->GetMatrix().GetTranslation();
  uint8_t bytes[66 * kVertexStride];
  // The vertices are built in a local array first, so a marker out of range returns before a
  // primitive is created.
  if (!WriteRadiusVertices(marker, eye, bytes)) return;
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kVertexFormat, kVertexStride,
                                                66, 0, false);
  if (prim == nullptr) return;
  SetCompressedBox(prim, VekBox(-kRadiusRange, -kRadiusRange, -kRadiusRange, kRadiusRange, kRadiusRange,
                                kRadiusRange));
  void* out = prim->BeginVertexData();
  if (out != nullptr) std::memcpy(out, bytes, sizeof bytes);
  prim->EndVertexData();
  // Moves the eye-relative vertices back to their place in the world.
  VekMatrix world = gMatrixIdentity;
  world.SetTranslation(eye);
  if (out != nullptr) {
    VuvRenderer::pcRenderPrimitive(prim, s_debugShader, world, VuvColor::WHITE, 0, nullptr, 0, nullptr, false);
  }
  prim->Release();
}

void VuvDebug::_DrawPrintf() {
  // Closes a line still waiting for its newline, so that it shows this frame.
  if (sLinePos > 0) EndLine();
  const uint32_t n = sTextLineCount;
  const uint32_t first = n > uint32_t(kTextLines) ? n - kTextLines : 0;
  const uint32_t shown = std::min<uint32_t>(n, kTextLines);
  for (uint32_t j = 0; j < uint32_t(kTextLines); ++j) {
    Text& row = sConsoleRows[j];
    row.visible = j < shown;
    if (!row.visible) continue;
    row.text = sTextLines[(first + j) % kTextLines];
    row.x = 10.0f;
    row.y = 10.0f + 15.0f * float(j);
  }
}

void VuvDebug::VuvDebugRenderable::Render(uint32_t) const {
  if (sEndPoints >= 2 && s_debugShader != nullptr) {
    pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kLineList, kVertexFormat, kVertexStride,
                                                  uint32_t(sEndPoints), 0, false);
    if (prim != nullptr) {
      auto* out = static_cast<uint8_t*>(prim->BeginVertexData());
      // Filling the vertices also yields their box, which has to be set before the primitive is
      // drawn.
      if (out != nullptr) SetCompressedBox(prim, WriteLineVertices(out));
      prim->EndVertexData();
      // Flag 0x200: the device layer draws the lines at once.
      if (out != nullptr) {
        VuvRenderer::pcRenderPrimitive(prim, s_debugShader, gMatrixIdentity, VuvColor::WHITE, 0x200, nullptr,
                                       0, nullptr, false);
      }
      prim->Release();
    }
  }
  for (int i = 0; i < sRadiusCount; ++i) _DrawRadius(sRadii[i]);
  _DrawPrintf();

  // Labels: centred 25 pixels above their projected point.
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const uint32_t view = SKRenderer::GetCurrentViewport();
  const float width = float(SKRenderer::GetViewWidth(view));
  const float height = float(SKRenderer::GetViewHeight(view));
  // Runs over all 64 slots, not just the queued ones, to hide labels left visible by an earlier
  // frame.
  for (int i = 0; i < kMaxText3D; ++i) {
    Text& label = sText3D[i].label;
    label.visible = false;
    if (i >= sText3DCount || camera == nullptr) continue;
    float n, f, w, h;
    camera->GetFrustum(n, f, w, h);
    const VekVector3 p = camera->GetViewMatrix().ApplyTransform(sText3D[i].position);
    const float depth = -p.z;
    if (depth <= 0.0f || w <= 0.0f || h <= 0.0f) continue;  // behind the eye
    // At this depth the view is w * depth / n wide, so x runs from -1 at the left edge to 1 at the
    // right. With n = 2, w = 2, depth 10 and p.x = 2.5, x is 0.5, which is pixel 480 of 640.
    // Points beyond the edges stay visible with places off the screen.
    const float x = p.x * 2.0f * n / (w * depth);
    const float y = p.y * 2.0f * n / (h * depth);
    label.x = (x + 1.0f) * 0.5f * width;
    // Screen y grows downwards while camera y grows upwards, hence 1 - y.
    label.y = (1.0f - y) * 0.5f * height - 25.0f;
    label.visible = true;
  }
  // Runs whether or not anything could be drawn; otherwise the queues would fill up and refuse new
  // entries.
  EndFrame();
}
