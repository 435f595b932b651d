#include "app/LoadUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "LevelFixture.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "core/VekFile.h"
#include "core/VekHash.h"
#include "support/LogCapture.h"

namespace {

using level_test::Calls;
using level_test::DataFolder;
using level_test::Recorder;
using level_test::Text;
using level_test::Texts;
using vek::chunk::MakeTag;
using Strings = std::vector<std::string>;

std::vector<LoadUtil::ChunkReader> TestReaders() {
  return {Recorder("tex_"), Recorder("skel"), Recorder("modl"), Recorder("gmod"),
          Recorder("entc"), Recorder("fx__"), Recorder("snd_"), Recorder("scr_"),
          Recorder("mcfg"), {0x464C4E54u, &level_test::Record}};
}

TEST(AppLevel, DispatchesTopLevelChunksInFileOrder) {
  DataFolder data(TestReaders());
  LevelWriter w;
  w.Chunk("tex_", Text("texture"));    // a texture
  w.Chunk("emo_", Text("emotes"));     // skipped by every table
  w.Chunk("skel", Text("skeleton"));
  w.Chunk("modl", Text("model"));
  w.Chunk(0x464C4E54u, Text("shader word"));  // a tag given as a word
  w.Chunk("zzzz", Text("unknown"));    // no reader: skipped silently
  w.Chunk("gmod", Text("game model"));
  w.Chunk("entc", Text("class"));
  w.Script("level_script", "x = 1");
  w.Chunk("fx__", Text("effect"));
  w.Chunk("snd_", Text("sound"));
  w.Chunk("mcfg", Text("movies"));
  data.Write("data/_lvl_pc/order.lvl", w);

  LogCapture log;
  EXPECT_TRUE(LoadUtil::ReadDataFile("order.lvl"));
  EXPECT_EQ(Texts(), (Strings{"texture", "skeleton", "model", "shader word", "game model", "class",
                              "level_script", "effect", "sound", "movies"}));
  for (const level_test::Call& c : Calls()) EXPECT_TRUE(c.trusted);  // the game's own file
  EXPECT_EQ(Calls()[3].tag, 0x464C4E54u);
  EXPECT_EQ(log.Count(), 0u);
}

TEST(AppLevel, DefaultTableHasOneReaderPerKindAndSkipsTheRest) {
  const char* const kinds[] = {"tex_", "skel", "modl", "SHDR", "PATH", "gmod", "coll", "prim",
                               "entc", "wpnc", "ordc", "expc", "wrld", "zaf_", "zaa_", "tern",
                               "sky_", "prp_", "fx__", "font", "Locl", "mcfg", "plan", "bnd_",
                               "snd_", "tsr_", "mus_", "ffx_", "scr_", "BIN_"};
  std::vector<uint32_t> expected;
  for (const char* k : kinds) {
    uint32_t tag = 0;
    std::memcpy(&tag, k, 4);  // little-endian: the first character lowest
    expected.push_back(tag);
  }
  expected.push_back(0x464C4E54u);
  expected.push_back(0x5E262256u);
  std::vector<uint32_t> table;
  for (const LoadUtil::ChunkReader& row : LoadUtil::DefaultReaders()) {
    EXPECT_NE(row.read, nullptr);
    table.push_back(row.tag);
  }
  std::sort(expected.begin(), expected.end());
  std::sort(table.begin(), table.end());
  EXPECT_EQ(table, expected);  // no "lvl_" (read by the loader), no "emo_", no 0x5BB97F21
}

// A file with top-level chunks around two sub-levels, the first holding a nested one:
//   tex_ "A", lvl_ { abc: tex_ "B", lvl_ { inner: tex_ "C" }; def: tex_ "D" }, tex_ "E"
void WriteSubLevelFile(DataFolder& data, const std::string& path) {
  LevelWriter w;
  w.Chunk("tex_", Text("A"));
  w.BeginSubLevels();
  w.BeginSubLevel("abc");
  w.Chunk("tex_", Text("B"));
  w.BeginSubLevels();
  w.BeginSubLevel("inner");
  w.Chunk("tex_", Text("C"));
  w.EndSubLevel();
  w.EndSubLevels();
  w.EndSubLevel();
  w.BeginSubLevel("def");
  w.Chunk("modl", Text("D"));
  w.EndSubLevel();
  w.EndSubLevels();
  w.Chunk("tex_", Text("E"));
  data.Write(path, w);
}

TEST(AppLevel, SubLevelsBySemicolonNameByArgumentAndTheCountRule) {
  DataFolder data(TestReaders());
  // Written in other case than asked for: found through the case-insensitive lookup.
  WriteSubLevelFile(data, "Data/_LVL_PC/Mission.LVL");

  const uint32_t abc = VekHash("abc").Get(), def = VekHash("def").Get();
  const uint32_t nope = VekHash("nope").Get();
  const uint32_t texOnly[] = {MakeTag("tex_")};
  const uint32_t texAndSub[] = {MakeTag("tex_"), MakeTag("lvl_")};
  struct Case {
    const char* name;
    std::vector<uint32_t> subLevels;
    const uint32_t* tags;
    uint32_t tagCount;
    LoadUtil::ReadResult result;
    Strings read;
  };
  const LoadUtil::ReadResult kRead = LoadUtil::ReadResult::kRead;
  const LoadUtil::ReadResult kMissing = LoadUtil::ReadResult::kSubLevelMissing;
  const Case cases[] = {
      {"MISSION.lvl", {}, nullptr, 0, kRead, {"A", "B", "C", "D", "E"}},
      // The name's sub-level; its nested sub-level is read with it.
      {"MISSION.lvl;abc", {}, nullptr, 0, kRead, {"A", "B", "C", "E"}},
      {"MISSION.lvl;def", {}, nullptr, 0, kRead, {"A", "D", "E"}},
      // The caller's filter wins over the name's.
      {"MISSION.lvl;abc", {def}, nullptr, 0, kRead, {"A", "D", "E"}},
      {"mission.lvl", {abc, def}, nullptr, 0, kRead, {"A", "B", "C", "D", "E"}},
      // Only top-level sub-levels are matched against the filter.
      {"MISSION.lvl;inner", {}, nullptr, 0, kMissing, {"A", "E"}},
      // A missing sub-level: the rest of the file is still read.
      {"MISSION.lvl;nope", {}, nullptr, 0, kMissing, {"A", "E"}},
      {"MISSION.lvl", {abc, nope}, nullptr, 0, kMissing, {"A", "B", "C", "E"}},
      // The count rule: a name asked for twice counts twice but is read once.
      {"MISSION.lvl", {abc, abc}, nullptr, 0, kMissing, {"A", "B", "C", "E"}},
      // A tag filter of count 0 reads nothing; one without "lvl_" reads no sub-level.
      {"MISSION.lvl", {}, texOnly, 0, kRead, {}},
      {"MISSION.lvl", {}, texOnly, 1, kRead, {"A", "E"}},
      {"MISSION.lvl;abc", {}, texAndSub, 2, kRead, {"A", "B", "C", "E"}},
  };
  for (const Case& c : cases) {
    Calls().clear();
    LogCapture log;
    const uint32_t* filter = c.subLevels.empty() ? nullptr : c.subLevels.data();
    EXPECT_EQ(LoadUtil::ReadDataFileResult(c.name, -1, c.tags, c.tagCount, filter,
                                           uint32_t(c.subLevels.size())),
              c.result)
        << c.name;
    EXPECT_EQ(Texts(), c.read) << c.name;
    // A missing sub-level is reported, and the plain read says false.
    EXPECT_EQ(log.Contains("sub-level"), c.result == kMissing) << c.name;
    Calls().clear();
    EXPECT_EQ(LoadUtil::ReadDataFile(c.name, c.tags, c.tagCount, filter,
                                     uint32_t(c.subLevels.size())),
              c.result == kRead)
        << c.name;
  }
  LogCapture log;
  EXPECT_EQ(LoadUtil::ReadDataFileResult("absent.lvl", -1, nullptr, 0, nullptr, 0),
            LoadUtil::ReadResult::kNotOpened);
  EXPECT_FALSE(LoadUtil::ReadDataFile("absent.lvl;abc"));
}

TEST(AppLevel, ChunkWalkStopsAtAFailingSubLevel) {
  DataFolder data(TestReaders());
  LevelWriter w;
  w.Chunk("tex_", Text("A"));
  w.BeginSubLevels();
  w.BeginSubLevel("abc");
  w.Chunk("tex_", Text("B"));
  w.EndSubLevel();
  w.EndSubLevels();
  w.Chunk("tex_", Text("C"));
  const std::vector<uint8_t> bytes = w.Finish();
  data.Write("data/_lvl_pc/walk.lvl", w);

  VekFile file;
  ASSERT_TRUE(file.Open("data/_lvl_pc/walk.lvl"));
  // A caller-opened file: read whole, always true, messages name it "Memory File".
  const uint32_t nope = VekHash("nope").Get();
  EXPECT_TRUE(LoadUtil::ReadDataFile(file, nullptr, 0, &nope, 1));
  EXPECT_EQ(Texts(), (Strings{"A", "C"}));
  file.Close();
}

TEST(AppLevel, MalformedFilesAreRefusedWithoutReadingPastThem) {
  DataFolder data(TestReaders());
  LogCapture log;
  // A sub-level chunk whose size runs past the file.
  LevelWriter w;
  w.Chunk("tex_", Text("A"));
  w.BeginSubLevels();
  const size_t subLevel = w.Raw().Begin(VekHash("abc").Get());
  w.Chunk("tex_", Text("B"));
  w.EndSubLevel();
  w.EndSubLevels();
  w.Finish();
  w.Raw().PatchU32(subLevel + 4, 0x7FFFFFF0u);
  data.Write("data/_lvl_pc/bad.lvl", w);
  EXPECT_FALSE(LoadUtil::ReadDataFile("bad.lvl;abc"));
  EXPECT_EQ(Texts(), (Strings{"A"}));
  // The file is reported damaged, and the warning says which file it is.
  EXPECT_EQ(LoadUtil::ReadDataFileResult("bad.lvl", -1, nullptr, 0, nullptr, 0),
            LoadUtil::ReadResult::kDamaged);
  EXPECT_TRUE(log.Contains("data/_lvl_pc/bad.lvl: a damaged chunk"));

  // Sub-levels nested past the depth limit are skipped with a warning, not recursed into.
  Calls().clear();
  LevelWriter deep;
  for (int i = 0; i < LoadUtil::kMaxSubLevelDepth + 4; ++i) {
    deep.BeginSubLevels();
    deep.BeginSubLevel("n");
  }
  deep.Chunk("tex_", Text("deepest"));
  for (int i = 0; i < LoadUtil::kMaxSubLevelDepth + 4; ++i) {
    deep.EndSubLevel();
    deep.EndSubLevels();
  }
  data.Write("data/_lvl_pc/deep.lvl", deep);
  log.Clear();
  EXPECT_TRUE(LoadUtil::ReadDataFile("deep.lvl"));
  EXPECT_TRUE(Texts().empty());
  EXPECT_TRUE(log.Contains("nested deeper"));

  // An empty file, one cut inside its top chunk and one of other bytes: opened, nothing read,
  // and never reported as read, not even a sub-level asked of them.
  Calls().clear();
  ChunkWriter empty;
  ASSERT_TRUE(empty.Save(data.Root() + "data/_lvl_pc/empty.lvl"));
  LevelWriter small;
  small.Chunk("tex_", Text("Z"));
  std::vector<uint8_t> cut = small.Finish();
  cut.resize(12);
  auto writeBytes = [&data](const std::string& relative, const std::vector<uint8_t>& content) {
    std::ofstream out(data.Root() + relative, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
  };
  writeBytes("data/_lvl_pc/cut.lvl", cut);
  writeBytes("data/_lvl_pc/other.lvl", std::vector<uint8_t>(64, 0xA5));
  const uint32_t abc = VekHash("abc").Get();
  for (const char* name : {"empty.lvl", "cut.lvl", "other.lvl"}) {
    SCOPED_TRACE(name);
    log.Clear();
    EXPECT_EQ(LoadUtil::ReadDataFileResult(name, -1, nullptr, 0, &abc, 1),
              LoadUtil::ReadResult::kDamaged);
    EXPECT_FALSE(LoadUtil::ReadDataFile(name));
    EXPECT_TRUE(log.Contains(std::string("data/_lvl_pc/") + name + ": a damaged chunk"));
  }
  EXPECT_TRUE(Texts().empty());
}

TEST(AppLevel, NamesThatLeaveTheDataFolderAreRefused) {
  DataFolder data(TestReaders());
  // Files a refused name would reach if it were joined unchecked.
  LevelWriter w;
  w.Chunk("tex_", Text("outside"));
  data.Write("data/x.lvl", w);
  data.Write("x.lvl", w);
  DownloadableContent::SetCurrentMissionDir("AddOn/pack");
  ASSERT_TRUE(DownloadableContent::AddMission("map", "mission", 0));

  const char* const names[] = {"../x.lvl",      "../../x.lvl",  "dc:../../../x.lvl",
                               "DC:../x.lvl",   "sub/../../x.lvl", "/etc/passwd",
                               "x\x01.lvl",     "..\\x.lvl",    "../x.lvl;abc"};
  for (const char* name : names) {
    LogCapture log;
    EXPECT_EQ(LoadUtil::ReadDataFileResult(name, -1, nullptr, 0, nullptr, 0),
              LoadUtil::ReadResult::kNotOpened)
        << name;
    EXPECT_TRUE(log.Contains("refused")) << name;
  }
  EXPECT_TRUE(Texts().empty());

  char out[64];
  LogCapture log;
  std::strcpy(out, "unchanged");
  EXPECT_FALSE(LoadUtil::MakeFullName("../x", LoadUtil::kFileLevel, out, sizeof out, false));
  EXPECT_STREQ(out, "");
}

TEST(AppLevel, AddOnNamesResolveInTheAddOnFolder) {
  DataFolder data(TestReaders());
  LevelWriter gameMission, addOnMission, extra;
  gameMission.Chunk("tex_", Text("game mission"));
  addOnMission.Chunk("tex_", Text("add-on mission"));
  extra.Chunk("tex_", Text("add-on extra"));
  data.Write("data/_lvl_pc/mission.lvl", gameMission);
  data.Write("AddOn/pack/Data/_lvl_pc/mission.lvl", addOnMission);
  data.Write("AddOn/pack/Data/_lvl_pc/X.LVL", extra);  // other case than the loader asks

  LogCapture log;
  // No add-on current: "mission.lvl" is the game's; "dc:" names have nowhere to go.
  EXPECT_TRUE(LoadUtil::ReadDataFile("MISSION.LVL"));
  EXPECT_FALSE(LoadUtil::ReadDataFile("dc:x.lvl"));
  EXPECT_EQ(Texts(), (Strings{"game mission"}));
  EXPECT_TRUE(Calls()[0].trusted);

  DownloadableContent::SetCurrentMissionDir("AddOn/pack");
  ASSERT_TRUE(DownloadableContent::AddMission("map", "mission", 0));
  Calls().clear();
  EXPECT_TRUE(LoadUtil::ReadDataFile("dc:x.lvl"));
  EXPECT_TRUE(LoadUtil::ReadDataFile("DC:x.lvl"));
  EXPECT_TRUE(LoadUtil::ReadDataFile("Mission.lvl"));
  EXPECT_TRUE(LoadUtil::ReadDataFile("core.lvl") == false);  // other names stay the game's
  EXPECT_EQ(Texts(), (Strings{"add-on extra", "add-on extra", "add-on mission"}));
  for (const level_test::Call& c : Calls()) EXPECT_FALSE(c.trusted);  // add-on files
}

TEST(AppLevel, FullNamesByFileType) {
  DownloadableContent::Reset();
  char out[64];
  struct Case {
    int type;
    bool addOn;
    const char* expected;
  };
  const Case cases[] = {
      {LoadUtil::kFileLevel, false, "data/_lvl_pc/n.lvl"},
      {LoadUtil::kFileMovie, false, "data/_lvl_pc/movies/n.bik"},
      {LoadUtil::kFilePlain, false, "data/_lvl_pc/n"},
      {LoadUtil::kFilePlain, true, "AddOn/pack/Data/_lvl_pc/n"},
      {LoadUtil::kFileLevel, true, "AddOn/pack/Data/_lvl_pc/n.lvl"},
      {LoadUtil::kFileMovie, true, "AddOn/pack/Data/_lvl_pc/movies/n.bik"},
  };
  DownloadableContent::SetCurrentMissionDir("AddOn/pack");
  ASSERT_TRUE(DownloadableContent::AddMission("map", "mission", 0));
  for (const Case& c : cases) {
    EXPECT_TRUE(LoadUtil::MakeFullName("n", c.type, out, sizeof out, c.addOn));
    EXPECT_STREQ(out, c.expected);
  }
  // Type 3 leaves the buffer untouched.
  std::strcpy(out, "untouched");
  EXPECT_FALSE(LoadUtil::MakeFullName("n", 3, out, sizeof out, false));
  EXPECT_STREQ(out, "untouched");
  // A text that does not fit is cut, terminated in the last byte.
  char small[8];
  EXPECT_TRUE(LoadUtil::MakeFullName("n", LoadUtil::kFileLevel, small, sizeof small, false));
  EXPECT_STREQ(small, "data/_l");
  EXPECT_STREQ(LoadUtil::GetDataDirectory(), "data/_lvl_pc/");
  DownloadableContent::Reset();
  LogCapture log;
  EXPECT_FALSE(LoadUtil::MakeFullName("n", LoadUtil::kFilePlain, out, sizeof out, true));
  EXPECT_STREQ(out, "");
}

}  // namespace

// The game's own reader table hands collision meshes to the collision world.
TEST(AppLevel, ReadersWarningsNameTheFileAndTheChunk) {
  // The readers know neither the file nor the chunk; the loader's context names both, once.
  const std::span<const LoadUtil::ChunkReader> defaults = LoadUtil::DefaultReaders();
  DataFolder data(std::vector<LoadUtil::ChunkReader>(defaults.begin(), defaults.end()));
  LevelWriter w;
  w.Chunk("tex_", Text("not a texture"));
  w.Chunk("coll", Text("not a mesh"));
  data.Write("data/_lvl_pc/bad.lvl", w);
  LogCapture log;
  LoadUtil::ReadDataFile("bad.lvl");
  EXPECT_TRUE(log.Contains("bad.lvl, chunk \"tex_\": "));
  EXPECT_TRUE(log.Contains("bad.lvl, chunk \"coll\": "));
  for (const LogCapture::Entry& e : log.Entries()) {
    if (e.severity < VuvWarning::kWarning) continue;
    const size_t first = e.line.find("bad.lvl");
    EXPECT_NE(first, std::string::npos) << e.line;
    EXPECT_EQ(e.line.find("bad.lvl", first + 1), std::string::npos) << e.line;
  }
  EXPECT_STREQ(VuvWarning::GetContext(), "");
}

TEST(AppLevel, DefaultReadersFileCollisionMeshes) {
  const std::span<const LoadUtil::ChunkReader> defaults = LoadUtil::DefaultReaders();
  DataFolder data(std::vector<LoadUtil::ChunkReader>(defaults.begin(), defaults.end()));
  CollisionMesh::ClearAll();
  LevelWriter w;
  WriteCollisionMesh(w.Raw(), BuildCollisionMesh({"floor",
                                                  {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}},
                                                  {{0, 1, 2}, {0, 2, 3}}}));
  data.Write("data/_lvl_pc/floor.lvl", w);
  EXPECT_TRUE(LoadUtil::ReadDataFile("floor.lvl"));
  EXPECT_NE(CollisionMesh::Find(VekHash("floor").Get()), nullptr);
  CollisionMesh::ClearAll();
}
