#include "core/VekPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/VekFile.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

TEST(CorePath, ContainmentRefusesWhatLeavesTheRoot) {
  struct Case {
    const char* text;
    bool contained;
  };
  const Case cases[] = {
      {"x.lvl", true},
      {"sub/x.lvl", true},
      {"a..b/..c/d..", true},    // dots inside names are fine
      {"./x.lvl", true},
      {"", true},
      {"/etc/passwd", false},   // absolute
      {"\\x.lvl", false},       // absolute the other way
      {"../x.lvl", false},
      {"a/../../x.lvl", false},
      {"a/..", false},
      {"..", false},
      {"a\\..\\x", false},
      {"x\x01.lvl", false},      // control character
      {"x\n", false},
      {"x\x7F", false},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(VekPath::IsContained(c.text, "level name"), c.contained) << c.text;
    EXPECT_EQ(log.Count(), c.contained ? 0u : 1u) << c.text;
    if (!c.contained) {
      EXPECT_TRUE(log.Contains("level name refused")) << c.text;
    }
  }
  LogCapture log;
  EXPECT_FALSE(VekPath::IsContained(nullptr, "name"));
  EXPECT_FALSE(VekPath::IsContainedQuiet("../x"));
  EXPECT_EQ(log.Count(), 1u);
}

TEST(CorePath, ResolvesMissingComponentsIgnoringCase) {
  TempFolder tmp;
  ASSERT_TRUE(tmp.Valid());
  namespace fs = std::filesystem;
  fs::create_directories(tmp.File("Data/_LVL_PC"));
  std::ofstream(tmp.File("Data/_LVL_PC/Mission.lvl")) << "m";
  std::ofstream(tmp.File("Data/_LVL_PC/exact.lvl")) << "e";
  std::ofstream(tmp.File("Data/_LVL_PC/EXACT.lvl")) << "E";

  const std::string root = tmp.Path();
  EXPECT_EQ(VekPath::ResolveCase((root + "data/_lvl_pc/MISSION.LVL").c_str()),
            root + "Data/_LVL_PC/Mission.lvl");
  // An exact name wins over a case-insensitive one.
  EXPECT_EQ(VekPath::ResolveCase((root + "Data/_LVL_PC/exact.lvl").c_str()),
            root + "Data/_LVL_PC/exact.lvl");
  // Of several matches the byte-wise smallest is taken: "EXACT" sorts before "exact".
  EXPECT_EQ(VekPath::ResolveCase((root + "data/_lvl_pc/Exact.lvl").c_str()),
            root + "Data/_LVL_PC/EXACT.lvl");
  // No match anywhere: the path comes back as given.
  EXPECT_EQ(VekPath::ResolveCase((root + "data/none/x.lvl").c_str()), root + "data/none/x.lvl");

  // The file layer opens through it.
  VekFile f;
  ASSERT_TRUE(f.Open((root + "DATA/_lvl_pc/mission.lvl").c_str()));
  EXPECT_EQ(f.Read8(), 'm');
  f.Close();
  ASSERT_TRUE(f.Open((root + "DATA/_lvl_pc/mission.lvl").c_str(), true));
  EXPECT_EQ(f.Read8(), 'm');
  EXPECT_FALSE(f.Open((root + "DATA/_lvl_pc/missing.lvl").c_str()));
}

}  // namespace
