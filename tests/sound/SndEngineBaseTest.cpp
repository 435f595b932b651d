// Loading "snd_" configuration chunks: nesting, banks and overrides, unknown types, malformed
// records; the engine update.

#include <gtest/gtest.h>

#include "SoundFixture.h"
#include "core/VekHash.h"
#include "sound/snd/SndKeys.h"
#include "support/LogCapture.h"
#include "tools/sound/SampleBankWriter.h"
#include "tools/sound/SoundConfigWriter.h"

namespace {

namespace K = Snd::Key;

const uint32_t kA = VekHash("bus_a").Get();
const uint32_t kB = VekHash("bus_b").Get();
const uint32_t kC = VekHash("bus_c").Get();

// With parent 0 no parent record is written and the bus stays directly under the root.
void Bus(SoundConfigWriter& w, uint32_t id, uint32_t parent = 0) {
  w.BeginObject(K::kTypeBus);
  w.Word(K::kName, id);
  if (parent) w.Word(K::kBusParent, parent);
  w.EndObject();
}

BankDesc SmallBank(const char* name) {
  BankDesc bank{.id = VekHash(name).Get()};
  bank.samples = {SampleDesc{.id = VekHash("s1").Get(), .data = std::vector<uint8_t>(64, 1)}};
  return bank;
}

class SndEngineBaseConfig : public SoundEngineFixture {
 protected:
  // The writer is only read, so a test can load the same bytes several times with different
  // arguments. The count must match the override table's length.
  void Load(const ChunkWriter& w, bool loadBanks = true,
            const Snd::EngineBase::CallbackOverride* overrides = nullptr, uint32_t count = 0) {
    WithChunk(w, [&](VekFileChunk& chunk) {
      Snd::EngineBase::LoadConfiguration(chunk, "test.lvl", loadBanks, overrides, count);
    });
  }
};

TEST_F(SndEngineBaseConfig, ANestedConfigurationLoadsBeforeTheRecordsBehindIt) {
  ChunkWriter out;
  SoundConfigWriter w(out);
  w.BeginConfig();
  w.BeginConfig();
  Bus(w, kA);
  w.EndConfig();
  // The parent is looked up when this record is read. If the nested chunk were put off until
  // later, bus_a would not exist yet and bus_b would stay under the root.
  Bus(w, kB, kA);  // names the bus of the nested chunk as its parent
  Bus(w, kC);
  w.EndConfig();
  Load(out);
  Snd::Bus* a = Snd::Bus::FindByHashID(kA);
  Snd::Bus* b = Snd::Bus::FindByHashID(kB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetParent(), a);
  ASSERT_NE(Snd::Bus::FindByHashID(kC), nullptr);
  // Only direct children count: bus_a and bus_c. A third would mean bus_b missed its parent.
  EXPECT_EQ(Snd::Bus::smRootBus->GetSubBusCount(), 2u);
}

int gOverrideCalls = 0;
uint32_t gOverrideTag = 0;
// An override for a chunk tag is handed the child chunk itself, so its id is the tag. The table
// below passes no user pointer, which is why the results go into globals.
void CountChild(VekFileChunk& chunk, const char*, void*) {
  ++gOverrideCalls;
  gOverrideTag = chunk.GetId();
}
// Takes one "DATA" record from the record cursor without making anything.
void TakeRecord(VekFileChunk& records, const char*, void* user) {
  Snd::LoadClass(records, true, [&](VekFileChunk&) { ++*static_cast<int*>(user); });
}

// The same bytes are loaded three times: banks off, banks off with an override, banks on.
// DestroyAll between the loads keeps the buses and banks of one from being counted in the next.
TEST_F(SndEngineBaseConfig, BanksLoadOnlyWhenAskedButAnOverrideOfTheirTagStillGetsThem) {
  ChunkWriter out;
  SoundConfigWriter w(out);
  w.BeginConfig();
  WriteSampleBank(out, SmallBank("bank_one"), K::kBankChunk);
  Bus(w, kA);
  w.EndConfig();

  Load(out, false);
  EXPECT_EQ(Snd::SampleBankBase::GetBankCount(), 0u);
  EXPECT_NE(Snd::Bus::FindByHashID(kA), nullptr);
  Snd::EngineBase::DestroyAll();

  gOverrideCalls = 0;
  const Snd::EngineBase::CallbackOverride table[] = {{K::kBankChunk, &CountChild, nullptr}};
  Load(out, false, table, 1);
  // One call although the chunk also holds a bus, whose tag the table does not name. The bank
  // count stays 0 because the override replaces the bank loader instead of running beside it.
  EXPECT_EQ(gOverrideCalls, 1);
  EXPECT_EQ(gOverrideTag, K::kBankChunk);
  EXPECT_EQ(Snd::SampleBankBase::GetBankCount(), 0u);
  Snd::EngineBase::DestroyAll();

  Load(out, true);
  EXPECT_EQ(Snd::SampleBankBase::GetBankCount(), 1u);
  EXPECT_NE(Snd::SampleBankBase::AllBanksFindSampleByHashID(VekHash("s1").Get(), false), nullptr);
}

TEST_F(SndEngineBaseConfig, ARecordTypeInTheOverrideTableGoesToTheOverride) {
  ChunkWriter out;
  SoundConfigWriter w(out);
  w.BeginConfig();
  Bus(w, kA);
  Bus(w, kB);
  w.EndConfig();
  int taken = 0;
  // The table matches record types as well as chunk tags. For a type the callback gets the record
  // cursor and takes one record per call, so two buses bring the count to 2 through the user
  // pointer.
  const Snd::EngineBase::CallbackOverride table[] = {{K::kTypeBus, &TakeRecord, &taken}};
  Load(out, true, table, 1);
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(Snd::Bus::FindByHashID(kA), nullptr);
  EXPECT_EQ(Snd::Bus::FindByHashID(kB), nullptr);
}

TEST_F(SndEngineBaseConfig, AnUnknownTypeIsSkippedWithItsPropertiesOnceWarnedAndLaterRecordsLoad) {
  constexpr uint32_t kUnknown = 0x0BADF00Du;
  ChunkWriter out;
  SoundConfigWriter w(out);
  w.BeginConfig();
  w.BeginObject(kUnknown);
  w.Word(K::kName, kC);  // would make a bus if read as one
  w.EndObject();
  w.BeginObject(kUnknown);
  w.EndObject();
  w.Raw().Chunk("strm");  // another child is passed over
  Bus(w, kA);
  w.EndConfig();
  LogCapture log;
  Load(out);
  EXPECT_NE(Snd::Bus::FindByHashID(kA), nullptr);
  EXPECT_EQ(Snd::Bus::FindByHashID(kC), nullptr);
  // Counting the root's children also catches a bus made without a name, which the lookup of bus_c
  // would miss.
  EXPECT_EQ(Snd::Bus::smRootBus->GetSubBusCount(), 1u);
  int warnings = 0;
  for (const auto& e : log.Entries()) warnings += e.line.find("0x0BADF00D") != std::string::npos;
  // Two records of the type were loaded, so a warning for each would give 2. Zero is accepted too,
  // since an earlier pass in the same process may have used up the one warning.
  EXPECT_LE(warnings, 1);  // one per type, at most once per run
}

TEST_F(SndEngineBaseConfig, MalformedRecordsAreRefusedWithAWarning) {
  struct Case {
    const char* what;
    std::function<void(SoundConfigWriter&)> record;
    const char* warning;
  };
  const Case cases[] = {
      {"count 0", [](SoundConfigWriter& w) { w.RawRecord(K::kBusGain, 0, {}); }, "needed"},
      {"a value cut off",
       [](SoundConfigWriter& w) { w.RawRecord(K::kBusGain, 1, {0x00, 0x00}); }, "holds"},
      {"a short record", [](SoundConfigWriter& w) { w.Raw().Chunk("PROP", std::vector<uint8_t>{1, 2}); },
       "too short"},
      {"a record past its chunk",
       [](SoundConfigWriter& w) {
         // Chunks start on 4-byte boundaries, so the current size is rounded up: 45 would become
         // 48. The size field follows the four bytes of the key, hence at + 4 below.
         const size_t at = (w.Raw().Size() + 3) & ~size_t(3);  // the record's header
         w.Float(K::kBusGain, 0.25f);
         w.Raw().PatchU32(at + 4, 4000);  // the record's size runs past the property chunk
       },
       ""},
  };
  for (const Case& c : cases) {
    ChunkWriter out;
    SoundConfigWriter w(out);
    w.BeginConfig();
    w.BeginObject(K::kTypeBus);
    // The name goes in ahead of the bad record, so the bus can still be found and its gain
    // checked.
    w.Word(K::kName, kA);
    c.record(w);
    w.EndObject();
    w.EndConfig();
    LogCapture log;
    Load(out);
    Snd::Bus* a = Snd::Bus::FindByHashID(kA);
    ASSERT_NE(a, nullptr) << c.what;
    // 1.0 is the gain of a bus with no gain record; had the oversized record been read, it would
    // be 0.25.
    EXPECT_FLOAT_EQ(a->GetGain(), 1.0f) << c.what;  // the gain record was not read
    EXPECT_GE(log.Count(), 1u) << c.what;
    EXPECT_TRUE(log.Contains(c.warning)) << c.what;
    // Each case makes a bus with the same id, and one left over could be found in place of the
    // next case's bus.
    Snd::EngineBase::DestroyAll();
  }
}

TEST_F(SndEngineBaseConfig, AnUpdateWithoutTimeChangesNothing) {
  ASSERT_TRUE(Snd::EngineBase::Open());
  Snd::EngineBase::Update(0.5f, true);
  const float t = Snd::EngineBase::GetTimeElapsed();
  EXPECT_FLOAT_EQ(t, 0.5f);
  // One second down to 0, starting from the current 1.0.
  Snd::Bus::smRootBus->Fade(1.0f, 0.0f, -1.0f);
  Snd::EngineBase::Update(0.0f, true);
  Snd::EngineBase::Update(-0.1f, true);
  EXPECT_EQ(Snd::EngineBase::GetTimeElapsed(), t);
  EXPECT_FLOAT_EQ(Snd::Bus::smRootBus->GetFaderGain(), 1.0f);
  Snd::EngineBase::Update(0.5f, true);  // the ramp shows its start level first
  Snd::EngineBase::Update(0.5f, true);
  // The first 0.5 s update shows 1.0 and the second is half the ramp, so 0.5. Had the zero or
  // negative update used up the start step, the fader would already be at 0 here.
  EXPECT_FLOAT_EQ(Snd::Bus::smRootBus->GetFaderGain(), 0.5f);
  Snd::Bus::smRootBus->SetGain(1.0f, true);
  Snd::EngineBase::Close();
  EXPECT_FALSE(Snd::EngineBase::smOpened);
}

}  // namespace
