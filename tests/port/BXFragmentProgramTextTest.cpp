/*
 * Tests how fragment program text is completed from a sampler configuration: a percent sign and a
 * digit from 0 to 7 become the target name of that sampler, and afterwards TEX turns into TXP for
 * projected samplers. The helpers build a configuration from a list of targets and return the
 * result as a std::string for comparison.
 */
#include "port/BXFragmentProgramText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Targets fill the samplers from 0 upwards; those beyond the list keep what BXPSTargetConfig
// starts with. The list must not be longer than the configuration.
BXPSTargetConfig Config(std::initializer_list<uint32_t> targets) {
  BXPSTargetConfig config;
  size_t i = 0;
  for (uint32_t target : targets) config[i++].target = target;
  return config;
}

std::string Expand(const char* text, const BXPSTargetConfig& config) {
  BXString out = bxExpandFragmentProgram(BXString(text), config);
  return std::string(out.data(), out.size());
}

TEST(BXFragmentProgramText, PlaceholdersBecomeTargetNames) {
  // Samplers 4 and 5 hold targets without a name, so they expand to nothing and leave three spaces
  // between the two RECTs in the first case.
  const BXPSTargetConfig config = Config({kBXTarget2D, kBXTarget3D, kBXTargetCube, kBXTargetRect,
                                          0x1234, 0, kBXTargetRect, kBXTarget2D});
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"each sampler", "%0 %1 %2 %3 %4 %5 %6 %7", "2D 3D CUBE RECT   RECT 2D"},
      {"in an instruction", "TEX r0, fragment.texcoord[3], texture[3], %3;",
       "TEX r0, fragment.texcoord[3], texture[3], RECT;"},
      {"every occurrence", "%2%2 %2", "CUBECUBE CUBE"},
      {"%1 inside %12", "%12", "3D2"},
      {"no sampler 8", "%8 %9 %", "%8 %9 %"},
      {"empty text", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text, config), c.expected) << c.name;
}

TEST(BXFragmentProgramText, UnknownTargetsAreEmpty) {
  EXPECT_STREQ(bxFragmentTargetName(kBXTarget2D), "2D");
  EXPECT_STREQ(bxFragmentTargetName(kBXTarget3D), "3D");
  EXPECT_STREQ(bxFragmentTargetName(kBXTargetCube), "CUBE");
  EXPECT_STREQ(bxFragmentTargetName(kBXTargetRect), "RECT");
  EXPECT_STREQ(bxFragmentTargetName(0), "");
  EXPECT_STREQ(bxFragmentTargetName(0x0DE0), "");
}

TEST(BXFragmentProgramText, ProjectedSamplersUseTXPAfterThePlaceholders) {
  BXPSTargetConfig config = Config({kBXTarget2D, kBXTarget2D, kBXTargetRect});
  config[2].projected = true;
  // Sampler 2's lookups become projective, the others stay; the rewrite sees the text with
  // its placeholders already replaced.
  EXPECT_EQ(Expand("TEX t2, t2, texture[2], %2;\nTEX t1, t1, texture[1], %1;\n", config),
            "TXP t2, t2, texture[2], RECT;\nTEX t1, t1, texture[1], 2D;\n");
  // The register becomes tRECT before the rewrite runs, so no digit 2 is left to match and TEX
  // stays, although sampler 2 is projected.
  EXPECT_EQ(Expand("TEX t%2, t0, texture[0], 2D;", config), "TEX tRECT, t0, texture[0], 2D;");
  // The digit is matched as a prefix, as the placeholders are.
  EXPECT_EQ(Expand("TEX t20;", config), "TXP t20;");

  // With the flag off the same RECT instruction keeps TEX, so it is the flag and not the target
  // that decides.
  config[2].projected = false;
  EXPECT_EQ(Expand("TEX t2, t2, texture[2], %2;", config), "TEX t2, t2, texture[2], RECT;");
}

}  // namespace
