/*
 * Draws an animated picture while a state loads: a background, a selector box that closes in on
 * one map image after another, and a badge with turning rings and lights. Begin reads the data
 * files, lays out the elements and starts the clock; Update, called as often as the loader likes,
 * paces the frames and moves the animation; End plays out the rest of the zoom and frees the
 * textures. Create has to come first, since it records the heap that loading, drawing and freeing
 * work in. Images are held as name hashes and looked up again at each draw.
 */
#include "ui/LoadDisplay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/VekByte.h"
#include "core/VekChunkFormat.h"
#include "core/VekClock.h"
#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekJournal.h"
#include "core/VekMath.h"
#include "core/VekQuaternion.h"
#include "core/VekRandom.h"
#include "core/VekTime.h"
#include "core/VuvHeapObject.h"
#include "core/VuvMemory.h"
#include "effects/ScreenQuad.h"
#include "effects/ScreenTransition.h"
#include "render/InterfaceScreenArea.h"
#include "render/SKRenderer.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/VuvSkeleton.h"
#include "render/VuvTexture.h"
#include "render/pcVuvSegment.h"
#include "render/shaders/pcClearShader.h"
#include "sound/GameSoundEngine.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvFont.h"
#include "view/CameraManager.h"

LoadDisplay* LoadDisplay::sInstance = nullptr;
// The heap that was current at Create; 0 while there is no instance.
uint32_t LoadDisplay::s_loadHeap = 0;

namespace {

using vek::chunk::MakeTag;

// The zoom step's times; Begin restores them, the data files may change them.
float TARGET_TIME = 2.0f;
float LEVEL_ZOOM_IN_TIME = 0.5f;
// These three are fixed fractions of TARGET_TIME. Change the times through SetTimes, or
// UpdateZoom's two half moves no longer add up to the whole.
float HALF_TARGET_TIME = 1.0f;
float FOURTH_TARGET_TIME = 0.5f;
float THREE_FOURTH_TARGET_TIME = 1.5f;
// Longest step a data file may ask for: longer ones would hold the state's entry for minutes.
constexpr float kMaxStepTime = 60.0f;

constexpr VuvColor TARGET_COLOR{255, 255, 255, 255};
constexpr VuvColor ZOOM_COLOR{255, 255, 255, 255};
constexpr VuvColor TITLE_TEXT_COLOR{255, 255, 255, 255};
constexpr VuvColor LOADING_TEXT_COLOR{200, 200, 255, 255};
constexpr VuvColor LED_COLORS[4] = {
    {255, 255, 255, 255}, {91, 255, 241, 255}, {125, 255, 164, 255}, {255, 255, 255, 255}};
constexpr uint32_t kuiScreenShader = VekHash("Clear").Get();
constexpr const char* kFontName = "gamefont_large";
constexpr uint32_t kLoadingKey = VekHash("common.loading").Get();
constexpr float kDegrees = 0.0174532924f;
constexpr float kBadgeTilt = 55.0f;
// Not of unit length; PostLoad normalises it before building the rotation.
constexpr float kBadgeAxis[3] = {0.2f, -0.4f, -0.088f};
constexpr float kBadgeMargin = 150.0f;  // pixels from the right and bottom edges

// The light ring the data file's light textures build.
constexpr int kLightCount = 30;
constexpr float kLightRadius = 55.0f;
// Steps per second: at 12, the bright light goes round the 30 lights in 2.5 seconds, provided
// frames come at least 12 times a second.
constexpr float kLightRate = 12.0f;

constexpr uint32_t kTexTag = MakeTag("tex_");
constexpr uint32_t kModelTag = MakeTag("modl");
constexpr uint32_t kSkeletonTag = MakeTag("skel");
constexpr uint32_t kLoadTag = MakeTag("load");

// The item has at least the values its key needs; else a warning.
bool HasValues(const VekConfig& item, uint32_t needed) {
  if (item.GetCount() >= needed) return true;
  VEK_WARN("loading screen: item 0x%08X has %u values of the %u it needs; skipped", item.GetKey(),
           item.GetCount(), needed);
  return false;
}

// The name hash of a string value; 0 (with the reader's warning) when it is not a string.
uint32_t StringHash(const VekConfig& item, uint32_t index) {
  const char* s = item.GetString(index);
  // 0 doubles as "no texture" and "no title" for the callers, so an item that is not a string
  // simply shows nothing.
  return s ? VekHash(s).Get() : 0;
}

float Lerp(float from, float to, float f) { return from + f * (to - from); }

void SetTimes(float target, float zoomIn) {
  TARGET_TIME = target;
  LEVEL_ZOOM_IN_TIME = zoomIn;
  FOURTH_TARGET_TIME = 0.25f * target;
  HALF_TARGET_TIME = 0.5f * target;
  THREE_FOURTH_TARGET_TIME = 0.75f * target;
}

// One resource of a data file into its list; a full list refuses it unread.
template <class T>
void ReadInto(std::vector<T*>& list, uint32_t most, const char* kind, VekFileChunk& chunk,
              T* (*read)(VekFileChunk&)) {
  // The limit is tested before reading, so a refused resource is not created and needs no
  // clean-up.
  if (list.size() >= most) {
    VEK_WARN("loading screen: more than %u %s; the rest are ignored", most, kind);
    return;
  }
  T* item = read(chunk);
  // The reader may hand back an object that is already listed. Listing a texture twice would make
  // End delete it twice.
  if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

// ---- Light indicator -------------------------------------------------------------------------

void LoadDisplay::ProgressIndicator::Release() {
  // The elements are detached before mLights destroys them, so the group does not keep pointers to
  // dead lights.
  VuvHeapScope heap(s_loadHeap);
  RemoveAllElements();
  mLights.clear();
  mBrightness.clear();
  mColours.clear();
}

void LoadDisplay::ProgressIndicator::Build(int count, const uint32_t* textures, int textureCount,
                                           const VuvColor* colours, int colourCount,
                                           float stepRate, LEDModeT mode) {
  // Building again replaces the earlier lights, so a second light item in the data files does not
  // add to the first. With a count below 1 the indicator stays empty and Update returns at once.
  Release();
  mCurrent = 0;
  mDirection = 1;
  mMode = mode;
  mStepRate = stepRate;
  mAccumulator = 0.0f;
  if (count < 1) return;
  VuvHeapScope heap(s_loadHeap);
  mLights.resize(size_t(count));
  mBrightness.assign(size_t(count), 0.0f);
  mColours.assign(size_t(count), VuvColor::WHITE);
  for (int i = 0; i < count; ++i) {
    // Two draws per light, texture first, whether or not the lists have entries.
    const float rt = VekRandom::GetGlobalFloat();
    const float rc = VekRandom::GetGlobalFloat();
    uint32_t texture = 0;
    if (textures && textureCount > 0) {
      // A draw of 0.6 over 4 textures gives 2.4, so entry 2. Should a draw reach 1, the index
      // would be one past the end; it is held at the last entry.
      const uint32_t at = uint32_t(float(textureCount) * rt);
      texture = textures[at < uint32_t(textureCount) ? at : uint32_t(textureCount - 1)];
    }
    if (colours && colourCount > 0) {
      const uint32_t at = uint32_t(float(colourCount) * rc);
      mColours[size_t(i)] = colours[at < uint32_t(colourCount) ? at : uint32_t(colourCount - 1)];
    }
    auto light = std::make_unique<VuvBitmapElement>();
    light->mVisible = true;
    light->mColor = mColours[size_t(i)];
    light->SetTexture(texture);
    light->SetTexCoords(0, 0, 1, 1, false);
    mLights[size_t(i)] = std::move(light);
  }
}

void LoadDisplay::ProgressIndicator::Init(int count, float, const uint32_t* textures,
                                          int textureCount, const VuvColor* colours,
                                          int colourCount, float radius, float stepRate,
                                          LEDModeT mode) {
  // The unnamed float parameter is not used. Lights are sized from their textures here and not
  // again later, so the textures have to be loaded before this call; one that is not found gives a
  // light of size zero.
  Build(count, textures, textureCount, colours, colourCount, stepRate, mode);
  for (int i = 0; i < GetCount(); ++i) {
    VuvBitmapElement& light = *mLights[size_t(i)];
    const VuvTexture* texture = VuvTexture::Find(light.GetTextureHash());
    const float w = texture ? float(texture->GetWidth()) : 0.0f;
    const float h = texture ? float(texture->GetHeight()) : 0.0f;
    light.SetRect(w, h, 1, 1);
    // Even spacing round the circle, in radians: with 30 lights the neighbours are 12 degrees
    // apart, and light 15 sits at pi, opposite light 0. Each light is also turned by its own
    // angle, so it faces outwards the same way all round.
    const float a = float(i) * 6.28318548f / float(count);
    float s, c;
    VekMath::SinCos(&s, &c, a);
    light.Rotate(a);
    light.Translate(radius * c, radius * s, 0.0f);
    AddElement(&light);
  }
  mExtent = radius;
}

void LoadDisplay::ProgressIndicator::InitRow(int count, float spacing, const uint32_t* textures,
                                             int textureCount, const VuvColor* colours,
                                             int colourCount, float stepRate, LEDModeT mode) {
  Build(count, textures, textureCount, colours, colourCount, stepRate, mode);
  float x = 0.0f;
  for (int i = 0; i < GetCount(); ++i) {
    VuvBitmapElement& light = *mLights[size_t(i)];
    const VuvTexture* texture = VuvTexture::Find(light.GetTextureHash());
    const float w = texture ? float(texture->GetWidth()) : 0.0f;
    const float h = texture ? float(texture->GetHeight()) : 0.0f;
    light.SetRect(w, h, 0, 1);
    light.SetPosition(x, 0.0f);
    // Three lights 10 wide with spacing 4 stand at 0, 14 and 28. x ends at 42, and taking off the
    // last spacing gives the extent 38.
    x += spacing + w;
    AddElement(&light);
  }
  mExtent = x - spacing;
}

void LoadDisplay::ProgressIndicator::Update(float seconds, const GameSound*, int) {
  const int count = GetCount();
  if (count < 1) return;
  // Time is gathered in steps. A call makes at most one step and carries the rest over, so a long
  // frame does not make the light jump several places.
  mAccumulator += seconds * mStepRate;
  if (mAccumulator < 1.0f) return;
  mAccumulator -= 1.0f;
  switch (mMode) {
    case kBounce:
      // At the ends the direction turns and the end light is not lit twice: with 5 lights the
      // order is 3, 4, 3, 2. A single light stays at 0.
      mCurrent += mDirection;
      if (mCurrent >= count) {
        mDirection = -1;
        mCurrent = count > 1 ? count - 2 : 0;
      } else if (mCurrent < 0) {
        mDirection = 1;
        mCurrent = count > 1 ? 1 : 0;
      }
      break;
    case kRandom: {
      // Held below count in case the draw reaches 1.
      const int next = int(float(count) * VekRandom::GetGlobalFloat());
      mCurrent = next < count ? next : count - 1;
      break;
    }
    default:
      mCurrent = (mCurrent + 1) % count;
      break;
  }
  for (int i = 0; i < count; ++i) {
    float& b = mBrightness[size_t(i)];
    // The fade happens per step, not per frame. A light that was lit has its colour scaled by 0.95
    // one step later and by 0.9025 after two, so a channel of 255 goes to 242 and then 230. This
    // leaves a tail behind the moving light.
    b *= 0.95f;
    const VuvColor& c = mColours[size_t(i)];
    mLights[size_t(i)]->mColor =
        VuvColor(uint8_t(float(c.r) * b), uint8_t(float(c.g) * b), uint8_t(float(c.b) * b), c.a);
  }
  // Set after the fading loop, so that the current light shows its full colour and begins its fade
  // at the next step.
  mBrightness[size_t(mCurrent)] = 1.0f;
  mLights[size_t(mCurrent)]->mColor = mColours[size_t(mCurrent)];
}

// ---- Life cycle ------------------------------------------------------------------------------

void LoadDisplay::Hooks::Reset() {
  // Without hooks the screen falls back to its defaults: not the shell, no mission script, no data
  // files found, and the renderer's own aspect ratio.
  isShell = nullptr;
  missionScript = nullptr;
  levelFilePath = nullptr;
  frameDrawn = nullptr;
  quadDrawn = nullptr;
  screenAspect = nullptr;
}

float LoadDisplay::ScreenAspect() {
  return Hooks::screenAspect ? Hooks::screenAspect() : VuvRenderer::GetScreenAspectRatio();
}

bool LoadDisplay::Runs() {
  // Begin, Update and End each ask this again, so a journal that starts recording or playing back
  // in between stops the loading frames. A journal that is absent or in another mode does not.
  if (SKRenderer::sNoRender) return false;
  const VekJournal* journal = VekJournal::Get(kJournalFrame);
  return journal == nullptr ||
         (journal->Mode() != kJournalRecord && journal->Mode() != kJournalPlayback);
}

void LoadDisplay::Create() {
  // An earlier instance goes first. Destroy sets s_loadHeap to 0, so the heap must be recorded
  // after it and before the constructor runs.
  if (sInstance) Destroy();
  s_loadHeap = VuvGetCurrentHeap();
  sInstance = new LoadDisplay();
}

void LoadDisplay::Destroy() {
  // The destructor still frees its textures under s_loadHeap, so the heap is reset after the
  // delete.
  delete sInstance;
  sInstance = nullptr;
  s_loadHeap = 0;
}

LoadDisplay::LoadDisplay() {
  mRendering = !SKRenderer::sNoRender;
  // Without rendering the elements are left unbuilt, and Begin returns early on the same flag.
  if (!mRendering) return;
  const InterfaceScreenArea& full = InterfaceScreenArea::sFull;
  mScreen.SetDimensions(full.GetWidth(), full.GetHeight());
  mScreen.SetSafeZone(full.GetSafeZoneWidth(), full.GetSafeZoneHeight(), full.GetSafeZoneLeft(),
                      full.GetSafeZoneTop());
  BuildSimpleLoadingBar();
  BuildTitleBar();
}

LoadDisplay::~LoadDisplay() {
  if (mLoop.IsPlaying()) mLoop.Stop();
  // The groups point to elements that are members of this object, so the links are cut before the
  // members are destroyed. The textures are owned here and deleted in case no End has done it.
  mScreen.RemoveAllElements();
  mBadge.RemoveAllElements();
  mTitleGroup.RemoveAllElements();
  VuvHeapScope heap(s_loadHeap);
  for (VuvTexture* texture : mTextures) delete texture;
  mTextures.clear();
}

void LoadDisplay::BuildSimpleLoadingBar() {
  mLoadingText.mVisible = true;
  mLoadingText.SetFont(kFontName);
  mLoadingText.SetTextScale(1.0f, 1.0f);
  mLoadingText.SetIntercharacterSpacing(0);
  mLoadingText.mColor = LOADING_TEXT_COLOR;
  mLoadingText.SetTextAlign(2, 1);  // horizontal centre, bottom
  mLoadingText.mTextStyle = 0;
  mLoadingText.SetPosition(3.0f, 10.0f);
  // The text may not be loaded yet at this point; RefreshTexts tries again on later frames.
  if (const uint16_t* text = LocalizeDB::Find(kLoadingKey, true)) {
    mLoadingText.SetText(text);
  }
  mBadge.AddElement(&mLoadingText);
  for (VuvBitmapElement* ring : {&mRing1, &mRing2}) {
    ring->mVisible = true;
    ring->mColor = VuvColor::WHITE;
    ring->SetTexCoords(0, 0, 1, 1, false);
    mBadge.AddElement(ring);
  }
  mBadge.AddElement(&mLights);
}

void LoadDisplay::BuildTitleBar() {
  mTitleText.mVisible = false;
  mTitleText.SetFont(kFontName);
  mTitleText.SetTextScale(0.8f, 0.8f);
  mTitleText.SetIntercharacterSpacing(0);
  mTitleText.mColor = TITLE_TEXT_COLOR;
  mTitleText.SetTextAlign(0, 0);  // left, top
  mTitleText.mTextStyle = 1;      // with a shadow
  mTitleGroup.AddElement(&mTitleText);
}

void LoadDisplay::SetLoadState() {
  // Decides between the plain look of the shell and the zoom of a mission. The key chosen here
  // selects the map scopes that LoadConfig applies, so this has to run before the data files are
  // read.
  const bool shell = Hooks::isShell && Hooks::isShell();
  std::memset(mMapName, 0, sizeof mMapName);
  if (shell) {
    mMapKey = VekHash("shell").Get();
    mZooming = 0;
    return;
  }
  mZooming = 1;
  const char* script = Hooks::missionScript ? Hooks::missionScript() : nullptr;
  // The buffer was zeroed above, so strncat starts at its beginning and the result is terminated
  // even when a long name is cut. The key is the hash of the name as stored.
  if (script) std::strncat(mMapName, script, sizeof mMapName - 1);
  mMapKey = VekHash(mMapName).Get();
}

void LoadDisplay::Begin() {
  if (!mRendering || !Runs()) return;
  SetTimes(2.0f, 0.5f);
  mZoomState = kZoomRunning;
  SetLoadState();

  // A state's files start from nothing: the textures of an earlier Begin went at its End.
  mModels.clear();
  mSkeletons.clear();
  mZoomCount = 0;
  mCurrentRecord = 0;
  for (bool& used : mZoomUsed) used = false;
  for (ZoomRecord& record : mZoom) record = ZoomRecord{};
  mPlainBackground = 0;
  mTitleKey = 0;
  // The screen's own geometry is dropped with its heap: it keeps out of the shared buffers.
  VuvModel::pc_shareBuffers = false;
  // The map's own file is read before the common one. For the plain background the first value
  // stands; for times, colours, sounds and ring textures the later file overwrites the earlier.
  // The shell has no map name and reads just the common file.
  if (mMapName[0] != 0) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/%s", "Load", mMapName);
    LoadDataFile(name);
  }
  LoadDataFile("Load/load");
  VuvModel::pc_shareBuffers = true;
  // A mission without usable zoom records falls back to the plain background.
  if (mZoomCount == 0) mZooming = 0;

  mBadge.mVisible = true;
  mTitleGroup.mVisible = mZooming != 0;

  // Starts from a copy of the renderer's camera, if there is one, and then replaces its placement
  // and planes. A camera looks along its negative Z axis, so a Z axis of (0, 0, -1) makes this one
  // look towards positive Z.
  if (const VuvCamera* current = VuvRenderer::GetCamera()) mCamera = *current;
  mCameraMatrix = VuvInterfaceElement::kIdentity;
  mCameraMatrix.SetZAxis(0.0f, 0.0f, -1.0f, 0.0f);
  mCamera.SetMatrix(mCameraMatrix);
  mCamera.SetNearFarPlane(0.1f, 3000.0f);

  // Needs the data files read: the ring size, the title and the first image come from them.
  PostLoad();
  mActive = true;
  mFirstUpdate = true;
  // The first call takes the present time as its reference and so measures no elapsed time; the
  // second measures from there.
  Update();
  Update();
}

void LoadDisplay::PostLoad() {
  mLights.SetPosition(0.0f, 0.0f);
  mLights.SetZOrder(0);
  mLoadingText.SetZOrder(0);
  mBadge.SetZOrder(0);

  const InterfaceScreenArea& full = InterfaceScreenArea::sFull;
  mScreen.SetDimensions(full.GetWidth(), full.GetHeight());
  mScreen.SetSafeZone(full.GetSafeZoneWidth(), full.GetSafeZoneHeight(), full.GetSafeZoneLeft(),
                      full.GetSafeZoneTop());
  const float W = float(full.GetWidth()), H = float(full.GetHeight());
  // Screen positions are fractions of the full size. On 1280 by 720 the badge sits at 1130 / 1280
  // = 0.883 and 570 / 720 = 0.792. A zero size gives 0 instead of a division by zero.
  mBadge.mScreenX = W > 0.0f ? (W - kBadgeMargin) / W : 0.0f;
  mBadge.mScreenY = H > 0.0f ? (H - kBadgeMargin) / H : 0.0f;
  mBadge.mUseSafeZone = false;
  mScreen.AddElement(&mBadge);

  const VuvTexture* ringTexture = VuvTexture::Find(mRing1.GetTextureHash());
  // A missing ring texture gives rings of size zero, which are still valid elements.
  const float w = ringTexture ? float(ringTexture->GetWidth()) : 0.0f;
  const float h = ringTexture ? float(ringTexture->GetHeight()) : 0.0f;
  mRing1.SetRect(w, h, 1, 1);
  mRing2.SetRect(0.72f * w, 0.72f * h, 1, 1);
  mRing1.SetPosition(0.0f, 0.0f);
  mRing2.SetPosition(0.0f, 0.0f);

  VekVector3 axis{kBadgeAxis[0], kBadgeAxis[1], kBadgeAxis[2]};
  // The quaternion below is a rotation only for a unit axis. It takes the sine and cosine of half
  // the angle: 27.5 degrees for a tilt of 55.
  axis = axis * (1.0f / Length(axis));
  const float half = 0.5f * kBadgeTilt * kDegrees;
  const float s = std::sin(half);
  mBadge.SetMatrix(VekMatrix(VekQuaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half)),
                             VekVector3{0.0f, 0.0f, 0.0f}));

  if (mZooming) {
    // Begin has set mCurrentRecord to 0, so the chain opens on the first record's image.
    mCurrentImage = mZoom[mCurrentRecord].texture;
    mRing1.SetZOrder(255);
    mRing2.SetZOrder(255);
    mLoadingText.SetZOrder(0);
    if (mTitleKey != 0) {
      if (const uint16_t* title = LocalizeDB::Find(mTitleKey, true)) mTitleText.SetText(title);
      mTitleText.SetPosition(0.0f, 0.0f);
      mTitleText.mVisible = true;
    }
    mTitleGroup.mUseSafeZone = true;
    mTitleGroup.mScreenX = 0.0f;
    mTitleGroup.mScreenY = 0.0f;
    mScreen.AddElement(&mTitleGroup);
  }
}

namespace {

// A text element that is still without its font or text takes them once they are there.
void RefreshText(VuvTextElement& text, uint32_t key) {
  // Each part is fetched only while it is missing, so a text that is complete costs no lookup and
  // is not set again.
  const bool font = text.GetFont() == nullptr && VuvFont::Find(VekHash(kFontName).Get()) != nullptr;
  const uint16_t* found = text.GetText().empty() && key != 0 ? LocalizeDB::Find(key, true) : nullptr;
  if (!font && found == nullptr) return;
  // A copy, so that the source of SetText stays apart from the element's own string, which is
  // being replaced. When just the font was missing, the old text is set again under the new font.
  const std::u16string keep =
      found ? std::u16string(reinterpret_cast<const char16_t*>(found)) : text.GetText();
  if (font) text.SetFont(kFontName);
  text.SetText(reinterpret_cast<const uint16_t*>(keep.c_str()));
}

}  // namespace

// The fonts and texts come with the state's common level, which is read after Begin.
void LoadDisplay::RefreshTexts() {
  RefreshText(mLoadingText, kLoadingKey);
  if (mZooming && mTitleKey != 0) RefreshText(mTitleText, mTitleKey);
}

void LoadDisplay::Update() {
  if (!mActive || !Runs()) return;
  const uint64_t now = VekClock::Now();
  if (mFirstUpdate) {
    mReference = now;
    mFirstUpdate = false;
  }
  // The division is done in double, so a large tick count does not lose precision before it
  // becomes a float.
  const float dt = float(double(now - mReference) / double(VekTime{}.ticksPerSecond));
  // Too early for a frame. mReference stays where it is, so the time of the skipped calls adds up
  // and counts in the next frame.
  if (dt < kFrameInterval) return;
  mReference = now;

  // Screen transitions and sound are moved on from here, by the same time step as the picture, for
  // as long as loading lasts.
  ScreenTransition::Update(dt);
  GameSoundEngine::Update(dt);

  mLights.Update(dt);
  // The rings turn against each other at 0.2 radians, about 11.5 degrees, a second.
  mRing1.Rotate(0.2f * dt);
  mRing2.Rotate(-0.2f * dt);
  mLights.SetZOrder(255);
  mRing1.SetZOrder(255);
  mRing2.SetZOrder(255);

  RefreshTexts();
  // After the chain has finished, the zoom no longer advances and the title is hidden, while the
  // badge goes on turning.
  if (mZoomState == kZoomFinished) {
    mLights.Update(dt);
    mBadge.mVisible = true;
    mTitleGroup.mVisible = false;
  } else {
    UpdateZoom(dt);
    // On the last zoom step the title fades out together with the selector box.
    if (mZoomState == kZoomLastStep) mTitleGroup.mColor.a = mFade;
  }
  Render();
}

void LoadDisplay::End() {
  // When the screen is not running there is no chain to play out. The state is still set to
  // finished, so that loading counts as over.
  if (!mActive || !Runs()) {
    mActive = false;
    mZoomState = kZoomFinished;
    return;
  }
  if (mLoop.IsPlaying()) mLoop.Stop();
  if (mZooming) {
    // The chain finishes before play starts; the frames come at the loading screen's own pace.
    // A clock that stands still (an installed source nobody moves) would hold the state's
    // entry for ever: after a second of waiting without a tick the chain is cut short.
    uint64_t lastTick = VekClock::Now();
    int stalled = 0;
    while (mZoomState != kZoomFinished && stalled < 1000) {
      // The frame count tells whether Update got past its interval. After a drawn frame the loop
      // goes straight on; otherwise it sleeps a millisecond and checks that the clock has moved.
      // Any movement sets the stall count back to 0.
      const int drawn = mFramesDrawn;
      Update();
      if (mFramesDrawn != drawn) continue;
      const uint64_t now = VekClock::Now();
      stalled = now == lastTick ? stalled + 1 : 0;
      lastTick = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (mZoomState != kZoomFinished) VEK_WARN("loading screen: the clock stands still; zoom cut short");
  }
  {
    // Begin fills mTextures afresh, so the textures belong to one Begin and End pair. The pointers
    // are cleared right after, which keeps the destructor from deleting them again.
    VuvHeapScope heap(s_loadHeap);
    for (VuvTexture* texture : mTextures) delete texture;
  }
  mTextures.clear();
  mSkeletons.clear();
  mActive = false;
  // A plain look never steps through the zoom states: once ended, loading is over all the same.
  mZoomState = kZoomFinished;
}

// ---- Data files ------------------------------------------------------------------------------

bool LoadDisplay::LoadDataFile(const char* name) {
  char path[256] = {};
  // Without a path there is nothing to read. Begin ignores the result, so a state without data
  // files still gets its loading screen.
  if (!Hooks::levelFilePath || !Hooks::levelFilePath(name, path, sizeof path) || !path[0]) {
    return false;
  }
  VekFile file;
  if (!file.Open(path)) return false;  // a missing file is passed over silently
  VekFileChunk root(&file);
  if (!root.IsValid()) {
    VEK_WARN("loading screen: %s is not a level file", path);
    file.Close();
    return false;
  }
  // Chunks take effect in file order. Zoom records and lights look up their textures while the
  // load chunk is read, so the texture chunks have to stand before it or in a file read earlier.
  while (root.HasNextChild()) {
    VekFileChunk child = root.ReadNextChild();
    if (!child.IsValid()) {
      VEK_WARN("loading screen: %s has a damaged chunk; the rest is not read", path);
      break;
    }
    ReadChunk(child);
  }
  file.Close();
  return true;
}

void LoadDisplay::ReadChunk(VekFileChunk& chunk) {
  VuvHeapScope heap(s_loadHeap);
  switch (chunk.GetId()) {
    case kTexTag:
      ReadInto(mTextures, kMaxTextures, "textures", chunk, &VuvTexture::Read);
      return;
    case kModelTag:
      ReadInto(mModels, kMaxModels, "models", chunk, &VuvModel::Read);
      return;
    case kSkeletonTag:
      ReadInto(mSkeletons, kMaxSkeletons, "skeletons", chunk, &VuvSkeleton::Read);
      return;
    case kLoadTag:
      LoadConfig(chunk);
      return;
    // Chunks of other kinds are skipped without a warning.
    default:
      return;
  }
}

void LoadDisplay::LoadConfig(VekFileChunk& chunk) {
  VekConfig config(&chunk);
  while (config.ReadNextItem()) {
    switch (config.GetKey()) {
      case LoadDisplayKey::kSettings: {
        VekConfig scope = config.ReadNextScope();
        while (scope.ReadNextItem()) ApplySetting(scope);
        break;
      }
      case LoadDisplayKey::kMap: {
        // Names are compared by hash with the key from SetLoadState. In the shell that key is the
        // hash of "shell", so a scope of that name applies there.
        const char* map = config.GetCount() > 0 ? config.GetString(0) : nullptr;
        VekConfig scope = config.ReadNextScope();
        // Another map's scope is passed over whole.
        if (map == nullptr || VekHash(map).Get() != mMapKey) break;
        while (scope.ReadNextItem()) ApplyMapItem(scope);
        break;
      }
      default:
        break;
    }
  }
}

const GameSound* LoadDisplay::SoundSlot(int slot) const {
  // A slot out of range gives the first sound, so the result is never null.
  return &mSounds[slot >= 0 && slot < kSoundSlots ? slot : 0];
}

void LoadDisplay::ApplySetting(VekConfig& item) {
  // A sound or colour item with too few values leaves the old setting in place. Colours are cut to
  // the byte range and made opaque.
  auto setSound = [&](SoundSlotT slot) {
    if (!HasValues(item, 1)) return;
    if (const char* name = item.GetString(0)) mSounds[slot].SetID(name, true);
  };
  auto setColor = [&](VuvColor& colour) {
    if (!HasValues(item, 3)) return;
    colour = VuvColor(vek::ClampedByte(item.GetFloat(0)), vek::ClampedByte(item.GetFloat(1)),
                      vek::ClampedByte(item.GetFloat(2)), 255);
  };
  switch (item.GetKey()) {
    case LoadDisplayKey::kHorizontalSound: setSound(kSoundHorizontal); break;
    case LoadDisplayKey::kVerticalSound: setSound(kSoundVertical); break;
    case LoadDisplayKey::kZoomInSound: setSound(kSoundZoomIn); break;
    case LoadDisplayKey::kArrivalSound: setSound(kSoundArrival); break;
    case LoadDisplayKey::kPlainLoopSound: setSound(kSoundPlainLoop); break;
    case LoadDisplayKey::kPlainBackground:
      // The map's file is read first: its background stands.
      if (HasValues(item, 1) && mPlainBackground == 0) mPlainBackground = StringHash(item, 0);
      break;
    case LoadDisplayKey::kTiming: {
      if (!HasValues(item, 2)) break;
      const float target = item.GetFloat(0), zoomIn = item.GetFloat(1);
      // Written as a positive test so that NaN is refused too. The target time must be above 0
      // because UpdateZoom divides by its half. A zoom-in time of 0 is allowed: the zoom-in branch
      // is then skipped, and so is its division.
      if (!(target > 0.0f && target <= kMaxStepTime && zoomIn >= 0.0f && zoomIn <= kMaxStepTime)) {
        VEK_WARN("loading screen: zoom times %g and %g are outside 0 to %g seconds; ignored",
                 double(target), double(zoomIn), double(kMaxStepTime));
        break;
      }
      SetTimes(target, zoomIn);
      break;
    }
    case LoadDisplayKey::kAmbientColor: setColor(mAmbient); break;
    case LoadDisplayKey::kSunColor: setColor(mSunColor); break;
    case LoadDisplayKey::kSunDirection: {
      if (!HasValues(item, 3)) break;
      const VekVector3 d{item.GetFloat(0), item.GetFloat(1), item.GetFloat(2)};
      const float length = Length(d);
      // Refused before the division below, which would otherwise put infinities or NaN into the
      // lighting.
      if (!(length > 0.0f) || !std::isfinite(length)) {
        VEK_WARN("loading screen: the sun direction has no length; ignored");
        break;
      }
      mSunDirection = d * (1.0f / length);
      break;
    }
    case LoadDisplayKey::kRingTexture: {
      if (!HasValues(item, 1)) break;
      const uint32_t texture = StringHash(item, 0);
      mRing1.SetTexture(texture);
      mRing2.SetTexture(texture);
      break;
    }
    case LoadDisplayKey::kLightTextures: {
      if (!HasValues(item, 1)) break;
      const uint32_t texture = StringHash(item, 0);
      // One texture and one colour are passed, so the lights look alike and differ just in
      // brightness. They are rebuilt at once from the texture's present size.
      mLights.Init(kLightCount, 0.0f, &texture, 1, LED_COLORS, 1, kLightRadius, kLightRate,
                   ProgressIndicator::kStepForward);
      break;
    }
    case LoadDisplayKey::kSelectorTextures:
      if (!HasValues(item, 3)) break;
      // In order: the horizontal line, the vertical line and the corner mark, as
      // RenderZoomSelector reads them.
      for (uint32_t i = 0; i < 3; ++i) mSelector[i] = StringHash(item, i);
      break;
    default:
      break;
  }
}

void LoadDisplay::ApplyMapItem(VekConfig& item) {
  switch (item.GetKey()) {
    case LoadDisplayKey::kTitle:
      if (HasValues(item, 1)) mTitleKey = StringHash(item, 0);
      break;
    case LoadDisplayKey::kZoomRecord: {
      if (!HasValues(item, 6)) break;
      const float index = item.GetFloat(0);
      // Tested as a float before the conversion, because converting a negative, huge or NaN value
      // to an unsigned integer is undefined. A fraction is cut off: 2.7 means record 2.
      if (!(index >= 0.0f && index < float(kMaxZoomRecords))) {
        VEK_WARN("loading screen: zoom record index %g is outside 0 to %u; ignored", double(index),
                 kMaxZoomRecords - 1);
        break;
      }
      const char* name = item.GetString(1);
      const VuvTexture* texture = name ? VuvTexture::Find(VekHash(name).Get()) : nullptr;
      if (texture == nullptr) break;  // a record without its image is dropped
      const float W = float(texture->GetWidth()), H = float(texture->GetHeight());
      if (!(W > 0.0f && H > 0.0f)) {
        VEK_WARN("loading screen: zoom record texture \"%s\" has no size; ignored", name);
        break;
      }
      const float aspect = ScreenAspect();
      // On screens with an aspect below 0.75, VerticalRange shows just the middle part of an
      // image. k stretches the record about the centre to match: at 0.5625, k is 1.333, and a y of
      // a quarter of the height becomes 1.333 * (0.25 - 0.5) + 0.5 = 0.167 of the screen.
      const float k = aspect > 0.0f && aspect < 0.75f ? 0.75f / aspect : 1.0f;
      const float x = item.GetFloat(2), y = item.GetFloat(3);
      const float width = item.GetFloat(4), height = item.GetFloat(5);
      const uint32_t at = uint32_t(index);
      ZoomRecord& record = mZoom[at];
      record.texture = VekHash(name).Get();
      // From pixels to fractions of the image: x 128 and width 256 in a texture 512 wide give 0.25
      // and 0.75.
      record.u0 = x / W;
      record.u1 = (x + width) / W;
      record.v0 = k * (y / H - 0.5f) + 0.5f;
      record.v1 = k * ((y + height) / H - 0.5f) + 0.5f;
      // A record given twice replaces its values but counts once. UpdateZoom walks the indices
      // from 0 to mZoomCount - 1, so the data should number its records from 0 without gaps.
      if (!mZoomUsed[at]) {
        mZoomUsed[at] = true;
        ++mZoomCount;
      }
      break;
    }
    default:
      break;
  }
}

float LoadDisplay::TargetTime() { return TARGET_TIME; }
float LoadDisplay::FourthTargetTime() { return FOURTH_TARGET_TIME; }
float LoadDisplay::HalfTargetTime() { return HALF_TARGET_TIME; }
float LoadDisplay::ThreeFourthTargetTime() { return THREE_FOURTH_TARGET_TIME; }
float LoadDisplay::LevelZoomInTime() { return LEVEL_ZOOM_IN_TIME; }

// ---- Zoom ------------------------------------------------------------------------------------

void LoadDisplay::PlayLoop(const GameSound* sound) {
  // Remembered because UpdateZoom has to pass the same sound to each update of the loop.
  mLoopSound = sound;
  mLoop.Play(sound, nullptr, nullptr, false);
}

void LoadDisplay::UpdateZoom(float dt) {
  // One timer drives the phases of a record. With the default times the box moves vertically from
  // 0 to 1 second and horizontally from 1 to 2, the picture zooms in until 2.5, and the next frame
  // after that arrives at the next record and starts over from 0.
  mZoomTimer += dt;
  // mTarget is a ring of four boxes. Each frame writes the next slot from the one before, so the
  // previous frame's box is still there to move from.
  const uint32_t prev = mTargetSlot;
  mTargetSlot = (mTargetSlot + 1) % 4;
  const ZoomRecord z = mZoom[mCurrentRecord];
  if (mLoop.IsPlaying()) mLoop.Update(mLoopSound, nullptr, nullptr);

  // The plain look has no box to move; it just keeps its background loop playing.
  if (!mZooming) {
    if (!mLoop.IsPlaying()) PlayLoop(&mSounds[kSoundPlainLoop]);
    return;
  }
  TargetRecord& target = mTarget[mTargetSlot];
  const TargetRecord& from = mTarget[prev];
  if (mZoomTimer < TARGET_TIME) {
    target = from;
    target.colour = TARGET_COLOR;
    float moved;
    const GameSound* sound;
    if (mZoomTimer < HALF_TARGET_TIME) {
      // The move starts from the last frame's box, not from where the phase began, so f is the
      // share of the remaining gap covered in this frame. At f = 0.5 half of what is left goes; as
      // f nears 1 the box settles on the record.
      const float f = mZoomTimer / HALF_TARGET_TIME;
      target.y0 = Lerp(from.y0, z.v0, f);
      target.y1 = Lerp(from.y1, z.v1, f);
      moved = std::fabs(target.y0 - from.y0);
      sound = &mSounds[kSoundVertical];
    } else {
      const float f = (mZoomTimer - HALF_TARGET_TIME) / HALF_TARGET_TIME;
      target.x0 = Lerp(from.x0, z.u0, f);
      target.x1 = Lerp(from.x1, z.u1, f);
      moved = std::fabs(target.x0 - from.x0);
      sound = &mSounds[kSoundHorizontal];
    }
    // The motion sound plays while the box visibly moves, by more than a thousandth of the screen
    // in this frame, and stops once it has settled.
    if (moved > 0.001f) {
      if (!mLoop.IsPlaying()) PlayLoop(sound);
    } else if (mLoop.IsPlaying()) {
      mLoop.Stop();
    }
  } else if (mZoomTimer < TARGET_TIME + LEVEL_ZOOM_IN_TIME) {
    const float f = (mZoomTimer - TARGET_TIME) / LEVEL_ZOOM_IN_TIME;
    // The zoom-in phase lasts several frames; the flag lets its sound start once per record.
    if (!mZoomInPlayed) {
      mSounds[kSoundZoomIn].Play(nullptr, nullptr, false, false);
      mZoomInPlayed = true;
    }
    // The box grows from the record to the full screen: at f = 0.5 an edge at 0.25 is at 0.125 and
    // one at 0.75 is at 0.875.
    target = TargetRecord{Lerp(z.u0, 0.0f, f), Lerp(z.v0, 0.0f, f), Lerp(z.u1, 1.0f, f),
                          Lerp(z.v1, 1.0f, f), ZOOM_COLOR};
    mNextImage = mCurrentRecord + 1 < mZoomCount ? mZoom[mCurrentRecord + 1].texture : 0;
    // The factor is applied to the value already faded, so the fade speeds up: from 255, f = 0.25
    // gives 191 and then f = 0.5 gives 95. RenderScreen shows the next image with 255 - mFade,
    // here 160.
    mFade = uint8_t(float(mFade) * (1.0f - f));
    // The last record supplies just the closing image. With three records the zoom out of record 1
    // is the last step, and arriving at record 2 ends the chain.
    if (mCurrentRecord + 2 == mZoomCount) mZoomState = kZoomLastStep;
  } else {
    // Arrival: the next image becomes the current one, and the fade, the timer and the box go back
    // to their starting values. With a single record there is no next image, so the chain ends
    // here directly.
    if (mCurrentRecord + 1 < mZoomCount) {
      ++mCurrentRecord;
      mCurrentImage = mZoom[mCurrentRecord].texture;
    } else {
      mZoomState = kZoomFinished;
    }
    if (mZoomState == kZoomLastStep) mZoomState = kZoomFinished;
    mZoomTimer = 0.0f;
    mNextImage = 0;
    mFade = 255;
    target = TargetRecord{0.0f, 0.0f, 1.0f, 1.0f, TARGET_COLOR};
    mZoomInPlayed = false;
    mSounds[kSoundArrival].Play(nullptr, nullptr, false, false);
  }
}

// ---- Drawing ---------------------------------------------------------------------------------

void LoadDisplay::VerticalRange(float aspect, float& v0, float& v1) {
  v0 = 0.0f;
  v1 = 1.0f;
  if (aspect < 0.75f) {
    // An aspect of 0.5625 gives h = 0.375, so the range is 0.125 to 0.875 and the image keeps its
    // proportions with its top and bottom cut off. From 0.75 upwards the full height is used.
    const float h = (aspect / 0.75f) * 0.5f;
    v0 = 0.5f - h;
    v1 = 0.5f + h;
  }
}

void LoadDisplay::Render() {
  VuvHeapScope heap(s_loadHeap);
  // The frame is one full-screen view: a split screen is joined for it and split again after.
  // A state whose views are not made yet is left alone (the frame does not draw through them).
  CameraManager& cameras = CameraManager::Instance();
  const int gameCameras = cameras.GetNumCameras();
  if (gameCameras == 2) cameras.SetNumCameras(1);
  // The camera and the interface lighting are shared with the rest of the program. They are saved,
  // replaced for this one frame and put back, so whoever draws next finds them unchanged.
  const VuvColor ambient = VuvInterfaceScreen::s_lightingAmbientColor;
  const VuvColor sun = VuvInterfaceScreen::s_lightingSunColor;
  const VekVector3 sunDirection = VuvInterfaceScreen::s_lightingSunDirection;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  VuvRenderer::SetCamera(&mCamera);
  VuvInterfaceScreen::s_lightingAmbientColor = mAmbient;
  VuvInterfaceScreen::s_lightingSunColor = mSunColor;
  VuvInterfaceScreen::s_lightingSunDirection = mSunDirection;
  PlatformRender();
  VuvRenderer::SetCamera(camera);
  VuvInterfaceScreen::s_lightingAmbientColor = ambient;
  VuvInterfaceScreen::s_lightingSunColor = sun;
  VuvInterfaceScreen::s_lightingSunDirection = sunDirection;
  if (gameCameras == 2) cameras.SetNumCameras(gameCameras);
}

void LoadDisplay::PlatformRender() {
  VuvRenderer::BeginFrame();
  VuvRenderer::pcSetNearScene(true);
  VuvRenderer::pcClear(7, VuvColor::BLACK, 1.0f, 0);
  VuvRenderer::BeginScene();
  // The images and the selector are drawn and flushed within the scene; the badge and title follow
  // after it, so they lie on top.
  RenderScreen();
  VuvRenderer::Flush();
  VuvRenderer::EndScene();
  mScreen.Render();
  VuvRenderer::pcSetNearScene(false);
  // Counted before the hook, so the hook sees a number that includes this frame. End watches the
  // same count to tell whether a frame was drawn.
  ++mFramesDrawn;
  if (Hooks::frameDrawn) Hooks::frameDrawn(*this);
  VuvRenderer::EndFrame();
}

void LoadDisplay::RenderScreen() {
  float v0, v1;
  VerticalRange(ScreenAspect(), v0, v1);
  if (!mZooming) {
    // In the plain look a background hash of 0 draws nothing and leaves the cleared black.
    RenderTexture(mPlainBackground, 0, 0, 1, 1, VuvColor::WHITE, 0, v0, 1, v1);
    return;
  }
  // The selector box is opaque during the chain, fades with mFade on the last step and is fully
  // transparent once the chain has finished.
  const float boxAlpha = mZoomState == kZoomLastStep ? float(mFade) / 255.0f
                         : mZoomState == kZoomFinished ? 0.0f
                                                       : 1.0f;
  RenderTexture(mCurrentImage, 0, 0, 1, 1, VuvColor::WHITE, 0, v0, 1, v1);
  const TargetRecord& box = mTarget[mTargetSlot];
  // During the zoom-in, the box shows the record's part of the current image with the next image
  // fading in over it. As the box grows to the full screen, the next image takes over the whole
  // picture before it becomes the current one.
  if (mNextImage != 0) {
    const ZoomRecord& z = mZoom[mCurrentRecord];
    RenderTexture(mCurrentImage, box.x0, box.y0, box.x1, box.y1, VuvColor::WHITE, z.u0, z.v0, z.u1,
                  z.v1);
    RenderTexture(mNextImage, box.x0, box.y0, box.x1, box.y1,
                  VuvColor(255, 255, 255, uint8_t(255 - mFade)), 0, v0, 1, v1);
  }
  const int a = int(255.0f * boxAlpha);
  const VuvColor w = VuvColor::WHITE;
  // The colours are multiplied channel by channel as fractions of 255. White leaves red, green and
  // blue as they are, so just the alpha changes.
  const VuvColor colour(uint8_t(std::lround(box.colour.r * w.r / 255.0)),
                        uint8_t(std::lround(box.colour.g * w.g / 255.0)),
                        uint8_t(std::lround(box.colour.b * w.b / 255.0)),
                        uint8_t(std::lround(box.colour.a * a / 255.0)));
  RenderZoomSelector(box.x0, box.y0, box.x1, box.y1, colour);
}

void LoadDisplay::RenderZoomSelector(float x0, float y0, float x1, float y1, VuvColor colour) {
  const VuvTexture* corner = VuvTexture::Find(mSelector[2]);
  const float W = float(mScreen.GetWidth()), H = float(mScreen.GetHeight());
  // Half the corner mark's size as a fraction of the screen: a mark 32 pixels wide on a screen of
  // 1280 gives 0.0125. The lines take their thickness from it too, so without the corner texture
  // they have none.
  const float hw = corner && W > 0.0f ? 0.5f * float(corner->GetWidth()) / W : 0.0f;
  const float hh = corner && H > 0.0f ? 0.5f * float(corner->GetHeight()) / H : 0.0f;
  const uint32_t hLine = mSelector[0], vLine = mSelector[1], mark = mSelector[2];
  // Each of the two rows runs from the left edge of the screen to the right: line, corner, line,
  // corner, line. The lines stop half a mark short of the box corners, so translucent pieces do
  // not overlap.
  for (const float y : {y0, y1}) {
    RenderTexture(hLine, 0, y - hh, x0 - hw, y + hh, colour, 0, 0, 1, 1);
    RenderTexture(mark, x0 - hw, y - hh, x0 + hw, y + hh, colour, 0, 0, 1, 1);
    RenderTexture(hLine, x0 + hw, y - hh, x1 - hw, y + hh, colour, 0, 0, 1, 1);
    RenderTexture(mark, x1 - hw, y - hh, x1 + hw, y + hh, colour, 0, 0, 1, 1);
    RenderTexture(hLine, x1 + hw, y - hh, 1, y + hh, colour, 0, 0, 1, 1);
  }
  // The two columns fill in the vertical lines from top to bottom, leaving out the corners that
  // the rows have drawn.
  for (const float x : {x0, x1}) {
    RenderTexture(vLine, x - hw, 0, x + hw, y0 - hh, colour, 0, 0, 1, 1);
    RenderTexture(vLine, x - hw, y0 + hh, x + hw, y1 - hh, colour, 0, 0, 1, 1);
    RenderTexture(vLine, x - hw, y1 + hh, x + hw, 1, colour, 0, 0, 1, 1);
  }
}

void LoadDisplay::RenderTexture(uint32_t texture, float x0, float y0, float x1, float y1,
                                VuvColor colour, float u0, float v0, float u1, float v1) {
  if (texture == 0) return;
  const VuvTexture* found = VuvTexture::Find(texture);
  if (found == nullptr) return;  // an unknown name draws nothing
  // Told before the device test, so an observer sees the quads even when nothing can be drawn.
  if (Hooks::quadDrawn) {
    const float corners[4] = {x0, y0, x1, y1}, uv[4] = {u0, v0, u1, v1};
    Hooks::quadDrawn(texture, corners, uv, colour);
  }
  // Without a device nothing is drawn (and no shader is made to wait for one).
  if (VuvRenderer::pcGetDevice() == nullptr) return;
  pcVuvShader* shader = pcVuvShader::Create(kuiScreenShader, ScreenQuad::kScreenFormat, nullptr, 0,
                                            0x10000u | MATERIAL_TRANSPARENT | MATERIAL_CLAMPTEXTURE,
                                            VuvColor::WHITE, VuvColor::BLACK);
  if (shader == nullptr) return;
  // The cast is valid only for this shader type, so the type hash is compared first.
  if (shader->GetRenderTypeHash() == pcClearShader::s_uiRenderTypeHash) {
    static_cast<pcClearShader*>(shader)->m_pTexture0 = found;
  }
  float left, top, right, bottom;
  VuvRenderer::pcGetViewportExtents(left, top, right, bottom);
  // Positions come in as fractions of the view: with extents from 0 to 1280, an x of 0.25 lands at
  // 320.
  const float px0 = left + x0 * (right - left), px1 = left + x1 * (right - left);
  const float py0 = top + y0 * (bottom - top), py1 = top + y1 * (bottom - top);
  ScreenQuad quad;
  quad.format = ScreenQuad::kScreenFormat;
  // Six floats per vertex: position, then texture coordinates. The order is top left, bottom left,
  // top right, bottom right, and the memcpy below relies on the quad's vertices having this
  // layout.
  const float corners[4][6] = {{px0, py0, 0, 1, u0, v0},
                               {px0, py1, 0, 1, u0, v1},
                               {px1, py0, 0, 1, u1, v0},
                               {px1, py1, 0, 1, u1, v1}};
  for (int v = 0; v < 4; ++v) std::memcpy(quad.vertices[v], corners[v], sizeof corners[v]);
  quad.colour = colour;
  quad.Draw(shader);
  // Gives back the shader obtained from Create above; a new return between the two would have to
  // release it as well.
  shader->Release();
}
