/*
 * Pins the exact contents of level-of-detail records, both those built from render models and the
 * shared named ones. Each test is a table pairing a record with its expected fields, and a single
 * helper compares them row by row. The models carry just a vertex count and a transparency flag,
 * which is enough to tell the expected costs and flags apart.
 */
#include "entity/LodData.h"

#include <gtest/gtest.h>

#include "render/VuvModel.h"

namespace {

struct Expected {
  int32_t costs[4];
  // In the ModelLodData rows bit i stands for level i: levels 0 and 2 give 1 + 4 = 5. The low
  // model sets no bit, so alone it leaves 0.
  uint32_t mask;
  int32_t lodClass;
  // In the ModelLodData rows a low model accounts for 3 and a transparent model for 4 more, hence
  // 7 with both.
  uint8_t flags;
  float distance;
};

void ExpectRecord(const VuvLodData& d, const Expected& e) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.costs[i], e.costs[i]) << "level " << i;
  EXPECT_EQ(d.mask, e.mask);
  EXPECT_EQ(d.lodClass, e.lodClass);
  EXPECT_EQ(d.flags, e.flags);
  EXPECT_EQ(d.distance, e.distance);
}

VuvModel Model(int vertices, bool transparent = false) {
  VuvModel::Info info;
  info.vertexCount = vertices;
  info.transparent = transparent;
  return VuvModel(info);
}

TEST(EntityLodData, Constructors) {
  const VuvModel high = Model(1200), mid = Model(500), far = Model(90, true), low = Model(30);
  const VuvModel lowGlass = Model(30, true);
  struct Case {
    const char* what;
    VuvLodData record;
    Expected expected;
  };
  const Case cases[] = {
      {"NoLodData", NoLodData(), {{-1, -1, -1, -1}, 0, -1, 0, 1000.0f}},
      {"OrdnanceLodData", OrdnanceLodData(), {{-1, -1, 10, 0}, 4, -1, 1, 1000.0f}},
      {"SoldierLodData with low", SoldierLodData(&high, &low),
       {{1200, -1, 30, 30}, 5, 0, 1, 1000.0f}},
      {"SoldierLodData without low", SoldierLodData(&high, nullptr),
       {{1200, -1, 8, 0}, 5, 0, 0, 1000.0f}},
      {"ModelLodData all", ModelLodData(1, &high, &mid, &far, &low),
       {{1200, 500, 90, 30}, 7, 1, 7, 1000.0f}},
      {"ModelLodData levels 0 and 2", ModelLodData(4, &high, nullptr, &mid, nullptr),
       {{1200, 0, 500, 0}, 5, 4, 0, 1000.0f}},
      {"ModelLodData only low", ModelLodData(1, nullptr, nullptr, nullptr, &low),
       {{0, 0, 0, 30}, 0, 1, 3, 1000.0f}},
      {"ModelLodData transparent low only", ModelLodData(1, &high, nullptr, nullptr, &lowGlass),
       {{1200, 0, 0, 30}, 1, 1, 7, 1000.0f}},
  };
  for (const Case& c : cases) {
    // Failures are reported inside the shared helper, so the trace is what names the row.
    SCOPED_TRACE(c.what);
    ExpectRecord(c.record, c.expected);
  }
}

TEST(EntityLodData, StaticRecords) {
  struct Case {
    const char* what;
    // A reference, so the check reads the shared record itself.
    const VuvLodData& record;
    Expected expected;
  };
  const Case cases[] = {
      {"smallEffectLodData", smallEffectLodData, {{1, 1, 1, 0}, 1, 2, 0, 50.0f}},
      {"mediumEffectLodData", mediumEffectLodData, {{1, 1, 1, 0}, 1, 2, 0, 150.0f}},
      {"largeEffectLodData", largeEffectLodData, {{1, 1, 1, 0}, 1, 2, 1, 500.0f}},
      {"ordnanceloddata", ordnanceloddata, {{-1, -1, 10, 0}, 4, -1, 1, 1000.0f}},
      {"noloddata", noloddata, {{-1, -1, -1, -1}, 0, -1, 0, 1000.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRecord(c.record, c.expected);
  }
}

}  // namespace
