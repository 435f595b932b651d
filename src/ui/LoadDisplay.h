#pragma once
// LoadDisplay: the loading screen. While a game state reads its level files the main loop does
// not run, so the loading code itself calls Update, which draws a whole frame at most once every
// 0.05 s of the platform clock (VekClock). Two looks: plain (a full-screen background with a
// turning badge: the word for loading, two counter-rotating rings and a ring of chasing lights),
// and zooming, for a mission whose map has zoom records: a chain of images, each showing a
// region that the next one enlarges, which a targeting box closes in on (vertically over the
// first half of the target time, horizontally over the second) and then expands from while the
// next image fades in; a localized title stands in the top left corner.
//
// Everything it shows comes from level-format data files: in a mission first "Load/<map>" (the
// map being the first four characters of the mission script's name), then always "Load/load";
// in the shell only "Load/load". Their "tex_" chunks bring the textures (at most 50), "modl" and
// "skel" models and skeletons (at most 10 each), and a "load" chunk of compiled configuration
// its settings, sounds and zoom records (at most 20). Bad items are skipped with a warning.
//
// One instance per game state (Create / Destroy); Begin before the level files are read, End
// when the state is entered (a zoom chain always finishes before play starts). Nothing of it
// runs while the frame journal records or plays back, or with rendering off. What it needs of
// the program above (the game state, the mission's name, the level files' folder) comes through
// hooks that the program installs. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/VuvCamera.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "ui/elements/VuvTextElement.h"
#include "ui/LoadDisplayKeys.h"

class VekConfig;
class VekFileChunk;
class VuvModel;
class VuvSkeleton;
class VuvTexture;

class LoadDisplay {
 public:
  static constexpr uint32_t kMaxZoomRecords = 20;
  static constexpr uint32_t kMaxTextures = 50;
  static constexpr uint32_t kMaxModels = 10;
  static constexpr uint32_t kMaxSkeletons = 10;
  static constexpr float kFrameInterval = 0.05f;  // seconds between drawn frames, at least

  // One image of the zoom chain, and the region of it (texture coordinates) the next one shows.
  struct ZoomRecord {
    uint32_t texture = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  };
  // The targeting box in screen fractions.
  struct TargetRecord {
    float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    VuvColor colour = VuvColor::WHITE;
  };
  enum ZoomState : uint32_t { kZoomRunning = 1, kZoomLastStep = 2, kZoomFinished = 3 };

  // The activity indicator: light bitmaps on a ring or in a row, one of which lights up at a
  // time while the others fade, advancing with the time given to Update (at most one step per
  // call). It owns its lights.
  class ProgressIndicator : public VuvGroupElement {
   public:
    enum LEDModeT : int32_t { kStepForward = 0, kBounce = 1, kRandom = 2 };

    ProgressIndicator() = default;
    ~ProgressIndicator() override { Release(); }

    // A ring of count lights of the given radius (pixels), each rotated to face outwards; the
    // second argument is not used. Each light draws its texture and colour from the lists
    // with the global generator. A second Init releases what the first built.
    void Init(int count, float unused, const uint32_t* textures, int textureCount,
              const VuvColor* colours, int colourCount, float radius, float stepRate,
              LEDModeT mode);
    // A row of count lights, spacing pixels apart.
    void InitRow(int count, float spacing, const uint32_t* textures, int textureCount,
                 const VuvColor* colours, int colourCount, float stepRate, LEDModeT mode);
    // Advances by seconds; the sound and the number are not used.
    void Update(float seconds, const GameSound* sound = nullptr, int number = 0);

    int GetCount() const { return int(mLights.size()); }
    int GetCurrent() const { return mCurrent; }
    float GetAccumulator() const { return mAccumulator; }
    float GetExtent() const { return mExtent; }
    float GetBrightness(int i) const { return mBrightness.at(size_t(i)); }
    const VuvBitmapElement& GetLight(int i) const { return *mLights.at(size_t(i)); }

   private:
    void Build(int count, const uint32_t* textures, int textureCount, const VuvColor* colours,
               int colourCount, float stepRate, LEDModeT mode);
    void Release();

    std::vector<std::unique_ptr<VuvBitmapElement>> mLights;
    std::vector<float> mBrightness;
    std::vector<VuvColor> mColours;
    int mCurrent = 0;
    int mDirection = 0;
    float mExtent = 0.0f;
    float mAccumulator = 0.0f;
    float mStepRate = 30.0f;
    LEDModeT mMode = kStepForward;
  };

  // What the loading screen asks of the program; unset, it is outside the shell, has no
  // mission name and finds no data file.
  struct Hooks {
    static inline bool (*isShell)() = nullptr;
    // The name of the mission script being loaded.
    static inline const char* (*missionScript)() = nullptr;
    // The path of a level file by its name ("Load/load"); false when the name is refused.
    static inline bool (*levelFilePath)(const char* name, char* out, size_t size) = nullptr;
    // Sees every frame the loading screen has drawn, before it is presented.
    static inline void (*frameDrawn)(const LoadDisplay& display) = nullptr;
    // Sees every textured quad the loading screen draws: texture, corners in screen fractions
    // (x0, y0, x1, y1), texture coordinates (u0, v0, u1, v1) and colour.
    static inline void (*quadDrawn)(uint32_t texture, const float corners[4], const float uv[4],
                                    VuvColor colour) = nullptr;
    // The screen's aspect ratio (height over width); unset, the renderer's.
    static inline float (*screenAspect)() = nullptr;
    static void Reset();
  };

  static LoadDisplay* GetInstance() { return sInstance; }
  static void Create();
  static void Destroy();
  // True while the loading screen may run: rendering on, and the frame journal neither
  // recording nor playing back.
  static bool Runs();
  // The screen's height over width (the renderer's unless a test gives another).
  static float ScreenAspect();

  void Begin();
  // One frame of the loading screen, when at least 0.05 s have passed since the last one.
  void Update();
  void End();
  void Persist() {}

  // Reads one data file by its level name; false when it did not open or is not a chunk file.
  bool LoadDataFile(const char* name);
  // The "load" configuration chunk.
  void LoadConfig(VekFileChunk& chunk);

  // The zoom state (3 once the chain has finished or the screen has ended).
  uint32_t GetState() const { return mZoomState; }
  bool IsActive() const { return mActive; }
  bool IsZooming() const { return mZooming != 0; }
  uint32_t GetZoomCount() const { return mZoomCount; }
  uint32_t GetCurrentRecord() const { return mCurrentRecord; }
  const ZoomRecord& GetZoomRecord(uint32_t i) const { return mZoom[i < kMaxZoomRecords ? i : 0]; }
  const TargetRecord& GetTarget() const { return mTarget[mTargetSlot]; }
  uint32_t GetCurrentImage() const { return mCurrentImage; }
  uint32_t GetNextImage() const { return mNextImage; }
  uint8_t GetFade() const { return mFade; }
  float GetZoomTimer() const { return mZoomTimer; }
  uint32_t GetPlainBackground() const { return mPlainBackground; }
  uint32_t GetTitleKey() const { return mTitleKey; }
  uint32_t GetMapKey() const { return mMapKey; }
  const char* GetMapName() const { return mMapName; }
  uint32_t GetSelectorTexture(int i) const { return mSelector[i >= 0 && i < 3 ? i : 0]; }
  uint32_t GetTextureCount() const { return uint32_t(mTextures.size()); }
  uint32_t GetModelCount() const { return uint32_t(mModels.size()); }
  uint32_t GetSkeletonCount() const { return uint32_t(mSkeletons.size()); }
  VuvColor GetAmbientColor() const { return mAmbient; }
  VuvColor GetSunColor() const { return mSunColor; }
  VekVector3 GetSunDirection() const { return mSunDirection; }
  int GetFramesDrawn() const { return mFramesDrawn; }
  const GameSound& GetSound(int slot) const { return *SoundSlot(slot); }
  const VuvScreenGroupElement& GetBadge() const { return mBadge; }
  const VuvScreenGroupElement& GetTitleGroup() const { return mTitleGroup; }
  const VuvBitmapElement& GetRing(int i) const { return i == 0 ? mRing1 : mRing2; }
  const VuvTextElement& GetTitleText() const { return mTitleText; }
  const ProgressIndicator& GetLights() const { return mLights; }
  const VuvInterfaceScreen& GetScreen() const { return mScreen; }

  // The zoom step's times (seconds): target time, its quarter, half and three quarters, and the
  // zoom-in time. Begin restores 2.0 and 0.5; the data files may change them.
  static float TargetTime();
  static float FourthTargetTime();
  static float HalfTargetTime();
  static float ThreeFourthTargetTime();
  static float LevelZoomInTime();

  // The vertical texture range that shows a 4:3 image on a screen of the aspect ratio
  // (height over width): 0 to 1, cropped at top and bottom on wider screens.
  static void VerticalRange(float aspect, float& v0, float& v1);

  // Sound slots: horizontal move, vertical move, zoom in, arrival, plain loop.
  enum SoundSlotT : int { kSoundHorizontal, kSoundVertical, kSoundZoomIn, kSoundArrival,
                          kSoundPlainLoop, kSoundSlots };

 private:
  LoadDisplay();
  ~LoadDisplay();
  LoadDisplay(const LoadDisplay&) = delete;
  LoadDisplay& operator=(const LoadDisplay&) = delete;

  void BuildSimpleLoadingBar();
  void BuildTitleBar();
  void SetLoadState();
  void PostLoad();
  void RefreshTexts();
  void ReadChunk(VekFileChunk& chunk);
  void ApplySetting(VekConfig& item);
  void ApplyMapItem(VekConfig& item);
  void UpdateZoom(float dt);
  void PlayLoop(const GameSound* sound);
  void Render();
  void PlatformRender();
  void RenderScreen();
  void RenderZoomSelector(float x0, float y0, float x1, float y1, VuvColor colour);
  void RenderTexture(uint32_t texture, float x0, float y0, float x1, float y1, VuvColor colour,
                     float u0, float v0, float u1, float v1);
  const GameSound* SoundSlot(int slot) const;

  static LoadDisplay* sInstance;
  static uint32_t s_loadHeap;

  bool mRendering = false;  // rendering was on when the display was made
  ZoomRecord mZoom[kMaxZoomRecords];
  bool mZoomUsed[kMaxZoomRecords] = {};
  uint32_t mZoomCount = 0;
  uint32_t mCurrentRecord = 0;
  float mZoomTimer = 0.0f;
  uint32_t mCurrentImage = 0, mNextImage = 0;
  uint8_t mFade = 255;
  TargetRecord mTarget[4];
  uint32_t mTargetSlot = 0;
  uint32_t mSelector[3] = {0, 0, 0};
  bool mActive = false;
  uint32_t mMapKey = 0;
  char mMapName[5] = {};
  VuvColor mAmbient = VuvColor::WHITE;
  VekVector3 mSunDirection{1.0f, 0.0f, 0.0f};
  VuvColor mSunColor = VuvColor::WHITE;
  uint32_t mZooming = 0;
  uint32_t mZoomState = kZoomFinished;
  uint32_t mTitleKey = 0;
  bool mFirstUpdate = false;
  uint64_t mReference = 0;  // microseconds of the last drawn frame
  int mFramesDrawn = 0;
  VuvCamera mCamera;
  VekMatrix mCameraMatrix = VuvInterfaceElement::kIdentity;
  VuvInterfaceScreen mScreen;
  VuvScreenGroupElement mBadge;
  VuvTextElement mLoadingText;
  VuvBitmapElement mRing1, mRing2;
  ProgressIndicator mLights;
  VuvScreenGroupElement mTitleGroup;
  VuvTextElement mTitleText;
  uint32_t mPlainBackground = 0;
  std::vector<VuvModel*> mModels;
  std::vector<VuvTexture*> mTextures;
  std::vector<VuvSkeleton*> mSkeletons;
  GameSound mSounds[kSoundSlots];
  const GameSound* mLoopSound = nullptr;  // the sound the loop controllable plays
  GameSoundControllable mLoop;
  bool mZoomInPlayed = false;
};
