/*
 * Tests directory listings made with findfirst, findnext and findclose, which keep their progress
 * in a finddata_t owned by the caller. A successful findfirst already holds an entry, findnext
 * moves on to the next one, and findclose ends the listing. The fixture builds a small folder with
 * two files and a subfolder for each test.
 */
#include "port/BXFileMatching.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/platform/ScopedEnvironment.h"

namespace {

// name -> is_directory for every entry of a listing.
std::map<std::string, bool> ListAll(const char* pattern, bool* found) {
  std::map<std::string, bool> entries;
  BXFileMatching::finddata_t data;
  *found = BXFileMatching::findfirst(pattern, &data);
  if (*found) {
    // The body runs before findnext because findfirst has already loaded an entry; a plain while
    // loop on findnext would lose it.
    do {
      entries[data.name()] = data.is_directory();
    } while (BXFileMatching::findnext(&data));
  }
  // Called after a failed findfirst as well, so closing has to cope with a listing that never
  // opened.
  BXFileMatching::findclose(&data);
  return entries;
}

class BXFileMatchingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(mRoot.Folder() + "/mission.lvl") << "x";
    std::ofstream(mRoot.Folder() + "/readme.txt") << "y";
    std::filesystem::create_directory(mRoot.Folder() + "/AddOn");
  }
  TempFolder mRoot;
};

TEST_F(BXFileMatchingTest, ListsEveryEntryIncludingDotAndDotDot) {
  bool found = false;
  // The name part does not filter.
  std::map<std::string, bool> entries = ListAll((mRoot.Folder() + "/*.lvl").c_str(), &found);
  ASSERT_TRUE(found);
  std::map<std::string, bool> expected = {
      {".", true}, {"..", true}, {"AddOn", true}, {"mission.lvl", false}, {"readme.txt", false}};
  EXPECT_EQ(entries, expected);
}

TEST_F(BXFileMatchingTest, PatternWithoutFolderListsTheWorkingDirectory) {
  ScopedWorkingDirectory cwd(mRoot.Folder());
  bool found = false;
  std::map<std::string, bool> entries = ListAll("*", &found);
  ASSERT_TRUE(found);
  // The two dot entries, the subfolder and the two files.
  EXPECT_EQ(entries.size(), 5u);
  EXPECT_TRUE(entries.count("mission.lvl"));
  // Indexing a missing name would insert false, so this fails both for an absent entry and for one
  // that is no directory.
  EXPECT_TRUE(entries["AddOn"]);
}

TEST_F(BXFileMatchingTest, MissingDirectoryFailsAndClosesCleanly) {
  BXFileMatching::finddata_t data;
  EXPECT_FALSE(BXFileMatching::findfirst((mRoot.Folder() + "/none/*").c_str(), &data));
  // After a failure the count may be zero or negative; only findclose brings it to exactly 0.
  EXPECT_LE(data.count, 0);
  EXPECT_STREQ(data.name(), "");
  EXPECT_FALSE(data.is_directory());
  EXPECT_FALSE(BXFileMatching::findnext(&data));
  BXFileMatching::findclose(&data);
  EXPECT_EQ(data.count, 0);
  EXPECT_FALSE(BXFileMatching::findfirst(nullptr, &data));
}

TEST_F(BXFileMatchingTest, TwoListingsAtOnceKeepTheirOwnDirectories) {
  std::filesystem::create_directory(mRoot.Folder() + "/AddOn/Pack");
  BXFileMatching::finddata_t outer, inner;
  ASSERT_TRUE(BXFileMatching::findfirst((mRoot.Folder() + "/").c_str(), &outer));
  // Opened while the outer listing is still unread. If both shared one position, the first loop
  // below would use it up and the second count would fall short.
  ASSERT_TRUE(BXFileMatching::findfirst((mRoot.Folder() + "/AddOn/x").c_str(), &inner));
  int outerDirs = 0, innerDirs = 0;
  do {
    outerDirs += outer.is_directory();
  } while (BXFileMatching::findnext(&outer));
  do {
    innerDirs += inner.is_directory();
  } while (BXFileMatching::findnext(&inner));
  EXPECT_EQ(outerDirs, 3);  // ".", "..", "AddOn"
  EXPECT_EQ(innerDirs, 3);  // ".", "..", "Pack"
  BXFileMatching::findclose(&outer);
  BXFileMatching::findclose(&inner);
}

}  // namespace
