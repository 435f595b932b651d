// The software output and the media objects it runs its reverb through: packet and mix sizes,
// the 32 inputs, the reverb record sent, the media buffer's result codes, the reverb node's
// blocks, and what configuration 1 renders offline with and without effects.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OfflineSound.h"
#include "StreamFeed.h"
#include "sound/snd/SndDSDMO.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndSoftOutput.h"
#include "sound/snd/SndSpace.h"
#include "sound/snd/SndStreamDSDMO.h"
#include "sound/snd/SndStreamFloatToPCM16.h"
#include "sound/snd/SndVoice.h"
#include "sound/snd/SndVoiceVirtual.h"

namespace {

using Snd::DSMediaBuffer;
using Snd::SoftOutput;
using Snd::StreamDSDMO;
using Snd::StreamFormat;
using Snd::StreamPacket;

constexpr StreamFormat kStereo44k{Snd::SampleInfo::kPCM16, 44100, 2};

}  // namespace

TEST(SndSoftOutput, SndSoftOutputPacketsAndMixBufferFollowTheRateAndTheReverbBlock) {
  struct Case {
    bool effects;
    uint32_t packet, mix;
    bool reverb;
  };
  // 20 ms of 16-bit stereo at 44.1 kHz is 3528 bytes; with the reverb, packets are whole
  // quarters of its 28,224-byte input block.
  const Case cases[] = {{false, 3528, 7056, false}, {true, 7056, 14112, true}};
  for (const Case& c : cases) {
    OfflineSound out;
    ASSERT_TRUE(out.Open(Snd::Engine::kMixSoftware, false, c.effects));
    ASSERT_EQ(Snd::Engine::GetMixConfig(), Snd::Engine::kMixSoftware);
    SoftOutput* soft = Snd::Engine::GetSoftOutput();
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->GetPacketSize(), c.packet) << c.effects;
    EXPECT_EQ(soft->GetMixBufferSize(), c.mix) << c.effects;
    EXPECT_EQ(soft->HasReverb(), c.reverb) << c.effects;
    EXPECT_EQ(soft->GetOutputFrequency(), 44100u);
    EXPECT_EQ(Snd::Engine::smSoftwareEffectsEnabled, c.effects);
  }
}

TEST(SndSoftOutput, SndSoftOutputTheVoicesTakeEveryInputAndA33rdGetsNone) {
  OfflineSound out;
  ASSERT_TRUE(out.Open(Snd::Engine::kMixSoftware));
  SoftOutput* soft = Snd::Engine::GetSoftOutput();
  ASSERT_NE(soft, nullptr);
  for (uint32_t i = 0; i < Snd::EngineBase::kVoiceCount; ++i) {
    EXPECT_EQ(Snd::EngineBase::smVoices[i].GetSoftOutputInput(), int32_t(i));
  }
  EXPECT_EQ(soft->GetUnconnectedInput(), -1);
  // A freed input is the lowest free one again.
  soft->Connect(nullptr, 0, 7);
  EXPECT_EQ(soft->GetUnconnectedInput(), 7);
}

TEST(SndSoftOutput, SndSoftOutputReverbRecordIsClampedToTheObjectsRanges) {
  struct Case {
    Snd::I3DL2Reverb::Param param;
    float value;
    float sent;  // the record's field, as a float
  };
  const Case cases[] = {
      {Snd::I3DL2Reverb::kReflectionsDelay, 0.25f, 0.1f},
      {Snd::I3DL2Reverb::kRoom, 0.000001f, -10000.0f},  // below 1e-5: silence
      {Snd::I3DL2Reverb::kRoom, 2.0f, 0.0f},            // above 1: never louder than 0
      {Snd::I3DL2Reverb::kRoomHF, 0.1f, -2000.0f},
      {Snd::I3DL2Reverb::kDecayTime, 50.0f, 20.0f},
      {Snd::I3DL2Reverb::kReverbDelay, -1.0f, 0.0f},
      {Snd::I3DL2Reverb::kDiffusion, 150.0f, 100.0f},
      {Snd::I3DL2Reverb::kHFReference, 5.0f, 20.0f},
  };
  for (const Case& c : cases) {
    Snd::I3DL2Reverb r;
    r.params[c.param] = c.value;
    const _DSFXI3DL2Reverb sent = SoftOutput::MakeReverbRecord(r);
    float field = 0.0f;
    switch (c.param) {
      case Snd::I3DL2Reverb::kReflectionsDelay: field = sent.flReflectionsDelay; break;
      case Snd::I3DL2Reverb::kRoom: field = float(sent.lRoom); break;
      case Snd::I3DL2Reverb::kRoomHF: field = float(sent.lRoomHF); break;
      case Snd::I3DL2Reverb::kDecayTime: field = sent.flDecayTime; break;
      case Snd::I3DL2Reverb::kReverbDelay: field = sent.flReverbDelay; break;
      case Snd::I3DL2Reverb::kDiffusion: field = sent.flDiffusion; break;
      case Snd::I3DL2Reverb::kHFReference: field = sent.flHFReference; break;
      default: break;
    }
    EXPECT_FLOAT_EQ(field, c.sent) << c.param << " " << c.value;
  }
  // Sent only where the reverb path runs.
  Snd::I3DL2Reverb room;
  for (bool effects : {false, true}) {
    OfflineSound out;
    ASSERT_TRUE(out.Open(Snd::Engine::kMixSoftware, false, effects));
    EXPECT_EQ(Snd::Engine::GetSoftOutput()->SetReverb(&room), effects);
  }
}

TEST(SndMediaObject, SndMediaBufferAnswersItsResultCodes) {
  uint8_t bytes[64] = {};
  void* out = reinterpret_cast<void*>(1);
  // Refused calls make nothing (the leak check would see a buffer left behind).
  EXPECT_EQ(DSMediaBuffer::Create(bytes, 64, IID_IMediaBuffer, nullptr, nullptr), DSMediaBuffer::kInvalidPointer);
  const _GUID otherInterface{2, 0, 0, {}};
  EXPECT_EQ(DSMediaBuffer::Create(bytes, 64, otherInterface, &out, nullptr), DSMediaBuffer::kNoInterface);
  EXPECT_EQ(out, nullptr);

  // A buffer of its own: one reference, deleted at its release.
  ASSERT_EQ(DSMediaBuffer::Create(bytes, 64, IID_IUnknown, &out, nullptr), kBX_OK);
  auto* heap = static_cast<DSMediaBuffer*>(out);
  EXPECT_EQ(heap->GetRefCount(), 1u);
  EXPECT_EQ(heap->GetLength(), 0);
  EXPECT_EQ(heap->SetLength(32), kBX_OK);
  EXPECT_EQ(heap->SetLength(65), DSMediaBuffer::kInvalidArgument);
  EXPECT_EQ(heap->GetLength(), 32);  // kept
  uint8_t* data = nullptr;
  uint32_t length = 0, maximum = 0;
  EXPECT_EQ(heap->GetBufferAndLength(&data, nullptr), DSMediaBuffer::kInvalidPointer);
  EXPECT_EQ(heap->GetBufferAndLength(nullptr, &length), DSMediaBuffer::kInvalidPointer);
  EXPECT_EQ(heap->GetBufferAndLength(&data, &length), kBX_OK);
  EXPECT_EQ(data, bytes);
  EXPECT_EQ(length, 32u);
  EXPECT_EQ(heap->GetMaxLength(nullptr), DSMediaBuffer::kInvalidPointer);
  EXPECT_EQ(heap->GetMaxLength(&maximum), kBX_OK);
  EXPECT_EQ(maximum, 64u);
  EXPECT_EQ(heap->Release(), 0u);

  // An embedded one forgets its memory at its last release.
  DSMediaBuffer embedded;
  ASSERT_EQ(DSMediaBuffer::Create(bytes, 64, IID_IMediaBuffer, &out, &embedded), kBX_OK);
  EXPECT_EQ(out, &embedded);
  embedded.AddRef();
  EXPECT_EQ(embedded.Release(), 1u);
  EXPECT_EQ(embedded.Release(), 0u);
  EXPECT_EQ(embedded.GetBufferAndLength(&data, &length), kBX_OK);
  EXPECT_EQ(data, nullptr);
}

TEST(SndMediaObject, SndStreamDSDMOTakesItsBlocksPadsTheLastAndCarriesItsFlags) {
  StreamDSDMO none;
  const _GUID unknown{0x12345678, 0, 0, {}};
  EXPECT_FALSE(none.CreateDMO(unknown, kStereo44k, kStereo44k));
  EXPECT_EQ(none.GetInputAligment(), 0u);
  EXPECT_EQ(none.GetMinInputSize(), 0u);

  // The node's input and memory outlive it.
  StreamFeed feed(4, 10000);
  std::vector<uint8_t> block(28224), outData(8 * 3528);
  std::vector<StreamPacket> packets(8);
  // The reverb at 44.1 kHz 16-bit stereo takes 160 ms blocks.
  StreamDSDMO reverb;
  ASSERT_TRUE(reverb.CreateDMO(GUID_DSFX_STANDARD_I3DL2REVERB, kStereo44k, kStereo44k));
  EXPECT_EQ(reverb.GetInputAligment(), 1u);
  ASSERT_EQ(reverb.GetMinInputSize(), 28224u);

  // 10,000 bytes end the stream: the block is completed with zeros, and 8 packets of 3528
  // bytes come out, the last carrying the flags.
  for (uint32_t i = 0; i < 8; ++i) packets[i].data = outData.data() + i * 3528;
  reverb.SetInputBuffer(block.data(), uint32_t(block.size()));
  reverb.SetPackets(3528, packets.data(), 8);
  reverb.input = {&feed.ring, 0};
  reverb.node.Request(Snd::SourceTransport::kPlaying);
  std::vector<int16_t> tone(5000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 2 ? 4000 : -4000);
  ASSERT_TRUE(feed.Push(tone, StreamPacket::kLast | StreamPacket::kEndOfSegment));
  uint32_t total = 0;
  std::vector<uint16_t> flags;
  while (StreamPacket* p = reverb.GetPacket(0)) {
    total += p->size;
    flags.push_back(p->flags);
    p->Release();
    if (flags.size() > 16) break;
  }
  EXPECT_EQ(total, 28224u);
  ASSERT_EQ(flags.size(), 8u);
  for (size_t i = 0; i + 1 < flags.size(); ++i) EXPECT_EQ(flags[i], 0) << i;
  EXPECT_EQ(flags.back(), StreamPacket::kLast | StreamPacket::kEndOfSegment);
  // The last packet was the stream's: the node has stopped.
  EXPECT_EQ(reverb.node.GetState(), Snd::SourceTransport::kStopped);
}

// Under effects the mix runs through the splitter, the reverb node's 160 ms blocks and the bus
// mixer: a tone is heard at its frequency, and after a stop the output falls silent (the end of
// the mix restarts the chain rather than ending the output).
TEST(SndSoftOutput, SndSoftOutputUnderEffectsTheMixPassesTheReverbPathAndAStopFallsSilent) {
  OfflineSound out;
  ASSERT_TRUE(out.Open(Snd::Engine::kMixSoftware, false, true));
  ASSERT_TRUE(Snd::Engine::GetSoftOutput()->HasReverb());
  std::vector<int16_t> pcm = SineSamples(1000.0, 44100 * 2);
  Snd::Sample sample(1, pcm.data(), uint32_t(pcm.size() * 2), uint32_t(pcm.size()), 44100.0f,
                     Snd::SampleInfo::kPCM16, nullptr);
  Snd::VoiceVirtual voice(0, Snd::EngineBase::GetVoiceVirtualManager(false), false);
  voice.Set3DMode(false);
  voice.SetSample(&sample);
  voice.Play(true);
  out.Frames(40);
  size_t n = out.left.size();
  EXPECT_NEAR(OfflineSound::Frequency(out.left, n / 2, n), 1000.0, 10.0);
  EXPECT_GT(OfflineSound::Rms(out.right, n / 2, n), 0.1);
  voice.Stop();
  const size_t stopped = out.left.size();
  out.Frames(60);
  n = out.left.size();
  EXPECT_LT(OfflineSound::Rms(out.left, stopped + 44100 / 2, n), 1e-6);
  // A new start is heard again.
  voice.Play(true);
  out.Clear();
  out.Frames(40);
  n = out.left.size();
  EXPECT_GT(OfflineSound::Rms(out.left, n / 2, n), 0.1);
}

// A 100 ms burst in a reverberant room, then silence. Under effects the reverb return leaves a
// tail that is heard right after the burst and falls away over the next second; without effects
// the output is silent as soon as the burst has played out.
TEST(SndSoftOutput, SndSoftOutputUnderEffectsABurstLeavesADecayingTail) {
  Snd::I3DL2ReverbPreset room;
  room.reverb.params[Snd::I3DL2Reverb::kRoom] = 1.0f;
  room.reverb.params[Snd::I3DL2Reverb::kReflections] = 0.5f;
  room.reverb.params[Snd::I3DL2Reverb::kReverb] = 0.5f;
  std::vector<int16_t> pcm = SineSamples(1000.0, 4410);
  Snd::Sample sample(1, pcm.data(), uint32_t(pcm.size() * 2), uint32_t(pcm.size()), 44100.0f,
                     Snd::SampleInfo::kPCM16, nullptr);
  for (bool effects : {true, false}) {
    SCOPED_TRACE(effects);
    OfflineSound out;
    ASSERT_TRUE(out.Open(Snd::Engine::kMixSoftware, false, effects));
    Snd::Engine::SetGlobalReverb(&room);
    Snd::VoiceVirtual voice(0, Snd::EngineBase::GetVoiceVirtualManager(false), false);
    voice.Set3DMode(false);
    voice.SetSample(&sample);
    voice.Play(true);
    out.Frames(75);
    const size_t onset = OfflineSound::Onset(out.left, 0, 0.01f);
    ASSERT_NE(onset, SIZE_MAX);
    const size_t end = onset + pcm.size() + 64;  // the burst and the resampler's few frames
    ASSERT_LT(end + 44100, out.left.size());
    std::vector<double> windows;  // 100 ms each: right after the burst, then every 300 ms
    for (size_t from = end; from + 4410 <= end + 44100; from += 13230) {
      windows.push_back(OfflineSound::Rms(out.left, from, from + 4410) +
                        OfflineSound::Rms(out.right, from, from + 4410));
    }
    ASSERT_EQ(windows.size(), 4u);
    if (!effects) {
      EXPECT_LT(windows[0], 1e-6);
      continue;
    }
    EXPECT_GT(windows[0], 1e-2);
    for (size_t w = 1; w < windows.size(); ++w) EXPECT_LT(windows[w], windows[w - 1]) << w;
    EXPECT_GT(windows.back(), 1e-6);  // still ringing after a second
    EXPECT_LT(windows.back(), 0.01 * windows[0]);
  }
}

// Pre-converted float samples reach the software output's integer mixer as 16-bit PCM: values
// clamped to full scale, a packet larger than the node's memory in two, its flags with the
// second.
TEST(SndSoftOutput, SndSoftOutputFloatSamplesAreConvertedTo16Bit) {
  StreamFeed feed(2, 64);
  Snd::StreamFloatToPCM16 convert;
  uint8_t memory[8];
  convert.SetBuffer(memory, sizeof memory);
  convert.input = {&feed.ring, 0};
  const float floats[] = {0.5f, -1.5f, 1.0f, 0.0f, -0.25f, 2.0f};
  ASSERT_TRUE(feed.Push(floats, sizeof floats, StreamPacket::kLast, 100));
  StreamPacket* first = convert.GetPacket(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Samples(*first), (std::vector<int16_t>{16383, -32767, 32767, 0}));
  EXPECT_EQ(first->flags, 0);
  EXPECT_EQ(first->position, 100u);
  EXPECT_EQ(convert.GetPacket(0), nullptr);  // its memory is still out
  first->Release();
  StreamPacket* second = convert.GetPacket(0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Samples(*second), (std::vector<int16_t>{-8191, 32767}));
  EXPECT_EQ(second->flags, StreamPacket::kLast);
  EXPECT_EQ(second->position, 104u);
  second->Release();
  EXPECT_EQ(convert.GetPacket(0), nullptr);
}
