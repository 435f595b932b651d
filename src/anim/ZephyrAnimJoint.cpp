/*
 * Decodes delta-coded streams into rotations and translations at whole frames. Both public
 * decoders call DecodeToFrame, which answers from the stored values, restarts the streams or walks
 * the codes forward, and then scale the integers it returns. The joint itself stays unchanged:
 * stream positions, values and unfinished holds live in the caller's state. A state therefore
 * belongs to one set of streams and must have its frame set to kNoFrame before it serves another.
 */
#include "anim/ZephyrAnimJoint.h"

#include "anim/ZephyrFormat.h"

uint64_t ZephyrAnimJoint::sStreamBytesRead = 0;

namespace {

// A bounded little-endian cursor over one stream; past the key data it reads nothing.
struct StreamCursor {
  const uint8_t* at;
  const uint8_t* end;
  uint64_t& counter;

  // U8 and S16 do not test the end themselves, so each call needs a Has for its byte count first.
  bool Has(int n) const { return end - at >= n; }
  uint8_t U8() {
    ++counter;
    return *at++;
  }
  int16_t S16() {
    counter += 2;
    // Built from bytes, so a stream may start at an odd address; FE FF gives 0xFFFE, which is -2.
    const int16_t v = int16_t(uint16_t(at[0] | at[1] << 8));
    at += 2;
    return v;
  }
};

}  // namespace

bool ZephyrAnimJoint::Open(ZephyrAnim* clip, uint32_t nameHash, const uint32_t rotation[4],
                           const uint32_t translation[3], const VekVector3& bias, float scale,
                           const uint8_t* keyData, const uint8_t* keyEnd, bool hasTranslation) {
  mNameHash = nameHash;
  for (int i = 0; i < 4; ++i) mRotation[i] = keyData + rotation[i];
  for (int i = 0; i < 3; ++i) mTranslation[i] = hasTranslation ? keyData + translation[i] : nullptr;
  mBias = bias;
  mScale = scale;
  mClip = clip;
  mKeyEnd = keyEnd;
  mHasTranslation = hasTranslation;
  return true;
}

template <int Count>
const int16_t* ZephyrAnimJoint::DecodeToFrame(const uint8_t* const* streams, uint16_t frame,
                                              DecompState<Count>& state) const {
  // At frame 10 a request for 9 ends here and the state stays at 10, so asking for 10 again
  // decodes nothing. The kNoFrame test stops an unused state from matching frame 65534.
  if (state.frame != kNoFrame && state.frame == uint32_t(frame) + 1) {
    // The frame just before the current one: its values are the previous ones.
    return state.previous;
  }
  // kNoFrame is the largest frame number, so a fresh state also starts here. Going back from 10 to
  // 8 decodes again from frame 0.
  if (state.frame > frame) {
    for (int c = 0; c < Count; ++c) {
      StreamCursor start{streams[c], mKeyEnd, sStreamBytesRead};
      state.current[c] = start.Has(zephyr::format::kStartBytes) ? start.S16() : 0;
      state.previous[c] = state.current[c];
      state.position[c] = start.at;
      state.hold[c] = 0;
    }
    state.frame = 0;
  }
  if (state.frame == frame) return state.current;
  for (int c = 0; c < Count; ++c) {
    uint32_t at = state.frame;
    int16_t value = state.current[c];
    int16_t before = state.previous[c];
    // A hold of 5 left at frame 10 runs to 15: a request for 12 keeps 3 and reads nothing, while
    // one for 18 resumes the codes at 15.
    if (state.hold[c] != 0) {
      const uint32_t runEnd = at + state.hold[c];
      before = value;
      if (runEnd >= frame) {
        state.hold[c] = uint8_t(runEnd - frame);
        state.previous[c] = before;
        continue;
      }
      state.hold[c] = 0;
      at = runEnd;
    }
    StreamCursor cursor{state.position[c], mKeyEnd, sStreamBytesRead};
    while (at < frame) {
      // Saved before each code, so that after the loop it is the value at frame - 1, also when the
      // last code is a hold.
      before = value;
      if (!cursor.Has(1)) {
        at = frame;  // the codes ended early: the value holds
        break;
      }
      const uint8_t code = cursor.U8();
      if (code == zephyr::format::kCodeAbsolute) {
        if (cursor.Has(2)) {
          value = cursor.S16();
        } else {
          // A cut-off absolute value uses up the stream, so later frames hold instead of reading
          // the stray byte as a code.
          cursor.at = cursor.end;
        }
        ++at;
      } else if (code == zephyr::format::kCodeHold) {
        if (!cursor.Has(1)) {
          at = frame;
          break;
        }
        at += cursor.U8();
        if (at > frame) {
          // Fits a byte: a run is at most 255 frames and at least one of them has been passed.
          state.hold[c] = uint8_t(at - frame);
          at = frame;
        }
      } else {
        // 0xFE is a delta of -2. As 0x80 and 0x81 are codes, deltas reach from -126 to 127 and
        // larger steps need an absolute value.
        value = int16_t(value + int8_t(code));
        ++at;
      }
    }
    state.position[c] = cursor.at;
    state.current[c] = value;
    state.previous[c] = before;
  }
  state.frame = frame;
  return state.current;
}

void ZephyrAnimJoint::DecompQuatToFrame(VekQuaternion& out, uint16_t frame,
                                        DecompQuatState& state) const {
  const int16_t* v = DecodeToFrame<4>(mRotation, frame, state);
  const float s = zephyr::format::kRotationScale;
  // A stream value of 2047 becomes about 1.0, and -2047 about -1.0.
  out = VekQuaternion(float(v[0]) * s, float(v[1]) * s, float(v[2]) * s, float(v[3]) * s);
}

void ZephyrAnimJoint::DecompTranToFrame(VekVector3& out, uint16_t frame,
                                        DecompTranState& state) const {
  // Must come before decoding, as the stream pointers are null here; the state is left untouched.
  if (!mHasTranslation) {
    out = mBias;
    return;
  }
  const int16_t* v = DecodeToFrame<3>(mTranslation, frame, state);
  // With bias 1.0 and scale 0.5, a stream value of 4 gives 3.0.
  out = VekVector3(mBias.x + mScale * float(v[0]), mBias.y + mScale * float(v[1]),
                   mBias.z + mScale * float(v[2]));
}
