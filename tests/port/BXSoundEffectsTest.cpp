/*
 * Checks how reverb settings from two kinds of records reach the reverb, and what the reverb then
 * does to sound. The fixture tests open a device and send property records to the shared graph
 * `gGraph`, so within a test each record acts on the state the previous one left. The effect
 * object tests need no device: they create the object directly, set its parameters and push media
 * buffers through it. The last two tests cover the decay of the bare reverb unit and the formats
 * that are turned down.
 */
#include "port/BXSoundEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/port/SoundDeviceFixture.h"
#include "support/LogCapture.h"

namespace {

using SoundReverb = SoundDevice;

// An environmental-audio reverb record of 28 little-endian words, all zero but the ones
// given.
struct ReverbRecord {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kEAXReverbRecordBytes, 0);
  // Writes the value lowest byte first, whatever the host's byte order, and returns the record so
  // that calls can be chained. Word 2 covers bytes 8 to 11.
  ReverbRecord& Word(size_t index, uint32_t value) {
    for (int b = 0; b < 4; ++b) bytes[index * 4 + b] = uint8_t(value >> (8 * b));
    return *this;
  }
  // The cast wraps modulo 2^32 and so keeps the two's complement bits: -10000 becomes 0xFFFFD8F0.
  ReverbRecord& Int(size_t index, int32_t value) { return Word(index, uint32_t(value)); }
  // Copies the bit pattern rather than converting the number: 2.0f is stored as 0x40000000, not as
  // 2.
  ReverbRecord& Float(size_t index, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Word(index, bits);
  }
};

// Levels run from -10000, silent, to 0, full, and count linearly here, so -5000 is a volume of
// 0.5. The other four values lie outside the reverb's ranges on purpose: the expected results are
// then the limits.
ReverbRecord Room(int32_t room, int32_t reflections, int32_t reverb) {
  ReverbRecord r;
  r.Float(2, 2.0f)     // diffusion: large density, clamped to 1
      .Int(3, room)
      .Float(6, 10.0f)   // decay time: large size, clamped to 0.15
      .Int(9, reflections)
      .Float(10, 0.5f)   // reflections delay: pre-delay, clamped to 0.03
      .Int(14, reverb)
      .Float(15, 0.0f);  // reverb delay: large delay, clamped to 0.001
  return r;
}

// Starts from zeros, so a failed read gives defined values besides the reported failure.
_ReverbParamters Current() {
  _ReverbParamters p{};
  EXPECT_TRUE(gGraph.GetReverbAllParameters(&p));
  return p;
}

TEST_F(SoundReverb, SoundReverbRecordMapsOntoTheReverb) {
  Open(true);
  _ReverbParamters before = Current();
  before.smallBrightness = 0.11f;  // the six that the record leaves alone
  before.largeBrightness = 0.22f;
  before.smallDelayRange = 0.33f;
  before.largeDelayRange = 0.44f;
  before.modulationRate = 0.55f;
  before.modulationDepth = 0.66f;
  // Any mix but 0 will do: the 0 expected after the record then shows that the record set it.
  before.dryWetMix = 40.0f;
  ASSERT_TRUE(gGraph.SetReverbAllParameters(&before));

  // The slot's record goes to the graph's reverb, so the set needs no sound behind it.
  IKsPropertySet set(nullptr);
  ReverbRecord record = Room(0, -10000, -10000);
  EXPECT_EQ(set.Set(EAXPROPERTYID_EAX40_FXSlot0, 0, nullptr, 0, record.bytes.data(),
                    uint32_t(record.bytes.size())),
            0);
  _ReverbParamters p = Current();
  EXPECT_EQ(p.dryWetMix, 0.0f);
  // The large room's share, reverb / (reflections + reverb), would be 0 / 0 here, so a fixed mix
  // takes its place.
  EXPECT_EQ(p.smallLargeMix, 72.0f);  // no reflections and no reverb
  EXPECT_EQ(p.preDelay, 0.03f);
  EXPECT_EQ(p.largeDelay, 0.001f);
  EXPECT_EQ(p.largeSize, 0.15f);
  EXPECT_EQ(p.smallDensity, 0.52f);
  EXPECT_EQ(p.largeDensity, 1.0f);
  EXPECT_EQ(p.smallSize, 0.026721f);
  EXPECT_EQ(p.smallBrightness, 0.11f);
  EXPECT_EQ(p.largeBrightness, 0.22f);
  EXPECT_EQ(p.smallDelayRange, 0.33f);
  EXPECT_EQ(p.largeDelayRange, 0.44f);
  EXPECT_EQ(p.modulationRate, 0.55f);
  EXPECT_EQ(p.modulationDepth, 0.66f);
  EXPECT_EQ(sfReflectionsVolume, 0.0f);

  // Reflections at half and reverb at full volume: two thirds large room.
  record = Room(0, -5000, 0);
  // Reflections 0.5 and reverb 1 give 100 x 1 / (0.5 + 1) = 66.67. Property 1 of the slot takes
  // the record just as property 0 did.
  set.Set(EAXPROPERTYID_EAX40_FXSlot0, 1, nullptr, 0, record.bytes.data(), kEAXReverbRecordBytes);
  EXPECT_NEAR(Current().smallLargeMix, 66.6667f, 1e-3f);

  // Property 0x10005 of the slot, the context set and a short record change nothing.
  record = Room(0, 0, -10000);
  // This record has full reflections and no reverb, so applying it would move the mix to 0. The
  // 66.67 checked at the end therefore shows that all three calls left the reverb alone.
  set.Set(EAXPROPERTYID_EAX40_FXSlot0, kEAXFXSlotNotReverb, nullptr, 0, record.bytes.data(),
          kEAXReverbRecordBytes);
  set.Set(EAXPROPERTYID_EAX40_Context, 0, nullptr, 0, record.bytes.data(), kEAXReverbRecordBytes);
  // Capture has to begin before the short record is sent, or the refusal would be missed.
  LogCapture log;
  // One word short: 27 of the 28 words.
  set.Set(EAXPROPERTYID_EAX40_FXSlot0, 0, nullptr, 0, record.bytes.data(), kEAXReverbRecordBytes - 4);
  EXPECT_TRUE(log.Contains("reverb record refused"));
  EXPECT_NEAR(Current().smallLargeMix, 66.6667f, 1e-3f);
}

TEST_F(SoundReverb, SoundSourceRoomSetsTheMixAndRoutesThroughTheWetMixer) {
  Open(true);
  IKsPropertySet slot(nullptr);
  ReverbRecord record = Room(0, 0, 0);  // every volume 1
  slot.Set(EAXPROPERTYID_EAX40_FXSlot0, 0, nullptr, 0, record.bytes.data(), kEAXReverbRecordBytes);

  // Two like sounds, one left stopped and one started, show that a room level reroutes the stopped
  // sound and leaves the playing one on its type.
  IDirectSoundBuffer* stopped = Make(kDSBCAPS_CTRL3D, 22050, 1, 64);
  IDirectSoundBuffer* playing = Make(kDSBCAPS_CTRL3D, 22050, 1, 64);
  ASSERT_TRUE(stopped && playing);
  playing->mFirst->Play(false, true);

  // The room level is the third of four words. They are copied in the host's byte order, unlike
  // the words of ReverbRecord.
  auto SourceRoom = [](IKsPropertySet& set, int32_t room) {
    int32_t words[4] = {0, 0, room, 0};
    uint8_t bytes[16];
    std::memcpy(bytes, words, sizeof bytes);
    set.Set(EAXPROPERTYID_EAX40_Source, 1, nullptr, 0, bytes, sizeof bytes);
  };
  IKsPropertySet stoppedSet(stopped->mFirst);
  SourceRoom(stoppedSet, -10000);  // silent room: the mix stays, the routing changes
  EXPECT_EQ(Current().dryWetMix, 0.0f);
  EXPECT_EQ(stopped->mFirst->description.type, BXSoundType_3DReverb);
  EXPECT_EQ(stopped->mFirst->Mixer(), gGraph.WetMixer());

  IKsPropertySet playingSet(playing->mFirst);
  SourceRoom(playingSet, 0);  // level 1: mix 100 x 1 / 2
  EXPECT_EQ(Current().dryWetMix, 50.0f);
  EXPECT_EQ(playing->mFirst->description.type, BXSoundType_3D);  // playing with another type

  // Property 23 is not a room level.
  int32_t words[3] = {0, 0, -5000};
  // The -5000 sits in the same third word as a room level would, so the mix would leave 50 if this
  // property were taken for one.
  playingSet.Set(EAXPROPERTYID_EAX40_Source, kEAXSourceNotRoom, nullptr, 0, words, sizeof words);
  EXPECT_EQ(Current().dryWetMix, 50.0f);
}

TEST_F(SoundReverb, SoundWetMixerReturnsThroughTheReverb) {
  Open(true);
  IDirectSoundBuffer* buffer = Make(kDSBCAPS_CTRL3D, 44100, 1, 400);
  ASSERT_NE(buffer, nullptr);
  // The type has to be set before Play, because it decides which mixer the sound's bus is attached
  // to.
  buffer->mFirst->description.type = BXSoundType_3DReverb;
  // 200 samples of 16 bits fill the 400 bytes of the buffer.
  Fill(buffer->mFirst, std::vector<int16_t>(200, 16384));
  buffer->mFirst->Play(false, true);
  EXPECT_FALSE(gGraph.DryMixer().HasRenderCallback(buffer->mFirst->bus));
  EXPECT_TRUE(gGraph.WetMixer()->HasRenderCallback(buffer->mFirst->bus));
  // Dry/wet 0: the reverb passes the wet mixer's signal on unchanged.
  std::vector<float> out = SoundDevice::Render(16);
  // 16384 is half of full scale, and a centred mono sound reaches each side at sqrt(0.5): 0.5 x
  // 0.7071 = 0.3536.
  EXPECT_NEAR(out[0], 0.5f * std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(out[1], 0.5f * std::sqrt(0.5f), 1e-6f);
}

// All other fields stay zero, among them the room, which gives level 1. The two delays differ so
// that a swap would show.
_DSFXI3DL2Reverb I3DL2(int32_t reflections, int32_t reverb) {
  _DSFXI3DL2Reverb r{};
  r.lReflections = reflections;
  r.lReverb = reverb;
  r.flReflectionsDelay = 0.007f;
  r.flReverbDelay = 0.011f;
  return r;
}

TEST(SoundEffectObject, SoundI3DL2ParametersMapOntoTheReverb) {
  IMediaObject* object = nullptr;
  ASSERT_EQ(CoCreateInstance(GUID_DSFX_STANDARD_I3DL2REVERB, nullptr, 1, GUID{}, reinterpret_cast<void**>(&object)), 0);
  ASSERT_NE(object, nullptr);
  IDirectSoundFXI3DL2Reverb reverb(object);
  struct Case {
    int32_t reflections, reverb;
    float mix;
  } cases[] = {{-1000, -300, 3.0f}, {-1000, 300, -3.0f}, {-100, -300, 0.0f}, {-1000, 0, 0.0f}};
  // Each expected mix equals the integer quotient reflections / reverb, cut toward zero: -1000 /
  // -300 gives 3 and -100 / -300 gives 0. A reverb of 0 gives mix 0 instead of a division by zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reverb);
    _DSFXI3DL2Reverb record = I3DL2(c.reflections, c.reverb);
    ASSERT_EQ(reverb.SetAllParameters(&record), 0);
    const _ReverbParamters& p = object->mReverb.Parameters();
    EXPECT_EQ(p.smallLargeMix, c.mix);
    EXPECT_EQ(p.dryWetMix, 100.0f);  // on a send path: reverb only
    EXPECT_EQ(p.preDelay, 0.007f);
    EXPECT_EQ(p.largeDelay, 0.011f);
    // These ten do not come from the record: they must be the same preset for every case.
    const float fixed[] = {p.largeSize,       p.smallDensity,    p.largeDensity,
                           p.smallSize,       p.smallBrightness, p.largeBrightness,
                           p.smallDelayRange, p.largeDelayRange, p.modulationRate,
                           p.modulationDepth};
    const float expected[] = {3.07f, 0.28f, 0.82f, 0.06f, 0.96f, 0.49f, 0.5f, 0.3f, 1.0f, 0.2f};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(fixed[i], expected[i]) << i;
  }
  // The room is the return's level.
  const std::pair<int32_t, float> rooms[] = {{0, 1.0f}, {-2000, 0.1f}, {-600, 0.5012f}, {-10000, 0.0f}};
  // The room is in hundredths of a decibel, so the level is 10^(room / 2000): -2000 gives 0.1 and
  // -600 gives 0.5012. For -10000 the formula gives 0.00001, which the tolerance does not tell
  // from 0.
  for (auto [room, level] : rooms) {
    _DSFXI3DL2Reverb record = I3DL2(-1000, -300);
    record.lRoom = room;
    ASSERT_EQ(reverb.SetAllParameters(&record), 0);
    EXPECT_NEAR(object->mReverb.Level(), level, 1e-4f) << room;
  }
  object->Release();
}

// A media buffer over its own bytes, as the sound engine's is.
class TestMediaBuffer : public IMediaBuffer {
 public:
  // `maxLength` fixes the storage, while `length` says how many of its bytes are valid.
  TestMediaBuffer(uint32_t maxLength, uint32_t length) : mBytes(maxLength), mLength(length) {}
  // Takes any length unchecked; the test itself compares it with the block size.
  HRESULT SetLength(uint32_t length) override {
    mLength = length;
    return 0;
  }
  HRESULT GetMaxLength(uint32_t* maxLength) override {
    *maxLength = uint32_t(mBytes.size());
    return 0;
  }
  // The pointer leads into the vector, so mBytes must not be resized while a caller holds it.
  HRESULT GetBufferAndLength(uint8_t** buffer, uint32_t* length) override {
    *buffer = mBytes.data();
    *length = mLength;
    return 0;
  }
  std::vector<uint8_t> mBytes;
  uint32_t mLength;
};

TEST(SoundEffectObject, SoundProcessOutputConsumesWholeBlocksOfAnyLength) {
  // PCM, stereo, 16 bits: a frame has 4 bytes, and the total and all three block sizes are
  // multiples of 4, so no block splits a frame.
  WAVEFORMATEX format{1, 2, 22050, 22050 * 4, 4, 16, 0};
  for (uint32_t block : {100u, 4624u, 9248u}) {
    SCOPED_TRACE(block);
    IMediaObject* object = nullptr;
    ASSERT_EQ(CoCreateInstance(GUID_DSFX_STANDARD_I3DL2REVERB, nullptr, 1, GUID{},
                               reinterpret_cast<void**>(&object)),
              0);
    ASSERT_EQ(object->SetInputType(0, &format, 0), 0);
    ASSERT_EQ(object->SetOutputType(0, &format, 0), 0);
    _DSFXI3DL2Reverb record = I3DL2(-1000, -300);
    IDirectSoundFXI3DL2Reverb(object).SetAllParameters(&record);

    const uint32_t total = 20000;
    auto* input = BXNew<TestMediaBuffer>(total, total);
    for (uint32_t i = 0; i < total; ++i) input->mBytes[i] = uint8_t(i * 7);
    // Copied before the object gets the buffer, so the reference run below starts from the bytes
    // as they were filled in.
    const std::vector<uint8_t> original = input->mBytes;
    ASSERT_EQ(object->ProcessInput(0, input, 0, 0, 0), 0);
    // One reference is the test's own, the second is held by the object until the input is used
    // up.
    EXPECT_EQ(input->RefCount(), 2u);

    auto* output = BXNew<TestMediaBuffer>(block, 0);
    _DMO_OUTPUT_DATA_BUFFER out{output, 7, 0, 0};
    std::vector<uint8_t> collected;
    uint32_t calls = 0;
    // The object drops its input once all of it is consumed, which ends the loop. The limit stops
    // an object that never finishes; the smallest block needs 200 calls.
    while (object->mInput && calls < 1000) {
      // 9 is no expected status, so the 0 checked below must have been written by the call.
      uint32_t status = 9;
      ASSERT_EQ(object->ProcessOutput(0, 1, &out, &status), 0);
      EXPECT_EQ(status, 0u);
      // Has to stop the test on failure, because the next line reads that many bytes of the block.
      ASSERT_LE(output->mLength, block);
      collected.insert(collected.end(), output->mBytes.begin(), output->mBytes.begin() + output->mLength);
      ++calls;
    }
    // Rounded up, since the last block may be partly filled: 20000 bytes take 200 calls of 100, 5
    // of 4624 or 3 of 9248.
    EXPECT_EQ(calls, (total + block - 1) / block);
    EXPECT_EQ(input->RefCount(), 1u);  // released at the end
    // Whatever the blocks, the tails carry over: the same as the input run through one
    // object in one go.
    BXCoreAudioReverb whole;
    BXSoundDesc description{};
    description.sampleRate = 22050;
    description.channels = 2;
    description.bitsPerSample = 16;
    whole.SetFormat(&description);
    whole.SetReverb(&object->mReverb.Parameters());
    std::vector<uint8_t> expected = original;
    whole.AddReverbToBuffer(expected.data(), total);
    EXPECT_EQ(collected, expected);
    EXPECT_NE(collected, original);  // reverb only: the input does not come back
    // Without input nothing is produced.
    output->mLength = 5;
    // A null status pointer is accepted too, and the length of 5 set above is a marker that must
    // survive the call.
    EXPECT_EQ(object->ProcessOutput(0, 1, &out, nullptr), 0);
    EXPECT_EQ(output->mLength, 5u);
    input->Release();
    output->Release();
    object->Release();
  }
}

TEST(SoundEffectObject, SoundImpulseGivesAFiniteTailThatDiesAway) {
  BXReverbUnit unit;
  unit.SetFormat(44100.0, 1);
  _ReverbParamters p = BXReverbUnit::Defaults();
  // Fully wet, so the impulse itself does not come through and the response is the reverb's alone.
  p.dryWetMix = 100.0f;
  p.smallLargeMix = 50.0f;
  p.largeSize = 3.07f;  // held at the unit's largest room
  p.largeDensity = 0.82f;
  unit.SetParameters(p);
  const uint32_t rate = 44100;
  // Four seconds of mono: the first half second gives the early peak, the last second the late
  // one.
  std::vector<float> response(size_t(rate) * 4, 0.0f);
  response[0] = 1.0f;
  unit.Process(response.data(), uint32_t(response.size()));

  auto Peak = [&](size_t from, size_t to) {
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i) {
      // Needed besides the peak, because std::max keeps its first argument when the second is a
      // NaN and would hide it.
      EXPECT_TRUE(std::isfinite(response[i])) << i;
      peak = std::max(peak, std::fabs(response[i]));
    }
    return peak;
  };
  const float early = Peak(0, rate / 2);
  EXPECT_GT(early, 0.01f);                        // it rings
  EXPECT_GT(Peak(rate / 4, rate / 2), 1e-4f);      // and keeps ringing
  const float late = Peak(size_t(rate) * 3, response.size());
  // -60 dB means that the late peak is below a thousandth of the early one. The floor of 1e-30
  // keeps the logarithm finite when the tail has reached exact zero.
  EXPECT_LT(20.0f * std::log10(std::max(late, 1e-30f) / early), -60.0f);
}

TEST(SoundEffectObject, SoundFormatsTheReverbRefuses) {
  IMediaObject object;
  // Format tag 3 is floating point, which SetInputType rejects itself, as it does a null format.
  WAVEFORMATEX floatFormat{3, 2, 44100, 44100 * 8, 8, 32, 0};
  EXPECT_EQ(object.SetInputType(0, &floatFormat, 0), kBX_E_INVALIDARG);
  EXPECT_EQ(object.SetInputType(0, nullptr, 0), kBX_E_INVALIDARG);
  // 32-bit PCM passes SetInputType with 0, but the reverb behind it does not take the format and
  // only logs that.
  WAVEFORMATEX wide{1, 2, 44100, 44100 * 8, 8, 32, 0};
  LogCapture log;
  EXPECT_EQ(object.SetInputType(0, &wide, 0), 0);
  EXPECT_TRUE(log.Contains("reverb format refused"));
  // An unusable format leaves blocks untouched.
  int16_t block[4] = {1, 2, 3, 4};
  object.mReverb.AddReverbToBuffer(block, sizeof block);
  EXPECT_EQ(block[3], 4);
}

}  // namespace
