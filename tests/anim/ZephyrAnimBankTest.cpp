/*
 * Builds small animation banks in memory, writes them to bytes with WriteBank, and checks which
 * ones the reader accepts and what their joints decode to. Most tests start from StreamBank, alter
 * the BankFile before it is written, and pass the bytes to Load; a refused load must leave GetBank
 * null. Accepted clips are found by name, and their joints are decoded frame by frame. The decoder
 * keeps its place in a state object that the caller passes back for each frame, so the order in
 * which frames are asked for decides how much of the stream is read again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ZephyrTestSupport.h"
#include "anim/ZephyrAnimBank.h"
#include "anim/ZephyrAnimBankReader.h"

namespace {

using zephyr_test::Load;
using zephyr_test::StreamBank;

// The x component of clip 0's joint 0 at each frame, as raw stream values (scale 1/2047).
std::vector<int> DecodeX(const ZephyrAnimJoint& joint, const std::vector<uint16_t>& frames) {
  // One state serves the whole list, so ascending frames continue from where the last one stopped
  // instead of starting the stream over.
  ZephyrAnimJoint::DecompQuatState state;
  std::vector<int> values;
  for (uint16_t f : frames) {
    VekQuaternion q;
    joint.DecompQuatToFrame(q, f, state);
    // Undoes the 1/2047 scale; rounding to the nearest integer removes the float error, so results
    // can be compared exactly.
    values.push_back(int(std::lround(q.x * 2047.0f)));
  }
  return values;
}

TEST(ZephyrAnimBank, MagicAndVersion) {
  struct Case {
    const char* name;
    std::function<void(BankFile&)> change;
    bool accepted;
  };
  // The magic is stored low byte first: 0x534D4E41 lands in the file as 41 4E 4D 53, the reverse
  // of what the reader accepts. The last row must still load, so the size field may hold a value
  // near the 32-bit limit without affecting the result.
  const Case cases[] = {
      {"magic bytes 53 4D 4E 41", [](BankFile&) {}, true},
      {"magic bytes 41 4E 4D 53", [](BankFile& b) { b.magic = 0x534D4E41u; }, false},
      {"version 8.1", [](BankFile& b) { b.minor = 1; }, false},
      {"version 7.0", [](BankFile& b) { b.major = 7; }, false},
      {"a size value the reader must not add", [](BankFile& b) { b.sizeValue = 0xFFFFFFF0u; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BankFile bank = StreamBank({5, 0});
    c.change(bank);
    const std::vector<uint8_t> file = WriteBank(bank);
    // Only the two magic rows have names that begin with 'm', so renaming a row can switch this
    // byte check on or off.
    if (c.name[0] == 'm') {
      EXPECT_EQ(file[0], c.accepted ? 0x53 : 0x41);
    }
    ZephyrAnimBankReader reader;
    EXPECT_EQ(Load(reader, file), c.accepted);
    EXPECT_EQ(reader.GetBank() != nullptr, c.accepted);
  }
}

TEST(ZephyrAnimBank, StreamsDecodeDeltasHoldsAndAbsoluteValues) {
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    uint16_t frames;
    std::vector<int> expected;  // frames 0, 1, 2, ...
  };
  // A stream opens with a signed 16-bit start value, low byte first, which is frame 0. After it,
  // 80 n holds the value for n frames, 81 lo hi sets it outright (E8 03 is 1000), and other bytes
  // are signed deltas. In the third row 00 FF is -256, 7F adds 127 to give -129, and 82 is -126,
  // giving -255. When codes run out or are cut short, the last value stays.
  const Case cases[] = {
      {"delta, hold, delta", {0x05, 0x00, 0x01, 0x80, 0x03, 0xFF}, 6, {5, 6, 6, 6, 6, 5}},
      {"absolute", {0x00, 0x00, 0x81, 0xE8, 0x03}, 2, {0, 1000}},
      {"negative start and delta 127", {0x00, 0xFF, 0x7F, 0x82}, 3, {-256, -129, -255}},
      {"codes ending early hold the value", {0x07, 0x00, 0x01}, 4, {7, 8, 8, 8}},
      {"an absolute code cut short holds", {0x07, 0x00, 0x81, 0x10}, 3, {7, 7, 7}},
      {"a hold code cut short holds", {0x07, 0x00, 0x80}, 3, {7, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZephyrAnimBankReader reader;
    ASSERT_TRUE(Load(reader, WriteBank(StreamBank(c.stream, c.frames))));
    const ZephyrAnim* clip = reader.GetBank()->Find(0x1234);
    ASSERT_NE(clip, nullptr);
    std::vector<uint16_t> frames;
    for (uint16_t f = 0; f < c.frames; ++f) frames.push_back(f);
    EXPECT_EQ(DecodeX(clip->GetJoint(0), frames), c.expected);
  }
}

TEST(ZephyrAnimBank, DecodingStateServesRepeatsAndRestartsForEarlierFrames) {
  // 00 00 (f0 = 0), +1 (f1), +1 (f2), 80 0A (f3-f12 stay 2), +5 (f13 = 7).
  const std::vector<uint8_t> stream = {0x00, 0x00, 0x01, 0x01, 0x80, 0x0A, 0x05};
  ZephyrAnimBankReader reader;
  ASSERT_TRUE(Load(reader, WriteBank(StreamBank(stream, 14))));
  const ZephyrAnimJoint& joint = reader.GetBank()->Find(0x1234)->GetJoint(0);

  struct Step {
    uint16_t frame;
    int value;
    bool readsStream;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The state can answer for the current frame, the one just before it, and later frames inside
  // the current hold. Going back further starts the stream again, even within the same hold:
  // frames 7 and 3 both lie in the hold over f3-f12, yet 3 reads bytes.
  const Case cases[] = {
      {"7 then 6 reads nothing", {{7, 2, true}, {6, 2, false}}},
      {"7 then 7 reads nothing", {{7, 2, true}, {7, 2, false}}},
      {"7 then 3 restarts", {{7, 2, true}, {3, 2, true}}},
      {"1 then 0 gives the previous value", {{1, 1, true}, {0, 0, false}}},
      {"the hold serves 5 and then 9 with one read", {{5, 2, true}, {9, 2, false}}},
      {"a later frame past the hold reads on", {{5, 2, true}, {13, 7, true}}},
      {"after the hold, the frame before", {{13, 7, true}, {12, 2, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each row makes its first step read the stream, whatever the row before it
    // did.
    ZephyrAnimJoint::DecompQuatState state;
    for (const Step& step : c.steps) {
      // The counter is shared by all joints and keeps its total between calls, so only the
      // difference across this one call means anything.
      const uint64_t before = ZephyrAnimJoint::StreamBytesRead();
      VekQuaternion q;
      joint.DecompQuatToFrame(q, step.frame, state);
      EXPECT_EQ(std::lround(q.x * 2047.0f), step.value) << "frame " << step.frame;
      EXPECT_EQ(ZephyrAnimJoint::StreamBytesRead() != before, step.readsStream)
          << "frame " << step.frame;
    }
  }
}

TEST(ZephyrAnimBank, TranslationMaskGivesStreamsAndAClearBitTheBias) {
  // Clip of 41 joints; joint 40 has translation streams (mask bit 40), joint 39 none.
  BankFile bank;
  BankClipRecord clip;
  clip.name = 7;
  clip.frames = 3;
  // Just a start value with no codes, so the rotation stays at 0 for all three frames.
  const uint32_t rotation = bank.AddStream({0, 0});
  const uint32_t translation = bank.AddStream({0x02, 0x00, 0x03, 0x03});  // 2, 5, 8
  for (int j = 0; j < 41; ++j) {
    BankJointRecord joint;
    joint.name = 100 + uint32_t(j);
    for (uint32_t& offset : joint.rotation) offset = rotation;
    // Joint 39 gets valid stream offsets too, so only its clear mask bit can make it ignore them.
    for (uint32_t& offset : joint.translation) offset = translation;
    joint.bias[0] = 1.0f;
    joint.bias[1] = 2.0f;
    joint.bias[2] = 3.0f;
    joint.scale = 0.5f;
    clip.joints.push_back(joint);
  }
  // Bit 40 lies beyond 32 bits, so the shift needs the 64-bit operand, and a mask cut to 32 bits
  // would lose the joint.
  clip.translationMask = uint64_t(1) << 40;
  bank.clips.push_back(clip);
  ZephyrAnimBankReader reader;
  ASSERT_TRUE(Load(reader, WriteBank(bank)));
  const ZephyrAnim& loaded = *reader.GetBank()->Find(7);
  EXPECT_TRUE(loaded.GetJoint(40).HasTranslation());
  EXPECT_FALSE(loaded.GetJoint(39).HasTranslation());
  ZephyrAnimJoint::DecompTranState moving;
  ZephyrAnimJoint::DecompTranState still;
  for (uint16_t f = 0; f < 3; ++f) {
    VekVector3 t;
    loaded.GetJoint(40).DecompTranToFrame(t, f, moving);
    // A translation is bias + scale * stream value. At frame 1 the stream holds 5, so v is 2.5 and
    // the result is (3.5, 4.5, 5.5). These values are exact in a float, which is why plain
    // equality works below.
    const float v = 0.5f * float(2 + 3 * f);
    EXPECT_EQ(t, VekVector3(1.0f + v, 2.0f + v, 3.0f + v)) << f;
    loaded.GetJoint(39).DecompTranToFrame(t, f, still);
    EXPECT_EQ(t, VekVector3(1.0f, 2.0f, 3.0f)) << f;
  }
}

TEST(ZephyrAnimBank, MalformedBanksAreRefused) {
  struct Case {
    const char* name;
    // Edits the description before it is written, while cut works on the finished bytes; a
    // shortened file therefore still carries counts and offsets for its full contents.
    std::function<void(BankFile&)> change;
    std::function<void(std::vector<uint8_t>&)> cut;
  };
  const auto none = [](std::vector<uint8_t>&) {};
  // Some rows sit just past a limit. An offset of size - 1 leaves one byte where a start value
  // needs two. A scale of 1e35 is finite, but times a 16-bit value such as 32767 it gives about
  // 3.3e39, above the largest float of about 3.4e38.
  const Case cases[] = {
      {"chunk shorter than header and descriptors", [](BankFile&) {},
       [](std::vector<uint8_t>& f) { f.resize(24 + 24 + 16 + 40); }},
      {"chunk shorter than the header", [](BankFile&) {},
       [](std::vector<uint8_t>& f) { f.resize(20); }},
      {"a rotation offset past the data",
       [](BankFile& b) { b.clips[0].joints[0].rotation[2] = uint32_t(b.keyData.size()); }, none},
      {"a rotation offset one byte short of a start value",
       [](BankFile& b) { b.clips[0].joints[0].rotation[1] = uint32_t(b.keyData.size() - 1); }, none},
      {"a translation offset past the data",
       [](BankFile& b) { b.clips[0].joints[0].translation[0] = 0xFFFFFFF0u; }, none},
      {"joint counts that add up to more than J",
       [](BankFile& b) { b.jointCountField = 0; }, none},
      {"joint counts that add up to less than J",
       [](BankFile& b) { b.jointCountField = 2; }, none},
      {"a clip claiming more joints than the descriptors",
       [](BankFile& b) { b.clips[0].jointCountField = 2; }, none},
      {"a clip of 0 frames", [](BankFile& b) { b.clips[0].frames = 0; }, none},
      {"a clip of 65 joints",
       [](BankFile& b) {
         while (b.clips[0].joints.size() < 65) b.clips[0].joints.push_back(b.clips[0].joints[0]);
         b.clips.push_back(b.clips[0]);  // a second clip of no joints keeps J within 64 x N
         // The copy brought 65 joints with it; clearing them leaves J at 65, under the 128 allowed
         // for two clips, so the limit per clip is what must refuse the bank.
         b.clips[1].joints.clear();
         b.clips[1].name = 99;
       },
       none},
      {"J above 64 joints per clip",
       [](BankFile& b) {
         while (b.clips[0].joints.size() < 65) b.clips[0].joints.push_back(b.clips[0].joints[0]);
       },
       none},
      {"a bad clips tag", [](BankFile& b) { b.tagClips = 0; }, none},
      {"a bad joints tag", [](BankFile& b) { b.tagJoints = 0; }, none},
      {"a bad data tag", [](BankFile& b) { b.tagData = 0; }, none},
      {"a translation bias that is not a number",
       [](BankFile& b) { b.clips[0].joints[0].bias[1] = std::nanf(""); }, none},
      {"an infinite translation scale",
       [](BankFile& b) { b.clips[0].joints[0].scale = -INFINITY; }, none},
      {"a translation scale whose stream values pass the largest float",
       [](BankFile& b) { b.clips[0].joints[0].scale = 1e35f; }, none},
      {"257 clips",
       [](BankFile& b) {
         while (b.clips.size() < 257) b.clips.push_back(b.clips[0]);
       },
       none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt for each row, so one row's damage cannot cause the next row's refusal.
    BankFile bank = StreamBank({1, 0, 1}, 8, {2, 0});
    c.change(bank);
    std::vector<uint8_t> file = WriteBank(bank);
    c.cut(file);
    ZephyrAnimBankReader reader;
    EXPECT_FALSE(Load(reader, file));
    EXPECT_EQ(reader.GetBank(), nullptr);
  }
}

TEST(ZephyrAnimBank, ManyClipsAreFiledByName) {
  // 256 clips fill every slot of the name table; an absent name still ends its lookup.
  BankFile bank = StreamBank({1, 0});
  while (bank.clips.size() < 256) {
    bank.clips.push_back(bank.clips[0]);
    // The size already counts the new clip, so clip i is named 0x1234 + 7 * i and the last, clip
    // 255, is 0x1234 + 1785. All names differ, and 0x99 lies below them all.
    bank.clips.back().name = 0x1234 + uint32_t(bank.clips.size() - 1) * 7;
  }
  ZephyrAnimBankReader reader;
  ASSERT_TRUE(Load(reader, WriteBank(bank)));
  EXPECT_EQ(reader.GetBank()->GetClipCount(), 256);
  EXPECT_EQ(reader.GetBank()->Find(0x1234 + 255 * 7), reader.GetBank()->GetClip(255));
  EXPECT_EQ(reader.GetBank()->Find(0x99), nullptr);
}

// A round trip through writer and reader: sampled motion goes in, and decoded frames must match it
// within the precision of the format.
TEST(ZephyrAnimBank, WrittenClipDecodesToItsSamples) {
  const SkinDesc skin = MakeTreeSkin(6);
  const ClipSamples samples = MakeSwingClip("swing", skin, 20);
  BankFile bank;
  AddClip(bank, samples);
  ZephyrAnimBankReader reader;
  ASSERT_TRUE(Load(reader, WriteBank(bank)));
  const ZephyrAnim* clip = reader.GetBank()->Find(samples.name);
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->GetFrameCount(), 20);
  ASSERT_EQ(clip->GetJointCount(), 6);
  for (int j = 0; j < 6; ++j) {
    // Declared inside the joint loop because a state remembers a place in one joint's streams and
    // must not carry over to the next joint.
    ZephyrAnimJoint::DecompQuatState rotation;
    ZephyrAnimJoint::DecompTranState translation;
    for (uint16_t f = 0; f < 20; ++f) {
      VekQuaternion q;
      VekVector3 t;
      clip->GetJoint(j).DecompQuatToFrame(q, f, rotation);
      clip->GetJoint(j).DecompTranToFrame(t, f, translation);
      const VekQuaternion& qe = samples.joints[j].rotations[f];
      // Rotations are stored in steps of 1/2047, so rounding to the nearest step can be off by at
      // most half a step.
      EXPECT_NEAR(q.x, qe.x, 0.5f / 2047);
      EXPECT_NEAR(q.w, qe.w, 0.5f / 2047);
      // Only joint 0 is compared with a translation for each frame; the others must give their
      // constant translation at every frame.
      const VekVector3 te = j == 0 ? samples.joints[j].translations[f]
                                   : samples.joints[j].constantTranslation;
      EXPECT_NEAR(t.z, te.z, 1e-4f);
      EXPECT_NEAR(t.y, te.y, 1e-4f);
    }
  }
}

}  // namespace
