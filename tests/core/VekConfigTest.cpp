#include "core/VekConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekFile.h"
#include "core/VekHash.h"
#include "support/LogCapture.h"
#include "support/TempFile.h"

namespace {

constexpr uint32_t kEmpty = VekHash("Empty");
constexpr uint32_t kColor = VekHash("Color");
constexpr uint32_t kTexture = VekHash("Texture");
constexpr uint32_t kObject = VekHash("SkyObject");
constexpr uint32_t kInner = VekHash("Inner");
constexpr uint32_t kSize = VekHash("Size");
constexpr uint32_t kLast = VekHash("Last");
constexpr uint32_t kGood = VekHash("Good");

// A configuration written to a file and opened at its top chunk.
class ConfigFile {
 public:
  explicit ConfigFile(const ChunkWriter& w) {
    EXPECT_TRUE(w.Save(mTmp.Path()));
    EXPECT_TRUE(mFile.Open(mTmp.c_str()));
    mTop = VekFileChunk(&mFile);
  }
  VekFileChunk* Top() { return &mTop; }

 private:
  TempFile mTmp;
  VekFile mFile;
  VekFileChunk mTop;
};

// Reads a scope into text: "key:values" per item, scopes in brackets.
std::string ReadScope(VekConfig& config, bool enterScopes = true) {
  std::string out;
  while (config.ReadNextItem()) {
    uint32_t key = config.GetKey();
    if (key == kObject || key == kInner) {
      out += key == kObject ? "object" : "inner";
      if (config.GetCount() > 0) out += std::string(":") + config.GetString(0);
      if (enterScopes) {
        VekConfig body = config.ReadNextScope();
        out += '[';
        out += ReadScope(body);
        out += ']';
      }
    } else if (key == kTexture) {
      out += "texture:" + std::to_string(config.GetFloat(0)) + "," + config.GetString(1);
    } else {
      out += std::to_string(config.GetCount()) + "x" + std::to_string(config.GetFloat(0));
    }
    out += " ";
  }
  return out;
}

TEST(CoreConfig, ReadsItemsAndNestedScopes) {
  ChunkWriter w;
  w.BeginConfig("sky_", "sky");                    // the header child "NAME": never an item
  size_t empty = w.Item(kEmpty, {});               // no values, no strings
  w.Item(kColor, {255.0f, 128.0f, 0.0f});
  size_t texture = w.Item(kTexture, {1.5f, "abc"}); // a float and a string
  w.BeginScope(kObject, {"dome"});                 // a scope item with a string value
  w.Item(kSize, {2.0f});                           //   its body's items
  w.BeginScope(kInner);                            //   a nested scope
  w.Item(kSize, {3.0f});
  w.EndScope();
  w.EndScope();
  w.Item(kLast, {7.0f});
  w.EndConfig();

  // The layout: count 0 and string size 0 make 9 data bytes; a string value is its offset
  // from the first value.
  const std::vector<uint8_t>& bytes = w.Data();
  EXPECT_EQ(bytes[empty + 4], 9u);
  const std::vector<uint8_t> textureData = {
      uint8_t(kTexture), uint8_t(kTexture >> 8), uint8_t(kTexture >> 16), uint8_t(kTexture >> 24),
      2,                       // count
      0x00, 0x00, 0xC0, 0x3F,  // 1.5
      8, 0, 0, 0,              // the string at offset 8: right after the two values
      4, 0, 0, 0,              // string area size
      'a', 'b', 'c', 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(texture) + 8,
                                 bytes.begin() + long(texture) + 8 + long(textureData.size())),
            textureData);

  ConfigFile file(w);
  LogCapture log;
  VekConfig config(file.Top());
  EXPECT_EQ(ReadScope(config),
            "0x0.000000 3x255.000000 texture:1.500000,abc object:dome[1x2.000000 "
            "inner[1x3.000000 ] ] 1x7.000000 ");
  EXPECT_EQ(log.Count(), 0u);
}

TEST(CoreConfig, TheTopLevelHeaderChildIsNeverAnItem) {
  ChunkWriter w;
  w.Begin("cfg_");
  w.Item(kColor, {1.0f});  // first child: taken as the header, even though it is an item
  w.Item(kGood, {2.0f});
  w.End();
  ConfigFile file(w);
  VekConfig config(file.Top());
  EXPECT_EQ(ReadScope(config), "1x2.000000 ");
}

TEST(CoreConfig, AnUnenteredScopeBodyIsSkipped) {
  ChunkWriter w;
  w.BeginConfig("sky_", "sky");
  w.BeginScope(kObject, {"dome"});
  w.Item(kSize, {2.0f});
  w.Item(kSize, {4.0f});
  w.EndScope();
  w.Item(kLast, {7.0f});
  w.EndConfig();
  ConfigFile file(w);
  LogCapture log;
  VekConfig config(file.Top());
  // The body is taken as one item: here a malformed one, refused.
  EXPECT_EQ(ReadScope(config, false), "object:dome 1x7.000000 ");
  EXPECT_TRUE(log.Contains("13 values do not fit")) << (log.Count() ? log.Entries()[0].line : "no warning");
}

TEST(CoreConfig, AMissingScopeBodyGivesNoItems) {
  ChunkWriter w;
  w.BeginConfig("sky_", "sky");
  w.Item(kObject, {});  // a scope item at the end: its body is absent
  w.EndConfig();
  ConfigFile file(w);
  LogCapture log;
  VekConfig config(file.Top());
  ASSERT_TRUE(config.ReadNextItem());
  VekConfig body = config.ReadNextScope();
  EXPECT_FALSE(body.ReadNextItem());
  EXPECT_TRUE(log.Contains("scope body missing"));
  EXPECT_FALSE(config.ReadNextItem());
}

// Each malformed item is followed by a good one: the bad item is refused with a warning,
// the walk goes on.
TEST(CoreConfig, MalformedItemsAreSkippedWithAWarning) {
  struct Case {
    const char* name;
    void (*build)(ChunkWriter&);
    const char* warning;
  };
  const Case cases[] = {
      {"item shorter than its key",
       [](ChunkWriter& w) { w.Chunk("DATA", std::vector<uint8_t>{1, 2, 3}); },
       "0 values do not fit its 3 bytes"},
      {"count 255 in a 9-byte item",
       [](ChunkWriter& w) { w.PatchU8(w.Item(kColor, {}) + 8 + 4, 255); },
       "255 values do not fit its 9 bytes"},
      {"count one above the values written",
       [](ChunkWriter& w) { w.PatchU8(w.Item(kColor, {1.0f, 2.0f}) + 8 + 4, 3); },
       "3 values do not fit its 17 bytes"},
      {"string area past the item",
       [](ChunkWriter& w) { w.PatchU32(w.Item(kColor, {"abc"}) + 8 + 9, 1000); },
       "string area of 1000 bytes runs past"},
      {"string area of 0xFFFFFFFF",
       [](ChunkWriter& w) { w.PatchU32(w.Item(kColor, {"abc"}) + 8 + 9, 0xFFFFFFFFu); },
       "string area of 4294967295 bytes runs past"},
      {"item larger than the item buffer",
       [](ChunkWriter& w) {
         std::vector<ChunkWriter::Value> values(255, 1.0f);
         values.back() = std::string(1100, 'x');
         w.Item(kColor, values);
       },
       "exceed the 2048-byte buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkWriter w;
    w.BeginConfig("cfg_", "bad");
    c.build(w);
    w.Item(kGood, {1.0f});
    w.EndConfig();
    ConfigFile file(w);
    LogCapture log;
    VekConfig config(file.Top());
    ASSERT_TRUE(config.ReadNextItem());
    EXPECT_EQ(config.GetKey(), kGood);
    EXPECT_EQ(config.GetFloat(0), 1.0f);
    EXPECT_FALSE(config.ReadNextItem());
    EXPECT_TRUE(log.Contains(c.warning)) << (log.Count() ? log.Entries()[0].line : "no warning");
  }
}

TEST(CoreConfig, ValuesAndStringsAreCheckedOnAccess) {
  ChunkWriter w;
  w.BeginConfig("cfg_", "values");
  size_t item = w.Item(kTexture, {"ab", 2.5f, "cd"});
  w.EndConfig();
  // The item's data: key (4), count (1), values (12), string size (4), then "ab\0cd\0" from
  // data offset 21: the last byte, "cd"'s terminator, is at 26.
  w.PatchU8(item + 8 + 26, 'x');
  ConfigFile file(w);
  LogCapture log;
  VekConfig config(file.Top());
  ASSERT_TRUE(config.ReadNextItem());
  EXPECT_EQ(config.GetCount(), 3u);
  EXPECT_STREQ(config.GetString(0), "ab");
  EXPECT_EQ(config.GetFloat(1), 2.5f);
  EXPECT_EQ(config.GetFloat(3), 0.0f);      // past the count
  EXPECT_EQ(config.GetString(1), nullptr);  // 2.5 is no offset into the string area
  EXPECT_TRUE(log.Contains("value 1 is no string offset"));
  EXPECT_EQ(config.GetString(2), nullptr);
  EXPECT_TRUE(log.Contains("string 2 has no terminator"));
  EXPECT_EQ(config.GetString(7), nullptr);
}

}  // namespace
