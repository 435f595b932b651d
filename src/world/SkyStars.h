#pragma once
// SkyStars: the star fields of a night sky, points on a unit sphere around the camera. The upper
// hemisphere is cut into 36 fields (16 from 0 to 30 degrees of elevation, 16 from 30 to 60, 4
// around the zenith); the configured stars are shared among them by area, each gets a random
// direction in its field and a colour of brightness and temperature from a private generator of
// the level's seed, so one seed gives the same sky every time. Whole fields outside the view are
// skipped; stars may fade toward the horizon and twinkle (a frame task counts the time).
//
// Made, owned and drawn by the sky dome (SkyDome). Holds one reference to its "LightBeam" shader
// (none under "/norender"). Main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "core/Thread.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"

class VekConfig;
class pcVuvPrimitive;
class pcVuvShader;

class SkyStars : public Thread {
 public:
  static constexpr int kNumFields = 36;
  static constexpr uint32_t kMaxStars = 100000;
  static constexpr uint32_t kStarFormat = 0x102;  // position, colour
  static constexpr uint32_t kSeedMask = 0xC71C2830;

  static constexpr uint32_t kNumStars = 0x836BDE54;
  static constexpr uint32_t kRandomSeed = 0x69BF5463;
  static constexpr uint32_t kBrightStarPercent = 0x736837DE;
  static constexpr uint32_t kStarMinBrightness = 0x7DE4197D;
  static constexpr uint32_t kColorSaturation = 0x0D7EC5C0;
  static constexpr uint32_t kTwinkleAmount = 0xA435AAA4;
  static constexpr uint32_t kTwinkleRate = 0xA9EEE423;
  static constexpr uint32_t kFadeBottomAngle = 0x1EE51ED4;
  static constexpr uint32_t kFadeTopAngle = 0xF947A04E;
  static constexpr uint32_t kColor = 0x3D7E6258;

  // One star, used unchanged as a vertex: direction, then colour bytes B, G, R, A.
  struct Star {
    VekVector3 mPos;
    uint8_t mColor[4];  // B, G, R, A as the device reads them
  };
  static_assert(sizeof(Star) == 16, "a star is one 16-byte vertex");
  struct StarField {
    std::vector<Star> mStars;
  };

  // What a field's draw hands to the renderer; tests install a recorder. Null: VuvRenderer.
  using DrawFn = void (*)(pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world,
                          const VuvColor& colour, uint32_t flags);
  static inline DrawFn sDraw = nullptr;

  SkyStars();
  ~SkyStars() override;

  // Resets the settings, applies the scope and builds the fields (nothing with no stars).
  void Read(VekConfig& scope);
  bool Update(float dt) override;
  void Render(uint32_t flags) const;

  // The colour of a brightness draw b and a colour draw c (alpha 255).
  VuvColor GetStarColor(float b, float c) const;
  // A star's alpha at height y after the horizon fade.
  uint8_t FadeAlpha(uint8_t alpha, float y) const;
  // The fields the current view shows (indices), by the test of Render.
  std::vector<int> VisibleFields(const class VuvCamera& camera) const;

  const std::array<StarField, kNumFields>& GetFields() const { return mFields; }
  uint32_t GetNumStars() const { return mNumStars; }
  pcVuvShader* GetShader() const { return mShader; }

 private:
  void BuildStarFields();
  void RenderField(const StarField& field, const VekMatrix& matrix, uint32_t flags) const;

  std::array<StarField, kNumFields> mFields;
  uint32_t mNumStars = 0;
  uint32_t mSeed = 0;
  float mBrightFraction = 0.08f;
  float mMinBrightness = 0.05f;
  float mSaturation = 1.0f;
  VuvColor mColor = VuvColor::WHITE;
  float mTwinkleAmount = 0.0f;
  float mTwinkleRate = 0.0f;
  float mTime = 0.0f;
  float mFadeBottom = -1.0f;
  float mFadeTop = -1.0f;
  pcVuvShader* mShader = nullptr;
};
