/*
 * Writes a small level in memory and walks the result chunk by chunk with VekMemChunk, checking
 * tags, sizes and values. Each ReadNextChild moves its parent on to the following child, so the
 * reads must keep the order in which the chunks were written. An ASSERT guards chunks whose
 * contents are read further on, since a wrong one would make the later checks meaningless.
 */
#include "tools/level/LevelWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/VekHash.h"
#include "core/VekMemChunk.h"

namespace {

using vek::chunk::MakeTag;

TEST(ToolsLevelWriter, WritesSubLevelsWorldsAndScriptsAsTheLoaderReadsThem) {
  LevelWriter w;
  w.BeginSubLevels();
  w.BeginSubLevel("conquest");
  w.BeginWorld("map", "terrain");
  w.Barrier("b", LevelWriter::Transform::At(1, 2, 3), 1, 2, 3, 9u);
  w.EndWorld();
  w.EndSubLevel();
  w.EndSubLevels();
  // Written after EndSubLevels, so the script becomes a sibling of the sub-level list, not a part
  // of it.
  w.Script("map_con", "x = 1");
  const std::vector<uint8_t>& bytes = w.Finish();

  VekMemChunk root(bytes.data(), bytes.size());
  ASSERT_EQ(root.GetId(), MakeTag("ucfb"));
  VekMemChunk subLevels = root.ReadNextChild();
  ASSERT_EQ(subLevels.GetId(), MakeTag("lvl_"));
  VekMemChunk conquest = subLevels.ReadNextChild();
  EXPECT_EQ(conquest.GetId(), VekHash("conquest").Get());  // a sub-level's tag is its name key
  VekMemChunk world = conquest.ReadNextChild();
  ASSERT_EQ(world.GetId(), MakeTag("wrld"));
  char text[32];
  VekMemChunk name = world.ReadNextChild();
  EXPECT_EQ(name.GetId(), MakeTag("NAME"));
  EXPECT_STREQ(name.ReadString(text, sizeof text), "map");
  EXPECT_EQ(world.ReadNextChild().GetId(), MakeTag("TNAM"));
  VekMemChunk barrier = world.ReadNextChild();
  ASSERT_EQ(barrier.GetId(), MakeTag("BARR"));
  VekMemChunk info = barrier.ReadNextChild();
  ASSERT_EQ(info.GetId(), MakeTag("INFO"));
  EXPECT_EQ(info.ReadNextChild().GetId(), MakeTag("NAME"));
  VekMemChunk xfrm = info.ReadNextChild();
  ASSERT_EQ(xfrm.GetSize(), 48u);  // twelve floats: three axes and the translation
  // Skips the three axes (9 floats, 36 bytes) to reach the translation given to At(1, 2, 3).
  for (int i = 0; i < 9; ++i) xfrm.ReadFloat();
  EXPECT_EQ(xfrm.ReadFloat(), 1.0f);
  EXPECT_EQ(xfrm.ReadFloat(), 2.0f);
  EXPECT_EQ(xfrm.ReadFloat(), 3.0f);
  EXPECT_EQ(info.ReadNextChild().GetSize(), 12u);  // SIZE: three floats
  VekMemChunk flag = info.ReadNextChild();
  EXPECT_EQ(flag.GetId(), MakeTag("FLAG"));
  EXPECT_EQ(flag.Read32(), 9u);

  VekMemChunk script = root.ReadNextChild();
  ASSERT_EQ(script.GetId(), MakeTag("scr_"));
  VekMemChunk scriptName = script.ReadNextChild();
  EXPECT_STREQ(scriptName.ReadString(text, sizeof text), "map_con");
  EXPECT_EQ(script.ReadNextChild().GetId(), MakeTag("INFO"));
  VekMemChunk body = script.ReadNextChild();
  ASSERT_EQ(body.GetId(), MakeTag("BODY"));
  ASSERT_EQ(body.GetSize(), 6u);  // the source as text and one spare byte
  // Compares the 5 characters of the source alone; the sixth byte counts towards the size, but its
  // value is left open.
  EXPECT_EQ(std::memcmp(body.GetData().data(), "x = 1", 5), 0);
  EXPECT_FALSE(root.HasNextChild());
}

}  // namespace
