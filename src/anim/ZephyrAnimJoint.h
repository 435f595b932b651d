#pragma once
// ZephyrAnimJoint: one joint of one clip: four rotation streams, up to three translation
// streams and their de-quantisation, all pointing into the bank's copy of the key data.
// Decoding keeps a cursor per component in a state owned by the playing instance, so
// playing forward reads a few bytes per frame, the frame just before the current one is
// served from the previous values, and an earlier frame restarts the streams.
//
// Every stream read is bounded by the end of the key data: codes that end early leave the
// value as it last was.

#include <cstdint>

#include "core/VekQuaternion.h"
#include "core/VekVector3.h"

class ZephyrAnim;

class ZephyrAnimJoint {
 public:
  static constexpr uint16_t kNoFrame = 0xFFFF;

  // Decoding state of Count components.
  template <int Count>
  struct DecompState {
    uint16_t frame = kNoFrame;           // the frame whose values are current
    const uint8_t* position[Count] = {};  // next code of each stream
    int16_t current[Count] = {};
    int16_t previous[Count] = {};        // the values one frame before the current frame
    uint8_t hold[Count] = {};            // frames of an unchanged run beyond the current frame
  };
  using DecompQuatState = DecompState<4>;
  using DecompTranState = DecompState<3>;

  // Fills the joint; the stream pointers are keyData + offset (the caller has checked every
  // offset against keyEnd). Translation streams are null without the translation flag.
  bool Open(ZephyrAnim* clip, uint32_t nameHash, const uint32_t rotation[4],
            const uint32_t translation[3], const VekVector3& bias, float scale,
            const uint8_t* keyData, const uint8_t* keyEnd, bool hasTranslation);

  // The rotation (not normalised) and translation at an integer frame, advancing state.
  void DecompQuatToFrame(VekQuaternion& out, uint16_t frame, DecompQuatState& state) const;
  void DecompTranToFrame(VekVector3& out, uint16_t frame, DecompTranState& state) const;

  uint32_t GetNameHash() const { return mNameHash; }
  bool HasTranslation() const { return mHasTranslation; }
  const VekVector3& GetBias() const { return mBias; }

  // Stream bytes read by every decoder since the program started (tests and benchmarks
  // watch the difference).
  static uint64_t StreamBytesRead() { return sStreamBytesRead; }

 private:
  // Brings the state to the frame; returns the values of that frame.
  template <int Count>
  const int16_t* DecodeToFrame(const uint8_t* const* streams, uint16_t frame,
                     DecompState<Count>& state) const;

  uint32_t mNameHash = 0;
  const uint8_t* mRotation[4] = {};
  const uint8_t* mTranslation[3] = {};
  VekVector3 mBias{0.0f, 0.0f, 0.0f};
  float mScale = 0.0f;
  ZephyrAnim* mClip = nullptr;
  const uint8_t* mKeyEnd = nullptr;
  bool mHasTranslation = false;

  static uint64_t sStreamBytesRead;
};
