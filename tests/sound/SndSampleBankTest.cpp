// Sample banks: addresses, offsets and sizes in sound memory, aliases, refusals of bad banks,
// the subset load from a common bank with its conversion, and lookups in load order.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SoundFixture.h"
#include "core/VekHash.h"
#include "port/BXCoreAudioConverter.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndVoiceVirtual.h"
#include "support/LogCapture.h"
#include "tools/sound/SampleBankWriter.h"
#include "tools/sound/Waveform.h"

namespace {

namespace K = Snd::Key;
using Snd::SampleBankBase;

uint32_t Id(const char* name) { return VekHash(name).Get(); }

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

class SndSampleBank : public SoundEngineFixture {
 protected:
  // Loads one bank chunk as the level loader's bank loader does.
  SampleBankBase* Load(const BankDesc& bank, uint32_t existing = 0) {
    ChunkWriter out;
    WriteSampleBank(out, bank);
    SampleBankBase* result = nullptr;
    WithChunk(out, [&](VekFileChunk& c) { result = SampleBankBase::LoadBank(c, "test.lvl", false, existing); });
    return result;
  }
  SampleBankBase* LoadCommon(const std::vector<BankDesc>& banks, uint32_t existing) {
    ChunkWriter out;
    out.Bytes(CommonBankFile(banks));
    SampleBankBase* result = nullptr;
    WithChunk(out, [&](VekFileChunk& c) { result = SampleBankBase::LoadBank(c, "test.lvl", false, existing); });
    return result;
  }
};

TEST_F(SndSampleBank, OwnSamplesLieBackToBackAndAnAliasSharesItsSourcesData) {
  // Two entries taken before the bank: its block starts at entry 2.
  Snd::MemoryBitmap::MemoryHandle before;
  ASSERT_TRUE(Snd::EngineBase::smSoundRAMAllocator.Alloc(256, before));
  BankDesc bank{.id = Id("bank")};
  bank.extraHeaderWords = {0xDEADBEEFu};  // an unknown header key: a lone word
  bank.samples = {
      SampleDesc{.id = Id("first"), .rate = 22050, .data = Pattern(300, 1)},
      SampleDesc{.id = Id("again"), .size = 300, .alias = Id("first")},  // no data of its own
      SampleDesc{.id = Id("second"), .rate = 11025, .data = Pattern(200, 9),
                 .extraWords = {0x12345678u}},  // an unknown entry key
  };
  SampleBankBase* b = Load(bank);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetCount(), 3u);
  EXPECT_EQ(b->GetMemory().first, 2u);
  EXPECT_EQ(b->GetMemory().count, 4u);  // 500 bytes
  uint8_t* block = MemoryStart() + 2 * 128;
  const Snd::Sample* first = b->GetSample(0);
  const Snd::Sample* again = b->GetSample(1);
  const Snd::Sample* second = b->GetSample(2);
  EXPECT_EQ(first->GetData(), block);
  EXPECT_EQ(first->GetFrameCount(), 150u);
  EXPECT_EQ(first->GetRate(), 22050u);
  EXPECT_EQ(again->GetData(), block);
  EXPECT_EQ(again->GetSource(), first);
  EXPECT_EQ(again->GetSize(), 300u);
  EXPECT_EQ(second->GetData(), block + 300);  // the alias's size is not counted
  EXPECT_EQ(second->GetSize(), 200u);
  EXPECT_EQ(second->GetRate(), 11025u);
  EXPECT_EQ(std::memcmp(first->GetData(), Pattern(300, 1).data(), 300), 0);
  EXPECT_EQ(std::memcmp(second->GetData(), Pattern(200, 9).data(), 200), 0);
  EXPECT_FALSE(second->IsPreConverted());
  SampleBankBase::DestroyAllBanks();
  EXPECT_EQ(Snd::EngineBase::smSoundRAMAllocator.GetBitmap().GetFreeEntries(), 512u - 2u);
}

TEST_F(SndSampleBank, HeaderSizesDecideTheBlock) {
  BankDesc big{.id = Id("big")};
  big.samples = {SampleDesc{.id = Id("s"), .data = Pattern(1000, 3)}};
  SampleBankBase* b = Load(big);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetMemory().count, 8u);  // 1000 bytes take 1024

  LogCapture log;
  BankDesc empty{.id = Id("empty")};
  empty.samples = {SampleDesc{.id = Id("z")}};
  EXPECT_EQ(Load(empty), nullptr);  // Size 0 and no external data: no bank
  EXPECT_EQ(SampleBankBase::GetBankCount(), 1u);
  EXPECT_EQ(SampleBankBase::FindBankByHashID(Id("empty")), nullptr);
}

TEST_F(SndSampleBank, ExhaustedSoundMemoryDropsTheBank) {
  SetUpMemory(1024);
  LogCapture log;
  BankDesc bank{.id = Id("huge")};
  bank.samples = {SampleDesc{.id = Id("s"), .data = Pattern(2000, 5)}};
  EXPECT_EQ(Load(bank), nullptr);
  EXPECT_EQ(SampleBankBase::GetBankCount(), 0u);
  EXPECT_TRUE(log.Contains("exhausted"));
  EXPECT_EQ(Snd::EngineBase::smSoundRAMAllocator.GetBitmap().GetFreeEntries(), 8u);
}

TEST_F(SndSampleBank, BadBanksAreRefusedBeforeAnythingIsAllocated) {
  auto good = [] {
    BankDesc b{.id = Id("bad")};
    b.samples = {SampleDesc{.id = Id("s"), .data = Pattern(300, 2)}};
    return b;
  };
  struct Case {
    const char* what;
    std::function<void(BankDesc&)> spoil;
    const char* warning;
  };
  const Case cases[] = {
      {"format 0", [](BankDesc& b) { b.format = 0; }, "format 0"},
      {"format 6", [](BankDesc& b) { b.format = 6; }, "format 6"},
      {"a count the chunk cannot hold", [](BankDesc& b) { b.count = 50; }, "do not fit"},
      {"no end of header", [](BankDesc& b) { b.headerEndKey = false; }, "do not fit"},
      {"sizes beyond the block", [](BankDesc& b) { b.size = 100; }, "beyond its block"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    BankDesc b = good();
    c.spoil(b);
    EXPECT_EQ(Load(b), nullptr) << c.what;
    EXPECT_EQ(SampleBankBase::GetBankCount(), 0u) << c.what;
    EXPECT_TRUE(log.Contains(c.warning)) << c.what;
    EXPECT_EQ(Snd::EngineBase::smSoundRAMAllocator.GetBitmap().GetFreeEntries(), 512u) << c.what;
  }
}

// A count whose sample array passes the allocator's 32-bit sizes, with words enough behind the
// header to hold its entries: the bank is refused, never given a block cut to the low 32 bits
// that its samples would then be written past.
TEST_F(SndSampleBank, ACountWhoseBlockPassesFourGigabytesIsRefused) {
  const uint32_t count = uint32_t((uint64_t(1) << 32) / sizeof(Snd::Sample)) + 1;
  ChunkWriter out;
  out.Begin(K::kBankChunk);
  out.Begin(K::kInfoChunk);
  for (uint32_t w : {K::kName, Id("huge"), K::kBankFormat, 2u, K::kBankCount, count,
                     K::kBankExternalData, 1u, K::kBankHeaderEnd}) {
    out.U32(w);
  }
  for (const char* name : {"a", "b", "c"}) {
    for (uint32_t w : {K::kSampleMarker, K::kSampleId, Id(name), K::kSampleEnd}) out.U32(w);
  }
  out.Zeros(size_t(count) * 8);
  out.End();
  out.End();
  LogCapture log;
  SampleBankBase* bank = nullptr;
  WithChunk(out, [&](VekFileChunk& c) { bank = SampleBankBase::LoadBank(c, "test.lvl", false, 0); });
  EXPECT_EQ(bank, nullptr);
  EXPECT_EQ(SampleBankBase::GetBankCount(), 0u);
  EXPECT_TRUE(log.Contains("no memory for its"));
}

TEST_F(SndSampleBank, EntriesAndDataAreReadOnlyAsFarAsTheyGo) {
  LogCapture log;
  BankDesc b{.id = Id("partial")};
  b.samples = {
      SampleDesc{.id = Id("long"), .data = Pattern(100, 4), .frames = 10000},  // frames clamped
      SampleDesc{.id = Id("short"), .data = Pattern(100, 6), .size = 256},  // data ends early
      SampleDesc{.id = Id("open"), .data = Pattern(8, 1), .endKey = false},
  };
  b.size = 1024;
  SampleBankBase* bank = Load(b);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->GetCount(), 2u);  // the entry without its end key is not made
  EXPECT_TRUE(log.Contains("without its end key"));
  EXPECT_EQ(bank->GetSample(0)->GetFrameCount(), 50u);
  EXPECT_EQ(std::memcmp(bank->GetSample(1)->GetData(), Pattern(100, 6).data(), 100), 0);
}

TEST_F(SndSampleBank, ASubsetLoadTakesTheNamedSamplesOfTheCommonBankAndConvertsThem) {
  constexpr uint32_t kKept = 0x9303449Fu;  // one of the samples kept as 16-bit data
  const std::vector<uint8_t> one = Waveform::Bytes(Waveform::Sine(22050, 440, 220, 0.5f));
  const std::vector<uint8_t> two = Waveform::Bytes(Waveform::Sine(22050, 880, 100, 0.5f));
  const std::vector<uint8_t> three = Waveform::Bytes(Waveform::Noise(3, 60, 0.5f));
  BankDesc common{.id = Id("common")};
  common.samples = {
      SampleDesc{.id = Id("sub_one"), .data = one},
      SampleDesc{.id = Id("sub_two"), .data = two},  // not named by the level bank
      // An alias has a size but no data in the "data" chunk: the sample after it starts where
      // the one before it ended.
      SampleDesc{.id = Id("sub_two_alias"), .size = uint32_t(two.size()), .alias = Id("sub_two")},
      SampleDesc{.id = kKept, .data = three},
  };
  BankDesc level{.id = Id("level"), .externalData = true, .writeData = false};
  for (uint32_t id : {Id("sub_one"), Id("sub_two_alias"), kKept}) level.samples.push_back(SampleDesc{.id = id});
  SampleBankBase* external = Load(level);
  ASSERT_NE(external, nullptr);
  EXPECT_TRUE(external->HasExternalData());
  EXPECT_EQ(external->GetMemory().count, 0u);
  EXPECT_EQ(external->GetSample(0)->GetData(), nullptr);

  SampleBankBase* subset = LoadCommon({common}, external->GetId());
  ASSERT_NE(subset, nullptr);
  ASSERT_EQ(subset->GetCount(), 3u);
  const Snd::Sample* s1 = subset->GetSample(0);
  const Snd::Sample* alias = subset->GetSample(1);
  const Snd::Sample* kept = subset->GetSample(2);
  EXPECT_EQ(s1->GetId(), Id("sub_one"));
  EXPECT_TRUE(s1->IsPreConverted());
  EXPECT_EQ(s1->GetRate(), BXCoreAudioConverter::kOutputRate);
  EXPECT_EQ(s1->GetFrameCount(), s1->GetSize() / 4);
  EXPECT_EQ(s1->GetFrameCount(), BXCoreAudioConverter::OutputFrames(220, 22050));
  EXPECT_EQ(kept->GetId(), kKept);
  EXPECT_FALSE(kept->IsPreConverted());
  EXPECT_EQ(kept->GetFrameCount(), 60u);
  EXPECT_EQ(std::memcmp(kept->GetData(), three.data(), three.size()), 0);
  // The alias of the skipped sample carries that sample's data.
  EXPECT_EQ(alias->GetId(), Id("sub_two_alias"));
  EXPECT_TRUE(alias->IsPreConverted());
  EXPECT_EQ(alias->GetFrameCount(), BXCoreAudioConverter::OutputFrames(100, 22050));
  const float* converted = static_cast<const float*>(alias->GetData());
  EXPECT_NEAR(converted[10], std::sin(2 * M_PI * 880 * 10 / 44100.0) * 0.5, 0.01);

  // Lookups pass over the external-data bank unless asked.
  EXPECT_EQ(SampleBankBase::AllBanksFindSampleByHashID(Id("sub_one"), false), s1);
  EXPECT_EQ(SampleBankBase::AllBanksFindSampleByHashID(Id("sub_one"), true), external->GetSample(0));
  EXPECT_EQ(SampleBankBase::AllBanksFindSampleByHashID(Id("sub_two"), true), nullptr);
}

TEST_F(SndSampleBank, FrameCountsStayWithinTheData) {
  // An entry may claim more frames than its data holds: the count is cut to whole blocks of the
  // format times the frames each block decodes to.
  struct Case {
    const char* what;
    uint32_t format;
    uint32_t size;    // bytes of data
    uint32_t frames;  // claimed
    uint32_t expected;
  };
  const Case cases[] = {
      {"16-bit PCM, as claimed", 2, 256, 128, 128},
      {"16-bit PCM, claiming too many", 2, 256, 1000, 128},
      {"ADPCM 36-byte blocks of 64 frames, as claimed", 4, 72, 128, 128},
      {"IMA ADPCM, as claimed", 5, 72, 128, 128},
      {"IMA ADPCM, claiming too many", 5, 72, 129, 128},
      {"IMA ADPCM, a partial block counts nothing", 5, 100, 1000, 128},
      {"ADPCM 16-byte blocks of 28 frames", 1, 48, 84, 84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BankDesc b{.id = Id(c.what), .format = c.format};
    b.samples = {SampleDesc{.id = Id("s"), .data = Pattern(c.size, 3), .frames = c.frames}};
    SampleBankBase* bank = Load(b);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->GetSample(0)->GetFrameCount(), c.expected);
    Snd::EngineBase::DestroyAll();
  }
}

TEST_F(SndSampleBank, ASampleWithoutARateEndsAsSoonAsItStarts) {
  // A rate of 0 would never move a silent voice's position toward the sample's end: the voice
  // would hold its place among the playing voices for good.
  LogCapture log;
  BankDesc b{.id = Id("rateless")};
  b.samples = {SampleDesc{.id = Id("still"), .rate = 0, .data = Pattern(256, 3)},
               SampleDesc{.id = Id("copy"), .size = 256, .alias = Id("still")},
               SampleDesc{.id = Id("fine"), .data = Pattern(256, 4)}};
  SampleBankBase* bank = Load(b);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->GetSample(0)->GetFrameCount(), 0u);
  EXPECT_EQ(bank->GetSample(1)->GetFrameCount(), 0u);
  EXPECT_EQ(bank->GetSample(2)->GetFrameCount(), 128u);
  EXPECT_EQ(log.CountOf("1 of its samples have no rate"), 1);

  Snd::VoiceVirtualManager manager;
  Snd::VoiceVirtual voice(0, &manager, false);
  voice.Set3DMode(false);
  voice.SetSample(bank->GetSample(0));
  voice.Play(true);
  manager.Update(1.0f / 60.0f);
  EXPECT_EQ(voice.transport.GetPlayState(), Snd::SourceTransport::kStopped);
  EXPECT_FALSE(voice.IsActive());
}

TEST_F(SndSampleBank, LookupsFollowLoadOrder) {
  BankDesc a{.id = Id("a")};
  a.samples = {SampleDesc{.id = Id("shared"), .data = Pattern(64, 1)}};
  BankDesc b{.id = Id("b")};
  b.samples = {SampleDesc{.id = Id("only_b"), .data = Pattern(64, 2)},
               SampleDesc{.id = Id("shared"), .data = Pattern(64, 3)}};
  SampleBankBase* first = Load(a);
  SampleBankBase* second = Load(b);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(SampleBankBase::AllBanksFindSampleByHashID(Id("shared"), false), first->GetSample(0));
  EXPECT_EQ(SampleBankBase::AllBanksFindSampleByHashID(Id("only_b"), false), second->GetSample(0));
  SampleBankBase::DestroyAllBanks();
  EXPECT_EQ(SampleBankBase::AllBanksFindSampleByHashID(Id("shared"), true), nullptr);
}

TEST_F(SndSampleBank, WithoutSoundOutputBanksKeepNoData) {
  Snd::Engine::SetMixConfig(Snd::Engine::kMixNoOutput);
  BankDesc a{.id = Id("quiet")};
  a.samples = {SampleDesc{.id = Id("hush"), .data = Pattern(64, 1)}};
  SampleBankBase* bank = Load(a);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->GetSample(0)->GetData(), nullptr);
  EXPECT_EQ(bank->GetSample(0)->GetSize(), 64u);
  EXPECT_EQ(bank->GetMemory().count, 1u);
}

}  // namespace
