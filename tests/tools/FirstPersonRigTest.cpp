#include "tools/anim/FirstPersonRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VekMemChunk.h"
#include "tools/anim/AnimLevelItems.h"
#include "tools/chunk/ChunkWriter.h"

namespace {

// The tags of the top-level chunks of a writer's output, read by the chunk framing alone.
std::vector<std::string> TopLevelTags(const std::vector<uint8_t>& data) {
  std::vector<std::string> tags;
  size_t at = 0;
  while (at < data.size()) {
    VekMemChunk chunk(data.data() + at, data.size() - at);
    if (!chunk.IsValid()) break;
    const uint32_t id = chunk.GetId();
    tags.push_back({char(id), char(id >> 8), char(id >> 16), char(id >> 24)});
    at = vek::chunk::AlignUp(at + vek::chunk::kHeaderSize + chunk.GetSize());
  }
  return tags;
}

}  // namespace

// The level items of the first-person rig: a model level carries its skeleton and model, an
// animation resource its skin and bank; malformed items are refused with their form.
TEST(ToolsFirstPersonRig, LevelItemsWriteTheRigOrSayTheirForm) {
  struct Case {
    const char* item;
    AnimItemResult result;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {"fpmodel:hands:cyan", AnimItemResult::kWritten, {"skel", "modl"}},
      {"fpanimation:human_animation_fp", AnimItemResult::kWritten, {"zaf_", "zaa_"}},
      {"fpmodel:hands", AnimItemResult::kBad, {}},
      {"fpmodel::cyan", AnimItemResult::kBad, {}},
      {"fpanimation:", AnimItemResult::kBad, {}},
      {"fpanimation:a:b", AnimItemResult::kBad, {}},
  };
  for (const Case& c : cases) {
    ChunkWriter w;
    std::string error;
    EXPECT_EQ(WriteAnimationItem(w, c.item, &error), c.result) << c.item;
    EXPECT_EQ(TopLevelTags(w.Data()), c.tags) << c.item;
    EXPECT_EQ(error.empty(), c.result == AnimItemResult::kWritten) << c.item;
  }
  // The 59 animations name 35 distinct clips, each written once.
  const std::vector<std::string> names = FirstPersonClipNames();
  EXPECT_EQ(names.size(), 35u);
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
  }
}
