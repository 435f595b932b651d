// The state codecs: each one's bit count at both levels of detail and its round trip, strings
// cut and consumed whole, team and character references through the spawn manager's tables, and
// the quaternion's rebuilt w.

#include "net/game/NetCodecs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "net/game/NetGame.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"

namespace {

class NetCodecs_ : public ::testing::Test {
 protected:
  void SetUp() override {
    NetPacket::Init();
    NetPacket::Create();
    NetPacket::SetHiRes(false);
    NetCodecs::BeginNetLOD();
  }
  void TearDown() override {
    NetCodecs::BeginNetLOD();
    SpawnManager::Destroy();
    CommandPost::Destroy();
  }

  // Writes with the writer, then reads the group back from its start.
  static int Write(NetPktGroup& group, const std::function<void(NetPktGroup&)>& write) {
    group.BeginWrite();
    write(group);
    const int bits = group.GetBitCount();
    group.EndWrite();
    group.BeginRead();
    return bits;
  }
};
using NetGameCodecs = NetCodecs_;

// Each codec's bits at both levels, and its round trip: the reader takes back what was written
// (within one quantisation step at level 0, bit for bit at level 1) and stops exactly where the
// writer stopped, so that the field after it reads in step.
TEST_F(NetGameCodecs, EachCodecTakesItsBitsAtBothLevels) {
  const VekQuaternion q{0.0f, 0.7071f, 0.0f, 0.7071f};
  VekMatrix m;
  m.SetRotateY(0.5f);
  m.SetTranslation(VekVector3{12.5f, -3.0f, 400.0f});
  const VekVector3 v{1.0f, 2.0f, 3.0f};
  const VekVector3 u{0.6f, -0.48f, 0.64f};
  // The level-0 steps: 21 bits over 20480 (x, z) and over 2048 (y), 11 bits over 2 (axes).
  constexpr float kXZ = 20480.0f / float((1u << 21) - 1);
  constexpr float kY = 2048.0f / float((1u << 21) - 1);
  constexpr float kAxis = 2.0f / float((1u << 11) - 1);
  const auto near = [](const VekVector3& got, const VekVector3& sent, float xz, float y) {
    EXPECT_NEAR(got.x, sent.x, xz);
    EXPECT_NEAR(got.y, sent.y, y);
    EXPECT_NEAR(got.z, sent.z, xz);
  };
  struct Case {
    const char* name;
    std::function<void(NetPktGroup&)> write;
    int bits;     // netLOD 0
    int lodBits;  // netLOD 1
    // Reads the value back and compares; exact: level 1, where converter fields are raw.
    std::function<void(NetPktGroup&, bool exact)> readBack;
  };
  const Case cases[] = {
      {"string", [](NetPktGroup& g) { NetCodecs::WriteString(g, "abc"); }, 32, 32,
       [](NetPktGroup& g, bool) {
         char text[8];
         NetCodecs::ReadString(g, text, sizeof text);
         EXPECT_STREQ(text, "abc");
       }},
      {"team", [](NetPktGroup& g) { NetCodecs::WriteTeam(g, nullptr); }, 3, 3,
       [](NetPktGroup& g, bool) { EXPECT_EQ(NetCodecs::ReadTeam(g), nullptr); }},
      {"no character", [](NetPktGroup& g) { NetCodecs::WriteCharacter(g, nullptr); }, 2, 2,
       [](NetPktGroup& g, bool) { EXPECT_EQ(NetCodecs::ReadCharacter(g), nullptr); }},
      {"quaternion", [&](NetPktGroup& g) { NetCodecs::WriteQuaternion(g, q); }, 34, 97,
       [&](NetPktGroup& g, bool exact) {
         VekQuaternion got;
         NetCodecs::ReadQuaternion(g, got);
         const float step = exact ? 0.0f : kAxis;
         EXPECT_NEAR(got.x, q.x, step);
         EXPECT_NEAR(got.y, q.y, step);
         EXPECT_NEAR(got.z, q.z, step);
         EXPECT_NEAR(got.w, q.w, 2e-3f);  // rebuilt from the other three
       }},
      {"matrix", [&](NetPktGroup& g) { NetCodecs::WriteMatrix(g, m); }, 162, 384,
       [&](NetPktGroup& g, bool exact) {
         VekMatrix got;
         NetCodecs::ReadMatrix(g, got);
         for (int r = 0; r < 3; ++r) {
           for (int c = 0; c < 3; ++c) EXPECT_NEAR(got(r, c), m(r, c), exact ? 0.0f : kAxis);
         }
         near(got.GetTranslation(), m.GetTranslation(), exact ? 0.0f : kXZ, exact ? 0.0f : kY);
       }},
      {"position", [&](NetPktGroup& g) { NetCodecs::WritePositionVector(g, v); }, 63, 96,
       [&](NetPktGroup& g, bool exact) {
         VekVector3 got;
         NetCodecs::ReadPositionVector(g, got);
         near(got, v, exact ? 0.0f : kXZ, exact ? 0.0f : kY);
       }},
      {"unit", [&](NetPktGroup& g) { NetCodecs::WriteUnitVector(g, u); }, 33, 96,
       [&](NetPktGroup& g, bool exact) {
         VekVector3 got;
         NetCodecs::ReadUnitVector(g, got);
         near(got, u, exact ? 0.0f : kAxis, exact ? 0.0f : kAxis);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int level : {0, 1}) {
      SCOPED_TRACE(level);
      netLOD = level;
      NetPktGroup group;
      group.BeginWrite();
      c.write(group);
      EXPECT_EQ(group.GetBitCount(), level == 0 ? c.bits : c.lodBits);
      group.WriteBits(0x2A, 6);  // the next field
      group.EndWrite();
      group.BeginRead();
      c.readBack(group, level == 1);
      EXPECT_EQ(group.ReadBits(6), 0x2Au);
      EXPECT_FALSE(group.Failed());
      group.Free();
    }
  }
  netLOD = 0;
  // The LAN's raw mode sends every converter field whole.
  NetPacket::SetHiRes(true);
  NetPktGroup group;
  EXPECT_EQ(Write(group, [&](NetPktGroup& g) { NetCodecs::WritePositionVector(g, v); }), 96);
  group.Free();
}

TEST_F(NetGameCodecs, StringsAreCutAndConsumedWhole) {
  NetPktGroup group;
  // 300 characters: length 255 and 255 characters.
  const std::string longText(300, 'x');
  EXPECT_EQ(Write(group, [&](NetPktGroup& g) { NetCodecs::WriteString(g, longText.c_str()); }),
            2048);
  group.Free();

  // 20 characters into 16 bytes: 15 kept and terminated, all 20 consumed.
  Write(group, [](NetPktGroup& g) {
    NetCodecs::WriteString(g, "abcdefghijklmnopqrst");
    g.WriteBits(5, 3);  // what follows stays in step
  });
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  NetCodecs::ReadString(group, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "abcdefghijklmno");
  EXPECT_EQ(group.ReadBits(3), 5u);
  EXPECT_FALSE(group.Failed());
  group.Free();

  Write(group, [](NetPktGroup& g) { NetCodecs::WriteString(g, ""); });
  std::memset(buffer, '#', sizeof buffer);
  NetCodecs::ReadString(group, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  group.Free();

  // A truncated string reads zeros past the end and says so; nothing beyond the buffer.
  group.BeginWrite();
  group.WriteBits(200, 8);  // a length of 200 and no characters
  group.EndWrite();
  group.BeginRead();
  std::memset(buffer, '#', sizeof buffer);
  NetCodecs::ReadString(group, buffer, sizeof buffer);
  EXPECT_TRUE(group.Failed());
  EXPECT_EQ(buffer[15], '\0');
  group.Free();
}

TEST_F(NetGameCodecs, TeamsAndCharactersTravelAsTheirIndex) {
  SpawnManager::Create();
  SpawnManager& spawns = *SpawnManager::Instance();
  spawns.GetTeamPtr(1)->SetUnitCount(40);
  spawns.GetTeamPtr(2)->SetUnitCount(40);
  SpawnManager::InitialUpdate();  // a character per unit
  ASSERT_GE(spawns.GetCharacterCount(), 70);

  struct Case {
    int index;  // -1: none
    int bits;
  };
  const Case cases[] = {{-1, 2}, {0, 6}, {15, 6}, {16, 8}, {63, 8}, {64, 10}, {69, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Character* character = c.index < 0 ? nullptr : spawns.GetCharacter(c.index);
    NetPktGroup group;
    EXPECT_EQ(Write(group, [&](NetPktGroup& g) { NetCodecs::WriteCharacter(g, character); }),
              c.bits);
    EXPECT_EQ(NetCodecs::ReadCharacter(group), character);
    group.Free();
  }

  // Teams: an index reads back as the spawn manager's team; none and index 7 read as none.
  for (int index : {0, 2, 6}) {
    NetPktGroup group;
    Write(group, [&](NetPktGroup& g) { NetCodecs::WriteTeam(g, spawns.GetTeamPtr(index)); });
    EXPECT_EQ(NetCodecs::ReadTeam(group), spawns.GetTeamPtr(index));
    group.Free();
  }
  for (Team* team : {static_cast<Team*>(nullptr), spawns.GetTeamPtr(7)}) {
    NetPktGroup group;
    Write(group, [&](NetPktGroup& g) { NetCodecs::WriteTeam(g, team); });
    EXPECT_EQ(group.ReadBits(3), NetCodecs::kNoTeam);
    group.BeginRead();
    EXPECT_EQ(NetCodecs::ReadTeam(group), nullptr);
    group.Free();
  }

  // A character index beyond the table reads as none.
  NetPktGroup group;
  group.BeginWrite();
  group.WriteBits(3, 2);
  group.WriteBits(200, 8);
  group.EndWrite();
  group.BeginRead();
  EXPECT_EQ(NetCodecs::ReadCharacter(group), nullptr);
  group.Free();
}

TEST_F(NetGameCodecs, QuaternionsRebuildW) {
  struct Case {
    VekQuaternion sent;
    float w;
  };
  const Case cases[] = {
      {{0.0f, 0.7071f, 0.0f, 0.7071f}, 0.7071f},
      {{0.0f, 0.0f, 0.0f, -1.0f}, -1.0f},
      {{0.6f, 0.6f, 0.6f, 0.0f}, 0.0f},  // squares above 1: w is 0
  };
  for (const Case& c : cases) {
    NetPktGroup group;
    Write(group, [&](NetPktGroup& g) { NetCodecs::WriteQuaternion(g, c.sent); });
    VekQuaternion got;
    NetCodecs::ReadQuaternion(group, got);
    EXPECT_NEAR(got.x, c.sent.x, 1e-3f);
    EXPECT_NEAR(got.y, c.sent.y, 1e-3f);
    EXPECT_NEAR(got.z, c.sent.z, 1e-3f);
    EXPECT_NEAR(got.w, c.w, 2e-3f);
    group.Free();
  }
}

TEST_F(NetGameCodecs, MatricesAndVectorsRoundTripWithinTheirRanges) {
  VekMatrix m;
  m.SetRotateY(0.5f);
  m.SetTranslation(VekVector3{20000.0f, 5.0f, 0.0f});
  NetPktGroup group;
  Write(group, [&](NetPktGroup& g) { NetCodecs::WriteMatrix(g, m); });
  VekMatrix got;
  NetCodecs::ReadMatrix(group, got);
  EXPECT_FLOAT_EQ(got.GetTranslation().x, 10240.0f);  // the converter's limit
  EXPECT_NEAR(got.GetTranslation().y, 5.0f, 1e-3f);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got(r, c), m(r, c), 1e-3f);
    EXPECT_EQ(got(r, 3), 0.0f);
  }
  EXPECT_EQ(got(3, 3), 1.0f);
  group.Free();

  // Full precision: three raw floats, bit for bit.
  netLOD = 1;
  const VekVector3 p{1234.5678f, -0.001f, 3.0e-7f};
  Write(group, [&](NetPktGroup& g) { NetCodecs::WritePositionVector(g, p); });
  VekVector3 back;
  NetCodecs::ReadPositionVector(group, back);
  EXPECT_EQ(std::bit_cast<uint32_t>(back.x), std::bit_cast<uint32_t>(p.x));
  EXPECT_EQ(std::bit_cast<uint32_t>(back.y), std::bit_cast<uint32_t>(p.y));
  EXPECT_EQ(std::bit_cast<uint32_t>(back.z), std::bit_cast<uint32_t>(p.z));
  group.Free();
  netLOD = 0;

  // A direction that is not unit is clamped to -1..1 per component.
  Write(group, [](NetPktGroup& g) { NetCodecs::WriteUnitVector(g, VekVector3{3.0f, -0.5f, -2.0f}); });
  NetCodecs::ReadUnitVector(group, back);
  EXPECT_NEAR(back.x, 1.0f, 1e-3f);
  EXPECT_NEAR(back.y, -0.5f, 1e-3f);
  EXPECT_NEAR(back.z, -1.0f, 1e-3f);
  group.Free();
}

// Only level 1 is full precision: a header naming level 2 or 3 (never written) keeps the
// record's positions at their quantised 63 bits, as level 0 does; level 1 reads them raw.
TEST_F(NetGameCodecs, OnlyLevelOneIsFullPrecision) {
  constexpr uint32_t kMarker = 0xA5C3;
  for (int level : {0, 1, 2, 3}) {
    SCOPED_TRACE(level);
    NetPktGroup g;
    g.BeginWrite();
    g.WriteBits(0, 1);
    g.WriteBits(uint32_t(level), 2);
    netLOD = level == 1 ? 1 : 0;
    NetCodecs::WritePositionVector(g, VekVector3{100.0f, 5.0f, -20.0f});
    netLOD = 0;
    g.WriteBits(kMarker, 16);
    g.EndWrite();
    g.BeginRead();
    NetCodecs::BeginNetLOD();
    NetCodecs::ReadLodHeader(g, false);
    EXPECT_EQ(netLOD, level);
    VekVector3 v{0.0f, 0.0f, 0.0f};
    NetCodecs::ReadPositionVector(g, v);
    NetCodecs::EndNetLOD();
    EXPECT_EQ(g.ReadBits(16), kMarker);
    EXPECT_NEAR(v.x, 100.0f, 0.01f);
    EXPECT_FALSE(g.Failed());
  }
}

TEST_F(NetGameCodecs, SoldierLevelHeadersCarryOnlyChanges) {
  // Levels of consecutive soldier records in one update, the header bits each writes, and the
  // level the reader arrives at.
  struct Record {
    int level;
    std::vector<int> header;
  };
  struct Case {
    const char* name;
    bool fullState;
    std::vector<Record> records;
  };
  const Case cases[] = {
      // Two level-0 records each start with 1; the own soldier after them with 0 then 1 in 2
      // bits; a level-0 record after it with 0 then 0.
      {"update", false, {{0, {1}}, {0, {1}}, {1, {0, 1, 0}}, {1, {1}}, {0, {0, 0, 0}}}},
      // No level bits in a full state, and every record at level 0.
      {"full", true, {{0, {}}, {1, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetPktGroup g;
    g.BeginWrite();
    NetCodecs::BeginNetLOD();
    std::vector<int> levels;
    for (const Record& r : c.records) {
      const int before = g.GetBitCount();
      NetCodecs::WriteLodHeader(g, c.fullState ? 0 : r.level, c.fullState);
      levels.push_back(netLOD);
      EXPECT_EQ(g.GetBitCount() - before, int(r.header.size()));
      g.WriteBits(0x5, 3);  // the record's fields
      NetCodecs::EndNetLOD();
      EXPECT_EQ(netLOD, 0);
    }
    g.EndWrite();
    g.BeginRead();
    NetCodecs::BeginNetLOD();
    for (size_t i = 0; i < c.records.size(); ++i) {
      for (int bit : c.records[i].header) EXPECT_EQ(int(g.ReadBits(1)), bit);
      g.ReadBits(3);
    }
    g.BeginRead();
    for (size_t i = 0; i < c.records.size(); ++i) {
      SCOPED_TRACE(i);
      NetCodecs::ReadLodHeader(g, c.fullState);
      EXPECT_EQ(netLOD, levels[i]);
      EXPECT_EQ(g.ReadBits(3), 0x5u);
      NetCodecs::EndNetLOD();
    }
    EXPECT_FALSE(g.Failed());
  }
}

}  // namespace
