#include "ui/elements/VuvInterfaceScreen.h"

#include <new>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/PerformanceTimer.h"
#include "core/VekHash.h"
#include "render/InterfaceScreenArea.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvDebug.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvElementBatch.h"
#include "ui/elements/VuvHotSpot.h"
#include "ui/elements/VuvTextElement.h"

VuvInterfaceScreen VuvInterfaceScreen::s_screenFull;

namespace {

VuvInterfaceScreen gViewScreens[VuvInterfaceScreen::kMaxViews];
const VuvInterfaceScreen* gDrawing = nullptr;

// The interface camera's frustum at the near plane 1: 60 degrees wide, 4:3.
const float kSqrt3 = std::sqrt(3.0f);
const float kFrustumWidth = kSqrt3 * 0.6666667f;
const float kFrustumHeight = kSqrt3 * 0.5f;

}  // namespace

void VuvInterfaceScreen::SetSafeZone(float w, float h, float x, float y) {
  const float right = std::clamp(x + w, 0.0f, 1.0f), bottom = std::clamp(y + h, 0.0f, 1.0f);
  mSafeX = std::clamp(x, 0.0f, 1.0f);
  mSafeY = std::clamp(y, 0.0f, 1.0f);
  mSafeW = std::max(0.0f, right - mSafeX);
  mSafeH = std::max(0.0f, bottom - mSafeY);
}

void VuvInterfaceScreen::SetSafeZone(float f) {
  f = std::clamp(f, 0.0f, 1.0f);
  mSafeX = mSafeY = 0.5f * (1.0f - f);
  mSafeW = mSafeH = f;
}

void VuvInterfaceScreen::GetSafeZone(float& w, float& h, float& x, float& y) const {
  w = mSafeW;
  h = mSafeH;
  x = mSafeX;
  y = mSafeY;
}

bool VuvInterfaceScreen::AddElement(VuvScreenGroupElement* group) {
  return group && group->InsertByZOrder(mGroups);
}

bool VuvInterfaceScreen::RemoveElement(VuvScreenGroupElement* group) {
  if (!group || group->GetParentList() != &mGroups) return false;
  group->Unlink();
  return true;
}

VekMatrix VuvInterfaceScreen::BaseMatrix(const VuvScreenGroupElement& group, float aspect) const {
  float x = group.mScreenX, y = group.mScreenY;
  if (group.mUseSafeZone) {
    x = mSafeX + mSafeW * x;
    y = mSafeY + mSafeH * y;
  }
  const float W = float(mWidth), H = float(mHeight);
  const float yScale = W * kFrustumHeight / kFrustumWidth;
  VekMatrix m;
  m.SetXAxis(aspect * kFrustumWidth / kFrustumHeight, 0.0f, 0.0f, 0.0f);
  m.SetYAxis(0.0f, H > 0.0f ? -yScale / H : 0.0f, 0.0f, 0.0f);
  m.SetZAxis(0.0f, 0.0f, 1.0f, 0.0f);
  m.SetTranslation(W * (x - 0.5f), -yScale * (y - 0.5f), -W / kFrustumWidth, 1.0f);
  return m;
}

bool VuvInterfaceScreen::PixelAxes(const VekMatrix& m, float& ox, float& sx, float& oy,
                                   float& sy) const {
  // The camera looks down its negative z axis; the plane keeps one depth when neither of its
  // axes has a z part, and faces the camera unturned when neither has a part of the other.
  const float depth = -m(3, 2);
  const float sizeX = std::fabs(m(0, 0)), sizeY = std::fabs(m(1, 1));
  const float tolerance = 1e-6f * (sizeX + sizeY);
  if (!(depth > 0.0f) || mWidth == 0 || mHeight == 0) return false;
  if (std::fabs(m(0, 1)) > tolerance || std::fabs(m(1, 0)) > tolerance) return false;
  if (std::fabs(m(0, 2)) > tolerance || std::fabs(m(1, 2)) > tolerance) return false;
  if (m(0, 3) != 0.0f || m(1, 3) != 0.0f || m(3, 3) != 1.0f) return false;
  // Normalised device x = (2 / frustum width) * x / depth, and likewise for y (upward).
  const float halfW = 0.5f * float(mWidth), halfH = 0.5f * float(mHeight);
  const float kx = halfW * (2.0f / kFrustumWidth) / depth;
  const float ky = halfH * (2.0f / kFrustumHeight) / depth;
  sx = kx * m(0, 0);
  sy = -ky * m(1, 1);
  if (sx == 0.0f || sy == 0.0f) return false;
  ox = halfW + kx * m(3, 0);
  oy = halfH - ky * m(3, 1);
  return true;
}

const VuvInterfaceScreen* VuvInterfaceScreen::GetDrawing() { return gDrawing; }

void VuvInterfaceScreen::Render() const {
  // A screen drawn inside another's drawing comes after what the outer one has drawn.
  VuvElementBatch::Flush();
  const VuvInterfaceScreen* const outer = gDrawing;
  gDrawing = this;
  const bool device = !SKRenderer::sNoRender && VuvRenderer::pcGetDevice() != nullptr;
  // Saved across the pass: the world's lighting, camera and near-scene distances.
  const VekVector3 sunDir = VuvLight::_vSunlightDir;
  const VuvColor sun = VuvLight::_colorSunlight, ambient = VuvLight::_colorAmbient;
  const VuvColor character = VuvLight::_colorAmbientCharacter;
  const VuvColorValue directional[2] = {VuvLight::_colorvalueDirectionalAmbient[0],
                                        VuvLight::_colorvalueDirectionalAmbient[1]};
  const bool shadowMap = VuvLight::_bShadowMapEnable;
  const VuvCamera* keptCamera = VuvRenderer::GetCamera();
  const float keptStart = VuvRenderer::pcGetNearSceneStart();
  const float keptEnd = VuvRenderer::pcGetNearSceneEnd();

  static VuvCamera* camera = [] {
    auto* c = new VuvCamera();
    c->SetMatrix(VuvInterfaceElement::kIdentity);
    c->SetFrustum(1.0f, 10000.0f, kFrustumWidth, kFrustumHeight);
    return c;
  }();
  if (device) {
    VuvLight::_bShadowMapEnable = false;
    const float a = 1.0f / 255.0f;
    const VuvColorValue amb{s_lightingAmbientColor.r * a, s_lightingAmbientColor.g * a,
                            s_lightingAmbientColor.b * a, s_lightingAmbientColor.a * a};
    VuvLight::SetAmbientColor(s_lightingAmbientColor);
    VuvLight::SetSunlightColor(s_lightingSunColor);
    VuvLight::SetSunlightDirection(s_lightingSunDirection);
    VuvLight::SetCharacterAmbientColor(s_lightingAmbientColor);
    VuvLight::SetDirectionalAmbientColors(amb, amb);
    VuvRenderer::SetCamera(camera);
    VuvRenderer::pcSetNearSceneStart(0.0f);
    VuvRenderer::pcSetNearSceneEnd(0.0f);
    VuvRenderer::BeginScene();
    VuvLight::UpdateAllVisibility(camera, 0);
  }
  VuvHotSpot::s_fCotHalfFOVx = 2.0f / kFrustumWidth;
  VuvHotSpot::s_fCotHalfFOVy = 2.0f / kFrustumHeight;

  const float aspect = VuvRenderer::GetScreenAspectRatio();
  for (VuvInterfaceElement::List::Itor it = mGroups.Begin(); it != mGroups.End(); ++it) {
    VuvInterfaceElement* group = it;
    if (!group) continue;
    VuvGroupElement::RenderChild(
        *group, BaseMatrix(static_cast<const VuvScreenGroupElement&>(*group), aspect),
        VuvColor::WHITE);
  }
  VuvElementBatch::Flush();

  if (device) {
    VuvRenderer::EndScene();
    VuvRenderer::SetCamera(keptCamera);
    VuvRenderer::pcSetNearSceneStart(keptStart);
    VuvRenderer::pcSetNearSceneEnd(keptEnd);
    VuvLight::SetSunlightDirection(sunDir);
    VuvLight::SetSunlightColor(sun);
    VuvLight::SetAmbientColor(ambient);
    VuvLight::SetCharacterAmbientColor(character);
    VuvLight::SetDirectionalAmbientColors(directional[0], directional[1]);
    VuvLight::_bShadowMapEnable = shadowMap;
  }
  gDrawing = outer;
}

namespace {

// Render's walk without the drawing: every visible element's hot spot follows its matrix.
void PlaceHotSpotsOf(VuvInterfaceElement& element, const VekMatrix& matrix) {
  if (!element.mVisible) return;
  const VekMatrix m = element.mMatrix * matrix;
  if (element.mHotSpot) element.mHotSpot->SetContext(m);
  if (!element.IsGroup()) return;
  const VuvInterfaceElement::List& children = static_cast<VuvGroupElement&>(element).GetChildren();
  for (VuvInterfaceElement::List::Itor it = children.Begin(); it != children.End(); ++it) {
    if (VuvInterfaceElement* child = it) PlaceHotSpotsOf(*child, m);
  }
}

}  // namespace

void VuvInterfaceScreen::PlaceHotSpots() const {
  VuvHotSpot::s_fCotHalfFOVx = 2.0f / kFrustumWidth;
  VuvHotSpot::s_fCotHalfFOVy = 2.0f / kFrustumHeight;
  const float aspect = VuvRenderer::GetScreenAspectRatio();
  for (VuvInterfaceElement::List::Itor it = mGroups.Begin(); it != mGroups.End(); ++it) {
    VuvInterfaceElement* group = it;
    if (!group) continue;
    PlaceHotSpotsOf(*group, BaseMatrix(static_cast<const VuvScreenGroupElement&>(*group), aspect));
  }
}

VuvInterfaceScreen* VuvInterfaceScreen::ForView(uint32_t view) {
  return view < kMaxViews ? &gViewScreens[view] : nullptr;
}

void VuvInterfaceScreen::ForgetViewScreens() {
  // A fresh screen over each old one; the old list's nodes are not walked.
  for (VuvInterfaceScreen& screen : gViewScreens) new (&screen) VuvInterfaceScreen();
}

bool VuvInterfaceScreen::AddInterfaceElement(int view, VuvScreenGroupElement* group, float x,
                                             float y, bool useSafeZone) {
  VuvInterfaceScreen* screen = view == -1 ? &s_screenFull : ForView(uint32_t(view));
  if (!screen || !group) return false;
  group->mScreenX = x;
  group->mScreenY = y;
  group->mUseSafeZone = useSafeZone;
  return screen->AddElement(group);
}

bool VuvInterfaceScreen::RemoveInterfaceElement(int view, VuvScreenGroupElement* group) {
  VuvInterfaceScreen* screen = view == -1 ? &s_screenFull : ForView(uint32_t(view));
  return screen && screen->RemoveElement(group);
}

namespace {

// The developer overlay (VuvDebug): its console rows and labels as "systemfont" texts in one
// group on a screen of its own, drawn over the full screen. VuvDebug keeps the texts and their
// places; the elements are made at the first frame that shows one of them and go at the
// state's end, with the fonts and glyph blocks they hold.
struct DebugOverlay {
  VuvScreenGroupElement group;
  VuvTextElement rows[VuvDebug::kTextLines];
  VuvTextElement labels[VuvDebug::kMaxText3D];
  std::string rowTexts[VuvDebug::kTextLines];  // what each element lays out now
  std::string labelTexts[VuvDebug::kMaxText3D];
  VuvInterfaceScreen screen;
  DebugOverlay() {
    for (VuvTextElement& row : rows) {
      row.SetFont("systemfont");
      row.SetIntercharacterSpacing(0);
      row.mVisible = false;
      group.AddElement(&row);
      row.BringToFront();
    }
    for (VuvTextElement& label : labels) {
      label.SetFont("systemfont");
      label.SetTextAlign(2, 2);  // centred on its point
      label.mVisible = false;
      group.AddElement(&label);
      label.SendToBack();
    }
    screen.AddElement(&group);
  }
  // Each element shows its record of VuvDebug; a text is laid out again only when it changed.
  static void Show(VuvTextElement& element, std::string& shown, const VuvDebug::Text& text) {
    element.mVisible = text.visible;
    if (!text.visible) return;
    if (shown != text.text) {
      shown = text.text;
      element.SetText(shown.c_str());
    }
    element.SetPosition(text.x, text.y);
  }
  void Update() {
    for (int i = 0; i < VuvDebug::kTextLines; ++i) Show(rows[i], rowTexts[i], VuvDebug::GetConsoleRow(i));
    for (int i = 0; i < VuvDebug::kMaxText3D; ++i) Show(labels[i], labelTexts[i], VuvDebug::GetLabel(i));
  }
  static bool AnyShown() {
    for (int i = 0; i < VuvDebug::kTextLines; ++i) {
      if (VuvDebug::GetConsoleRow(i).visible) return true;
    }
    for (int i = 0; i < VuvDebug::kMaxText3D; ++i) {
      if (VuvDebug::GetLabel(i).visible) return true;
    }
    return false;
  }
};
DebugOverlay* gDebugOverlay = nullptr;

// Draws an overlay of the full screen, made at the first frame that has something to show.
template <class Overlay>
void RenderOverlay(Overlay*& overlay, const VuvInterfaceScreen& full) {
  if (!overlay) {
    if (!Overlay::AnyShown()) return;
    overlay = new Overlay();
  }
  overlay->Update();
  overlay->screen.SetDimensions(full.GetWidth(), full.GetHeight());
  overlay->screen.Render();
}

// The frame profiler's display (PerformanceTimer): the frame-rate read-out and the frame-time
// bar at the top left; under them one line per drawn timer in the timer's colour, in the order
// and nesting the last frame drew them, each underlined by a bar as long as its share of a
// 30 Hz frame (2 pixels a percent), with the marks where a whole 30 Hz and a whole 15 Hz frame
// end. Made at the first frame that has something to show and gone at the state's end, as the
// developer overlay is.
struct ProfilerOverlay {
  static constexpr float kLeft = 10.0f;
  static constexpr float kFrameRateTop = 10.0f;
  static constexpr float kFrameTimeTop = 25.0f;
  static constexpr float kLinesTop = 40.0f;
  static constexpr float kLineStep = 15.0f;
  static constexpr float kBarBelow = 13.0f;        // from a line's top to its bar
  static constexpr float kPixelsPerPercent = 2.0f;
  static constexpr float kLongestBar = 300.0f;     // percent: longer shares end here
  static constexpr VuvColor kMarkColour{128, 128, 128, 255};

  VuvScreenGroupElement group;
  VuvTextElement frameRate;
  VuvTextElement frameTime;
  VuvTextElement lines[PerformanceTimer::kCapacity];
  VuvVectorElement bars;
  std::string frameRateShown;
  std::string frameTimeShown;
  std::string lineShown[PerformanceTimer::kCapacity];
  VuvInterfaceScreen screen;
  ProfilerOverlay() {
    frameRate.SetFont("gamefont_medium");
    frameRate.SetPosition(kLeft, kFrameRateTop);
    frameTime.SetFont("gamefont_small");
    frameTime.SetPosition(kLeft, kFrameTimeTop);
    VuvTextElement* readouts[] = {&frameRate, &frameTime};
    for (VuvTextElement* readout : readouts) {
      readout->mVisible = false;
      group.AddElement(readout);
    }
    for (int i = 0; i < PerformanceTimer::kCapacity; ++i) {
      VuvTextElement& line = lines[i];
      line.SetFont("systemfont");
      line.SetIntercharacterSpacing(0);
      line.SetPosition(kLeft, LineTop(i));
      line.mVisible = false;
      group.AddElement(&line);
    }
    bars.Init();
    bars.mVisible = false;
    group.AddElement(&bars);
    screen.AddElement(&group);
  }
  static float LineTop(int i) { return kLinesTop + kLineStep * float(i); }
  // A text is laid out again only when it changed.
  static void Show(VuvTextElement& element, std::string& shown, bool visible, const char* text) {
    element.mVisible = visible && text[0] != 0;
    if (!element.mVisible || shown == text) return;
    shown = text;
    element.SetText(shown.c_str());
  }
  void Update() {
    const bool rate = PerformanceTimer::FrameRateEnabled();
    Show(frameRate, frameRateShown, rate, PerformanceTimer::FrameRateText());
    Show(frameTime, frameTimeShown, rate, PerformanceTimer::FrameTimeText());
    frameTime.mColor = PerformanceTimer::FrameTimeColour();
    const int count = PerformanceTimer::TimersEnabled() ? PerformanceTimer::LineCount() : 0;
    for (int i = 0; i < PerformanceTimer::kCapacity; ++i) {
      if (i >= count) {
        lines[i].mVisible = false;
        continue;
      }
      const PerformanceTimer::Line& line = PerformanceTimer::GetLine(i);
      Show(lines[i], lineShown[i], true, line.text);
      lines[i].mColor = line.colour;
    }
    bars.mVisible = count > 0;
    if (!bars.mVisible) return;
    bars.Begin();
    for (int i = 0; i < count; ++i) {
      const PerformanceTimer::Line& line = PerformanceTimer::GetLine(i);
      const float percent = std::clamp(line.percent, 0.0f, kLongestBar);
      const float y = LineTop(i) + kBarBelow;
      bars.mPenColour = line.colour;
      bars.MovePen(kLeft, y);
      bars.DrawLine(kLeft + percent * kPixelsPerPercent, y);
    }
    // A whole 30 Hz frame is 100 percent, a whole 15 Hz frame 200.
    const float bottom = LineTop(count);
    for (float percent : {100.0f, 200.0f}) {
      bars.mPenColour = kMarkColour;
      bars.MovePen(kLeft + percent * kPixelsPerPercent, kLinesTop);
      bars.DrawLine(kLeft + percent * kPixelsPerPercent, bottom);
    }
    bars.End();
  }
  static bool AnyShown() {
    if (PerformanceTimer::TimersEnabled() && PerformanceTimer::LineCount() > 0) return true;
    return PerformanceTimer::FrameRateEnabled() &&
           (PerformanceTimer::FrameRateText()[0] != 0 || PerformanceTimer::FrameTimeText()[0] != 0);
  }
};
ProfilerOverlay* gProfilerOverlay = nullptr;

void RenderScreenHook(uint32_t view, const InterfaceScreenArea& area) {
  VuvInterfaceScreen* screen = view == RenderInterfaceHooks::kFullScreen
                                   ? &VuvInterfaceScreen::s_screenFull
                                   : VuvInterfaceScreen::ForView(view);
  if (!screen) return;
  screen->SetDimensions(area.GetWidth(), area.GetHeight());
  screen->SetSafeZone(area.GetSafeZoneWidth(), area.GetSafeZoneHeight(), area.GetSafeZoneLeft(),
                      area.GetSafeZoneTop());
  screen->Render();
  if (screen == &VuvInterfaceScreen::s_screenFull) {
    RenderOverlay(gDebugOverlay, *screen);
    RenderOverlay(gProfilerOverlay, *screen);
  }
}

// The mouse cursor: a 32 x 32 "mousecursor" bitmap in a group of its own, on a screen of its
// own the size of the full screen, so that it draws in front of every group of the full
// screen. Made at the first drawing and kept for the run (as the renderer's cursor state is);
// while the data has no "mousecursor" texture nothing is drawn.
struct MouseCursor {
  VuvScreenGroupElement group;
  VuvBitmapElement image;
  VuvInterfaceScreen screen;
  MouseCursor() {
    image.Init();
    image.mColor.a = 255;
    image.SetTexture(VekHash("mousecursor").Get());
    image.SetTexCoords(0.0f, 0.0f, 1.0f, 1.0f, false);
    image.SetRect(0.0f, 0.0f, 32.0f, 32.0f);
    image.mVisible = true;
    group.AddElement(&image);
    image.BringToFront();
    group.mScreenX = group.mScreenY = 0.0f;
    group.mUseSafeZone = false;
    screen.AddElement(&group);
  }
};

// Never destroyed: the run's last frame may come after any static destructor.
MouseCursor* gCursor = nullptr;

void RenderCursorHook() {
  if (!gCursor) gCursor = new MouseCursor();
  MouseCursor* cursor = gCursor;
  cursor->image.Init();  // the shader, again after ReleaseOverlays
  cursor->image.SetPosition(SKRenderer::GetCursorX(), SKRenderer::GetCursorY());
  if (!cursor->image.GetTexture()) return;
  const VuvInterfaceScreen& full = VuvInterfaceScreen::s_screenFull;
  cursor->screen.SetDimensions(full.GetWidth(), full.GetHeight());
  cursor->screen.Render();
}

}  // namespace

void VuvInterfaceScreen::ReleaseOverlays() {
  if (gCursor) gCursor->image.Cleanup();
  delete gDebugOverlay;
  gDebugOverlay = nullptr;
  delete gProfilerOverlay;
  gProfilerOverlay = nullptr;
}

void VuvInterfaceScreen::InstallRenderHooks() {
  // Added to what is installed (the movie's hook may come first).
  static RenderInterfaceHooks hooks;
  hooks = RenderInterfaceHooks::Get();
  hooks.renderScreen = &RenderScreenHook;
  hooks.renderCursor = &RenderCursorHook;
  hooks.placeHotSpots = [] { VuvInterfaceScreen::s_screenFull.PlaceHotSpots(); };
  RenderInterfaceHooks::Install(&hooks);
  // The full screen takes the front end's size now, so hit tests before the first frame (or in
  // a run that never draws) map the same pixels.
  TakeFullScreenArea();
}

void VuvInterfaceScreen::TakeFullScreenArea() {
  const InterfaceScreenArea& full = InterfaceScreenArea::sFull;
  s_screenFull.SetDimensions(full.GetWidth(), full.GetHeight());
  s_screenFull.SetSafeZone(full.GetSafeZoneWidth(), full.GetSafeZoneHeight(),
                           full.GetSafeZoneLeft(), full.GetSafeZoneTop());
}
