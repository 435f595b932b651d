/*
 * Checks two lookups from a key code to text: the fixed table of VK_MAC names, and the display
 * name that BXKeyboard gives a key. The display name is tried against characters, against a
 * strings file written into a temporary folder, and against the bare table name where that file
 * has no entry.
 */
#include "port/BXKeyboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/PlatformKey.h"
#include "tests/platform/ScopedEnvironment.h"
#include "port/BXBundleStrings.h"

namespace {

TEST(BXKeyboard, TableNamesCoverTheSevenBitCodesOnly) {
  struct Case {
    unsigned long code;
    const char* name;
  };
  // 127 is the last code in range and 128 the first outside it. EXPECT_STREQ tells a null pointer
  // from "", so unnamed codes must give a real empty string.
  const Case kCases[] = {{0, "VK_MAC_a"},       {36, "VK_MAC_RETURN"}, {49, "VK_MAC_SPACE"},
                         {52, ""},              {107, "VK_MAC_SCROLLOCK"}, {127, "VK_MAC_POWER"},
                         {128, ""},             {200, ""},             {0xFFFFFFFFul, ""}};
  for (const Case& c : kCases) EXPECT_STREQ(bxGetInputTableKeyName(c.code), c.name) << c.code;
}

TEST(BXKeyboard, KeysAreNamedByTheirCharacterOrByTheStringsTable) {
  TempFolder data;
  std::filesystem::create_directories(data.Folder() + "/en.lproj");
  std::ofstream(data.Folder() + "/en.lproj/BXInputStringTable.strings")
      << "\"VK_MAC_RETURN\" = \"Return\";\n\"VK_MAC_SPACE\" = \"Space\";\n";
  ScopedEnvironment env;
  env.Set("LANGUAGE", "en");
  ScopedWorkingDirectory cwd(data.Folder());
  // Strings loaded by an earlier test would hide the file just written; the same call at the end
  // keeps these strings from later tests.
  bxForgetLocalizedStrings();

  EXPECT_EQ(BXKeyboard::GetKeyAscii(kKeyA), 'a');
  EXPECT_EQ(BXKeyboard::GetKeyAscii(kKeyReturn), '\r');
  struct Case {
    unsigned long code;
    const char* name;
  };
  const Case kCases[] = {
      {kKeyA, "A"},          {kKey1, "1"},           {kKeySemicolon, ";"},
      {kKeyReturn, "Return"}, {kKeySpace, "Space"},  // a space is not a name
      {kKeyF1, "VK_MAC_F1"},  // a key the table lacks: its table name
      {kKeyIsoSection, ""},   {200, ""},
      // The keypad's keys by their characters, on any layout.
      {kKeyPad1, "1"},        {kKeyPadPlus, "+"},     {kKeyPadPeriod, "."},
      {kKeyPadEquals, "="},   {kKeyPadEnter, "VK_MAC_KP_ENTER"},
  };
  for (const Case& c : kCases) EXPECT_EQ(BXKeyboard::GetKeyName(c.code), c.name) << c.code;
  bxForgetLocalizedStrings();
}

}  // namespace
