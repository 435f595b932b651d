/*
 * Loads movie property records from config chunks built in memory and checks what the loader
 * keeps, what it warns about and which segment each record then chooses. A test passes a lambda to
 * the fixture's loader, then looks records up by name hash in a list shared by the whole program,
 * which is emptied after each test. Weighted choices are made repeatable by setting the shared
 * random generator to a state worked backwards from the wanted draw.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/VekHash.h"
#include "support/ConfigChunkFile.h"
#include "support/LogCapture.h"
#include "tools/movie/MovieConfigWriter.h"
#include "ui/VuvMovie.h"

namespace {

using Props = VuvMovie::Properties;
using W = MovieConfigWriter;

// A generator state whose next float draw is exactly fraction / 2^23: the draw is the high
// halves of two steps (second over first), shifted right by 9.
uint32_t SeedForDraw(uint32_t fraction) {
  // Unsigned arithmetic wraps at 2^32, which is the modulus all the steps below rely on.
  constexpr uint32_t a = VekRandom::kMultiplier, c = VekRandom::kIncrement;
  uint32_t inverse = a;
  // Newton's iteration for the inverse of an odd multiplier: an odd number is its own inverse
  // modulo 8, and each pass doubles the correct low bits (3, 6, 12, 24, 48), so 32 are reached.
  for (int i = 0; i < 5; ++i) inverse *= 2 - a * inverse;
  // The two halves form high2 << 16 | high1, and the shift by 9 drops the low 9 bits of high1. For
  // 0x600001, high2 is 0xC000 and high1 starts at 0x200, with 512 values that all give the same
  // draw.
  const uint32_t high2 = fraction >> 7;
  const uint32_t high1From = (fraction & 0x7F) << 9;
  for (uint32_t high1 = high1From; high1 < high1From + 512; ++high1) {
    for (uint32_t low = 0; low < 0x10000; ++low) {
      const uint32_t s1 = high1 << 16 | low;
      // s1 is the state after the first step; undoing that step gives the state to set before the
      // draw.
      if ((s1 * a + c) >> 16 == high2) return (s1 - c) * inverse;
    }
  }
  ADD_FAILURE() << "no state draws " << fraction;
  return 0;
}

class MovieProperties : public ::testing::Test {
 protected:
  // Records left in the static list would break the next test's count, and the lookup returns the
  // oldest of a name.
  void TearDown() override { Props::DestroyAll(); }
  // Loads the "mcfg" chunk that build writes.
  void Load(const std::function<void(W&)>& build) {
    ChunkWriter w;
    W m(w);
    m.Begin();
    build(m);
    m.End();
    ReadSavedChunk(w, [](VekFileChunk& c) { Props::Load(c, false); });
  }
  static uint32_t H(const char* s) { return VekHash(s).Get(); }
};

TEST_F(MovieProperties, RecordsReadInOrderWithTheirFieldsAndWarnings) {
  LogCapture log;
  Load([](W& m) {
    m.BeginRecord("first");
    m.Word(W::kName, H("twin"));
    m.Word(W::kMovie, H("shell_movie"));
    m.Float(W::kFadeInTime, 1.0f);
    m.Float(W::kFadeOutTime, 0.5f, 2);  // wrong count: warned, one value read all the same
    m.Word(W::kPlayInSequence, 1);
    m.Raw(0x12345678, 1, {7});  // unknown key
    // Repeat counts are written as floats and cut towards zero, so 2.9 gives 2. The last entry
    // carries only two arguments, yet it still becomes a segment.
    m.Segments({{"a", 1.0f, -1.0f}, {"b", 3.0f, 2.9f}, {"c", 0.0f, 0.0f, 2}});
    m.EndRecord();
    m.BeginRecord("second");
    m.Word(W::kName, H("twin"));
    // Nonzero, yet the flag is expected to stay clear.
    m.Word(W::kPlayInSequence, uint32_t(-4));
    m.EndRecord();
  });
  ASSERT_EQ(Props::GetList().size(), 2u);
  Props* first = Props::FindByHashID(H("twin"));
  ASSERT_EQ(first, Props::GetList()[0].get());  // the oldest of two with the same name
  EXPECT_EQ(first->GetMovie(), H("shell_movie"));
  EXPECT_EQ(first->GetFadeInTime(), 1.0f);
  EXPECT_EQ(first->GetFadeOutTime(), 0.5f);
  EXPECT_EQ(first->GetFlags(), Props::kPlayInSequence);
  EXPECT_EQ(Props::GetList()[1]->GetFlags(), 0);
  const auto& s = first->GetSegments();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].repeatCount, -1);
  EXPECT_EQ(s[1].repeatCount, 2);
  // Weights 1, 3, 0: thresholds 1, 0.75, 0.
  EXPECT_FLOAT_EQ(s[0].threshold, 1.0f);
  EXPECT_FLOAT_EQ(s[1].threshold, 0.75f);
  EXPECT_FLOAT_EQ(s[2].threshold, 0.0f);
  EXPECT_TRUE(log.Contains("2 args read, FadeOutTime expected 1 args"));
  EXPECT_TRUE(log.Contains("2 args read, Segment expected 3 args"));
  EXPECT_TRUE(log.Contains("Unknown chunk 0x12345678"));
  EXPECT_EQ(Props::FindByHashID(H("nobody")), nullptr);
}

TEST_F(MovieProperties, InheritBeforeSegmentListKeepsItsOwnAfterItTakesTheInherited) {
  LogCapture log;
  Load([](W& m) {
    m.BeginRecord("base");
    m.Word(W::kName, H("base"));
    m.Word(W::kMovie, H("film"));
    m.Float(W::kFadeInTime, 2.0f);
    m.Word(W::kPlayInSequence, 1);
    m.Segments({{"x", 1.0f, 0.0f}, {"y", 1.0f, 0.0f}});
    m.EndRecord();
    m.BeginRecord("before");
    m.Word(W::kName, H("before"));
    m.Word(W::kInherit, H("base"));
    m.Segments({{"own", 1.0f, 0.0f}});
    m.EndRecord();
    m.BeginRecord("after");
    m.Word(W::kName, H("after"));
    m.Segments({{"own", 1.0f, 0.0f}});
    m.Word(W::kInherit, H("base"));
    // A failed lookup warns and leaves the list already taken from "base" in place.
    m.Word(W::kInherit, H("missing"));
    m.EndRecord();
  });
  Props* base = Props::FindByHashID(H("base"));
  Props* before = Props::FindByHashID(H("before"));
  Props* after = Props::FindByHashID(H("after"));
  ASSERT_TRUE(base && before && after);
  EXPECT_EQ(before->GetSegments().size(), 1u);
  EXPECT_EQ(before->GetFadeInTime(), 2.0f);
  EXPECT_EQ(before->GetMovie(), H("film"));
  EXPECT_EQ(before->GetFlags(), 0);  // the flags are not inherited
  EXPECT_EQ(&after->GetSegments(), &base->GetSegments());  // shared, not copied
  EXPECT_TRUE(log.Contains("Unable to inherit from movie property 0x" + [] {
    char t[16];
    std::snprintf(t, sizeof t, "%08x", H("missing"));
    return std::string(t);
  }()));
  // The choice walks the shared list but is remembered by the inheriting record: the base's
  // sequence still starts at its first segment.
  const VuvMovie::SegmentInfo* chosen = after->GetSegmentInfo();
  ASSERT_NE(chosen, nullptr);
  // Without the sequence flag the choice is a random draw, so either segment is right.
  EXPECT_TRUE(chosen == &base->GetSegments()[0] || chosen == &base->GetSegments()[1]);
  EXPECT_EQ(base->GetSegmentInfo()->segment, H("x"));
  EXPECT_EQ(base->GetSegmentInfo()->segment, H("y"));
}

TEST_F(MovieProperties, ChoicesBySequenceAndByWeight) {
  Load([](W& m) {
    m.BeginRecord("seq");
    m.Word(W::kName, H("seq"));
    m.Word(W::kPlayInSequence, 1);
    m.Segments({{"1"}, {"2"}, {"3"}});
    m.EndRecord();
    m.BeginRecord("weighted");
    m.Word(W::kName, H("weighted"));
    m.Segments({{"light", 1.0f}, {"heavy", 3.0f}});
    m.EndRecord();
    m.BeginRecord("empty");
    m.Word(W::kName, H("empty"));
    m.EndRecord();
  });
  Props* seq = Props::FindByHashID(H("seq"));
  // Five calls over three segments show the sequence wrapping to its start.
  const uint32_t expected[] = {H("1"), H("2"), H("3"), H("1"), H("2")};
  for (uint32_t e : expected) EXPECT_EQ(seq->GetSegmentInfo()->segment, e);

  // The weights 1 and 3 give thresholds 4/4 and 3/4; 0x600000 / 2^23 is exactly 0.75, so the
  // middle cases sit on either side of the boundary.
  Props* weighted = Props::FindByHashID(H("weighted"));
  struct Case {
    uint32_t fraction;  // the draw is fraction / 2^23
    const char* chosen;
  };
  // The last segment whose threshold is at least r: "heavy" (0.75) up to 0.75, "light" above.
  const Case cases[] = {{0, "heavy"}, {0x600000, "heavy"}, {0x600001, "light"}, {0x7FFFFF, "light"}};
  for (const Case& c : cases) {
    // Set before every choice, since a draw moves the shared state on.
    Props::sRandom.SetState(SeedForDraw(c.fraction));
    EXPECT_EQ(weighted->GetSegmentInfo()->segment, H(c.chosen)) << c.fraction;
  }
  EXPECT_EQ(Props::FindByHashID(H("empty"))->GetSegmentInfo(), nullptr);
}

}  // namespace
